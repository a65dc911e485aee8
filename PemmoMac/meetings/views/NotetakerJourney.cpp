#include "meetings/views/NotetakerJourney.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "meetings/views/AccessibleRole.h"
#include "meetings/views/EndlessAnimation.h"
#include "meetings/views/NotetakerViewColors.h"
#include "ui/FrameClock.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/ReadingPreferences.h"
#include "ui/Symbols.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kJourneyNodeSpacing = 5;   // between a node's mark and its title
constexpr qreal kJourneyFailureSpacing = 8;
constexpr qreal kJourneyFailureSymbol = 15;
constexpr qreal kJourneyMinimumConnector = 16;
constexpr qreal kJourneyPreferredConnector = 28;

} // namespace

double NotetakerJourney::sweepAt(double seconds) {
    return -1 + 3 * EndlessAnimation::phase(seconds, kSweepSeconds);
}

NotetakerJourney::Halo NotetakerJourney::haloAt(double seconds) {
    const qreal eased = EndlessAnimation::easedPhase(seconds, kBreatheSeconds);
    return Halo{Kit::lerp(0.55, 1.0, eased), Kit::lerp(0.9, 0.0, eased)};
}

NotetakerJourney::NotetakerJourney(std::optional<NotetakerBot> bot, bool waitingLong, bool onGlass, bool compact,
                                   QWidget* parent)
    : QWidget(parent), bot_(std::move(bot)), waitingLong_(waitingLong), onGlass_(onGlass), compact_(compact),
      stageChange_(new AnimatedValue(this, 1)),
      frames_(new EndlessAnimation(this, [this] { return look().moves; })) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &NotetakerJourney::environmentChanged);
    stageChange_->onSettled = [this] { previous_.reset(); };
    // Assistive technology hears one text (the stage or the failure); the painted nodes are no elements.
    installAccessibleRole<NotetakerJourney, QAccessible::StaticText>();
    const NotetakerJourneyLook now = look();
    KitAccessibility::setName(this, now.failed ? now.failureText : now.accessibleName());
}

NotetakerJourneyLook NotetakerJourney::look() const {
    return NotetakerJourneyLook::of(bot_, waitingLong_, compact_, ViewEnvironment::of(this).reduceMotion());
}

void NotetakerJourney::setBot(std::optional<NotetakerBot> bot, bool waitingLong) {
    const NotetakerJourneyLook before = look();
    bot_ = std::move(bot);
    waitingLong_ = waitingLong;
    const NotetakerJourneyLook after = look();
    KitAccessibility::setName(this, after.failed ? after.failureText : after.accessibleName());
    if (before.current != after.current || before.failed != after.failed) {
        previous_ = before;
        stageChange_->jumpTo(0);
        stageChange_->animateTo(1, Animation::panelSpring(), ViewEnvironment::of(this).reduceMotion());
    }
    updateGeometry();
    frames_->refresh();
    update();
}

bool NotetakerJourney::isAnimating() const {
    return frames_->isRunning();
}

bool NotetakerJourney::isChangingStage() const {
    return stageChange_->isRunning();
}

void NotetakerJourney::environmentChanged() {
    if (ViewEnvironment::of(this).reduceMotion() && stageChange_->isRunning()) stageChange_->jumpTo(1);
    updateGeometry();
    update();
}

qreal NotetakerJourney::titleHeight() const {
    return QFontMetricsF(readingFont(this, 10, FontWeight::Semibold)).height();
}

int NotetakerJourney::heightForWidth(int width) const {
    const NotetakerJourneyLook now = look();
    if (!now.failed) return int(std::ceil(now.sizes.square + kJourneyNodeSpacing + titleHeight()));
    const QFontMetricsF metrics(readingFont(this, 13, FontWeight::Regular));
    const qreal room = std::max<qreal>(1, width - kJourneyFailureSymbol - kJourneyFailureSpacing);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, room, 100000), Qt::TextWordWrap, now.failureText);
    return int(std::ceil(std::max({box.height(), metrics.height(), kJourneyFailureSymbol})));
}

QSize NotetakerJourney::sizeHint() const {
    const NotetakerJourneySizes sizes = NotetakerJourneySizes::of(compact_);
    const int width = int(std::ceil(4 * sizes.column + 3 * kJourneyPreferredConnector));
    return QSize(width, heightForWidth(width));
}

QSize NotetakerJourney::minimumSizeHint() const {
    const NotetakerJourneySizes sizes = NotetakerJourneySizes::of(compact_);
    const int width = int(std::ceil(4 * sizes.column + 3 * kJourneyMinimumConnector));
    return QSize(width, heightForWidth(width));
}

void NotetakerJourney::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const NotetakerJourneyLook now = look();
    const double seconds = ViewEnvironment::of(this).reduceMotion() ? 0 : FrameClock::now();
    const qreal t = std::clamp<qreal>(stageChange_->value(), 0, 1);
    if (previous_ && t < 1) {
        p.setOpacity(1 - t);
        paintLook(p, *previous_, seconds);
        p.setOpacity(t);
    }
    paintLook(p, now, seconds);
}

void NotetakerJourney::paintLook(QPainter& p, const NotetakerJourneyLook& look, double seconds) const {
    if (look.failed)
        paintFailure(p, look);
    else
        paintTimeline(p, look, seconds);
}

