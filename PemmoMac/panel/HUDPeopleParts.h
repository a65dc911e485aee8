#pragma once
// Small widgets the People tab's two files share: labels in the panel's colours, rows, columns,
// menu buttons and the Escape key of a name field.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <functional>

#include "ui/Tokens.h"

class QLabel;
class QMenu;
class QVBoxLayout;
class QWidget;

namespace pemmo {

class ComposerField;
class PemmoButton;

namespace peopleparts {

QLabel* peopleLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color, bool wrap = false);
// Parts side by side; a null part is a stretch.
QWidget* peopleRow(const QList<QWidget*>& parts, int spacing);
QVBoxLayout* column(QWidget* owner, int spacing, int indent = 0);
// A button that opens the menu `make` builds at the moment of the click.
PemmoButton* menuButton(QWidget* face, std::function<QMenu*()> make);
// Runs `cancel` when Escape is pressed in the field.
void onEscape(ComposerField* field, std::function<void()> cancel);
// Spaces and tabs only (or nothing).
bool blank(const QString& text);
QString trimSpacesAndTabs(const QString& text);

} // namespace peopleparts

} // namespace pemmo
