#pragma once
// The one meeting recording the application runs at a time: it starts a capture on this computer,
// ties together the capture engine, the segment uploader, the audio archive and the live session,
// turns what the live session reports into the state the views show, and carries the recording
// through its phases to a saved summary in the recent-meeting history, including the retry of
// unsaved recordings and the recovery of recordings whose saving was interrupted.
//
// Threads: a main-thread object. Its flows are coroutines on the main thread; each takes a
// lifetime guard and, where a late result could belong to an older recording or an older account,
// compares the session or account generation after its awaits. Audio chunks never touch the
// coordinator: the capture engine's chunk callback (under the mixer's lock) goes straight to the
// live session's audio gate, the archive's queue and, while video is recorded, the video core's.
//
// The application state makes one coordinator for the life of the process, calls switchAccount
// at every sign-in and sign-out, the starts when the user records, and prepareForTermination
// before quitting.
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QCoroTask>
#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "capture/LaneMixer.h"
#include "capture/ScreenContextCapture.h"
#include "capture/SegmentUploader.h"
#include "capture/VideoCaptureController.h"
#include "foundation/JSONValue.h"
#include "live/AssistItems.h"
#include "live/LiveSessionClient.h"
#include "live/CrmUpdate.h"
#include "live/Participant.h"
#include "meetings/CaptureMethod.h"
#include "meetings/NotetakerBot.h"
#include "meetings/RecordingSummary.h"
#include "records/CalendarEvent.h"
#include "records/MeetingLink.h"
#include "records/RecordingSessionResponse.h"
#include "panelmodel/VoiceModel.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/audio/AppIdentity.h"

namespace pemmo {

class SerialQueue;

class APIClient;
class AudioArchive;
class AuthService;
class BattleCardMatcher;
class CalendarService;
class CaptureEngine;
class LanguageService;
class NotetakerService;
class Notifications;
class RecentMeetingHistory;
class UserDefaults;
struct NotificationRequest;

// What the coordinator is given besides its collaborators; tests replace the parts that reach
// the machine (clock, spool folder, settings, notifications, the screen-recording check).
struct RecordingCoordinatorOptions {
    Clock* clock = nullptr;            // the system clock when absent
    UserDefaults* defaults = nullptr;  // the standard settings when absent
    QString spoolRoot;                 // DiskSpool::root() when empty
    std::chrono::milliseconds finalizePollInterval{3000};
    std::chrono::milliseconds drainLimit{20000};
    // Whether screen recording is permitted; the display server's answer when absent.
    std::function<bool()> screenRecordingGranted;
    // Posts one local notification; the desktop's notification server when absent.
    std::function<void(const NotificationRequest&)> postNotification;
    // How screen-context captures reach the windows; the desktop's when absent.
    std::shared_ptr<const ScreenContextCaptureOptions> screenCapture;
    // How meeting videos are made, spooled and uploaded; the desktop's when absent.
    std::optional<VideoCaptureController::Options> video;
};

class RecordingCoordinator final : public QObject {
    Q_OBJECT

public:
    using Summary = RecordingSummary;
    using Options = RecordingCoordinatorOptions;

    class Phase {
    public:
        enum class Kind { idle, preparing, waiting, connecting, live, stopping, finalizing, done, failed };
        Phase() = default;
        static Phase of(Kind kind) { return Phase(kind); }
        static Phase idle() { return Phase(Kind::idle); }
        static Phase done(Summary summary) {
            Phase p(Kind::done);
            p.summary_ = std::move(summary);
            return p;
        }
        static Phase failed(QString message) {
            Phase p(Kind::failed);
            p.message_ = std::move(message);
            return p;
        }
        Kind kind() const { return kind_; }
        // The summary of `done`.
        const std::optional<Summary>& summary() const { return summary_; }
        // The text of `failed`.
        const QString& message() const { return message_; }
        bool isFinished() const { return kind_ == Kind::done || kind_ == Kind::failed; }
        // "idle", "preparing", ... (reports and test output).
        QString name() const;
        bool operator==(const Phase&) const = default;

