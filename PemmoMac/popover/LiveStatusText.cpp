#include "popover/LiveStatusText.h"

#include "foundation/L10n.h"

namespace pemmo {

namespace {
QString statusText(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}
QString statusFormat(const char* key, const QString& argument) {
    return L10n::format(statusText(key), {argument});
}
} // namespace

QString liveStatusText(const RecordingCoordinator::Phase& phase, CaptureMethod method,
                       const std::optional<NotetakerBot>& notetaker,
                       std::optional<MeetingLink::Platform> platform, bool paused) {
    using Kind = RecordingCoordinator::Phase::Kind;
    const bool mac = method == CaptureMethod::mac;
    switch (phase.kind()) {
    case Kind::idle: return {};
    case Kind::preparing: return statusText(mac ? "Getting ready" : "Sending Pemmo Notetaker");
    case Kind::waiting:
        // The same line whoever captures: the notetaker is what is awaited.
        if (!notetaker) return statusText("Pemmo Notetaker on its way");
        return statusFormat("Pemmo Notetaker · %@", NotetakerStages::title(NotetakerStages::forStatus(notetaker->status)));
    case Kind::connecting: return statusText(mac ? "Connecting" : "Notetaker recording · connecting transcript");
    case Kind::live: {
        if (paused) return statusText("Paused");
        const QString where = platform ? MeetingLink::displayName(*platform)
                                       : statusText(mac ? "meeting audio" : "in the meeting");
        return statusFormat(mac ? "Live · %@" : "Pemmo Notetaker · %@", where);
    }
    case Kind::stopping: return statusText(mac ? "Saving the last lines" : "Notetaker leaving");
    case Kind::finalizing: return statusText(mac ? "Saving recording" : "Wrapping up");
    case Kind::done: {
        const auto& summary = phase.summary();
        if (summary && summary->isSaved()) return statusText("Wrapped up · notes on their way");
        return summary ? RecordingCoordinator::headline(*summary) : QString();
    }
    case Kind::failed: return phase.message();
    }
    return {};
}

QString liveStatusText(const RecordingCoordinator& coordinator) {
    return liveStatusText(coordinator.phase(), coordinator.method(), coordinator.notetaker(), coordinator.platform(),
                          coordinator.isPaused());
}

} // namespace pemmo
