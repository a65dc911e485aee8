#pragma once
// A colour with a light side and a dark side. It picks its side when it is resolved against a
// drawing appearance: the dark side exactly when the appearance is Dark, the light side otherwise.
#include <QColor>

#include "ui/ViewEnvironment.h"

class QWidget;

namespace pemmo {

class AdaptiveColor {
public:
    AdaptiveColor() = default;
    AdaptiveColor(QColor light, QColor dark) : light_(std::move(light)), dark_(std::move(dark)) {}
    // The same colour on both sides.
    static AdaptiveColor fixed(const QColor& color) { return AdaptiveColor(color, color); }

    const QColor& light() const { return light_; }
    const QColor& dark() const { return dark_; }

    QColor resolve(Appearance appearance) const { return appearance == Appearance::Dark ? dark_ : light_; }
    QColor resolve(const ViewEnvironment& environment) const { return resolve(environment.appearance()); }
    // Against the environment of `widget` (the application's when null).
    QColor resolve(const QWidget* widget) const { return resolve(ViewEnvironment::of(widget)); }

    // Both sides with their alpha multiplied by `opacity`.
    AdaptiveColor opacity(qreal opacity) const;

    bool operator==(const AdaptiveColor& other) const { return light_ == other.light_ && dark_ == other.dark_; }

private:
    QColor light_;
    QColor dark_;
};

} // namespace pemmo
