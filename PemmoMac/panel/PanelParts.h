#pragma once
// Small widgets the panel's sections share: a plain-text label in the reading font and a symbol,
// each in a given colour and transparent to the mouse, so the row or button under them takes the
// clicks. Inside a button the label keeps its own colour rather than the button text's. A label
// that does not wrap keeps to one line and ends with an ellipsis when it has less room. And the
// rounded fill that cards and notes lay their content on.
#include <QColor>
#include <QWidget>
#include <optional>

#include "ui/Tokens.h"

class QLabel;
class QString;

namespace pemmo {

class SymbolIcon;

QLabel* panelLabel(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
                   bool wrap);
SymbolIcon* panelSymbol(const QString& name, qreal size, FontWeight weight, const QColor& color);

// A rounded rectangle behind its children: a fill and an optional 1-point stroke inside the edge,
// solid or dashed.
class PanelFill final : public QWidget {
public:
    PanelFill(qreal radius, QColor fill, std::optional<QColor> stroke, bool dashed = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    QColor fill_;
    std::optional<QColor> stroke_;
    bool dashed_;
};

} // namespace pemmo
