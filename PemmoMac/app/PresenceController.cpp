#include "app/PresenceController.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AlertPrefs.h"
#include "notify/UserChatClient.h"
#include "platform/Async.h"
#include "platform/Clock.h"

namespace pemmo {

PresenceController::PresenceController(UserChatClient& chat, RecordingCoordinator* recorder, AlertPrefs& prefs,
                                       Clock& clock, QObject* parent)
    : QObject(parent), chat_(chat), prefs_(prefs), clock_(clock) {
    if (!recorder) return;
    QPointer<RecordingCoordinator> source(recorder);
    const auto follow = [this, source] {
        if (source) setReason(recordingReason, source->phase().kind() == RecordingCoordinator::Phase::Kind::live);
    };
    // Every change notification re-reports the phase; reporting an unchanged one does nothing.
    phaseSubscription_ = connect(recorder, &RecordingCoordinator::changed, this, follow, Qt::QueuedConnection);
    follow();
}

PresenceController::~PresenceController() = default;

void PresenceController::setReason(const QString& reason, bool active, std::optional<QDateTime> until) {
    if (!prefs_.autoDoNotDisturb()) return;
    const auto found = reasons_.constFind(reason);
    if (active) {
        if (found != reasons_.constEnd() && (!until || *until == found.value())) return;
        reasons_.insert(reason, until ? *until : clock_.now().addSecs(defaultDuration.count()));
    } else {
        if (found == reasons_.constEnd()) return;
        reasons_.remove(reason);
    }
    const quint64 scheduled = ++revision_;
    QPointer<PresenceController> self(this);
    postTo(this, [self, scheduled] {
        if (self) self->apply(scheduled);
    });
}

void PresenceController::reset() {
    ++revision_;
    restoreTo_.reset();
    reasons_.clear();
    managedUntil_.reset();
    manualOverride_ = false;
}

void PresenceController::apply(quint64 expected) {
    if (revision_ != expected) return;
    if (manualOverride_) {
        if (reasons_.isEmpty()) manualOverride_ = false;
        return;
    }
    if (managedUntil_) {
        const ChatStatus& now = chat_.status();
        const qint64 drift = now.dndUntil ? std::llabs(managedUntil_->msecsTo(*now.dndUntil)) : -1;
        if (now.presence != QLatin1String("dnd") || drift < 0 || drift > 1000) {
            // Not the do-not-disturb this controller set: the user (or the service) changed it.
            restoreTo_.reset();
            managedUntil_.reset();
            manualOverride_ = !reasons_.isEmpty();
            return;
        }
    }
    if (reasons_.isEmpty()) {
        if (!restoreTo_) return;
        const ChatStatus saved = *std::exchange(restoreTo_, std::nullopt);
        managedUntil_.reset();
        changeStatus(saved.presence, saved.dndUntil);
        return;
    }
    const QDateTime latest = *std::max_element(reasons_.cbegin(), reasons_.cend());
    if (!restoreTo_) {
        const ChatStatus& current = chat_.status();
        if (current.dndActive || current.presence == QLatin1String("dnd")) return;
        restoreTo_ = current;
    }
    managedUntil_ = latest;
    changeStatus(QStringLiteral("dnd"), latest);
}

void PresenceController::changeStatus(const QString& presence, std::optional<QDateTime> dndUntil) {
    // The client publishes the new status at once; the request's outcome is the client's.
    const auto until = dndUntil ? UserChatClient::changedTo(*dndUntil) : UserChatClient::cleared<QDateTime>();
    spawn(&chat_, chat_.setStatus(presence, std::nullopt, until), "automatic do-not-disturb");
}

} // namespace pemmo
