#include "meet/views/MeetRailHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "meet/views/MeetStyle.h"
#include "ui/IconButton.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace meetui;

MeetRailCard::MeetRailCard(QWidget* parent) : QWidget(parent) {}

QColor MeetRailCard::fill(const QWidget* widget) {
    if (!ViewEnvironment::of(widget).isDark()) return Qt::white;
    const HueSaturation hs = tintHue(ThemePalette::current().primaryHex);
    return Color::fromHex(hexFromHSL(hs.hue, hs.saturation * 0.17, 0.12));
}

void MeetRailCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.fillPath(path, fill(this));
    p.setPen(QPen(tinted()(this), 1));
    p.drawPath(path);
}

MeetRailHeader::MeetRailHeader(const QString& title, std::function<void()> onClose, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("railHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    title_ = meetui::text(title, 13, FontWeight::Medium, Ink::primary, this);
    title_->setObjectName(QStringLiteral("railTitle"));
    row->addWidget(title_);
    row->addStretch(1);
    const AdaptiveColor secondary = Color::ink().opacity(0.76);
    close_ = new IconButton(QStringLiteral("xmark"), secondary, std::nullopt, 24, L10n::tr("Close"), std::move(onClose), this);
    close_->setObjectName(QStringLiteral("railClose"));
    row->addWidget(close_);
}

void MeetRailHeader::setTitle(const QString& title) {
    if (title_->text() != title) title_->setText(title);
}

void MeetRailHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), tinted()(this));
}

} // namespace pemmo
