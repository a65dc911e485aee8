#pragma once
// The one model object behind the companion surfaces between meetings (the status popover, the
// companion pane, the assistant bar). For the signed-in user and workspace it holds what those
// surfaces show and runs every call to the service as a keyed job.
//
// Binding: bind(user, workspace) switches to another user or workspace (none and none after a
// sign-out). It clears everything, starts a new generation and loads nothing; a repeated bind to
// the same pair changes nothing at all.
//
// Keyed jobs: perform(key, work) runs `work` unless a job under `key` is running or no user is
// bound. busy() holds the running keys, errors() each key's last failure text. A job or a reply
// that outlives its binding leaves busy() and errors() of the new binding alone, and a
// cancellation never leaves a text.
//
// Requests: getJSON/sendJSON remember the generation they were made under; the client asks
// before sending whether it is still current, and a reply that arrives after a re-binding is
// dropped as a cancellation. A reply body that is not JSON reads as null.
//
// Threads and lifetimes: main thread only. Every coroutine guards itself across awaits; the inbox
// polling loop is cancelled when the companion goes away.
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "assistant/OruStarter.h"
#include "companion/CompanionRow.h"
#include "foundation/APIClient.h"
#include "foundation/JSONValue.h"
#include "records/CalendarEvent.h"
#include "platform/Async.h"

namespace pemmo {

class Clock;
class MeetingCompanion;
class OruAttachmentStore;
class OruDictation;
class OruThread;
class RecordingCoordinator;
class UserDefaults;

// A day as "yyyy-MM-dd" (2024-03-05); a moment as the day it is in the local time zone.
QString formatDayDate(const QDate& day);
QString formatDayDate(const QDateTime& moment);

class WorkspaceCompanion final : public QObject {
    Q_OBJECT

public:
    // The meeting the companion's assistant talks about: the one being recorded, or an upcoming
    // one the user picked.
    struct MeetingBinding {
        enum class Kind { live, upcoming };
        MeetingBinding(Kind kind, CalendarEvent event) : kind(kind), event(std::move(event)) {}
        Kind kind;
        CalendarEvent event;
        bool operator==(const MeetingBinding&) const = default;
    };

    using Work = std::function<QCoro::Task<void>()>;
    static constexpr std::chrono::seconds kRequestTimeout{30};
    static constexpr std::chrono::seconds kBriefTimeout{75};
    static constexpr std::chrono::seconds kInboxPollInterval{30};

