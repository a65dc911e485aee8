#pragma once
// A symbol of the kit's icon set at a point size and weight, except that "sparkles" and "signal"
// are drawn as the still signal bars, so the assistant's sign is the same everywhere.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <variant>

#include "ui/Tokens.h"

namespace pemmo {

namespace inktext {
enum class Ink;
} // namespace inktext

class SymbolIcon final : public QWidget {
    Q_OBJECT

public:
    SymbolIcon(const QString& symbol, qreal size, FontWeight weight, QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    // The colour; by default the kit's ink. A fixed colour stays as given; an adaptive colour or
    // an ink is resolved at each paint, so it follows a change of appearance.
    void setForeground(const QColor& color);
    void setForeground(const AdaptiveColor& color);
    void setForeground(inktext::Ink ink);
    // Exactly "sparkles" or "signal" (letter case counts).
    static bool drawsSignalBars(const QString& symbol);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    qreal size_;
    FontWeight weight_;
    std::variant<std::monostate, QColor, AdaptiveColor, inktext::Ink> foreground_;
};

} // namespace pemmo
