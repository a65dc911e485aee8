#pragma once
// The square icon button of a meeting-panel card (copy, hide, dismiss and the like): the symbol
// in the tint, a soft ink square and the primary text colour while the pointer is over it. The
// help text is its tooltip and its accessible name.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

#include "ui/AdaptiveColor.h"
#include "ui/PemmoButton.h"

namespace pemmo {

class HUDCardAction final : public PemmoButton {
    Q_OBJECT

public:
    HUDCardAction(const QString& symbol, const QString& help, AdaptiveColor tint, std::function<void()> action,
                  QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setHelp(const QString& help);
    // Draws the button at `opacity` (0: invisible, yet in place and clickable).
    void setContentOpacity(qreal opacity);
    qreal contentOpacity() const { return opacity_; }
    // The symbol's colour and the square's fill drawn now.
    QColor symbolColor() const;
    QColor squareFill() const;

    static constexpr int kSide = 36;
    static constexpr qreal kSymbolSize = 11;
    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kHoverFillOpacity = 0.14;

    QSize sizeHint() const override { return QSize(kSide, kSide); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    AdaptiveColor tint_;
    qreal opacity_ = 1;
};

} // namespace pemmo
