// pemmo-devservice: the hosted service's stand-in on loopback for development.
//   pemmo-devservice [--rest-port 8000] [--ws-port 8001] [--web-port 5173] [--seed FILE]
// Prints "pemmo-devservice rest=<port> ws=<port> web=<port>" once it listens; quits cleanly on
// SIGINT and SIGTERM.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "DevService.h"
#include "modules/Calendar.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[0], &byte, 1);
}

std::optional<quint16> portValue(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return quint16(port);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pemmo-devservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The hosted service's stand-in on loopback, for development."));
    parser.addHelpOption();
    const QCommandLineOption restOption(QStringLiteral("rest-port"), QStringLiteral("REST port (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("8000"));
    const QCommandLineOption wsOption(QStringLiteral("ws-port"), QStringLiteral("WebSocket port (0: any free port)."),
                                      QStringLiteral("port"), QStringLiteral("8001"));
    const QCommandLineOption webOption(QStringLiteral("web-port"),
                                       QStringLiteral("Web application port (0: any free port)."),
                                       QStringLiteral("port"), QStringLiteral("5173"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("JSON file with the initial state."),
                                        QStringLiteral("file"));
    parser.addOptions({restOption, wsOption, webOption, seedOption});
    parser.process(app);

    pemmo::dev::DevServiceOptions options;
    for (const auto& [option, target] : {std::pair{&restOption, &options.restPort},
                                         std::pair{&wsOption, &options.wsPort},
                                         std::pair{&webOption, &options.webPort}}) {
        const auto port = portValue(parser.value(*option));
        if (!port) {
            std::fprintf(stderr, "pemmo-devservice: --%s needs a port number from 0 to 65535\n",
                         qPrintable(option->names().constFirst()));
            return 2;
        }
        *target = *port;
    }
    if (parser.isSet(seedOption)) {
        auto seed = pemmo::dev::StateStore::readSeedFile(parser.value(seedOption));
        if (!seed) {
            std::fprintf(stderr, "pemmo-devservice: %s\n", qPrintable(seed.error()));
            return 2;
        }
        options.seed = *seed;
    }
    // A long-running service keeps only the recent past.
    options.logLimit = 1000;
    options.verbose = true;

    pemmo::dev::DevService service(options);
    if (auto started = service.start(); !started) {
        std::fprintf(stderr, "pemmo-devservice: %s\n", qPrintable(started.error()));
        return 1;
    }
    // The running service also lists today's Meets of the service's own platform (tests keep the
    // plain sample day).
    if (!parser.isSet(seedOption)) {
        if (auto* calendar = pemmo::dev::CalendarModule::of(service))
            calendar->setEvents(calendar->events() + pemmo::dev::CalendarModule::meetSampleEvents(QDateTime::currentDateTimeUtc()));
    }

    // SIGINT and SIGTERM end the event loop, so the service closes its sockets on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("pemmo-devservice: socketpair");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] const auto n = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    std::printf("pemmo-devservice rest=%u ws=%u web=%u\n", service.restPort(), service.wsPort(), service.webPort());
    std::fflush(stdout);
    const int code = app.exec();
    service.stop();
    std::fprintf(stderr, "pemmo-devservice: stopped\n");
    return code;
}
