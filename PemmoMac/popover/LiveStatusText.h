#pragma once
// The one short line under a recording's title in the status area's live card: what the capture on
// this computer or the service's notetaker is doing right now, or how the finished recording
// ended. A pure function of the coordinator's published state, asked again on every redraw.
#include <QString>
#include <optional>

#include "meetings/CaptureMethod.h"
#include "meetings/NotetakerBot.h"
#include "records/MeetingLink.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {

// Empty while idle. Texts are looked up in the interface language; the platform's name is shown
// as written.
QString liveStatusText(const RecordingCoordinator::Phase& phase, CaptureMethod method,
                       const std::optional<NotetakerBot>& notetaker,
                       std::optional<MeetingLink::Platform> platform, bool paused);
QString liveStatusText(const RecordingCoordinator& coordinator);

} // namespace pemmo
