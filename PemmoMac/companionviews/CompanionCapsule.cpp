#include "companionviews/CompanionCapsule.h"

#include "ui/ClockLabel.h"

#include <array>
#include <tuple>

#include <QEvent>
#include <QFontMetrics>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <chrono>

#include "companionviews/PillLanes.h"
#include "ui/KitAccessibility.h"
#include "ui/PlainToolTip.h"
#include "companionviews/PillRules.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Clock.h"
#include "ui/ClockLabel.h"
#include "ui/ElidedLabel.h"
#include "ui/IconButton.h"
#include "ui/OruOrbView.h"
#include "ui/PinToggle.h"
#include "ui/PulseDot.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/Tokens.h"
#include "ui/DrawingKey.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

using namespace std::chrono_literals;
using Phase = CompanionActivity::Phase;
using Kind = CompanionActivity::Kind;

constexpr auto kPinNoticeLife = 2600ms;
constexpr auto kRevealArmedLife = 4s;

void paintLabel(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

PillPrefs pillPrefs(const HUDPrefs& prefs) {
    return PillPrefs{prefs.glanceMode(), prefs.privateMode(), prefs.size()};
}

QFont clockFont(qreal size) {
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

CompanionCapsule::CompanionCapsule(HUDPrefs& prefs, QWidget* parent) : CompanionCapsule(prefs, Clock::system(), parent) {}

CompanionCapsule::CompanionCapsule(HUDPrefs& prefs, Clock& clock, QWidget* parent)
    : QWidget(parent), prefs_(prefs), clockSource_(clock), seenPrivateMode_(prefs.privateMode()) {
    setObjectName(QStringLiteral("companionCapsule"));
    setAttribute(Qt::WA_TranslucentBackground);
    build();
    connect(&prefs_, &HUDPrefs::changed, this, [this] {
        privateModeMaybeChanged();
        refresh();
    });
    refresh();
}

CompanionCapsule::~CompanionCapsule() {
    if (pinNoticeTask_) pinNoticeTask_->cancel();
    if (revealTask_) revealTask_->cancel();
}

void CompanionCapsule::build() {
    row_ = new QHBoxLayout(this);
    activity_ = new QWidget(this);
    activityRow_ = new QHBoxLayout(activity_);
    activityRow_->setContentsMargins(0, 0, 0, 0);

    mark_ = new QWidget(activity_);
    auto* markRow = new QHBoxLayout(mark_);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(5);
    activityRow_->addWidget(mark_);

    titleBlock_ = new QWidget(activity_);
    auto* lines = new QVBoxLayout(titleBlock_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(3);
    // One line each: a title or status longer than the block ends with an ellipsis.
    title_ = new ElidedLabel(QString(), titleBlock_);
    title_->setObjectName(QStringLiteral("capsuleTitle"));
    title_->setMinimumWidth(20);
    status_ = new ElidedLabel(QString(), titleBlock_);
    status_->setObjectName(QStringLiteral("capsuleStatus"));
    status_->setMinimumWidth(20);
    lines->addWidget(title_);
    lines->addWidget(status_);
    activityRow_->addWidget(titleBlock_, 1);

    clock_ = new ClockLabel(activity_);
    clock_->setObjectName(QStringLiteral("capsuleClock"));
    activityRow_->addWidget(clock_);

    lanes_ = new QWidget(activity_);
    auto* laneRow = new QHBoxLayout(lanes_);
    laneRow->setContentsMargins(0, 0, 0, 0);
    notice_ = new PillNoticeLane(lanes_);
    laneRow->addWidget(notice_, 1);
    whisper_ = new WhisperLaneView(
        [this] {
            if (inputs_.onOpenWhisper) inputs_.onOpenWhisper();
        },
        lanes_);
    laneRow->addWidget(whisper_, 1);
    captionSlot_ = new QWidget(lanes_);
    auto* captionRow = new QHBoxLayout(captionSlot_);
    captionRow->setContentsMargins(0, 0, 0, 0);
    laneRow->addWidget(captionSlot_, 1);
    laneStatus_ = new QLabel(lanes_);
    laneStatus_->setObjectName(QStringLiteral("capsuleLaneStatus"));
    laneStatus_->setTextFormat(Qt::PlainText);
    laneStatus_->setMinimumWidth(20);
    laneRow->addWidget(laneStatus_, 1);
    activityRow_->addWidget(lanes_, 1);

    cueRow_ = new QWidget(activity_);
    auto* cueLayout = new QHBoxLayout(cueRow_);
    cueLayout->setContentsMargins(0, 0, 0, 0);
    cueLayout->setSpacing(6);
    cueBadge_ = new QLabel(cueRow_);
    cueBadge_->setObjectName(QStringLiteral("capsuleCueBadge"));
    cueBadge_->setTextFormat(Qt::PlainText);
    cueBadge_->setContentsMargins(7, 3, 7, 3);
    cueBadge_->setAlignment(Qt::AlignCenter);
    // A capsule fitted to the number, centred in the row (the row is taller than the badge).
    cueBadge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cueLayout->addWidget(cueBadge_, 0, Qt::AlignVCenter);
    holdToTalk_ = new HoldToTalkButton(cueRow_);
    cueLayout->addWidget(holdToTalk_);
    activityRow_->addWidget(cueRow_);

    const AdaptiveColor textPrimary = Color::textPrimary();
    pause_ = new IconButton(QStringLiteral("pause.fill"), textPrimary, std::nullopt, 30, QString(),
                            [this] {
                                if (inputs_.onPause) inputs_.onPause();
                            },
                            activity_);
    pause_->setObjectName(QStringLiteral("capsulePause"));
    activityRow_->addWidget(pause_);
    bookmark_ = new IconButton(QStringLiteral("bookmark"), textPrimary, std::nullopt, 30,
                               L10n::string(QStringLiteral("Bookmark this moment")),
                               [this] {
                                   if (inputs_.onBookmark) inputs_.onBookmark();
                               },
                               activity_);
    bookmark_->setObjectName(QStringLiteral("capsuleBookmark"));
    activityRow_->addWidget(bookmark_);
    row_->addWidget(activity_, 1);

    pin_ = new PinToggle(prefs_.pinned(), 30, QString(), [this] { togglePin(); }, this);
    pin_->setObjectName(QStringLiteral("capsulePin"));
    row_->addWidget(pin_);
    chevron_ = new IconButton(QStringLiteral("chevron.down"), Color::textPrimary(), std::nullopt, 30, QString(),
                              [this] {
                                  if (prefs_.privateMode()) tapEye();
                                  else if (inputs_.onExpand) inputs_.onExpand();
                              },
                              this);
    chevron_->setObjectName(QStringLiteral("capsuleChevron"));
    row_->addWidget(chevron_);

    // Window-wide, so they work while the pointer rests elsewhere on the panel; enabled only while
    // the buttons they stand for are on screen.
    pauseShortcut_ = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+P")), this);
    pauseShortcut_->setContext(Qt::WindowShortcut);
    connect(pauseShortcut_, &QShortcut::activated, this, [this] {
        if (pause_->isVisible() && pause_->isEnabled() && inputs_.onPause) inputs_.onPause();
    });
    bookmarkShortcut_ = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+B")), this);
    bookmarkShortcut_->setContext(Qt::WindowShortcut);
    connect(bookmarkShortcut_, &QShortcut::activated, this, [this] {
        if (bookmark_->isVisible() && inputs_.onBookmark) inputs_.onBookmark();
    });

    rowFade_ = new PillCrossFade(activity_, QStringLiteral("capsuleRowFade"));
    statusFade_ = new PillCrossFade(status_, QStringLiteral("capsuleStatusFade"));
}

void CompanionCapsule::setCaptionLane(QWidget* lane, std::function<void(const Inputs&, double)> update) {
    QLayout* layout = captionSlot_->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    if (lane) {
        layout->addWidget(lane);
        lane->show();
    }
    captionUpdate_ = lane ? std::move(update) : nullptr;
    refresh();
}

QString CompanionCapsule::clockText(const std::optional<CompanionActivity>& activity) {
    if (!activity || !activity->seconds) return {};
    return formatDuration(*activity->seconds);
}

bool CompanionCapsule::Inputs::showsSameAs(const Inputs& other) const {
    // The actions are compared by presence only: a host hands over new closures each time.
    const auto values = [](const Inputs& in) {
        return std::tie(in.activity, in.expanded, in.compactDock, in.canCapture, in.paused, in.changingCapture,
                        in.bookmarkFeedback, in.overtime, in.captionLane, in.caption, in.captionTint, in.goalsAddressed,
                        in.goalsTotal, in.hasBattleCard, in.whisper, in.whisperState, in.expandedStatus, in.micLevel,
                        in.meetingLevel, in.cuesWaiting, in.cuePreview, in.bookmarks, in.bookmarkNote, in.canReconnect);
    };
    const auto actions = [](const Inputs& in) {
        return std::array<bool, 7>{bool(in.onPause),      bool(in.onBookmark),    bool(in.onExpand),
                                   bool(in.onOpenTranscript), bool(in.onHoldToTalk), bool(in.onOpenWhisper),
                                   bool(in.onReconnect)};
    };
    return values(*this) == values(other) && actions(*this) == actions(other);
}

void CompanionCapsule::setInputs(Inputs inputs) {
    // The host passes everything on each of its changes and clock ticks: what shows nothing new
    // (the recording's tick after the activity's, say) rebuilds and repaints nothing.
    const bool sameLook = refreshedFor_ == drawingKey(ViewEnvironment::of(this));
    const bool same = sameLook && inputs.showsSameAs(inputs_);
    const bool collapsing = inputs_.expanded && !inputs.expanded;
    const bool clockOnly = sameLook && !same && onlyTheClockMoved(inputs, inputs_);
    inputs_ = std::move(inputs);
    if (same) return;
    if (clockOnly) {
        // The activity's tick, once a second: only the time is written again.
        refreshClock();
        return;
    }
    if (collapsing) {
        // A pin notice belongs to the expanded pill; it goes with it.
        if (pinNoticeTask_) pinNoticeTask_->cancel();
        pinNoticeTask_.reset();
        pinNotice_.reset();
    }
    refresh();
}

QLabel* CompanionCapsule::clockLabel() const {
    return clock_;
}

bool CompanionCapsule::onlyTheClockMoved(const Inputs& next, const Inputs& shown) {
    if (!next.activity || !shown.activity || !next.activity->seconds || !shown.activity->seconds) return false;
    Inputs probe = next;
    probe.activity->seconds = shown.activity->seconds;
    return probe.showsSameAs(shown);
}

void CompanionCapsule::refreshClock() {
    ++clockRefreshes_;
    const QString clock = clockText(inputs_.activity);
    clock_->showTime(clock);
    KitAccessibility::setDescription(clock_, spokenValue());
}

void CompanionCapsule::setLevels(float mic, float meeting) {
    if (!inputs_.micLevel || !inputs_.meetingLevel) return;
    inputs_.micLevel = mic;
    inputs_.meetingLevel = meeting;
    if (meter_) meter_->setLevels(mic, meeting, inputs_.compactDock);
}

double CompanionCapsule::scale() const {
    return PillRules::scale(prefs_.size());
}

CapsuleLane CompanionCapsule::lane() const {
    LaneFacts facts;
    facts.activity = inputs_.activity ? &*inputs_.activity : nullptr;
    facts.whisper = inputs_.whisper.has_value();
    facts.revealArmed = revealArmed_;
    facts.bookmarkNote = inputs_.bookmarkNote;
    facts.cuePreview = inputs_.cuePreview.has_value();
    facts.captionLane = inputs_.captionLane;
    return PillRules::lane(facts, pillPrefs(prefs_));
}

QString CompanionCapsule::laneKey() const {
    return PillRules::laneKey(inputs_.expanded, inputs_.activity ? &*inputs_.activity : nullptr, lane(),
                              inputs_.cuePreview ? inputs_.cuePreview->id : QString());
}

QString CompanionCapsule::spokenValue() const {
    if (!inputs_.activity || !inputs_.activity->seconds) return {};
    return PillRules::spokenDuration(*inputs_.activity->seconds);
}

QColor CompanionCapsule::tint(PillTint role) const {
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const bool dock = inputs_.compactDock;
    QColor muted = Color::ink().resolve(environment);
    muted.setAlphaF(environment.increaseContrast() ? 0.9 : 0.76);
    switch (role) {
    case PillTint::plain: return dock ? QColor(Qt::white) : Color::textPrimary().resolve(environment);
    case PillTint::muted: return muted;
    case PillTint::dockWhite: return dock ? QColor(255, 255, 255, 184) : muted;
    case PillTint::accent: return Color::themeAccent().resolve(environment);
    case PillTint::whiteOrAccent: return dock ? QColor(Qt::white) : Color::themeAccent().resolve(environment);
    case PillTint::amber: return dock ? Color::amberBright() : Color::warning().resolve(environment);
    case PillTint::red: return dock ? Color::redBright() : Color::danger().resolve(environment);
    }
    return muted;
}

void CompanionCapsule::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        markKey_.clear();
        refresh();
    }
}

void CompanionCapsule::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // An environment set on an ancestor after the pill was made.
    markKey_.clear();
    refresh();
}

