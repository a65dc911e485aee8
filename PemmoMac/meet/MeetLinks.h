#pragma once
// The small values and text rules around a Meet room: the room record the service returns
// (MeetLink), the code rules (normalised, display form "AB12-CD34", read out of a typed code or a
// pasted link, the room's web address), a teammate of the invite picker, and the reading and
// checking of typed guest e-mail addresses. Pure functions; no state, no network.
#include <QList>
#include <QString>
#include <optional>

#include "foundation/Environment.h"
#include "foundation/JSONValue.h"

namespace pemmo {

// Upper-cased (full Unicode), letters and digits only, ASCII only. May be empty.
QString normalizeMeetCode(const QString& text);
// The normalised code with "-" after the fourth character when it has exactly 8.
QString displayMeetCode(const QString& text);
// The room's web address: the web application's base with "meet/<display code>".
QString meetURL(const QString& code, const Environment& environment);

struct MeetLink {
    std::optional<QString> eventId;
    QString conversationId;
    QString code; // display form
    std::optional<QString> url;
    std::optional<QString> title;
    QList<QString> sent;
    QList<QString> failed;

    // Absent unless an object with a string "conversation_id".
    static std::optional<MeetLink> parse(const JSONValue& json);
    // The bare 8-character code of a typed code or a link of the web application ("/meet/<code>").
    static std::optional<QString> parseCode(const QString& text);

    friend bool operator==(const MeetLink&, const MeetLink&) = default;
};

struct MeetTeammate {
    QString id;
    QString name;
    QString email;
    std::optional<QString> title;
    std::optional<QString> profileImage;
    bool online = false;

    static std::optional<MeetTeammate> parse(const JSONValue& json);
    friend bool operator==(const MeetTeammate&, const MeetTeammate&) = default;
};

// Cut at ",", ";" and every white-space character; empty pieces dropped.
QList<QString> splitGuestEmails(const QString& text);

struct GuestEmails {
    QList<QString> valid;   // lower-cased, first occurrence only
    QList<QString> invalid; // trimmed, in the case first typed
};
GuestEmails parseGuestEmails(const QList<QString>& pieces);
// A plain address: local part and domain of the usual ASCII shapes (see the rules in the source).
bool isValidEmail(const QString& address);

} // namespace pemmo
