#pragma once
// The contents of the popover's slots that other parts of the popover fill: the sign-in content
// shown while signed out, the header row and the Meetings tab's column. Each is one function so
// that putting the full view in its place changes one file.
class QWidget;

namespace pemmo {

struct MenuBarContext;
struct PemmoUser;
class MenuBarView;

// The sign-in content: why the user is signed out (or why the last attempt failed) and one
// "Sign in" button, busy while the browser sign-in runs.
QWidget* makeSignInContent(MenuBarContext& context, bool busy);
// The header row for the signed-in user, with its own insets.
QWidget* makeHeader(MenuBarView& view, const PemmoUser& user);
// The Meetings tab's column; its permissions card is named "setup".
QWidget* makeMeetingsColumn(MenuBarView& view, const PemmoUser& user);
// Opens the column's welcome card on its sample tour.
void startMeetingsTour(QWidget* column);

} // namespace pemmo