    private:
        explicit Phase(Kind kind) : kind_(kind) {}
        Kind kind_ = Kind::idle;
        std::optional<Summary> summary_;
        QString message_;
    };

    enum class StartFailure { microphonePermission, screenPermission, network, notetaker, other };

    // The failures of waiting for the live session: domain "PemmoMac.Live".
    static constexpr auto kLiveErrorDomain = "PemmoMac.Live";
    enum LiveErrorCode { LiveReportedFailure = 1, LiveTimedOut = 2 };
    // A refusal of the microphone by the sound server: domain "PemmoMac.Mic", this code.
    static constexpr int kMicAccessRefused = 3;
    static constexpr std::chrono::seconds kLiveWaitLimit{20};
    static constexpr std::chrono::milliseconds kLivePoll{100};
    static constexpr std::chrono::seconds kSlowReconnectDelay{30};
    static constexpr std::chrono::seconds kFlareCooldown{15};
    static inline const QString kScreenEnabledKey = QStringLiteral("pemmo.screen.enabled");
    static inline const QString kNudgesKey = QStringLiteral("pemmo.nudges");
    static inline const QString kCaptionLanguageKey = QStringLiteral("pemmo.captions.language");

    // The collaborators stay the caller's and must outlive the coordinator.
    RecordingCoordinator(AuthService& auth, CalendarService& calendar, CaptureEngine& capture,
                         LanguageService& languages, Options options = {}, QObject* parent = nullptr);
    // The same with a capture engine and language service of its own (the application until the
    // shell shares its own with it).
    RecordingCoordinator(AuthService& auth, CalendarService& calendar, QObject* parent = nullptr);
    ~RecordingCoordinator() override;

    // ---- Published state (changed() after every change).
    const Phase& phase() const { return phase_; }
    // The one phase setter: announces a change to screen-reader users.
    void setPhase(Phase phase);
    CaptureMethod method() const { return method_; }
    const std::optional<CalendarEvent>& event() const { return event_; }
    // The workspace the current or last recording belongs to; none when it began without one.
    const std::optional<QString>& recordingWorkspaceID() const { return recordingWorkspaceID_; }
    const std::optional<MeetingLink::Platform>& platform() const { return platform_; }
    qint64 elapsed() const { return elapsed_; }
    const std::optional<QString>& caption() const { return caption_; }
    int goalsTotal() const { return goalsTotal_; }
    int goalsAddressed() const { return goalsAddressed_; }
    const std::optional<Nudge>& nudge() const { return nudge_; }
    const std::optional<RecordingNotice>& recordingNotice() const { return recordingNotice_; }
    const QList<HostPrompt>& hostPrompts() const { return hostPrompts_; }
    const std::optional<Flare>& flare() const { return flare_; }
    const std::optional<Reaction>& reaction() const { return reaction_; }
    const std::optional<QDateTime>& flareSentAt() const { return flareSentAt_; }
    const QList<Participant>& participants() const { return participants_; }
    const QList<RoomAttendee>& roster() const { return roster_; }
    const SegmentUploader::State& uploadState() const { return uploadState_; }
    void setUploadState(SegmentUploader::State state);
    const std::optional<QString>& transcriptStatus() const { return transcriptStatus_; }
    void setTranscriptStatus(std::optional<QString> status);
    // Why the running recording has no complete local copy (the spool could not be made, or the
    // disk refuses writes): a crash now would lose what is not uploaded yet. Absent while the
    // spool keeps up.
    const std::optional<QString>& localCopyProblem() const { return localCopyProblem_; }
    void setLocalCopyProblem(std::optional<QString> problem);
    int bookmarks() const { return bookmarks_; }
    // The recording time of the latest bookmark, in seconds.
    qint64 lastBookmarkSeconds() const { return lastBookmarkSeconds_; }
    const std::optional<qint64>& pausedAtElapsed() const { return pausedAtElapsed_; }
    bool screenContextEnabled() const { return screenContextEnabled_; }
    bool changingCapture() const { return changingCapture_; }
    const QSet<QString>& retryingSaves() const { return retryingSaves_; }
    const std::optional<QString>& notetakerError() const { return notetakerError_; }
    // Since when the notetaker has been waiting to be admitted to the meeting; absent otherwise.
    const std::optional<QDateTime>& notetakerWaitingSince() const { return notetakerWaitingSince_; }
    StartFailure startFailure() const { return startFailure_; }
    qint64 utteranceCount() const { return utteranceCount_; }
    const std::optional<QString>& lastRequestId() const { return lastRequestId_; }
    // Recordings whose upload is not confirmed, by summary id (kept for retry).
    QStringList pendingRecordings() const;

