#include "ui/Tokens.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace pemmo {

namespace Color {

namespace {
AdaptiveColor tokenPair(quint32 light, quint32 dark) {
    return AdaptiveColor(fromHex(light), fromHex(dark));
}
} // namespace

const AdaptiveColor& ink() { static const AdaptiveColor c = tokenPair(0x17212B, 0xFFFFFF); return c; }
const AdaptiveColor& canvas() { static const AdaptiveColor c = tokenPair(0xF5F5F2, 0x0B0F14); return c; }
const AdaptiveColor& surface() { static const AdaptiveColor c = tokenPair(0xFFFFFF, 0x121820); return c; }
const AdaptiveColor& danger() { static const AdaptiveColor c = tokenPair(0xDC2626, 0xF87171); return c; }
const AdaptiveColor& failure() { static const AdaptiveColor c = tokenPair(0xB91C1C, 0xF87171); return c; }
const AdaptiveColor& warning() { static const AdaptiveColor c = tokenPair(0x845400, 0xFCD34D); return c; }
const AdaptiveColor& caution() { static const AdaptiveColor c = tokenPair(0xA16207, 0xEAB308); return c; }
const AdaptiveColor& info() { static const AdaptiveColor c = tokenPair(0x036B9C, 0x38BDF8); return c; }
const AdaptiveColor& success() { static const AdaptiveColor c = tokenPair(0x066B4F, 0x34D399); return c; }
const AdaptiveColor& callGreen() { static const AdaptiveColor c = tokenPair(0x047857, 0x34D399); return c; }
const AdaptiveColor& star() { static const AdaptiveColor c = tokenPair(0xA16207, 0xEAB308); return c; }
const AdaptiveColor& onAccent() { static const AdaptiveColor c = tokenPair(0xFFFFFF, 0x1A1400); return c; }

QColor liveRed() { return fromHex(0xEF4444); }
QColor liveRedSoft() { return fromHex(0xF87171); }
QColor amberBright() { return fromHex(0xFCD34D); }
QColor redBright() { return fromHex(0xF87171); }
QColor successDeep() { return fromHex(0x15803D); }
QColor destructive() { return fromHex(0xDC2626); }
QColor destructiveHover() { return fromHex(0xB91C1C); }
QColor deepInk() { return fromHex(0x181C14); }

const AdaptiveColor& textPrimary() { static const AdaptiveColor c = ink().opacity(0.96); return c; }
const AdaptiveColor& hairline() { static const AdaptiveColor c = ink().opacity(0.07); return c; }
const AdaptiveColor& faintFill() { static const AdaptiveColor c = ink().opacity(0.06); return c; }

QColor fromHex(quint32 hex) {
    return QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

QColor blend(quint32 hex, const QColor& color, double fraction) {
    const QColor c = color.isValid() ? color.toRgb() : QColor(Qt::black);
    const QColor h = fromHex(hex);
    const double m = std::clamp(fraction, 0.0, 1.0);
    QColor out;
    out.setRgbF(float(h.redF() * (1 - m) + c.redF() * m), float(h.greenF() * (1 - m) + c.greenF() * m),
                float(h.blueF() * (1 - m) + c.blueF() * m), 1.0f);
    return out;
}

AdaptiveColor themeAccent(quint32 primary, quint32 secondary) {
    const quint32 dark =
        relativeLuminance(primary) <= relativeLuminance(secondary) ? secondary : mixHex(primary, 0xFFFFFF, 0.35);
    return AdaptiveColor(fromHex(mixHex(primary, 0x000000, 0.42)), fromHex(dark));
}

AdaptiveColor themeAccent() {
    const ThemePalette& p = ThemePalette::current();
    return themeAccent(p.primaryHex, p.secondaryHex);
}

AdaptiveColor accentInk() {
    const quint32 p = ThemePalette::current().primaryHex;
    return AdaptiveColor(blend(0x171B19, fromHex(p), 0.10), fromHex(p));
}

AdaptiveColor accentFill() {
    const quint32 p = ThemePalette::current().primaryHex;
    return AdaptiveColor(blend(0x2A302C, fromHex(p), 0.16), fromHex(mixHex(p, 0x000000, 0.14)));
}

AdaptiveColor tintedPanel(const ViewEnvironment& environment) {
    if (environment.increaseContrast()) return ink().opacity(0.42);
    const quint32 p = ThemePalette::current().primaryHex;
    const HueSaturation hs = tintHue(p);
    return AdaptiveColor(fromHex(mixHex(0xE7E7E2, p, 0.04)), fromHex(hexFromHSL(hs.hue, hs.saturation * 0.13, 0.225)));
}

} // namespace Color

namespace Gradient {

QLinearGradient record(const QRectF& rect) {
    QLinearGradient g(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    g.setColorAt(0, Color::liveRedSoft());
    g.setColorAt(1, Color::liveRed());
    return g;
}

QLinearGradient accent(const QRectF& rect, Appearance appearance) {
    const ThemePalette& p = ThemePalette::current();
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, Color::themeAccent(p.primaryHex, p.secondaryHex).resolve(appearance));
    g.setColorAt(0.5, Color::fromHex(p.primaryHex));
    g.setColorAt(1, Color::fromHex(mixHex(p.primaryHex, 0x000000, 0.42)));
    return g;
}

} // namespace Gradient

namespace Shadow {
const ShadowToken& raised() {
    static const ShadowToken s{QColor(0, 0, 0, 26), 3, QPointF(0, 1)};
    return s;
}
} // namespace Shadow

namespace Font {

QString brandFamily() {
    return QStringLiteral("Schibsted Grotesk");
}

namespace {
// Design points are logical pixels; QFont sizes in points, which the screen's logical DPI turns
// into pixels.
qreal fontPointsForPixels(qreal pixels) {
    qreal dpi = 96;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    return pixels * 72.0 / (dpi > 0 ? dpi : 96);
}
} // namespace

QFont brand(qreal size, FontWeight weight) {
    QFont font(brandFamily());
    font.setPointSizeF(fontPointsForPixels(size));
    switch (weight) {
    case FontWeight::Semibold:
    case FontWeight::Bold:
    case FontWeight::Heavy:
    case FontWeight::Black:
        font.setWeight(QFont::DemiBold);
        break;
    case FontWeight::Medium:
        font.setWeight(QFont::Medium);
        break;
    default:
        font.setWeight(QFont::Normal);
        break;
    }
    return font;
}

const QFont& brandBody() { static const QFont f = brand(13, FontWeight::Regular); return f; }
const QFont& brandCaption() { static const QFont f = brand(11, FontWeight::Medium); return f; }

const QFont& timer() {
    static const QFont f = [] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(fontPointsForPixels(15));
        font.setWeight(QFont::DemiBold);
        return font;
    }();
    return f;
}

} // namespace Font

