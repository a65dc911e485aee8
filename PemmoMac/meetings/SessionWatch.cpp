#include "meetings/SessionWatch.h"

#include <QPointer>

namespace pemmo {

SessionWatch::SessionWatch(std::unique_ptr<RealtimeTransport> transport, QObject* parent)
    : QObject(parent), transport_(std::move(transport)) {
    QPointer<SessionWatch> self(this);
    transport_->onDead = [self](RealtimeDeath death) {
        if (self && death == RealtimeDeath::Unauthorized && self->onRevoked) self->onRevoked();
    };
    transport_->onFrame = [](const JSONValue&) {};
}

SessionWatch::~SessionWatch() {
    transport_->onDead = nullptr;
    transport_->onFrame = nullptr;
}

void SessionWatch::start() {
    transport_->connect();
}

void SessionWatch::stop() {
    transport_->stop();
}

} // namespace pemmo
