#pragma once
// What the status item says and shows for the application's state: the short title (a notice
// such as "Saving…", else the current activity's clock), the tooltip, and which badges the icon
// carries. Tray icons show no text, so the tooltip the tray shows leads with the title.
#include <QString>
#include <optional>

#include "companion/CompanionActivity.h"
#include "shell/StatusIcon.h"

namespace pemmo {

struct StatusItemState {
    bool signedIn = true;
    std::optional<QString> notice;            // shown instead of the clock
    std::optional<CompanionActivity> activity; // the current companion activity
    int unread = 0;                           // unread notifications and chat messages
    bool pulseNews = false;                   // the Pulse feed has news or needs attention
};

struct StatusItemLook {
    QString title;   // " 1:05", " Saving…" or empty (leading space as the item shows it)
    QString tooltip; // "Pemmo", "Pemmo is signed out", "Pemmo · <status>", "Pemmo — 3 unread"
    StatusIconBadges badges;
    // Without a badge the icon is a plain template in the text colour of the status area.
    bool isTemplate = true;

    // The tooltip as the tray shows it: the title first, then the tooltip.
    QString trayToolTip() const;
    bool operator==(const StatusItemLook&) const = default;
};

StatusItemLook statusItemLook(const StatusItemState& state);

} // namespace pemmo