std::vector<TextRun> numericRuns(const QString& text) {
    std::vector<TextRun> runs;
    TextRun current;
    for (const char32_t c : text.toUcs4()) {
        const bool numeric = QChar::isNumber(c);
        if (numeric != current.numeric && !current.text.isEmpty()) {
            runs.push_back(current);
            current.text.clear();
        }
        current.numeric = numeric;
        current.text.append(QString::fromUcs4(&c, 1));
    }
    if (!current.text.isEmpty()) runs.push_back(current);
    return runs;
}

namespace {
qreal numericDigitCell(const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(d)));
    return widest;
}

template <typename Draw>
qreal numericLayout(const QString& text, const QFont& font, Draw draw) {
    const QFontMetricsF metrics(font);
    const qreal cell = numericDigitCell(metrics);
    qreal x = 0;
    for (const TextRun& run : numericRuns(text)) {
        if (!run.numeric) {
            draw(x, run.text);
            x += metrics.horizontalAdvance(run.text);
            continue;
        }
        for (const char32_t c : run.text.toUcs4()) {
            const QString glyph = QString::fromUcs4(&c, 1);
            const qreal w = std::max(cell, metrics.horizontalAdvance(glyph));
            draw(x + (w - metrics.horizontalAdvance(glyph)) / 2, glyph);
            x += w;
        }
    }
    return x;
}
} // namespace

qreal numericTextWidth(const QString& text, const QFont& font) {
    return numericLayout(text, font, [](qreal, const QString&) {});
}

qreal drawNumericText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font) {
    painter.save();
    painter.setFont(font);
    const qreal width = numericLayout(text, font, [&](qreal x, const QString& part) {
        painter.drawText(QPointF(baseline.x() + x, baseline.y()), part);
    });
    painter.restore();
    return width;
}

namespace Animation {

double springPosition(double t, double response, double damping) {
    const double omega = 2 * M_PI / response;
    const double zeta = std::min(damping, 0.999);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * t);
    return 1 - decay * (std::cos(omegaD * t) + (zeta * omega / omegaD) * std::sin(omegaD * t));
}

namespace {
constexpr double kSpringResponse = 0.42;
constexpr double kSpringDamping = 0.82;
// Until the motion stays within 0.1 % of its end.
double springSettleSeconds() {
    return -std::log(0.001) / (kSpringDamping * 2 * M_PI / kSpringResponse);
}
qreal springEasing(qreal progress) {
    if (progress >= 1) return 1;
    return springPosition(progress * springSettleSeconds(), kSpringResponse, kSpringDamping);
}
} // namespace

const AnimationCurve& quick() {
    static const AnimationCurve curve = [] {
        QEasingCurve easing(QEasingCurve::BezierSpline);
        easing.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return AnimationCurve{easing, 180};
    }();
    return curve;
}

const AnimationCurve& panelSpring() {
    static const AnimationCurve curve = [] {
        QEasingCurve easing;
        easing.setCustomType(&springEasing);
        return AnimationCurve{easing, int(std::lround(springSettleSeconds() * 1000))};
    }();
    return curve;
}

} // namespace Animation

} // namespace pemmo
