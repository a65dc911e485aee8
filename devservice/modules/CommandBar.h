#pragma once
// What the command bar asks of the development service (every route bearer-checked, 401 without):
//   GET  "/chat/channels" → {"channels": [{"id", "name"}]}: general, sales and design.
//   POST "/chat/conversations/{id}/messages" {"message", "message_type": "text"} → 201
//        {"message_id"}; 404 for an unknown conversation; 422 without a message text.
//   GET  "/extension/check-duplicate" ("website" or "name") → {"exists", "account"}: a stored
//        account whose name equals the name ignoring case, or whose domain is the website's host.
//   POST "/extension/enrich" {"source", "website" | "name"} → {"enrichment_data": {"name",
//        "domain"}}.
//   POST "/extension/import-account" {"source", "name", "website"?, "enrichment_data"?} →
//        {"created", "account": {"account_id", "name"}}; the account is kept, and a known name
//        gives "created": false with the stored account.
//   GET  "/search" (q, types, limit) → {"results": {type: [{"id", "type", "title", "subtitle"}]}}:
//        seeded records whose title contains q (ignoring case), at most limit per asked type.
//   GET  "/users/recent-views" → {"items": [{"entity_type", "entity_id", "title", "subtitle"}]}.
// Posted messages and imported accounts are kept for tests; faults and delays come from the
// service's own.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>

namespace pemmo::dev {

class DevService;
struct Reply;

class CommandBarModule : public QObject {
    Q_OBJECT

public:
    explicit CommandBarModule(DevService& service);
    static CommandBarModule* of(DevService& service);

    QJsonArray channels;
    QList<QJsonObject> accounts; // {"account_id", "name", "domain"}
    QJsonObject records;         // type → array of records
    QJsonArray recentViews;

    struct Posted {
        QString conversationID;
        QJsonObject body;
    };
    const QList<Posted>& posted() const { return posted_; }
    const QList<QJsonObject>& imports() const { return imports_; }

    // Chat posts and the record search are served once for the whole service, by the workspace
    // companion's routes, which ask the command bar's seeds here.
    bool hasChannel(const QString& id) const;
    Reply postToChannel(const QString& id, const QJsonObject& body);
    QJsonArray searchRecords(const QString& type, const QString& q) const;

private:
    DevService& service_;
    QList<Posted> posted_;
    QList<QJsonObject> imports_;
    int nextID_ = 1;
};

} // namespace pemmo::dev
