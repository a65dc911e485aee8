#include "shell/Permissions.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QPointer>
#include <cerrno>
#include <chrono>
#include <unistd.h>

#include <qcorodbuspendingcall.h>

#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/SettingsPages.h"
#include "platform/UserDefaults.h"
#include "platform/audio/MicrophoneAccess.h"
#include "platform/audio/PulseContext.h"
#include "platform/screencast/ScreenCast.h"
#include "platform/screencast/ScreenCastPortal.h"
#include "platform/x11/ShareableContent.h"

namespace pemmo {

namespace {

// How long a refresh waits for the sound server's first listing.
constexpr std::chrono::seconds kPermissionsPulseWait{3};

} // namespace

Permissions::Status sessionScreenRecordingStatus() {
    // Wayland lists no other program's windows: what the portal let us see once stands for it.
    if (ShareableContent::isWaylandSession())
        return ScreenCast::granted() ? Permissions::Status::Granted : Permissions::Status::NotDetermined;
    // Readable window list: granted.
    if (ShareableContent::screenRecordingGranted()) return Permissions::Status::Granted;
    return Permissions::Status::NotDetermined;
}

QCoro::Task<Permissions::Status> pulseMicrophoneStatus(PulseContext& context) {
    const MicrophoneAccess access = co_await pulseMicrophoneAccess(context, kPermissionsPulseWait);
    switch (access) {
    case MicrophoneAccess::granted:
        co_return Permissions::Status::Granted;
    case MicrophoneAccess::denied:
        co_return Permissions::Status::Denied;
    case MicrophoneAccess::notDetermined:
        break;
    }
    co_return Permissions::Status::NotDetermined;
}

QCoro::Task<Permissions::Status> notificationServiceStatus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return Permissions::Status::NotDetermined;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QStringLiteral("org.freedesktop.Notifications");
    QDBusPendingReply<bool> reply = co_await bus.asyncCall(call, 2000);
    if (reply.isError()) co_return Permissions::Status::NotDetermined;
    co_return reply.value() ? Permissions::Status::Granted : Permissions::Status::NotDetermined;
}

Permissions::Permissions(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    // A connection of its own for each reading: without a sound server the shared connection
    // would retry every second for the rest of the run.
    readMicrophone = []() -> QCoro::Task<Status> {
        PulseContext context;
        co_return co_await pulseMicrophoneStatus(context);
    };
    readScreenRecording = [] { return sessionScreenRecordingStatus(); };
    readNotifications = [] { return notificationServiceStatus(); };
    if (ShareableContent::isWaylandSession())
        pickScreen = []() -> QCoro::Task<ScreenPick> {
            const std::optional<PlatformError> refused = co_await ScreenCast::shared().requestGrant();
            if (!refused) co_return ScreenPick::allowed;
            co_return refused->code() == ScreenCastPortal::Cancelled ? ScreenPick::cancelled : ScreenPick::refused;
        };
    startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    // quit() would be cancelled by a window that refuses to close.
    terminate = [] { QCoreApplication::exit(0); };
}

Permissions::~Permissions() = default;

void Permissions::setStatus(Status& field, Status value) {
    if (field == value) return;
    field = value;
    Q_EMIT changed();
}

void Permissions::refresh() {
    setStatus(screenRecording_, readScreenRecording());
    if (!refreshed_ || refreshed_->isSet()) refreshed_ = std::make_shared<AsyncEvent>();
    spawn(this, readAsync(++generation_), "permissions refresh");
}

QCoro::Task<void> Permissions::readAsync(quint64 generation) {
    auto guard = guardOf(this);
    auto microphone = readMicrophone();
    auto notifications = readNotifications();
    const Status mic = co_await std::move(microphone);
    if (!guard) co_return;
    setStatus(microphone_, mic);
    const Status notify = co_await std::move(notifications);
    if (!guard) co_return;
    setStatus(notifications_, notify);
    if (generation == generation_) refreshed_->set();
}

QCoro::Task<void> Permissions::whenRefreshed() {
    if (!refreshed_) co_return;
    auto event = refreshed_;
    co_await *event;
}

bool Permissions::captureReady() const {
    // The meeting's audio is the sound server's to give, and it let us in when it granted the
    // microphone; a session that cannot share the screen (Wayland) still records.
    return microphone_ == Status::Granted;
}

