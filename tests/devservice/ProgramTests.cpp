// The pemmo-devservice program: ports, seed, and a clean exit on SIGTERM and SIGINT.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <csignal>

#include "HttpTestClient.h"
#include "support/TestSupport.h"

using namespace pemmo::dev::test;
using pemmo::test::waitUntil;

namespace {

struct Running {
    QProcess process;
    quint16 rest = 0, ws = 0, web = 0;

    explicit Running(const QStringList& args) {
        process.start(QStringLiteral(PEMMO_DEVSERVICE_PROGRAM), args);
        waitUntil([&] { return process.canReadLine() || process.state() == QProcess::NotRunning; });
        const QString line = QString::fromUtf8(process.readLine());
        const auto m = QRegularExpression(QStringLiteral(R"(^pemmo-devservice rest=(\d+) ws=(\d+) web=(\d+)$)"))
                           .match(line.trimmed());
        if (m.hasMatch()) {
            rest = quint16(m.captured(1).toUInt());
            ws = quint16(m.captured(2).toUInt());
            web = quint16(m.captured(3).toUInt());
        }
    }
    ~Running() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    bool finish() {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; });
    }
};

} // namespace

TEST(DevServiceProgram, ServesOnTheChosenPortsAndStopsCleanlyOnSignals) {
    for (int signal : {SIGTERM, SIGINT}) {
        QTemporaryDir dir;
        QFile seed(dir.filePath("seed.json"));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        seed.write(R"({"users":{}})");
        seed.close();

        Running service({"--rest-port", "0", "--ws-port", "0", "--web-port", "0", "--seed", seed.fileName()});
        ASSERT_NE(service.rest, 0) << service.process.readAllStandardError().constData();
        EXPECT_NE(service.ws, 0);
        EXPECT_NE(service.web, 0);

        QNetworkAccessManager nam;
        const Fetched health = fetch(nam, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(service.rest)));
        EXPECT_EQ(health.json(), QJsonObject({{"status", "ok"}}));
        EXPECT_EQ(fetch(nam, "GET", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(service.web))).status, 200);

        ::kill(pid_t(service.process.processId()), signal);
        ASSERT_TRUE(service.finish());
        EXPECT_EQ(service.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(service.process.exitCode(), 0);
        EXPECT_TRUE(service.process.readAllStandardError().contains("GET /health"));
    }
}

TEST(DevServiceProgram, RefusesABadSeedOrABusyPort) {
    QTemporaryDir dir;
    QFile seed(dir.filePath("seed.json"));
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("not json");
    seed.close();
    Running badSeed({"--rest-port", "0", "--ws-port", "0", "--web-port", "0", "--seed", seed.fileName()});
    ASSERT_TRUE(badSeed.finish());
    EXPECT_EQ(badSeed.process.exitCode(), 2);
    EXPECT_TRUE(badSeed.process.readAllStandardError().contains("seed.json"));

    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost));
    Running clash({"--rest-port", QString::number(busy.serverPort()), "--ws-port", "0", "--web-port", "0"});
    ASSERT_TRUE(clash.finish());
    EXPECT_EQ(clash.process.exitCode(), 1);
    EXPECT_TRUE(clash.process.readAllStandardError().contains("REST port"));

    Running badPort({"--rest-port", "70000"});
    ASSERT_TRUE(badPort.finish());
    EXPECT_EQ(badPort.process.exitCode(), 2);
}
