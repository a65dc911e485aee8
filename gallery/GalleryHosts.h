#pragma once
// The hosts the application gives its views, for pictures that show what a person sees: the status
// item's popover frame, a scroll area, the settings window and a dialog window that paints its own
// background. Each takes the view and sizes itself by the rules the application uses for it, on a
// 1440 × 900 screen with a 27-pixel status area at its top. (The meeting panel is its controller's
// own window: a state hands it over with GalleryState::windowLivesOn.)
#include <QRect>
#include <QSize>
#include <functional>

#include "settings/SettingsContext.h"

#include "Gallery.h"

namespace pemmo {
class SettingsView;
class UserDefaults;
}

namespace pemmo::gallery {

// What the screen offers windows: the gallery's stand-in for a laptop's screen.
QRect galleryScreenArea();

// The height the popover gives its content when it opens on that screen.
int popoverContentHeight();

// The status item's popover, 372 wide. Signed in it is as tall as it opens (popoverContentHeight);
// with `naturalHeight` it takes the content's own height up to that, following each relayout, as
// the signed-out sign-in does.
GalleryHost popoverFrame(bool naturalHeight = false);

// A page of the popover's tab column (a card with the tab's margins around it) as the popover shows
// it: in the popover's frame, scrolling at the popover's width, `height` tall (the page's own
// height when 0).
GalleryHost popoverColumn(int height = 0);

// A window of `viewport` whose view scrolls vertically, laid out at the width left beside the
// scroll bar, as the application's lists and pages scroll.
GalleryHost scrollArea(QSize viewport);

// A top-level window of `size` painting the window background of the theme, as the application's
// own windows (phone, Meet, tasks) do; the view fills it.
GalleryHost dialogWindow(QSize size);

// The made widget is the application's window itself, sized by its own rules.
GalleryHost ownWindow();

// The settings window (with its languages and theme on `defaults`) around the settings view built
// from `context`, at its first size, or `height` tall for a long page (the window is resizable).
// `adjust` runs on the view once it is built; `owner` becomes the window's child.
QWidget* settingsWindow(SettingsContext context, UserDefaults& defaults, QObject* owner, int height = 0,
                        std::function<void(SettingsView&)> adjust = {});

} // namespace pemmo::gallery
