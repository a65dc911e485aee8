#pragma once
// What a finished answer of the assistant carries besides its text: proposals the user can accept
// with one click (create a task, use a drafted e-mail, open a page or a record) and receipts of work
// the assistant already did on the service. Read from the "client_actions" array of a turn's final
// frame and of a stored message.
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>

#include "foundation/JSONValue.h"
#include "tasks/model/TaskDraft.h"

namespace pemmo {

class OruClientAction {
public:
    enum class Kind { receipt, createTask, draftEmail, open };
    enum class Status { proposed, saving, done, error, dismissed };

    // "proposed", "saving", "done", "error", "dismissed", matched exactly.
    static std::optional<Status> statusFromRawValue(const QString& raw);
    static QString rawValue(Status status);

    QUuid id;                    // new at each decoding: the service sends none
    Kind kind = Kind::receipt;
    QString type;                // the "type" as received
    JSONValue raw;               // the whole action object
    Status status = Status::proposed;
    bool copied = false;         // raised for a while after the drafted e-mail was copied
    QString label;               // the card's heading, localized
    std::optional<QString> title;
    std::optional<QString> detail;
    std::optional<QString> path; // a page of the web application to open; a "meet_created"
                                 // receipt's link is an absolute URL on the web application's origin

    bool operator==(const OruClientAction&) const = default;

    // One action, or nothing for a value that is not an understood action. `appBase` is the web
    // application's base of the current environment: a link from the service is kept only when it
    // stays on it.
    static std::optional<OruClientAction> parse(const JSONValue& value, const QUrl& appBase);
    // The understood actions of the array, in order; the others are dropped silently.
    static std::vector<OruClientAction> parseList(const JSONValue::Array& values, const QUrl& appBase);

    // The draft the task service creates from a proposed task.
    TaskDraft taskDraft() const;
    // What copying a drafted e-mail puts on the clipboard: "Subject: <subject>\n\n<body>".
    QString emailText() const;
    // The mailto link of a drafted e-mail: the recipient as the path, then "subject" and "body"
    // query items when they are not empty. Built from parts, so a recipient holding "?" or "&"
    // stays one recipient and cannot add fields. Nothing when no valid URL forms.
    std::optional<QUrl> mailtoURL() const;

private:
    struct Meta;
    static std::optional<Meta> receiptMeta(const QString& type, const JSONValue& object, const QUrl& appBase);
};

} // namespace pemmo
