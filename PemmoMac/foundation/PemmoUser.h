#pragma once
// The signed-in user, as the service describes them and as the stored session keeps them.
#include <QString>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct PemmoUser {
    QString userId;                           // "user_id"
    QString name;                             // "name"
    QString email;                            // "email"
    std::optional<QString> profileImage;      // "profile_image": the picture's URL text
    std::optional<QString> jobTitle;          // "job_title"
    std::optional<QString> company;           // "company"
    std::optional<QString> currentWorkspaceId; // "current_workspace_id"

    bool operator==(const PemmoUser&) const = default;

    // The first word of the name (split at spaces only); the whole name when it has no word.
    QString firstName() const;

    // The three required keys must be strings; an optional key that is missing or null is
    // absent, and of any other type fails the read.
    static std::optional<PemmoUser> fromJson(const JSONValue& json);
    // The required keys always, the optional ones only when present (never null).
    JSONValue toJson() const;
};

} // namespace pemmo
