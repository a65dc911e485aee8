#pragma once
// A link of the application's own scheme ("pemmo://meeting?id=…", "pemmo://dialer?contact_id=…")
// read into what it names: the destination (the host), the record it points at, the workspace
// and user it was made for, the call's context, a handoff token and a capture method.
//
// The reader is strict, because the links arrive from browsers, notifications and other
// programs: a wrong scheme, an unknown host, a user or password, a path, a repeated query item, an
// identifier that could escape a path (a "/" or "\", a control character, more than 200
// characters) or a handoff that is no UUID makes the whole link invalid. Call-context values
// that fail their check (over 200 characters, a control character) are dropped alone. Lengths
// count user-perceived characters; control characters are those of categories Cc and Cf (which
// takes in U+200B and U+FEFF). Other query items are ignored. Pure and thread-safe.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "meetings/CaptureMethod.h"

namespace pemmo {

struct CompanionLink {
    enum class Destination { open, meeting, task, oru, search, listen, cockpit, dialer, meet };

    Destination destination = Destination::open;
    std::optional<QString> id;
    std::optional<QString> workspace;
    std::optional<QString> user;
    QMap<QString, QString> callContext;
    std::optional<QString> handoff;
    std::optional<CaptureMethod> method;

    bool operator==(const CompanionLink&) const = default;

    static std::optional<CompanionLink> parse(const QUrl& url);
    // The host as it stands in a link's text ("OPEN" in "pemmo://u@OPEN:1/?x"), escapes and
    // letter case kept; none without an authority. A URL reads its host in lower case, so where a
    // link arrives as text the destination is matched on this (see ApplicationEvents).
    static std::optional<QString> writtenHost(const QString& text);

    // "open", "meeting", … and back (exact, letter case counts).
    static QString rawValue(Destination destination);
    static std::optional<Destination> destinationFrom(const QString& raw);
    // "contact_id", "accountId", "enrollmentId", "opportunityId", "taskId", "queueItemId",
    // "sessionId", "intent", "name".
    static const QStringList& callContextKeys();

    static constexpr int kValueLimit = 200;
    // Not empty, at most 200 characters, no "/" or "\", no control character.
    static bool isSafeIdentifier(const QString& value);
    static bool containsControlCharacter(const QString& value);
    // User-perceived characters (grapheme clusters).
    static int characterCount(const QString& value);
};

} // namespace pemmo
