#pragma once
// What the desktop portal's requests share: the path a request will have (so its Response is
// subscribed before the call goes out, as the portal asks) and a path read from a reply or a result.
#include <QString>

class QDBusConnection;
class QVariant;

namespace pemmo {

// "/org/freedesktop/portal/desktop/request/SENDER/TOKEN": SENDER is the caller's unique name
// without the colon, dots as underscores.
QString portalRequestPath(const QDBusConnection& bus, const QString& token);

// An object path given as one (a reply's handle) or as a string (a result's "session_handle").
QString portalPathOf(const QVariant& value);

} // namespace pemmo
