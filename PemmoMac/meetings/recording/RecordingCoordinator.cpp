#include "meetings/recording/RecordingCoordinator.h"
#include "meetings/recording/RecordingTexts.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <utility>

#include "capture/AudioArchive.h"
#include "capture/CaptureEngine.h"
#include "capture/DiskSpool.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/Announcer.h"
#include "foundation/AuthService.h"
#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "foundation/LanguageService.h"
#include "insights/BattleCardMatcher.h"
#include "insights/BattleCardPrefs.h"
#include "meetings/CalendarService.h"
#include "meetings/RecentMeetingHistory.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"

namespace pemmo {

QString RecordingCoordinator::Phase::name() const {
    switch (kind_) {
    case Kind::idle: return QStringLiteral("idle");
    case Kind::preparing: return QStringLiteral("preparing");
    case Kind::waiting: return QStringLiteral("waiting");
    case Kind::connecting: return QStringLiteral("connecting");
    case Kind::live: return QStringLiteral("live");
    case Kind::stopping: return QStringLiteral("stopping");
    case Kind::finalizing: return QStringLiteral("finalizing");
    case Kind::done: return QStringLiteral("done");
    case Kind::failed: return QStringLiteral("failed");
    }
    return {};
}

RecordingCoordinator::RecordingCoordinator(AuthService& auth, CalendarService& calendar, CaptureEngine& capture,
                                           LanguageService& languages, Options options, QObject* parent)
    : QObject(parent), auth_(auth), api_(auth.api()), calendar_(calendar), capture_(capture),
      languages_(languages), options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : Clock::system()),
      defaults_(options_.defaults ? *options_.defaults : UserDefaults::standard()) {
    init();
}

RecordingCoordinator::RecordingCoordinator(AuthService& auth, CalendarService& calendar, QObject* parent)
    : QObject(parent), auth_(auth), api_(auth.api()), calendar_(calendar),
      ownCapture_(std::make_unique<CaptureEngine>()),
      ownLanguages_(std::make_unique<LanguageService>(&auth.api(), UserDefaults::standard())),
      capture_(*ownCapture_), languages_(*ownLanguages_), clock_(Clock::system()),
      defaults_(UserDefaults::standard()) {
    init();
}

RecordingCoordinator::~RecordingCoordinator() {
    stopTicker();
    if (startTask_) startTask_->cancel();
    if (nudgePolicyTask_) nudgePolicyTask_->cancel();
    if (slowReconnectTask_) slowReconnectTask_->cancel();
    if (contextTask_) contextTask_->cancel();
    if (notetakerPoll_) notetakerPoll_->cancel();
    if (refollowTask_) refollowTask_->cancel();
    cancelPauseTask();
    capture_.setOnChunk({});
    capture_.onSourceLost = {};
    if (live_) live_->onEvent = {};
}

void RecordingCoordinator::init() {
    sessionGeneration_ = QUuid::createUuid();
    accountGeneration_ = QUuid::createUuid();
    reviewHistory_ = std::make_unique<RecentMeetingHistory>(api_, defaults_);
    QPointer<AuthService> weakAuth(&auth_);
    live_ = std::make_unique<LiveSessionClient>(
        api_.environment(),
        [weakAuth]() -> std::optional<QString> {
            if (!weakAuth || !weakAuth->session()) return std::nullopt;
            return weakAuth->session()->accessToken;
        },
        clock_);
    battleCards_ = std::make_unique<BattleCardMatcher>(api_, BattleCardPrefs(defaults_), &clock_);
    screenContextEnabled_ = defaults_.boolean(kScreenEnabledKey).value_or(false);
    createVideoController();

    QPointer<RecordingCoordinator> self(this);
    live_->onEvent = [self](const LiveSessionClient::Event& event) {
        if (self) self->handleLiveEvent(event);
    };
    connect(reviewHistory_.get(), &RecentMeetingHistory::changed, this, &RecordingCoordinator::changed);
    // Status and silence are delivered once per distinct value, after the publisher finished.
    connect(live_.get(), &LiveSessionClient::changed, this, &RecordingCoordinator::handleLiveStatus,
            Qt::QueuedConnection);
    connect(&capture_, &CaptureEngine::changed, this, &RecordingCoordinator::handleCaptureChange, Qt::QueuedConnection);
    reviewHistory_->onRemoved = [self](const QList<Summary>& removed) {
        if (self) self->handleReviewsRemoved(removed);
    };
}

