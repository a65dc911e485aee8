#include "ui/PemmoSegmented.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPalette>

#include "ui/ElidedLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"

namespace pemmo {

namespace {

// An option's button: checked while selected, for assistive technology; the selection itself is
// the caller's, so a click never toggles it.
class SegmentedItemButton final : public PemmoButton {
public:
    SegmentedItemButton(std::function<void()> click, QWidget* holder) : PemmoButton(std::move(click), holder) {
        setCheckable(true);
        // One choice among exclusive others.
        KitAccessibility::setRole(this, QAccessible::RadioButton);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout()->setContentsMargins(10, 6, 10, 6);
    }

protected:
    void nextCheckState() override {}
    bool hitButton(const QPoint& pos) const override {
        return Kit::capsuleContains(rect(), pos);
    }
};

} // namespace

PemmoSegmentedBase::PemmoSegmentedBase(bool onGlass, QWidget* parent)
    : QWidget(parent), onGlass_(onGlass), layout_(new QHBoxLayout(this)), slide_(new AnimatedValue(this, 1)) {
    layout_->setContentsMargins(3, 3, 3, 3);
    layout_->setSpacing(2);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        shownIndex_ = -2;
        applyLabels();
        update();
    });
}

QWidget* PemmoSegmentedBase::textLabel(const QString& text) {
    // A control narrower than its titles shortens them with an ellipsis rather than widening its host.
    auto* label = new ElidedLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(readingFont(nullptr, 12, FontWeight::Medium));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void PemmoSegmentedBase::build(int count) {
    for (int i = 0; i < count; ++i) {
        auto* holder = new QWidget;
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        holderLayout->setAlignment(Qt::AlignCenter);
        auto* button = new SegmentedItemButton([this, i] { clicked(i); }, holder);
        layout_->addWidget(button, 1);
        items_.push_back(button);
        holders_.push_back(holder);
    }
    thumbTo_ = selectedIndex();
    applyLabels();
}

QColor PemmoSegmentedBase::labelColor(bool selected) const {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    if (onGlass_)
        return selected ? Color::textPrimary().resolve(env)
                        : Color::ink().opacity(env.increaseContrast() ? 0.9 : 0.76).resolve(env);
    return selected ? Color::labelPrimary().resolve(env) : Color::labelSecondary().resolve(env);
}

void PemmoSegmentedBase::applyLabels() {
    const int selected = selectedIndex();
    if (selected == shownIndex_) return;
    shownIndex_ = selected;
    for (int i = 0; i < count(); ++i) {
        QWidget* holder = holders_[size_t(i)];
        auto* holderLayout = static_cast<QHBoxLayout*>(holder->layout());
        while (QLayoutItem* old = holderLayout->takeAt(0)) {
            if (QWidget* w = old->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete old;
        }
        const bool isSelected = i == selected;
        if (QWidget* label = makeLabel(i, isSelected)) {
            QPalette palette = label->palette();
            const QColor color = labelColor(isSelected);
            palette.setColor(QPalette::WindowText, color);
            palette.setColor(QPalette::ButtonText, color);
            palette.setColor(QPalette::Text, color);
            label->setPalette(palette);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            holderLayout->addWidget(label);
            // The room goes to each option as its title needs: a longer word in a language takes
            // from a shorter one's spare room before any title is shortened.
            const int share = std::max(1, label->sizeHint().width() + 20);
            if (layout_->stretch(i) != share) layout_->setStretch(i, share);
        }
        items_[size_t(i)]->setChecked(isSelected);
    }
}

void PemmoSegmentedBase::refresh() {
    const int selected = selectedIndex();
    if (selected != thumbTo_) {
        // The thumb slides from where it is drawn now; with nothing shown before it just appears.
        thumbFrom_ = thumbTo_;
        thumbTo_ = selected;
        if (thumbFrom_ >= 0 && thumbTo_ >= 0) {
            slide_->jumpTo(0);
            slide_->animateTo(1, Animation::panelSpring(), ViewEnvironment::of(this).reduceMotion());
        } else {
            slide_->jumpTo(1);
        }
    }
    applyLabels();
    update();
}

QRectF PemmoSegmentedBase::itemRect(int index) const {
    if (index < 0 || index >= count()) return {};
    return QRectF(items_[size_t(index)]->geometry());
}

QRectF PemmoSegmentedBase::thumbRect() const {
    const QRectF to = itemRect(thumbTo_);
    if (to.isNull()) return {};
    const QRectF from = itemRect(thumbFrom_);
    const qreal t = slide_->value();
    if (from.isNull() || t >= 1) return to;
    return QRectF(Kit::lerp(from.x(), to.x(), t), Kit::lerp(from.y(), to.y(), t),
                  Kit::lerp(from.width(), to.width(), t), Kit::lerp(from.height(), to.height(), t));
}

void PemmoSegmentedBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}

void PemmoSegmentedBase::paintEvent(QPaintEvent*) {
    const ViewEnvironment& env = ViewEnvironment::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(onGlass_ ? Color::ink().opacity(0.07).resolve(env) : Color::labelPrimary().opacity(0.06).resolve(env));
    p.drawPath(Kit::capsule(QRectF(rect())));

    const QRectF thumb = thumbRect();
    if (thumb.isEmpty()) return;
    if (onGlass_) {
        // On glass the thumb keeps the raised shadow's geometry but draws it clear.
        p.setBrush(Color::ink().opacity(0.13).resolve(env));
        p.drawPath(Kit::capsule(thumb));
        return;
    }
    const ShadowToken& shadow = Shadow::raised();
    Kit::paintShadow(p, Kit::capsule(thumb), shadow.color, shadow.radius, shadow.offset);
    const HueSaturation hs = tintHue(ThemePalette::current().primaryHex);
    const AdaptiveColor fill(Qt::white, Color::fromHex(hexFromHSL(hs.hue, std::clamp(hs.saturation, 0.0, 1.0) * 0.17, 0.12)));
    p.setBrush(fill.resolve(env));
    p.drawPath(Kit::capsule(thumb));
    // In dark the thumb's fill (lightness 0.12) sits darker than the track and its shadow is lost
    // on the dark surface: a hairline of ink around it shows which option is selected.
    if (env.isDark()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Color::ink().opacity(env.increaseContrast() ? 0.7 : 0.45).resolve(env), 1));
        p.drawPath(Kit::capsule(thumb.adjusted(0.5, 0.5, -0.5, -0.5)));
    }
}

} // namespace pemmo
