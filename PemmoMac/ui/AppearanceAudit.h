#pragma once
// A look at a shown window the way a person reads it, for the desktop tour: texts that do not stand
// out from what is painted behind them, the kit's icons that vanish into it (an ink kept from
// the other appearance), texts cut without an ellipsis, texts outside their parent or under a
// sibling of the same layout, and native controls left with a light palette in dark. A view that
// paints a text itself, not through a label, names it in the dynamic property kPaintedText so
// that it is read too.
// The window is rendered once (QWidget::grab, composited over the appearance's canvas where the
// window is translucent); contrast is measured on those pixels, not on declared colours.
//
// Main thread only; the window must be shown and laid out.
#include <QImage>
#include <QJsonArray>
#include <QRectF>
#include <QString>
#include <vector>

class QFont;
class QWidget;

namespace pemmo {

inline constexpr const char* kPaintedText = "paintedText";

// A view that paints a line of text itself (a tab's title, a button's word) says, as it paints it,
// what it paints where: the text, its font, the room it has (in its own coordinates), and whether
// it shortens the text with an ellipsis when the room is short. The fit check measures the line as
// it does a label's: a line wider than its room is cut, or, where it shortens, elided.
void notePaintedLine(QWidget* widget, const QString& text, const QFont& font, const QRectF& room, bool elides);
// What an enabled icon needs against what is behind it to be seen at all. The kit's faintest marks
// (an accent mark on the accent's own wash: 1.6:1 in light) stay above it; an icon drawn in the
// other appearance's ink (dark ink on the dark canvas, light ink on the light one) lies near 1:1.
inline constexpr double kIconVisibleContrast = 1.5;

struct AppearanceFinding {
    enum class Kind { Contrast, Cut, Outside, Overlap, NativePalette, Widow, Elided };
    Kind kind = Kind::Contrast;
    QString window;  // the window's object name, else its class
    QString widget;  // object name, else class
    QString text;    // the text concerned (may be empty)
    QString detail;  // the measure ("2.1:1 (needs 4.5:1)", "needs 212 px, has 180 px")

    QString kindName() const;
    QString describe() const; // one line for a test failure
};

struct AppearanceAuditResult {
    QImage picture; // what was measured
    std::vector<AppearanceFinding> findings;
};

// Audits `window` (a top-level widget). `dark` tells which canvas a translucent window is
// composited over and enables the native-palette check.
AppearanceAuditResult auditWindow(QWidget* window, bool dark);

// Whether every text of `window` fits its box, in whatever language it is written: a text cut
// (wider or taller than its room, a fixed height clipping wrapped lines, a painted line wider than
// where it is painted), wrapped early, leaving a short last word alone on its line ("Démarré il y
// a 1 / h"), or elided where the design does not shorten it: the interface's own words (a text of
// the tables, L10n::isInterfaceText), which fit in English, are never shortened; data (a title, a
// name, a message) may be. Reads no pixels: the gallery runs it on every state.
std::vector<AppearanceFinding> auditFit(QWidget* window);

// The contrast ratio (1…21) of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b);

QJsonArray findingsJson(const std::vector<AppearanceFinding>& findings);

} // namespace pemmo
