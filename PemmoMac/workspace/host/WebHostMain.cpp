// pemmo-webhost: the web engine in a process of its own. The application starts it with the
// first page it needs and tells it to go once the last page has gone (RemoteWebEngine.h): the
// engine cannot be shut down inside a process, so this is how its processes and memory end.
//
// Usage: pemmo-webhost <engine module> — the channel to the application is file descriptor 3
// (WebHostChannel.h). Exits 2 when the module cannot be loaded (the application is told why
// first), 0 when the application said "quit" or went. Its first message names its build
// (WebHostChannel::buildId); PEMMO_WEB_HOST_TEST_BUILD names another, for the tests that show
// what the application does with a host of another build.
#include <QApplication>
#include <QLibrary>
#include <cstdio>
#include <fcntl.h>

#include "workspace/WebEngineBackend.h"
#include "workspace/WebHostChannel.h"
#include "workspace/host/WebHostServer.h"

namespace {

QtMessageHandler defaultHandler = nullptr;

// What says nothing here: the application maps a frame into its window before the frame's own
// show() can, and Qt then says it cannot set the window manager's state on a mapped window, which
// this window has no use for; and the engine, loaded as a module after the application object
// (as intended: its drawing context is made as it loads), says it would rather have been set up
// before.
void messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    for (const char* known : {"setNetWmStateOnUnmappedWindow", "AA_ShareOpenGLContexts must be set before",
                              "initialized from a plugin"})
        if (text.contains(QLatin1String(known))) return;
    if (defaultHandler) defaultHandler(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    defaultHandler = qInstallMessageHandler(messages);
    constexpr int kChannel = 3;
    if (::fcntl(kChannel, F_GETFD) < 0) {
        std::fprintf(stderr, "pemmo-webhost: no channel on descriptor 3; the application starts this program\n");
        return 2;
    }
    // The engine keeps a few files of its own under the application's data and cache folders:
    // named as the application, they go into its one folder ("Pemmo"), not one named after this
    // helper.
    QApplication::setApplicationName(QStringLiteral("Pemmo"));
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    pemmo::WebHostChannel channel(kChannel);
    const QString build = qEnvironmentVariableIsSet("PEMMO_WEB_HOST_TEST_BUILD") ? qEnvironmentVariable("PEMMO_WEB_HOST_TEST_BUILD")
                                                                                 : pemmo::WebHostChannel::buildId();
    const QStringList arguments = app.arguments();
    pemmo::WebEngineBackend* engine = nullptr;
    QString problem = QStringLiteral("no engine module named");
    if (arguments.size() >= 2) {
        QLibrary library(arguments.at(1));
        if (!library.load()) {
            problem = library.errorString();
        } else {
            if (auto prepare = reinterpret_cast<pemmo::PrepareWebEngine>(library.resolve("pemmoPrepareWebEngine"))) prepare();
            if (auto create = reinterpret_cast<pemmo::CreateWebEngineBackend>(library.resolve("pemmoCreateWebEngineBackend")))
                engine = create();
            else
                problem = QStringLiteral("the module has no entry point");
        }
    }
    if (!engine) {
        channel.send(pemmo::WebHostChannel::message(QStringLiteral("failed"), {{QStringLiteral("error"), problem}, {pemmo::WebHostChannel::kBuildKey, build}}));
        return 2;
    }
    pemmo::WebHostServer server(channel, *engine);
    channel.send(pemmo::WebHostChannel::message(QStringLiteral("ready"), {{pemmo::WebHostChannel::kBuildKey, build}}));
    return app.exec();
}
