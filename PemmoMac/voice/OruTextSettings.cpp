#include "voice/OruTextSettings.h"

#include <QPointer>
#include <QRegularExpression>
#include <utility>

#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

const char* const kTextQueued = "Your text is queued. Oru will message your verified mobile.";
const char* const kTextNotDelivered = "The text was not delivered. Check recent texts for details.";

bool textSettingsFlag(const JSONValue& value) {
    return value.boolValue().value_or(false);
}

} // namespace

OruTextSettings::OruTextSettings(APIClient& api, QObject* parent) : QObject(parent), api_(api) {}

OruTextSettings::~OruTextSettings() = default;

bool OruTextSettings::flag(const char* key) const {
    return textSettingsFlag(config_[key]);
}

QString OruTextSettings::smsNumber() const {
    return config_["sms_number"].stringValue().value_or(QString());
}

QStringList OruTextSettings::verifiedNumbers() const {
    QStringList numbers;
    for (const JSONValue& element : config_["numbers"].arrayValue()) {
        if (!element.isObject() || !textSettingsFlag(element["verified"])) continue;
        if (const QString* number = element["e164"].asString()) numbers << *number;
    }
    return numbers;
}

bool OruTextSettings::canTextMe() const {
    return flag("sms_available") && !smsNumber().isEmpty() && !flag("sms_opted_out") && !busy_;
}

std::optional<QUrl> OruTextSettings::smsURL(const std::optional<QString>& number) {
    // Anchored to the whole text: "$" alone would also accept a trailing newline.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("\\+[1-9][0-9]{6,14}")));
    if (!number || !form.match(*number).hasMatch()) return std::nullopt;
    return QUrl(QStringLiteral("sms:") + *number);
}

bool OruTextSettings::isNotDelivered(const QString& status) {
    return status == QLatin1String("failed") || status == QLatin1String("skipped") ||
           status == QLatin1String("delivery_unknown") || status == QLatin1String("interrupted");
}

void OruTextSettings::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT changed();
}

void OruTextSettings::setError(std::optional<QString> error) {
    if (error_ == error) return;
    error_ = std::move(error);
    Q_EMIT changed();
}

void OruTextSettings::bind(const std::optional<QString>& userId, const std::optional<QString>& workspaceId) {
    const QString identity = userId.value_or(QString()) + u':' + workspaceId.value_or(QString());
    if (identity == identity_) return;
    identity_ = identity;
    revision_ = QUuid::createUuid();
    config_ = JSONValue();
    busy_ = false;
    error_.reset();
    notice_.reset();
    textRequestID_.reset();
    loadID_.reset();
    Q_EMIT changed();
}

void OruTextSettings::preview(JSONValue config, bool busy, std::optional<QString> error, std::optional<QString> notice) {
    config_ = std::move(config);
    busy_ = busy;
    error_ = std::move(error);
    notice_ = std::move(notice);
    Q_EMIT changed();
}

QCoro::Task<JSONValue> OruTextSettings::request(QString method, QString path, std::optional<JSONValue> body,
                                                 QUuid revision, CancellationToken token) {
    if (revision != revision_) throw Cancelled();
    APIClient::Request request(std::move(method), std::move(path));
    if (body) request.withBody(writeJSON(*body), QStringLiteral("application/json"));
    request.timeout = std::chrono::seconds(30);
    request.authenticated = true;
    // After a 401 the session is refreshed only for the binding that asked.
    QPointer<OruTextSettings> weak(this);
    request.isStillAuthorized = [weak, revision]() -> QCoro::Task<bool> { co_return weak && weak->revision_ == revision; };
    auto guard = guardOf(this);
    const APIClient::Reply reply = co_await api_.send(std::move(request), true, token);
    if (!guard || revision_ != revision || token.isCancelled()) throw Cancelled();
    std::optional<JSONValue> json = parseJSON(reply.body);
    if (!json) throw APIError::decoding(QStringLiteral("the reply is not JSON"));
    co_return std::move(*json);
}

QCoro::Task<void> OruTextSettings::load(CancellationToken token) {
    auto guard = guardOf(this);
    const QUuid revision = revision_;
    const QUuid id = QUuid::createUuid();
    loadID_ = id;
    try {
        JSONValue reply = co_await request(QStringLiteral("GET"), QStringLiteral("/oru/phone/settings"), std::nullopt,
                                           revision, token);
        if (!guard || loadID_ != id) co_return;
        config_ = std::move(reply);
        error_.reset();
        Q_EMIT changed();
    } catch (const Cancelled&) {
    } catch (const Failure& failure) {
        if (guard && revision_ == revision && loadID_ == id) setError(failure.localizedDescription());
    }
}

QCoro::Task<bool> OruTextSettings::save(JSONObject patch) {
    if (busy_) co_return false;
    auto guard = guardOf(this);
    const QUuid revision = revision_;
    loadID_.reset();
    busy_ = true;
    error_.reset();
    Q_EMIT changed();
    bool applied = false;
    try {
        JSONValue reply = co_await request(QStringLiteral("PUT"), QStringLiteral("/oru/phone/settings"),
                                           JSONValue(std::move(patch)), revision);
        if (!guard) co_return false;
        config_ = std::move(reply);
        applied = true;
        Q_EMIT changed();
    } catch (const Cancelled&) {
    } catch (const Failure& failure) {
        if (guard && revision_ == revision) setError(failure.localizedDescription());
    }
    if (!guard) co_return false;
    if (revision_ == revision) setBusy(false);
    co_return applied;
}

QCoro::Task<void> OruTextSettings::textMe() {
    if (!canTextMe()) co_return;
    auto guard = guardOf(this);
    const QUuid revision = revision_;
    loadID_.reset();
    busy_ = true;
    error_.reset();
    notice_.reset();
    if (!textRequestID_) textRequestID_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Q_EMIT changed();
    try {
        JSONObject fields;
        fields.insert(QStringLiteral("request_id"), JSONValue(*textRequestID_));
        JSONValue body(std::move(fields));
        const JSONValue reply = co_await request(QStringLiteral("POST"), QStringLiteral("/oru/phone/text-me"),
                                                 std::move(body), revision);
        if (!guard) co_return;
        textRequestID_.reset();
        const QString status = reply["status"].stringValue().value_or(QString());
        notice_ = L10n::string(QString::fromUtf8(isNotDelivered(status) ? kTextNotDelivered : kTextQueued));
        Q_EMIT changed();
        co_await load();
        if (!guard) co_return;
    } catch (const Cancelled&) {
    } catch (const Failure& failure) {
        if (guard && revision_ == revision) setError(failure.localizedDescription());
    }
    if (guard && revision_ == revision) setBusy(false);
}

} // namespace pemmo
