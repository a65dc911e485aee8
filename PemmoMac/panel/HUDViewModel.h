#pragma once
// The one model behind the floating meeting panel: the section shown, the inbox of cues a live
// meeting produces with its active cue, the dismissals that can still be undone, the collapsed
// panel's cue count and flash, the bookmark note and the one-line recording status. Every tab
// observes it through changed() and acts through its operations.
//
// Feeds: the model never polls. It listens (queued) to the recording coordinator, its battle-card
// matcher, its capture engine, its live session and the meeting companion. Each producer keeps
// the last value it saw of its source and acts only when that value changed, so a change of any
// other field (the coordinator says changed() for everything) does not redo a phase reset or a
// second attention call for one `done`. Host prompts, the recording notice, the battle card, the
// nudge and the flare become inbox items with a kind-prefixed id; a source that clears its notice
// or battle card takes the matching items out again. A capture change that moved only the sound
// levels (several a second while recording) is levelsChanged(), not changed(): only the meters
// show levels, and a whole panel update for each would keep the main thread awake.
//
// Timers (cue flash 8 s, bookmark note 2 s, undo window 6 s) are sleeps on the injected clock with
// cancellation tokens; a cancelled or orphaned timer does nothing when it wakes. A dismissal
// disappears at once and is settled at its source only when its 6 s are up; the source is touched
// only while it still shows the dismissed thing (the matcher's card, the coordinator's flare or
// notice), so settling an older cue never clears a newer one. A new recording (`preparing`) drops
// dismissals still pending from the last one without settling them: their sources were reset.
//
// Threads: main thread only. The coordinator and the companion must outlive the model (both live
// as long as the application). The panel controller creates it and sets the callbacks.
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "capture/CaptureEngine.h"
#include "foundation/JSONValue.h"
#include "live/AssistItems.h"
#include "meetings/CaptureMethod.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "records/MeetingLink.h"
#include "panel/HUDInbox.h"
#include "panel/LiveCaption.h"
#include "platform/Async.h"

namespace pemmo {

class Clock;
class MeetingCompanion;
class TaskService;

class HUDViewModel final : public QObject {
    Q_OBJECT

public:
    enum class Section { now, transcript, people, goals, oru, inbox, details, summary };
    static const QList<Section>& allSections();
    static QString rawValue(Section section);
    static std::optional<Section> sectionFrom(const QString& raw);
    // "Now", "Transcript", …, looked up.
    static QString title(Section section);

    enum class ReviewPage { notes, nextSteps, followup, conversation };
    static QString rawValue(ReviewPage page);
    static std::optional<ReviewPage> reviewPageFrom(const QString& raw);
    // The workspace review tab a page opens: "summary", "tasks", "followup", or none.
    static std::optional<QString> workspaceTab(std::optional<ReviewPage> page);

    struct CueFlash {
        QString id;
        QString title;
        QString text;
        bool important = false;
        bool operator==(const CueFlash&) const = default;
    };

    struct TranscriptReveal {
        QString lineId;
        QUuid token; // fresh per request: two requests for one line differ
        bool operator==(const TranscriptReveal&) const = default;
        static TranscriptReveal to(const QString& lineId) { return {lineId, QUuid::createUuid()}; }
    };

    struct PendingDismissal {
        QString id;    // an inbox item id, "move:" + id or "commitment:" + id
        QString title; // what the undo row names
        std::function<void()> commit;  // settles the dismissal at its source
        std::function<void()> restore; // brings the thing back
    };

    // The facts the one-line status is made of, so that the rules can be read and tested apart.
    struct StatusFacts {
        RecordingCoordinator::Phase::Kind phase = RecordingCoordinator::Phase::Kind::idle;
        CaptureMethod method = CaptureMethod::mac;
        QString failureMessage;
        bool changingCapture = false;
        std::optional<QString> statusLine;
        std::optional<QString> connectionText;
        bool paused = false;
        std::optional<QString> transcriptStatus;
        std::optional<MeetingLink::Platform> platform;
        bool uploadFailed = false;
        std::optional<QString> notetakerStatus; // the notetaker's service status while waiting
        // A finished recording.
        std::optional<QString> notetakerBotId;
        bool saved = false;
        bool retryAvailable = false;
    };
    static QString statusText(const StatusFacts& facts);

    static constexpr std::chrono::seconds kFlashDuration{8};
    static constexpr std::chrono::seconds kBookmarkNoteDuration{2};
    static constexpr std::chrono::seconds kUndoWindow{6};
    static constexpr std::chrono::seconds kAttentionInterval{60};

