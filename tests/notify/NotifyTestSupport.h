#pragma once
// Shared by the notification tests: a scripted realtime channel and a poster that records.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "foundation/JSONValue.h"
#include "foundation/RealtimeTransport.h"
#include "notify/NotificationPoster.h"

namespace pemmo::test {

// A realtime channel the test drives: it opens, delivers and dies when told to, and keeps what is
// sent on it.
class ScriptedTransport final : public RealtimeTransport {
public:
    bool isOpen() const override { return open; }
    void connect() override {
        wanted = true;
        ++connects;
    }
    void stop() override {
        wanted = false;
        open = false;
        ++stops;
    }
    void send(const JSONValue& object) override {
        if (open) sent.append(object);
    }

    void deliver(const char* json) { onFrame(parseJSON(QByteArray(json)).value_or(JSONValue())); }

    bool open = false;
    bool wanted = false;
    int connects = 0;
    int stops = 0;
    QList<JSONValue> sent;
};

class RecordingPoster final : public NotificationPoster {
public:
    void post(const QString& identifier, NotificationRequest content) override {
        posted.append({identifier, std::move(content)});
    }
    void remove(const QStringList& identifiers) override { removed.append(identifiers); }

    QStringList postedIdentifiers() const {
        QStringList ids;
        for (const auto& [id, content] : posted) ids << id;
        return ids;
    }

    QList<std::pair<QString, NotificationRequest>> posted;
    QList<QStringList> removed;
};

} // namespace pemmo::test
