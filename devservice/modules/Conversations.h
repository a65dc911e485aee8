#pragma once
// The development user's past conversations with the assistant:
//
//   GET    "/chatbots/{bot}/conversations/user" ("page", "limit", 30 when absent) → {"conversations",
//          "page", "total"}: `conversations` cut into pages. 404 for another chatbot than the
//          companion module's.
//   PUT    "/chatbots/{bot}/conversations/{id}" {"is_favorite"} or {"title"} → the conversation,
//          changed ("updated_at" is left alone); 404 for an id it does not hold.
//   DELETE "/chatbots/{bot}/conversations/{id}" → 204; 404 for an id it does not hold.
//
// Seeded with 65 entries served as pages of 30, 30 and 5: some starred (written as a bool, "YES"
// and 1), some begun in the assistant widget, each with its messages, and one conversation listed
// at the end of page 1 and again at the start of page 2, as happens when the list moves while a
// person pages through it. All want a bearer token the sign-in module honours; every request stays
// in the service's log.
#include <QJsonArray>
#include <QObject>

namespace pemmo::dev {

class DevService;

class ConversationsModule : public QObject {
    Q_OBJECT

public:
    explicit ConversationsModule(DevService& service);
    static ConversationsModule* of(DevService& service);

    // In list order; a test may replace it.
    QJsonArray conversations;

    void seed();
};

} // namespace pemmo::dev
