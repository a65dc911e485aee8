#include "assistant/OruThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <utility>

#include "assistant/AssistantTools.h"
#include "assistant/OruTurn.h"
#include "assistantcore/OruMarkdown.h"
#include "foundation/APIClient.h"
#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

Q_LOGGING_CATEGORY(logOruThread, "app.pemmo.mac.assistant")

namespace pemmo {

// A question kept for a retry: what was sent, with the attachments' bytes.
struct OruThread::Request {
    QUuid questionID;
    std::optional<QUuid> replyID;
    QString text;
    std::vector<OruAttachment> attachments;
    JSONObject extra;
    int historyLimit = 0;
    std::chrono::seconds timeout{0};
};

// The running turn's own state, shared by its task and the thread's handlers.
struct OruThread::Turn {
    QUuid revision;
    CancellationToken token;
    std::shared_ptr<AsyncEvent> gate;
    QByteArray body;
    std::chrono::seconds timeout{0};
    std::chrono::milliseconds start{0};
    std::optional<std::chrono::milliseconds> firstText;
    std::optional<QUuid> replyID;
};

namespace {

QString oruThreadStoppedText() { return L10n::string(QStringLiteral("Stopped")); }

void oruThreadAnnounce(const QString& text) {
    if (!text.isEmpty()) announce(text, false);
}

} // namespace

OruThread::OruThread(APIClient& api, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent), api_(api), defaults_(defaults), clock_(clock), revision_(QUuid::createUuid()) {
    const QVariant stored = defaults_.value(QString::fromLatin1(kOruPinnedModeKey));
    if (stored.typeId() == QMetaType::QString) {
        const std::optional<OruPersona> persona = OruPersona::fromRawValue(stored.toString());
        if (persona && *persona != OruPersona::general) setPinnedMode(persona);
    }
}

OruThread::~OruThread() {
    turnToken_.cancel();
    openGate();
}

std::optional<QCoro::Task<void>> OruThread::send(const QString& text, std::vector<OruAttachment> attachments,
                                                 JSONObject extra, int historyLimit, std::chrono::seconds timeout) {
    if (busy_) return std::nullopt;
    const QString question = oruQuestionText(text);
    if (question.isEmpty() && attachments.empty()) return std::nullopt;

    OruTurnBody body;
    body.extra = extra;
    body.message = question;
    body.history = oruHistory(messages_, historyLimit);
    body.requestID = oruRequestID();
    body.conversationID = conversationID_;
    body.mode = pinnedMode_;
    body.attachments = attachments;

    OruMessage message;
    message.id = QUuid::createUuid();
    message.role = QStringLiteral("user");
    message.text = question;
    message.attachments = attachments;
    for (OruAttachment& attachment : message.attachments) attachment.data.reset();
    message.timestamp = clock_.now();
    messages_.push_back(std::move(message));

    busy_ = true;
    clearActivity();
    notice_.reset();
    noticeSucceeded_.reset();

    asking_ = std::make_unique<Request>(Request{messages_.back().id, std::nullopt, question, std::move(attachments),
                                                std::move(extra), historyLimit, timeout});
    unfinished_.reset();

    auto turn = std::make_shared<Turn>();
    turn->revision = revision_;
    turn->token = CancellationToken();
    turn->gate = std::make_shared<AsyncEvent>();
    turn->body = body.serialized();
    turn->timeout = timeout;
    turn->start = clock_.monotonic();
    turnToken_ = turn->token;
    gate_ = turn->gate;
    pemmoDebug(logOruThread) << "turn starts, history" << Public(int(body.history.arrayValue().size()))
                             << "attachments" << Public(int(body.attachments.size()));
    Q_EMIT changed();

    spawn(this, runTurn(turn), "assistant turn");
    return [](std::shared_ptr<AsyncEvent> gate) -> QCoro::Task<void> { co_await *gate; }(turn->gate);
}

QCoro::Task<void> OruThread::runTurn(std::shared_ptr<Turn> turn) {
    auto guard = guardOf(this);
    // Whether a step of this turn may still change the thread.
    auto current = [guard, turn]() { return guard && guard->isCurrent(turn->revision) && !turn->token.isCancelled(); };

    OruTurnCall call(turn->body, turn->timeout);
    call.token = turn->token;
    call.isCurrent = current;
    call.isStillAuthorized = [guard, revision = turn->revision]() -> QCoro::Task<bool> {
        co_return guard && guard->isCurrent(revision);
    };
    OruTurnSink sink;
    sink.onEvent = [guard, turn, current](const OruTurnEvent& event) {
        if (current()) guard->handleEvent(*turn, event);
    };
    sink.onFinalFrame = [guard, turn, current](const JSONValue& frame) {
        if (current()) guard->applyFinalFrame(*turn, frame);
    };
    sink.onEnded = [guard, turn, current](const QString& text) {
        pemmoInfo(logOruThread) << "turn ended early";
        if (current()) guard->endWithText(*turn, text);
    };
    sink.onFallback = [guard, current]() {
        pemmoInfo(logOruThread) << "stream not available; asking for the whole reply";
        if (current()) {
            guard->clearActivity();
            Q_EMIT guard->changed();
        }
    };

    co_await runOruTurn(api_, std::move(call), std::move(sink));
    if (guard) guard->finishTurn(*turn);
    turn->gate->set();
}

void OruThread::handleEvent(Turn& turn, const OruTurnEvent& event) {
    switch (event.kind) {
    case OruTurnEvent::Kind::toolStart:
        activity_ = assistantActivityText(event.label, event.detail);
        activityForm_ = OruActivityForm::forTool(event.tool);
        break;
    case OruTurnEvent::Kind::thinking:
        clearActivity();
        break;
    case OruTurnEvent::Kind::textReset:
        setReplyText(turn, QString());
        break;
    case OruTurnEvent::Kind::textDelta:
        // Appended in place: the reply's text is the only copy, so each piece costs its own
        // length, not the length of everything before it.
        if (!turn.replyID)
            startReply(turn, event.text);
        else if (OruMessage* reply = streamingMessage(turn))
            reply->text += event.text;
        break;
    }
    Q_EMIT changed();
}

void OruThread::startReply(Turn& turn, const QString& text) {
    if (!turn.firstText) turn.firstText = clock_.monotonic();
    OruMessage reply;
    reply.id = QUuid::createUuid();
    reply.role = QStringLiteral("assistant");
    reply.text = text;
    reply.timestamp = clock_.now();
    reply.streaming = true;
    reply.persona = pinnedMode_;
    turn.replyID = reply.id;
    messages_.push_back(std::move(reply));
    clearActivity();
}

OruMessage* OruThread::streamingMessage(const Turn& turn) {
    if (!turn.replyID) return nullptr;
    // The streaming reply is the last message or close to it: search from the end.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
        if (it->id == *turn.replyID) return &*it;
    return nullptr;
}

void OruThread::setReplyText(Turn& turn, const QString& text) {
    if (OruMessage* reply = streamingMessage(turn)) reply->text = text;
}

void OruThread::discardReply(Turn& turn) {
    if (turn.replyID) {
        const QUuid id = *turn.replyID;
        std::erase_if(messages_, [&](const OruMessage& m) { return m.id == id; });
    }
    turn.replyID.reset();
}

void OruThread::applyFinalFrame(Turn& turn, const JSONValue& value) {
    const OruFinalFrame frame = OruFinalFrame::read(value);
    const QString text = OruMarkdown::tidy(frame.response);
    std::vector<OruClientAction> actions = OruClientAction::parseList(frame.clientActions, api_.environment().appBase);
    const OruPersona answering = pinnedMode_ ? *pinnedMode_ : frame.persona.value_or(OruPersona::general);

    OruMessage reply;
    bool found = false;
    if (turn.replyID) {
        const auto it = std::find_if(messages_.begin(), messages_.end(),
                                     [&](const OruMessage& m) { return m.id == *turn.replyID; });
        if (it != messages_.end()) {
            reply = std::move(*it);
            messages_.erase(it);
            found = true;
        }
    }
    if (!found) {
        reply.id = QUuid::createUuid();
        reply.role = QStringLiteral("assistant");
        reply.timestamp = clock_.now();
    }
    reply.streaming = false;
    reply.text = text;
    if (text.isEmpty() && actions.empty())
        reply.notice = L10n::string(QStringLiteral("Oru could not complete the request. Please try again."));
    else
        reply.notice.reset();
    const std::chrono::milliseconds waited = turn.firstText.value_or(clock_.monotonic()) - turn.start;
    reply.thinkingSeconds = std::max(0, int(std::llround(double(waited.count()) / 1000.0)));
    reply.persona = answering;
    reply.personaInferred = !frame.persona && !pinnedMode_;
    reply.trace = OruTraceStep::parseList(frame.toolTrace);
    reply.actions = std::move(actions);
    reply.unsaved = !frame.persisted;
    reply.savedID = frame.voiceMessageID;
    const QUuid replyID = reply.id;
    const std::optional<QString> replyNotice = reply.notice;
    const bool unsaved = reply.unsaved;
    messages_.push_back(std::move(reply));

    persona_ = answering;
    if (frame.conversationID) conversationID_ = frame.conversationID;
    if (unsaved) {
        notice_ = L10n::string(QStringLiteral("This reply could not be saved to your conversation history."));
        noticeSucceeded_ = false;
    }
    if (replyNotice) {
        markUnfinished(replyID);
        oruThreadAnnounce(*replyNotice);
    } else {
        asking_.reset();
        oruThreadAnnounce(L10n::string(QStringLiteral("Oru replied")));
    }
    Q_EMIT changed();
}

OruMessage OruThread::noticeMessage(const QString& notice) const {
    OruMessage message;
    message.id = QUuid::createUuid();
    message.role = QStringLiteral("assistant");
    message.timestamp = clock_.now();
    message.notice = notice;
    return message;
}

void OruThread::endWithText(Turn& turn, const QString& text) {
    discardReply(turn);
    OruMessage message = noticeMessage(text);
    const QUuid id = message.id;
    messages_.push_back(std::move(message));
    markUnfinished(id);
    oruThreadAnnounce(text);
    Q_EMIT changed();
}

void OruThread::markUnfinished(const QUuid& replyID) {
    if (!asking_) return;
    unfinished_ = std::move(asking_);
    unfinished_->replyID = replyID;
}

void OruThread::finishTurn(const Turn& turn) {
    if (!isCurrent(turn.revision) || gate_ != turn.gate) return;
    busy_ = false;
    clearActivity();
    gate_.reset();
    Q_EMIT changed();
}

void OruThread::clearActivity() {
    activity_.reset();
    activityForm_.reset();
}

void OruThread::openGate() {
    if (gate_) gate_->set();
    gate_.reset();
}

void OruThread::stop() {
    if (!busy_) return;
    turnToken_.cancel();
    revision_ = QUuid::createUuid();
    QUuid stoppedID;
    const auto streaming = std::find_if(messages_.rbegin(), messages_.rend(), [](const OruMessage& m) { return m.streaming; });
    if (streaming != messages_.rend()) {
        streaming->streaming = false;
        streaming->notice = oruThreadStoppedText();
        stoppedID = streaming->id;
    } else {
        OruMessage message = noticeMessage(oruThreadStoppedText());
        stoppedID = message.id;
        messages_.push_back(std::move(message));
    }
    markUnfinished(stoppedID);
    busy_ = false;
    clearActivity();
    openGate();
    Q_EMIT changed();
}

std::optional<QCoro::Task<void>> OruThread::retry(const QUuid& replyID) {
    if (busy_ || !unfinished_ || unfinished_->replyID != replyID) return std::nullopt;
    const std::unique_ptr<Request> request = std::move(unfinished_);
    std::erase_if(messages_, [&](const OruMessage& m) { return m.id == replyID || m.id == request->questionID; });
    std::optional<QCoro::Task<void>> task =
        send(request->text, request->attachments, request->extra, request->historyLimit, request->timeout);
    // send() always publishes when it accepts; a refused send still removed the pair.
    if (!task) Q_EMIT changed();
    return task;
}

bool OruThread::canRetry(const QUuid& messageID) const {
    return !busy_ && unfinished_ && unfinished_->replyID == messageID;
}

std::optional<QString> OruThread::restorableQuestion(const OruMessage& message) const {
    if (!unfinished_ || unfinished_->replyID != message.id || !message.text.isEmpty() || unfinished_->text.isEmpty())
        return std::nullopt;
    return unfinished_->text;
}

void OruThread::load(std::optional<QString> conversationID, std::vector<OruMessage> messages) {
    turnToken_.cancel();
    revision_ = QUuid::createUuid();
    openGate();
    asking_.reset();
    unfinished_.reset();
    conversationID_ = std::move(conversationID);
    messages_ = std::move(messages);
    busy_ = false;
    clearActivity();
    notice_.reset();
    noticeSucceeded_.reset();
    if (pinnedMode_) {
        persona_ = *pinnedMode_;
    } else {
        persona_ = OruPersona::general;
        const auto withPersona = std::find_if(messages_.rbegin(), messages_.rend(),
                                              [](const OruMessage& m) { return m.persona.has_value(); });
        if (withPersona != messages_.rend()) persona_ = *withPersona->persona;
    }
    Q_EMIT changed();
}

std::optional<OruMessage> OruThread::streamingReply() const {
    const auto it = std::find_if(messages_.rbegin(), messages_.rend(), [](const OruMessage& m) { return m.streaming; });
    if (it == messages_.rend()) return std::nullopt;
    return *it;
}

void OruThread::setPinnedMode(std::optional<OruPersona> mode) {
    if (mode == pinnedMode_) return;
    pinnedMode_ = mode;
    if (mode) {
        defaults_.set(QString::fromLatin1(kOruPinnedModeKey), mode->rawValue());
        persona_ = *mode;
    } else {
        defaults_.remove(QString::fromLatin1(kOruPinnedModeKey));
    }
    Q_EMIT changed();
}

OruClientAction* OruThread::findAction(const QUuid& messageID, const QUuid& actionID) {
    const auto message = std::find_if(messages_.begin(), messages_.end(), [&](const OruMessage& m) { return m.id == messageID; });
    if (message == messages_.end()) return nullptr;
    const auto action = std::find_if(message->actions.begin(), message->actions.end(),
                                     [&](const OruClientAction& a) { return a.id == actionID; });
    return action == message->actions.end() ? nullptr : &*action;
}

void OruThread::setActionStatus(const QUuid& messageID, const QUuid& actionID, OruClientAction::Status status) {
    OruClientAction* action = findAction(messageID, actionID);
    if (!action) return;
    action->status = status;
    Q_EMIT changed();
}

void OruThread::dismissAction(const QUuid& messageID, const QUuid& actionID) {
    setActionStatus(messageID, actionID, OruClientAction::Status::dismissed);
}

void OruThread::finishAction(const QUuid& messageID, const QUuid& actionID, bool succeeded) {
    setActionStatus(messageID, actionID, succeeded ? OruClientAction::Status::done : OruClientAction::Status::error);
}

void OruThread::setActionCopied(const QUuid& messageID, const QUuid& actionID, bool copied) {
    OruClientAction* action = findAction(messageID, actionID);
    if (!action) return;
    action->copied = copied;
    Q_EMIT changed();
}

void OruThread::clearCopiedLater(const QUuid& messageID, const QUuid& actionID) {
    spawn(this, clearCopiedAfterDelay(messageID, actionID), "copied flag reset");
}

QCoro::Task<void> OruThread::clearCopiedAfterDelay(QUuid messageID, QUuid actionID) {
    auto guard = guardOf(this);
    co_await clock_.sleep(kCopiedFlagDuration);
    if (guard) guard->setActionCopied(messageID, actionID, false);
}

QCoro::Task<void> OruThread::saveTask(const OruClientAction& given, const QUuid& messageID, TaskCreator create) {
    auto guard = guardOf(this);
    const QUuid actionID = given.id;
    // The card's copy of the action can be stale (a second click while the first save runs): the
    // thread's own copy decides.
    const OruClientAction* action = findAction(messageID, actionID);
    if (!action || action->kind != OruClientAction::Kind::createTask) co_return;
    if (action->status != OruClientAction::Status::proposed && action->status != OruClientAction::Status::error)
        co_return;
    const TaskDraft draft = action->taskDraft();
    setActionStatus(messageID, actionID, OruClientAction::Status::saving);

    bool created = false;
    if (create) {
        try {
            created = co_await create(draft);
        } catch (const Cancelled&) {
        } catch (const std::exception& e) {
            pemmoWarning(logOruThread) << "task creation failed:" << describeFailure(e);
        }
    }
    if (guard) guard->finishAction(messageID, actionID, created);
}

void OruThread::copyEmail(const OruClientAction& action, const QUuid& messageID) {
    const QString text = action.emailText();
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear(QClipboard::Clipboard);
        clipboard->setText(text, QClipboard::Clipboard);
    }
    setActionCopied(messageID, action.id, true);
    clearCopiedLater(messageID, action.id);
}

void OruThread::setNotice(const QString& text, std::optional<bool> succeeded) {
    if (notice_ == text && noticeSucceeded_ == succeeded) return;
    notice_ = text;
    noticeSucceeded_ = succeeded;
    Q_EMIT changed();
}

void OruThread::clearNotice() {
    if (!notice_ && !noticeSucceeded_) return;
    notice_.reset();
    noticeSucceeded_.reset();
    Q_EMIT changed();
}

} // namespace pemmo
