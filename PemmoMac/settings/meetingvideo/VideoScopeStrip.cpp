#include "settings/meetingvideo/VideoScopeStrip.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "foundation/L10n.h"
#include "platform/x11/ShareableContent.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kPadding = 10;
constexpr qreal kSymbolSize = 9;
constexpr qreal kInnerSpacing = 5;

QFont chipFont(const QWidget* widget, bool recorded) {
    return readingFont(widget, 12, recorded ? FontWeight::Medium : FontWeight::Regular);
}

} // namespace

VideoScopeStrip::VideoScopeStrip(QWidget* parent) : VideoScopeStrip(sessionSource(), parent) {}

VideoScopeStrip::VideoScopeStrip(Source source, QWidget* parent) : QWidget(parent), chips_(chips(source)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QStringList names;
    for (const Chip& chip : chips_) names << accessibleLabel(chip);
    KitAccessibility::setName(this, names.join(QStringLiteral(", ")));
}

VideoScopeStrip::Source VideoScopeStrip::sessionSource() {
    return ShareableContent::isWaylandSession() ? Source::pickedShare : Source::meetingWindow;
}

std::vector<VideoScopeStrip::Chip> VideoScopeStrip::chips(Source source) {
    // A shared screen shows all that is on it, a shared window whatever covers it: Pemmo's panels
    // among them.
    if (source == Source::pickedShare)
        return {{L10n::string(QStringLiteral("The window or screen you pick")), true},
                {L10n::string(QStringLiteral("Pemmo panels on it")), true}};
    return {{L10n::string(QStringLiteral("Meeting window")), true},
            {L10n::string(QStringLiteral("Pemmo panels")), false},
            {L10n::string(QStringLiteral("Rest of your screen")), false}};
}

QString VideoScopeStrip::accessibleLabel(const Chip& chip) {
    return L10n::string(chip.recorded ? QStringLiteral("Recorded: %@") : QStringLiteral("Not recorded: %@"))
        .replace(QStringLiteral("%@"), chip.label);
}

qreal VideoScopeStrip::chipWidth(const Chip& chip) const {
    const QFontMetricsF metrics(chipFont(this, chip.recorded));
    return std::ceil(kPadding + kSymbolSize + kInnerSpacing + metrics.horizontalAdvance(chip.label) + kPadding);
}

qreal VideoScopeStrip::rowWidth() const {
    qreal total = 0;
    for (const Chip& chip : chips_) total += chipWidth(chip);
    return total + kSpacing * qreal(chips_.size() - 1);
}

bool VideoScopeStrip::stacksAt(int width) const {
    return rowWidth() > width;
}

int VideoScopeStrip::heightForWidth(int width) const {
    if (!stacksAt(width)) return kChipHeight;
    return int(chips_.size()) * kChipHeight + int(chips_.size() - 1) * kSpacing;
}

QSize VideoScopeStrip::sizeHint() const {
    return {int(std::ceil(rowWidth())), kChipHeight};
}

QSize VideoScopeStrip::minimumSizeHint() const {
    qreal widest = 0;
    for (const Chip& chip : chips_) widest = std::max(widest, chipWidth(chip));
    return {int(widest), kChipHeight};
}

std::vector<QRectF> VideoScopeStrip::chipFrames() const {
    std::vector<QRectF> frames;
    const bool stacked = isStacked();
    qreal x = 0;
    qreal y = 0;
    for (const Chip& chip : chips_) {
        const qreal w = chipWidth(chip);
        frames.emplace_back(x, y, w, kChipHeight);
        if (stacked) y += kChipHeight + kSpacing;
        else x += w + kSpacing;
    }
    return frames;
}

void VideoScopeStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool stacked = isStacked();
    if (stacked != stacked_) {
        stacked_ = stacked;
        // The height follows the form: the layout asks again.
        updateGeometry();
    }
}

void VideoScopeStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) updateGeometry();
}

void VideoScopeStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QColor accent = Color::fromHex(ThemePalette::current().primaryHex);
    accent.setAlphaF(0.14);
    const QColor secondary = Color::labelSecondary().resolve(environment);
    const std::vector<QRectF> frames = chipFrames();
    for (size_t i = 0; i < chips_.size(); ++i) {
        const Chip& chip = chips_[i];
        const QRectF frame = frames[i];
        QPainterPath capsule;
        capsule.addRoundedRect(frame, kChipHeight / 2.0, kChipHeight / 2.0);
        painter.fillPath(capsule, chip.recorded ? accent : Color::hairline().resolve(environment));
        const QColor symbolColor = chip.recorded ? Color::themeAccent().resolve(environment) : secondary;
        Symbols::paint(painter, QRectF(frame.left() + kPadding, frame.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize),
                       chip.recorded ? QStringLiteral("checkmark") : QStringLiteral("xmark"), FontWeight::Bold, symbolColor);
        painter.setFont(chipFont(this, chip.recorded));
        painter.setPen(chip.recorded ? Color::textPrimary().resolve(environment) : secondary);
        const qreal textLeft = frame.left() + kPadding + kSymbolSize + kInnerSpacing;
        painter.drawText(QRectF(textLeft, frame.top(), frame.right() - kPadding - textLeft + 1, frame.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, chip.label);
    }
}

} // namespace pemmo
