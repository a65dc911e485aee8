// Answering a team-chat message in place: the thread a chat notification links to, the reply
// typed into it, and the statuses of the coaching feedback requests among the inbox rows.
#include "companion/WorkspaceCompanion.h"

#include <QTextBoundaryFinder>
#include <QUrlQuery>

#include "foundation/APIError.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "insights/CoachingNotice.h"

namespace pemmo {

namespace {

const char* const kReplyTooLong = "Replies can be at most 5,000 characters.";

// Grapheme clusters: what a person counts as characters (an emoji with its modifiers is one).
qsizetype threadCharacterCount(const QString& text, qsizetype atMost) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count > atMost) break;
    }
    return count;
}

// A failure whose text is the companion's own.
class ThreadReplyTooLong final : public Failure {
public:
    QString localizedDescription() const override { return L10n::string(QString::fromLatin1(kReplyTooLong)); }
};

} // namespace

void WorkspaceCompanion::setReplyText(const QString& text) {
    if (replyText_ == text) return;
    replyText_ = text;
    Q_EMIT changed();
}

std::optional<std::pair<QString, QString>> WorkspaceCompanion::chatTarget(const CompanionRow& row) const {
    const std::optional<QUrl> link = notificationURL(row);
    if (!link || link->path() != u"/chat" || !link->hasQuery()) return std::nullopt;
    const QUrlQuery items(*link);
    std::optional<QString> conversation;
    std::optional<QString> message;
    for (const auto& [name, value] : items.queryItems(QUrl::FullyDecoded)) {
        if (!conversation && name == u"c") conversation = value;
        else if (!message && name == u"m") message = value;
    }
    if (!conversation || !message) return std::nullopt;
    return std::pair(*conversation, *message);
}

void WorkspaceCompanion::clearReply() {
    replyRevision_ = newRevision();
    replyNotification_.reset();
    replyThread_ = JSONValue();
    replyText_.clear();
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::loadReplies(CompanionRow row) {
    const auto target = chatTarget(row);
    if (!target) co_return;
    clearReply();
    replyNotification_ = row;
    const quint64 revision = replyRevision_;
    Q_EMIT changed();
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, target, revision]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->fetchReplyThread(target->first, target->second, revision);
    };
    QCoro::Task<void> job = perform(QStringLiteral("reply-load"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::fetchReplyThread(QString conversation, QString message, quint64 revision) {
    auto guard = guardOf(this);
    QCoro::Task<JSONValue> request = getJSON(QStringLiteral("/chat/conversations/") + pathSegment(conversation) +
                                             QStringLiteral("/messages/") + pathSegment(message) + QStringLiteral("/thread"));
    const JSONValue body = co_await std::move(request);
    if (!guard || replyRevision_ != revision) co_return;
    replyThread_ = body;
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::sendReply() {
    if (!replyNotification_) co_return;
    const CompanionRow row = *replyNotification_;
    const auto target = chatTarget(row);
    if (!target) co_return;
    const std::optional<QString> root = replyThread_["root"].isObject() ? replyThread_["root"]["id"].stringValue() : std::nullopt;
    if (!root) co_return;
    if (replyText_.trimmed().isEmpty()) co_return;
    const quint64 revision = replyRevision_;
    // A reply too long is refused whole: cutting it would post half a message and lose the rest.
    const bool tooLong = threadCharacterCount(replyText_, kReplyLimit) > kReplyLimit;
    JSONObject body{{QStringLiteral("message"), replyText_},
                    {QStringLiteral("message_type"), QStringLiteral("text")},
                    {QStringLiteral("thread_root_id"), *root}};
    QPointer<WorkspaceCompanion> self(this);
    Work work = [self, conversation = target->first, body, revision, row, tooLong]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        if (tooLong) throw ThreadReplyTooLong();
        co_await self->postReply(conversation, body, revision, row);
    };
    QCoro::Task<void> job = perform(QStringLiteral("reply-send"), std::move(work));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::postReply(QString conversation, JSONObject body, quint64 revision, CompanionRow row) {
    auto guard = guardOf(this);
    QCoro::Task<JSONValue> request = sendJSON(QStringLiteral("/chat/conversations/") + pathSegment(conversation) + QStringLiteral("/messages"),
                                              QStringLiteral("POST"), {}, std::move(body));
    co_await std::move(request);
    if (!guard) throw Cancelled();
    if (replyRevision_ != revision) co_return;
    clearReply();
    QPointer<WorkspaceCompanion> self(this);
    Work mark = [self, row]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->markRead(row);
    };
    QCoro::Task<void> job = perform(QStringLiteral("read-") + row.id, std::move(mark));
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::loadFeedbackRequestStatuses() {
    bool wanted = false;
    for (const CompanionRow& row : notifications_) {
        const std::optional<CoachingNotice> notice = CoachingNotice::fromNotification(row.data);
        if (notice && notice->kind == CoachingNotice::Kind::feedbackRequested) {
            wanted = true;
            break;
        }
    }
    if (!wanted) co_return;
    auto guard = guardOf(this);
    try {
        QCoro::Task<JSONValue> request = getJSON(QStringLiteral("/calendar/collaboration/inbox"),
                                                 APIClient::Query{{QStringLiteral("box"), QStringLiteral("received")},
                                                                  {QStringLiteral("include_dismissed"), QStringLiteral("true")},
                                                                  {QStringLiteral("limit"), QStringLiteral("100")}});
        const JSONValue body = co_await std::move(request);
        if (!guard) co_return;
        feedbackRequestStatus_ = CoachingNotice::requestStatuses(body);
        Q_EMIT changed();
    } catch (...) {
        // The statuses only decorate the rows; the inbox stands without them.
    }
}

} // namespace pemmo