    bool isFinished() const { return phase_.isFinished(); }
    // The event's title, or "Quick recording".
    QString title() const;

    // ---- Collaborators.
    LiveSessionClient& live() { return *live_; }
    RecentMeetingHistory& reviewHistory() { return *reviewHistory_; }
    BattleCardMatcher& battleCards() { return *battleCards_; }
    CaptureEngine& capture() { return capture_; }
    VideoCaptureController& video() { return *video_; }
    CalendarService& calendar() { return calendar_; }
    // Asked before a retried start and by the meeting panel before it sends the notetaker after a
    // failed start. True until the application installs its own check (no Meet, no phone call
    // ringing or on the line, no dial waiting).
    std::function<bool()> startAllowed = [] { return true; };

    // ---- Lifecycle.
    void switchAccount(const std::optional<QString>& ownerId);
    void abandon();
    void prepareForTermination();
    void retryStart();
    void dismissFinished();

    // ---- A recording on this computer.
    void startRecording(std::optional<CalendarEvent> event, std::optional<RunningApplication> app);
    void stop();
    // Completes when the stop started by stop() (if any) has finished.
    QCoro::Task<void> whenStopped();
    // Completes when the start in progress (if any) has ended.
    QCoro::Task<void> whenStarted();

    // ---- Meetings recorded by the service's notetaker.
    // Sends the notetaker into the event's meeting (or follows one already there); does nothing
    // while the coordinator is busy.
    void startNotetaker(const CalendarEvent& event);
    // Follows a notetaker of the signed-in user already in one of their meetings; the event it now
    // follows, or none (also on any error).
    QCoro::Task<std::optional<CalendarEvent>> adoptNotetaker();
    // Takes over a notetaker already in the event's meeting; nothing while busy, or for a notetaker
    // this computer no longer follows.
    void followNotetaker(const NotetakerBot& notetaker, const CalendarEvent& event);
    // Whether the panel offers to send the notetaker after a failed start on this computer.
    bool canOfferNotetaker() const;
    // Asks the notetaker once more to leave after that request failed; one request at a time.
    void retryNotetakerLeave();
    // Sent by someone else and followed here (a notetaker without an owner counts as the user's).
    bool notetakerAdopted() const { return notetakerAdopted_; }
    bool retryingNotetakerLeave() const { return retryingNotetakerLeave_; }
    // Notetakers this computer never follows again (ended, recalled or abandoned here).
    const QSet<QString>& ignoredNotetakerIds() const { return ignoredNotetakerIds_; }
    // Whether a notetaker counts as someone else's for the signed-in user (anyone's when nobody
    // is signed in; never when it names no owner).
    bool notetakerOwnedElsewhere(const NotetakerBot& notetaker) const;

    // ---- Saving.
    void retrySave(const Summary& summary);
    // Lists the signed-in user's recordings a crash or a sign-out interrupted: their folders and
    // manifests are read on a queue (no audio: an uploader reads each segment from disk at its
    // turn), then listed on the main thread; one whose audio cannot be resumed is listed with the
    // reason, so that the user can delete it.
    void recoverInterruptedRecordings();
    // A recovery started by the above (at a sign-in, say) has not listed its recordings yet.
    bool isRecovering() const { return recoveriesRunning_ > 0; }
    // `nothingRecorded`: the service created no recording and nothing was spooled, so there is
    // nothing to retry, and the notice says so.
    void notifyFinished(const Summary& summary, bool nothingRecorded = false);
    // Whether a listed meeting may be dismissed: it needs attention and nothing of it can be saved
    // any more (no upload waiting for a retry, no interrupted recording left on disk).
    bool canDismissReview(const QString& summaryId) const;
    // Removes such a meeting from the list; nothing for any other.
    void dismissReview(const QString& summaryId);
    QCoro::Task<void> refreshRecentMeetings();

