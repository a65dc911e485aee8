#include "meet/MeetLinks.h"

#include <QSet>
#include <QUrl>

namespace pemmo {

namespace {

std::optional<QString> linkText(const JSONValue& value) {
    if (const QString* text = value.asString()) return *text;
    return std::nullopt;
}

QList<QString> linkTexts(const JSONValue& value) {
    QList<QString> list;
    if (!value.isArray()) return list;
    for (const JSONValue& element : value.arrayValue())
        if (const QString* text = element.asString()) list.append(*text);
    return list;
}

bool isAsciiAlnum(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

} // namespace

QString normalizeMeetCode(const QString& text) {
    QString out;
    for (char32_t c : text.toUpper().toUcs4()) {
        // Letters and digits only, then ASCII only: together, ASCII letters and digits.
        if (isAsciiAlnum(c)) out.append(QChar(char16_t(c)));
    }
    return out;
}

QString displayMeetCode(const QString& text) {
    const QString code = normalizeMeetCode(text);
    return code.size() == 8 ? code.left(4) + u'-' + code.mid(4) : code;
}

QString meetURL(const QString& code, const Environment& environment) {
    QUrl base = environment.appBase;
    QString path = base.path();
    if (!path.endsWith(u'/')) path.append(u'/');
    base.setPath(path + QStringLiteral("meet/") + displayMeetCode(code));
    return base.toString();
}

std::optional<MeetLink> MeetLink::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto conversation = linkText(json["conversation_id"]);
    if (!conversation) return std::nullopt;
    MeetLink link;
    link.eventId = linkText(json["event_id"]);
    link.conversationId = *conversation;
    link.code = displayMeetCode(linkText(json["code"]).value_or(QString()));
    link.url = linkText(json["url"]);
    link.title = linkText(json["title"]);
    link.sent = linkTexts(json["sent"]);
    link.failed = linkTexts(json["failed"]);
    return link;
}

std::optional<QString> MeetLink::parseCode(const QString& text) {
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty() && url.host().contains(QLatin1String("pemmo"), Qt::CaseInsensitive) &&
        url.path().startsWith(QLatin1String("/meet/"))) {
        const QStringList pieces = url.path().split(u'/', Qt::SkipEmptyParts);
        const QString code = pieces.isEmpty() ? QString() : normalizeMeetCode(pieces.last());
        if (code.size() == 8) return code;
        return std::nullopt;
    }
    const QString code = normalizeMeetCode(trimmed);
    if (code.size() == 8) return code;
    return std::nullopt;
}

std::optional<MeetTeammate> MeetTeammate::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto id = linkText(json["user_id"]);
    if (!id) id = linkText(json["id"]);
    if (!id) return std::nullopt;
    MeetTeammate t;
    t.id = *id;
    t.name = linkText(json["name"])
                 .value_or(linkText(json["full_name"]).value_or(linkText(json["email"]).value_or(*id)));
    t.email = linkText(json["email"]).value_or(QString());
    t.title = linkText(json["job_title"]);
    if (!t.title) t.title = linkText(json["title"]);
    t.profileImage = linkText(json["profile_image"]);
    return t;
}

QList<QString> splitGuestEmails(const QString& text) {
    QList<QString> pieces;
    QString current;
    for (QChar c : text) {
        if (c == u',' || c == u';' || c.isSpace()) {
            if (!current.isEmpty()) pieces.append(std::exchange(current, QString()));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) pieces.append(current);
    return pieces;
}

GuestEmails parseGuestEmails(const QList<QString>& pieces) {
    GuestEmails result;
    QSet<QString> seen;
    for (const QString& piece : pieces) {
        const QString trimmed = piece.trimmed();
        if (trimmed.isEmpty()) continue;
        const QString lower = trimmed.toLower();
        if (seen.contains(lower)) continue;
        seen.insert(lower);
        if (isValidEmail(lower)) result.valid.append(lower);
        else result.invalid.append(trimmed);
    }
    return result;
}

bool isValidEmail(const QString& address) {
    // Counted as the user sees them: surrogate pairs are one character.
    const QList<uint> scalars = address.toUcs4();
    if (scalars.size() > 254) return false;
    const QStringList parts = address.split(u'@', Qt::KeepEmptyParts);
    if (parts.size() != 2) return false;
    const QList<uint> local = parts[0].toUcs4();
    if (local.isEmpty() || local.size() > 64) return false;
    if (parts[0].startsWith(u'.') || parts[0].endsWith(u'.') || parts[0].contains(QLatin1String(".."))) return false;
    static const QString localSpecials = QStringLiteral(".!#$%&'*+-/=?^_`{|}~");
    for (uint c : local) {
        if (isAsciiAlnum(c)) continue;
        if (c < 128 && localSpecials.contains(QChar(char16_t(c)))) continue;
        return false;
    }
    const QStringList labels = parts[1].split(u'.', Qt::KeepEmptyParts);
    if (labels.size() < 2) return false;
    for (const QString& label : labels) {
        const QList<uint> chars = label.toUcs4();
        if (chars.isEmpty() || chars.size() > 63) return false;
        if (label.startsWith(u'-') || label.endsWith(u'-')) return false;
        for (uint c : chars)
            if (!isAsciiAlnum(c) && c != U'-') return false;
    }
    return true;
}

} // namespace pemmo
