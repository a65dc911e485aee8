#pragma once
// The session kept between runs: the bearer token, its expiry, the signed-in user and the CSRF
// token. Its written form is the secret store's item; it is never printed (no debug streaming on
// purpose: the token must not reach a log).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "foundation/PemmoUser.h"

namespace pemmo {

struct AuthSession {
    QString accessToken;              // "access_token"
    QDateTime expiresAt;              // "expires_at", UTC
    PemmoUser user;                   // "user"
    std::optional<QString> csrfToken; // "csrf_token"

    bool operator==(const AuthSession&) const = default;

    // The written form: one JSON object; "expires_at" as seconds (fractional) since
    // 2001-01-01T00:00:00Z; "csrf_token" left out when absent.
    QByteArray toData() const;
    JSONValue toJson() const;

    // Reads the written form back. Fails when "access_token" is not a string, "user" not a whole
    // user, or "csrf_token" neither a string nor missing/null. "expires_at" never fails the read:
    // a number is seconds since 2001-01-01T00:00:00Z, a string an ISO-8601 date-time, anything
    // else (or nothing) `now` plus seven days.
    static std::optional<AuthSession> fromData(QByteArrayView data, const QDateTime& now);
    static std::optional<AuthSession> fromJson(const JSONValue& json, const QDateTime& now);
};

// The reference date of stored instants: 2001-01-01T00:00:00Z.
QDateTime sessionReferenceDate();

// How long a restored session without a readable expiry stays valid.
inline constexpr qint64 kStoredSessionDefaultLifetimeSeconds = 604800;

} // namespace pemmo
