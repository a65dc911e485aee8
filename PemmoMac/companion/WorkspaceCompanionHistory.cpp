// The user's past conversations with the assistant, page by page, with the local filter and the
// three edits (star, rename, delete). Every call runs as the one job "history", so a page load and
// an edit never overlap: a call made while one runs is dropped.
#include "companion/WorkspaceCompanion.h"

#include <QStringMatcher>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "assistant/OruThread.h"
#include "foundation/APIError.h"
#include "foundation/PathSegment.h"

namespace pemmo {

namespace {

QString historyGraphemePrefix(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < limit; ++count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        end = next;
    }
    return text.left(end);
}

QString historyText(const JSONValue& value) {
    const QString* text = value.asString();
    return text ? *text : QString();
}

// Code-point order; UTF-16 order differs from it only beyond the Basic Multilingual Plane.
bool historyCodePointLess(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x == y) continue;
        const bool xs = QChar::isSurrogate(x);
        const bool ys = QChar::isSurrogate(y);
        if (xs != ys) return xs ? false : true; // a surrogate stands for a code point above every BMP one
        return x < y;
    }
    return a.size() < b.size();
}

} // namespace

bool WorkspaceCompanion::isFavoriteConversation(const CompanionRow& row) {
    return row.data.isObject() && row.data["is_favorite"].boolValue().value_or(false);
}

void WorkspaceCompanion::sortConversations(std::vector<CompanionRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const CompanionRow& a, const CompanionRow& b) {
        const bool starredA = isFavoriteConversation(a);
        const bool starredB = isFavoriteConversation(b);
        if (starredA != starredB) return starredA;
        const QString updatedA = historyText(a.data["updated_at"]);
        const QString updatedB = historyText(b.data["updated_at"]);
        if (updatedA == updatedB) return false;
        return historyCodePointLess(updatedB, updatedA); // newest first, as text
    });
}

std::vector<CompanionRow> WorkspaceCompanion::matchingConversations(const QString& filter) const {
    const QString needle = filter.trimmed().toLower();
    if (needle.isEmpty()) return conversations_;
    static const QString titleKey = QStringLiteral("title");
    static const QString messagesKey = QStringLiteral("messages");
    static const QString textKey = QStringLiteral("text");
    const QStringMatcher matcher(needle, Qt::CaseInsensitive);
    std::vector<CompanionRow> matches;
    for (const CompanionRow& row : conversations_) {
        if (!row.data.isObject()) continue;
        // A case-insensitive search, not a lower-cased copy of every message: the list is filtered
        // on each keystroke. One matcher for every text: its skip table is made once.
        const auto holds = [&matcher](const JSONValue& value) {
            const QString* text = value.asString();
            return text && matcher.indexIn(*text) >= 0;
        };
        bool match = holds(row.data[titleKey]);
        if (!match)
            for (const JSONValue& message : row.data[messagesKey].arrayValue())
                if (holds(message[textKey])) {
                    match = true;
                    break;
                }
        if (match) matches.push_back(row);
    }
    return matches;
}

void WorkspaceCompanion::injectHistory(std::vector<CompanionRow> rows, bool haveMore, bool busy, std::optional<QString> error) {
    conversations_ = std::move(rows);
    conversationsHaveMore_ = haveMore;
    if (busy) busy_.insert(QStringLiteral("history"));
    else busy_.remove(QStringLiteral("history"));
    if (error) errors_.insert(QStringLiteral("history"), *error);
    else errors_.remove(QStringLiteral("history"));
    Q_EMIT changed();
}

QString WorkspaceCompanion::conversationPath(const QString& id) const {
    return QStringLiteral("/chatbots/") + pathSegment(chatbotID_.value_or(QString())) + QStringLiteral("/conversations/") +
           pathSegment(id);
}

