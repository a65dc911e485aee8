#pragma once
// A flat tint behind part of a workspace window: the band behind the toolbar, and the veil under
// the page. It paints `tint` with its alpha replaced by `tintAlpha` (the glass decides both), times
// the view's own opacity, which the window uses to cover the page while it loads (1) and reveal it
// (0) independently of the glass. It takes no mouse events.
//
// workspaceCanvasColor: the canvas of a workspace window, #F1F3EC light (#F4F4F1 mixed 2.5 %
// toward the brand lime) and #101814 dark; the error overlay shares it.
#include <QColor>
#include <QWidget>

#include "ui/AdaptiveColor.h"

namespace pemmo {

const AdaptiveColor& workspaceCanvasColor();

class WorkspaceTintView final : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceTintView(QWidget* parent = nullptr);

    // The fill, resolved against the view's appearance when painted; clear at first.
    const AdaptiveColor& tint() const { return tint_; }
    void setTint(const AdaptiveColor& tint);
    double tintAlpha() const { return tintAlpha_; }
    void setTintAlpha(double alpha);
    // The view's own opacity (the veil's cover), 1 at first.
    double viewAlpha() const { return viewAlpha_; }
    void setViewAlpha(double alpha);

    // The colour painted now.
    QColor paintedColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AdaptiveColor tint_ = AdaptiveColor::fixed(Qt::transparent);
    double tintAlpha_ = 1.0;
    double viewAlpha_ = 1.0;
};

} // namespace pemmo
