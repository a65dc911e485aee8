#pragma once
// The design tokens every view draws with: adaptive colours (light and dark sides), fixed colours,
// translucent inks, colours derived from the workspace accent (evaluated at each use from
// ThemePalette::current()), two gradients, one shadow, the brand typeface and the standard
// animation curves.
#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QLinearGradient>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

#include "ui/AdaptiveColor.h"
#include "ui/Theme.h"

class QPainter;

namespace pemmo {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

namespace Color {

// Appearance-dependent tokens.
const AdaptiveColor& ink();
const AdaptiveColor& canvas();
const AdaptiveColor& surface();
const AdaptiveColor& danger();
const AdaptiveColor& failure();
const AdaptiveColor& warning();
// The caution amber of a starred row: #A16207, dark #EAB308.
const AdaptiveColor& caution();
const AdaptiveColor& info();
const AdaptiveColor& success();
const AdaptiveColor& callGreen();
const AdaptiveColor& star();
const AdaptiveColor& onAccent();

// Fixed colours.
QColor liveRed();
QColor liveRedSoft();
QColor amberBright();
// The danger red that reads on the dark dock.
QColor redBright();
QColor successDeep();
QColor destructive();
QColor destructiveHover();
QColor deepInk();

// Translucent inks (follow the appearance through ink()).
const AdaptiveColor& textPrimary();
const AdaptiveColor& hairline();
const AdaptiveColor& faintFill();

// The sRGB colour of 0xRRGGBB, alpha 1.
QColor fromHex(quint32 hex);
// A fixed colour between `hex` and `color` (fraction clamped to 0…1); the colour's alpha is ignored.
QColor blend(quint32 hex, const QColor& color, double fraction);

// The accent as an adaptive colour: light mixHex(P, black, 0.42); dark the brighter of S and
// mixHex(P, white, 0.35).
AdaptiveColor themeAccent(quint32 primary, quint32 secondary);
// Accent-derived tokens of the current palette.
AdaptiveColor themeAccent();
AdaptiveColor accentInk();
AdaptiveColor accentFill();
// With Increase Contrast on in `environment`: ink at 42 %.
AdaptiveColor tintedPanel(const ViewEnvironment& environment);

} // namespace Color

namespace Gradient {
// liveRedSoft at the top edge to liveRed at the bottom edge of `rect`.
QLinearGradient record(const QRectF& rect);
// themeAccent, P, mixHex(P, black, 0.42), from the top-leading to the bottom-trailing corner.
QLinearGradient accent(const QRectF& rect, Appearance appearance);
} // namespace Gradient

struct ShadowToken {
    QColor color;
    qreal radius = 0;
    QPointF offset;
};
namespace Shadow {
const ShadowToken& raised();
} // namespace Shadow

namespace Font {
// The brand face at `size` design points (one design point is one logical pixel). Semibold and
// heavier use the SemiBold face, Medium the Medium face, lighter weights the Regular face.
QFont brand(qreal size, FontWeight weight);
const QFont& brandBody();    // brand(13, regular)
const QFont& brandCaption(); // brand(11, medium)
// The desktop's UI font at 15, semibold: used for running timers.
const QFont& timer();
// The family the brand faces register under.
QString brandFamily();
} // namespace Font

// A run of text that is all numeric (digits, other numerals, vulgar fractions) or all not.
struct TextRun {
    QString text;
    bool numeric = false;
    bool operator==(const TextRun&) const = default;
};
// "Q3: 12 of 40" → "Q", "3", ": ", "12", " of ", "40".
std::vector<TextRun> numericRuns(const QString& text);
// Text whose digits do not jitter as they change: this face's digits are proportional, so each
// numeric character is drawn centred in a cell as wide as the widest digit.
qreal numericTextWidth(const QString& text, const QFont& font);
// Draws from `baseline` (left end of the base line); returns the width drawn.
qreal drawNumericText(QPainter& painter, const QPointF& baseline, const QString& text, const QFont& font);

struct AnimationCurve {
    QEasingCurve easing;
    int durationMs = 0;
};
namespace Animation {
// Ease-out (cubic Bézier 0, 0, 0.58, 1) over 0.18 s.
const AnimationCurve& quick();
// A damped spring (response 0.42 s, damping fraction 0.82), run until it settles.
const AnimationCurve& panelSpring();
// The spring's position at `seconds` after it started (0 → 1, overshooting slightly).
double springPosition(double seconds, double response, double damping);
} // namespace Animation

} // namespace pemmo
