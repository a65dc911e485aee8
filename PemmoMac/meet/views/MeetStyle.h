#pragma once
// How the Meet views draw their texts and plates: a label is made once with a base size, a weight
// and an ink, and restyle() turns those into the reading font (scaled by the user's text size) and
// the colour of the current appearance, again whenever the environment changes. Plates are the
// rounded fills and capsules behind chips, fields and cards. Main thread.
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/Tokens.h"

class QLabel;
class QLayout;

namespace pemmo::meetui {

// The kit's ink labels (ui/InkText.h), with the Meet views' three faces.
using inktext::clearLayout;
using inktext::compactSoftStyle;
using inktext::inkColor;
using inktext::setInk;
using Ink = inktext::Ink;

// A plain-text label (names and titles come from the service) styled by restyle().
QLabel* text(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent = nullptr);
// The same in the monospaced system font (codes).
QLabel* mono(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent = nullptr);
// The same in the system UI font, not scaled by the reading size.
QLabel* systemText(const QString& text, qreal size, FontWeight weight, Ink ink, QWidget* parent = nullptr);
// Applies fonts and inks to every styled label under `root` (root included).
void restyle(QWidget* root);
// A text field or toggle that restyle() gives the primary ink (and the muted ink to its hint).
void markField(QWidget* widget);
// A button drawn by its own label looks disabled through an opacity while it is disabled.
void dimWhenDisabled(QWidget* button);
// Calls restyle(root) now and whenever root's environment changes.
void followEnvironment(QWidget* root);

// The Meet window's canvas: light #F4F4F1 mixed 2.5 % toward the accent; dark the accent's hue at
// a fifth of its tint, lightness 0.08.
QColor meetCanvas(const QWidget* widget);
// The accent's primary colour, opaque, and the readable text on it.
QColor accentPrimary();
QColor onAccent();

// A rounded fill (a capsule when `radius` is negative) with an optional 1 px border inside its
// edge, both picked at paint time.
class Plate final : public QWidget {
public:
    Plate(qreal radius, std::function<QColor(const QWidget*)> fill, std::function<QColor(const QWidget*)> border = {},
          QWidget* parent = nullptr);
    void setFill(std::function<QColor(const QWidget*)> fill);
    void setBorder(std::function<QColor(const QWidget*)> border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_;
    std::function<QColor(const QWidget*)> fill_;
    std::function<QColor(const QWidget*)> border_;
};

// Colour makers for plates.
std::function<QColor(const QWidget*)> inkAt(qreal opacity);
std::function<QColor(const QWidget*)> tinted();
std::function<QColor(const QWidget*)> adaptive(AdaptiveColor color);
std::function<QColor(const QWidget*)> fixed(QColor color);

} // namespace pemmo::meetui
