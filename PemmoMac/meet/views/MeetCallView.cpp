#include "meet/views/MeetCallView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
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
#include "meet/views/MeetStyle.h"
#include "meet/views/MeetTeammatePicker.h"
#include "meet/views/MeetWindowController.h"
#include "platform/Clock.h"
#include "ui/CallColors.h"
#include "ui/KitDrawing.h"
#include "ui/OruThinking.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

using namespace meetui;

namespace {

constexpr std::chrono::seconds kTick{1};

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
    icon->setForeground(inkColor(Ink::primary, parent));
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
    if (!state.socketConnected) return meetui::tr("Reconnecting to Pemmo…");
    if (state.notes && (state.notes->enabled || state.notes->takenByName)) return meetui::tr("Oru notes on");
    return meetui::tr("In the Meet");
}

std::optional<QString> MeetCallView::presentingText(const MeetState& state) {
    const auto presenter = state.presenter();
    if (!presenter) return std::nullopt;
    if (state.me && presenter->userId == *state.me) return meetui::tr("You are presenting");
    return L10n::format(meetui::tr("%@ is presenting"), {presenter->name});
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
    codeButton_->setToolTip(meetui::tr("Share the join link"));
    codeButton_->setAccessibleName(meetui::tr("Share the join link"));
    titleRow->addWidget(codeButton_);
    invite_ = new PemmoButton([this] { setShowInvite(true); },
                              softLabel(QStringLiteral("person.badge.plus"), meetui::text(meetui::tr("Invite"), 12, FontWeight::Medium, Ink::primary), this),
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
    presentIcon->setForeground(inkColor(Ink::success, this));
    pb->addWidget(presentIcon);
    presenting_ = meetui::text(QString(), 11, FontWeight::Regular, Ink::success, presentingChip_);
    presenting_->setObjectName(QStringLiteral("presenting"));
    pb->addWidget(presenting_);
    statusRow->addWidget(presentingChip_);
    statusRow->addStretch();
    statusRow->addSpacing(4);
    // The meeting tools take their place here.
    auto* tools = new QWidget(this);
    tools->setObjectName(QStringLiteral("meetingTools"));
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
    peopleChip_->setToolTip(meetui::tr("People in the Meet"));
    peopleChip_->setAccessibleName(meetui::tr("People in the Meet"));
    statusRow->addWidget(peopleChip_);
    header->addLayout(statusRow);
    column->addLayout(header);

    // Stage row.
    stageRow_ = new QWidget(this);
    auto* sr = new QHBoxLayout(stageRow_);
    sr->setContentsMargins(12, 0, 12, 0);
    sr->setSpacing(10);
    auto* card = new StageCard(stageRow_);
    stageCard_ = card;
    stage_ = new MeetStageView(controller_.engine(), card);
    auto* edge = new StageEdge(card);
    reactions_ = new QWidget(card);
    reactions_->setObjectName(QStringLiteral("reactions"));
    reactionsLayout_ = new QHBoxLayout(reactions_);
    reactionsLayout_->setContentsMargins(0, 0, 0, 0);
    reactionsLayout_->setSpacing(6);
    reactions_->hide();
    connecting_ = new Plate(16, adaptive(Color::callSurfaceColor()), {}, card);
    connecting_->setObjectName(QStringLiteral("connecting"));
    connecting_->hide();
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
    railColumn_ = new Plate(16, adaptive(Color::callSurfaceColor()), {}, stageRow_);
    railColumn_->setObjectName(QStringLiteral("railColumn"));
    railColumn_->setFixedWidth(kRailWidth);
    railColumn_->hide();
    sr->addWidget(railColumn_);
    railFloat_ = new FloatingRail(stageRow_);
    railFloat_->setObjectName(QStringLiteral("floatingRail"));
    railFloat_->hide();
    column->addWidget(stageRow_, 1);

    // Toolbar row; its controls fill it in a later step.
    toolbar_ = new Plate(0, inkAt(0.03), {}, this);
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    toolbar_->setMinimumHeight(68);
    column->addWidget(toolbar_);

    MeetEngine& engine = controller_.engine();
    lastWaiting_ = int(engine.state().waiting.size());
    connect(&engine, &MeetEngine::stateChanged, this, [this] { apply(controller_.engine().state()); });
    connect(&controller_, &MeetController::changed, this, &MeetCallView::refreshControllerParts);
    followEnvironment(this);
    compact_ = isCompact(width());
    apply(engine.state());
    refreshControllerParts();
    tick();
}

MeetCallView::~MeetCallView() {
    clockToken_.cancel();
    delete popup_;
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
    const QString title = state.title && !state.title->isEmpty() ? *state.title : meetui::tr("Pemmo Meet");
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
        connectionIcon_->setForeground(inkColor(ink, this));
        // SymbolIcon has no symbol setter: swap in a fresh one.
        auto* layout = connectionIcon_->parentWidget()->layout();
        auto* icon = new SymbolIcon(symbol, 11, FontWeight::Regular, connectionIcon_->parentWidget());
        icon->setForeground(inkColor(ink, this));
        layout->replaceWidget(connectionIcon_, icon);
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
            thinking_ = new OruThinking(meetui::tr("Connecting…"), std::nullopt, style, connecting_);
            layout->addWidget(thinking_);
        }
        connecting_->setVisible(joining);
        layoutStage();
    }
    refreshPeopleChip();
}

