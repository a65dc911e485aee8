#include "foundation/AuthSession.h"

#include <QTimeZone>
#include <cmath>

#include "foundation/Formatting.h"

namespace pemmo {

namespace {

// Seconds since the reference date → instant (millisecond precision); absent for values that
// no QDateTime can hold (checked before any conversion to an integer).
std::optional<QDateTime> fromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double ms = std::round(seconds * 1000.0);
    // About ±290 million years: far inside qint64 and QDateTime's range.
    if (std::fabs(ms) > 9.0e18 / 1000.0) return std::nullopt;
    return sessionReferenceDate().addMSecs(static_cast<qint64>(ms));
}

} // namespace

QDateTime sessionReferenceDate() {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}

JSONValue AuthSession::toJson() const {
    JSONValue::Object members;
    members.insert(QStringLiteral("access_token"), accessToken);
    members.insert(QStringLiteral("expires_at"), double(sessionReferenceDate().msecsTo(expiresAt)) / 1000.0);
    members.insert(QStringLiteral("user"), user.toJson());
    if (csrfToken) members.insert(QStringLiteral("csrf_token"), *csrfToken);
    return JSONValue(std::move(members));
}

QByteArray AuthSession::toData() const {
    return writeJSON(toJson());
}

std::optional<AuthSession> AuthSession::fromJson(const JSONValue& json, const QDateTime& now) {
    if (!json.isObject()) return std::nullopt;
    auto token = json["access_token"].stringValue();
    if (!token) return std::nullopt;
    auto user = PemmoUser::fromJson(json["user"]);
    if (!user) return std::nullopt;

    AuthSession session;
    session.accessToken = *token;
    session.user = std::move(*user);

    const JSONValue& csrf = json["csrf_token"];
    if (auto text = csrf.stringValue()) {
        session.csrfToken = *text;
    } else if (!csrf.isNull()) {
        return std::nullopt;
    }

    const JSONValue& expiry = json["expires_at"];
    std::optional<QDateTime> expiresAt;
    if (auto seconds = expiry.asNumber()) {
        expiresAt = fromReferenceSeconds(*seconds);
    } else if (auto text = expiry.stringValue()) {
        expiresAt = parseISODate(*text);
    }
    session.expiresAt = expiresAt ? expiresAt->toUTC() : now.toUTC().addSecs(kStoredSessionDefaultLifetimeSeconds);
    return session;
}

std::optional<AuthSession> AuthSession::fromData(QByteArrayView data, const QDateTime& now) {
    auto json = parseJSON(data);
    if (!json) return std::nullopt;
    return fromJson(*json, now);
}

} // namespace pemmo
