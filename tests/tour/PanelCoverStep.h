#pragma once
// The desktop tour's look at what the open meeting panel may cover, in the running application:
// the heads-up card opened from its banner shows its buttons whole above the controls row, and an
// answer asked for in Ask Oru never runs under the "Jump to latest" pill.
#include <QString>
#include <functional>

namespace pemmo {
class HUDController;
namespace test {

class SignedInApp;

// `look` reads and pictures every shown window at a named stop.
using PanelLook = std::function<void(const QString& stop)>;

// While a recording is live with the tour's cues in the inbox and the panel open: opens the
// heads-up from its banner on the Now tab and checks its buttons. Leaves the heads-up on show.
void openHeadsUpFromItsBanner(HUDController& hud, const PanelLook& look);

// With no recording running: records one of today's meetings, asks Oru about it in the panel's
// ask bar and checks the answer against the pill; leaves the recording ended.
void askOruInThePanel(SignedInApp& app, const PanelLook& look);

} // namespace test
} // namespace pemmo
