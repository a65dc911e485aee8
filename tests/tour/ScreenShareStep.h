#pragma once
// On a Wayland session the screen is shared as a person shares it: Settings' Privacy page, whose
// Permissions card has the screen row and the note on what the pick is for; "Allow" on the row
// opens the desktop's sharing dialog (a stand-in portal on the session bus, with a PipeWire
// daemon and the test screen of its own), which picks the screen; the row then reads granted.
// The share stays on for the rest of the tour, so the meeting it records is filmed from it.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace pemmo {
class AppState;
} // namespace pemmo

namespace pemmo::test {

class ScreenCastDesk;

class TourScreenShare {
public:
    // Forgets an earlier run's kept choice (the run's settings folder outlives it), so the
    // application starts as one that never shared; then starts the portal, daemon and screen.
    TourScreenShare();
    ~TourScreenShare();

    // The grant through the Permissions card, each state read by `look`; the reason when it fails.
    std::optional<QString> grant(AppState& app, const std::function<void(const QString& stop)>& look);

private:
    std::unique_ptr<ScreenCastDesk> desk_;
};

} // namespace pemmo::test
