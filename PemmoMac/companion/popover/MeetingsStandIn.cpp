#include "companion/popover/MeetingsStandIn.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/InkText.h"
#include "ui/PemmoButton.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

MeetingsStandIn::MeetingsStandIn(QWidget* parent) : MeetingsSlot(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    text_ = inktext::label(QString(), 13, FontWeight::Regular, inktext::Ink::primary, inktext::Face::reading, this);
    text_->setWordWrap(true);
    column->addWidget(text_);
    actions_ = new QVBoxLayout;
    actions_->setSpacing(6);
    column->addLayout(actions_);
    inktext::restyle(this);
}

void MeetingsStandIn::reset(const QString& text) {
    text_->setText(text);
    // The old buttons leave the card at once (a lookup by name finds only the new ones) but are
    // deleted later: reset() may run inside one of their own clicks.
    inktext::detachLayout(actions_);
}

PemmoButton* MeetingsStandIn::addAction(const QString& name, const QString& title, std::function<void()> action,
                                        bool enabled) {
    auto* button = new PemmoButton(std::move(action), title, this);
    button->setObjectName(name);
    button->setButtonStyle(inktext::compactSoftStyle());
    button->setEnabled(enabled);
    actions_->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

QString MeetingsStandIn::text() const {
    return text_->text();
}

bool MeetingsStandIn::changes(const QString& key) {
    if (key_ == key) return false;
    key_ = key;
    return true;
}

void MeetingsStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    painter.fillPath(plate, Color::faintFill().resolve(ViewEnvironment::of(this)));
}

} // namespace pemmo
