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
        // Asked about every object, other libraries' too (some with no type information to cast
        // with), once per class up its hierarchy: only the class name is looked at before the cast.
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className != QLatin1String(W::staticMetaObject.className())) return nullptr;
            return new QAccessibleWidget(static_cast<W*>(object), R);
        });
        return true;
    }();
    (void)installed;
}

} // namespace pemmo
