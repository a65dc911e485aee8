#include "ui/Skeleton.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/FrameTicker.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

Skeleton::Skeleton(std::optional<qreal> width, qreal height, qreal radius, QWidget* parent)
    : QWidget(parent), width_(width), height_(height), radius_(radius),
      ticker_(new FrameTicker(this, 33, [this] { return isSweeping(); })) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(int(std::ceil(height)));
    if (width) {
        setFixedWidth(int(std::ceil(*width)));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QSize Skeleton::sizeHint() const {
    return QSize(int(std::ceil(width_.value_or(80))), int(std::ceil(height_)));
}

bool Skeleton::isSweeping() const {
    return swept_ && !ViewEnvironment::of(this).reduceMotion();
}

qreal Skeleton::bandOffset(double seconds) {
    double fraction = std::fmod(seconds, kSweepSeconds) / kSweepSeconds;
    if (fraction < 0) fraction += 1;
    return Kit::lerp(-0.6, 1.0, fraction);
}

void Skeleton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    swept_ = true;
    ticker_->refresh();
}

void Skeleton::paintEvent(QPaintEvent*) {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF block(rect());
    QPainterPath shape;
    const qreal r = std::min({radius_, block.width() / 2, block.height() / 2});
    shape.addRoundedRect(block, r, r);
    painter.fillPath(shape, Color::ink().opacity(0.07).resolve(environment));
    if (!isSweeping()) return;
    // The band runs on the frame clock, so every block on screen sweeps in step.
    const qreal w = block.width();
    const qreal left = bandOffset(FrameClock::now()) * w;
    QLinearGradient band(left, 0, left + 0.6 * w, 0);
    const QColor ink = Color::ink().resolve(environment);
    band.setColorAt(0, Kit::withOpacity(ink, 0));
    band.setColorAt(0.5, Kit::withOpacity(ink, 0.08));
    band.setColorAt(1, Kit::withOpacity(ink, 0));
    painter.setClipPath(shape);
    painter.fillRect(QRectF(left, 0, 0.6 * w, block.height()), band);
}

namespace {

// One placeholder row: the mark and two lines on a rounded backing.
class SkeletonRowWidget final : public QWidget {
public:
    explicit SkeletonRowWidget(int index, QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        row->addWidget(new Skeleton(24, 24, 12), 0, Qt::AlignVCenter);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(6);
        const auto [first, second] = SkeletonRows::lineWidths(index);
        lines->addWidget(new Skeleton(first, 10, 5), 0, Qt::AlignLeft);
        lines->addWidget(new Skeleton(second, 8, 5), 0, Qt::AlignLeft);
        row->addLayout(lines);
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, SkeletonRows::rowColor().opacity(0.65).resolve(this));
    }
};

} // namespace

SkeletonRows::SkeletonRows(int rows, const QString& label, QWidget* parent) : QWidget(parent), rows_(std::max(rows, 0)) {
    KitAccessibility::setName(this, label);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignTop);
    for (int i = 0; i < rows_; ++i) stack->addWidget(new SkeletonRowWidget(i, this));
}

std::pair<qreal, qreal> SkeletonRows::lineWidths(int index) {
    return index % 2 == 0 ? std::pair<qreal, qreal>{190, 110} : std::pair<qreal, qreal>{150, 130};
}

AdaptiveColor SkeletonRows::rowColor() {
    const HueSaturation tint = tintHue(ThemePalette::current().primaryHex);
    return AdaptiveColor(QColor(Qt::white), Color::fromHex(hexFromHSL(tint.hue, 0.17 * tint.saturation, 0.12)));
}

} // namespace pemmo
