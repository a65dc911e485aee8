#pragma once
// A live-session client talking to a development service on loopback, with a manual clock for
// its timers (back-off, pings, the stop wait, the opening time-out).
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

#include "live/LiveTestSupport.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/LiveSession.h"
#include "foundation/Environment.h"
#include "live/LiveSessionClient.h"

// gtest prints a status as its case and text.
namespace pemmo {
inline void PrintTo(const LiveSessionStatus& status, std::ostream* out) { *out << status.debugText().toStdString(); }
} // namespace pemmo

namespace pemmo::test {

inline const QString kLiveTestToken = QStringLiteral("live-token-3f9a1c77e2");

// Public throughout: tables of cases reach into it from lambdas.
class LiveSessionFixture : public LiveEnglishUser {
public:
    void SetUp() override {
        LiveEnglishUser::SetUp();
        module = dev::LiveSessionModule::of(*dev);
        ASSERT_NE(module, nullptr);
        module->acceptedToken = kLiveTestToken;
        client = makeClient();
    }
    void TearDown() override {
        client.reset();
        LiveEnglishUser::TearDown();
    }

    std::unique_ptr<LiveSessionClient> makeClient() {
        Environment environment = Environment::development();
        environment.wsBase = dev.wsBase();
        auto made = std::make_unique<LiveSessionClient>(environment, [this] { return token; }, clock);
        made->onEvent = [this](const LiveSessionClient::Event& e) { events.push_back(e); };
        return made;
    }

    static StartParams params(bool join = false, bool follow = false) {
        StartParams p;
        p.eventId = QStringLiteral("ev-1");
        p.join = join;
        p.follow = follow;
        return p;
    }

    // The owner's opening order.
    void open(StartParams p = params()) {
        client->setParams(p);
        client->setSessionId(std::nullopt);
        client->reset();
        client->setReconnectAttempt(0);
        client->setClosing(false);
        client->connect();
    }

    bool waitForStatus(const LiveSessionStatus& status) {
        return waitUntil([&] { return client->status() == status; });
    }
    void goLive(StartParams p = params()) {
        open(p);
        ASSERT_TRUE(waitForStatus(LiveSessionStatus::live())) << client->status().debugText().toStdString();
    }

    QList<dev::ReceivedFrame> liveFrames(bool binary) const {
        QList<dev::ReceivedFrame> result;
        for (const auto& f : dev->frames(QString::fromLatin1(LiveSessionClient::path)))
            if (f.binary == binary) result.append(f);
        return result;
    }
    // The text frames of one "type", in order.
    QList<QJsonObject> sent(const QString& type) const {
        QList<QJsonObject> result;
        for (const auto& f : liveFrames(false))
            if (f.json().value(QStringLiteral("type")).toString() == type) result.append(f.json());
        return result;
    }
    bool waitForSent(const QString& type, int n) {
        return waitUntil([&] { return sent(type).size() >= n; });
    }
    int connectionsOpened() const { return int(dev->channelLog().size()); }
    // Round trip through the service: everything sent before has arrived once the marker has.
    void syncWithService() {
        const int before = int(sent(QStringLiteral("marker")).size());
        client->send(JSONValue::object({{QStringLiteral("type"), JSONValue("marker")}}));
        ASSERT_TRUE(waitForSent(QStringLiteral("marker"), before + 1));
    }
    static QByteArray chunk(int n) {
        QByteArray bytes(9600, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7 + n * 131) & 0xff);
        return bytes;
    }

    mutable dev::DevServiceTestHarness dev;
    dev::LiveSessionModule* module = nullptr;
    ManualClock clock;
    std::optional<QString> token = kLiveTestToken;
    std::vector<LiveSessionClient::Event> events;
    std::unique_ptr<LiveSessionClient> client;
};

// Runs stop() without waiting for it; `done` turns true when it returns.
struct LiveStopRun {
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    explicit LiveStopRun(LiveSessionClient& client) {
        [](LiveSessionClient& c, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await c.stop();
            *flag = true;
        }(client, done);
    }
};

} // namespace pemmo::test
