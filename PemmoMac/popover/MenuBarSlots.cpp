// The header row and the Meetings column of the popover.
#include "popover/MeetingsTabColumn.h"
#include "popover/MenuBarHeader.h"
#include "popover/MenuBarSlots.h"
#include "popover/MenuBarView.h"

namespace pemmo {

QWidget* makeHeader(MenuBarView& view, const PemmoUser&) {
    auto* header = new MenuBarHeader(view.context(), nullptr);
    header->setObjectName(QStringLiteral("menuBarHeader"));
    return header;
}

QWidget* makeMeetingsColumn(MenuBarView& view, const PemmoUser&) {
    auto* column = new MeetingsTabColumn(view.context(), nullptr);
    column->setObjectName(QStringLiteral("meetingsColumn"));
    return column;
}

void startMeetingsTour(QWidget* column) {
    if (auto* meetings = qobject_cast<MeetingsTabColumn*>(column)) meetings->startTour();
}

} // namespace pemmo
