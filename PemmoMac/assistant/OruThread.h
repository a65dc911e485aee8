#pragma once
// One conversation with the assistant: the messages the chat views show, the turn that runs, the
// persona that answers and the persona the user pinned. At most one turn runs at a time; its
// events become changes of the messages. Stopping, reloading or replacing the conversation makes
// the running turn stale, and a stale turn publishes nothing more.
#include <QObject>
#include <QString>
#include <QUuid>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "assistant/OruClientAction.h"
#include "assistant/OruMessage.h"
#include "assistant/OruPersona.h"
#include "assistantcore/OruActivityForm.h"
#include "foundation/JSONValue.h"
#include "platform/Async.h"
#include "tasks/model/TaskDraft.h"

namespace pemmo {

class APIClient;
class Clock;
class UserDefaults;
struct OruTurnEvent;

inline constexpr auto kOruPinnedModeKey = "pemmo.oru.pinnedMode";

class OruThread final : public QObject {
    Q_OBJECT

public:
    // Creates a task from a draft; true when the task service created it.
    using TaskCreator = std::function<QCoro::Task<bool>(TaskDraft)>;

    // Reads the pinned persona from `defaults`; "general" stored there reads as Auto.
    OruThread(APIClient& api, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    ~OruThread() override;

    const std::vector<OruMessage>& messages() const { return messages_; }
    const std::optional<QString>& conversationID() const { return conversationID_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& activity() const { return activity_; }
    std::optional<OruActivityForm> activityForm() const { return activityForm_; }
    const std::optional<QString>& notice() const { return notice_; }
    std::optional<bool> noticeSucceeded() const { return noticeSucceeded_; }
    OruPersona persona() const { return persona_; }
    std::optional<OruPersona> pinnedMode() const { return pinnedMode_; }

    // Starts a turn. Nothing is sent (and nothing returned) while busy, or for a question that is
    // empty after trimming and has no attachment. The returned task completes when the turn is
    // over (also when it was stopped or the conversation reloaded).
    std::optional<QCoro::Task<void>> send(const QString& text, std::vector<OruAttachment> attachments,
                                          JSONObject extra, int historyLimit, std::chrono::seconds timeout);
    void stop();
    // Sends the question of the failed or stopped reply `replyID` again, under a new request id.
    std::optional<QCoro::Task<void>> retry(const QUuid& replyID);
    bool canRetry(const QUuid& messageID) const;
    // The question to put back into the composer for a reply that failed before any text.
    std::optional<QString> restorableQuestion(const OruMessage& message) const;
    // Replaces the conversation (none and no messages: a new chat); a running turn is dropped.
    void load(std::optional<QString> conversationID, std::vector<OruMessage> messages);
    std::optional<OruMessage> streamingReply() const;
    // Pins a persona (stored in the defaults) or returns to Auto (none).
    void setPinnedMode(std::optional<OruPersona> mode);
    // Posts a notice about work done for the conversation (a task added, a message sent), with its
    // outcome when known; clearNotice() removes the notice and its outcome.
    void setNotice(const QString& text, std::optional<bool> succeeded);
    void clearNotice();

    void setActionStatus(const QUuid& messageID, const QUuid& actionID, OruClientAction::Status status);
    void dismissAction(const QUuid& messageID, const QUuid& actionID);
    void finishAction(const QUuid& messageID, const QUuid& actionID, bool succeeded);
    void setActionCopied(const QUuid& messageID, const QUuid& actionID, bool copied);
    // Lowers the copied flag two seconds from now, if the thread is still there.
    void clearCopiedLater(const QUuid& messageID, const QUuid& actionID);
    // Creates the proposed task through `create` (the host's task service, handed in by the card
    // that was clicked); the action shows saving, then done or error (also without `create`).
    // The action's state is read from the thread, so a second click while saving does nothing.
    QCoro::Task<void> saveTask(const OruClientAction& action, const QUuid& messageID, TaskCreator create);
    // Puts the drafted e-mail on the clipboard and raises the action's copied flag for two seconds.
    void copyEmail(const OruClientAction& action, const QUuid& messageID);

    static constexpr std::chrono::milliseconds kCopiedFlagDuration{2000};

Q_SIGNALS:
    void changed();

private:
    struct Request;
    struct Turn;

    bool isCurrent(const QUuid& revision) const { return revision == revision_; }
    QCoro::Task<void> runTurn(std::shared_ptr<Turn> turn);
    void handleEvent(Turn& turn, const OruTurnEvent& event);
    void startReply(Turn& turn, const QString& text);
    void setReplyText(Turn& turn, const QString& text);
    // The turn's streaming reply in the list, or null before its first text.
    OruMessage* streamingMessage(const Turn& turn);
    void discardReply(Turn& turn);
    void applyFinalFrame(Turn& turn, const JSONValue& frame);
    void endWithText(Turn& turn, const QString& text);
    void markUnfinished(const QUuid& replyID);
    void finishTurn(const Turn& turn);
    void clearActivity();
    void openGate();
    OruMessage noticeMessage(const QString& notice) const;
    OruClientAction* findAction(const QUuid& messageID, const QUuid& actionID);
    QCoro::Task<void> clearCopiedAfterDelay(QUuid messageID, QUuid actionID);

    APIClient& api_;
    UserDefaults& defaults_;
    Clock& clock_;

    std::vector<OruMessage> messages_;
    std::optional<QString> conversationID_;
    bool busy_ = false;
    std::optional<QString> activity_;
    std::optional<OruActivityForm> activityForm_;
    std::optional<QString> notice_;
    std::optional<bool> noticeSucceeded_;
    OruPersona persona_ = OruPersona::general;
    std::optional<OruPersona> pinnedMode_;

    QUuid revision_;
    CancellationToken turnToken_;             // cancelled by stop and load
    std::shared_ptr<AsyncEvent> gate_;        // opens when the running turn is over
    std::unique_ptr<Request> asking_;
    std::unique_ptr<Request> unfinished_;
};

} // namespace pemmo