    // ---- Screen context: the capture runs while a Mac recording is live, allowed, switched on
    // and not paused; the live session hears whether the meeting window is watched.
    static inline const QString kScreenBlurKey = QStringLiteral("pemmo.screen.blur");
    ScreenContextCapture* screen() const { return screen_.get(); }
    // Stores the choice and brings the capture in line with it.
    void setScreenContextEnabled(bool enabled);
    void applyScreenContext();

    // ---- Status texts.
    bool isPaused() const;
    bool isLiveDegraded() const;
    std::optional<QString> connectionText() const;
    std::optional<QString> statusLine() const;
    QString statusSymbol() const;
    QString uploadStatusText() const;
    QString screenContextStatusText() const;
    // The line for a running screen-context capture in `status`, watching the window titled
    // `windowTitle`.
    static QString screenCaptureStatusText(const ScreenContextCapture::Status& status,
                                           const std::optional<QString>& windowTitle);
    std::optional<qint64> scheduledDuration() const;

    // ---- Live-session events and the user's small actions during a recording.
    void handleLiveEvent(const LiveSessionClient::Event& event);
    void tick();
    void bookmark();
    void sendFlare();
    void dismissNudge(const std::optional<QString>& identifier = std::nullopt);
    void dismissHostPrompt(const QString& identifier);
    // Takes down the flare on show when it is the one named; a newer flare stays.
    void clearFlare(const QString& identifier);
    struct TranscriptHit {
        QString id;
        QString speaker;
        QString text;
        QString atLabel;
        bool operator==(const TranscriptHit&) const = default;
    };
    QList<TranscriptHit> searchTranscript(const QString& query, int limit) const;
    void loadNudgePolicy();

    // ---- Pause and resume; labelled bookmarks.
    // Pauses or resumes a live recording; ignored outside `live`, while a change runs, or when
    // the recording already is in that state.
    void setPaused(bool paused);
    void bookmarkWithLabel(const QString& label, qint64 atSeconds);
    // Cancels the pending slow reconnect, if any, and forgets it (a manual reconnect replaces it).
    void cancelSlowReconnect();
    bool hasSlowReconnect() const { return slowReconnectTask_.has_value(); }
    // For tests and the view gallery: the capture method, event, notetaker and its waiting time of
    // a recording, set without running its flows (the phase goes through setPhase).
    void setStateForTesting(CaptureMethod method, std::optional<CalendarEvent> event,
                            std::optional<NotetakerBot> notetaker, std::optional<QDateTime> notetakerWaitingSince);
    const std::optional<QString>& pauseFailureStatus() const { return pauseFailureStatus_; }
    bool notetakerPaused() const { return notetakerPaused_; }
    // The notetaker of a notetaker recording (set by the notetaker flow).
    const std::optional<NotetakerBot>& notetaker() const { return notetaker_; }
    // Completes when the running pause or resume (if any) has ended.
    QCoro::Task<void> whenPauseChanged();

    // ---- The meeting's account context and CRM updates.
    enum class CrmUpdateState { applying, applied, error };
    const JSONValue& crmContext() const { return crmContext_; }
    const std::optional<QString>& contextError() const { return contextError_; }
    const QHash<QString, CrmUpdateState>& crmUpdateStates() const { return crmUpdateStates_; }
    std::optional<QString> crmOpportunityId() const;
    bool canApplyCrmUpdates() const;
    void applyCrmUpdate(const CrmUpdate& update);
    // Forgets what the panel knows of an update's write (a skipped update): no state, no row mark.
    void forgetCrmUpdateState(const QString& updateId);
    // (Re)loads the current event's account context.
    void loadContext();
    // The PATCH body of a proposed update: absent for a field that is not written, an error for a
    // value that does not convert.
    static std::optional<std::expected<JSONValue, QString>> crmPatchBody(const QString& field, const QString& value);

