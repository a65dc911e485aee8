#include "meet/views/MeetCallView.h"

#include <QEvent>
#include <QHash>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meet/MeetController.h"
#include "meet/MeetEngine.h"
#include "meet/views/MeetPopover.h"
#include "meet/views/MeetStyle.h"
#include "meet/views/MeetTeammatePicker.h"
#include "meet/views/MeetWindowController.h"
#include "platform/Clock.h"
#include "ui/AbovePages.h"
#include "ui/CallColors.h"
#include "ui/FrameClock.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/OruThinking.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace meetui;

namespace {

constexpr std::chrono::seconds kTick{1};
constexpr int kBubbleSpacing = 6;
constexpr int kRailGap = 10;

// The reactions strip moves on a lively spring (response 0.35 s, damping fraction 0.7): bubbles
// pop in slightly past full size and the others slide over.
constexpr double kBubbleResponse = 0.35;
constexpr double kBubbleDamping = 0.7;
double bubbleSettleSeconds() {
    return -std::log(0.001) / (kBubbleDamping * 2 * M_PI / kBubbleResponse);
}
qreal bubbleSpringEasing(qreal progress) {
    if (progress >= 1) return 1;
    return Animation::springPosition(progress * bubbleSettleSeconds(), kBubbleResponse, kBubbleDamping);
}
const AnimationCurve& bubbleSpring() {
    static const AnimationCurve curve = [] {
        QEasingCurve easing;
        easing.setCustomType(&bubbleSpringEasing);
        return AnimationCurve{easing, int(std::lround(bubbleSettleSeconds() * 1000))};
    }();
    return curve;
}

// A rail opens and closes with a short ease-out (0.2 s).
const AnimationCurve& railEaseOut() {
    static const AnimationCurve curve = [] {
        QEasingCurve easing(QEasingCurve::BezierSpline);
        easing.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return AnimationCurve{easing, 200};
    }();
    return curve;
}

// Draws a widget (children included) faded and scaled about its centre: a bubble entering or
// leaving the strip. Room is left around it for the spring's overshoot.
class ScaleFadeEffect final : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    qreal scale() const { return scale_; }
    qreal opacity() const { return opacity_; }
    void set(qreal scale, qreal opacity) {
        scale_ = std::max<qreal>(0, scale);
        opacity_ = std::clamp<qreal>(opacity, 0, 1);
        update();
    }
    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.adjusted(-rect.width() * 0.1, -rect.height() * 0.1, rect.width() * 0.1, rect.height() * 0.1);
    }

protected:
    void draw(QPainter* painter) override {
        if (opacity_ <= 0 || scale_ <= 0) return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull()) return;
        const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        painter->setOpacity(painter->opacity() * opacity_);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(source.center());
        painter->scale(scale_, scale_);
        painter->translate(-source.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal scale_ = 1;
    qreal opacity_ = 1;
};

// Runs `bubble`'s entrance (from 0 to 1) or exit (from 1 to 0): the spring with fade and scale, or
// only a fade under Reduce Motion. Returns the animation (it deletes itself when done).
QVariantAnimation* runPresence(QWidget* bubble, bool entering, bool reduceMotion) {
    auto* effect = new ScaleFadeEffect(bubble);
    const qreal from = entering ? 0 : 1;
    effect->set(reduceMotion ? 1 : from, from);
    bubble->setGraphicsEffect(effect);
    const AnimationCurve& curve = reduceMotion ? Animation::quick() : bubbleSpring();
    auto* motion = new QVariantAnimation(bubble);
    motion->setObjectName(QStringLiteral("presence"));
    motion->setStartValue(from);
    motion->setEndValue(1 - from);
    motion->setEasingCurve(curve.easing);
    motion->setDuration(curve.durationMs);
    QObject::connect(motion, &QVariantAnimation::valueChanged, effect, [effect, reduceMotion](const QVariant& v) {
        const qreal value = v.toReal();
        effect->set(reduceMotion ? 1 : value, value);
    });
    motion->start(QAbstractAnimation::DeleteWhenStopped);
    return motion;
}

// The stage card: the stage view clipped to rounded corners with a thin edge over it.
class StageCard final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) onResize();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, QColor::fromRgbF(0.043f, 0.059f, 0.082f));
    }
};

