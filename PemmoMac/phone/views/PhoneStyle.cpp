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

QLabel* text(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(s, size, weight, ink, inktext::Face::reading, parent);
}

QLabel* mono(const QString& s, qreal size, FontWeight weight, Ink ink, QWidget* parent) {
    return inktext::label(s, size, weight, ink, inktext::Face::mono, parent);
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
    auto* button = new PemmoButton(std::move(retry), L10n::string(QStringLiteral("Retry")), row);
    button->setObjectName(QStringLiteral("retry"));
    button->setButtonStyle(phoneui::compactSoftStyle());
    layout->addWidget(button, 0, Qt::AlignTop);
    restyle(row);
    return row;
}

} // namespace pemmo::phoneui