QList<Permissions::Step> Permissions::steps() const {
    return {
        Step{QStringLiteral("mic"), L10n::string(QStringLiteral("Microphone")),
             L10n::string(QStringLiteral("Your side of the call, so the transcript has what you said.")),
             QStringLiteral("mic.fill"), microphone_},
        Step{QStringLiteral("screen"), L10n::string(QStringLiteral("Screen & System Audio Recording")),
             L10n::string(QStringLiteral("Hears the other people on the call. macOS bundles this with screen access; "
                                         "Pemmo stores video only if you turn on meeting video.")),
             QStringLiteral("rectangle.inset.filled.and.person.filled"), screenRecording_},
        Step{QStringLiteral("notify"), L10n::string(QStringLiteral("Notifications")),
             L10n::string(QStringLiteral("A quiet nudge when a meeting on your calendar starts, with one click to listen.")),
             QStringLiteral("bell.badge.fill"), notifications_},
    };
}

// The sound server asks nobody: access is whatever it gives us now.
QCoro::Task<void> Permissions::requestMicrophone() {
    auto guard = guardOf(this);
    if (microphone_ == Status::Denied) {
        openPrivacyPane(QStringLiteral("Privacy_Microphone"));
        co_return;
    }
    const Status answer = co_await readMicrophone();
    if (!guard) co_return;
    setStatus(microphone_, answer == Status::Granted ? Status::Granted : Status::Denied);
    if (microphone_ == Status::Denied) openPrivacyPane(QStringLiteral("Privacy_Microphone"));
}

void Permissions::requestScreenRecording() {
    if (readScreenRecording() == Status::Granted) {
        setStatus(screenRecording_, Status::Granted);
        return;
    }
    if (pickScreen) {
        spawn(this, pickScreenFor(), "screen pick");
        return;
    }
    // No display server here grants it on request.
    if (!screenRecordingStuck_) {
        screenRecordingStuck_ = true;
        Q_EMIT changed();
    }
    openPrivacyPane(QStringLiteral("Privacy_ScreenCapture"));
    refresh();
}

QCoro::Task<void> Permissions::pickScreenFor() {
    auto guard = guardOf(this);
    if (screenPickProblem_) {
        screenPickProblem_.reset();
        Q_EMIT changed();
    }
    const ScreenPick pick = co_await pickScreen();
    if (!guard) co_return;
    // A pick that granted nothing leaves the row's button as it was, with a word on what happened:
    // the next "Allow" asks again.
    if (pick == ScreenPick::allowed) {
        setStatus(screenRecording_, Status::Granted);
        co_return;
    }
    screenPickProblem_ = L10n::string(pick == ScreenPick::cancelled
                                          ? QStringLiteral("Screen sharing was cancelled. Choose Allow to pick a window or screen.")
                                          : QStringLiteral("The desktop did not share the screen. Choose Allow to try again."));
    pemmoInfo(logApp) << "screen pick granted nothing:" << Public(pick == ScreenPick::cancelled ? "cancelled" : "refused");
    Q_EMIT changed();
    setStatus(screenRecording_, readScreenRecording());
}

QCoro::Task<void> Permissions::requestNotifications() {
    auto guard = guardOf(this);
    // Asking is finding a notification service on the session bus. After a refusal, a desktop
    // with a notifications page (GNOME, KDE) opens it; elsewhere the person asks again once a
    // service runs, since no settings page grants it.
    if (notifications_ == Status::Denied && canOpenSettingsPage(SettingsPage::notifications)) {
        openNotificationSettings();
        co_return;
    }
    const Status answer = co_await readNotifications();
    if (!guard) co_return;
    setStatus(notifications_, answer == Status::Granted ? Status::Granted : Status::Denied);
}

void Permissions::openPrivacyPane(const QString& anchor) {
    openPage(anchor == QLatin1String("Privacy_ScreenCapture") ? SettingsPage::screenRecording : SettingsPage::microphone);
}

void Permissions::openNotificationSettings() { openPage(SettingsPage::notifications); }

void Permissions::openPage(SettingsPage page) {
    const auto command = availableSettingsPage(page);
    if (!command) {
        pemmoInfo(logApp) << "no settings page on this desktop for" << Public(settingsPageName(page));
        return;
    }
    if (!startDetached(command->program, command->arguments))
        pemmoWarning(logApp) << "could not open the settings page for" << Public(settingsPageName(page));
}

void Permissions::resetScreenRecording() {
    pemmoInfo(logApp) << "no saved screen-recording decision to reset on this desktop";
    relaunch();
}

void Permissions::relaunch() {
    defaults_.set(QString::fromLatin1(kResumeSetupKey), true);
    defaults_.sync();
    // The new instance waits for this one to end before it claims the single instance, however
    // long the quit takes to save what is under way.
    const QStringList arguments = {QStringLiteral("--relaunch-after"), QString::number(QCoreApplication::applicationPid())};
    if (!startDetached(QCoreApplication::applicationFilePath(), arguments))
        pemmoWarning(logApp) << "relaunch could not be started";
    terminate();
}

} // namespace pemmo
