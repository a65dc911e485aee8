#pragma once
// Calendar and recording news from the service's "/ws/calendar" channel, one Event per frame
// that names a known kind of news. Nothing is ever sent on the channel (its pings aside).
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/JSONValue.h"
#include "foundation/RealtimeTransport.h"

namespace pemmo {

class CalendarPushClient final : public QObject {
    Q_OBJECT

public:
    struct Event {
        enum class Kind {
            notesReady,
            notesFailed,
            transcriptionComplete,
            transcriptionFailed,
            prepBriefReady,
            eventsChanged,      // no identifier
            liveCockpitChanged, // no identifier
        };
        Kind kind = Kind::eventsChanged;
        QString eventId; // empty for the kinds without one

        Event(Kind kind, QString eventId = {}) : kind(kind), eventId(std::move(eventId)) {}
        bool operator==(const Event&) const = default;
    };

    explicit CalendarPushClient(std::unique_ptr<RealtimeTransport> transport, QObject* parent = nullptr);
    ~CalendarPushClient() override;

    // The channel is open (stays true while it reconnects after a drop).
    bool isConnected() const { return isConnected_; }
    std::function<void(const Event&)> onEvent;

    // Opens the channel anew (closing an open one) and keeps it open until stopped or dead.
    void start();
    // Closes with 1001 (going away).
    void stop();

    RealtimeTransport& transport() { return *transport_; }

    // The news a frame carries; absent for frames of unknown kind or shape.
    static std::optional<Event> eventForFrame(const JSONValue& frame);

Q_SIGNALS:
    void changed();

private:
    void setConnected(bool connected);
    void handleFrame(const JSONValue& frame);

    std::unique_ptr<RealtimeTransport> transport_;
    bool isConnected_ = false;
};

} // namespace pemmo
