#pragma once
// A symbol of the kit's icon set at a point size and weight, except that "sparkles" and "signal"
// are drawn as the still signal bars, so the assistant's sign is the same everywhere.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/Tokens.h"

namespace pemmo {

class SymbolIcon final : public QWidget {
    Q_OBJECT

public:
    SymbolIcon(const QString& symbol, qreal size, FontWeight weight, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    // The colour; by default the kit's ink.
    void setForeground(const QColor& color);
    // Exactly "sparkles" or "signal" (letter case counts).
    static bool drawsSignalBars(const QString& symbol);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    FontWeight weight_;
    std::optional<QColor> foreground_;
};

} // namespace pemmo