    // ---- The room's people, its voices and the recording notice.
    std::optional<RoomAttendee> updateRoster(const QString& name, const QString& email, const QString& source);
    void renameRosterEntry(const RoomAttendee& entry, const QString& newName);
    void removeRosterEntry(const RoomAttendee& entry);
    void acceptAttendeeSuggestion(const AttendeeSuggestion& suggestion);
    // By value: naming the speaker replaces the session's suggestions, which the argument may be
    // one of.
    void acceptSpeakerSuggestion(SpeakerSuggestion suggestion);
    QList<AttendeeSuggestion> visibleAttendeeSuggestions() const;
    QList<Voice> voices() const;
    void acknowledgeNotice(const std::optional<QString>& method);
    const QSet<QString>& removedRosterIds() const { return removedRosterIds_; }
    static inline const QString kHostSpeakerKey = QStringLiteral("host");
    static QColor hostVoiceColor();

    // ---- Pure rules.
    static QString headline(const Summary& summary);
    static std::optional<MeetingLink::Platform> platformForApp(const std::optional<RunningApplication>& app);
    static QString serverErrorText(const QString& code);
    static StartFailure classifyStartFailure(const std::exception_ptr& error, bool notetaker,
                                             bool screenRecordingPermitted);
    // The nudge to show after an assist update (the shown one kept when none qualifies); the
    // superseded identifiers are added to `dismissed`.
    static std::optional<Nudge> selectNudge(const QList<Nudge>& nudges, const std::optional<Nudge>& shown,
                                            QSet<QString>& dismissed, const QString& policy);

Q_SIGNALS:
    void changed();
    // The once-a-second tick moved elapsed() (and with it what is shown relative to the time). A
    // tick emits changed() only when something else moved too, so views that show no time are
    // not woken every second of a recording.
    void elapsedChanged();

private:
    void init();
    void announcePhaseChange(const Phase& old);
    // Starts a session of `method`: its event and app, and the user, workspace and account it is
    // recorded for.
    void beginSession(CaptureMethod method, std::optional<CalendarEvent> event,
                      std::optional<RunningApplication> app);
    // A new start of the session: the token that cancels it, with whenStarted() waiting for it.
    CancellationToken armStart();
    void resetSessionState();
    void refreshCaptureNotice();
    void postNotice(const QString& title, const QString& body, const QString& identifier,
                    QMap<QString, QString> userInfo);
    void startTicker();
    void stopTicker();
    void handleLiveStatus();
    // The capture engine changed: its silence warning, and a meeting lane that came back.
    void handleCaptureChange();
    void handleMicSilence();
    void handleReviewsRemoved(const QList<Summary>& removed);
    void closeLiveClient();
    bool ownerCheck() const;
    QString spoolRoot() const;
    SegmentUploader::Options uploaderOptions() const;

    QCoro::Task<void> runStart(CancellationToken token);
    QCoro::Task<void> startSteps(CancellationToken token);
    QCoro::Task<void> failStart(std::exception_ptr error);
    QCoro::Task<void> waitForLive(CancellationToken token);
    // Opens the live session for `params` afresh (no session, no attempts, not closing).
    void openLiveSession(const StartParams& params);
    // Completes when the start and the pause or resume running now (if any) have ended.
    QCoro::Task<void> whenStartAndPauseEnded();
    QCoro::Task<void> stopMixerAndCapture();
    QCoro::Task<void> finishMacRecording();
    void parkRecording();
    void handleMeetingAudioLost(const std::optional<PlatformError>& error);
    // The meeting lane records again (the engine brought it back after a sound-server restart):
    // its stopped status goes, so the status reads as for any running recording.
    void handleMeetingAudioBack();
    QCoro::Task<void> runSaveRetry(Summary summary, std::optional<QString> owner, QUuid generation);
    QCoro::Task<void> runNudgePolicyLoad(QUuid generation, QString eventId, CancellationToken token);
    QCoro::Task<void> slowReconnectWatch(QUuid generation, CancellationToken token);
    QCoro::Task<void> flareRedraw(CancellationToken token);
    void syncPauseMark();

