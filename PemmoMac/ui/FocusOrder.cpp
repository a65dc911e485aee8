#include "ui/FocusOrder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

namespace pemmo::FocusOrder {

namespace {

bool reachable(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy();
}

// `widgets` (children of one box) in reading order: grouped into rows by where they stand, each
// row left to right.
void readingOrder(QList<QWidget*>& widgets) {
    std::sort(widgets.begin(), widgets.end(), [](const QWidget* a, const QWidget* b) {
        return a->geometry().top() != b->geometry().top() ? a->geometry().top() < b->geometry().top()
                                                          : a->geometry().left() < b->geometry().left();
    });
    QList<QWidget*> ordered;
    qsizetype start = 0;
    while (start < widgets.size()) {
        // A row: every box that overlaps the row's height so far (a button beside a two-line
        // column belongs with it).
        int bottom = widgets[start]->geometry().bottom();
        qsizetype end = start + 1;
        while (end < widgets.size() && widgets[end]->geometry().top() < bottom - 1) {
            bottom = std::max(bottom, widgets[end]->geometry().bottom());
            ++end;
        }
        QList<QWidget*> row = widgets.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
        ordered += row;
        start = end;
    }
    widgets = ordered;
}

void collect(QWidget* widget, QList<QWidget*>& out) {
    if (reachable(widget)) out << widget;
    QList<QWidget*> children;
    for (QObject* child : widget->children()) {
        if (!child->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(child);
        if (w->isWindow() || w->isHidden()) continue;
        children << w;
    }
    readingOrder(children);
    for (QWidget* child : children) collect(child, out);
}

bool takesTabItself(const QWidget* w) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->tabChangesFocus();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->tabChangesFocus();
    return false;
}

class Order final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier));
        const bool backward = key->key() == Qt::Key_Backtab ||
                              (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) &&
                               !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)));
        if (!forward && !backward) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = widget->window();
        if (qobject_cast<QMenu*>(window) || takesTabItself(widget)) return false;
        const QList<QWidget*> order = chain(window);
        if (order.isEmpty()) return false;
        // From the focused control, or the nearest box around it that is in the order.
        QWidget* from = QApplication::focusWidget();
        qsizetype at = -1;
        for (QWidget* w = from; w && at < 0; w = w->isWindow() ? nullptr : w->parentWidget()) at = order.indexOf(w);
        const qsizetype n = order.size();
        const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
        QWidget* target = order[next];
        target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        for (QWidget* w = target->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(target))
                area->ensureWidgetVisible(target, 8, 8);
        return true;
    }
};

Order* order = nullptr;

} // namespace

void install() {
    if (order) return;
    order = new Order;
    order->setParent(qApp);
    qApp->installEventFilter(order);
}

QList<QWidget*> chain(QWidget* window) {
    QList<QWidget*> out;
    if (window && window->isVisible()) collect(window, out);
    return out;
}

} // namespace pemmo::FocusOrder
