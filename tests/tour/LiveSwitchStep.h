#pragma once
// One step of the desktop tour: the live appearance switch with the surfaces a person has open in
// the middle of a working day, not only those the tour opened last: a recording's meeting panel
// on its transcript tab while lines come in, the popover's task list, and Meet (left open by the
// tour). Switched to dark and back to light, every shown window is read after each switch.
#include <QString>
#include <functional>

namespace pemmo {
class StatusItemController;
namespace test {
class SignedInApp;

struct TourSteps {
    std::function<void(const QString& stop)> look; // reads and pictures every shown window
    std::function<void(bool dark)> setDark;        // the desktop's switch
};

// Leaves the recording ended (its review showing) and the popover closed.
void switchLiveWithTheDayOpen(SignedInApp& app, StatusItemController& item, const TourSteps& tour);

} // namespace test
} // namespace pemmo
