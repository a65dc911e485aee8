#include "recording/RecordingHarness.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <algorithm>
#include <utility>

#include "devservice/modules/Calendar.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "platform/Async.h"

namespace pemmo::test {

namespace {

// PEMMO_TEST_TIME_SCALE, 1 when unset: the factor every deadline of the tests is taken by.
double harnessTimeScale() {
    bool ok = false;
    const double scale = qEnvironmentVariable("PEMMO_TEST_TIME_SCALE").toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

// How long a step of signing in may take on a busy machine.
const std::chrono::milliseconds kSignInSafetyNet = std::chrono::minutes(1);

} // namespace

bool recordingWait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = qint64(double(limit.count()) * harnessTimeScale());
    QElapsedTimer timer;
    timer.start();
    // Sleeps until the next event rather than spinning (processEvents with a time limit never
    // sleeps): a spinning wait takes the core the sound server and the recording need. The tick
    // re-checks what other threads change without an event for this one.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() >= deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void recordingRunFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    while (timer.elapsed() < duration.count()) {
        wake.start(int(std::max<qint64>(1, duration.count() - timer.elapsed())));
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

Environment recordingEnvironment(const QUrl& rest, const QUrl& ws, const QUrl& web) {
    Environment environment;
    environment.name = QStringLiteral("development");
    environment.apiBase = rest;
    environment.wsBase = ws;
    environment.appBase = web;
    return environment;
}

std::optional<CalendarEvent> seedNotetakerEvent(dev::CalendarModule& calendar, const QString& title,
                                                const QDateTime& start) {
    const QString id = calendar.createEvent(
        QJsonObject{{QStringLiteral("title"), title},
                    {QStringLiteral("start_time"), formatISODatePlain(start)},
                    {QStringLiteral("end_time"), formatISODatePlain(start.addSecs(1800))},
                    {QStringLiteral("meeting_url"), QStringLiteral("https://zoom.us/j/4242")}});
    auto read = CalendarEvent::fromJson(JSONValue::fromAny(*calendar.event(id)));
    if (!read) return std::nullopt;
    return std::move(*read);
}

namespace {

std::optional<QUrl> harnessFollowSignIn(const QUrl& authorizeURL) {
    QNetworkAccessManager manager;
    QNetworkRequest request(authorizeURL);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!recordingWait([&] { return reply->isFinished(); }, kSignInSafetyNet)) return std::nullopt;
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty()) return std::nullopt;
    return QUrl(QString::fromUtf8(location), QUrl::StrictMode);
}

} // namespace

RecordingHarness::RecordingHarness(Environment environment, Clock& clock, const QString& spoolRoot,
                                   UserDefaults& defaults, bool screenGranted, bool keepNotices,
                                   PulseContext* pulse) {
    auth = std::make_unique<AuthService>(environment, store);
    std::optional<QUrl> opened;
    auth->openBrowser = [&opened](const QUrl& url) {
        opened = url;
        return true;
    };
    runUntilFinished(auth->whenRestored(), std::chrono::milliseconds(qint64(double(kSignInSafetyNet.count()) * harnessTimeScale())));
    auth->signIn();
    if (opened) {
        if (const auto callback = harnessFollowSignIn(*opened))
            runUntilFinished(auth->handleCallback(*callback),
                             std::chrono::milliseconds(qint64(double(kSignInSafetyNet.count()) * harnessTimeScale())));
    }
    auth->openBrowser = [](const QUrl&) { return false; };
    calendar = std::make_unique<CalendarService>(auth->api(), clock);
    capture = std::make_unique<CaptureEngine>(defaults, clock, pulse ? *pulse : PulseContext::shared());
    languages = std::make_unique<LanguageService>(&auth->api(), defaults, clock);
    RecordingCoordinator::Options options;
    options.clock = &clock;
    options.defaults = &defaults;
    options.spoolRoot = spoolRoot;
    options.finalizePollInterval = std::chrono::milliseconds(200);
    options.screenRecordingGranted = [screenGranted] { return screenGranted; };
    // Meeting videos stay with the run's spool, never in the user's data folder.
    options.video = VideoCaptureController::Options();
    options.video->root = spoolRoot + QStringLiteral("/video");
    if (keepNotices)
        options.postNotification = [this](const NotificationRequest& request) { notices.append(request); };
    coordinator = std::make_unique<RecordingCoordinator>(*auth, *calendar, *capture, *languages, options);
    phases.append(coordinator->phase().name());
    QObject::connect(coordinator.get(), &RecordingCoordinator::changed, [this] {
        const QString name = coordinator->phase().name();
        if (phases.isEmpty() || phases.last() != name) phases.append(name);
    });
    if (signedIn()) coordinator->switchAccount(userId());
}

RecordingHarness::~RecordingHarness() {
    coordinator.reset();
    languages.reset();
    capture.reset();
    calendar.reset();
    auth.reset();
}

bool RecordingHarness::signedIn() const { return auth && auth->session().has_value(); }

QString RecordingHarness::userId() const { return signedIn() ? auth->session()->user.userId : QString(); }

} // namespace pemmo::test
