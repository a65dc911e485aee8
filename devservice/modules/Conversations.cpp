#include "devservice/modules/Conversations.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimeZone>

#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Companion.h"

namespace pemmo::dev {

namespace {

const char* const kConversationTopics[] = {
    "Northwind renewal prep", "Pricing objections", "Quarter pipeline review", "Follow-up for Contoso",
    "Discovery questions", "Champion map for Fabrikam", "Security review answers", "Demo agenda",
};

QJsonObject conversationMessage(const QString& id, const char* sender, const QString& text, const QDateTime& at) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("sender"), QString::fromLatin1(sender)},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("timestamp"), at.toString(Qt::ISODate)}};
}

QJsonObject seededConversation(int n) {
    const QString id = QStringLiteral("conv-%1").arg(n, 2, 10, QLatin1Char('0'));
    const QString topic = QString::fromUtf8(kConversationTopics[n % 8]);
    // Newest first, an hour apart.
    const QDateTime updated = QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC).addSecs(-3600LL * n);
    QJsonObject conversation{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), n % 11 == 5 ? QString() : QStringLiteral("%1 #%2").arg(topic).arg(n)},
        {QStringLiteral("updated_at"), updated.toString(Qt::ISODate)},
        {QStringLiteral("source"), n % 4 == 3 ? QStringLiteral("assistant_widget") : QStringLiteral("web")},
        {QStringLiteral("messages"),
         QJsonArray{conversationMessage(id + QStringLiteral("-q"), "user", QStringLiteral("Help me with %1.").arg(topic.toLower()),
                                        updated.addSecs(-120)),
                    conversationMessage(id + QStringLiteral("-a"), "assistant",
                                        QStringLiteral("Here is what I found about %1.").arg(topic.toLower()), updated)}},
    };
    if (n % 8 == 3) conversation.insert(QStringLiteral("context_label"), QStringLiteral("Deal room"));
    // Stars as the service has written them over time.
    if (n == 2) conversation.insert(QStringLiteral("is_favorite"), true);
    if (n == 9) conversation.insert(QStringLiteral("is_favorite"), QStringLiteral("YES"));
    if (n == 40) conversation.insert(QStringLiteral("is_favorite"), 1);
    if (n == 12) conversation.insert(QStringLiteral("is_favorite"), false);
    return conversation;
}

qsizetype conversationIndex(const QJsonArray& conversations, const QString& id) {
    for (qsizetype i = 0; i < conversations.size(); ++i)
        if (conversations.at(i).toObject().value(QStringLiteral("id")).toString() == id) return i;
    return -1;
}

} // namespace

ConversationsModule::ConversationsModule(DevService& service) : QObject(&service) {
    setObjectName(QStringLiteral("ConversationsModule"));
    seed();
}

ConversationsModule* ConversationsModule::of(DevService& service) {
    return service.findChild<ConversationsModule*>(QStringLiteral("ConversationsModule"), Qt::FindDirectChildrenOnly);
}

void ConversationsModule::seed() {
    conversations = QJsonArray();
    for (int n = 1; n <= 30; ++n) conversations.append(seededConversation(n));
    conversations.append(seededConversation(30)); // listed again at the top of page 2
    for (int n = 31; n <= 64; ++n) conversations.append(seededConversation(n));
}

void registerConversations(DevService& service) {
    if (!ConversationsModule::of(service)) new ConversationsModule(service);
    auto route = [&service](const char* method, const char* pattern,
                            std::function<Reply(ConversationsModule&, const Request&)> handler) {
        service.route(QString::fromLatin1(method), QString::fromLatin1(pattern), [&service, handler](const Request& request) {
            if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated"));
            const CompanionModule* companion = CompanionModule::of(service);
            if (companion && request.param(QStringLiteral("bot")) != companion->chatbotId)
                return Reply::error(404, QStringLiteral("Chatbot not found"));
            return handler(*ConversationsModule::of(service), request);
        });
    };
    route("GET", "/chatbots/{bot}/conversations/user", [](ConversationsModule& m, const Request& request) {
        const int page = std::max(1, request.queryItem(QStringLiteral("page")).toInt());
        int limit = request.queryItem(QStringLiteral("limit")).toInt();
        if (limit <= 0) limit = 30;
        QJsonArray rows;
        const qsizetype start = qsizetype(page - 1) * limit;
        for (qsizetype i = start; i < std::min<qsizetype>(start + limit, m.conversations.size()); ++i)
            rows.append(m.conversations.at(i));
        return Reply::json(QJsonObject{{QStringLiteral("conversations"), rows},
                                       {QStringLiteral("page"), page},
                                       {QStringLiteral("total"), m.conversations.size()}});
    });
    route("PUT", "/chatbots/{bot}/conversations/{id}", [](ConversationsModule& m, const Request& request) {
        const QString id = request.param(QStringLiteral("id"));
        if (conversationIndex(m.conversations, id) < 0) return Reply::error(404, QStringLiteral("Conversation not found"));
        const QJsonObject body = request.jsonObject();
        QJsonObject changed;
        // Every listing of it changes (the seeded list holds one conversation twice).
        for (qsizetype i = 0; i < m.conversations.size(); ++i) {
            QJsonObject conversation = m.conversations.at(i).toObject();
            if (conversation.value(QStringLiteral("id")).toString() != id) continue;
            for (const char* key : {"is_favorite", "title"})
                if (body.contains(QLatin1String(key))) conversation.insert(QLatin1String(key), body.value(QLatin1String(key)));
            m.conversations.replace(i, conversation);
            changed = conversation;
        }
        return Reply::json(changed);
    });
    route("DELETE", "/chatbots/{bot}/conversations/{id}", [](ConversationsModule& m, const Request& request) {
        const QString id = request.param(QStringLiteral("id"));
        if (conversationIndex(m.conversations, id) < 0) return Reply::error(404, QStringLiteral("Conversation not found"));
        for (qsizetype i = m.conversations.size() - 1; i >= 0; --i)
            if (m.conversations.at(i).toObject().value(QStringLiteral("id")).toString() == id) m.conversations.removeAt(i);
        return Reply::empty();
    });
}

} // namespace pemmo::dev