void NotetakerJourney::paintFailure(QPainter& p, const NotetakerJourneyLook& look) const {
    const QFont font = readingFont(this, 13, FontWeight::Regular);
    const QFontMetricsF metrics(font);
    const qreal room = std::max<qreal>(1, width() - kJourneyFailureSymbol - kJourneyFailureSpacing);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, room, 100000), Qt::TextWordWrap, look.failureText);
    const qreal rowHeight = std::max({box.height(), metrics.height(), kJourneyFailureSymbol});
    const QColor symbolColor =
        look.failureRed ? Color::liveRed() : NotetakerViewColors::secondaryText(this, onGlass_);
    Symbols::paint(p, QRectF(0, (rowHeight - kJourneyFailureSymbol) / 2, kJourneyFailureSymbol, kJourneyFailureSymbol),
                   QStringLiteral("xmark.circle.fill"), FontWeight::Regular, symbolColor);
    p.setFont(font);
    p.setPen(NotetakerViewColors::primaryText(this, onGlass_));
    const qreal textX = kJourneyFailureSymbol + kJourneyFailureSpacing;
    p.drawText(QRectF(textX, (rowHeight - box.height()) / 2, room, box.height() + 1),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, look.failureText);
}

void NotetakerJourney::paintTimeline(QPainter& p, const NotetakerJourneyLook& look, double seconds) const {
    const NotetakerJourneySizes& s = look.sizes;
    const QColor accent = NotetakerViewColors::accent();
    const QColor onAccent = NotetakerViewColors::onAccent();
    const QColor warning = Color::warning().resolve(this);
    const QColor faint = NotetakerViewColors::faintLine(this, onGlass_);
    const QColor primary = NotetakerViewColors::primaryText(this, onGlass_);
    const QColor secondary = NotetakerViewColors::secondaryText(this, onGlass_);
    const qreal connector = std::max<qreal>(0, (width() - 4 * s.column) / 3);
    const qreal sweep = sweepAt(seconds);
    const Halo halo = haloAt(seconds);

    p.setPen(Qt::NoPen);
    for (size_t n = 1; n < look.nodes.size(); ++n) {
        const NotetakerJourneyLook::StageConnector& c = look.connectors[n - 1];
        const QRectF bar(qreal(n) * s.column + qreal(n - 1) * connector, s.connectorTop, connector, 2);
        if (bar.width() <= 0) continue;
        const QPainterPath capsule = Kit::capsule(bar);
        const QColor fill = c.fill == NotetakerJourneyLook::Connector::faint ? faint : Kit::withOpacity(accent, c.opacity);
        p.fillPath(capsule, fill);
        if (c.highlight) {
            const QColor glow = look.attention ? warning : accent;
            const QRectF moving(bar.x() + (sweep - 0.6) * bar.width(), bar.y(), 0.6 * bar.width(), bar.height());
            QLinearGradient gradient(moving.topLeft(), moving.topRight());
            gradient.setColorAt(0, Kit::withOpacity(glow, 0));
            gradient.setColorAt(0.5, glow);
            gradient.setColorAt(1, Kit::withOpacity(glow, 0));
            p.save();
            p.setClipPath(capsule);
            p.fillPath(Kit::capsule(moving), gradient);
            p.restore();
        }
    }

    for (size_t i = 0; i < look.nodes.size(); ++i) {
        const NotetakerJourneyLook::StageNode& node = look.nodes[i];
        const qreal columnX = qreal(i) * (s.column + connector);
        const QPointF centre(columnX + s.column / 2, s.square / 2);
        const QColor stageColor = node.current && look.attention ? warning : accent;
        if (node.halo) {
            const qreal r = s.square / 2 * halo.scale;
            p.setBrush(Kit::withOpacity(stageColor, 0.22 * halo.opacity));
            p.drawEllipse(centre, r, r);
        }
        const QRectF circle(centre.x() - s.circle / 2, centre.y() - s.circle / 2, s.circle, s.circle);
        const QRectF glyph(centre.x() - s.symbol / 2, centre.y() - s.symbol / 2, s.symbol, s.symbol);
        using Node = NotetakerJourneyLook::Node;
        if (node.look == Node::pending) {
            Kit::strokeInside(p, circle, faint, 1.5, true);
            p.setPen(Qt::NoPen);
            p.setBrush(faint);
            p.drawEllipse(centre, s.pendingDot / 2, s.pendingDot / 2);
        } else {
            p.setBrush(stageColor);
            p.drawEllipse(circle);
            Kit::strokeInside(p, circle, stageColor, 1.5, true);
            p.setPen(Qt::NoPen);
            switch (node.look) {
            case Node::done:
                Symbols::paint(p, glyph, QStringLiteral("checkmark"), FontWeight::Semibold, onAccent);
                break;
            case Node::attention:
                Symbols::paint(p, glyph, QStringLiteral("exclamationmark"), FontWeight::Semibold, onAccent);
                break;
            case Node::recording:
                p.setBrush(Color::liveRed());
                p.drawEllipse(centre, s.recordingDot / 2, s.recordingDot / 2);
                break;
            case Node::spinner:
                Kit::paintSpinner(p, centre, Kit::kSpinnerDiameter * s.spinnerScale, onAccent, seconds);
                break;
            case Node::pending:
                break;
            }
        }

        const QFont font = readingFont(this, 10, node.current ? FontWeight::Semibold : FontWeight::Medium);
        p.setFont(font);
        p.setPen(node.current ? primary : secondary);
        // The title keeps its natural size; a wide one may reach past its column.
        const qreal titleWidth = QFontMetricsF(font).horizontalAdvance(NotetakerStages::title(node.stage)) + 2;
        const QRectF title(centre.x() - titleWidth / 2, s.square + kJourneyNodeSpacing, titleWidth,
                           QFontMetricsF(font).height());
        p.drawText(title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, NotetakerStages::title(node.stage));
        p.setPen(Qt::NoPen);
    }
}

} // namespace pemmo
