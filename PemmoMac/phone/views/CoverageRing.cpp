#include "phone/views/CoverageRing.h"

#include <QPainter>
#include <algorithm>

#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
constexpr qreal kLine = 5;

const AnimationCurve& ringCurve() {
    static const AnimationCurve curve{QEasingCurve(QEasingCurve::OutCubic), 700};
    return curve;
}
} // namespace

CoverageRing::CoverageRing(int percent, qreal size, QWidget* parent)
    : QWidget(parent), percent_(percent), size_(size), drawn_(new AnimatedValue(this, fraction(percent))) {
    setObjectName(QStringLiteral("CoverageRing"));
    setFixedSize(sizeHint());
    KitAccessibility::setName(this, L10n::string(QStringLiteral("Qualification coverage")));
    KitAccessibility::setDescription(this, QString::number(percent) + QLatin1Char('%'));
}

qreal CoverageRing::fraction(int percent) {
    return std::clamp(percent, 0, 100) / 100.0;
}

qreal CoverageRing::drawnFraction() const {
    return drawn_->value();
}

void CoverageRing::setPercent(int percent) {
    if (percent == percent_) return;
    percent_ = percent;
    KitAccessibility::setDescription(this, QString::number(percent) + QLatin1Char('%'));
    drawn_->animateTo(fraction(percent), ringCurve(), ViewEnvironment::of(this).reduceMotion());
    update();
}

QSize CoverageRing::sizeHint() const {
    const int side = qRound(size_);
    return {side, side};
}

void CoverageRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const QRectF circle = QRectF(0, 0, size_, size_).adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2);

    QPen track(Color::ink().opacity(0.10).resolve(environment), kLine, Qt::SolidLine, Qt::FlatCap);
    p.setPen(track);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);

    const qreal f = std::clamp(drawn_->value(), 0.0, 1.0);
    if (f > 0) {
        QPen arc(Color::fromHex(ThemePalette::current().primaryHex), kLine, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // Qt's angles run counter-clockwise from three o'clock in 1/16 degrees: start at twelve
        // and sweep clockwise.
        const int span = -qRound(f * 360.0 * 16.0);
        if (f >= 1.0) p.drawEllipse(circle);
        else p.drawArc(circle, 90 * 16, span);
    }

    const QFont font = Font::brand(11, FontWeight::Semibold);
    const QString label = QString::number(percent_) + QLatin1Char('%');
    const qreal width = numericTextWidth(label, font);
    const QFontMetricsF metrics(font);
    p.setPen(Color::textPrimary().resolve(environment));
    const QPointF baseline((size_ - width) / 2, (size_ + metrics.ascent() - metrics.descent()) / 2);
    drawNumericText(p, baseline, label, font);
}

} // namespace pemmo
