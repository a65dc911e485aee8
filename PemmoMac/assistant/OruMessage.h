#pragma once
// One message of a conversation with the assistant: a question the user asked or a reply with its
// persona, tool steps and proposed actions. Also read back from a stored conversation when the
// user reopens one.
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>

#include "assistant/OruAttachment.h"
#include "assistant/OruClientAction.h"
#include "assistant/OruPersona.h"
#include "assistant/OruTraceStep.h"

namespace pemmo {

class JSONValue;

struct OruMessage {
    QUuid id;
    QString role;                       // "user" or "assistant"
    QString text;                       // replies: markdown, tidied
    std::vector<OruAttachment> attachments; // held without their bytes
    QDateTime timestamp;
    bool streaming = false;
    std::optional<int> thinkingSeconds; // whole seconds before the first text
    std::optional<OruPersona> persona;
    bool personaInferred = false;       // no pin and no service answer named the persona
    std::vector<OruTraceStep> trace;
    std::vector<OruClientAction> actions;
    bool unsaved = false;               // the service said it did not store the reply
    std::optional<QString> notice;      // "Stopped", an error text, ...
    std::optional<QString> savedID;     // the service's identifier of the stored message

    bool operator==(const OruMessage&) const = default;

    bool isUser() const { return role == QLatin1String("user"); }

    // One element of a stored conversation's "messages", or nothing when it has neither text nor
    // an attachment that reads. `appBase` is the web application's base (links of actions are
    // kept only on it); `now` stamps a message whose stored time is missing or unreadable.
    static std::optional<OruMessage> fromStored(const JSONValue& value, const QUrl& appBase,
                                                const QDateTime& now);
};

} // namespace pemmo
