#pragma once
// One invited person of a calendar event, as the service sends it. Every field is optional.
#include <QHashFunctions>
#include <QString>
#include <expected>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct PemmoUser;

struct Attendee {
    std::optional<QString> userId;       // "user_id"
    std::optional<QString> email;        // "email"
    std::optional<QString> name;         // "name"
    std::optional<QString> profileImage; // "profile_image"
    std::optional<QString> status;       // "status": the response as the calendar names it
    std::optional<bool> isOrganizer;     // "is_organizer"
    std::optional<bool> isOptional;      // "is_optional"

    bool operator==(const Attendee&) const = default;

    static std::expected<Attendee, QString> fromJson(const JSONValue& json);
    JSONValue toJson() const;

    // The name when not empty, else the e-mail (even an empty one), else the localized "Guest".
    QString displayName() const;
    // The picture to show: the signed-in user's own picture when this attendee is the user, else
    // the attendee's; trimmed, absent when empty.
    std::optional<QString> resolvedProfileImage(const PemmoUser& user) const;
};

size_t qHash(const Attendee& attendee, size_t seed = 0);

// The domain of an e-mail address: the last non-empty piece between "@"s, lower case; absent for
// an empty address or one made only of "@".
std::optional<QString> emailDomain(const QString& email);

} // namespace pemmo
