// The header row and the Meetings column until their full views take these places.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "companion/popover/MenuBarKit.h"
#include "companion/popover/MenuBarSlots.h"
#include "companion/popover/MenuBarView.h"
#include "foundation/PemmoUser.h"
#include "ui/Avatar.h"

namespace pemmo {

QWidget* makeHeader(MenuBarView&, const PemmoUser& user) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new Avatar(user.name, user.profileImage, 30));
    row->addWidget(new PopoverLabel(user.name, 14, FontWeight::Medium, Color::textPrimary()), 1);
    return header;
}

QWidget* makeMeetingsColumn(MenuBarView&, const PemmoUser&) {
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("meetingsColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return column;
}

} // namespace pemmo
