#pragma once
// One step of the desktop tour: the application's windows minimized (by the window manager's
// minimize, or by "Minimize Pemmo Windows") and opened again by each way a person opens them: the
// status item's menu, the popover's footer buttons, a "tel:" link, a second launch. Each comes
// back restored, raised and focused under openbox (a second launch: one of them). And Esc closes the popover, the focus going
// back to the window that had it.
namespace pemmo {
class StatusItemController;
namespace test {
class SignedInApp;
class TrayHostClient;

// Needs the settings, phone and Meet windows opened once before (the tour's earlier steps).
void reopenMinimizedWindows(SignedInApp& app, StatusItemController& item, TrayHostClient& tray);

} // namespace test
} // namespace pemmo