    HUDViewModel(RecordingCoordinator& recorder, MeetingCompanion& companion, Clock& clock = Clock::system(),
                 QObject* parent = nullptr);
    ~HUDViewModel() override;

    // ---- Interface state (changed() after every change).
    Section section() const { return section_; }
    void setSection(Section section);
    std::optional<ReviewPage> reviewPage() const { return reviewPage_; }
    void setReviewPage(std::optional<ReviewPage> page);
    const HUDInbox& inbox() const { return inbox_; }
    int cuesWhileCollapsed() const { return cuesWhileCollapsed_; }
    // Written by the panel controller, which calls clearCollapsedCues() right after.
    bool isExpanded() const { return isExpanded_; }
    void setExpanded(bool expanded) { isExpanded_ = expanded; }
    const std::optional<CueFlash>& cueFlash() const { return cueFlash_; }
    const std::optional<QString>& unseenCueID() const { return unseenCueID_; }
    const std::optional<QString>& bookmarkNote() const { return bookmarkNote_; }
    int bookmarkCount() const { return bookmarkCount_; }
    const QString& steerDraft() const { return steerDraft_; }
    void setSteerDraft(const QString& text);
    bool factsHidden() const { return factsHidden_; }
    void setFactsHidden(bool hidden);
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    const std::optional<TranscriptReveal>& transcriptReveal() const { return transcriptReveal_; }
    void setTranscriptReveal(std::optional<TranscriptReveal> reveal);
    // Replaced whenever a bookmark is taken; views watch it for changes.
    const QUuid& bookmarkFlash() const { return bookmarkFlash_; }
    void markBookmarkTaken();
    const QList<PendingDismissal>& pendingDismissals() const { return pendingDismissals_; }
    const QSet<QString>& hiddenIds() const { return hiddenIds_; }
    const QDateTime& lastInterruption() const { return lastInterruption_; }

    RecordingCoordinator& recorder() const { return recorder_; }
    MeetingCompanion& companion() const { return companion_; }
    // The clock the model's timers run on; the tabs' short-lived marks use it too.
    Clock& clock() const { return clock_; }

    // ---- Set by the panel controller.
    std::function<void()> onOpenCockpit;
    std::function<void(const QString& eventId, const std::optional<QString>& tab)> onOpenReview;
    std::function<void(const QString& eventId, qint64 seconds)> onOpenRecording;
    std::function<void()> onOpenOru;
    std::function<void(const QString& path)> onOpenPath;
    std::function<void()> onExpand;
    std::function<void()> onCollapse;
    std::function<void()> onAttention;
    std::function<QLocale()> spokenLocale = [] { return QLocale::system(); };
    // Held weakly.
    TaskService* tasks() const;
    void setTasks(TaskService* tasks);
    // The dictation service and the private-question session: any object with a changed()
    // signal, whose changes the model passes on while it is set (none ends the forwarding).
    QObject* dictation() const { return dictation_.data(); }
    void setDictation(QObject* dictation);
    QObject* whisper() const { return whisper_.data(); }
    void setWhisper(QObject* whisper);

    // ---- Derived values (computed at every read).
    QList<Suggestion> visibleMoves() const;
    QList<Commitment> visibleCommitments() const;
    QList<HUDInbox::Item> waitingCues() const;
    QStringList meetingGoals() const;
    JSONValue::Object goalCounts() const;
    std::optional<ScreenFrame> currentScreen() const;
    std::optional<ScreenFrame> screenFacts(const std::optional<QString>& frameId) const;
    bool hasViewer() const;
    bool hasActiveBattleCard() const;
    bool collapsedHasNews() const;
    std::optional<CueFlash> visibleCueFlash() const;
    std::optional<LiveCaption> liveCaption() const;
    QColor captionTint(const std::optional<LiveCaption>& caption) const;
    StatusFacts statusFacts() const;
    QString statusText() const { return statusText(statusFacts()); }

    // ---- Navigation.
    void expandToNow();
    void openFromStrip();
    void clearCollapsedCues();
    void openRecording(qint64 seconds);
    void finishReview();
    void openFullPage();

    // ---- The tabs' inbox edits (one changed() each).
    void activateCue(const QString& id);
    void deferActiveCue();

    // ---- Acknowledging and dismissing.
    void resolveActiveCue(bool acknowledged);
    void fewerLikeThis(const Nudge& nudge);
    void dismissMove(const Suggestion& suggestion);
    void dismissCommitment(const Commitment& commitment);
    void undoDismiss(const QString& id);
    std::optional<PendingDismissal> pendingDismissal(const QString& id) const;
    QList<PendingDismissal> pendingCueDismissals() const;
    void scheduleDismissal(PendingDismissal dismissal);
    // Settles an item at its source; `acted`: acknowledged by the user, not a lapsed dismissal.
    void resolveSource(const HUDInbox::Item& item, bool acted);

