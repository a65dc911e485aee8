#pragma once
// The signed-in user's chat state on the development service.
//
//   GET   "/chat/me/status" (bearer) → {"status": {...}, "effective": null}: the stored status
//         ({"presence": "active"} until changed).
//   PATCH "/chat/me/status" (bearer) {"presence"?, "custom_status"?, "dnd_until"?} → the new
//         status; only the members given change it, null clears one.
//   GET   "/chat/unread-count" (bearer) → {"unread_count": n}.
//
// A test can script either GET's answer (any JSON value or a status code) and read the PATCH
// bodies received.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <optional>

namespace pemmo::dev {

class DevService;

class ChatModule : public QObject {
    Q_OBJECT

public:
    explicit ChatModule(DevService& service);
    static ChatModule* of(DevService& service);

    QJsonObject status{{QStringLiteral("presence"), QStringLiteral("active")}};
    qint64 unreadCount = 0;

    // ---- Scripted answers, in place of the stored state.
    std::optional<QJsonValue> statusAnswer;
    std::optional<QJsonValue> unreadAnswer;
    // Answer both GETs with this status code instead.
    std::optional<int> failWith;
    // Refuse a PATCH with this status code (the body is still recorded, the status unchanged).
    std::optional<int> patchFailWith;

    const QList<QJsonObject>& patches() const { return patches_; }
    int statusRequests() const { return statusRequests_; }
    int unreadRequests() const { return unreadRequests_; }

private:
    DevService& service_;
    QList<QJsonObject> patches_;
    int statusRequests_ = 0;
    int unreadRequests_ = 0;
};

void registerChat(DevService& service);

} // namespace pemmo::dev