void CompanionCapsule::privateModeMaybeChanged() {
    const bool privateMode = prefs_.privateMode();
    if (privateMode == seenPrivateMode_) return;
    seenPrivateMode_ = privateMode;
    // Whoever turned it, an armed eye no longer stands for the current mode.
    if (revealTask_) revealTask_->cancel();
    revealTask_.reset();
    revealArmed_ = false;
}

void CompanionCapsule::togglePin() {
    const bool pinned = !prefs_.pinned();
    prefs_.setPinned(pinned);
    pinNotice_ = L10n::string(pinned ? QStringLiteral("Pinned · stays open while you work elsewhere")
                                     : QStringLiteral("Unpinned · closes when you click elsewhere"));
    if (pinNoticeTask_) pinNoticeTask_->cancel();
    pinNoticeTask_ = CancellationToken();
    fireAfter(this, clockSource_, kPinNoticeLife, *pinNoticeTask_,
              [this] {
                  pinNotice_.reset();
                  pinNoticeTask_.reset();
                  refresh();
              },
              "capsule.pinNotice");
    refresh();
}

void CompanionCapsule::tapEye() {
    if (revealTask_) revealTask_->cancel();
    revealTask_.reset();
    if (revealArmed_) {
        revealArmed_ = false;
        seenPrivateMode_ = false;
        prefs_.setPrivateMode(false);
        announce(L10n::string(QStringLiteral("Private details are showing")), false);
    } else {
        revealArmed_ = true;
        announce(L10n::string(QStringLiteral("Click the eye again to show private details")), false);
        revealTask_ = CancellationToken();
        fireAfter(this, clockSource_, kRevealArmedLife, *revealTask_,
                  [this] {
                      revealArmed_ = false;
                      revealTask_.reset();
                      refresh();
                  },
                  "capsule.revealArmed");
    }
    refresh();
}

