#include "ui/PemmoButton.h"

#include "ui/AppearanceAudit.h"
#include "ui/KitAccessibility.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {
// Dimmed, yet its title still reads at 3:1 on its own fill (at 0.45 it did not).
constexpr qreal kSoftDisabledOpacity = 0.55;
} // namespace

PemmoButton::PemmoButton(QWidget* parent) : QAbstractButton(parent) {
    setup();
}

PemmoButton::PemmoButton(std::function<void()> action_, QWidget* label, QWidget* parent)
    : QAbstractButton(parent), action(std::move(action_)), label_(label) {
    setup();
    if (label_) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(label_);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setFocusPolicy(Qt::NoFocus);
    }
}

PemmoButton::PemmoButton(std::function<void()> action_, const QString& text, QWidget* parent)
    : QAbstractButton(parent), action(std::move(action_)) {
    setup();
    setText(text);
}

PemmoButton::~PemmoButton() = default;

void PemmoButton::setText(const QString& text) {
    QAbstractButton::setText(text);
    if (!shortcut().isEmpty()) setShortcut(QKeySequence());
}

void PemmoButton::setup() {
    KitAccessibility::install();
    hoverValue_ = new AnimatedValue(this, 0);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { handleClick(); });
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        applyStyleToLabel();
        updateGeometry();
        update();
    });
}

void PemmoButton::handleClick() {
    if (action) action();
}

qreal PemmoButton::hoverAmount() const {
    return hoverValue_->value();
}

bool PemmoButton::reduceMotion() const {
    return ViewEnvironment::of(this).reduceMotion();
}

void PemmoButton::hoverChanged() {
    hoverValue_->animateTo(hover_ ? 1 : 0, Animation::quick(), reduceMotion());
}

void PemmoButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (hover_) return;
    hover_ = true;
    hoverChanged();
}

void PemmoButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (!hover_) return;
    hover_ = false;
    hoverChanged();
}

void PemmoButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        applyStyleToLabel();
        update();
    }
}

void PemmoButton::setButtonStyle(std::optional<PemmoSoftButtonStyle> style) {
    style_ = std::move(style);
    if (style_)
        setSizePolicy(style_->expands ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (label_) {
        if (auto* layout = this->layout()) {
            const QMargins m = style_ ? softPadding() : QMargins();
            layout->setContentsMargins(m);
        }
    }
    applyStyleToLabel();
    updateGeometry();
    update();
}

void PemmoButton::applyStyleToLabel() {
    if (!label_) return;
    if (style_) {
        // The style's font and text colour reach a label widget the way they reach a text.
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor fg = style_->tint ? style_->tint->resolve(env) : Color::textPrimary().resolve(env);
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, fg);
        palette.setColor(QPalette::ButtonText, fg);
        palette.setColor(QPalette::Text, fg);
        label_->setPalette(palette);
        label_->setFont(softFont());
    }
    // A label widget draws itself, so the disabled look reaches it as an opacity effect.
    const bool dim = style_ && !isEnabled();
    if (dim) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label_->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(label_);
            label_->setGraphicsEffect(effect);
        }
        effect->setOpacity(kSoftDisabledOpacity);
    } else if (label_->graphicsEffect()) {
        label_->setGraphicsEffect(nullptr);
    }
}

QFont PemmoButton::softFont() const {
    const bool compact = style_ && style_->compact;
    return readingFont(this, compact ? 12 : 13, FontWeight::Medium);
}

QMargins PemmoButton::softPadding() const {
    if (!style_) return {};
    const int h = style_->expands ? 10 : style_->compact ? 12 : 16;
    const int v = style_->compact ? 5 : 8;
    return QMargins(h, v, h, v);
}

QSize PemmoButton::sizeHint() const {
    QSizeF content;
    if (label_) {
        content = label_->sizeHint();
    } else {
        const QFontMetricsF fm(style_ ? softFont() : font());
        content = QSizeF(fm.horizontalAdvance(text()), fm.height());
    }
    if (!style_) return content.toSize().expandedTo(QSize(1, 1));
    const QMargins m = softPadding();
    const qreal w = content.width() + m.left() + m.right();
    const qreal h = std::max(content.height() + m.top() + m.bottom(), style_->resolvedMinHeight());
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize PemmoButton::minimumSizeHint() const {
    if (!style_) return QAbstractButton::minimumSizeHint();
    // The text elides rather than pushing the button wider than it is given.
    return QSize(int(std::ceil(style_->resolvedMinHeight())), sizeHint().height());
}

bool PemmoButton::hitButton(const QPoint& pos) const {
    if (!style_) return rect().contains(pos);
    return Kit::capsuleContains(rect(), pos);
}

void PemmoButton::paintEvent(QPaintEvent*) {
    if (!style_) {
        if (label_ || text().isEmpty()) return;
        QPainter p(this);
        p.setFont(font());
        p.setPen(Color::textPrimary().resolve(this));
        notePaintedLine(this, text(), font(), QRectF(rect()), true);
        p.drawText(rect(), Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
        return;
    }
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(kSoftDisabledOpacity);
    const QColor base = style_->tint ? style_->tint->resolve(env) : Color::ink().resolve(env);
    const qreal fill = isDown() ? PemmoSoftButtonStyle::fillOpacity(true, false)
                                : Kit::lerp(PemmoSoftButtonStyle::fillOpacity(false, false),
                                            PemmoSoftButtonStyle::fillOpacity(false, true), hoverAmount());
    p.setPen(Qt::NoPen);
    p.setBrush(Kit::withOpacity(base, fill));
    p.drawPath(Kit::capsule(QRectF(rect())));
    if (label_) return;
    const QColor fg = style_->tint ? style_->tint->resolve(env) : Color::textPrimary().resolve(env);
    const QFont f = softFont();
    p.setFont(f);
    p.setPen(fg);
    const QRect inner = rect().marginsRemoved(softPadding());
    notePaintedLine(this, text(), f, QRectF(inner), true);
    p.drawText(inner, Qt::AlignCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, inner.width()));
}

} // namespace pemmo
