#include "insights/views/BattleCardsSwitch.h"

#include <QPainter>
#include <QPainterPath>

#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "ui/KitAccessibility.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
constexpr qreal kSwitchPadX = 7;
constexpr qreal kSwitchPadY = 4;
constexpr qreal kSwitchIcon = 14;
constexpr qreal kSwitchGap = 5;
constexpr qreal kTrackWidth = 22;
constexpr qreal kTrackHeight = 12;
constexpr qreal kKnob = 9;
constexpr qreal kMinHeight = 28;
} // namespace

BattleCardsSwitch::BattleCardsSwitch(BattleCardMatcher& matcher, QWidget* parent)
    : QAbstractButton(parent), matcher_(&matcher) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slide_.setEasingCurve(Animation::quick().easing);
    slide_.setDuration(Animation::quick().durationMs);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toReal();
        update();
    });
    hoverFade_.setEasingCurve(Animation::quick().easing);
    hoverFade_.setDuration(Animation::quick().durationMs);
    connect(&hoverFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        hoverAmount_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (matcher_) matcher_->toggleForMeeting();
    });
    connect(&matcher, &BattleCardMatcher::changed, this, [this] { sync(true); });
    sync(false);
}

bool BattleCardsSwitch::isOn() const {
    return matcher_ && !matcher_->mutedForMeeting();
}

QString BattleCardsSwitch::noticeText() const {
    if (isOn())
        return L10n::string(QStringLiteral("Battle cards are on — turn off for meetings that don’t need them (internal syncs, 1:1s). Pemmo remembers per meeting."));
    if (matcher_ && matcher_->muteSource() == BattleCardMatcher::MuteSource::Auto)
        return L10n::string(QStringLiteral("Battle cards are off — this looks like an internal meeting. Click to turn them on."));
    return L10n::string(QStringLiteral("Battle cards are off for this meeting — click to turn them back on"));
}

void BattleCardsSwitch::sync(bool animated) {
    const bool on = isOn();
    setToolTip(noticeText());
    KitAccessibility::setName(this, on ? L10n::string(QStringLiteral("Turn battle cards off for this meeting"))
                         : L10n::string(QStringLiteral("Turn battle cards on for this meeting")));
    KitAccessibility::setDescription(this, on ? L10n::string(QStringLiteral("On")) : L10n::string(QStringLiteral("Off")));
    const qreal target = on ? 1 : 0;
    slide_.stop();
    if (!animated || ViewEnvironment::of(this).reduceMotion() || qFuzzyCompare(knob_ + 1, target + 1)) {
        knob_ = target;
    } else {
        slide_.setStartValue(knob_);
        slide_.setEndValue(target);
        slide_.start();
    }
    update();
}

QSize BattleCardsSwitch::sizeHint() const {
    const qreal width = kSwitchPadX * 2 + kSwitchIcon + kSwitchGap + kTrackWidth;
    return QSize(int(std::ceil(width)), int(kMinHeight));
}

void BattleCardsSwitch::fadeHover(bool hovered) {
    hover_ = hovered;
    const qreal target = hovered ? 1 : 0;
    hoverFade_.stop();
    if (ViewEnvironment::of(this).reduceMotion()) {
        hoverAmount_ = target;
    } else {
        hoverFade_.setStartValue(hoverAmount_);
        hoverFade_.setEndValue(target);
        hoverFade_.start();
    }
    update();
}

void BattleCardsSwitch::enterEvent(QEnterEvent* event) {
    fadeHover(true);
    QAbstractButton::enterEvent(event);
}

void BattleCardsSwitch::leaveEvent(QEvent* event) {
    fadeHover(false);
    QAbstractButton::leaveEvent(event);
}

void BattleCardsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const bool on = isOn();
    const QColor primary = Color::fromHex(ThemePalette::current().primaryHex);
    const AdaptiveColor& ink = Color::ink();

    const qreal capsuleHeight = std::max(kSwitchIcon, kTrackHeight) + kSwitchPadY * 2;
    const QRectF capsule(0.5, (height() - capsuleHeight) / 2 + 0.5, width() - 1, capsuleHeight - 1);
    QColor fill = on ? primary : ink.resolve(environment);
    fill.setAlphaF(on ? 0.10 + 0.08 * hoverAmount_ : 0.05 + 0.05 * hoverAmount_);
    QColor border = on ? primary : ink.resolve(environment);
    border.setAlphaF(on ? 0.45 : 0.14);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    QColor icon = on ? Color::themeAccent().resolve(environment) : ink.resolve(environment);
    if (!on) icon.setAlphaF(environment.increaseContrast() ? 0.82 : 0.65);
    const QRectF iconRect(kSwitchPadX, (height() - kSwitchIcon) / 2, kSwitchIcon, kSwitchIcon);
    Symbols::paint(painter, iconRect.adjusted(1.5, 1.5, -1.5, -1.5), QStringLiteral("shield.lefthalf.filled"), FontWeight::Medium, icon);
    if (!on) {
        // The slash: a 16 × 1.5 capsule turned 45° counter-clockwise about the icon's centre.
        painter.save();
        painter.translate(iconRect.center());
        painter.rotate(-45);
        painter.setPen(Qt::NoPen);
        QColor slash = icon;
        slash.setAlphaF(icon.alphaF());
        painter.setBrush(slash);
        painter.drawRoundedRect(QRectF(-8, -0.75, 16, 1.5), 0.75, 0.75);
        painter.restore();
    }

    const QRectF track(kSwitchPadX + kSwitchIcon + kSwitchGap, (height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
    QColor trackColor = ink.resolve(environment);
    trackColor.setAlphaF(0.18);
    // Cross-fade between the off and on track colours while the knob slides.
    QColor trackMix = QColor::fromRgbF(trackColor.redF() + (primary.redF() - trackColor.redF()) * knob_,
                                       trackColor.greenF() + (primary.greenF() - trackColor.greenF()) * knob_,
                                       trackColor.blueF() + (primary.blueF() - trackColor.blueF()) * knob_,
                                       trackColor.alphaF() + (1 - trackColor.alphaF()) * knob_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackMix);
    painter.drawRoundedRect(track, kTrackHeight / 2, kTrackHeight / 2);
    const qreal travel = kTrackWidth - kKnob - 3;
    const QRectF knob(track.left() + 1.5 + travel * knob_, track.center().y() - kKnob / 2, kKnob, kKnob);
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.drawEllipse(knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

} // namespace pemmo
