// Asking the assistant from the companion: which conversation is in use (the meeting binding),
// how a question leaves with its context, and opening a past conversation, a fresh chat or a
// conversation named by a link.
#include "companion/WorkspaceCompanion.h"

#include <QTextBoundaryFinder>

#include "assistant/OruAttachmentStore.h"
#include "assistant/OruMessage.h"
#include "assistant/OruThread.h"
#include "voice/OruDictation.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace pemmo {

namespace {

// The first `limit` grapheme clusters (what a person counts as characters) of `text`.
QString askGraphemePrefix(const QString& text, int limit) {
    if (text.size() <= limit) return text; // never more graphemes than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < limit; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

bool recorderIsLive(const RecordingCoordinator* recorder) {
    return recorder && recorder->phase().kind() == RecordingCoordinator::Phase::Kind::live && recorder->event();
}

} // namespace

MeetingCompanion* WorkspaceCompanion::meetingCompanion() const {
    return qobject_cast<MeetingCompanion*>(meeting_.data());
}

std::optional<WorkspaceCompanion::MeetingBinding> WorkspaceCompanion::meetingBinding() const {
    if (!meetingCompanion()) return std::nullopt;
    if (recorderIsLive(recorder_) && recorder_->event()->eventId != detachedMeetingId_)
        return MeetingBinding(MeetingBinding::Kind::live, *recorder_->event());
    if (upcomingEvent_ && upcomingEvent_->eventId != detachedMeetingId_)
        return MeetingBinding(MeetingBinding::Kind::upcoming, *upcomingEvent_);
    return std::nullopt;
}

OruThread& WorkspaceCompanion::activeThread() const {
    if (MeetingCompanion* meeting = meetingCompanion(); meeting && meetingBinding()) return meeting->thread();
    return *thread_;
}

bool WorkspaceCompanion::chatBusy() const {
    return busy_.contains(QStringLiteral("chat")) || activeThread().busy();
}

std::optional<CalendarEvent> WorkspaceCompanion::detachedLiveMeeting() const {
    if (!detachedMeetingId_ || !recorderIsLive(recorder_)) return std::nullopt;
    if (recorder_->event()->eventId != *detachedMeetingId_) return std::nullopt;
    return recorder_->event();
}

JSONObject WorkspaceCompanion::chatContext(bool quickAction) const {
    JSONObject additional{{QStringLiteral("user_selected_text"), askGraphemePrefix(selection_, kSelectionLimit)}};
    // The service reads this page name as the client's; it is not shown to anyone.
    JSONObject page{{QStringLiteral("page_name"), QStringLiteral("Pemmo for Mac")},
                    {QStringLiteral("page_path"), QStringLiteral("/oru-chat")},
                    {QStringLiteral("additional_context"), JSONValue(std::move(additional))}};
    JSONObject context{{QStringLiteral("page_context"), JSONValue(std::move(page))},
                       {QStringLiteral("is_quick_action"), quickAction}};
    if (workspaceID_) context.insert(QStringLiteral("workspace_id"), *workspaceID_);
    return context;
}

QCoro::Task<void> WorkspaceCompanion::ask(std::optional<QString> quickAction) {
    if (!userID_ || student_ || chatBusy() || attachments_->isLoading()) co_return;
    if (dictation_->phase() != OruDictation::Phase::idle) co_return;
    const QString text = (quickAction ? *quickAction : question_).trimmed();
    if (text.isEmpty() && attachments_->items().isEmpty()) co_return;
    pemmoDebug(logApp) << "companion question:" << text << "selection:" << selection_;

    const std::optional<MeetingBinding> binding = meetingBinding();
    MeetingCompanion* meeting = meetingCompanion();
    if (binding && meeting) {
        const QList<OruAttachment> items = attachments_->items();
        std::vector<OruAttachment> files(items.begin(), items.end());
        attachments_->clear();
        if (!quickAction) question_.clear();
        selection_.clear(); // the meeting's conversation carries its own context
        Q_EMIT changed();
        if (binding->kind == MeetingBinding::Kind::upcoming) meeting->bindChatEvent(text, binding->event, std::move(files));
        else if (recorder_) meeting->meetingContext(text, *recorder_, std::move(files));
        co_return;
    }

    JSONObject context = chatContext(quickAction.has_value());
    const QList<OruAttachment> items = attachments_->items();
    std::vector<OruAttachment> files(items.begin(), items.end());
    attachments_->clear();
    if (!quickAction) question_.clear();
    selection_.clear();
    Q_EMIT changed();
    QPointer<WorkspaceCompanion> self(this);
    Work chat = [self, text, files = std::move(files), context = std::move(context)]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        std::optional<QCoro::Task<void>> turn =
            self->thread_->send(text, files, context, kChatHistoryLimit, kChatTimeout);
        // "chat" stays busy for the whole answer; a refused turn ends the job at once.
        if (turn) co_await std::move(*turn);
    };
    QCoro::Task<void> job = perform(QStringLiteral("chat"), std::move(chat));
    co_await std::move(job);
}

