// notification-probe <kind> <payload-json>: posts one local notification of `kind` ("inbox",
// "huddle", "reminder", "call", "signed_out") built from the payload as the application builds it,
// through the real poster on the session bus, then prints each answer as one JSON line
// {"kind", "action", "user_info"} and exits after the first answer (status 0) or after 10 s
// (status 1). A usage or payload error exits with status 2.
//
// "inbox" takes the inbox item (with its "notification_id"), "huddle" the invitation frame,
// "reminder" the reminder, "call" {"call_id", "name", "number"}, "signed_out" {"reason"}.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "foundation/JSONValue.h"
#include "notify/AmbientNotifier.h"
#include "notify/LocalNotificationContent.h"
#include "notify/NotificationPoster.h"
#include "notify/UserChatMessages.h"
#include "platform/Notifications.h"

namespace {

std::optional<pemmo::NotificationRequest> probeContent(const QString& kind, const pemmo::JSONValue& payload) {
    using namespace pemmo;
    const auto text = [&](const char* key) { return payload[key].stringValue(); };
    if (kind == QLatin1String("inbox")) {
        const std::optional<QString> id = text("notification_id");
        if (!id) return std::nullopt;
        return LocalNotificationContent::inbox(*id, payload, AmbientNotifier::isImportant(payload));
    }
    if (kind == QLatin1String("huddle")) {
        const std::optional<HuddleInvite> invite = HuddleInvite::parse(payload, QDateTime::currentDateTimeUtc());
        if (!invite) return std::nullopt;
        return LocalNotificationContent::huddle(*invite);
    }
    if (kind == QLatin1String("reminder"))
        return LocalNotificationContent::reminder(LocalNotificationContent::reminderId(payload), payload);
    if (kind == QLatin1String("call")) {
        const std::optional<QString> id = text("call_id");
        if (!id) return std::nullopt;
        return LocalNotificationContent::call(*id, text("name"), text("number"));
    }
    if (kind == QLatin1String("signed_out")) return LocalNotificationContent::signedOut(text("reason").value_or(QString()));
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: notification-probe <inbox|huddle|reminder|call|signed_out> <payload-json>\n";
        return 2;
    }
    const std::optional<pemmo::JSONValue> payload = pemmo::parseJSON(args[2].toUtf8());
    const std::optional<pemmo::NotificationRequest> content =
        payload ? probeContent(args[1], *payload) : std::nullopt;
    if (!content) {
        err << "notification-probe: the payload does not make a " << args[1] << " notification\n";
        return 2;
    }

    pemmo::Notifications notifications;
    pemmo::SystemNotificationPoster poster(notifications);
    poster.registerCategories();
    notifications.onResponse = [](const pemmo::NotificationResponse& response) {
        QJsonObject userInfo;
        for (auto it = response.userInfo.cbegin(); it != response.userInfo.cend(); ++it) userInfo.insert(it.key(), it.value());
        const QJsonObject line{{QStringLiteral("kind"), response.userInfo.value(QStringLiteral("kind"))},
                               {QStringLiteral("action"), response.actionIdentifier},
                               {QStringLiteral("user_info"), userInfo}};
        std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    };
    poster.post(content->identifier, *content);
    QTimer::singleShot(10'000, [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}