// ---- Published state.

void RecordingCoordinator::setPhase(Phase phase) {
    if (phase == phase_) return;
    const Phase old = std::exchange(phase_, std::move(phase));
    pemmoInfo(logLive) << "recording phase" << Public(old.name()) << "->" << Public(phase_.name());
    announcePhaseChange(old);
    Q_EMIT changed();
}

void RecordingCoordinator::announcePhaseChange(const Phase& old) {
    switch (phase_.kind()) {
    case Phase::Kind::failed:
        announce(phase_.message(), true);
        break;
    case Phase::Kind::live:
        announce(recordingText(method_ == CaptureMethod::notetaker ? "Notetaker recording" : "Recording started"),
                 false);
        break;
    case Phase::Kind::stopping:
        if (old.kind() == Phase::Kind::live) announce(recordingText("Recording ended"), false);
        break;
    case Phase::Kind::done: {
        const Summary& summary = *phase_.summary();
        if (!summary.notetakerBotId.value_or(QString()).isEmpty() && notetakerError_)
            announce(*notetakerError_, true);
        else
            announce(headline(summary), !summary.isSaved());
        break;
    }
    default:
        break;
    }
}

void RecordingCoordinator::setUploadState(SegmentUploader::State state) {
    if (state == uploadState_) return;
    uploadState_ = std::move(state);
    Q_EMIT changed();
    refreshCaptureNotice();
}

void RecordingCoordinator::setLocalCopyProblem(std::optional<QString> problem) {
    if (problem == localCopyProblem_) return;
    localCopyProblem_ = std::move(problem);
    Q_EMIT changed();
}

void RecordingCoordinator::setTranscriptStatus(std::optional<QString> status) {
    if (status == transcriptStatus_) return;
    transcriptStatus_ = std::move(status);
    Q_EMIT changed();
    refreshCaptureNotice();
}

QStringList RecordingCoordinator::pendingRecordings() const {
    QStringList ids;
    for (const auto& [id, uploader] : pendingUploaders_) ids.append(id);
    return ids;
}

QString RecordingCoordinator::title() const {
    if (event_) return event_->title;
    return recordingText("Quick recording");
}

QString RecordingCoordinator::headline(const Summary& summary) {
    if (!summary.notetakerBotId.value_or(QString()).isEmpty())
        return recordingText(summary.isSaved() ? "Notetaker finished" : "Notetaker needs attention");
    if (!summary.saveError && !summary.recordingId.value_or(QString()).isEmpty())
        return recordingText("Recording saved");
    return recordingText("Recording needs attention");
}

// ---- Session state and notices.

void RecordingCoordinator::resetSessionState() {
    elapsed_ = 0;
    caption_.reset();
    goalsTotal_ = 0;
    goalsAddressed_ = 0;
    nudge_.reset();
    hostPrompts_.clear();
    flare_.reset();
    reaction_.reset();
    participants_.clear();
    bookmarks_ = 0;
    roster_.clear();
    setUploadState(SegmentUploader::State::idle());
    setLocalCopyProblem(std::nullopt);
    setTranscriptStatus(std::nullopt);
    utteranceCount_ = 0;
    micSilentStatus_.reset();
    meetingAudioLostStatus_.reset();
    pauseFailureStatus_.reset();
    serverErrorStatus_.reset();
    lastCaptureNotice_.reset();
    captureFaultNotified_ = false;
    connectionLossAnnounced_ = false;
    if (slowReconnectTask_) slowReconnectTask_->cancel();
    slowReconnectTask_.reset();
    lastBookmarkSeconds_ = 0;
    pausedAtElapsed_.reset();
    startFailure_ = StartFailure::other;
    dismissedNudgeIds_.clear();
    flareSentAt_.reset();
    if (nudgePolicyTask_) nudgePolicyTask_->cancel();
    nudgePolicyTask_.reset();
    serverNudgePolicy_.reset();
    notetakerError_.reset();
    startedAt_.reset();
    recordingNotice_.reset();
    cancelPauseTask();
    pauseTask_.reset();
    notetakerPaused_ = false;
    if (contextTask_) contextTask_->cancel();
    contextTask_.reset();
    crmContext_ = JSONValue();
    contextError_.reset();
    crmUpdateStates_.clear();
    removedRosterIds_.clear();
    resetNotetakerSession();
    battleCards_->reset();
    live_->reset();
    sessionGeneration_ = QUuid::createUuid();
    Q_EMIT changed();
}

