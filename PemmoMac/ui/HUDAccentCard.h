#pragma once
// The container of a meeting-panel card: the content padded by 10, as wide as offered, on a wash
// of the tint (7 %) with rounded corners, laid on the kit's glass plate.
#include <QWidget>

#include "ui/AdaptiveColor.h"

namespace pemmo {

class HUDAccentCard final : public QWidget {
    Q_OBJECT

public:
    // Takes `content` as its child.
    HUDAccentCard(AdaptiveColor tint, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QColor washColor() const;

    static constexpr qreal kPadding = 10;
    static constexpr qreal kCornerRadius = 12;
    static constexpr qreal kWashOpacity = 0.07;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor tint_;
    QWidget* content_;
};

} // namespace pemmo