// The edge drawn over the stage (the page draws under it).
class StageEdge final : public QWidget {
public:
    explicit StageEdge(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.setPen(QPen(Color::tintedPanel(ViewEnvironment::of(this)).resolve(this), 1));
        p.drawPath(path);
    }
};

// The floating rail's plate over the stage.
class FloatingRail final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, Color::callSurfaceColor().resolve(this));
    }
};

QWidget* softLabel(const QString& symbol, QLabel* label, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* icon = new SymbolIcon(symbol, 12, FontWeight::Medium, box);
    icon->setForeground(Ink::primary);
    row->addWidget(icon);
    label->setParent(box);
    row->addWidget(label);
    return box;
}

} // namespace

// ---- Decisions

QString MeetCallView::railName(Rail rail) {
    return rail == Rail::people ? QStringLiteral("people") : QStringLiteral("captions");
}

std::optional<MeetCallView::Rail> MeetCallView::railFromName(const QString& name) {
    if (name == QLatin1String("people")) return Rail::people;
    if (name == QLatin1String("captions")) return Rail::captions;
    return std::nullopt;
}

bool MeetCallView::isCompact(int width) {
    return width < kCompactBelow;
}

int MeetCallView::floatingRailWidth(int width) {
    return int(std::min<double>(kRailWidth, width * 0.48));
}

qint64 MeetCallView::elapsedSeconds(const std::optional<QDateTime>& startedAt, const QDateTime& now) {
    if (!startedAt || !startedAt->isValid()) return 0;
    const qint64 ms = startedAt->msecsTo(now);
    return ms <= 0 ? 0 : ms / 1000;
}

QString MeetCallView::reactionName(const QString& name) {
    qsizetype start = 0;
    while (start < name.size() && name[start].isSpace()) ++start;
    if (start == name.size()) return name;
    qsizetype end = start;
    while (end < name.size() && !name[end].isSpace()) ++end;
    return name.mid(start, end - start);
}

QList<MeetReaction> MeetCallView::visibleReactions(const QList<MeetReaction>& reactions) {
    return reactions.mid(std::max<qsizetype>(0, reactions.size() - 5));
}

QString MeetCallView::connectionText(const MeetState& state) {
    if (!state.socketConnected) return L10n::tr("Reconnecting to Pemmo…");
    if (state.notes && (state.notes->enabled || state.notes->takenByName)) return L10n::tr("Oru notes on");
    return L10n::tr("In the Meet");
}

std::optional<QString> MeetCallView::presentingText(const MeetState& state) {
    const auto presenter = state.presenter();
    if (!presenter) return std::nullopt;
    if (state.me && presenter->userId == *state.me) return L10n::tr("You are presenting");
    return L10n::format(L10n::tr("%@ is presenting"), {presenter->name});
}

// ---- View