void WorkspaceCompanion::detachMeeting() {
    const std::optional<MeetingBinding> binding = meetingBinding();
    if (!binding) return;
    if (binding->kind == MeetingBinding::Kind::upcoming) upcomingEvent_.reset();
    else detachedMeetingId_ = binding->event.eventId;
    Q_EMIT changed();
}

void WorkspaceCompanion::discussMeeting(const CalendarEvent& event) {
    upcomingEvent_ = event;
    detachedMeetingId_.reset();
    if (MeetingCompanion* meeting = meetingCompanion()) meeting->setChatEvent(event.eventId);
    question_.clear();
    selection_.clear();
    tab_ = QStringLiteral("Oru");
    pane_.reset();
    Q_EMIT changed();
}

void WorkspaceCompanion::openConversation(std::optional<CompanionRow> row) {
    if (chatBusy()) return;
    dictation_->cancel();
    dictation_->setError(std::nullopt);
    attachments_->clear();
    errors_.remove(QStringLiteral("chat"));
    if (row) {
        // A past conversation belongs to the workspace thread: no meeting may stay bound, or the
        // bar would show and ask the meeting's thread instead of the one opened. Detaching the
        // live meeting alone would hand the binding to a chosen upcoming one.
        if (const auto binding = meetingBinding(); binding && binding->kind == MeetingBinding::Kind::live)
            detachedMeetingId_ = binding->event.eventId;
        upcomingEvent_.reset();
        std::vector<OruMessage> messages;
        const QUrl appBase = api_.environment().appBase;
        const QDateTime now = clock_.now();
        for (const JSONValue& stored : row->data["messages"].arrayValue())
            if (std::optional<OruMessage> message = OruMessage::fromStored(stored, appBase, now))
                messages.push_back(std::move(*message));
        thread_->load(row->id, std::move(messages));
    } else if (MeetingCompanion* meeting = meetingCompanion(); meeting && meetingBinding()) {
        meeting->setScreenFocus(std::nullopt);
        meeting->thread().load(std::nullopt, {});
    } else {
        thread_->load(std::nullopt, {});
    }
    question_.clear();
    selection_.clear();
    tab_ = QStringLiteral("Oru");
    pane_.reset();
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::waitForHistoryIdle() {
    auto guard = guardOf(this);
    while (busy_.contains(QStringLiteral("history"))) {
        // The running job ends within its request's time-out, or when a new binding clears busy().
        auto idle = std::make_shared<AsyncEvent>();
        const QMetaObject::Connection changes = connect(this, &WorkspaceCompanion::changed, this, [this, idle] {
            if (!busy_.contains(QStringLiteral("history")) && !idle->isSet()) idle->set();
        });
        const QMetaObject::Connection gone = connect(this, &QObject::destroyed, [idle] {
            if (!idle->isSet()) idle->set();
        });
        co_await *idle;
        if (!guard) throw Cancelled();
        disconnect(changes);
        disconnect(gone);
    }
}

QCoro::Task<void> WorkspaceCompanion::openConversationWithID(QString id) {
    auto guard = guardOf(this);
    const quint64 generation = generation_;
    const auto find = [this, &id]() -> std::optional<CompanionRow> {
        for (const CompanionRow& row : conversations_)
            if (row.id == id) return row;
        return std::nullopt;
    };
    bool more = false;
    while (true) {
        // A page already on its way is awaited rather than raced: loading now would be dropped.
        QCoro::Task<void> idle = waitForHistoryIdle();
        co_await std::move(idle);
        if (!guard || generation_ != generation) co_return;
        const size_t before = conversations_.size();
        const quint64 applied = conversationPagesApplied_;
        QCoro::Task<void> load = loadConversations(more);
        co_await std::move(load);
        if (!guard || generation_ != generation) co_return;
        if (std::optional<CompanionRow> row = find()) {
            openConversation(std::move(*row));
            co_return;
        }
        if (conversationPagesApplied_ == applied) {
            // Another history job took the slot first: wait for it and ask again.
            if (busy_.contains(QStringLiteral("history")) && !errors_.contains(QStringLiteral("history"))) continue;
            break; // failed, a student, or no assistant
        }
        // A service repeating a page would otherwise keep this search going for ever.
        if (more && conversations_.size() == before) break;
        if (!conversationsHaveMore_ || errors_.contains(QStringLiteral("history"))) break;
        more = true;
    }
    errors_.insert(QStringLiteral("chat"), L10n::string(QStringLiteral("This conversation is unavailable in this workspace.")));
    Q_EMIT changed();
}

} // namespace pemmo
