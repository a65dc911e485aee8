#include "foundation/PemmoUser.h"

namespace pemmo {

namespace {

// A required text member, or absent when missing or not a string.
std::optional<QString> requiredText(const JSONValue& json, const char* key) {
    return json[key].stringValue();
}

// An optional text member: `ok` turns false when it holds something other than a string or null.
std::optional<QString> optionalText(const JSONValue& json, const char* key, bool& ok) {
    const JSONValue& value = json[key];
    if (value.isNull()) return std::nullopt;
    if (auto text = value.stringValue()) return text;
    ok = false;
    return std::nullopt;
}

} // namespace

QString PemmoUser::firstName() const {
    const auto pieces = name.split(u' ', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? name : pieces.first();
}

std::optional<PemmoUser> PemmoUser::fromJson(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto userId = requiredText(json, "user_id");
    auto name = requiredText(json, "name");
    auto email = requiredText(json, "email");
    if (!userId || !name || !email) return std::nullopt;
    bool ok = true;
    PemmoUser user;
    user.userId = *userId;
    user.name = *name;
    user.email = *email;
    user.profileImage = optionalText(json, "profile_image", ok);
    user.jobTitle = optionalText(json, "job_title", ok);
    user.company = optionalText(json, "company", ok);
    user.currentWorkspaceId = optionalText(json, "current_workspace_id", ok);
    if (!ok) return std::nullopt;
    return user;
}

JSONValue PemmoUser::toJson() const {
    JSONValue::Object members;
    members.insert(QStringLiteral("user_id"), userId);
    members.insert(QStringLiteral("name"), name);
    members.insert(QStringLiteral("email"), email);
    if (profileImage) members.insert(QStringLiteral("profile_image"), *profileImage);
    if (jobTitle) members.insert(QStringLiteral("job_title"), *jobTitle);
    if (company) members.insert(QStringLiteral("company"), *company);
    if (currentWorkspaceId) members.insert(QStringLiteral("current_workspace_id"), *currentWorkspaceId);
    return JSONValue(std::move(members));
}

} // namespace pemmo
