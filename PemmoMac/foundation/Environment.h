#pragma once
// The deployment of the service the application talks to, chosen once at start-up from the
// defaults key "pemmo.environment", and the texts by which the application names itself to it.
#include <QString>
#include <QUrl>

namespace pemmo {

class UserDefaults;

struct Environment {
    QString name; // "production" or "development"
    QUrl apiBase; // REST: scheme, host and port, no path
    QUrl wsBase;  // realtime channels
    QUrl appBase; // the web application

    bool operator==(const Environment&) const = default;

    // The production service (hosts are build settings) and the local development server
    // (REST on 8000, WebSocket on 8001, web application on 5173). Created once, read-only.
    static const Environment& production();
    static const Environment& development();
    // "development" exactly (case-sensitive) selects development; anything else, or no value,
    // production. Reads the key anew on each call; the application calls it once at start-up.
    static Environment current(const UserDefaults& defaults);
};

inline constexpr auto kEnvironmentDefaultsKey = "pemmo.environment";

// The client headers every REST request carries (set on the REST session, not per request).
inline constexpr auto kClientHeaderName = "X-Pemmo-Client";
inline constexpr auto kClientHeaderValue = "mac";

// The application version from the build, or "dev" when the build names none.
const QString& appVersion();
// "PemmoMac/<appVersion> (Linux; <operating system name and version>)": the product token is the
// client's name as the service knows it; the comment names the system it really runs on.
const QString& userAgent();

} // namespace pemmo
