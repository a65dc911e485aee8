#include "tasks/views/TaskViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include "foundation/L10n.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::taskviews {

QColor panelColor(const QWidget* widget) {
    if (!ViewEnvironment::of(widget).isDark()) return Qt::white;
    const HueSaturation tint = tintHue(ThemePalette::current().primaryHex);
    return Color::fromHex(hexFromHSL(tint.hue, tint.saturation * 0.17, 0.12));
}

QWidget* symbolLabel(const QString& symbol, const QString& caption, qreal size, FontWeight weight, Ink ink,
                     QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, size, weight, row);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setForeground(ink);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* label = inktext::label(caption, size, weight, ink, inktext::Face::reading, row);
    label->setObjectName(QStringLiteral("text"));
    // The text takes the rest of the row, so that a wrapping one wraps at the row's edge.
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return row;
}

QLabel* text(const QString& caption, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(caption, size, weight, ink, inktext::Face::reading, parent);
}

PemmoButton* softButton(const QString& title, std::function<void()> action, QWidget* parent) {
    auto* button = new PemmoButton(std::move(action), title, parent);
    button->setButtonStyle(inktext::compactSoftStyle());
    return button;
}

PemmoButton* textButton(const QString& title, qreal size, FontWeight weight, Ink ink, std::function<void()> action,
                        QWidget* parent) {
    QLabel* label = text(title, size, weight, ink, nullptr);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* button = new PemmoButton(std::move(action), label, parent);
    button->setText(title);
    KitAccessibility::setName(button, title);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString count(qint64 number) {
    return QLocale(L10n::language()).toString(number);
}

} // namespace pemmo::taskviews
