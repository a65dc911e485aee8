#pragma once
// The user's settings for texting with the assistant on the development service, for one user:
//
//   GET  "/oru/phone/settings" (bearer) → the settings object: "sms_available", "oru_number",
//        "numbers" [{"e164", "verified"}], "sms_number", "sms_opted_out", "oru_may_text", and
//        "pending_verification" {"code"} while a verification runs.
//   PUT  "/oru/phone/settings" (bearer) with one of "oru_may_text" (flag), "sms_number" (a verified
//        mobile, else 400) or "add_number" (trimmed; blank → 400; appended unverified with a
//        six-digit code) → the whole object.
//   POST "/oru/phone/text-me" (bearer) {"request_id"} → {"status": textStatus}. A "request_id"
//        seen before answers its first reply and texts nothing more.
//   POST "/dev/oru/verify" {"e164"} → the object: the mobile is verified (the VERIFY text from the
//        phone); 404 for a mobile not on the list.
//
// Tests change `settings`, `textStatus` and read `texts` through the members below; delays and
// failures come from the service's faults.
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QStringList>

namespace pemmo::dev {

class DevService;

class OruPhoneModule : public QObject {
    Q_OBJECT

public:
    explicit OruPhoneModule(DevService& service);
    static OruPhoneModule* of(DevService& service);

    // The seeded settings object.
    static QJsonObject seeded();

    QJsonObject settings = seeded();
    // The status the next new text request answers.
    QString textStatus = QStringLiteral("queued");
    // The "request_id" of every text sent, in order (a repeated request adds nothing).
    QStringList texts;
    // The first reply given to each "request_id".
    QMap<QString, QJsonObject> answered;
};

} // namespace pemmo::dev
