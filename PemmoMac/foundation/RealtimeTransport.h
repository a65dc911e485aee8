#pragma once
// The channel interface of one realtime WebSocket: the user chat client, the calendar push client
// and the session watch hold their socket through it, so each can be driven by a scripted one.
#include <functional>

#include "foundation/JSONValue.h"

namespace pemmo {

// Why a realtime channel gave up.
enum class RealtimeDeath {
    // The server closed with 4001 and the one session refresh did not help: the service rejected
    // the refresh, or the refresh had already been spent and the server still refused the
    // connection. The session watch treats this as a revoked session.
    Unauthorized,
    // There was no access token when a connection was to be opened. The session watch ignores it.
    SignedOut,
};

class RealtimeTransport {
public:
    virtual ~RealtimeTransport() = default;

    // All three are called on the main thread.
    // The connection has opened (each time, reconnects included).
    std::function<void()> onOpen;
    // One received frame (text pongs are filtered out).
    std::function<void(const JSONValue&)> onFrame;
    // The channel gave up; afterwards it stays quiet until connect() is called again.
    std::function<void(RealtimeDeath)> onDead;

    // A connection is open now.
    virtual bool isOpen() const = 0;
    // Want the channel and open it (replacing a current connection).
    virtual void connect() = 0;
    // Stop wanting the channel and close it.
    virtual void stop() = 0;
    // Sends a JSON object as one compact text frame when a connection is open; dropped otherwise.
    virtual void send(const JSONValue& object) = 0;
};

} // namespace pemmo
