#pragma once
// A message a hosted page posted through the page bridge, parsed. Parsing is pure: it reads the
// body the page posted (an object with a string "type", or a bare string taken as the type of a
// message without members) and either builds one case or gives nothing. Whether a message is heard
// at all (its view, its origin) is decided before parsing, by acceptBridgeMessage. A member the
// page sent with the wrong kind ("paused": {}, "path": 5, "request_id": []) drops the message: it is
// never coerced to a default. A missing or null member takes its default.
#include <QString>
#include <QUrl>
#include <optional>

#include "foundation/JSONValue.h"

namespace pemmo {

struct WebBridgeMessage {
    enum class Kind { appearance, pause, openURL, navigate, callState, huddleState, command, changed, ready, stop, bookmark, close };

    Kind kind = Kind::ready;
    QString mode;                   // appearance: "light" or "dark"
    bool paused = false;            // pause
    QUrl url;                       // openURL: http or https
    QString path;                   // navigate
    QString title;                  // navigate
    std::optional<QString> heading; // navigate
    std::optional<QString> record;  // navigate
    bool canGoBack = false;         // navigate
    JSONValue payload;              // callState, huddleState, command, changed: the whole message

    // The message of a posted body; absent for an unknown or missing type or a failed rule.
    static std::optional<WebBridgeMessage> parse(const JSONValue& body);
    // The case's name ("openURL", "navigate", ...), for logs and reports.
    static QString kindName(Kind kind);

    // The bridge's truth rule: a boolean is itself, a number is true unless zero, a string is true
    // when its lower-case form is "true", "1" or "yes"; absent for any other kind.
    static std::optional<bool> truth(const JSONValue& value);

    bool operator==(const WebBridgeMessage&) const = default;
};

} // namespace pemmo
