#include "pulse/views/PulseFormField.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"

namespace pemmo {

PulseFormField::PulseFormField(const QString& title, ComposerField::LineLimits lines, QWidget* parent)
    : QWidget(parent), title_(title),
      field_(new ComposerField(title, lines, 12, FontWeight::Regular, ComposerField::Chrome::bare, title)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->addWidget(field_);
    KitAccessibility::setName(this, title);
    connect(field_, &ComposerField::textChanged, this, [this](const QString& text) {
        if (!settingText_ && onChanged) onChanged(text);
    });
}

QString PulseFormField::text() const {
    return field_->text();
}

void PulseFormField::setText(const QString& text) {
    if (field_->text() == text) return;
    settingText_ = true;
    field_->setText(text);
    settingText_ = false;
}

void PulseFormField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, Kit::withOpacity(Color::ink().resolve(this), isEnabled() ? 0.055 : 0.03));
}

} // namespace pemmo
