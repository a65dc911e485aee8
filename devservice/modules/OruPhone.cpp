#include "OruPhone.h"

#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>

#include "Auth.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QJsonArray::iterator oruPhoneFind(QJsonArray& numbers, const QString& e164) {
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        if ((*it).toObject().value(QStringLiteral("e164")).toString() == e164) return it;
    }
    return numbers.end();
}

} // namespace

QJsonObject OruPhoneModule::seeded() {
    return QJsonObject{
        {QStringLiteral("sms_available"), true},
        {QStringLiteral("oru_number"), QStringLiteral("+15551230000")},
        {QStringLiteral("numbers"),
         QJsonArray{QJsonObject{{QStringLiteral("e164"), QStringLiteral("+15550001111")}, {QStringLiteral("verified"), true}}}},
        {QStringLiteral("sms_number"), QString()},
        {QStringLiteral("sms_opted_out"), false},
        {QStringLiteral("oru_may_text"), false},
    };
}

OruPhoneModule::OruPhoneModule(DevService& service) : QObject(&service) {
    setObjectName(QStringLiteral("OruPhoneModule"));
    QPointer<OruPhoneModule> self(this);
    const QString path = QStringLiteral("/oru/phone/settings");
    service.route(QStringLiteral("GET"), path, [self, &service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated"));
        if (!self) return Reply::error(500, QStringLiteral("gone"));
        return Reply::json(self->settings);
    });
    service.route(QStringLiteral("PUT"), path, [self, &service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated"));
        if (!self) return Reply::error(500, QStringLiteral("gone"));
        const QJsonObject body = request.jsonObject();
        QJsonObject& settings = self->settings;
        if (body.value(QStringLiteral("oru_may_text")).isBool()) {
            settings.insert(QStringLiteral("oru_may_text"), body.value(QStringLiteral("oru_may_text")).toBool());
        } else if (body.value(QStringLiteral("sms_number")).isString()) {
            const QString number = body.value(QStringLiteral("sms_number")).toString();
            QJsonArray numbers = settings.value(QStringLiteral("numbers")).toArray();
            const auto it = oruPhoneFind(numbers, number);
            if (it == numbers.end() || !(*it).toObject().value(QStringLiteral("verified")).toBool())
                return Reply::error(400, QStringLiteral("Choose a verified mobile"));
            settings.insert(QStringLiteral("sms_number"), number);
        } else if (body.value(QStringLiteral("add_number")).isString()) {
            const QString number = body.value(QStringLiteral("add_number")).toString().trimmed();
            if (number.isEmpty()) return Reply::error(400, QStringLiteral("Enter a mobile number"));
            QJsonArray numbers = settings.value(QStringLiteral("numbers")).toArray();
            if (oruPhoneFind(numbers, number) == numbers.end()) {
                numbers.append(QJsonObject{{QStringLiteral("e164"), number}, {QStringLiteral("verified"), false}});
                settings.insert(QStringLiteral("numbers"), numbers);
            }
            const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
            settings.insert(QStringLiteral("pending_verification"),
                            QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("e164"), number}});
        } else {
            return Reply::error(400, QStringLiteral("oru_may_text, sms_number or add_number is required"));
        }
        return Reply::json(settings);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/oru/phone/text-me"), [self, &service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated"));
        if (!self) return Reply::error(500, QStringLiteral("gone"));
        const QString id = request.jsonObject().value(QStringLiteral("request_id")).toString();
        if (id.isEmpty()) return Reply::error(400, QStringLiteral("request_id is required"));
        if (const auto it = self->answered.constFind(id); it != self->answered.constEnd()) return Reply::json(*it);
        const QJsonObject reply{{QStringLiteral("status"), self->textStatus}};
        self->answered.insert(id, reply);
        self->texts.append(id);
        return Reply::json(reply);
    });
    service.route(QStringLiteral("POST"), QStringLiteral("/dev/oru/verify"), [self](const Request& request) {
        if (!self) return Reply::error(500, QStringLiteral("gone"));
        const QString number = request.jsonObject().value(QStringLiteral("e164")).toString();
        QJsonObject& settings = self->settings;
        QJsonArray numbers = settings.value(QStringLiteral("numbers")).toArray();
        const auto it = oruPhoneFind(numbers, number);
        if (number.isEmpty() || it == numbers.end()) return Reply::error(404, QStringLiteral("No such mobile"));
        *it = QJsonObject{{QStringLiteral("e164"), number}, {QStringLiteral("verified"), true}};
        settings.insert(QStringLiteral("numbers"), numbers);
        if (settings.value(QStringLiteral("pending_verification")).toObject().value(QStringLiteral("e164")).toString() == number)
            settings.remove(QStringLiteral("pending_verification"));
        return Reply::json(settings);
    });
}

OruPhoneModule* OruPhoneModule::of(DevService& service) {
    return service.findChild<OruPhoneModule*>(QStringLiteral("OruPhoneModule"), Qt::FindDirectChildrenOnly);
}

void registerOruPhone(DevService& service) {
    if (!OruPhoneModule::of(service)) new OruPhoneModule(service);
}

} // namespace pemmo::dev
