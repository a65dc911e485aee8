#include "phone/views/PhoneStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include "foundation/L10n.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::phoneui {

namespace {
constexpr auto kInk = "phoneInk";
constexpr auto kSize = "phoneSize";
constexpr auto kWeight = "phoneWeight";
constexpr auto kMono = "phoneMono";

QLabel* make(const QString& s, qreal size, FontWeight weight, Ink ink, bool monospaced, QWidget* parent) {
    auto* label = new QLabel(s, parent);
    label->setTextFormat(Qt::PlainText);
    label->setProperty(kInk, int(ink));
    label->setProperty(kSize, size);
    label->setProperty(kWeight, int(weight));
    label->setProperty(kMono, monospaced);
    return label;
}

void styleOne(QLabel* label) {
    const qreal size = label->property(kSize).toReal();
    const auto weight = FontWeight(label->property(kWeight).toInt());
    QFont font;
    if (label->property(kMono).toBool()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(qRound(size));
        font.setWeight(weight >= FontWeight::Semibold ? QFont::DemiBold
                       : weight == FontWeight::Medium ? QFont::Medium
                                                      : QFont::Normal);
    } else {
        font = readingFont(label, size, weight);
    }
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, inkColor(Ink(label->property(kInk).toInt()), label));
    label->setPalette(palette);
}
} // namespace

QString tr(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

QLabel* text(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return make(s, size, weight, ink, false, parent);
}

QLabel* mono(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return make(s, size, weight, ink, true, parent);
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
    case Ink::tertiary: return Color::ink().opacity(contrast ? 0.82 : 0.65).resolve(environment);
    case Ink::warning: return Color::warning().resolve(environment);
    case Ink::danger: return Color::danger().resolve(environment);
    case Ink::accent: return Color::themeAccent().resolve(environment);
    case Ink::success: return Color::success().resolve(environment);
    case Ink::info: return Color::info().resolve(environment);
    }
    return Color::textPrimary().resolve(environment);
}

void restyle(QWidget* root) {
    if (auto* label = qobject_cast<QLabel*>(root); label && label->property(kInk).isValid()) styleOne(label);
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->property(kInk).isValid()) styleOne(label);
    }
}

void followEnvironment(QWidget* root) {
    restyle(root);
    QObject::connect(&ViewEnvironment::of(root), &ViewEnvironment::changed, root, [root] { restyle(root); });
}

QWidget* errorRow(const QString& message, std::function<void()> retry, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("errorRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* label = text(message, 12, FontWeight::Regular, Ink::warning, row);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("errorText"));
    layout->addWidget(label, 1);
    // "Retry" is shown as written in every language.
    auto* button = new PemmoButton(std::move(retry), QStringLiteral("Retry"), row);
    button->setObjectName(QStringLiteral("retry"));
    button->setButtonStyle(phoneui::compactSoftStyle());
    layout->addWidget(button, 0, Qt::AlignTop);
    restyle(row);
    return row;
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

} // namespace pemmo::phoneui
