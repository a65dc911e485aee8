#pragma once
// Fills the popover's context from the application state: its services, and its operations
// through the routing (windows, pages, captures, the phone and Meet) and the application state
// (the command bar, tasks, sign-out, quit). Operations the application does not have yet log one
// line each; a link opens its path and query as a page, and a record found by search opens in
// the companion pane. The context lives as long as the status item that hosts the popover.
#include <memory>

namespace pemmo {

class AppState;
struct MenuBarContext;

std::unique_ptr<MenuBarContext> makeMenuBarContext(AppState& app);

} // namespace pemmo