void RecordingCoordinator::refreshCaptureNotice() {
    const std::optional<QString> notice = statusLine();
    if (notice == lastCaptureNotice_) return;
    lastCaptureNotice_ = notice;
    if (!notice) return;
    announce(*notice, true);
    if (captureFaultNotified_) return;
    captureFaultNotified_ = true;
    const QString eventId = event_ ? event_->eventId : QString();
    postNotice(title(), *notice,
               QStringLiteral("capture-fault-") + (event_ ? eventId : QStringLiteral("now")),
               {{QStringLiteral("kind"), QStringLiteral("notetaker")}, {QStringLiteral("event_id"), eventId}});
}

void RecordingCoordinator::postNotice(const QString& title, const QString& body, const QString& identifier,
                                      QMap<QString, QString> userInfo) {
    NotificationRequest request;
    request.identifier = identifier;
    request.title = title;
    request.body = body;
    request.userInfo = std::move(userInfo);
    if (options_.postNotification) {
        options_.postNotification(request);
        return;
    }
    if (!notifications_) notifications_ = std::make_unique<Notifications>();
    // Without a notification server nothing is shown; the recording goes on regardless.
    spawn(this, notifications_->add(std::move(request)), "post recording notice");
}

void RecordingCoordinator::startTicker() {
    stopTicker();
    CancellationToken token;
    ticker_ = token;
    QPointer<RecordingCoordinator> self(this);
    spawn(this, [](QPointer<RecordingCoordinator> self, Clock& clock, CancellationToken token) -> QCoro::Task<void> {
        while (!token.isCancelled()) {
            co_await clock.sleep(std::chrono::seconds(1), token);
            if (!self || token.isCancelled()) co_return;
            self->tick();
        }
    }(self, clock_, token), "recording ticker");
}

void RecordingCoordinator::stopTicker() {
    if (ticker_) ticker_->cancel();
    ticker_.reset();
}

void RecordingCoordinator::handleLiveStatus() {
    const LiveSessionStatus status = live_->status();
    if (status == lastLiveStatus_) return;
    lastLiveStatus_ = status;
    Q_EMIT changed();
    if (status.kind() == LiveSessionStatus::Kind::live) {
        connectionLossAnnounced_ = false;
        if (slowReconnectTask_) slowReconnectTask_->cancel();
        slowReconnectTask_.reset();
        return;
    }
    if (status.isFailed() && phase_.kind() == Phase::Kind::live) {
        if (!connectionLossAnnounced_) {
            if (const auto text = connectionText()) {
                connectionLossAnnounced_ = true;
                announce(*text, true);
            }
        }
        if (live_->reconnectExhausted() && !slowReconnectTask_) {
            CancellationToken token;
            slowReconnectTask_ = token;
            spawn(this, slowReconnectWatch(sessionGeneration_, token), "slow reconnect watch");
        }
    }
}

void RecordingCoordinator::handleCaptureChange() {
    handleMicSilence();
    handleMeetingAudioBack();
}

void RecordingCoordinator::handleMicSilence() {
    const bool silent = capture_.micSilent();
    if (silent == lastMicSilent_) return;
    lastMicSilent_ = silent;
    const std::optional<QString> message = capture_.micSilentMessage();
    if (silent && phase_.kind() == Phase::Kind::live && message) {
        micSilentStatus_ = message;
        setTranscriptStatus(message);
        refreshCaptureNotice();
        return;
    }
    if (micSilentStatus_) {
        const std::optional<QString> was = std::exchange(micSilentStatus_, std::nullopt);
        if (transcriptStatus_ == was) setTranscriptStatus(std::nullopt);
    }
    refreshCaptureNotice();
}

