#include "records/Attendee.h"

#include "foundation/L10n.h"
#include "foundation/PemmoUser.h"
#include "records/RecordFields.h"

namespace pemmo {

std::expected<Attendee, QString> Attendee::fromJson(const JSONValue& json) {
    recordfields::StrictReader read(json, "Attendee");
    Attendee attendee;
    attendee.userId = read.text("user_id");
    attendee.email = read.text("email");
    attendee.name = read.text("name");
    attendee.profileImage = read.text("profile_image");
    attendee.status = read.text("status");
    attendee.isOrganizer = read.flag("is_organizer");
    attendee.isOptional = read.flag("is_optional");
    return read.finish(std::move(attendee));
}

JSONValue Attendee::toJson() const {
    JSONObject object;
    recordfields::put(object, "user_id", userId);
    recordfields::put(object, "email", email);
    recordfields::put(object, "name", name);
    recordfields::put(object, "profile_image", profileImage);
    recordfields::put(object, "status", status);
    recordfields::put(object, "is_organizer", isOrganizer);
    recordfields::put(object, "is_optional", isOptional);
    return JSONValue(std::move(object));
}

QString Attendee::displayName() const {
    if (name && !name->isEmpty()) return *name;
    if (email) return *email;
    return L10n::string(QStringLiteral("Guest"));
}

std::optional<QString> Attendee::resolvedProfileImage(const PemmoUser& user) const {
    bool isUser = false;
    const QString ownId = userId.value_or(QString()).trimmed();
    const QString ownEmail = email.value_or(QString()).trimmed();
    if (!ownId.isEmpty()) {
        isUser = ownId == user.userId.trimmed();
    } else if (!ownEmail.isEmpty()) {
        const QString userEmail = user.email.trimmed();
        isUser = !userEmail.isEmpty() && ownEmail.toLower() == userEmail.toLower();
    }
    if (isUser) {
        const QString picture = user.profileImage.value_or(QString()).trimmed();
        if (!picture.isEmpty()) return picture;
    }
    const QString picture = profileImage.value_or(QString()).trimmed();
    if (!picture.isEmpty()) return picture;
    return std::nullopt;
}

size_t qHash(const Attendee& a, size_t seed) {
    const auto text = [](const std::optional<QString>& v) { return v ? qHash(*v) ^ 0x9e37u : size_t(0); };
    const auto flag = [](const std::optional<bool>& v) { return v ? size_t(*v ? 2 : 1) : size_t(0); };
    return qHashMulti(seed, text(a.userId), text(a.email), text(a.name), text(a.profileImage), text(a.status),
                      flag(a.isOrganizer), flag(a.isOptional));
}

std::optional<QString> emailDomain(const QString& email) {
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    return pieces.last().toLower();
}

} // namespace pemmo