    // Pause and resume, context and CRM writes, the roster.
    QCoro::Task<void> runMacPauseChange(bool paused, CancellationToken token);
    QCoro::Task<void> runNotetakerPauseChange(bool paused, QString notetakerId, CancellationToken token);
    void clearPauseFailure();
    void finishPauseChange(const std::shared_ptr<AsyncEvent>& done);
    void cancelPauseTask();
    QCoro::Task<void> runContextLoad(QUuid generation, QString eventId, CancellationToken token);
    QCoro::Task<void> runCrmWrite(CrmUpdate update, QString opportunityId, JSONValue body, QUuid generation);
    void sendRoster();
    void seedRoster();
    void mergeRoomAttendees();
    NotetakerService& notetakerService();

    // Stops the screen-context capture and pauses the meeting-window video of a recording being
    // paused.
    void pauseScreenAndVideo();
    // The notetaker flows.
    void resetNotetakerSession();
    // Cancels the status poll and a pending transcript re-follow.
    void stopNotetakerWatch();
    QCoro::Task<void> runNotetakerStart(bool send, CancellationToken token);
    QCoro::Task<void> notetakerStartSteps(bool send, QUuid generation, CancellationToken token);
    void handleNotetakerEnded(const NotetakerBot& notetaker);
    void alertNotetakerStatus(const NotetakerBot& notetaker);
    void startNotetakerPoll();
    QCoro::Task<void> runNotetakerPoll(QUuid generation, CancellationToken token);
    QCoro::Task<void> applyNotetakerUpdate(NotetakerBot notetaker, CancellationToken token);
    QCoro::Task<void> followNotetakerTranscript(NotetakerBot notetaker, CancellationToken token);
    QCoro::Task<bool> openNotetakerFollow(CancellationToken token);
    void refollowNotetakerTranscript();
    QCoro::Task<void> runNotetakerRefollow(QUuid generation, CancellationToken token);
    QCoro::Task<void> finishNotetakerRecording(bool requestLeave);
    void leaveNotetakerLiveSession();
    void forgetNotetakerRecording();
    void postNotetakerNotice(const NotetakerBot& notetaker, const QString& body, const QString& prefix);
    // The body of retryNotetakerLeave: clears notetakerError() when the notetaker left (or ended anyway).
    QCoro::Task<void> performNotetakerLeaveRetry(NotetakerBot notetaker, QUuid generation);

    // ---- Meeting-window video: the calls into the video controller at each step of a recording.
    std::optional<VideoCaptureConfig> videoConfig() const;
    void planVideo();
    // The core that this recording's audio chunks feed, or none without video.
    std::shared_ptr<VideoRecorder::Core> startVideo(const QString& eventId);
    void pauseVideo();
    void resumeVideo();
    // Hands the stopped recording's video to its upload under the recording's key, or, without
    // an audio stream to join it to, throws it away.
    void finishVideo(const QString& key, bool hasStream);
    void createVideoController();

    AuthService& auth_;
    APIClient& api_;
    CalendarService& calendar_;
    std::unique_ptr<CaptureEngine> ownCapture_;
    std::unique_ptr<LanguageService> ownLanguages_;
    CaptureEngine& capture_;
    LanguageService& languages_;
    Options options_;
    Clock& clock_;
    UserDefaults& defaults_;
    std::unique_ptr<Notifications> notifications_;
    std::unique_ptr<LiveSessionClient> live_;
    std::unique_ptr<BattleCardMatcher> battleCards_;
    std::unique_ptr<RecentMeetingHistory> reviewHistory_;
    std::unique_ptr<VideoCaptureController> video_;

    // Per recording.
    std::unique_ptr<ScreenContextCapture> screen_;
    void screenContextChanged();
    void sendScreenContextState();
    void dropScreenContext();
    std::unique_ptr<SegmentUploader> uploader_;
    std::shared_ptr<AudioArchive> archive_;
    // Shared: a retry keeps its uploader alive while an account switch or a removal drops it here.
    std::map<QString, std::shared_ptr<SegmentUploader>> pendingUploaders_;
    // Interrupted recordings whose audio cannot be resumed: listed so that they can be deleted.
    QSet<QString> unreadableSpools_;
    std::shared_ptr<SerialQueue> recoveryQueue_;
    int recoveriesRunning_ = 0;
    // Streams whose spool a recovery is reopening on its queue: no other recovery takes them.
    QSet<QString> reopeningSpools_;
    QCoro::Task<void> runRecovery(QString root, QString owner, QUuid generation);
    std::optional<RunningApplication> targetApp_;