void RecordingCoordinator::handleReviewsRemoved(const QList<Summary>& removed) {
    for (const Summary& summary : removed) {
        auto it = pendingUploaders_.find(summary.id);
        if (it == pendingUploaders_.end()) continue;
        it->second->suspend(true);
        pendingUploaders_.erase(it);
    }
    if (phase_.kind() == Phase::Kind::done) {
        for (const Summary& summary : removed) {
            if (summary.eventId == phase_.summary()->eventId) {
                event_.reset();
                setPhase(Phase::idle());
                break;
            }
        }
    }
}

void RecordingCoordinator::closeLiveClient() {
    live_->setClosing(true);
    live_->send(JSONValue::object({{QStringLiteral("type"), JSONValue(QStringLiteral("leave"))}}));
    live_->teardown();
    live_->setSessionId(std::nullopt);
}

// ---- Lifecycle.

void RecordingCoordinator::switchAccount(const std::optional<QString>& ownerId) {
    if (ownerId == reviewOwnerId_) return;
    accountGeneration_ = QUuid::createUuid();
    const Phase::Kind kind = phase_.kind();
    if (method_ == CaptureMethod::mac || kind == Phase::Kind::idle || isFinished()) {
        if (kind == Phase::Kind::live || kind == Phase::Kind::preparing || kind == Phase::Kind::connecting) stop();
    } else {
        abandon();
    }
    if (uploader_) uploader_->suspend(false);
    video_->stopAll();
    event_.reset();
    caption_.reset();
    hostPrompts_.clear();
    nudge_.reset();
    flare_.reset();
    participants_.clear();
    battleCards_->reset();
    // The account context belongs to the account that loaded it: a load under way lands nowhere.
    if (contextTask_) contextTask_->cancel();
    contextTask_.reset();
    crmContext_ = JSONValue();
    contextError_.reset();
    live_->reset();
    if (isFinished() || phase_.kind() == Phase::Kind::idle) {
        closeLiveClient();
        setPhase(Phase::idle());
    }
    for (auto& [id, uploader] : pendingUploaders_) uploader->suspend(true);
    pendingUploaders_.clear();
    unreadableSpools_.clear();
    retryingSaves_.clear();
    reviewOwnerId_ = ownerId;
    reviewHistory_->load(ownerId);
    recoverInterruptedRecordings();
    Q_EMIT changed();
}

void RecordingCoordinator::prepareForTermination() {
    video_->stopAll();
    if (uploader_) uploader_->suspend(true);
    for (auto& [id, uploader] : pendingUploaders_) uploader->suspend(true);
}

void RecordingCoordinator::retryStart() {
    if (phase_.kind() != Phase::Kind::failed) return;
    if (startAllowed && !startAllowed()) return;
    if (method_ == CaptureMethod::notetaker) {
        if (event_) startNotetaker(*event_);
        else if (isFinished()) {
            event_.reset();
            setPhase(Phase::idle());
        }
        return;
    }
    startRecording(event_, targetApp_);
}

void RecordingCoordinator::dismissFinished() {
    if (!isFinished()) return;
    event_.reset();
    setPhase(Phase::idle());
}

bool RecordingCoordinator::ownerCheck() const {
    return sessionOwnerId_ == reviewOwnerId_ && sessionAccountGeneration_ &&
           *sessionAccountGeneration_ == accountGeneration_;
}

QString RecordingCoordinator::spoolRoot() const {
    return options_.spoolRoot.isEmpty() ? DiskSpool::root() : options_.spoolRoot;
}

SegmentUploader::Options RecordingCoordinator::uploaderOptions() const {
    SegmentUploader::Options options;
    options.clock = &clock_;
    options.spoolRoot = spoolRoot();
    options.finalizePollInterval = options_.finalizePollInterval;
    options.drainLimit = options_.drainLimit;
    return options;
}

// ---- Starting.

std::optional<MeetingLink::Platform> RecordingCoordinator::platformForApp(const std::optional<RunningApplication>& app) {
    if (!app || !app->bundleIdentifier) return std::nullopt;
    const QString& id = *app->bundleIdentifier;
    for (MeetingLink::Platform platform : MeetingLink::allPlatforms())
        if (CaptureEngine::bundleIdentifiers(platform).contains(id)) return platform;
    return std::nullopt;
}

