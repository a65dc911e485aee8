#include "meet/views/MeetStyle.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

#include "foundation/L10n.h"
#include "ui/AdaptiveColor.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::meetui {

namespace {
constexpr auto kField = "meetField";
} // namespace

QLabel* text(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(s, size, weight, ink, inktext::Face::reading, parent);
}

QLabel* mono(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(s, size, weight, ink, inktext::Face::mono, parent);
}

QLabel* systemText(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(s, size, weight, ink, inktext::Face::system, parent);
}

void restyle(QWidget* root) {
    inktext::restyle(root);
    // Fields and toggles write in the primary ink, their hints in the muted one.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->property(kField).toBool()) continue;
        QPalette palette = widget->palette();
        const QColor primary = inkColor(Ink::primary, widget);
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) palette.setColor(role, primary);
        palette.setColor(QPalette::PlaceholderText, inkColor(Ink::muted, widget));
        // The plate behind a field draws its background.
        if (widget->property("meetBare").toBool()) palette.setColor(QPalette::Base, Qt::transparent);
        widget->setPalette(palette);
    }
}

void markField(QWidget* widget) {
    widget->setProperty(kField, true);
}

void dimWhenDisabled(QWidget* button) {
    if (button->isEnabled()) {
        if (button->graphicsEffect()) button->setGraphicsEffect(nullptr);
        return;
    }
    if (button->graphicsEffect()) return;
    auto* effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0.45);
    button->setGraphicsEffect(effect);
}

void followEnvironment(QWidget* root) {
    restyle(root);
    QObject::connect(&ViewEnvironment::of(root), &ViewEnvironment::changed, root, [root] {
        restyle(root);
        root->update();
    });
}

QColor meetCanvas(const QWidget* widget) {
    const quint32 primary = ThemePalette::current().primaryHex;
    if (ViewEnvironment::of(widget).isDark()) {
        const HueSaturation hs = tintHue(primary);
        return Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.2, 0.08));
    }
    return Color::fromHex(mixHex(0xF4F4F1, primary, 0.025));
}

QColor accentPrimary() {
    return Color::fromHex(ThemePalette::current().primaryHex);
}

QColor onAccent() {
    return Color::fromHex(contrastingTextHex(ThemePalette::current().primaryHex));
}

Plate::Plate(qreal radius, std::function<QColor(const QWidget*)> fill, std::function<QColor(const QWidget*)> border,
             QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)), border_(std::move(border)) {}

void Plate::setFill(std::function<QColor(const QWidget*)> fill) {
    fill_ = std::move(fill);
    update();
}

void Plate::setBorder(std::function<QColor(const QWidget*)> border) {
    border_ = std::move(border);
    update();
}

void Plate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal r = radius_ < 0 ? box.height() / 2 : radius_;
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    if (fill_) painter.fillPath(path, fill_(this));
    if (border_) {
        painter.setPen(QPen(border_(this), 1));
        painter.drawPath(path);
    }
}

std::function<QColor(const QWidget*)> inkAt(qreal opacity) {
    return [opacity](const QWidget* w) { return Color::ink().opacity(opacity).resolve(w); };
}

std::function<QColor(const QWidget*)> tinted() {
    return [](const QWidget* w) { return Color::tintedPanel(ViewEnvironment::of(w)).resolve(w); };
}

std::function<QColor(const QWidget*)> adaptive(AdaptiveColor color) {
    return [color](const QWidget* w) { return color.resolve(w); };
}

std::function<QColor(const QWidget*)> fixed(QColor color) {
    return [color](const QWidget*) { return color; };
}

} // namespace pemmo::meetui
