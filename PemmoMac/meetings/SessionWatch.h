#pragma once
#include <QObject>
#include <functional>
#include <memory>

#include "foundation/RealtimeTransport.h"

namespace pemmo {

// Watches "/ws/session" and reports when the service has ended the sign-in session for good:
// the channel closed with 4001 and the one token refresh did not bring it back. Network drops
// are the channel's to retry and never reach the watch; frames are ignored.
class SessionWatch final : public QObject {
    Q_OBJECT

public:
    explicit SessionWatch(std::unique_ptr<RealtimeTransport> transport, QObject* parent = nullptr);
    ~SessionWatch() override;

    std::function<void()> onRevoked;

    void start();
    void stop();

    RealtimeTransport& transport() { return *transport_; }

private:
    std::unique_ptr<RealtimeTransport> transport_;
};

} // namespace pemmo