QString RecordingCoordinator::serverErrorText(const QString& code) {
    if (code == u"event_not_found_or_forbidden") return recordingText("You don't have access to this meeting.");
    if (code == u"session_already_active") return recordingText("A recording is already running for this meeting.");
    if (code == u"no_live_session") return recordingText("That live session has ended.");
    if (code.contains(u' ')) return code;
    if (code.contains(u'_') || code == code.toLower()) return recordingText("Pemmo reported a problem with the live session.");
    return code;
}

RecordingCoordinator::StartFailure RecordingCoordinator::classifyStartFailure(const std::exception_ptr& error,
                                                                              bool notetaker,
                                                                              bool screenRecordingPermitted) {
    if (notetaker) return StartFailure::notetaker;
    std::optional<QString> domain;
    int code = 0;
    bool apiError = false;
    bool transport = false;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        apiError = true;
        transport = e.kind() == APIError::Kind::Transport;
    } catch (const PlatformError& e) {
        domain = e.domain();
        code = e.code();
    } catch (...) {
    }
    if (domain == u"PemmoMac.Mic" && code == kMicAccessRefused) return StartFailure::microphonePermission;
    if (transport) return StartFailure::network;
    if (domain == QLatin1String(kLiveErrorDomain) && code == LiveTimedOut) return StartFailure::network;
    if (screenRecordingPermitted) return StartFailure::other;
    if (apiError) return StartFailure::other;
    if (domain && domain->startsWith(u"PemmoMac.")) return StartFailure::other;
    return StartFailure::screenPermission;
}

void RecordingCoordinator::startRecording(std::optional<CalendarEvent> event, std::optional<RunningApplication> app) {
    const Phase::Kind kind = phase_.kind();
    if (kind != Phase::Kind::idle && !isFinished()) return;
    beginSession(CaptureMethod::mac, std::move(event), std::move(app));
    platform_.reset();
    if (event_) {
        if (const auto link = MeetingLink::forEvent(*event_)) platform_ = link->platform;
        else platform_ = platformForApp(targetApp_);
    } else {
        platform_ = platformForApp(targetApp_);
    }
    resetSessionState();
    setPhase(Phase::of(Phase::Kind::preparing));
    spawn(this, runStart(armStart()), "recording start");
}

void RecordingCoordinator::beginSession(CaptureMethod method, std::optional<CalendarEvent> event,
                                        std::optional<RunningApplication> app) {
    method_ = method;
    event_ = std::move(event);
    const auto& session = auth_.session();
    sessionOwnerId_ = session ? std::optional<QString>(session->user.userId) : std::nullopt;
    recordingWorkspaceID_ = session ? session->user.currentWorkspaceId : std::nullopt;
    sessionAccountGeneration_ = accountGeneration_;
    targetApp_ = std::move(app);
}

CancellationToken RecordingCoordinator::armStart() {
    CancellationToken token;
    startTask_ = token;
    startDone_ = std::make_shared<AsyncEvent>();
    return token;
}

QCoro::Task<void> RecordingCoordinator::whenStarted() {
    if (auto done = startDone_) co_await *done;
}

QCoro::Task<void> RecordingCoordinator::whenStopped() {
    if (auto done = stopDone_) co_await *done;
}

