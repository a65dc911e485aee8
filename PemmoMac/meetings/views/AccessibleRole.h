#pragma once
// Gives every widget of type W the accessible role R (a painted view reads as one element of that
// role, named by its accessible name). The factory is installed once per type, on first use.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QObject>
#include <QString>

namespace pemmo {

template <typename W, QAccessible::Role R>
void installAccessibleRole() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* widget = qobject_cast<W*>(object);
            return widget ? new QAccessibleWidget(widget, R) : nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace pemmo
