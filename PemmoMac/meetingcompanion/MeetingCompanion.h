#pragma once
// What the service knows about one meeting before and after it: the prep brief of an upcoming
// meeting and the debrief of a finished one, each with its loading flag and error text, the
// meeting's next steps that the user ticks off, the call analysis of its recording and the
// assistant conversation for questions about it. One long-lived object, created by the
// application state after the recording coordinator; views observe it through changed().
//
// Loads: a prep load polls every 4 s while the brief is "generating" (30 answers at most); a
// debrief load polls every 4 s while the notes or the follow-up are being written (15 answers at
// most). A repeated load for the event already shown costs nothing unless forced. Each load has
// its own cancellation token and revision: a newer load or reset cancels the older one, and a
// load whose revision is no longer current writes nothing. A 2xx answer that is not a JSON object
// counts as a failed request, so what is shown stays.
//
// Next steps change at once on screen; their PUTs go out one after another per step, so the
// service ends with the user's last choice. A failed PUT rolls the step back only while it still
// shows the status that PUT asked for and no later PUT for it waits; the open count is always
// recomputed from the entries.
//
// Threads: a main-thread object; the loads, polls and PUTs are coroutines resuming on the main
// thread, each guarded against the companion's destruction; every wait goes through the clock.
// The thread's and the loader's changed() reach the companion's changed() queued.
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

#include "assistant/OruMessage.h"
#include "foundation/JSONValue.h"
#include "insights/CompanionRecords.h"
#include "live/AssistItems.h"
#include "live/LiveAssistState.h"
#include "live/Utterance.h"
#include "records/CalendarEvent.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;
struct CalendarEvent;
class CallAnalysisLoader;
class Clock;
class OruThread;
class RecordingCoordinator;
class UserDefaults;