QCoro::Task<void> RecordingCoordinator::runStart(CancellationToken token) {
    auto guard = guardOf(this);
    std::shared_ptr<AsyncEvent> done = startDone_;
    std::exception_ptr failure;
    try {
        co_await startSteps(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && guard) {
        if (!recordingIsCancellation(failure))
            pemmoCritical(logLive) << "start failed:" << Reason(recordingErrorText(failure));
        co_await failStart(failure);
    }
    if (done) done->set();
}

QCoro::Task<void> RecordingCoordinator::startSteps(CancellationToken token) {
    auto guard = guardOf(this);
    const QUuid generation = sessionGeneration_;
    lastRequestId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    planVideo();

    // A workspace that turned screen context off is never asked for it, whatever the switch says.
    const auto& readiness = calendar_.readiness();
    const bool screenContextAllowed = !readiness || readiness->screenContextAvailable.value_or(true);
    JSONValue::Object body{{QStringLiteral("request_id"), JSONValue(*lastRequestId_)},
                           {QStringLiteral("method"), JSONValue(QStringLiteral("meeting_audio"))},
                           {QStringLiteral("screen_context"), JSONValue(screenContextEnabled_ && screenContextAllowed)}};
    if (event_) body.insert(QStringLiteral("event_id"), JSONValue(event_->eventId));
    else body.insert(QStringLiteral("title"), JSONValue(recordingText("Quick recording")));
    APIClient::Request request(QStringLiteral("POST"), QStringLiteral("/calendar/recording-sessions"));
    request.withBody(writeJSON(JSONValue(std::move(body))), QStringLiteral("application/json"));
    const APIClient::Reply reply = co_await api_.send(std::move(request), true, token);
    guard.check();
    token.throwIfCancelled();
    auto decoded = decodeResponse<RecordingSessionResponse>(reply.body);
    if (!decoded) throw decoded.error();
    const RecordingSessionResponse response = *decoded;
    sessionId_ = response.sessionId;

    if (!event_) {
        if (response.event) {
            event_ = response.event;
        } else {
            CalendarEvent fetched = co_await calendar_.fetchEvent(response.sessionId);
            guard.check();
            token.throwIfCancelled();
            event_ = std::move(fetched);
        }
    }
    recordingNotice_ = response.recordingNotice;
    Q_EMIT changed();

    co_await capture_.start(targetApp_, platform_, token);
    guard.check();
    token.throwIfCancelled();
    setPhase(Phase::of(Phase::Kind::connecting));

    StartParams params;
    params.eventId = response.sessionId;
    params.language = languages_.transcriptLanguage();
    params.responseLanguage = languages_.preferences().responsePreference;
    openLiveSession(params);
    co_await waitForLive(token);
    guard.check();

    const std::optional<QString> owner = sessionOwnerId_;
    uploader_ = std::make_unique<SegmentUploader>(api_, response.sessionId, live_->sessionId(), owner, title(),
                                                  uploaderOptions());
    QPointer<RecordingCoordinator> self(this);
    uploader_->onState = [self, generation](const SegmentUploader::State& state) {
        if (self && self->sessionGeneration_ == generation) self->setUploadState(state);
    };
    uploader_->onSpoolProblem = [self, generation](const std::optional<QString>& problem) {
        if (self && self->sessionGeneration_ == generation) self->setLocalCopyProblem(problem);
    };
    co_await uploader_->start(QStringLiteral("meeting_audio"));
    guard.check();
    token.throwIfCancelled();

    SegmentUploader* uploader = uploader_.get();
    auto archive = AudioArchive::create([uploader](const QByteArray& bytes) { uploader->append(bytes); });
    if (!archive) throw archive.error();
    uploader_->append((*archive)->header());
    archive_ = std::shared_ptr<AudioArchive>(std::move(*archive));

    std::shared_ptr<VideoRecorder::Core> video = startVideo(response.sessionId);

    // Runs under the mixer's lock, on the thread that completed the chunk: hands each chunk on
    // without waiting for anyone.
    LiveSessionClient* live = live_.get();
    std::shared_ptr<AudioArchive> sink = archive_;
    capture_.setOnChunk([live, sink, video](const LaneMixer::Chunk& chunk) {
        live->sendAudio(chunk.stereo);
        const std::span<const qint16> mono(chunk.mono.constData(), size_t(chunk.mono.size()));
        sink->append(mono);
        if (video) video->appendAudio(mono);
    });
    capture_.onSourceLost = [self](const std::optional<PlatformError>& error) {
        if (self) self->handleMeetingAudioLost(error);
    };

    startedAt_ = clock_.now();
    setPhase(Phase::of(Phase::Kind::live));
    startTicker();
    loadContext();
    loadNudgePolicy();
    applyScreenContext();
    std::optional<QString> email;
    if (auth_.session()) email = auth_.session()->user.email;
    co_await battleCards_->prepare(event_, email);
    guard.check();
    pemmoInfo(logLive) << "Live:" << response.sessionId;
}

void RecordingCoordinator::openLiveSession(const StartParams& params) {
    live_->setParams(params);
    live_->setSessionId(std::nullopt);
    live_->reset();
    live_->setReconnectAttempt(0);
    live_->setClosing(false);
    live_->connect();
}

QCoro::Task<void> RecordingCoordinator::whenStartAndPauseEnded() {
    // Taken now: a later start or pause is not waited for.
    const std::shared_ptr<AsyncEvent> started = startDone_;
    const std::shared_ptr<AsyncEvent> pausing = pauseDone_;
    if (started) co_await *started;
    if (pausing) co_await *pausing;
}

QCoro::Task<void> RecordingCoordinator::waitForLive(CancellationToken token) {
    auto guard = guardOf(this);
    const auto deadline = clock_.monotonic() + std::chrono::duration_cast<std::chrono::milliseconds>(kLiveWaitLimit);
    while (clock_.monotonic() < deadline) {
        guard.check();
        const LiveSessionStatus status = live_->status();
        if (status.kind() == LiveSessionStatus::Kind::live) co_return;
        if (status.isFailed())
            throw PlatformError(QString::fromLatin1(kLiveErrorDomain), LiveReportedFailure,
                                serverErrorText(status.failureText()));
        co_await clock_.sleep(kLivePoll, token);
    }
    throw PlatformError(QString::fromLatin1(kLiveErrorDomain), LiveTimedOut,
                        recordingText("Pemmo didn't answer in time."));
}

QCoro::Task<void> RecordingCoordinator::stopMixerAndCapture() {
    auto guard = guardOf(this);
    LaneMixer& mixer = capture_.mixer();
    mixer.queue().sync([&mixer] { mixer.setPaused(true); });
    mixer.stop();
    co_await capture_.stop();
    guard.check();
    capture_.setPaused(false);
}

QCoro::Task<void> RecordingCoordinator::failStart(std::exception_ptr error) {
    auto guard = guardOf(this);
    capture_.setOnChunk({});
    co_await stopMixerAndCapture();
    guard.check();
    closeLiveClient();
    video_->stop();
    if (phase_.kind() == Phase::Kind::stopping) co_return;
    if (uploader_) {
        co_await uploader_->deleteStream();
        guard.check();
    }
    uploader_.reset();
    archive_.reset();
    // The meeting's audio comes from the sound server, which asks nothing of the screen: a refused
    // screen recording is never why a capture failed to start here.
    startFailure_ = classifyStartFailure(error, false, true);
    QString text = recordingErrorText(error);
    if (text.isEmpty()) text = recordingText("Pemmo reported a problem with the live session.");
    setPhase(Phase::failed(text));
}

void RecordingCoordinator::handleMeetingAudioLost(const std::optional<PlatformError>& error) {
    const QString text = error ? L10n::format(recordingText("Meeting audio stopped: %@"), {error->localizedDescription()})
                               : recordingText("Meeting audio stopped");
    meetingAudioLostStatus_ = text;
    setTranscriptStatus(text);
}

void RecordingCoordinator::handleMeetingAudioBack() {
    using Kind = CaptureEngine::Source::Kind;
    const Kind kind = capture_.source().kind;
    if (!meetingAudioLostStatus_ || (kind != Kind::processTap && kind != Kind::screenCaptureKit)) return;
    const std::optional<QString> was = std::exchange(meetingAudioLostStatus_, std::nullopt);
    if (transcriptStatus_ == was) setTranscriptStatus(std::nullopt);
    refreshCaptureNotice();
}

void RecordingCoordinator::cancelSlowReconnect() {
    if (!slowReconnectTask_) return;
    slowReconnectTask_->cancel();
    slowReconnectTask_.reset();
    Q_EMIT changed();
}

void RecordingCoordinator::setStateForTesting(CaptureMethod method, std::optional<CalendarEvent> event,
                                              std::optional<NotetakerBot> notetaker,
                                              std::optional<QDateTime> notetakerWaitingSince) {
    method_ = method;
    event_ = std::move(event);
    notetaker_ = std::move(notetaker);
    notetakerWaitingSince_ = std::move(notetakerWaitingSince);
    Q_EMIT changed();
}

} // namespace pemmo