    WorkspaceCompanion(APIClient& api, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~WorkspaceCompanion() override;

    // ---- Published state (changed() after a change).
    const QString& tab() const { return tab_; }
    void setTab(const QString& tab);
    const std::optional<QString>& pane() const { return pane_; }
    void setPane(const std::optional<QString>& pane);
    const std::optional<QString>& workspaceID() const { return workspaceID_; }
    const std::optional<QString>& userID() const { return userID_; }
    bool student() const { return student_; }
    // Pictures and widget tests only: the set-up's answer without a service. The application
    // learns it from setup().
    void injectStudent(bool student);
    // For pictures of the pane: the search's rows and sources, the open record with its details and
    // the running job keys, as if a search and a record load had published them.
    void injectSearchState(std::vector<CompanionRow> results, JSONValue sources, std::optional<CompanionRow> record,
                           JSONValue customer, QSet<QString> busy);
    JSONValue brief() const { return brief_; }
    bool briefLoaded() const { return briefLoaded_; }
    const std::vector<CompanionRow>& promises() const { return promises_; }
    const std::vector<CompanionRow>& notifications() const { return notifications_; }
    const std::vector<CompanionRow>& conversations() const { return conversations_; }
    const std::vector<CompanionRow>& results() const { return results_; }
    const QSet<QString>& busy() const { return busy_; }
    const QMap<QString, QString>& errors() const { return errors_; }
    const std::optional<CalendarEvent>& upcomingEvent() const { return upcomingEvent_; }
    const std::optional<QString>& detachedMeetingId() const { return detachedMeetingId_; }
    void setDetachedMeetingId(std::optional<QString> id);
    const std::vector<OruStarter>& starters() const { return starters_; }
    int starterOffset() const { return starterOffset_; }
    const QString& question() const { return question_; }
    const QString& selection() const { return selection_; }
    // The composer's line and the text taken from another application, written by the bar.
    void setQuestion(const QString& question);
    void setSelection(const QString& selection);
    // A chat turn runs: the "chat" job, or an answer of the companion's own thread.
    bool chatBusy() const;
    const QString& query() const { return query_; }
    // Notification id → end of its snooze on this computer, in seconds since 1970.
    const QMap<QString, double>& snoozed() const { return snoozed_; }
    bool inboxLoaded() const { return inboxLoaded_; }
    std::optional<qint64> serverUnread() const { return serverUnread_; }
    // The service's unread count as a realtime update reports it (never below 0).
    void setServerUnread(qint64 count);
    bool notificationsHaveMore() const { return notificationsHaveMore_; }
    const std::optional<CompanionRow>& selectedPromise() const { return selectedPromise_; }
    JSONValue followup() const { return followup_; }
    const std::optional<CompanionRow>& replyNotification() const { return replyNotification_; }
    JSONValue replyThread() const { return replyThread_; }
    const QString& replyText() const { return replyText_; }
    void setReplyText(const QString& text);
    // Request identifier → status of the user's received coaching feedback requests.
    const QHash<QString, QString>& feedbackRequestStatus() const { return feedbackRequestStatus_; }
    void setQuery(const QString& query);
    // The whole workspace-search reply; null while there is none.
    JSONValue sources() const { return sources_; }
    const std::optional<CompanionRow>& customerRecord() const { return customerRecord_; }
    // {"record", "timeline", "relationship", "tasks", "opportunities", "meetings"} as they arrive.
    JSONValue customer() const { return customer_; }
    const std::optional<QString>& chatbotID() const { return chatbotID_; }

    // Pictures and widget tests only: published state set without a service.
    void injectBrief(JSONValue brief, bool loaded) {
        brief_ = std::move(brief);
        briefLoaded_ = loaded;
        Q_EMIT changed();
    }
    void injectPromises(std::vector<CompanionRow> promises) {
        promises_ = std::move(promises);
        Q_EMIT changed();
    }
    void injectNotifications(std::vector<CompanionRow> rows, bool loaded, bool haveMore) {
        notifications_ = std::move(rows);
        inboxRowsChanged();
        inboxLoaded_ = loaded;
        notificationsHaveMore_ = haveMore;
        Q_EMIT changed();
    }
    void injectJobs(QSet<QString> busy, QMap<QString, QString> errors) {
        busy_ = std::move(busy);
        errors_ = std::move(errors);
        Q_EMIT changed();
    }
    void injectReply(std::optional<CompanionRow> row, JSONValue thread, QString text) {
        replyNotification_ = std::move(row);
        replyThread_ = std::move(thread);
        replyText_ = std::move(text);
        Q_EMIT changed();
    }
    void injectPromise(std::optional<CompanionRow> selected, JSONValue followup) {
        selectedPromise_ = std::move(selected);
        followup_ = std::move(followup);
        Q_EMIT changed();
    }

    OruThread& thread() { return *thread_; }
    OruAttachmentStore& attachments() { return *attachments_; }
    OruDictation& dictation() { return *dictation_; }
    APIClient& api() { return api_; }

    // ---- Binding and jobs.
    // Follows the meeting companion's changes (its changed() signal) and the recorder's meeting,
    // both held weakly.
    void attachMeetingCompanion(QObject* meeting, RecordingCoordinator* recorder);
    void bind(std::optional<QString> userID, std::optional<QString> workspaceID);
    QCoro::Task<void> perform(QString key, Work work);
    // The inbox, and for non-students the brief and the promises, as concurrent jobs.
    QCoro::Task<void> refresh();

    // ---- Requests to the service, tied to the binding they were made under. A body that JSON
    // cannot carry (a non-finite number) fails with APIError and nothing is sent.
    QCoro::Task<JSONValue> getJSON(QString path, APIClient::Query query = {},
                                   std::chrono::seconds timeout = kRequestTimeout);
    QCoro::Task<JSONValue> sendJSON(QString path, QString method, APIClient::Query query,
                                    std::optional<JSONObject> body, std::chrono::seconds timeout = kRequestTimeout);

    // ---- Inbox polling: restarted (first poll 30 s later) each time the status popover shows,
    // stopped when it closes.
    void setInboxPolling(bool active);
    bool isInboxPolling() const { return pollToken_.has_value(); }

    // ---- Set-up, quick actions and morning brief.
    // Learns the user's assistant chatbot and whether the user is a student. Run as the job
    // "setup". A reply naming another workspace calls onWorkspaceChanged and ends cancelled.
    QCoro::Task<void> setup();
    // The chatbot's quick actions, once per binding; never fails.
    QCoro::Task<void> loadStarters();
    // The morning brief preview; 403 and 404 mean no brief. Run as the job "brief".
    QCoro::Task<void> loadBrief();
    // Three starters from starterOffset(), wrapping (all of them when there are fewer than four).
    std::vector<OruStarter> visibleStarters() const;
    void rotateStarters();

    // ---- Web application addresses.
    // A link on the web application: relative links resolve against it; an absolute link is
    // kept only when it points at the web application itself (scheme, host and port) and carries
    // no user or password.
    std::optional<QUrl> appURL(const std::optional<QString>& link) const;
    // Where a link an answer's card shows leads: a page of the web application (resolved as by
    // appURL, to open as a deep link), else an address written with "http" or "https", for the
    // browser; nothing else opens.
    struct LinkTarget {
        QUrl url;
        bool inApp = false;
    };
    std::optional<LinkTarget> linkTarget(const QString& link) const;
    // The web application's base with `path` and the query items.
    QUrl webURL(const QString& path, const APIClient::Query& query = {}) const;
    // "pemmo.inbox.snooze.<user>.<workspace>".
    QString snoozeKey() const;

    // ---- Promises (WorkspaceCompanionPromises.cpp). Each runs under its key: "promises",
    // "followup", "review", "draft" (generating and copying share it).
    // Every page of the open promises; 403 and 404 mean none. Published only when all arrived.
    QCoro::Task<void> loadPromises();
    // Selects a promise and, unless it waits for review, loads its follow-up.
    QCoro::Task<void> openPromise(CompanionRow row);
    // "approve" (due and party), "complete", "reschedule" (due) on the selected promise, then the
    // list again (not for students).
    QCoro::Task<void> reviewPromise(QString action, std::optional<QDate> due, std::optional<QString> party);
    QCoro::Task<void> generateDraft();
    // "subject\n\nbody" of the draft the user saw, after checking it is still current and not stale.
    QCoro::Task<void> copyDraft();
    // The companion's clock's tomorrow, as a day (the "reschedule" due date).
    QDate tomorrow() const;
    // Closes the promise detail; results still in flight for it are dropped.
    void closePromise();
    // Where a copied draft goes: the desktop clipboard, cleared and given one plain text.
    std::function<void(const QString& text)> copyText;

    // ---- Notifications inbox (WorkspaceCompanionInbox.cpp).
    static constexpr int kNotificationPageSize = 30;
    // The first page (replacing the list, or merged in front of further pages already loaded) or
    // the page after the cursor. Run as the job "inbox".
    QCoro::Task<void> loadNotifications(bool more);
    // Realtime: a new notification goes on top, replacing a listed one of the same id.
    void receiveNotification(const JSONValue& payload);
    void removeNotifications(const QStringList& ids);
    std::vector<CompanionRow> unsnoozedNotifications() const;
    std::vector<CompanionRow> unreadNotifications() const;
    // Earliest snooze end first.
    std::vector<CompanionRow> snoozedNotifications() const;
    int snoozedCount() const;
    // The loaded rows whose snooze does not run, and those of them that are unread. Counted once
    // per change of the rows or the snoozes (a new row on top updates the counts in place) and
    // kept until the next running snooze ends, so every reader of a change pays nothing per row.
    int unsnoozedCount() const;
    int unreadUnsnoozedCount() const;
    // What the status item shows: the local count, or the service's when it is larger and no
    // snooze runs (a snooze hides rows the service still counts).
    qint64 unreadCount() const;
    // Optimistic, rolled back on failure unless the row changed meanwhile; the inbox is reloaded
    // after success. The job key is "read-" and the id.
    QCoro::Task<void> markRead(CompanionRow row);
    // Every unread, unsnoozed row as the job "read-all"; nothing when there is none.
    QCoro::Task<void> markAllRead();
    QCoro::Task<void> markNotificationsRead(std::vector<CompanionRow> rows);
    // The page a notification opens: its "action_url", a "navigate" action's "url" (both only on
    // the web application), else the web application's "/notifications".
    std::optional<QUrl> notificationURL(const CompanionRow& row) const;
    // Hidden on this computer until `until` (an hour from now when absent).
    void snoozeNotification(const QString& id, std::optional<QDateTime> until);
    void unsnoozeNotification(const QString& id);

    // ---- Chat threads (WorkspaceCompanionThreads.cpp).
    static constexpr int kReplyLimit = 5000;
    // The conversation and message a notification's "/chat?c=…&m=…" link names.
    std::optional<std::pair<QString, QString>> chatTarget(const CompanionRow& row) const;
    // Opens the reply to a chat notification and loads its thread ("reply-load").
    QCoro::Task<void> loadReplies(CompanionRow row);
    // Posts replyText() into the open thread ("reply-send"), then marks the notification read.
    QCoro::Task<void> sendReply();
    void clearReply();
    // The statuses of coaching feedback requests among the loaded rows; never fails.
    QCoro::Task<void> loadFeedbackRequestStatuses();

    // ---- Workspace search (WorkspaceCompanionSearch.cpp).
    // Records first ("results"), then meetings and files ("sources"), under the key "search".
    QCoro::Task<void> search(bool answer);
    // The link to a workspace-search hit's source, only when it points into the web application.
    QCoro::Task<std::optional<QUrl>> evidenceURL(JSONValue hit);

    // ---- Customer records (WorkspaceCompanionRecords.cpp).
    // "/accounts/<id>" for a row of type "account", else "/crm-contacts/<id>".
    static QString recordPath(const CompanionRow& row);
    // Loads the record, then its timeline, relationship, tasks, opportunities and meetings
    // ("customer"). Ignored while a load runs.
    QCoro::Task<void> openCustomer(CompanionRow row);
    void closeCustomer();
    // Logs a completed note on the open record ("note"); true once the service stored it.
    QCoro::Task<bool> logNote(QString text);

    // ---- Asking the assistant (WorkspaceCompanionAsk.cpp). A question goes to the meeting
    // companion's conversation while a meeting is bound (the live recording unless the user
    // detached from it, else the upcoming meeting the user picked), else to the companion's own.
    static constexpr int kSelectionLimit = 12000;
    static constexpr int kChatHistoryLimit = 20;
    static constexpr std::chrono::seconds kChatTimeout{120};
    std::optional<MeetingBinding> meetingBinding() const;
    OruThread& activeThread() const;
    // Sends the composer (or a quick action's message, which leaves the typed question in place).
    // On the workspace road the "chat" job stays busy until the answer has ended.
    QCoro::Task<void> ask(std::optional<QString> quickAction);
    // Points the conversation at a meeting; a live recording still takes precedence.
    void discussMeeting(const CalendarEvent& event);
    void detachMeeting();
    std::optional<CalendarEvent> detachedLiveMeeting() const;
    // A past conversation into the companion's own thread (no meeting stays bound), or without a
    // row a fresh chat in the active thread. Nothing while a chat runs.
    void openConversation(std::optional<CompanionRow> row);
    // Pages through the history until the conversation turns up; ends with a text under "chat"
    // when no page holds it.
    QCoro::Task<void> openConversationWithID(QString id);
    // The extra keys of a question on the workspace thread.
    JSONObject chatContext(bool quickAction) const;

    // ---- Conversation history (WorkspaceCompanionHistory.cpp), all under the job "history".
    static constexpr int kConversationPageSize = 30;
    static constexpr int kConversationTitleLimit = 120;
    bool conversationsHaveMore() const { return conversationsHaveMore_; }
    int conversationPage() const { return conversationPage_; }
    // The first page (replacing the list) or the page after the last one applied (appended, the
    // first row of each id kept). Runs the set-up first when the chatbot is not known yet.
    QCoro::Task<void> loadConversations(bool more);
    // Trimmed, lower-cased filter against titles, then messages' texts; empty: every row.
    std::vector<CompanionRow> matchingConversations(const QString& filter) const;
    // The edits apply once the service confirmed them.
    QCoro::Task<void> toggleFavorite(CompanionRow row);
    QCoro::Task<void> renameConversation(CompanionRow row, QString title);
    QCoro::Task<void> deleteConversation(QString id);
    // Starred first, then "updated_at" newest first compared as text; stable.
    static void sortConversations(std::vector<CompanionRow>& rows);
    static bool isFavoriteConversation(const CompanionRow& row);
    // Pictures and widget tests only: a loaded history, a "history" job running and its failure
    // text, without a service.
    void injectHistory(std::vector<CompanionRow> rows, bool haveMore, bool busy = false,
                       std::optional<QString> error = std::nullopt);

    // Called by the set-up when the service reports another workspace than the bound one.
    std::function<void()> onWorkspaceChanged;
    // The inbox's first page and the promises load (loadNotifications(false), loadPromises()
    // unless replaced); an absent one is not run.
    Work inboxLoad;
    Work promisesLoad;

Q_SIGNALS:
    void changed();

private:
    bool isCurrent(quint64 generation) const { return generation == generation_ && userID_.has_value(); }
    QCoro::Task<void> pollInbox(CancellationToken token);
    void loadSnoozes();
    void recorderEventChanged();
    quint64 newRevision() { return nextRevision_++; }
    // Promises.
    QCoro::Task<JSONValue> fetchFollowup(QString id);
    // Inbox.
    bool snoozeRunning(const QString& id, double now) const;
    double nowSeconds() const;
    // The counts over the loaded rows, as of `revision` and valid in [from, until) seconds.
    struct InboxTally {
        quint64 revision = 0;
        double from = 0;
        double until = 0;
        int unsnoozed = 0;
        int unreadUnsnoozed = 0;
        int snoozed = 0;
        bool anyRunning = false; // some snooze runs, of a loaded row or not
    };
    const InboxTally& inboxTally() const;
    // Called on every change of the rows or the snoozes: the counts are taken again when read.
    void inboxRowsChanged() { ++inboxRevision_; }
    void writeSnoozes();
    // Wakes at the earliest running snooze's end, so the row shows again without waiting for a poll.
    void scheduleSnoozeEnd();
    // Threads.
    QCoro::Task<void> fetchReplyThread(QString conversation, QString message, quint64 revision);
    QCoro::Task<void> postReply(QString conversation, JSONObject body, quint64 revision, CompanionRow row);
    // Search.
    QCoro::Task<void> runSearch(QString query, quint64 revision, bool answer);
    // Conversations.
    QCoro::Task<void> fetchConversationPage(bool more);
    QString conversationPath(const QString& id) const;
    MeetingCompanion* meetingCompanion() const;
    // Returns once no "history" job runs.
    QCoro::Task<void> waitForHistoryIdle();
    // Records.
    QCoro::Task<void> loadCustomer(QString path, quint64 revision, CompanionRow row);
    QCoro::Task<void> postNote(CompanionRow row, QString text, quint64 revision, bool& stored);

    APIClient& api_;
    UserDefaults& defaults_;
    Clock& clock_;

    QString tab_ = QStringLiteral("Meetings");
    std::optional<QString> pane_;
    std::optional<QString> workspaceID_;
    bool student_ = false;
    JSONValue brief_;
    std::vector<CompanionRow> promises_;
    std::vector<CompanionRow> notifications_;
    std::vector<CompanionRow> conversations_;
    std::vector<CompanionRow> results_;
    JSONValue sources_;
    JSONValue customer_;
    std::optional<CompanionRow> customerRecord_;
    JSONValue followup_;
    std::optional<CompanionRow> selectedPromise_;
    QSet<QString> busy_;
    QMap<QString, QString> errors_;
    std::unique_ptr<OruThread> thread_;
    QPointer<QObject> meeting_;
    QPointer<RecordingCoordinator> recorder_;
    std::optional<QString> recorderEventId_;
    std::optional<CalendarEvent> upcomingEvent_;
    std::optional<QString> detachedMeetingId_;
    std::vector<OruStarter> starters_;
    int starterOffset_ = 0;
    QString question_;
    std::unique_ptr<OruAttachmentStore> attachments_;
    std::unique_ptr<OruDictation> dictation_;
    QString selection_;
    QString query_;
    std::optional<CompanionRow> replyNotification_;
    JSONValue replyThread_;
    QString replyText_;
    quint64 replyRevision_ = 0;
    QMap<QString, double> snoozed_;
    quint64 inboxRevision_ = 1;
    mutable InboxTally inboxTally_;
    CancellationToken snoozeWake_;
    bool notificationsHaveMore_ = false;
    bool inboxLoaded_ = false;
    bool briefLoaded_ = false;
    QHash<QString, QString> feedbackRequestStatus_;
    std::optional<qint64> serverUnread_;
    bool conversationsHaveMore_ = false;
    std::optional<CancellationToken> pollToken_;
    std::optional<QString> notificationCursor_;
    bool notificationsPaged_ = false;
    int conversationPage_ = 1;
    quint64 conversationPagesApplied_ = 0;
    std::optional<QString> chatbotID_;
    std::optional<QString> userID_;
    // Identity of the binding and of each detail's revision; compared only for equality.
    quint64 generation_ = 0;
    quint64 searchRevision_ = 0;
    quint64 customerRevision_ = 0;
    quint64 promiseRevision_ = 0;
    quint64 nextRevision_ = 1;
};

} // namespace pemmo
