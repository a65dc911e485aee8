// Entry point of the pemmo desktop application.
#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QSessionManager>
#include <chrono>
#include <functional>
#include <memory>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/DesktopIdentity.h"
#include "app/MainMenu.h"
#include "foundation/AuthService.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/DesktopEntry.h"
#include "platform/FreedMemory.h"
#include "platform/Log.h"
#include "platform/SecureStore.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "ui/AppearanceAuditor.h"
#include "ui/ApplicationAppearance.h"
#include "ui/HiddenWindows.h"
#include "ui/ViewEnvironment.h"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}

// How long an ending program waits for a session write still on its way to the keyring.
constexpr std::chrono::seconds kPendingWriteLimit{3};
// How long a relaunched program waits for the one it replaces.
constexpr std::chrono::seconds kRelaunchWaitLimit{60};

// What a termination signal does once the application runs; before, it ends the event loop.
std::function<void()> onTerminationRequest;

// SIGINT and SIGTERM end the event loop normally, so that everything shuts down in order (a
// recording is stopped and saved first).
void quitOnTerminationSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char c;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &c, 1);
        if (onTerminationRequest) onTerminationRequest();
        else app.quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// After the event loop has ended: what is still queued for this thread, then the deferred
// deletions (which a loop that is no longer running would not deliver).
void deliverPostedCalls() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char* argv[]) {
    // --version answers without a display.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--version") == 0 || qstrcmp(argv[i], "-v") == 0) {
            QTextStream(stdout) << "pemmo " << PEMMO_VERSION << '\n';
            return 0;
        }
    }
    pemmo::useFewMemoryArenas();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pemmo"));
    QApplication::setOrganizationName(QStringLiteral("Pemmo"));
    QApplication::setApplicationVersion(QStringLiteral(PEMMO_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pemmo desktop companion"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption installEntry(QStringLiteral("install-desktop-entry"),
                                          QStringLiteral("Make pemmo the handler of pemmo: links for this user, then exit."));
    parser.addOption(installEntry);
    const QCommandLineOption printEntry(QStringLiteral("print-desktop-entry"),
                                        QStringLiteral("Print the applications-menu entry for the program installed at <path>, then exit."),
                                        QStringLiteral("path"));
    parser.addOption(printEntry);
    const QCommandLineOption relaunchAfter(QStringLiteral("relaunch-after"),
                                           QStringLiteral("Wait for the process <pid> to end before starting (a relaunch)."),
                                           QStringLiteral("pid"));
    parser.addOption(relaunchAfter);
    const QCommandLineOption menuCommand(QStringLiteral("menu-command"),
                                         QStringLiteral("Run a launcher action: open-window, ask-oru or settings."),
                                         QStringLiteral("name"));
    parser.addOption(menuCommand);
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("pemmo: and tel: links to open (the browser passes them)."),
                                 QStringLiteral("[url...]"));
    parser.process(app);

    if (parser.isSet(installEntry)) {
        auto installed = pemmo::DesktopEntry::install(QCoreApplication::applicationFilePath(), pemmo::MainMenu::desktopActions());
        if (!installed) {
            QTextStream(stderr) << "pemmo: could not install the desktop entry: " << installed.error() << '\n';
            return 1;
        }
        QTextStream(stdout) << *installed << '\n';
        return 0;
    }

    // The entry a package installs for everyone (the build writes it for the installed path): the
    // same text and actions as the handler entry a user installs, listed in the applications menu.
    if (parser.isSet(printEntry)) {
        const QString program = parser.value(printEntry);
        if (!program.startsWith(u'/')) {
            QTextStream(stderr) << "pemmo: --print-desktop-entry takes the program's absolute path\n";
            return 2;
        }
        QTextStream(stdout) << pemmo::DesktopEntry::contents(program, pemmo::MainMenu::desktopActions(), pemmo::DesktopEntry::Listing::Menu,
                                                             pemmo::DesktopIdentity::menuEntryDescription());
        return 0;
    }

    // Only the launcher's own actions are accepted by name.
    const QString command = parser.value(menuCommand);
    if (parser.isSet(menuCommand) && !pemmo::MainMenu::menuCommand(command)) {
        QTextStream(stderr) << "pemmo: unknown menu command (open-window, ask-oru or settings)\n";
        return 2;
    }

    QStringList urls;
    for (const QString& argument : parser.positionalArguments()) {
        if (pemmo::SingleInstance::isAcceptableURL(argument)) urls.append(argument);
        else QTextStream(stderr) << "pemmo: ignoring an argument that is not a pemmo: or tel: link\n";
    }

    // A relaunch waits for the instance it replaces: that one may still be saving a capture, and
    // would otherwise take this one's links as the running instance and leave nothing running.
    if (parser.isSet(relaunchAfter)) {
        bool ok = false;
        const qint64 pid = parser.value(relaunchAfter).toLongLong(&ok);
        if (ok && !pemmo::waitForProcessExit(pid, kRelaunchWaitLimit))
            pemmoWarning(pemmo::logApp) << "the previous instance is still running after" << qint64(kRelaunchWaitLimit.count()) << "s";
    }

    // One instance per user: a later start hands its links to the running one and ends.
    // A running instance that is busy, or a burst of starts, gets a few seconds of retries.
    pemmo::SingleInstance instance;
    const bool handsMenuCommand = parser.isSet(menuCommand);
    const auto role = instance.claimAndHandOff([&](std::chrono::milliseconds timeout) {
        return handsMenuCommand ? instance.handOffMenuCommand(command, timeout) : instance.handOff(urls, timeout);
    });
    if (role && *role == pemmo::SingleInstance::Role::Secondary) return 0;
    if (!role && instance.role() == pemmo::SingleInstance::Role::Secondary) {
        QTextStream(stderr) << "pemmo: the running instance did not answer\n";
        return 1;
    }
    if (!role) pemmoWarning(pemmo::logApp).noquote() << "single-instance socket unavailable:" << pemmo::Public(role.error());

    // Views follow the desktop's and the user's preferences; native controls and window
    // backgrounds draw from the same tokens, and follow along.
    const pemmo::DesktopAppearance appearance;
    // Tests that drive this program from outside read what its windows show (off unless set).
    std::unique_ptr<pemmo::AppearanceAuditor> auditor;
    if (const QString folder = pemmo::AppearanceAuditor::folderFromEnvironment(); !folder.isEmpty())
        auditor = std::make_unique<pemmo::AppearanceAuditor>(folder, pemmo::ViewEnvironment::application());

    pemmo::KeychainSecureStore secureStore;
    auto delegateOwner = std::make_unique<pemmo::AppDelegate>(secureStore, pemmo::UserDefaults::standard(), pemmo::Clock::system());
    pemmo::AppDelegate& delegate = *delegateOwner;
    delegate.applicationDidFinishLaunching();
    pemmo::AppState& state = *delegate.state();
    // Links are held by the state until the stored session has been restored.
    instance.onURL = [&delegate](const QString& url) { delegate.openURLText(url); };
    instance.onReopen = [&delegate] { delegate.applicationShouldHandleReopen(); };
    for (const QString& url : urls) delegate.openURLText(url);
    // A termination signal cannot be refused: an unfinished recording is saved, then the loop ends.
    onTerminationRequest = [&delegate] { delegate.terminationSignalled(); };
    // The session manager's request at log-out may be refused (the quit then asks or saves first).
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate, [&delegate](QSessionManager& manager) {
        if (!delegate.applicationShouldTerminate()) manager.cancel();
    });
    instance.onMenuCommand = [&state](const QString& name) { state.runMenuCommand(name); };
    if (parser.isSet(menuCommand)) state.runMenuCommand(command);

    pemmo::handBackFreedMemoryAsItRuns(app);
    const int code = app.exec();
    // A sign-out or a refresh just before the quit (or the signal) is still on its way to the
    // keyring: without it, the next start would restore the session as it was before.
    if (!pemmo::runUntilFinished(state.auth().whenStored(), kPendingWriteLimit))
        pemmoWarning(pemmo::logApp) << "session write not finished after" << qint64(kPendingWriteLimit.count())
                                    << "s; the keyring may still hold the previous session";
    // A launch ended early (a signal while the keyring has not answered) still waits for the
    // stored session, and the delegate for the launch. They end as cancelled through posted calls,
    // delivered here while the state is whole: no frame stays suspended past the exit, and none
    // resumes into a state being destroyed.
    state.cancelPendingWaits();
    deliverPostedCalls();
    // Services cancel their own waits as they are destroyed (a scheduled refresh, a sign-in's time
    // limit): those resume through posted calls too, which find their owners gone and end.
    onTerminationRequest = nullptr;
    instance.onURL = nullptr;
    instance.onReopen = nullptr;
    instance.onMenuCommand = nullptr;
    delegateOwner.reset();
    deliverPostedCalls();
    return code;
}
