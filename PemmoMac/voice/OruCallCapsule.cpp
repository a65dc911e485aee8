#include "voice/OruCallCapsule.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/PulseDot.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kCapsuleRadius = 12;

QColor capsuleWhite(qreal opacity) {
    QColor white(Qt::white);
    white.setAlphaF(opacity);
    return white;
}

void capsuleSetColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

} // namespace

// The running call time: the only part that repaints each second. Digits sit in equal cells, so
// the text does not jitter as it counts.
class OruCallCapsule::ElapsedText final : public QWidget {
public:
    explicit ElapsedText(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        setFont(f);
        timer_->setInterval(1000);
        connect(timer_, &QTimer::timeout, this, [this] { update(); });
        KitAccessibility::setName(this, L10n::string(QStringLiteral("Elapsed")));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    std::function<QString()> text;
    QColor color;
    void setTicking(bool on) {
        if (on == timer_->isActive()) return;
        if (on) timer_->start();
        else timer_->stop();
    }
    bool ticking() const { return timer_->isActive(); }
    QSize sizeHint() const override {
        // Wide enough for "0:00:00" so the row does not move when the hour begins.
        const QString widest = text && text().size() > 5 ? text() : QStringLiteral("00:00");
        return QSize(int(std::ceil(numericTextWidth(widest, font()))) + 1, QFontMetrics(font()).height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!text) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(color);
        const QFontMetricsF metrics(font());
        const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        const QString shown = text();
        const qreal width = numericTextWidth(shown, font());
        drawNumericText(painter, QPointF(std::max<qreal>(0, this->width() - width), baseline), shown, font());
    }

private:
    QTimer* timer_;
};

// The newest caption, one line cut at the end when too long.
class OruCallCapsule::CaptionText final : public QWidget {
public:
    explicit CaptionText(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    void setText(const QString& text) {
        text_ = text;
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QColor color;
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text_), metrics.height());
    }
    QSize minimumSizeHint() const override { return QSize(0, QFontMetrics(font()).height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(color);
        painter.setFont(font());
        const QFontMetrics metrics(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
};

OruCallCapsule::OruCallCapsule(OruCallMonitor& monitor, Clock& clock, QWidget* parent)
    : QWidget(parent), monitor_(monitor), clock_(clock) {
    setAttribute(Qt::WA_TranslucentBackground);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(10, 8, 10, 8);
    row_->setSpacing(10);

    icon_ = new SymbolIcon(QStringLiteral("phone.fill"), 14, FontWeight::Medium, this);
    icon_->setFixedSize(22, 22);
    row_->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    statusRow_ = new QHBoxLayout;
    statusRow_->setSpacing(6);
    statusRow_->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    statusRow_->addWidget(title_, 0, Qt::AlignVCenter);
    statusRow_->addStretch(1);
    column->addLayout(statusRow_);
    caption_ = new CaptionText(this);
    column->addWidget(caption_);
    row_->addLayout(column, 1);

    elapsed_ = new ElapsedText(this);
    elapsed_->text = [this] { return call_ ? formatDuration(elapsedSeconds(*call_, clock_.now())) : QString(); };
    row_->addWidget(elapsed_, 0, Qt::AlignVCenter);

    open_ = new PemmoButton([this] {
        if (onOpen) onOpen();
    }, L10n::string(QStringLiteral("Open in Pemmo")), this);
    open_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row_->addWidget(open_, 0, Qt::AlignVCenter);

    connect(&monitor_, &OruCallMonitor::changed, this, &OruCallCapsule::follow);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &OruCallCapsule::rebuild);
    call_ = monitor_.current();
    setVisible(call_.has_value());
    rebuild();
}

OruCallCapsule::~OruCallCapsule() = default;

QString OruCallCapsule::statusTitle(const OruLiveCall& call) {
    if (call.state == OruCallState::ended) return L10n::string(QStringLiteral("Call with Oru ended"));
    if (call.state == OruCallState::connected && call.direction == QLatin1String("outbound"))
        return L10n::string(QStringLiteral("Oru is calling you"));
    return L10n::string(QStringLiteral("On the phone with Oru"));
}

qint64 OruCallCapsule::elapsedSeconds(const OruLiveCall& call, const QDateTime& at) {
    const QDateTime end = call.endedAt.value_or(at);
    return std::max<qint64>(0, call.startedAt.msecsTo(end) / 1000);
}

bool OruCallCapsule::showsPulse(OruCallState state) {
    return state == OruCallState::listening || state == OruCallState::speaking;
}

QString OruCallCapsule::captionLine(const OruCallCaption& caption) {
    if (caption.role == OruCallCaption::Role::oru) return caption.text;
    return QStringLiteral("\u201C") + caption.text + QStringLiteral("\u201D");
}

QString OruCallCapsule::titleText() const {
    return title_->text();
}

QString OruCallCapsule::captionText() const {
    return caption_->isHidden() ? QString() : caption_->text();
}

QString OruCallCapsule::elapsedText() const {
    return elapsed_->text();
}

QString OruCallCapsule::symbol() const {
    return icon_->symbol();
}

bool OruCallCapsule::pulseShown() const {
    return pulse_ != nullptr;
}

void OruCallCapsule::setOnDark(bool onDark) {
    if (onDark_ == onDark) return;
    onDark_ = onDark;
    rebuild();
}

void OruCallCapsule::follow() {
    if (call_ == monitor_.current()) return;
    call_ = monitor_.current();
    setVisible(call_.has_value());
    rebuild();
}

void OruCallCapsule::rebuild() {
    updateTicking();
    if (!call_) return;
    const OruLiveCall& call = *call_;
    const bool ended = call.state == OruCallState::ended;
    const QColor green = Color::callGreen().resolve(this);
    const QColor secondary = onDark_ ? capsuleWhite(0.72) : Color::labelSecondary().resolve(this);

    const QString symbol = call.direction == QLatin1String("outbound") ? QStringLiteral("phone.arrow.up.right")
                                                                       : QStringLiteral("phone.fill");
    if (icon_->symbol() != symbol) {
        auto* icon = new SymbolIcon(symbol, 14, FontWeight::Medium, this);
        icon->setFixedSize(22, 22);
        delete row_->replaceWidget(icon_, icon); // the old item is ours to free
        delete icon_;
        icon_ = icon;
    }
    icon_->setForeground(ended ? secondary : green);
    KitAccessibility::setName(icon_, QString());

    title_->setFont(readingFont(this, 13, FontWeight::Medium));
    title_->setText(statusTitle(call));
    capsuleSetColor(title_, onDark_ ? QColor(Qt::white) : Color::textPrimary().resolve(this));

    // The dot starts afresh on every state change.
    const bool pulse = showsPulse(call.state);
    if (pulse_ && (!pulse || pulseState_ != call.state)) {
        delete pulse_;
        pulse_ = nullptr;
    }
    if (pulse && !pulse_) {
        pulse_ = new PulseDot(Color::callGreen(), 5, !ViewEnvironment::of(this).reduceMotion(), this);
        statusRow_->insertWidget(1, pulse_, 0, Qt::AlignVCenter);
    }
    pulseState_ = call.state;

    caption_->setFont(readingFont(this, 13, FontWeight::Regular));
    caption_->color = secondary;
    if (call.captions.isEmpty()) {
        caption_->setText(QString());
        caption_->hide();
    } else {
        const OruCallCaption& last = call.captions.constLast();
        caption_->setText(captionLine(last));
        KitAccessibility::setName(caption_, last.role == OruCallCaption::Role::oru ? L10n::string(QStringLiteral("Oru"))
                                                                           : L10n::string(QStringLiteral("You")));
        KitAccessibility::setDescription(caption_, last.text);
        caption_->show();
    }

    elapsed_->color = secondary;
    elapsed_->updateGeometry();
    elapsed_->update();

    PemmoSoftButtonStyle style;
    style.compact = true;
    style.minHeight = 0;
    if (onDark_) style.tint = AdaptiveColor(QColor(Qt::white), QColor(Qt::white));
    open_->setButtonStyle(style);
    update();
}

void OruCallCapsule::updateTicking() {
    elapsed_->setTicking(isVisible() && call_ && call_->state != OruCallState::ended);
}

void OruCallCapsule::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTicking();
}

void OruCallCapsule::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicking();
}

void OruCallCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = Color::callGreen().resolve(this);
    QColor fill = green;
    fill.setAlphaF(green.alphaF() * (onDark_ ? 0.14 : 0.08));
    QColor border = green;
    border.setAlphaF(green.alphaF() * 0.22);
    const QRectF outer = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(outer, kCapsuleRadius, kCapsuleRadius);
    painter.fillPath(shape, fill);
    QPainterPath edge;
    edge.addRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), kCapsuleRadius - 0.5, kCapsuleRadius - 0.5);
    painter.setPen(QPen(border, 1));
    painter.drawPath(edge);
}

} // namespace pemmo
