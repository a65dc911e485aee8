#include "live/Participant.h"

#include <QHashFunctions>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "live/LiveReading.h"

namespace pemmo {

Participant Participant::parse(const JSONValue& json) {
    Participant p;
    p.userId = liveread::string(json, "user_id", QString());
    p.name = liveread::string(json, "name", QString());
    p.email = liveread::string(json, "email", QString());
    p.profileImage = liveread::string(json, "profile_image");
    p.role = liveread::string(json, "role", p.role);
    p.hostDevice = liveread::string(json, "host_device");
    return p;
}

QString RoomAttendee::key() const {
    if (!email.isEmpty()) return u"email:" + email.toLower();
    return u"name:" + name.toLower();
}

QString RoomAttendee::displayName() const {
    if (!name.isEmpty()) return name;
    if (!email.isEmpty()) return email;
    return L10n::string(QStringLiteral("Guest"));
}

std::optional<RoomAttendee> RoomAttendee::parse(const JSONValue& json) {
    const QString name = liveread::string(json, "name", QString());
    const QString email = liveread::string(json, "email", QString());
    if (name.isEmpty() && email.isEmpty()) return std::nullopt;
    RoomAttendee attendee;
    attendee.name = liveread::trimmed(name);
    attendee.email = liveread::trimmed(email).toLower();
    attendee.source = liveread::string(json, "source", attendee.source);
    return attendee;
}

size_t qHash(const RoomAttendee& attendee, size_t seed) noexcept {
    return qHashMulti(seed, attendee.name, attendee.email, attendee.source, attendee.userId.value_or(QString()),
                      attendee.userId.has_value(), attendee.profileImage.value_or(QString()),
                      attendee.profileImage.has_value());
}

} // namespace pemmo
