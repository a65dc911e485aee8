#pragma once
// Where the assistant's feed and work views meet the application: the quick companion's whisper
// and work area, and opening a work item from elsewhere (the companion's activity, links).
namespace pemmo {

class AppState;
class QuickCompanion;

// Hands the bar its Pulse views (the routing's default work-item opener shows the bar's Pulse
// view and loads the item there).
void wirePulseViews(AppState& app, QuickCompanion& bar);

} // namespace pemmo
