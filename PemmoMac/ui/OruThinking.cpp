#include "ui/OruThinking.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <cmath>

#include "foundation/L10n.h"
#include "ui/FrameClock.h"
#include "ui/KitAccessibility.h"
#include "ui/SignalIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

OruThinking::OruThinking(std::optional<QString> label, std::optional<OruActivityForm> form, Style style, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), style_(std::move(style)),
      icon_(new SignalIcon(style_.size, true, true, form.value_or(OruActivityForm::think), this)),
      began_(FrameClock::now()) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (style_.font == QFont()) style_.font = Font::brand(13, FontWeight::Regular);
    if (style_.tint) icon_->setForeground(*style_.tint);
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] {
        update();
        KitAccessibility::setName(this, text());
    });
    labelAnimation_.setDuration(250);
    labelAnimation_.setEasingCurve(QEasingCurve::OutQuad);
    connect(&labelAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        labelProgress_ = v.toDouble();
        update();
    });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, qOverload<>(&QWidget::update));
    KitAccessibility::setName(this, text());
}

void OruThinking::setLabel(std::optional<QString> label) {
    if (label == label_) return;
    label_ = std::move(label);
    labelAnimation_.stop();
    if (ViewEnvironment::of(this).reduceMotion() || !isVisible()) {
        labelProgress_ = 1;
    } else {
        labelAnimation_.setStartValue(0.0);
        labelAnimation_.setEndValue(1.0);
        labelAnimation_.start();
    }
    if (label_) tick_.stop();
    else if (isVisible()) tick_.start();
    KitAccessibility::setName(this, text());
    updateGeometry();
    update();
}

void OruThinking::setBegan(double seconds) {
    began_ = seconds;
    update();
}

qint64 OruThinking::elapsedSeconds() const {
    return std::max<qint64>(0, qint64(std::floor(FrameClock::now() - began_)));
}

QString OruThinking::text() const {
    return label_ ? *label_ : elapsedText(elapsedSeconds());
}

QString OruThinking::elapsedText(qint64 seconds) {
    if (seconds <= 4) return L10n::string(QStringLiteral("Thinking…"));
    const QLocale locale(L10n::language());
    return L10n::format(L10n::string(QStringLiteral("Thinking… %lld s")), {locale.toString(seconds)});
}

QColor OruThinking::textColor() const {
    return style_.textColor.value_or(Color::ink().opacity(0.6).resolve(this));
}

QSize OruThinking::sizeHint() const {
    const QSize icon = icon_->sizeHint();
    // Room for the longest count the label is likely to show, so the line does not jump.
    const QString widest = label_ ? *label_ : elapsedText(999);
    const double textWidth = label_ ? QFontMetricsF(style_.font).horizontalAdvance(widest)
                                    : numericTextWidth(widest, style_.font);
    const int h = std::max(icon.height(), int(std::ceil(QFontMetricsF(style_.font).height())));
    return QSize(icon.width() + int(style_.spacing) + int(std::ceil(textWidth)) + 2, h);
}

void OruThinking::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!label_) tick_.start();
}

void OruThinking::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tick_.stop();
}

void OruThinking::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize icon = icon_->sizeHint();
    icon_->setGeometry(0, (height() - icon.height()) / 2, icon.width(), icon.height());
}

void OruThinking::paintEvent(QPaintEvent*) {
    const QSize icon = icon_->sizeHint();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF metrics(style_.font);
    const double x = icon.width() + style_.spacing;
    const double baseline = height() / 2.0 + (metrics.ascent() - metrics.descent()) / 2.0;
    QColor color = textColor();
    p.setFont(style_.font);
    if (label_) {
        color.setAlphaF(color.alphaF() * float(labelProgress_));
        p.setPen(color);
        const double rise = 3 * (1 - labelProgress_);
        const QString shown = metrics.elidedText(*label_, Qt::ElideRight, std::max(0.0, width() - x));
        p.drawText(QPointF(x, baseline + rise), shown);
    } else {
        p.setPen(color);
        drawNumericText(p, QPointF(x, baseline), elapsedText(elapsedSeconds()), style_.font);
    }
}

} // namespace pemmo
