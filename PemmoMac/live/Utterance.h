#pragma once
// A line of the live transcript, as the live session and the notetaker's captions send it.
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pemmo {

class JSONValue;

class Utterance {
public:
    Utterance(QString resultId, QString speaker, QString text, qint64 startMs, qint64 endMs,
              std::optional<QString> source, bool isPartial);

    // Needs a string "result_id" (empty accepted); every other member is optional: "speaker" and
    // "text" (strings, else empty), "start_ms" (integer reading, else 0), "end_ms" (else the start),
    // "source" (string, else absent) and "is_partial" (boolean reading, else false).
    static std::optional<Utterance> parse(const JSONValue& json);

    // The identity; fixed once read.
    const QString& resultId() const { return resultId_; }
    const QString& id() const { return resultId_; }

    // The holder may change these as a line moves from partial to final.
    QString speaker;
    QString text;
    qint64 startMs = 0;
    qint64 endMs = 0;
    std::optional<QString> source;
    bool isPartial = false;

    bool operator==(const Utterance&) const = default;

private:
    QString resultId_;
};

} // namespace pemmo
