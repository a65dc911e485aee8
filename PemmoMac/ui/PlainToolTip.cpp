#include "ui/PlainToolTip.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace pemmo {

namespace {

// Shows the tooltips of the widgets it watches as plain text.
class PlainToolTipFilter final : public QObject {
public:
    static PlainToolTipFilter& shared() {
        // Parentless and never destroyed before the widgets it watches: the application outlives them.
        static auto* filter = new PlainToolTipFilter();
        return *filter;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QString raw = widget->toolTip();
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            // A menu shows the tooltip of the action under the pointer, unless it only repeats
            // the action's text: the menu decides that itself.
            if (!menu->toolTipsVisible()) return false;
            QAction* action = menu->actionAt(help->pos());
            if (!action || action->toolTip() == action->iconText()) return false;
            raw = action->toolTip();
        }
        const QString text = plainToolTipText(raw);
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(help->globalPos(), text, widget, QRect(), widget->toolTipDuration());
        return true;
    }
};

} // namespace

QString plainToolTipText(const QString& text) {
    if (text.isEmpty()) return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setPlainToolTip(QWidget* widget, const QString& text) {
    if (!widget) return;
    PlainToolTipFilter& filter = PlainToolTipFilter::shared();
    widget->removeEventFilter(&filter);
    widget->installEventFilter(&filter);
    widget->setToolTip(text);
}

void setPlainToolTip(QAction* action, const QString& text) {
    if (!action) return;
    action->setToolTip(text);
    for (QObject* object : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(object)) {
            menu->removeEventFilter(&PlainToolTipFilter::shared());
            menu->installEventFilter(&PlainToolTipFilter::shared());
        }
    }
}

} // namespace pemmo