void CompanionCapsule::refreshMark() {
    const std::optional<CompanionActivity>& activity = inputs_.activity;
    if (!activity) return;
    const bool meeting = PillRules::isMeeting(*activity);
    const bool expanded = inputs_.expanded;
    const bool dock = inputs_.compactDock;

    enum class Mark { whisperOrb, thinkingOrb, symbol, live };
    Mark kind = Mark::live;
    if (!expanded && inputs_.whisperState && !meeting) kind = Mark::whisperOrb;
    else if (activity->phase == Phase::Working && activity->kind != Kind::Call) kind = Mark::thinkingOrb;
    else if (expanded || activity->phase != Phase::Live || !meeting) kind = Mark::symbol;
    const bool levels = inputs_.micLevel && inputs_.meetingLevel;

    QString key = QString::number(int(kind)) + QLatin1Char('|') + activity->symbol + QLatin1Char('|') +
                  QString::number(int(PillRules::symbolTint(*activity))) + QLatin1Char('|') + QString::number(dock) +
                  QLatin1Char('|') + QString::number(levels) + QLatin1Char('|') + QString::number(activity->notetaker);
    if (kind == Mark::whisperOrb) key += QLatin1Char('|') + rawValue(*inputs_.whisperState);
    if (key != markKey_) {
        markKey_ = key;
        meter_ = nullptr;
        QLayout* layout = mark_->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        switch (kind) {
        case Mark::whisperOrb: layout->addWidget(new OruOrbView(*inputs_.whisperState, 24, false, std::nullopt, mark_)); break;
        case Mark::thinkingOrb: layout->addWidget(new OruOrbView(PulseState::thinking, 24, false, std::nullopt, mark_)); break;
        case Mark::symbol: {
            auto* symbol = new SymbolIcon(activity->symbol, 16, FontWeight::Medium, mark_);
            symbol->setForeground(tint(PillRules::symbolTint(*activity)));
            layout->addWidget(symbol);
            break;
        }
        case Mark::live: {
            if (levels) {
                auto* dot = new PulseDot(AdaptiveColor::fixed(Color::liveRed()), 8, false, mark_);
                layout->addWidget(dot);
                meter_ = new PillLevelMeter(mark_);
                layout->addWidget(meter_);
            } else {
                layout->addWidget(new PulseDot(AdaptiveColor::fixed(Color::liveRed()), 8, true, mark_));
            }
            if (activity->notetaker) {
                auto* symbol = new SymbolIcon(activity->symbol, 13, FontWeight::Medium, mark_);
                symbol->setForeground(tint(PillTint::dockWhite));
                layout->addWidget(symbol);
            } else if (activity->symbol == QLatin1String("video.fill")) {
                auto* symbol = new SymbolIcon(activity->symbol, 12, FontWeight::Semibold, mark_);
                symbol->setForeground(tint(PillTint::red));
                layout->addWidget(symbol);
            }
            break;
        }
        }
        // Made while the pill may already show: shown now, not on a later turn.
        for (QWidget* part : mark_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) part->show();
    }
    if (meter_) meter_->setLevels(*inputs_.micLevel, *inputs_.meetingLevel, dock);
}

