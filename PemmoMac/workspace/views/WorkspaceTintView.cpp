#include "workspace/views/WorkspaceTintView.h"

#include <QPainter>
#include <algorithm>

#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

const AdaptiveColor& workspaceCanvasColor() {
    static const AdaptiveColor color(Color::fromHex(mixHex(0xF4F4F1, 0x84CC16, 0.025)), Color::fromHex(hexFromHSL(150, 0.2, 0.08)));
    return color;
}

WorkspaceTintView::WorkspaceTintView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
}

void WorkspaceTintView::setTint(const AdaptiveColor& tint) {
    if (tint_ == tint) return;
    tint_ = tint;
    update();
}

void WorkspaceTintView::setTintAlpha(double alpha) {
    if (tintAlpha_ == alpha) return;
    tintAlpha_ = alpha;
    update();
}

void WorkspaceTintView::setViewAlpha(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (viewAlpha_ == alpha) return;
    viewAlpha_ = alpha;
    update();
}

QColor WorkspaceTintView::paintedColor() const {
    QColor color = tint_.resolve(this);
    color.setAlphaF(static_cast<float>(std::clamp(tintAlpha_, 0.0, 1.0) * viewAlpha_));
    return color;
}

void WorkspaceTintView::paintEvent(QPaintEvent*) {
    const QColor color = paintedColor();
    if (color.alpha() == 0) return;
    QPainter p(this);
    p.fillRect(rect(), color);
}

} // namespace pemmo