MeetCallView::MeetCallView(MeetController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller), now_(controller.clock().now()) {
    setObjectName(QStringLiteral("MeetCallView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title row and status row.
    auto* header = new QVBoxLayout();
    header->setContentsMargins(16, 34, 16, 8);
    header->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    title_ = meetui::text(QString(), 15, FontWeight::Medium, Ink::primary, this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleRow->addWidget(title_);
    // The timer face: the desktop's UI font at 15, semibold.
    elapsed_ = meetui::systemText(QString(), 15, FontWeight::Semibold, Ink::secondary, this);
    elapsed_->setObjectName(QStringLiteral("elapsed"));
    titleRow->addWidget(elapsed_);
    titleRow->addStretch();
    titleRow->addSpacing(8);
    codeText_ = meetui::mono(QString(), 12, FontWeight::Medium, Ink::primary);
    codeButton_ = new PemmoButton([this] { setShowShare(!showShare_); }, softLabel(QStringLiteral("link"), codeText_, this), this);
    codeButton_->setObjectName(QStringLiteral("joinCode"));
    codeButton_->setButtonStyle(compactSoftStyle());
    codeButton_->setToolTip(L10n::tr("Share the join link"));
    KitAccessibility::setName(codeButton_, L10n::tr("Share the join link"));
    titleRow->addWidget(codeButton_);
    invite_ = new PemmoButton([this] { setShowInvite(true); },
                              softLabel(QStringLiteral("person.badge.plus"), meetui::text(L10n::tr("Invite"), 12, FontWeight::Medium, Ink::primary), this),
                              this);
    invite_->setObjectName(QStringLiteral("invite"));
    invite_->setButtonStyle(compactSoftStyle());
    titleRow->addWidget(invite_);
    header->addLayout(titleRow);

    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(8);
    auto* connectionBox = new QWidget(this);
    auto* cb = new QHBoxLayout(connectionBox);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->setSpacing(4);
    connectionIcon_ = new SymbolIcon(QStringLiteral("checkmark.circle"), 11, FontWeight::Regular, connectionBox);
    cb->addWidget(connectionIcon_);
    connection_ = meetui::text(QString(), 11, FontWeight::Regular, Ink::secondary, connectionBox);
    connection_->setObjectName(QStringLiteral("connection"));
    cb->addWidget(connection_);
    statusRow->addWidget(connectionBox);
    presentingChip_ = new QWidget(this);
    auto* pb = new QHBoxLayout(presentingChip_);
    pb->setContentsMargins(0, 0, 0, 0);
    pb->setSpacing(4);
    auto* presentIcon = new SymbolIcon(QStringLiteral("rectangle.inset.filled.and.person.filled"), 11, FontWeight::Regular,
                                       presentingChip_);
    presentIcon->setForeground(Ink::success);
    pb->addWidget(presentIcon);
    presenting_ = meetui::text(QString(), 11, FontWeight::Regular, Ink::success, presentingChip_);
    presenting_->setObjectName(QStringLiteral("presenting"));
    pb->addWidget(presenting_);
    statusRow->addWidget(presentingChip_);
    statusRow->addStretch();
    statusRow->addSpacing(4);
    auto* tools = new QWidget(this);
    tools->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    statusRow->addWidget(tools);

    peoplePlate_ = new Plate(-1, inkAt(0.08), tinted());
    auto* pp = new QHBoxLayout(peoplePlate_);
    pp->setContentsMargins(10, 6, 10, 6);
    pp->setSpacing(5);
    peopleIcon_ = new SymbolIcon(QStringLiteral("person.2.fill"), 12, FontWeight::Medium, peoplePlate_);
    pp->addWidget(peopleIcon_);
    peopleCount_ = new QLabel(peoplePlate_);
    peopleCount_->setObjectName(QStringLiteral("peopleCount"));
    QFont countFont = Font::brand(12, FontWeight::Medium);
    peopleCount_->setFont(countFont);
    pp->addWidget(peopleCount_);
    waitingBadge_ = new Plate(-1, adaptive(Color::warning()), {}, peoplePlate_);
    auto* wb = new QHBoxLayout(waitingBadge_);
    wb->setContentsMargins(5, 1, 5, 1);
    waitingCount_ = new QLabel(waitingBadge_);
    waitingCount_->setObjectName(QStringLiteral("waiting"));
    waitingCount_->setFont(readingFont(this, 10, FontWeight::Semibold));
    wb->addWidget(waitingCount_);
    pp->addWidget(waitingBadge_);
    peopleChip_ = new PemmoButton([this] { toggleRail(rail_ == Rail::people, Rail::people); }, peoplePlate_, this);
    peopleChip_->setObjectName(QStringLiteral("peopleChip"));
    peopleChip_->setToolTip(L10n::tr("People in the Meet"));
    KitAccessibility::setName(peopleChip_, L10n::tr("People in the Meet"));
    statusRow->addWidget(peopleChip_);
    header->addLayout(statusRow);
    column->addLayout(header);

    // Stage row.
    stageRow_ = new QWidget(this);
    auto* sr = new QHBoxLayout(stageRow_);
    sr->setContentsMargins(12, 0, 12, 0);
    // The gap before the rail column belongs to its slot, so it opens and closes with it.
    sr->setSpacing(0);
    auto* card = new StageCard(stageRow_);
    stageCard_ = card;
    stage_ = new MeetStageView(controller_.engine(), card);
    auto* edge = new StageEdge(card);
    reactions_ = new QWidget(card);
    reactions_->setObjectName(QStringLiteral("reactions"));
    reactions_->hide();
    connecting_ = new Plate(16, adaptive(Color::callSurfaceColor()), {}, card);
    connecting_->setObjectName(QStringLiteral("connecting"));
    connecting_->hide();
    // What is drawn over the stage shows over its page wherever the page lives (AbovePages.h):
    // the edge's ring, the bubbles, the plates.
    markAbovePages(edge, [edge] {
        const QRectF r(edge->rect());
        return roundedRegion(r, 16) - roundedRegion(r.adjusted(2, 2, -2, -2), 14);
    });
    markAbovePages(reactions_, [strip = reactions_] {
        QRegion shape;
        for (QWidget* bubble : strip->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (bubble->isVisibleTo(strip)) shape += roundedRegion(QRectF(bubble->geometry()), bubble->height() / 2.0);
        return shape;
    });
    markAbovePages(connecting_, [plate = connecting_] { return roundedRegion(QRectF(plate->rect()), 16); });
    card->onResize = [this, edge] {
        const QRect r = stageCard_->rect();
        stage_->setGeometry(r);
        QPainterPath path;
        path.addRoundedRect(QRectF(r), 16, 16);
        stage_->setMask(QRegion(path.toFillPolygon().toPolygon()));
        edge->setGeometry(r);
        edge->raise();
        layoutStage();
    };
    sr->addWidget(card, 1);
    // The column's slot widens as the rail opens; the rail keeps its width and slides in.
    railSlot_ = new QWidget(stageRow_);
    railSlot_->setFixedWidth(0);
    railSlot_->hide();
    railColumn_ = new Plate(16, adaptive(Color::callSurfaceColor()), {}, railSlot_);
    railColumn_->setObjectName(QStringLiteral("railColumn"));
    railColumn_->setFixedWidth(kRailWidth);
    railColumn_->hide();
    sr->addWidget(railSlot_);
    railSlot_->installEventFilter(this);
    railMotion_ = new QVariantAnimation(this);
    railMotion_->setEasingCurve(railEaseOut().easing);
    railMotion_->setDuration(railEaseOut().durationMs);
    connect(railMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        railShown_ = v.toReal();
        layoutRail();
    });
    railFloat_ = new FloatingRail(stageRow_);
    railFloat_->setObjectName(QStringLiteral("floatingRail"));
    railFloat_->hide();
    markAbovePages(railFloat_, [plate = railFloat_] { return roundedRegion(QRectF(plate->rect()), 16); });
    column->addWidget(stageRow_, 1);

    toolbar_ = new Plate(0, inkAt(0.03), {}, this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMinimumHeight(68);
    column->addWidget(toolbar_);
    buildControls(tools);

    MeetEngine& engine = controller_.engine();
    lastWaiting_ = int(engine.state().waiting.size());
    connect(&engine, &MeetEngine::stateChanged, this, [this] { apply(controller_.engine().state()); });
    connect(&controller_, &MeetController::changed, this, &MeetCallView::refreshControllerParts);
    followEnvironment(this);
    // The chip's count and icon take an ink of the current appearance: pick it again on a switch.
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &MeetCallView::refreshPeopleChip);
    compact_ = isCompact(width());
    apply(engine.state());
    refreshControllerParts();
    tick();
}

MeetCallView::~MeetCallView() {
    clockToken_.cancel();
    delete popup_;
    delete sharePopup_;
    delete reactionsPopup_;
}

void MeetCallView::tick() {
    now_ = controller_.clock().now();
    updateElapsed();
    fireAfter(this, controller_.clock(), kTick, clockToken_, [this] { tick(); }, "call clock");
}

void MeetCallView::updateElapsed() {
    const QString shown = formatDuration(elapsedSeconds(startedAt_, now_));
    if (elapsed_->text() != shown) elapsed_->setText(shown);
}

void MeetCallView::apply(const MeetState& state) {
    const QString title = state.title && !state.title->isEmpty() ? *state.title : L10n::tr("Pemmo Meet");
    if (title_->text() != title) title_->setText(title);
    if (startedAt_ != state.startedAt) {
        startedAt_ = state.startedAt;
        updateElapsed();
    }

    // Connection chip: the first matching line wins.
    const QString connection = connectionText(state);
    if (connection != connectionKey_) {
        connectionKey_ = connection;
        Ink ink = Ink::secondary;
        QString symbol = QStringLiteral("checkmark.circle");
        if (!state.socketConnected) {
            ink = Ink::warning;
            symbol = QStringLiteral("wifi.exclamationmark");
        } else if (state.notes && (state.notes->enabled || state.notes->takenByName)) {
            ink = Ink::danger;
            symbol = QStringLiteral("record.circle");
        }
        connection_->setText(connection);
        setInk(connection_, ink);
        // SymbolIcon has no symbol setter: swap in a fresh one.
        auto* layout = connectionIcon_->parentWidget()->layout();
        auto* icon = new SymbolIcon(symbol, 11, FontWeight::Regular, connectionIcon_->parentWidget());
        icon->setForeground(ink); // resolved at paint, so it follows a switch of appearance
        delete layout->replaceWidget(connectionIcon_, icon); // the old item is ours to free
        connectionIcon_->hide();
        connectionIcon_->deleteLater();
        connectionIcon_ = icon;
    }
    const auto presenting = presentingText(state);
    presentingChip_->setVisible(presenting.has_value());
    if (presenting && presenting_->text() != *presenting) presenting_->setText(*presenting);

    const QString count = QString::number(state.participants.size());
    if (peopleCount_->text() != count) peopleCount_->setText(count);
    const int waiting = int(state.waiting.size());
    waitingBadge_->setVisible(waiting > 0);
    if (waiting > 0) waitingCount_->setText(QString::number(waiting));
    // A guest knocking opens the people rail, unless a rail is already open.
    if (waiting != lastWaiting_) {
        lastWaiting_ = waiting;
        if (waiting >= 1 && !rail_) setRail(Rail::people);
    }

    const QList<MeetReaction> shown = visibleReactions(state.reactions);
    QStringList ids;
    for (const MeetReaction& r : shown) ids << r.id;
    if (ids != shownReactionIds_) {
        shownReactionIds_ = ids;
        rebuildReactions(shown);
    }

    const bool joining = state.state == QLatin1String("joining");
    if (joining != connecting_->isVisibleTo(stageCard_)) {
        if (joining) {
            OruThinking::Style style;
            style.size = 14;
            style.font = QFont();
            style.font.setPixelSize(13);
            style.tint = accentPrimary();
            style.textColor = inkColor(Ink::secondary, this);
            style.spacing = 8;
            delete thinking_;
            auto* layout = connecting_->layout() ? connecting_->layout() : new QVBoxLayout(connecting_);
            layout->setContentsMargins(16, 16, 16, 16);
            thinking_ = new OruThinking(L10n::tr("Connecting…"), std::nullopt, style, connecting_);
            layout->addWidget(thinking_);
        }
        connecting_->setVisible(joining);
        layoutStage();
    }
    refreshPeopleChip();
    refreshControls(state);
}

bool MeetCallView::animates() const {
    // Nothing moves before the screen shows, nor in a still picture.
    return isVisible() && !FrameClock::isFixed();
}

void MeetCallView::rebuildReactions(const QList<MeetReaction>& shown) {
    const bool animate = animates();
    const bool reduceMotion = ViewEnvironment::of(this).reduceMotion();
    QHash<QString, QWidget*> kept;
    for (QWidget* bubble : std::as_const(bubbles_)) kept.insert(bubble->property("reaction").toString(), bubble);
    QList<QWidget*> next;
    bool entered = false;
    for (const MeetReaction& reaction : shown) {
        // A bubble that stays is left alone: its entrance, if still running, carries on.
        if (QWidget* bubble = kept.take(reaction.id)) {
            next << bubble;
            continue;
        }
        auto* bubble = new Plate(-1, fixed(QColor(0, 0, 0, 140)), {}, reactions_);
        bubble->setObjectName(QStringLiteral("reaction"));
        bubble->setProperty("reaction", reaction.id);
        auto* row = new QHBoxLayout(bubble);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        row->addWidget(meetui::text(reaction.emoji, 18, FontWeight::Regular, Ink::darkPrimary, bubble));
        if (reaction.name) row->addWidget(meetui::text(reactionName(*reaction.name), 11, FontWeight::Medium, Ink::darkPrimary, bubble));
        restyle(bubble);
        bubble->setProperty("entering", animate);
        next << bubble;
        entered = true;
    }
    for (QWidget* bubble : std::as_const(kept)) {
        // A leaving bubble keeps its place under the others while it goes.
        bubble->setObjectName(QStringLiteral("reactionLeaving"));
        if (!animate) {
            bubble->hide();
            bubble->deleteLater();
            continue;
        }
        bubble->lower();
        QAbstractAnimation* motion = bubble->findChild<QVariantAnimation*>(QStringLiteral("presence"));
        if (motion) motion->stop();
        QObject::connect(runPresence(bubble, false, reduceMotion), &QAbstractAnimation::finished, this,
                         [this, bubble] { bubbleLeft(bubble); });
    }
    bubbles_ = next;
    placeReactions(animate, reduceMotion);
    for (QWidget* bubble : std::as_const(bubbles_)) {
        if (!bubble->property("entering").toBool()) continue;
        bubble->setProperty("entering", false);
        bubble->show();
        QObject::connect(runPresence(bubble, true, reduceMotion), &QAbstractAnimation::finished, bubble,
                         [bubble] { bubble->setGraphicsEffect(nullptr); });
    }
    if (entered && !animate) {
        for (QWidget* bubble : std::as_const(bubbles_)) bubble->show();
    }
    if (!bubbles_.isEmpty()) reactions_->setVisible(true);
    else if (!reactions_->findChild<QWidget*>(QStringLiteral("reactionLeaving"), Qt::FindDirectChildrenOnly)) reactions_->hide();
    layoutStage();
}

void MeetCallView::placeReactions(bool animate, bool reduceMotion) {
    int height = 0;
    for (QWidget* bubble : std::as_const(bubbles_)) height = std::max(height, bubble->sizeHint().height());
    int x = 0;
    for (QWidget* bubble : std::as_const(bubbles_)) {
        const QSize size = bubble->sizeHint();
        const QPoint target(x, (height - size.height()) / 2);
        x += size.width() + kBubbleSpacing;
        bubble->resize(size);
        auto* slide = bubble->findChild<QPropertyAnimation*>(QStringLiteral("slide"));
        const QPoint heading = slide ? slide->endValue().toPoint() : bubble->pos();
        if (heading == target) continue;
        if (slide) slide->stop();
        // A new bubble appears in its place; the others slide over with the spring.
        if (!animate || reduceMotion || bubble->property("entering").toBool()) {
            bubble->move(target);
            continue;
        }
        slide = new QPropertyAnimation(bubble, "pos", bubble);
        slide->setObjectName(QStringLiteral("slide"));
        slide->setEndValue(target);
        slide->setEasingCurve(bubbleSpring().easing);
        slide->setDuration(bubbleSpring().durationMs);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    int width = std::max(0, x - kBubbleSpacing);
    for (QWidget* bubble : reactions_->findChildren<QWidget*>(QStringLiteral("reactionLeaving"), Qt::FindDirectChildrenOnly)) {
        width = std::max(width, bubble->geometry().right() + 1);
        height = std::max(height, bubble->height());
    }
    stripSize_ = QSize(width, height);
}

void MeetCallView::bubbleLeft(QWidget* bubble) {
    bubble->hide();
    bubble->deleteLater();
    bubble->setObjectName(QString());
    placeReactions(false, true);
    if (bubbles_.isEmpty()) reactions_->hide();
    layoutStage();
}

void MeetCallView::layoutStage() {
    const QRect r = stageCard_->rect();
    if (reactions_->isVisibleTo(stageCard_)) {
        const QSize s = stripSize_;
        reactions_->setGeometry(14, r.height() - 14 - s.height(), std::max(0, std::min(s.width(), r.width() - 28)), s.height());
        reactions_->raise();
    }
    if (connecting_->isVisibleTo(stageCard_)) {
        const QSize s = connecting_->sizeHint();
        connecting_->setGeometry(QRect(QPoint(), s).translated(r.center() - QPoint(s.width() / 2, s.height() / 2)));
        connecting_->raise();
    }
}

void MeetCallView::refreshControllerParts() {
    const auto& link = controller_.link();
    const QString code = link ? link->code : QString();
    codeButton_->setVisible(!code.isEmpty());
    if (code != shownCode_) {
        shownCode_ = code;
        codeText_->setText(code);
    }
}

void MeetCallView::refreshPeopleChip() {
    const bool on = rail_ == Rail::people;
    peoplePlate_->setFill(on ? std::function<QColor(const QWidget*)>([](const QWidget*) { return accentPrimary(); }) : inkAt(0.08));
    peoplePlate_->setBorder(on ? std::function<QColor(const QWidget*)>() : tinted());
    const QColor content = on ? onAccent() : inkColor(Ink::primary, this);
    peopleIcon_->setForeground(content);
    QPalette palette = peopleCount_->palette();
    palette.setColor(QPalette::WindowText, content);
    palette.setColor(QPalette::ButtonText, content);
    peopleCount_->setPalette(palette);
    QPalette badge = waitingCount_->palette();
    const QColor badgeText = ViewEnvironment::of(this).isDark() ? Color::fromHex(0x1A1400) : QColor(Qt::white);
    badge.setColor(QPalette::WindowText, badgeText);
    badge.setColor(QPalette::ButtonText, badgeText);
    waitingCount_->setPalette(badge);
    peopleChip_->setProperty("on", on);
}

void MeetCallView::setRail(std::optional<Rail> rail) {
    if (rail == rail_) return;
    const bool wasOpen = rail_.has_value();
    rail_ = rail;
    // Opening or closing moves the rail in or out; swapping one rail for the other does not.
    const qreal target = rail_ ? 1 : 0;
    if (wasOpen != rail_.has_value()) {
        railMotion_->stop();
        if (animates() && !ViewEnvironment::of(this).reduceMotion()) {
            railMotion_->setStartValue(railShown_);
            railMotion_->setEndValue(target);
            railMotion_->start();
        } else {
            railShown_ = target;
        }
    }
    layoutRail();
    refreshPeopleChip();
    refreshControls(controller_.engine().state());
}

bool MeetCallView::railAnimating() const {
    return railMotion_->state() == QAbstractAnimation::Running;
}

void MeetCallView::toggleRail(bool wasOpen, Rail rail) {
    setRail(wasOpen ? std::nullopt : std::optional<Rail>(rail));
}

void MeetCallView::setShowInvite(bool show) {
    if (show == showInvite()) return;
    if (!show) {
        picker_ = nullptr;
        closePopover(popup_);
        popup_ = nullptr;
        return;
    }
    QSet<QString> inMeet;
    for (const MeetParticipant& p : controller_.engine().state().participants) inMeet.insert(p.userId);
    picker_ = new MeetTeammatePicker(controller_, picked_, MeetTeammatePicker::Mode::invite(inMeet), [this] { setShowInvite(false); });
    picker_->setObjectName(QStringLiteral("invite"));
    picker_->onSelectionChanged = [this](const QList<MeetTeammate>& selected) { picked_ = selected; };
    // A click outside closes the popover; the flag follows.
    popup_ = openPopover(this, invite_, picker_, MeetTeammatePicker::kSize, PopoverEdge::below, [this] { setShowInvite(false); });
}

bool MeetCallView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == railSlot_ && event->type() == QEvent::Resize)
        railColumn_->setGeometry(kRailGap, 0, kRailWidth, railSlot_->height());
    return QWidget::eventFilter(watched, event);
}

void MeetCallView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = isCompact(width());
    if (compact != compact_) {
        compact_ = compact;
        refreshControls(controller_.engine().state());
    }
    layoutRail();
}

void MeetCallView::layoutRail() {
    // A closing rail stays on screen (with the last rail's look) until it has gone.
    const bool shown = railShown_ > 0;
    if (rail_) railColumn_->setProperty("rail", railName(*rail_)), railFloat_->setProperty("rail", railName(*rail_));
    const auto fade = [this](QWidget* w, bool visible) {
        w->setVisible(visible);
        if (!visible || railShown_ >= 1) {
            if (w->graphicsEffect()) w->setGraphicsEffect(nullptr);
            return;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(railShown_);
    };
    const bool column = shown && !compact_;
    railSlot_->setVisible(column);
    railSlot_->setFixedWidth(column ? int(std::lround(railShown_ * (kRailWidth + kRailGap))) : 0);
    fade(railColumn_, column);
    if (column) railColumn_->setGeometry(kRailGap, 0, kRailWidth, railSlot_->height());
    fade(railFloat_, shown && compact_);
    if (shown && compact_) {
        const int w = floatingRailWidth(width());
        const QRect row = stageRow_->rect();
        railFloat_->setGeometry(row.right() - 12 - w + 1, 0, w, row.height());
        railFloat_->raise();
    }
    mountRail();
}

} // namespace pemmo
