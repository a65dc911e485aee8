#pragma once
// Labels that remember how they are meant to look: a base size, a weight, an ink (a role such as
// secondary or warning, not a colour) and a face. restyle() turns those into the reading font
// (scaled by the user's text size) and the colour of the current appearance, again whenever the
// environment changes, so a view builds its labels once. Shared by the call views (phone, Meet).
// Main thread.
#include <QString>

#include "foundation/L10n.h" // L10n::tr, the texts of the views built with these
#include "ui/PemmoButton.h"
#include "ui/Tokens.h"

class QColor;
class QFont;
class QLabel;
class QLayout;
class QWidget;

namespace pemmo::inktext {

// secondary: ink at 76 % (90 % with Increase Contrast); tertiary (also called muted): ink at 65 %
// (82 %). accent: the workspace accent, moved just far enough to read at 4.5:1 on a raised card.
// onAccent: readable on the accent's primary colour. darkPrimary: the dark appearance's primary
// text whatever the window's appearance.
enum class Ink { primary, secondary, tertiary, muted = tertiary, warning, danger, accent, success, info, onAccent, darkPrimary, white };
// reading: the brand face scaled by the reading size; mono: the system's fixed face; system: the
// desktop's UI face, not scaled.
enum class Face { reading, mono, system };

// A plain-text label (names and numbers come from outside) styled by restyle().
QLabel* label(const QString& text, qreal size, FontWeight weight, Ink ink, Face face, QWidget* parent = nullptr);
// A label made by label() carrying this property (a number) keeps that letter tracking, in
// pixels, through every restyle.
inline constexpr auto kInkTrackingProperty = "inkTextTracking";
// Re-tints a label made by label().
void setInk(QLabel* label, Ink ink);
QColor inkColor(Ink ink, const QWidget* widget);
// Applies fonts and inks to every label made by label() under `root` (root included).
void restyle(QWidget* root);
// The kit's soft button style, compact.
PemmoSoftButtonStyle compactSoftStyle();
// `text` as at most `maxLines` lines of `width` pixels in `font`: unchanged when it fits, else the
// lines that fit joined by line breaks, the last one cut with an ellipsis.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);
// Keeps the wrapping `label` to at most `maxLines` lines of `text` at whatever width it gets, the
// last line ending with an ellipsis when the text needs more (set again on each resize and font
// change, so a host that sizes rows from their text never cuts a line).
void keepToLines(QLabel* label, const QString& text, int maxLines);
// Removes and deletes every item (and its widget) of `layout`.
void clearLayout(QLayout* layout);
// As clearLayout, but every widget (of inner layouts too) leaves the widget tree at once, so a
// lookup by name finds only what shows; the widgets are deleted later, since the clearing may run
// inside a click of one of them.
void detachLayout(QLayout* layout);

} // namespace pemmo::inktext
