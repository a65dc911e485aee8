#pragma once
// How Pemmo is known to the desktop beyond its status item: the application's icon ("pemmo" in
// the icon theme, else the copy inside the program) on every window and in the desktop entry, the
// desktop entry itself (the "pemmo:" link handler, which browser sign-in returns through, written
// at the first start when none is installed, with the icons where no theme has them) and, on a desktop without a status area, the one
// notification that says where Pemmo went. Main thread, except where said.
#include <QIcon>
#include <QString>
#include <QStringList>

#include "platform/DesktopEntry.h"
#include "platform/Notifications.h"

namespace pemmo::DesktopIdentity {

// The icon theme's name of the application's icon (the desktop entry's Icon=, notifications'
// app_icon).
inline constexpr auto kIconName = "pemmo";
// Where the icon lives inside the program.
inline constexpr auto kBundledIcon = ":/icons/app/pemmo.svg";

QIcon applicationIcon();
// Gives every window the application's icon and ties them to the desktop entry.
void applyToApplication();

// Installs the desktop entry for `executable` when no pemmo entry is installed: true when it
// wrote one. It may wait for the desktop's helper tools: call it off the main thread.
bool registerLinkHandlerIfNone(const QString& executable);

// Copies the application's icon and the status item's symbolic marks into this user's icon theme
// ("$XDG_DATA_HOME/icons/hicolor/scalable/apps") where no theme on the system has them, so the
// desktop entry's Icon= and a tray host's lookup of the marks find them: the names of the icons
// written. Off the main thread, like the entry.
QStringList installIconsIfNone();

// Said once at a launch that finds no status area to show the item in: how to reach Pemmo again,
// from the applications menu when an entry is listed there (`listedInMenu`), else by running
// `program` again (a later start brings Pemmo's window forward).
NotificationRequest noStatusAreaNotice(bool listedInMenu, const QString& program);

// What the applications menu's entry says about Pemmo, in every interface language.
DesktopEntry::Description menuEntryDescription();

} // namespace pemmo::DesktopIdentity
