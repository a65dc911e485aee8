#pragma once
// How the phone panes set their texts: every label is made once with a base size, a weight and
// an ink, and restyle() turns those into the reading font (scaled by the user's text size) and the
// ink of the current appearance, again whenever the environment changes. Main thread.
#include <QString>
#include <functional>

#include "ui/PemmoButton.h"
#include "ui/Tokens.h"

class QLabel;
class QWidget;
class QColor;

namespace pemmo::phoneui {

enum class Ink { primary, secondary, tertiary, warning, danger, accent, success, info };

// The localized text of an English key.
QString tr(const char* key);
// A plain-text label (names and numbers come from the service) styled by restyle().
QLabel* text(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent = nullptr);
// The same in the monospaced system font.
QLabel* mono(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent = nullptr);
// Re-tints a label made by text() or mono().
void setInk(QLabel* label, Ink ink);
// The colour of `ink` for `widget`: secondary text is ink at 76 % (90 % with Increase Contrast),
// tertiary at 65 % (82 %).
QColor inkColor(Ink ink, const QWidget* widget);
// Applies fonts and inks to every styled label under `root` (root included).
void restyle(QWidget* root);
// Calls restyle(root) now and whenever root's environment changes.
void followEnvironment(QWidget* root);
// The error line with its "Retry" (kept as written) that the dial pad and the sheet share.
QWidget* errorRow(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);
// The kit's soft button style, compact.
PemmoSoftButtonStyle compactSoftStyle();
// Removes and deletes every item of `layout`.
void clearLayout(class QLayout* layout);

} // namespace pemmo::phoneui
