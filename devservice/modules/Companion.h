#pragma once
// The workspace companion's set-up, quick actions and morning brief on the development service:
//
//   GET "/auth/native/companion" (bearer) → {"workspace_id": the request's workspace (its
//       workspace header, else the user's current one, null without one), "student", "oru_chatbot_id"}.
//   GET "/chatbots/{id}" → {"chatbot": {"id", "name", "config": {"quickActions": [...]}}} with the
//       seeded quick actions for the seeded chatbot; 404 for another id.
//   GET "/oru-memory/morning-brief/preview" → the seeded brief; 404 while it is seeded off.
// Tests change the seeded values through the module's fields.
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>

namespace pemmo::dev {

class DevService;

class CompanionModule : public QObject {
    Q_OBJECT

public:
    explicit CompanionModule(DevService& service);
    static CompanionModule* of(DevService& service);

    bool student = false;
    QString chatbotId = QStringLiteral("oru-dev");
    // Replaces the reply's workspace when set (a workspace other than the request's).
    std::optional<QString> workspaceOverride;
    QJsonArray quickActions;
    QJsonObject brief;
    bool briefAvailable = true;
};

} // namespace pemmo::dev