QCoro::Task<void> WorkspaceCompanion::loadConversations(bool more) {
    auto guard = guardOf(this);
    if (!chatbotID_) {
        QPointer<WorkspaceCompanion> self(this);
        QCoro::Task<void> setupJob = perform(QStringLiteral("setup"), [self]() -> QCoro::Task<void> {
            if (!self) throw Cancelled();
            co_await self->setup();
        });
        co_await std::move(setupJob);
        if (!guard) co_return;
        QCoro::Task<void> starters = loadStarters();
        co_await std::move(starters);
        if (!guard || !chatbotID_) co_return;
    }
    if (student_) co_return;
    QPointer<WorkspaceCompanion> self(this);
    QCoro::Task<void> job = perform(QStringLiteral("history"), [self, more]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        co_await self->fetchConversationPage(more);
    });
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::fetchConversationPage(bool more) {
    auto guard = guardOf(this);
    if (!chatbotID_) throw Cancelled();
    const int page = more ? conversationPage_ + 1 : 1;
    const QString path = QStringLiteral("/chatbots/") + pathSegment(*chatbotID_) + QStringLiteral("/conversations/user");
    APIClient::Query query{{QStringLiteral("page"), QString::number(page)},
                           {QStringLiteral("limit"), QString::number(kConversationPageSize)}};
    QCoro::Task<JSONValue> request = getJSON(path, std::move(query));
    const JSONValue reply = co_await std::move(request);
    if (!guard) throw Cancelled();
    // An HTML error page or an empty body is no answer at all: emptying the list for it would
    // lose what the user sees.
    if (!reply.isObject()) throw APIError::invalidResponse();
    std::vector<CompanionRow> rows;
    for (const JSONValue& element : reply["conversations"].arrayValue())
        if (std::optional<CompanionRow> row = CompanionRow::fromJson(element)) rows.push_back(std::move(*row));
    const bool full = int(rows.size()) == kConversationPageSize;
    if (more) {
        std::vector<CompanionRow> joined = conversations_;
        joined.insert(joined.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        conversations_ = uniqueByID(joined);
    } else {
        conversations_ = std::move(rows);
    }
    conversationPage_ = page;
    conversationsHaveMore_ = full;
    ++conversationPagesApplied_;
    Q_EMIT changed();
}

QCoro::Task<void> WorkspaceCompanion::toggleFavorite(CompanionRow row) {
    if (!chatbotID_) co_return;
    const bool starred = !isFavoriteConversation(row);
    QPointer<WorkspaceCompanion> self(this);
    QCoro::Task<void> job = perform(QStringLiteral("history"), [self, id = row.id, starred]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        JSONObject body{{QStringLiteral("is_favorite"), starred}};
        QCoro::Task<JSONValue> request = self->sendJSON(self->conversationPath(id), QStringLiteral("PUT"), {}, std::move(body));
        co_await std::move(request);
        if (!self) throw Cancelled();
        for (CompanionRow& listed : self->conversations_)
            if (listed.id == id) listed = listed.updating(JSONObject{{QStringLiteral("is_favorite"), starred}});
        sortConversations(self->conversations_);
        Q_EMIT self->changed();
    });
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::renameConversation(CompanionRow row, QString title) {
    const QString cut = historyGraphemePrefix(title.trimmed(), kConversationTitleLimit);
    if (!chatbotID_ || cut.isEmpty()) co_return;
    if (cut == historyText(row.data["title"])) co_return;
    QPointer<WorkspaceCompanion> self(this);
    QCoro::Task<void> job = perform(QStringLiteral("history"), [self, id = row.id, cut]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        JSONObject body{{QStringLiteral("title"), cut}};
        QCoro::Task<JSONValue> request = self->sendJSON(self->conversationPath(id), QStringLiteral("PUT"), {}, std::move(body));
        co_await std::move(request);
        if (!self) throw Cancelled();
        for (CompanionRow& listed : self->conversations_)
            if (listed.id == id) listed = listed.updating(JSONObject{{QStringLiteral("title"), cut}});
        Q_EMIT self->changed();
    });
    co_await std::move(job);
}

QCoro::Task<void> WorkspaceCompanion::deleteConversation(QString id) {
    if (!chatbotID_) co_return;
    QPointer<WorkspaceCompanion> self(this);
    QCoro::Task<void> job = perform(QStringLiteral("history"), [self, id]() -> QCoro::Task<void> {
        if (!self) throw Cancelled();
        QCoro::Task<JSONValue> request = self->sendJSON(self->conversationPath(id), QStringLiteral("DELETE"), {}, std::nullopt);
        co_await std::move(request);
        if (!self) throw Cancelled();
        std::erase_if(self->conversations_, [&id](const CompanionRow& row) { return row.id == id; });
        Q_EMIT self->changed();
        // The open conversation is gone: the thread moves to a fresh chat.
        if (self->activeThread().conversationID() == id) self->openConversation(std::nullopt);
    });
    co_await std::move(job);
}

} // namespace pemmo