void CompanionCapsule::refresh() {
    ++refreshes_;
    refreshedFor_ = drawingKey(ViewEnvironment::of(this));
    // Before anything changes, so that a fade starts from what shows now.
    rowFade_->prepare(laneKey());
    statusFade_->prepare(pinNotice_ ? QStringLiteral("pin:") + *pinNotice_ : QStringLiteral("none"));
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    const bool expanded = inputs_.expanded;
    const bool dock = inputs_.compactDock;
    const HUDPrefs::Size size = prefs_.size();
    const bool privateMode = prefs_.privateMode();
    const std::optional<CompanionActivity>& activity = inputs_.activity;

    // A box layout lays itself out again whenever its spacing is set, the same spacing included,
    // and the whole panel with it: every refresh would cost a layout of every window layer.
    const int spacing = expanded ? 8 : 10;
    for (QHBoxLayout* layout : {row_, activityRow_})
        if (layout->spacing() != spacing) layout->setSpacing(spacing);
    row_->setContentsMargins(expanded ? 12 : 14, (expanded ? 6 : 4) + (dock ? 8 : 0), expanded ? 12 : 6,
                             expanded ? 6 : 4);

    // On the black dock the buttons are white, as its title is (the primary ink of light would be
    // black on black); on the panel's own surface the primary ink.
    const AdaptiveColor buttonInk = dock ? AdaptiveColor::fixed(Qt::white) : Color::textPrimary();
    chevron_->setTint(buttonInk);
    pause_->setTint(buttonInk);
    bookmark_->setTint(buttonInk);

    // Pin and chevron (or eye) show with or without an activity.
    pin_->setVisible(expanded);
    pin_->setOn(prefs_.pinned());
    const QString pinHelp = prefs_.pinned()
                                ? L10n::string(QStringLiteral("Pinned open. Click to let it close when you click elsewhere."))
                                : L10n::string(QStringLiteral("Pin open, so it stays expanded when you click elsewhere"));
    pin_->setToolTip(pinHelp);
    KitAccessibility::setName(pin_, pinHelp);
    QString chevronHelp;
    if (privateMode) {
        chevron_->setSymbol(revealArmed_ ? QStringLiteral("eye") : QStringLiteral("eye.slash"));
        chevronHelp = revealArmed_ ? L10n::string(QStringLiteral("Click again to show private details"))
                                   : L10n::string(QStringLiteral("Private details are hidden. Click to show them."));
    } else {
        chevron_->setSymbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        chevronHelp = L10n::string(expanded ? QStringLiteral("Collapse details") : QStringLiteral("Show details"));
    }
    chevron_->setToolTip(chevronHelp);
    KitAccessibility::setName(chevron_, chevronHelp);

    activity_->setVisible(activity.has_value());
    if (!activity) {
        pauseShortcut_->setEnabled(false);
        bookmarkShortcut_->setEnabled(false);
        holdToTalk_->setInputs(false, QColor(), QColor(), {});
        return;
    }
    const bool meeting = PillRules::isMeeting(*activity);
    const bool pausedLook = activity->phase == Phase::Paused || activity->phase == Phase::Warning;
    refreshMark();

    // Clock.
    const QString clock = clockText(activity);
    clock_->showTime(clock);
    clock_->setVisible(!clock.isEmpty());
    const PillRules::ClockLook look = PillRules::clockLook(*activity, inputs_.overtime, inputs_.paused, expanded);
    clock_->setFont(clockFont(PillRules::clockSize(size)));
    paintLabel(clock_, tint(look.tint));
    KitAccessibility::setName(clock_, expanded ? look.label : activity->status);
    KitAccessibility::setDescription(clock_, spokenValue());

    // Expanded: title block and capture buttons.
    titleBlock_->setVisible(expanded);
    const bool captureButtons = expanded && meeting && inputs_.canCapture;
    pause_->setVisible(captureButtons);
    bookmark_->setVisible(captureButtons);
    pauseShortcut_->setEnabled(captureButtons);
    bookmarkShortcut_->setEnabled(captureButtons);
    if (title_->text() != activity->title) title_->setText(activity->title);
    if (expanded) {
        title_->setFont(readingFont(this, PillRules::titleSize(size), FontWeight::Medium));
        paintLabel(title_, tint(PillTint::plain));
        const QString line = pinNotice_ ? *pinNotice_ : inputs_.expandedStatus ? *inputs_.expandedStatus : activity->status;
        if (status_->text() != line) status_->setText(line);
        status_->setFont(readingFont(this, PillRules::statusSize(size), FontWeight::Regular));
        paintLabel(status_, tint(PillRules::statusTint(*activity, pinNotice_.has_value())));
    }
    if (captureButtons) {
        pause_->setSymbol(inputs_.paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
        const QString pauseHelp = inputs_.paused ? L10n::string(QStringLiteral("Resume capture"))
                                                 : L10n::string(QStringLiteral("Pause audio and screen capture"));
        pause_->setToolTip(pauseHelp);
        KitAccessibility::setName(pause_, pauseHelp);
        pause_->setEnabled(!inputs_.changingCapture);
        bookmark_->setSymbol(inputs_.bookmarkFeedback ? QStringLiteral("bookmark.fill") : QStringLiteral("bookmark"));
    }

    // Collapsed: one lane and the cue row.
    lanes_->setVisible(!expanded);
    const bool cueRow = !expanded && meeting && (inputs_.cuesWaiting > 0 || bool(inputs_.onHoldToTalk));
    cueRow_->setVisible(cueRow);
    if (expanded) return;

    CapsuleLane chosen = lane();
    if (chosen == CapsuleLane::caption && !captionUpdate_) chosen = CapsuleLane::status;
    const bool noticeLane = chosen == CapsuleLane::warning || chosen == CapsuleLane::reveal ||
                            chosen == CapsuleLane::bookmark || chosen == CapsuleLane::cue;
    std::optional<PillNoticeFacts> facts;
    if (noticeLane) {
        std::optional<PillRules::CueFacts> cue;
        if (inputs_.cuePreview)
            cue = PillRules::CueFacts{inputs_.cuePreview->title, inputs_.cuePreview->text, inputs_.cuePreview->important};
        facts = PillRules::laneNotice(*activity, revealArmed_, inputs_.bookmarkNote, cue, inputs_.cuesWaiting,
                                      pillPrefs(prefs_));
    }
    notice_->setVisible(facts.has_value());
    if (facts) {
        PillNotice notice;
        notice.symbol = facts->symbol;
        notice.label = facts->label;
        notice.text = facts->text;
        notice.tint = tint(facts->tint);
        notice.count = facts->count;
        notice.help = facts->help;
        if (facts->kind == PillNoticeKind::warning) {
            if (!privateMode) notice.onOpen = inputs_.onOpenTranscript;
            if (inputs_.canReconnect && inputs_.onReconnect) {
                notice.actionTitle = L10n::string(QStringLiteral("Reconnect"));
                notice.onAction = inputs_.onReconnect;
            }
        } else if (facts->kind == PillNoticeKind::cue) {
            notice.onOpen = inputs_.canCapture ? inputs_.onOpenTranscript : inputs_.onExpand;
        }
        notice_->setNotice(std::move(notice), dock, scale());
    }
    whisper_->setVisible(chosen == CapsuleLane::whisper);
    if (chosen == CapsuleLane::whisper) whisper_->setLane(*inputs_.whisper, dock, scale());
    captionSlot_->setVisible(chosen == CapsuleLane::caption);
    if (chosen == CapsuleLane::caption) captionUpdate_(inputs_, scale());
    laneStatus_->setVisible(chosen == CapsuleLane::status);
    if (chosen == CapsuleLane::status) {
        if (laneStatus_->text() != activity->status) laneStatus_->setText(activity->status);
        laneStatus_->setFont(readingFont(this, PillRules::titleSize(size), FontWeight::Medium));
        paintLabel(laneStatus_, tint(pausedLook ? PillTint::amber : PillTint::plain));
    }

    if (cueRow) {
        cueBadge_->setVisible(inputs_.cuesWaiting >= 1);
        if (inputs_.cuesWaiting >= 1) {
            const QColor amber = tint(PillTint::amber);
            const QString count = QLocale(L10n::language()).toString(inputs_.cuesWaiting);
            if (cueBadge_->text() != count) cueBadge_->setText(count);
            cueBadge_->setFont(readingFont(this, 10, FontWeight::Semibold));
            // The text's height with 3 above and below and the 1-pixel border; never narrower
            // than tall, so one digit still reads as a capsule.
            const QFontMetrics metrics(cueBadge_->font());
            const int badgeHeight = metrics.height() + 2 * 3 + 2;
            const QSize badge(std::max(badgeHeight, metrics.horizontalAdvance(count) + 2 * 7 + 2), badgeHeight);
            if (cueBadge_->size() != badge || cueBadge_->minimumSize() != badge) cueBadge_->setFixedSize(badge);
            QColor fill = amber;
            // Lighter in light: the warning ink on a 22 % wash of itself reads at only 4.3:1.
            fill.setAlphaF(environment.isDark() ? 0.22 : 0.14);
            QColor border = amber;
            border.setAlphaF(0.45);
            const QString style =
                QStringLiteral("QLabel#capsuleCueBadge { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; }")
                    .arg(amber.name(QColor::HexArgb), fill.name(QColor::HexArgb), border.name(QColor::HexArgb))
                    .arg(badgeHeight / 2);
            // A style sheet set again re-polishes and repaints the badge even when it is the same.
            if (cueBadge_->styleSheet() != style) cueBadge_->setStyleSheet(style);
            const QString label = PillRules::cueCountLabel(inputs_.cuesWaiting);
            setPlainToolTip(cueBadge_, label);
            KitAccessibility::setName(cueBadge_, label);
        }
        holdToTalk_->setVisible(bool(inputs_.onHoldToTalk));
        if (inputs_.onHoldToTalk) {
            const bool listening = inputs_.whisperState == PulseState::listening;
            holdToTalk_->setInputs(listening, tint(PillTint::dockWhite), tint(PillTint::whiteOrAccent), inputs_.onHoldToTalk);
        }
    }
    Q_UNUSED(environment);
}

} // namespace pemmo
