#include "app/AppDelegate.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include <QCoreApplication>

#include "app/AppState.h"
#include "app/ApplicationEvents.h"
#include "app/DesktopIdentity.h"
#include "app/RealtimeChannels.h"
#include "notify/NotificationPoster.h"
#include "shell/Permissions.h"
#include "app/QuitGate.h"
#include "app/StatusItemController.h"
#include "foundation/AuthService.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SleepInhibitor.h"
#include "platform/UserDefaults.h"
#include "ui/Fonts.h"

namespace pemmo {

AppDelegate::AppDelegate(SecureStore& store, UserDefaults& defaults, Clock& clock,
                         std::optional<Environment> environment, QObject* parent)
    : QObject(parent), store_(store), defaults_(defaults), clock_(clock), environment_(std::move(environment)),
      finished_(std::make_shared<AsyncEvent>()) {}

AppDelegate::~AppDelegate() {
    // The status item refers to the state: it goes first.
    statusItem_.reset();
    state_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    registerBundledFonts();
    DesktopIdentity::applyToApplication();
    // Browser sign-in comes back through a "pemmo:" link: without a handler it would reach nothing.
    desktopEntryQueue_.async([executable = QCoreApplication::applicationFilePath()] {
        DesktopIdentity::registerLinkHandlerIfNone(executable);
        DesktopIdentity::installIconsIfNone();
    });
    state_ = std::make_unique<AppState>(environment_ ? *environment_ : Environment::current(defaults_), store_, defaults_, clock_);
    if (onStateCreated) onStateCreated(*state_);
    statusItem_ = std::make_unique<StatusItemController>(*state_);
    state_->setStatusItem(statusItem_.get());
    // Sleep and wake come from logind; its delay lets a capture park before the machine sleeps.
    state_->events().attachSleepInhibitor(std::make_unique<SleepInhibitor>());
    spawn(this, finishLaunch(), "launch");
}

QCoro::Task<void> AppDelegate::finishLaunch() {
    auto guard = guardOf(this);
    // The keyring answers asynchronously: until then the sign-in service reads as signed out.
    co_await state_->whenLaunched();
    if (!guard) co_return;

    const bool signedIn = state_->auth().state().isSignedIn();
    if (statusItem_->signedIn() != signedIn) statusItem_->setSignedIn(signedIn);

    Permissions& permissions = state_->permissions();
    permissions.refresh();

    const QString resumeKey = QString::fromLatin1(Permissions::kResumeSetupKey);
    if (!signedIn) {
        spawn(this, togglePopoverLater(), "popover at launch");
    } else if (defaults_.boolean(resumeKey).value_or(false)) {
        co_await permissions.whenRefreshed();
        if (!guard) co_return;
        if (!permissions.captureReady()) state_->setCaptureSetupRequested(true);
        spawn(this, togglePopoverLater(), "popover at launch");
    }
    defaults_.remove(resumeKey);
    defaults_.sync();

    // Without a status area the item shows nowhere: say where Pemmo is instead of starting unseen.
    if (!statusItem_->isInStatusArea()) {
        // Named first: g++ 12 destroys some temporaries of a coroutine's statement twice.
        const QString program = QCoreApplication::applicationFilePath();
        const bool listed = DesktopEntry::isListedInMenu();
        const NotificationRequest notice = DesktopIdentity::noStatusAreaNotice(listed, program);
        state_->realtime().poster().post(notice.identifier, notice);
    }

    const QString line = QStringLiteral("Pemmo for Linux %1 launched (%2)").arg(appVersion(), state_->environment().name);
    pemmoInfo(logApp).noquote() << Public(line);
    finished_->set();
    Q_EMIT launchFinished();
}

QCoro::Task<void> AppDelegate::whenLaunchFinished() {
    auto event = finished_;
    co_await *event;
}

QCoro::Task<void> AppDelegate::whenDesktopEntrySettled() {
    auto settled = std::make_shared<AsyncEvent>();
    desktopEntryQueue_.async([settled] { postToMain([settled] { settled->set(); }); });
    co_await *settled;
}

QCoro::Task<void> AppDelegate::togglePopoverLater() {
    auto guard = guardOf(this);
    co_await clock_.sleep(kPopoverDelay);
    if (guard) togglePopover();
}

void AppDelegate::togglePopover() {
    if (!statusItem_) return;
    if (statusItem_->isPopoverShown()) statusItem_->closePopover();
    else statusItem_->showPopover();
}

void AppDelegate::openURLText(const QString& text) {
    if (state_) state_->events().openURLText(text);
}

void AppDelegate::applicationShouldHandleReopen() {
    // A window of ours comes forward; without one, the popover (signed out) or the main window.
    if (state_) state_->reopen();
}

bool AppDelegate::applicationShouldTerminate() {
    return !state_ || state_->quitGate().shouldTerminate();
}

void AppDelegate::terminationSignalled() {
    if (state_) state_->quitGate().terminateWithoutAsking();
    else exitEventLoops();
}

bool waitForProcessExit(qint64 pid, std::chrono::milliseconds limit) {
    if (pid <= 0) return true;
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        int ready;
        do ready = ::poll(&entry, 1, int(limit.count()));
        while (ready < 0 && errno == EINTR);
        ::close(fd);
        return ready > 0;
    }
    if (errno == ESRCH) return true;
#endif
    // Kernels without process descriptors: look every 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace pemmo
