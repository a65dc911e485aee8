#include "workspace/WebBridgeMessage.h"

namespace pemmo {

std::optional<bool> WebBridgeMessage::truth(const JSONValue& value) {
    return value.boolValue();
}

std::optional<WebBridgeMessage> WebBridgeMessage::parse(const JSONValue& body) {
    QString type;
    if (body.isObject() && body["type"].isString()) type = *body["type"].stringValue();
    else if (body.isString()) type = *body.stringValue();
    if (type.isEmpty()) return std::nullopt;

    // Members of the wrong kind count as missing; a bare string has none.
    const auto member = [&](const char* name) -> const JSONValue& { return body[name]; };
    const auto text = [&](const char* name) -> std::optional<QString> {
        return body.isObject() && member(name).isString() ? member(name).stringValue() : std::nullopt;
    };
    // A member that is there but of a kind its rule cannot read makes the message malformed: it
    // is dropped rather than read as its default (`"paused": {}` is no pause, `"path": {}` no "/").
    // Null counts as missing.
    const auto malformed = [&](const char* name, bool (JSONValue::*expected)() const) {
        if (!body.isObject()) return false;
        const JSONValue& value = member(name);
        return !value.isNull() && !(value.*expected)();
    };
    const auto truthKind = [&](const char* name) {
        if (!body.isObject()) return false;
        const JSONValue& value = member(name);
        return !value.isNull() && !truth(value).has_value();
    };
    const auto make = [](Kind kind) {
        WebBridgeMessage message;
        message.kind = kind;
        return message;
    };
    const auto whole = [&](Kind kind) {
        WebBridgeMessage message = make(kind);
        message.payload = body;
        return message;
    };

    if (type == QLatin1String("ready")) return make(Kind::ready);
    if (type == QLatin1String("stop")) return make(Kind::stop);
    if (type == QLatin1String("bookmark")) return make(Kind::bookmark);
    if (type == QLatin1String("close")) return make(Kind::close);
    if (type == QLatin1String("appearance")) {
        const auto mode = text("mode");
        if (mode != QLatin1String("light") && mode != QLatin1String("dark")) return std::nullopt;
        WebBridgeMessage message = make(Kind::appearance);
        message.mode = *mode;
        return message;
    }
    if (type == QLatin1String("pause")) {
        if (truthKind("paused")) return std::nullopt;
        WebBridgeMessage message = make(Kind::pause);
        message.paused = body.isObject() ? truth(member("paused")).value_or(true) : true;
        return message;
    }
    if (type == QLatin1String("open_url")) {
        const auto link = text("url");
        if (!link) return std::nullopt;
        const QUrl url(*link, QUrl::StrictMode);
        // The scheme as written: QUrl lower-cases what it parses.
        const QString written = link->left(link->indexOf(u':'));
        if (!url.isValid() || (written != QLatin1String("http") && written != QLatin1String("https"))) return std::nullopt;
        WebBridgeMessage message = make(Kind::openURL);
        message.url = url;
        return message;
    }
    if (type == QLatin1String("navigate")) {
        for (const char* name : {"path", "title", "heading", "record"})
            if (malformed(name, &JSONValue::isString)) return std::nullopt;
        if (truthKind("canGoBack")) return std::nullopt;
        WebBridgeMessage message = make(Kind::navigate);
        message.path = text("path").value_or(QStringLiteral("/"));
        message.title = text("title").value_or(QString());
        message.heading = text("heading");
        message.record = text("record");
        message.canGoBack = body.isObject() ? truth(member("canGoBack")).value_or(false) : false;
        return message;
    }
    // The identifiers the receivers match on are text or nothing.
    if (malformed("request_id", &JSONValue::isString) || malformed("event_id", &JSONValue::isString)) return std::nullopt;
    if (type == QLatin1String("dial") || type == QLatin1String("phone_command") || type == QLatin1String("acquire_media"))
        return whole(Kind::command);
    if (type == QLatin1String("command_result") || type == QLatin1String("data_changed") || type == QLatin1String("domain_event"))
        return whole(Kind::changed);
    if (type == QLatin1String("call_state")) return whole(Kind::callState);
    if (type == QLatin1String("huddle_state")) return whole(Kind::huddleState);
    return std::nullopt;
}

QString WebBridgeMessage::kindName(Kind kind) {
    switch (kind) {
    case Kind::appearance: return QStringLiteral("appearance");
    case Kind::pause: return QStringLiteral("pause");
    case Kind::openURL: return QStringLiteral("openURL");
    case Kind::navigate: return QStringLiteral("navigate");
    case Kind::callState: return QStringLiteral("callState");
    case Kind::huddleState: return QStringLiteral("huddleState");
    case Kind::command: return QStringLiteral("command");
    case Kind::changed: return QStringLiteral("changed");
    case Kind::ready: return QStringLiteral("ready");
    case Kind::stop: return QStringLiteral("stop");
    case Kind::bookmark: return QStringLiteral("bookmark");
    case Kind::close: return QStringLiteral("close");
    }
    return {};
}

} // namespace pemmo