    // Published.
    Phase phase_;
    CaptureMethod method_ = CaptureMethod::mac;
    std::optional<CalendarEvent> event_;
    std::optional<MeetingLink::Platform> platform_;
    qint64 elapsed_ = 0;
    std::optional<QString> caption_;
    int goalsTotal_ = 0;
    int goalsAddressed_ = 0;
    std::optional<Nudge> nudge_;
    std::optional<RecordingNotice> recordingNotice_;
    QList<HostPrompt> hostPrompts_;
    std::optional<Flare> flare_;
    std::optional<Reaction> reaction_;
    std::optional<QDateTime> flareSentAt_;
    QList<Participant> participants_;
    QList<RoomAttendee> roster_;
    SegmentUploader::State uploadState_;
    std::optional<QString> localCopyProblem_;
    std::optional<QString> transcriptStatus_;
    int bookmarks_ = 0;
    std::optional<qint64> pausedAtElapsed_;
    bool screenContextEnabled_ = false;
    bool changingCapture_ = false;
    QSet<QString> retryingSaves_;
    std::optional<QString> notetakerError_;

    // Private.
    StartFailure startFailure_ = StartFailure::other;
    qint64 lastBookmarkSeconds_ = 0;
    std::optional<CancellationToken> startTask_;
    std::shared_ptr<AsyncEvent> startDone_;
    std::shared_ptr<AsyncEvent> stopDone_;
    std::optional<CancellationToken> nudgePolicyTask_;
    std::optional<CancellationToken> slowReconnectTask_;
    std::optional<CancellationToken> ticker_;
    std::optional<QString> micSilentStatus_;
    std::optional<QString> meetingAudioLostStatus_;
    std::optional<QString> pauseFailureStatus_;
    std::optional<QString> serverErrorStatus_;
    std::optional<QString> lastCaptureNotice_;
    bool captureFaultNotified_ = false;
    bool connectionLossAnnounced_ = false;
    QUuid sessionGeneration_;
    QUuid accountGeneration_;
    std::optional<QUuid> sessionAccountGeneration_;
    std::optional<QString> reviewOwnerId_;
    std::optional<QString> sessionOwnerId_;
    std::optional<QString> recordingWorkspaceID_;
    std::optional<QDateTime> startedAt_;
    QSet<QString> dismissedNudgeIds_;
    std::optional<QString> serverNudgePolicy_;
    qint64 utteranceCount_ = 0;
    std::optional<QString> lastRequestId_;
    std::optional<QString> sessionId_; // the recording session's event on the service
    LiveSessionStatus lastLiveStatus_;
    bool lastMicSilent_ = false;

    // Pause and resume.
    std::optional<NotetakerBot> notetaker_;
    bool notetakerPaused_ = false;
    std::optional<CancellationToken> pauseTask_;
    std::shared_ptr<AsyncEvent> pauseDone_;
    std::unique_ptr<NotetakerService> notetakerService_;
    // Account context and CRM writes.
    JSONValue crmContext_;
    std::optional<QString> contextError_;
    std::optional<CancellationToken> contextTask_;
    QHash<QString, CrmUpdateState> crmUpdateStates_;
    // Roster.
    QSet<QString> removedRosterIds_;
    // The notetaker.
    bool notetakerAdopted_ = false;
    bool retryingNotetakerLeave_ = false;
    bool notetakerFinishing_ = false;
    std::optional<QDateTime> notetakerWaitingSince_;
    // Each notice is posted once per session.
    bool notetakerWaitingAlerted_ = false;
    bool notetakerFatalAlerted_ = false;
    QSet<QString> ignoredNotetakerIds_;
    std::optional<CancellationToken> notetakerPoll_;
    std::optional<CancellationToken> refollowTask_;
};

} // namespace pemmo
