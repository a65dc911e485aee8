#pragma once
// The phone in the running application: the routing's phone hooks (show the window, dial, open
// the dial pad, the call state), the quit gate's hang-up, the activity message for the phone
// page, the menu's "Open Phone", and the controller's life with the session (the telephony
// status at sign-in, a reset at sign-out). The phone window is made on first use and kept.
// Main thread; lives as long as the application state.
#include <QObject>
#include <memory>
#include <optional>

namespace pemmo {

class AppState;
class PhoneController;
class PhoneWindowController;

class PhoneWiring final : public QObject {
    Q_OBJECT

public:
    PhoneWiring(AppState& app, PhoneController& dialer, QObject* parent = nullptr);
    ~PhoneWiring() override;

    void wire();
    // The phone window, made on first use.
    PhoneWindowController& window();
    bool hasWindow() const { return window_ != nullptr; }

private:
    void showPhone();
    void authChanged();
    // The page goes `grace` on if the phone is idle and its window hidden then
    // (PhoneEngine::releaseWhenIdle).
    void releaseWhenIdle(std::chrono::milliseconds grace);

    AppState& app_;
    PhoneController& dialer_;
    std::unique_ptr<PhoneWindowController> window_;
    std::optional<QString> signedInUser_;
    std::optional<QString> signedInWorkspace_;
};

} // namespace pemmo
