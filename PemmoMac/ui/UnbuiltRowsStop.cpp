#include "ui/UnbuiltRowsStop.h"

#include <QFocusEvent>
#include <QTimer>

#include "foundation/L10n.h"
#include "ui/FocusOrder.h"
#include "ui/KitAccessibility.h"

namespace pemmo {

UnbuiltRowsStop::UnbuiltRowsStop(std::function<void(bool)> reached, QWidget* parent)
    : QWidget(parent), reached_(std::move(reached)) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Tab passes through it at once, but a screen reader names what takes the keyboard on the way:
    // it says what the rows beyond are doing.
    KitAccessibility::setRole(this, QAccessible::StaticText);
    KitAccessibility::setName(this, L10n::string(QStringLiteral("Loading…")));
}

QList<QWidget*> UnbuiltRowsStop::stopsIn(QWidget* box) {
    QList<QWidget*> stops;
    if (!box) return stops;
    for (QWidget* stop : FocusOrder::chain(box->window()))
        if (box == stop || box->isAncestorOf(stop)) stops.append(stop);
    return stops;
}

QWidget* UnbuiltRowsStop::beyond(bool forward) const {
    const QList<QWidget*> order = FocusOrder::chain(window());
    const qsizetype at = order.indexOf(const_cast<UnbuiltRowsStop*>(this));
    if (at < 0 || order.size() < 2) return nullptr;
    return order[(at + (forward ? 1 : order.size() - 1)) % order.size()];
}

void UnbuiltRowsStop::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::TabFocusReason && event->reason() != Qt::BacktabFocusReason) return;
    const bool forward = event->reason() == Qt::TabFocusReason;
    if (arrived_) arrived_();
    // After the focus change that brought it here (and its scrolling into view) has finished.
    QTimer::singleShot(0, this, [this, forward] {
        if (hasFocus() && reached_) reached_(forward);
    });
}

} // namespace pemmo
