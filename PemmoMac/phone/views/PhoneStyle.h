#pragma once
// How the phone panes set their texts: every label is made once with a base size, a weight and
// an ink, and restyle() turns those into the reading font (scaled by the user's text size) and the
// ink of the current appearance, again whenever the environment changes. Main thread.
#include <QString>
#include <functional>

#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/Tokens.h"

class QLabel;
class QWidget;
class QColor;

namespace pemmo::phoneui {

// The kit's ink labels (ui/InkText.h).
using inktext::clearLayout;
using inktext::compactSoftStyle;
using inktext::inkColor;
using inktext::kInkTrackingProperty;
using inktext::restyle;
using inktext::setInk;
using Ink = inktext::Ink;

// A plain-text label (names and numbers come from the service) styled by restyle().
QLabel* text(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent = nullptr);
// Wraps `label`'s text and keeps the label as tall as its lines wherever a row places it.
void wrapLines(QLabel* label);
// The same in the monospaced system font.
QLabel* mono(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent = nullptr);
// Calls restyle(root) now and whenever root's environment changes.
void followEnvironment(QWidget* root);
// The error line with its "Retry" (kept as written) that the dial pad and the sheet share.
QWidget* errorRow(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);

} // namespace pemmo::phoneui
