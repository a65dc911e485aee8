#pragma once
// Small pieces the task screens share: the panel colour their cards sit on, symbol-and-text
// labels, the soft and plain text buttons, a spinner, and counts in the interface language.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/ProgressSpinner.h"


namespace pemmo::taskviews {

using inktext::Ink;

// White in the light appearance; in the dark one a very dark tint of the workspace's hue.
QColor panelColor(const QWidget* widget);
// A row of a symbol and a label (its QLabel is named "text").
QWidget* symbolLabel(const QString& symbol, const QString& text, qreal size, FontWeight weight, Ink ink,
                     QWidget* parent);
// A reading-font label.
QLabel* text(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent);
// The compact soft button of secondary actions.
PemmoButton* softButton(const QString& title, std::function<void()> action, QWidget* parent);
// A plain button showing a text in the given size and ink.
PemmoButton* textButton(const QString& title, qreal size, FontWeight weight, Ink ink, std::function<void()> action,
                        QWidget* parent);
// `number` written in the interface language.
QString count(qint64 number);

// The small indeterminate progress indicator in the secondary ink.
class Spinner final : public ProgressSpinner {
public:
    explicit Spinner(qreal side, QWidget* parent = nullptr) : ProgressSpinner(side, Ink::secondary, parent) {}
};

} // namespace pemmo::taskviews
