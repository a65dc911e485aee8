#pragma once
// A round, icon-only button with a tooltip. Its disc shows on hover (or always, in `fill`); it is
// "hot" while hovered and enabled: the disc darkens, a ring appears on a filled disc and the
// button grows slightly. Its target is at least 36 × 36 however small the disc.
#include <QString>
#include <functional>
#include <optional>

#include "ui/AdaptiveColor.h"
#include "ui/PemmoButton.h"

namespace pemmo {

class IconButton final : public PemmoButton {
    Q_OBJECT

public:
    IconButton(const QString& symbol, AdaptiveColor tint, std::optional<AdaptiveColor> fill, qreal size,
               const QString& help, std::function<void()> action, QWidget* parent = nullptr);

    bool isHot() const { return isHovered() && isEnabled(); }
    // What is drawn now, for checks: the ring shows only on a filled disc while hot.
    bool showsRing() const { return fill_.has_value() && isHot(); }
    qreal currentScale() const;
    void setSymbol(const QString& symbol);
    const AdaptiveColor& tint() const { return tint_; }
    void setTint(AdaptiveColor tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString symbol_;
    AdaptiveColor tint_;
    std::optional<AdaptiveColor> fill_;
    qreal size_;
};

} // namespace pemmo
