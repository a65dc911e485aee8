#include "companionviews/FocusEndCard.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "foundation/L10n.h"
#include "ui/ConfettiBurst.h"
#include "ui/IconButton.h"
#include "ui/InkText.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr int kFocusBadgeSide = 30;
constexpr int kFocusConfettiSide = 150;

QColor focusPrimary(qreal opacity = 1) {
    QColor colour = Color::fromHex(ThemePalette::current().primaryHex);
    colour.setAlphaF(float(opacity));
    return colour;
}

// The round badge with its check mark, drawn at the card's current scale about its centre.
class FocusEndBadge final : public QWidget {
public:
    FocusEndBadge(const FocusEndCard& card, QWidget* parent) : QWidget(parent), card_(card) {
        setFixedSize(kFocusBadgeSide, kFocusBadgeSide);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(card_.badgeScale(), card_.badgeScale());
        painter.translate(-centre);
        painter.setPen(Qt::NoPen);
        painter.setBrush(focusPrimary());
        painter.drawEllipse(QRectF(rect()));
        const quint32 onPrimary = contrastingTextHex(ThemePalette::current().primaryHex);
        QRectF mark(0, 0, 13, 13);
        mark.moveCenter(centre);
        Symbols::paint(painter, mark, QStringLiteral("checkmark"), FontWeight::Bold, Color::fromHex(onPrimary));
    }

private:
    const FocusEndCard& card_;
};

} // namespace

FocusEndCard::FocusEndCard(DayService::FocusSession session, std::function<void()> again, std::function<void()> dismiss,
                           QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
    setObjectName(QStringLiteral("focusEndCard"));
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 2, 6);
    row->setSpacing(10);

    badge_ = new FocusEndBadge(*this, this);
    row->addWidget(badge_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    const QString title = L10n::string(QStringLiteral("Focus session done"));
    texts->addWidget(inktext::label(title, 13, FontWeight::Medium, inktext::Ink::primary, inktext::Face::reading, this));
    detail_ = inktext::label(detail(), 11, FontWeight::Regular, inktext::Ink::secondary, inktext::Face::reading, this);
    detail_->setObjectName(QStringLiteral("focusEndDetail"));
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);

    again_ = new PemmoButton(std::move(again), L10n::string(QStringLiteral("Go again")), this);
    again_->setObjectName(QStringLiteral("focusEndAgain"));
    again_->setButtonStyle(inktext::compactSoftStyle());
    row->addWidget(again_, 0, Qt::AlignVCenter);

    dismiss_ = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 28,
                              L10n::string(QStringLiteral("Dismiss")), std::move(dismiss), this);
    dismiss_->setObjectName(QStringLiteral("focusEndDismiss"));
    row->addWidget(dismiss_, 0, Qt::AlignVCenter);

    // The card reads as one element: its title and its detail.
    KitAccessibility::setName(this, title + QStringLiteral(", ") + detail());

    confetti_ = new ConfettiBurst;
    confetti_->count = 14;
    confetti_->duration = 0.8;
    confetti_->spread = 54;
    confetti_->colors = {AdaptiveColor::fixed(focusPrimary()), Color::themeAccent(), AdaptiveColor::fixed(Color::successDeep()),
                         Color::success(), Color::warning()};
    confetti_->setFixedSize(kFocusConfettiSide, kFocusConfettiSide);
    confetti_->setAttribute(Qt::WA_TransparentForMouseEvents);

    pop_ = new QVariantAnimation(this);
    pop_->setStartValue(0.0);
    pop_->setEndValue(1.0);
    pop_->setDuration(420);
    QEasingCurve overshoot(QEasingCurve::BezierSpline);
    overshoot.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.3, 1.3), QPointF(1, 1));
    pop_->setEasingCurve(overshoot);
    connect(pop_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = 0.4 + 0.6 * value.toDouble();
        badge_->update();
    });

    if (ViewEnvironment::of(this).reduceMotion()) scale_ = 1;
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &FocusEndCard::restyle);
    restyle();
}

FocusEndCard::~FocusEndCard() {
    delete confetti_.data();
}

QString FocusEndCard::detail() const {
    return focusSessionSummary(session_);
}

qreal FocusEndCard::badgeScale() const {
    return ViewEnvironment::of(this).reduceMotion() ? 1.0 : scale_;
}

void FocusEndCard::restyle() {
    const bool contrast = ViewEnvironment::of(this).increaseContrast();
    dismiss_->setTint(Color::ink().opacity(contrast ? 0.9 : 0.76));
    inktext::restyle(this);
    detail_->setText(QFontMetrics(detail_->font()).elidedText(detail(), Qt::ElideRight, qMax(1, detail_->width())));
    update();
}

void FocusEndCard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeConfetti();
    if (popped_) return;
    popped_ = true;
    if (ViewEnvironment::of(this).reduceMotion()) {
        scale_ = 1;
        badge_->update();
    } else {
        pop_->start();
    }
}

void FocusEndCard::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeConfetti();
}

void FocusEndCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    detail_->setText(QFontMetrics(detail_->font()).elidedText(detail(), Qt::ElideRight, qMax(1, detail_->width())));
    placeConfetti();
}

void FocusEndCard::placeConfetti() {
    if (!confetti_ || !isVisible()) return;
    // Over the badge, on the window, so the pieces may fly past the card's edges.
    QWidget* host = window();
    if (confetti_->parentWidget() != host) {
        confetti_->setParent(host);
        confetti_->show();
    }
    const QPoint centre = badge_->mapTo(host, badge_->rect().center());
    confetti_->move(centre - QPoint(kFocusConfettiSide / 2, kFocusConfettiSide / 2));
    confetti_->raise();
}

void FocusEndCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, 16, 16);
    painter.fillPath(shape, focusPrimary(0.1));
    QPainterPath edge;
    edge.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
    painter.strokePath(edge, QPen(focusPrimary(0.25), 1));
}

} // namespace pemmo
