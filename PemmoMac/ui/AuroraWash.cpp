#include "ui/AuroraWash.h"

#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <cmath>

#include "ui/FrameClock.h"
#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

AuroraWash::AuroraWash(double intensity, QWidget* parent)
    : QWidget(parent), intensity_(intensity), dateSource_(&FrameClock::date), timer_(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        updateTimer();
        update();
    });
}

void AuroraWash::setDateSource(std::function<QDateTime()> source) {
    dateSource_ = source ? std::move(source) : std::function<QDateTime()>(&FrameClock::date);
    update();
}

double AuroraWash::phaseAt(const QDateTime& date) {
    return FrameClock::referenceSeconds(date) / 18.0;
}

std::array<AuroraWash::Blob, 4> AuroraWash::blobs(const QSizeF& size, double phase, double intensity,
                                                 Appearance appearance) {
    const ThemePalette& palette = ThemePalette::current();
    const bool dark = appearance == Appearance::Dark;
    struct Seed {
        QColor color;
        qreal x, y, opacity;
    };
    const std::array<Seed, 4> seeds{{
        {Color::fromHex(palette.primaryHex), 0.18, 0.16, 0.20},
        {Color::themeAccent().resolve(appearance), 0.80, 0.10, 0.14},
        {Color::fromHex(dark ? 0x98A4FF : 0x6672E0), 0.55, 0.85, 0.09},
        {Color::fromHex(dark ? 0xF08FE2 : 0xC460B8), 0.95, 0.70, 0.06},
    }};
    const double w = size.width();
    const double h = size.height();
    std::array<Blob, 4> out;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const double a = 1.7 * double(i) + 2 * M_PI * phase;
        Blob& blob = out[i];
        blob.color = seeds[i].color;
        blob.color.setAlphaF(1);
        blob.centre = QPointF(seeds[i].x * w + 14 * std::cos(a), seeds[i].y * h + 10 * std::sin(0.8 * a));
        blob.diameter = 0.62 * w;
        blob.opacity = seeds[i].opacity * intensity * (dark ? 1.25 : 1.0);
    }
    return out;
}

void AuroraWash::paint(QPainter& painter, const QRectF& rect, double phase, double intensity, Appearance appearance) {
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(Qt::NoPen);
    for (const Blob& blob : blobs(rect.size(), phase, intensity, appearance)) {
        if (blob.opacity <= 0) continue;
        // A blurred disc: solid inside, half strength at its edge, gone one blur radius beyond it.
        const qreal r = blob.diameter / 2;
        const qreal outer = r + kBlurRadius;
        const QPointF centre = rect.topLeft() + blob.centre;
        QRadialGradient gradient(centre, outer);
        const QColor solid = Kit::withOpacity(blob.color, blob.opacity);
        gradient.setColorAt(0, solid);
        gradient.setColorAt(std::max<qreal>(0, (r - kBlurRadius) / outer), solid);
        gradient.setColorAt(r / outer, Kit::withOpacity(blob.color, blob.opacity / 2));
        gradient.setColorAt(1, Kit::withOpacity(blob.color, 0));
        painter.setBrush(gradient);
        painter.drawEllipse(centre, outer, outer);
    }
    painter.restore();
}

double AuroraWash::currentPhase() const {
    if (ViewEnvironment::of(this).reduceMotion()) return 0;
    return phaseAt(dateSource_());
}

bool AuroraWash::isTicking() const {
    return timer_->isActive();
}

void AuroraWash::updateTimer() {
    if (isVisible() && !ViewEnvironment::of(this).reduceMotion() && !FrameClock::isFixed())
        timer_->start();
    else
        timer_->stop();
}

void AuroraWash::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void AuroraWash::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void AuroraWash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    AuroraWash::paint(painter, QRectF(rect()), currentPhase(), intensity_, ViewEnvironment::of(this).appearance());
}

} // namespace pemmo
