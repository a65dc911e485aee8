#pragma once
// People of a live session: the members of the session itself (Participant) and the entries of
// the meeting room's roster (RoomAttendee).
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pemmo {

class JSONValue;

// A member of the live session.
struct Participant {
    QString userId;                      // "user_id"
    QString name;                        // "name"
    QString email;                       // "email"
    std::optional<QString> profileImage; // "profile_image": the picture's address
    QString role = QStringLiteral("viewer"); // "role"
    std::optional<QString> hostDevice;   // "host_device"

    // The user identifier immediately followed by the role: one person may be in a session twice
    // (as host on one device and viewer on another).
    QString id() const { return userId + role; }

    // Never fails: any value gives a participant, with the defaults above for whatever is missing
    // or not a string (a value that is not an object gives every default).
    static Participant parse(const JSONValue& json);

    bool operator==(const Participant&) const = default;
};

// An entry of the meeting room's roster.
struct RoomAttendee {
    QString name;                        // "name", trimmed
    QString email;                       // "email", trimmed and lower-cased
    QString source = QStringLiteral("meeting"); // "source"
    std::optional<QString> userId;       // filled by the holder, never read from the service
    std::optional<QString> profileImage; // likewise

    // "email:" and the lower-cased email when there is one, else "name:" and the lower-cased name.
    QString key() const;
    QString id() const { return key(); }
    // The name, else the email, else the localized "Guest".
    QString displayName() const;

    // Needs a name or an email that is non-empty as sent (before trimming): an entry whose name is
    // only spaces is kept with an empty name.
    static std::optional<RoomAttendee> parse(const JSONValue& json);

    bool operator==(const RoomAttendee&) const = default;
};

size_t qHash(const RoomAttendee& attendee, size_t seed = 0) noexcept;

} // namespace pemmo
