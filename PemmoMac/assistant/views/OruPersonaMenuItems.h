#pragma once
// The items of a menu that pins the assistant to one persona or leaves the choice to it per
// question: a section "Oru mode" with Auto and the six specialists (general is never offered).
// The chosen item carries the check mark, the others their persona's symbol, each its persona's
// summary as tool tip. Choosing an item sets the thread's pinned mode, which the thread stores;
// choosing the one already in effect changes nothing. The items follow the thread: a pinned mode
// changed elsewhere moves the check mark at once.
//
// Threads: main thread only. The items live in the given menu; the filler is the menu's child.
#include <QObject>
#include <QPointer>
#include <optional>

#include "assistant/OruPersona.h"

class QAction;
class QMenu;

namespace pemmo {

class OruThread;

class OruPersonaMenuItems final : public QObject {
    Q_OBJECT

public:
    // Appends the section to `menu` (items it added before are replaced).
    OruPersonaMenuItems(QMenu* menu, OruThread* thread);

    // Auto first, then the specialists in order.
    const QList<QAction*>& items() const { return items_; }
    // The item that carries the check mark (its "chosen" property); null when none does (general
    // pinned).
    QAction* checkedItem() const;

private:
    void fill();

    QPointer<QMenu> menu_;
    QPointer<OruThread> thread_;
    QAction* section_ = nullptr;
    QList<QAction*> items_;
    std::optional<OruPersona> shownMode_;
};

} // namespace pemmo
