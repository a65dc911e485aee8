#pragma once
// How screen readers read the kit. Its controls draw themselves, so the class alone says little:
// - a kit button (PemmoButton and its kinds) is named by its accessible name, else by its text as
//   written ("&" kept: the kit has no mnemonics), else by the texts of its label, else by its
//   tooltip; it is a push button, a radio button when it is one exclusive choice among others
//   (checkable), and the reader's press action clicks it;
// - a role set here (a tab, a radio choice, a heading, a list, a button drawn by a plain widget)
//   replaces the guess from the class, with its selected state where it has one;
// - a window of ours drawn by a plain widget is a window, named by its title (and a part of the
//   window it is placed in later, as a view made without a parent is);
// - a widget with a role and a press handler (a row, a key drawn by a plain widget) offers the
//   press action, which runs the handler as a click would; a checkable button's toggle action
//   clicks it, so the reader changes what a click changes.
// Installed once, on the main thread, before the first kit control is read (the kit's button
// installs it; so does every call here).
#include <QAccessible>
#include <functional>
#include "ui/KitAccessibility.h"

class QWidget;

namespace pemmo::KitAccessibility {

void install();

// What `widget` is to a screen reader, whatever its class.
void setRole(QWidget* widget, QAccessible::Role role);
// Whether a tab, a radio choice or a list row set with setRole is the selected one. A change
// raises the state-change event readers announce.
void setSelected(QWidget* widget, bool selected);

// What a reader's press action on `widget` does (a widget set up with setRole that is not a
// button); empty: no press action.
void setPressHandler(QWidget* widget, std::function<void()> press);

// The accessible name and description, set only when they differ from the present ones: Qt
// raises a change event (which readers announce) for every set, even of the same text, and a
// view that refreshes every second would flood a reader with them.
void setName(QWidget* widget, const QString& name);
void setDescription(QWidget* widget, const QString& description);

// The name a kit button gives: see above.
QString buttonName(const QWidget* button);

} // namespace pemmo::KitAccessibility
