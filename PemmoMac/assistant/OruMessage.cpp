#include "assistant/OruMessage.h"

#include <QLatin1String>
#include <cmath>
#include <limits>

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"

namespace pemmo {

namespace {

// A stored count: a number, or a text that is exactly a decimal number (no blanks around it),
// truncated toward zero. Anything else, and values no 64-bit integer holds, read as 0.
qint64 storedMessageCount(const JSONValue& value) {
    double number = 0;
    if (const std::optional<double> n = value.asNumber()) {
        number = *n;
    } else if (const QString* text = value.asString()) {
        if (text->isEmpty()) return 0;
        for (const QChar c : *text)
            if (c.isSpace()) return 0;
        bool ok = false;
        number = text->toDouble(&ok);
        if (!ok) return 0;
    } else {
        return 0;
    }
    if (!std::isfinite(number)) return 0;
    const double truncated = std::trunc(number);
    // 2^63 itself is outside the range; every double below it converts exactly.
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0) return 0;
    return static_cast<qint64>(truncated);
}

std::optional<OruAttachment> storedMessageAttachment(const JSONValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QString* name = value["name"].asString();
    const QString* kind = value["kind"].asString();
    if (!name || !kind) return std::nullopt;
    OruAttachment attachment;
    attachment.id = QUuid::createUuid();
    attachment.name = *name;
    attachment.kind = *kind;
    attachment.mediaType = value["media_type"].stringValue().value_or(QString());
    attachment.size = storedMessageCount(value["size"]);
    attachment.slideCount = storedMessageCount(value["slide_count"]);
    return attachment;
}

} // namespace

std::optional<OruMessage> OruMessage::fromStored(const JSONValue& value, const QUrl& appBase,
                                                 const QDateTime& now) {
    std::vector<OruAttachment> attachments;
    if (const JSONValue::Array* stored = value["attachments"].asArray()) {
        for (const JSONValue& element : *stored)
            if (std::optional<OruAttachment> attachment = storedMessageAttachment(element))
                attachments.push_back(std::move(*attachment));
    }
    const QString* text = value.isObject() ? value["text"].asString() : nullptr;
    if (!text && attachments.empty()) return std::nullopt;

    OruMessage message;
    message.id = QUuid::createUuid();
    message.role = value["sender"].asString() && *value["sender"].asString() == QLatin1String("user")
                       ? QStringLiteral("user")
                       : QStringLiteral("assistant");
    message.text = text ? *text : QString();
    message.attachments = std::move(attachments);
    message.savedID = value["id"].stringValue();
    message.timestamp = parseISODate(value["timestamp"].stringValue()).value_or(now);
    message.trace = OruTraceStep::parseList(value["tool_trace"]);
    if (const QString* mode = value["persona_mode"].asString()) message.persona = OruPersona::fromRawValue(*mode);
    if (const JSONValue::Array* actions = value["client_actions"].asArray())
        message.actions = OruClientAction::parseList(*actions, appBase);
    return message;
}

} // namespace pemmo