void MeetCallView::rebuildReactions(const QList<MeetReaction>& shown) {
    QSet<QString> before;
    for (QWidget* bubble : reactions_->findChildren<QWidget*>(QStringLiteral("reaction"), Qt::FindDirectChildrenOnly))
        before.insert(bubble->property("reaction").toString());
    // A bubble that joins the strip fades in (a fade is all Reduce Motion keeps, too).
    const bool animate = reactions_->isVisible();
    clearLayout(reactionsLayout_);
    for (const MeetReaction& reaction : shown) {
        auto* bubble = new Plate(-1, fixed(QColor(0, 0, 0, 140)), {}, reactions_);
        bubble->setObjectName(QStringLiteral("reaction"));
        bubble->setProperty("reaction", reaction.id);
        auto* row = new QHBoxLayout(bubble);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        row->addWidget(meetui::text(reaction.emoji, 18, FontWeight::Regular, Ink::darkPrimary, bubble));
        if (reaction.name) row->addWidget(meetui::text(reactionName(*reaction.name), 11, FontWeight::Medium, Ink::darkPrimary, bubble));
        reactionsLayout_->addWidget(bubble);
        if (animate && !before.contains(reaction.id)) {
            auto* effect = new QGraphicsOpacityEffect(bubble);
            effect->setOpacity(0);
            bubble->setGraphicsEffect(effect);
            auto* fade = new QVariantAnimation(bubble);
            fade->setDuration(350);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->setEasingCurve(QEasingCurve::OutCubic);
            connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toReal()); });
            connect(fade, &QVariantAnimation::finished, bubble, [bubble] { bubble->setGraphicsEffect(nullptr); });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    restyle(reactions_);
    reactions_->setVisible(!shown.isEmpty());
    layoutStage();
}

void MeetCallView::layoutStage() {
    const QRect r = stageCard_->rect();
    if (reactions_->isVisibleTo(stageCard_)) {
        reactions_->adjustSize();
        const QSize s = reactions_->sizeHint();
        reactions_->setGeometry(14, r.height() - 14 - s.height(), std::min(s.width(), r.width() - 28), s.height());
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
    rail_ = rail;
    layoutRail();
    refreshPeopleChip();
}

void MeetCallView::toggleRail(bool wasOpen, Rail rail) {
    setRail(wasOpen ? std::nullopt : std::optional<Rail>(rail));
}

void MeetCallView::setShowShare(bool show) {
    showShare_ = show;
}

void MeetCallView::setShowInvite(bool show) {
    if (show == showInvite()) return;
    if (!show) {
        QWidget* popup = popup_;
        popup_ = nullptr;
        picker_ = nullptr;
        popup->removeEventFilter(this);
        popup->hide();
        popup->deleteLater();
        return;
    }
    QSet<QString> inMeet;
    for (const MeetParticipant& p : controller_.engine().state().participants) inMeet.insert(p.userId);
    popup_ = new QWidget(this, Qt::Popup);
    popup_->setObjectName(QStringLiteral("invitePopover"));
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    picker_ = new MeetTeammatePicker(controller_, picked_, MeetTeammatePicker::Mode::invite(inMeet), [this] { setShowInvite(false); },
                                     popup_);
    picker_->onSelectionChanged = [this](const QList<MeetTeammate>& selected) { picked_ = selected; };
    layout->addWidget(picker_);
    popup_->setFixedSize(MeetTeammatePicker::kSize);
    const QPoint anchor = invite_->mapToGlobal(QPoint(invite_->width() / 2, invite_->height() + 6));
    popup_->move(anchor.x() - popup_->width() / 2, anchor.y());
    popup_->installEventFilter(this);
    popup_->show();
}

bool MeetCallView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup_ && event->type() == QEvent::Hide) {
        QMetaObject::invokeMethod(this, [self = QPointer<MeetCallView>(this)] {
            if (self) self->setShowInvite(false);
        }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void MeetCallView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool compact = isCompact(width());
    if (compact != compact_) compact_ = compact;
    layoutRail();
}

void MeetCallView::layoutRail() {
    const bool open = rail_.has_value();
    railColumn_->setVisible(open && !compact_);
    railFloat_->setVisible(open && compact_);
    if (open) railColumn_->setProperty("rail", railName(*rail_)), railFloat_->setProperty("rail", railName(*rail_));
    if (open && compact_) {
        const int w = floatingRailWidth(width());
        const QRect row = stageRow_->rect();
        railFloat_->setGeometry(row.right() - 12 - w + 1, 0, w, row.height());
        railFloat_->raise();
    }
}

} // namespace pemmo
