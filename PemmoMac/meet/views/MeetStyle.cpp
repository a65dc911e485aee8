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
constexpr auto kInk = "meetInk";
constexpr auto kSize = "meetSize";
constexpr auto kWeight = "meetWeight";
constexpr auto kFace = "meetFace"; // 0 reading, 1 mono, 2 system
constexpr auto kField = "meetField";

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::Medium: return QFont::Medium;
    case FontWeight::Semibold: return QFont::DemiBold;
    case FontWeight::Bold:
    case FontWeight::Heavy:
    case FontWeight::Black: return QFont::Bold;
    default: return QFont::Normal;
    }
}

QLabel* make(const QString& s, qreal size, FontWeight weight, Ink ink, int face, QWidget* parent) {
    auto* label = new QLabel(s, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(kInk, int(ink));
    label->setProperty(kSize, size);
    label->setProperty(kWeight, int(weight));
    label->setProperty(kFace, face);
    return label;
}

void styleOne(QLabel* label) {
    const qreal size = label->property(kSize).toReal();
    const auto weight = FontWeight(label->property(kWeight).toInt());
    const int face = label->property(kFace).toInt();
    QFont font;
    if (face == 0) {
        font = readingFont(label, size, weight);
    } else {
        font = face == 1 ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
        font.setPixelSize(qRound(size));
        font.setWeight(qtWeight(weight));
    }
    label->setFont(font);
    QPalette palette = label->palette();
    // A label inside a button draws with the button's text role.
    const QColor colour = inkColor(Ink(label->property(kInk).toInt()), label);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    label->setPalette(palette);
}
} // namespace

QString tr(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

QLabel* text(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return make(s, size, weight, ink, 0, parent);
}

QLabel* mono(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return make(s, size, weight, ink, 1, parent);
}

QLabel* systemText(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return make(s, size, weight, ink, 2, parent);
}

void setInk(QLabel* label, Ink ink) {
    if (label->property(kInk).toInt() == int(ink)) return;
    label->setProperty(kInk, int(ink));
    styleOne(label);
}

QColor inkColor(Ink ink, const QWidget* widget) {
    const ViewEnvironment& environment = ViewEnvironment::of(widget);
    const bool contrast = environment.increaseContrast();
    switch (ink) {
    case Ink::primary: return Color::textPrimary().resolve(environment);
    case Ink::secondary: return Color::ink().opacity(contrast ? 0.90 : 0.76).resolve(environment);
    case Ink::muted: return Color::ink().opacity(contrast ? 0.82 : 0.65).resolve(environment);
    case Ink::warning: return Color::warning().resolve(environment);
    case Ink::danger: return Color::danger().resolve(environment);
    case Ink::accent: return Color::themeAccent().resolve(environment);
    case Ink::success: return Color::success().resolve(environment);
    case Ink::onAccent: return onAccent();
    case Ink::darkPrimary: return Color::textPrimary().resolve(Appearance::Dark);
    case Ink::white: return Qt::white;
    }
    return Color::textPrimary().resolve(environment);
}

void restyle(QWidget* root) {
    if (auto* label = qobject_cast<QLabel*>(root); label && label->property(kInk).isValid()) styleOne(label);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->property(kInk).isValid()) styleOne(label);
    }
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

PemmoSoftButtonStyle compactSoftStyle() {
    PemmoSoftButtonStyle style;
    style.compact = true;
    return style;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        if (QLayout* child = item->layout()) clearLayout(child);
        delete item;
    }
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
