#include "ui/PlatformGlyph.h"

#include <QPainter>
#include <cmath>

#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"

namespace pemmo {

PlatformGlyph::Style PlatformGlyph::style(std::optional<MeetingLink::Platform> platform) {
    using P = MeetingLink::Platform;
    const auto brand = [](const char* symbol, quint32 hex) {
        return Style{QString::fromLatin1(symbol), AdaptiveColor::fixed(Color::fromHex(hex))};
    };
    switch (platform.value_or(P::other)) {
    case P::zoom: return brand("video.fill", 0x2D8CFF);
    case P::meet: return brand("video.badge.waveform", 0x00897B);
    case P::teams: return brand("person.2.fill", 0x6264A7);
    case P::webex: return brand("dot.radiowaves.left.and.right", 0x049FD9);
    case P::other: break;
    }
    return Style{QStringLiteral("calendar"), Color::labelSecondary()};
}

PlatformGlyph::PlatformGlyph(std::optional<MeetingLink::Platform> platform, qreal size, QWidget* parent)
    : QWidget(parent), platform_(platform), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (platform_) KitAccessibility::setName(this, MeetingLink::displayName(*platform_));
}

QSize PlatformGlyph::sizeHint() const {
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void PlatformGlyph::paintEvent(QPaintEvent*) {
    const Style s = style(platform_);
    const QColor color = s.color.resolve(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::withOpacity(color, 0.18));
    p.drawRoundedRect(box, 0.3 * size_, 0.3 * size_);
    const qreal glyph = 0.5 * size_;
    Symbols::paint(p, QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph), s.symbol,
                   FontWeight::Medium, color);
}

} // namespace pemmo