    // ---- Feeds.
    void offerCue(const HUDInbox::Item& item, const QStringList& superseded = {});
    void flashCue(const HUDInbox::Item& item);
    void showBookmarkNote();
    void clearTransientState();
    // Opens a workspace path through onOpenPath while the model exists.
    std::function<void(const QString&)> openPathHandler();

    // ---- The items the producers make.
    static HUDInbox::Item hostPromptCue(const HostPrompt& prompt);
    static HUDInbox::Item noticeCue(const RecordingNotice& notice, const std::optional<QString>& eventId);
    static HUDInbox::Item battleCardCue(const BattleCardTrigger& trigger);
    static HUDInbox::Item nudgeCue(const Nudge& nudge);
    static HUDInbox::Item flareCue(const Flare& flare);
    // The first non-empty line of the item's text, trimmed; the title when there is none.
    static QString cueFlashText(const HUDInbox::Item& item);

Q_SIGNALS:
    void changed();
    // The capture engine's micLevel or meetingLevel moved and nothing else of it did.
    void levelsChanged();

private:
    // What a producer last saw of its source; absent until the first delivery.
    template <typename T>
    using Seen = std::optional<T>;

    void sync();
    void captureChanged();
    void handlePhase(const RecordingCoordinator::Phase& phase);
    void produceHostPrompts(const QList<HostPrompt>& prompts);
    void produceNotice(const std::optional<RecordingNotice>& notice);
    void produceBattleCard(const std::optional<BattleCardTrigger>& trigger);
    void produceNudge(const std::optional<Nudge>& nudge);
    void produceFlare(const std::optional<Flare>& flare);
    void checkBookmarks(int count);
    void removeCuesOf(HUDInbox::Content::Kind kind);
    void emptyInbox();
    void dropPendingDismissals();
    void forward(QMetaObject::Connection& connection, QObject* source);
    // Runs `fire` after `delay` unless `token` is cancelled first or the model is gone.
    CancellationToken startTimer(std::chrono::milliseconds delay, std::function<void()> fire);

    RecordingCoordinator& recorder_;
    MeetingCompanion& companion_;
    Clock& clock_;

    Section section_ = Section::now;
    std::optional<ReviewPage> reviewPage_;
    HUDInbox inbox_;
    int cuesWhileCollapsed_ = 0;
    bool isExpanded_ = false;
    std::optional<CueFlash> cueFlash_;
    std::optional<CancellationToken> cueFlashTask_;
    std::optional<QString> unseenCueID_;
    std::optional<QString> bookmarkNote_;
    std::optional<CancellationToken> bookmarkNoteTask_;
    int bookmarkCount_ = 0;
    QString steerDraft_;
    bool factsHidden_ = false;
    bool hovering_ = false;
    std::optional<TranscriptReveal> transcriptReveal_;
    QUuid bookmarkFlash_ = QUuid::createUuid();
    QList<PendingDismissal> pendingDismissals_;
    QSet<QString> hiddenIds_;
    QHash<QString, CancellationToken> dismissTimers_;
    QPointer<QObject> tasks_; // a TaskService
    QPointer<QObject> dictation_;
    QMetaObject::Connection dictationObservation_;
    QPointer<QObject> whisper_;
    QMetaObject::Connection whisperObservation_;
    QDateTime lastInterruption_; // invalid: the distant past

    Seen<RecordingCoordinator::Phase> seenPhase_;
    Seen<QList<HostPrompt>> seenPrompts_;
    Seen<std::optional<RecordingNotice>> seenNotice_;
    Seen<std::optional<BattleCardTrigger>> seenTrigger_;
    Seen<std::optional<Nudge>> seenNudge_;
    Seen<std::optional<Flare>> seenFlare_;
    Seen<int> seenBookmarks_;
    // Everything of the capture engine but its levels, to tell a level-only change apart.
    struct CaptureFacts {
        bool running = false;
        bool paused = false;
        CaptureEngine::Source source;
        std::vector<AudioInputDevice> inputDevices;
        QString selectedInputUID;
        MicDevicePolicy::Choice micChoice;
        bool micSilent = false;
        std::optional<QString> micError;
        bool operator==(const CaptureFacts&) const = default;
    };
    Seen<CaptureFacts> seenCapture_;
};

} // namespace pemmo
