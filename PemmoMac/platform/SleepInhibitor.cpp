#include "platform/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

#include "platform/Log.h"

namespace pemmo {

SleepInhibitor::SleepInhibitor(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    // Only logind's own signal is heard: the bus resolves the well-known name to its owner.
    if (bus_.isConnected())
        bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

SleepInhibitor::~SleepInhibitor() = default;

void SleepInhibitor::acquire() {
    if (fd_.isValid() || asking_) return;
    if (!bus_.isConnected()) {
        if (!std::exchange(reportedMissing_, true))
            pemmoInfo(logApp) << "no system bus: sleep is not announced to Pemmo";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Pemmo")
         << QStringLiteral("Saving a meeting capture before the computer sleeps") << QStringLiteral("delay");
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        asking_ = false;
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || !reply.value().isValid()) {
            if (!std::exchange(reportedMissing_, true))
                pemmoInfo(logApp) << "logind gave no sleep inhibitor:" << Public(reply.error().name());
            return;
        }
        // Asleep already (the answer came late): the machine must not wait for us.
        if (sleeping_) return;
        fd_ = reply.value();
    });
}

void SleepInhibitor::release() {
    fd_ = QDBusUnixFileDescriptor();
}

void SleepInhibitor::prepareForSleep(bool start) {
    sleeping_ = start;
    if (start) Q_EMIT willSleep();
    else Q_EMIT didWake();
}

} // namespace pemmo