class MeetingCompanion final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollDelay{4000};
    static constexpr int prepAnswerLimit = 30;
    static constexpr int debriefRepollLimit = 14;

    MeetingCompanion(APIClient& api, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~MeetingCompanion() override;

    // ---- Published state (changed() after any of it changed).
    const std::optional<QString>& prepEventId() const { return prepEventId_; }
    const std::optional<PrepBrief>& prep() const { return prep_; }
    bool prepLoading() const { return prepLoading_; }
    const std::optional<QString>& prepError() const { return prepError_; }
    const std::optional<QString>& debriefEventId() const { return debriefEventId_; }
    const std::optional<DebriefPreview>& debrief() const { return debrief_; }
    bool debriefLoading() const { return debriefLoading_; }
    const std::optional<QString>& debriefError() const { return debriefError_; }
    // False only after the service refused the debrief with 403.
    bool debriefAvailable() const { return debriefAvailable_; }
    const std::optional<ScreenFrame>& screenFocus() const { return screenFocus_; }
    void setScreenFocus(std::optional<ScreenFrame> frame);
    // The event the assistant conversation is bound to (not published).
    const std::optional<QString>& chatEventId() const { return chatEventId_; }
    void setChatEventId(std::optional<QString> eventId) { chatEventId_ = std::move(eventId); }
    // Binds the assistant conversation to another event: nothing for the bound one; otherwise the
    // screen focus goes and the conversation starts afresh.
    void setChatEvent(const std::optional<QString>& eventId);

    CallAnalysisLoader& analysis() { return *analysis_; }
    OruThread& thread() { return *thread_; }
    APIClient& api() { return api_; }

    // Shows and loads the prep brief of an event; `regenerate` asks the service to write it anew
    // (a POST), `force` reloads even when that event's brief is shown or loading.
    void loadPrep(const QString& eventId, bool regenerate, bool force);
    // Shows and loads the debrief of an event.
    void loadDebrief(const QString& eventId, bool force);
    // Marks a next step of the shown debrief completed or open again: at once on screen, then on
    // the service.
    void updateActionItem(const ReviewActionItem& item, bool completed, const QString& eventId);
    // Forgets everything about the current meeting; answers still on their way are dropped.
    void reset();

    // The meeting summary handed to the assistant with a question about the event.
    static JSONValue::Object eventContext(const CalendarEvent& event, const JSONValue& crm);

    // A request of a load, a poll or a next step is on its way (for drivers and tests).
    bool hasRequestsInFlight() const;

    // ---- Questions about a meeting (MeetingQuestions.cpp).
    //
    // Every question goes to `thread` with a page context: which meeting, whether it is live, past
    // or upcoming, the recent transcript, goals, CRM context and the screen the user focused. The
    // conversation belongs to one event at a time: asking about another event starts it afresh. A
    // question while an answer still runs, an empty question without attachments and a question
    // without a meeting event are dropped without a message.

    // What a question reads of the recording coordinator and its live session, read once.
    struct MeetingState {
        std::optional<CalendarEvent> event;
        qint64 elapsed = 0;
        bool live = false; // the recording phase is live
        JSONValue crm;
        QList<Utterance> utterances; // the finished lines, then the partial ones
        QMap<QString, QString> speakerNames;
        QStringList goals; // the live session's own
        LiveAssistState assist;
    };
    static MeetingState meetingState(const RecordingCoordinator& recorder);
    // The meeting's context as the assistant receives it under "live_meeting".
    static JSONValue::Object liveContext(const MeetingState& state);
    static JSONValue::Object screenFocusContext(const ScreenFrame& frame);
    // Whether the focused screen may go with a question about `eventId`: the conversation is
    // about that meeting, or not yet about any.
    bool focusBelongsTo(const QString& eventId) const;

    // A typed question about the meeting being (or just) recorded; the answer streams into
    // `thread`.
    void meetingContext(const QString& text, const RecordingCoordinator& recorder,
                        std::vector<OruAttachment> attachments = {});
    void meetingContext(const QString& text, const MeetingState& state, std::vector<OruAttachment> attachments = {});
    // A typed question about a calendar event that is not being recorded, with the event's CRM
    // context from the service. Nothing is sent when the user moved to another event meanwhile or
    // an answer started.
    void bindChatEvent(const QString& text, const CalendarEvent& event, std::vector<OruAttachment> attachments = {});
    // A question asked out loud: once the turn is over, this question's reply, or nothing when
    // none came (refused, stopped, failed, or the conversation replaced).
    QCoro::Task<std::optional<OruMessage>> askSpoken(QString text, const RecordingCoordinator& recorder);
    QCoro::Task<std::optional<OruMessage>> askSpoken(QString text, MeetingState state);
    // The newest reply (notices aside) has been stored by the service; true without one.
    bool lastReplySaved() const;

Q_SIGNALS:
    void changed();

private:
    struct StepChange {
        QString status;    // what the PUT asks for
        QString oldStatus; // what the entry showed before
        quint64 revision;  // the debrief revision when it was asked
    };

    QCoro::Task<JSONValue> fetchObject(QString method, QString path, CancellationToken token);
    QCoro::Task<void> runPrep(QString eventId, bool regenerate, quint64 revision, CancellationToken token);
    QCoro::Task<void> runDebrief(QString eventId, quint64 revision, CancellationToken token);
    QCoro::Task<void> drainStep(QString eventId, QString itemId);
    void setDebrief(DebriefPreview preview);
    void askWithContext(const QString& text, const CalendarEvent& event, const JSONValue::Object& context,
                        std::vector<OruAttachment> attachments);
    QCoro::Task<void> askAboutEvent(QString text, CalendarEvent event, std::vector<OruAttachment> attachments);
    void recountOpenSteps();

    APIClient& api_;
    Clock& clock_;
    std::unique_ptr<OruThread> thread_;
    std::unique_ptr<CallAnalysisLoader> analysis_;

    std::optional<QString> prepEventId_;
    std::optional<PrepBrief> prep_;
    bool prepLoading_ = false;
    std::optional<QString> prepError_;
    std::optional<QString> debriefEventId_;
    std::optional<DebriefPreview> debrief_;
    bool debriefLoading_ = false;
    std::optional<QString> debriefError_;
    bool debriefAvailable_ = true;
    std::optional<ScreenFrame> screenFocus_;
    std::optional<QString> chatEventId_;

    // Open next steps the reader dropped (no identifier or description): the service counts them.
    int hiddenOpenSteps_ = 0;
    quint64 prepRevision_ = 0;
    quint64 debriefRevision_ = 0;
    CancellationToken prepToken_;
    CancellationToken debriefToken_;
    // PUTs waiting per step ("event\nitem"); a step in the hash has a drain running.
    QHash<QString, QList<StepChange>> stepQueues_;
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

} // namespace pemmo
