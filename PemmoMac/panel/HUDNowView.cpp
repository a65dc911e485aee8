// The Now tab: its column of keyed parts, the facts it gathers, the status cards of its own (a
// failed start, the detail switch, the topic, battle cards off, the ready card) and its
// operations. The cue cards live in HUDNowViewCues.cpp, the sections in HUDNowViewSections.cpp.
#include "panel/HUDNowView.h"

#include <QClipboard>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDNowViewParts.h"
#include "panel/HUDView.h"
#include "panel/NowTabRules.h"
#include "panel/PanelParts.h"
#include "panel/PanelStyle.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SettingsPages.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/FrameClock.h"
#include "ui/Glass.h"
#include "ui/HUDSectionLabel.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoSegmented.h"
#include "ui/ReadingPreferences.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

// ---- Building blocks.

namespace nowui {

QString loc(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QString format(const char* key, const QStringList& arguments) { return L10n::format(loc(key), arguments); }

QLabel* label(const QWidget* owner, const QString& text, int size, FontWeight weight, const QColor& color,
              bool wrap) {
    return panelLabel(owner, text, size, weight, color, wrap);
}

QWidget* symbol(const QString& name, qreal size, FontWeight weight, const QColor& color) {
    return panelSymbol(name, size, weight, color);
}

QWidget* row(const QList<QWidget*>& parts, int spacing, Qt::Alignment align) {
    auto* r = new QWidget;
    r->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(r);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* part : parts) {
        if (!part) layout->addStretch(1);
        else layout->addWidget(part, qobject_cast<QLabel*>(part) && static_cast<QLabel*>(part)->wordWrap() ? 1 : 0,
                               align);
    }
    return r;
}

QWidget* column(const QList<QWidget*>& parts, int spacing) {
    auto* c = new QWidget;
    c->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(c);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* part : parts)
        if (part) layout->addWidget(part);
    return c;
}

QWidget* filled(QWidget* content, const QMargins& padding, qreal radius, QColor fill, std::optional<QColor> stroke,
                bool dashed) {
    auto* box = new PanelFill(radius, fill, stroke, dashed);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->addWidget(content);
    return box;
}

PemmoButton* softButton(const QString& text, std::function<void()> action) {
    auto* button = new PemmoButton(std::move(action), text);
    PemmoSoftButtonStyle style;
    style.compact = true;
    button->setButtonStyle(style);
    return button;
}

void setOpacity(QWidget* widget, qreal opacity) {
    if (opacity >= 0.999) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

void fadeIn(QWidget* widget) {
    auto* animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(Animation::quick().durationMs);
    animation->setEasingCurve(Animation::quick().easing);
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget, [target](const QVariant& value) {
        if (target) setOpacity(target, value.toReal());
    });
    setOpacity(widget, 0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void elide(QLabel* label, int width) {
    label->setWordWrap(false);
    label->setToolTip(QString());
    label->setText(label->fontMetrics().elidedText(label->text(), Qt::ElideRight, width));
}

UndoCountdown::UndoCountdown(std::chrono::milliseconds duration, bool reduceMotion, QColor fill)
    : reduceMotion_(reduceMotion), fill_(fill) {
    setFixedHeight(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    drain_.setStartValue(1.0);
    drain_.setEndValue(0.0);
    drain_.setDuration(int(duration.count()));
    QObject::connect(&drain_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fraction_ = value.toReal();
        update();
    });
}

void UndoCountdown::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Drains from its first showing; under Reduce Motion it stays full until the row goes.
    if (started_ || reduceMotion_) return;
    started_ = true;
    drain_.start();
}

void UndoCountdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width() * fraction_;
    if (w <= 0) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, 2), 1, 1);
    p.fillPath(path, fill_);
}

MiniSpinner::MiniSpinner(QColor color) : color_(color) {
    setFixedSize(14, 14);
    turn_.setStartValue(0.0);
    turn_.setEndValue(360.0);
    turn_.setDuration(900);
    turn_.setLoopCount(-1);
    QObject::connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void MiniSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    turn_.start();
}

void MiniSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_.stop();
}

void MiniSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track = color_;
    track.setAlphaF(track.alphaF() * 0.25);
    p.setPen(QPen(track, 2));
    p.drawEllipse(r);
    p.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap));
    const qreal angle = turn_.currentValue().isValid() ? turn_.currentValue().toReal() : 0;
    p.drawArc(r, int((90 - angle) * 16), -100 * 16);
}

} // namespace nowui

// ---- The keyed column.

NowColumn::NowColumn(HUDNowView& view, int spacing, QWidget* parent) : QWidget(parent), view_(view) {
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(spacing);
}

QWidget* NowColumn::build(const HUDNowView::Entry& entry, NowColumn** nested) {
    view_.builtParts_ += 1;
    *nested = nullptr;
    if (entry.nested) {
        auto* column = new NowColumn(view_, entry.spacing);
        *nested = column;
        return entry.frame ? entry.frame(column) : column;
    }
    QWidget* widget = entry.make();
    widget->setObjectName(QStringLiteral("now_") + entry.name);
    return widget;
}

void NowColumn::apply(const QList<HUDNowView::Entry>& entries, bool animate) {
    QList<Slot> next;
    next.reserve(entries.size());
    for (const HUDNowView::Entry& entry : entries) {
        auto found = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.name == entry.name; });
        Slot slot;
        if (found != slots_.end() && found->widget &&
            (entry.update || entry.nested || found->key == entry.key)) {
            slot = *found;
            slots_.erase(found);
        } else {
            if (found != slots_.end()) {
                if (found->widget) {
                    found->widget->hide();
                    found->widget->deleteLater();
                }
                slots_.erase(found);
            }
            slot.name = entry.name;
            slot.widget = build(entry, &slot.nested);
            if (slot.widget->objectName().isEmpty()) slot.widget->setObjectName(QStringLiteral("now_") + entry.name);
            // Only a tab on screen fades its new parts in; a picture or a hidden tab shows them whole.
            if (animate && !view_.reduceMotion() && view_.isVisible() && !FrameClock::isFixed()) nowui::fadeIn(slot.widget);
        }
        slot.key = entry.key;
        if (entry.update) entry.update(slot.widget);
        if (slot.nested) slot.nested->apply(entry.children, animate);
        next.append(slot);
    }
    for (const Slot& gone : std::as_const(slots_)) {
        if (!gone.widget) continue;
        gone.widget->hide();
        gone.widget->deleteLater();
    }
    slots_ = std::move(next);
    for (int i = 0; i < slots_.size(); ++i) {
        QWidget* widget = slots_[i].widget;
        if (layout_->indexOf(widget) != i) {
            layout_->removeWidget(widget);
            layout_->insertWidget(i, widget);
        }
        if (widget->isHidden()) widget->show();
    }
}

void NowColumn::clear() {
    for (const Slot& slot : std::as_const(slots_)) {
        if (!slot.widget) continue;
        slot.widget->hide();
        slot.widget->deleteLater();
    }
    slots_.clear();
}

QStringList NowColumn::names() const {
    QStringList out;
    for (const Slot& slot : slots_) out.append(slot.name);
    return out;
}

QWidget* NowColumn::child(const QString& name) const {
    for (const Slot& slot : slots_) {
        if (slot.name == name) return slot.widget;
        if (slot.nested)
            if (QWidget* inner = slot.nested->child(name)) return inner;
    }
    return nullptr;
}

// ---- The view.

using namespace nowui;
using Entry = HUDNowView::Entry;

HUDNowView::HUDNowView(HUDViewModel& model, QWidget* parent) : HUDNowView(model, HUDPrefs::shared(), parent) {}

HUDNowView::HUDNowView(HUDViewModel& model, HUDPrefs& prefs, QWidget* parent)
    : QWidget(parent), model_(model), prefs_(prefs) {
    setup();
}

HUDNowView::~HUDNowView() = default;

void HUDNowView::setup() {
    setObjectName(QStringLiteral("hudNowView"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    column_ = new NowColumn(*this, 14);
    layout->addWidget(column_);
    connect(&model_, &HUDViewModel::changed, this, &HUDNowView::scheduleRefresh);
    connect(&prefs_, &HUDPrefs::changed, this, &HUDNowView::scheduleRefresh);
    connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, [this] {
        column_->clear();
        cardSeen_.reset(); // drawn anew, the column loses its place: the card is told again
        applied_.reset();
        scheduleRefresh();
    });
    refresh();
}

void HUDNowView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        column_->clear();
        cardSeen_.reset(); // drawn anew, the column loses its place: the card is told again
        applied_.reset();
        scheduleRefresh();
    }
}

// Bursts of changes (a partial line and a level in one turn of the loop) make one refresh.
void HUDNowView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshQueued_) refresh();
    });
}

void HUDNowView::setFactsAdjuster(std::function<void(Facts&)> adjust) {
    adjust_ = std::move(adjust);
    refresh();
}

const HUDNowView::Facts& HUDNowView::facts() const { return facts_; }

HUDNowView::Facts HUDNowView::gather(HUDViewModel& model, const HUDPrefs& prefs, bool increaseContrast) {
    Facts f;
    RecordingCoordinator& recorder = model.recorder();
    f.phase = recorder.phase().kind();
    f.failureMessage = recorder.phase().message();
    f.startFailure = recorder.startFailure();
    f.canOfferNotetaker = f.phase == PhaseKind::failed && recorder.canOfferNotetaker();
    f.detail = prefs.detail();
    f.size = prefs.size();
    f.increaseContrast = increaseContrast;
    LiveSessionClient& live = recorder.live();
    const LiveAssistState& assist = live.assist();
    f.topic = assist.currentTopic();
    f.screenWatching = assist.screenWatching().value_or(false);
    f.screenTitle = assist.currentScreen();
    f.currentScreen = model.currentScreen();
    const BattleCardMatcher& cards = recorder.battleCards();
    f.battleCardsAutoMuted = cards.mutedForMeeting() && cards.muteSource() == BattleCardMatcher::MuteSource::Auto;
    f.active = model.inbox().activeItem();
    f.waiting = model.waitingCues();
    for (const HUDViewModel::PendingDismissal& d : model.pendingDismissals()) {
        f.undo.append({d.id, d.title});
        if (!d.id.startsWith(u"move:") && !d.id.startsWith(u"commitment:")) f.cueUndo.append({d.id, d.title});
    }
    const QList<ScreenFrame> frames = assist.screenFrames();
    f.frames.assign(frames.cbegin(), frames.cend());
    f.facts = ScreenFacts::extract(f.frames, 6);
    f.factsHidden = model.factsHidden();
    f.moves = assist.suggestions();
    f.visibleMoves = model.visibleMoves();
    f.commitments = assist.commitments();
    f.visibleCommitments = model.visibleCommitments();
    for (const auto& [id, participant] : assist.suggestionClaims()) f.claims[id] = participant.name;
    f.hasViewer = model.hasViewer();
    f.confirmedCount = assist.confirmedCommitmentCount();
    f.crmUpdates = assist.crmUpdates();
    f.crmStates = recorder.crmUpdateStates();
    const JSONValue& context = recorder.crmContext();
    if (context.isObject() && context.contains(QStringLiteral("deal"))) f.deal = context[QStringLiteral("deal")];
    f.canApplyCrm = recorder.canApplyCrmUpdates();
    f.tunings = live.tunings();
    f.summary = assist.summary();
    f.catchUp = live.catchUp();
    f.countsText = now::notesCountsText(assist.raw());
    f.liveIsHost = live.isHost();
    const auto& sentAt = recorder.flareSentAt();
    f.flareRecent = sentAt && sentAt->msecsTo(model.clock().now()) <
                                  std::chrono::milliseconds(RecordingCoordinator::kFlareCooldown).count();
    f.goals = model.meetingGoals();
    f.progress = model.goalCounts();
    f.steerDraft = model.steerDraft();
    return f;
}

int HUDNowView::px(double base, int floor) const { return PanelStyle::textSize(base, floor, facts_.size); }

bool HUDNowView::reduceMotion() const { return ViewEnvironment::of(this).reduceMotion(); }

QString HUDNowView::keyOf(std::initializer_list<QString> parts) const {
    QString key;
    for (const QString& part : parts) {
        key += part;
        key += QChar(0x1f);
    }
    return key;
}

void HUDNowView::refresh() {
    refreshQueued_ = false;
    const ViewEnvironment& env = ViewEnvironment::of(this);
    const HUDPrefs::Size oldSize = facts_.size;
    const bool oldContrast = facts_.increaseContrast;
    const bool first = builtParts_ == 0;
    facts_ = gather(model_, prefs_, env.increaseContrast());
    if (adjust_) adjust_(facts_);
    if (!first && (oldSize != facts_.size || oldContrast != facts_.increaseContrast)) {
        column_->clear();
        cardSeen_.reset(); // drawn anew, the column loses its place: the card is told again
        applied_.reset();
    }
    if (first || oldSize != facts_.size) setHUDTextScale(this, HUDView::textScale(facts_.size));
    // Most changes of the model (a partial line, a level) change nothing the tab draws.
    if (applied_ && std::get<0>(*applied_) == facts_ && std::get<1>(*applied_) == copiedId_ &&
        std::get<2>(*applied_) == steered_ && std::get<3>(*applied_) == focusedID_)
        return;
    column_->apply(topEntries(), !first);
    applied_.emplace(facts_, copiedId_, steered_, focusedID_);
    const auto card = cardInFocus();
    const std::optional<QString> id = card ? std::optional(card->first) : std::nullopt;
    if (id != cardSeen_ && (!card || card->second)) {
        cardSeen_ = id;
        if (card) Q_EMIT cardShown(card->second);
    }
}

std::optional<std::pair<QString, QWidget*>> HUDNowView::cardInFocus() const {
    if (facts_.phase == PhaseKind::failed && !facts_.failureMessage.isEmpty()) return std::nullopt;
    std::optional<QString> id;
    if (facts_.detail == HUDPrefs::Detail::focused) id = focusedID_;
    else if (facts_.active) id = QStringLiteral("cue:") + facts_.active->id;
    if (!id) return std::nullopt;
    // The cue card is "cue" at either level; the focused move or commitment is "focus".
    return std::pair(*id, column_->child(id->startsWith(QLatin1String("cue:")) ? QStringLiteral("cue") : QStringLiteral("focus")));
}

QList<Entry> HUDNowView::topEntries() {
    QList<Entry> out;
    if (facts_.phase == PhaseKind::failed && !facts_.failureMessage.isEmpty()) {
        addFailureBanner(out);
        return out;
    }
    addSwitch(out);
    addTopic(out);
    if (facts_.detail == HUDPrefs::Detail::focused) addFocusArea(out);
    else addSections(out);
    return out;
}

// ---- The start-failure banner.

void HUDNowView::addFailureBanner(QList<Entry>& out) {
    const now::StartFailureBanner banner = now::startFailureBanner(
        facts_.startFailure, facts_.failureMessage, facts_.canOfferNotetaker, canOpenSettingsPage(privacyPage()));
    Entry e;
    e.name = QStringLiteral("failure");
    e.key = keyOf({banner.title, banner.explanation, banner.detail.value_or(QString()),
                   QString::number(int(banner.sendNotetaker) | int(banner.softRetry) << 1 | int(banner.openSettings) << 2 |
                                   int(banner.accentRetry) << 3)});
    e.make = [this, banner] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        QList<QWidget*> parts;
        parts.append(new HUDSectionLabel(banner.title, banner.symbol, PanelStyle::failure(env)));
        parts.append(label(this, banner.explanation, px(14, 12), FontWeight::Regular, PanelStyle::primaryText(env)));
        if (banner.detail) {
            QLabel* detail = label(this, *banner.detail, px(13, 12), FontWeight::Regular, PanelStyle::secondaryText(env));
            detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
            detail->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            detail->setObjectName(QStringLiteral("now_failureDetail"));
            parts.append(detail);
        }
        if (banner.upperRow()) {
            QList<QWidget*> upper{nullptr};
            if (banner.sendNotetaker)
                upper.append(softButton(L10n::string(QStringLiteral("Send the notetaker instead")), [this] { sendNotetakerInstead(); }));
            if (banner.softRetry) upper.append(softButton(L10n::string(QStringLiteral("Try again")), [this] { retryStart(); }));
            parts.append(row(upper, 8));
        }
        QList<QWidget*> lower{softButton(L10n::string(QStringLiteral("Dismiss")), [this] { dismissStartFailure(); }), nullptr};
        if (banner.openSettings)
            lower.append(new AccentButton(loc("Open System Settings"), QStringLiteral("gearshape"), false, true, false,
                                          false, [this] { openPrivacySettings(); }));
        else if (banner.accentRetry)
            lower.append(new AccentButton(loc("Try again"), QStringLiteral("arrow.clockwise"), false, true, false, false,
                                          [this] { retryStart(); }));
        parts.append(row(lower, 8));
        return glassPlate(column(parts, 10), 10, 12);
    };
    out.append(e);
}

// ---- The detail switch and the topic.

void HUDNowView::addSwitch(QList<Entry>& out) {
    Entry e;
    e.name = QStringLiteral("switch");
    e.key = QString::number(int(facts_.detail));
    e.make = [this] {
        const int textSize = px(12, 11);
        auto* control = new PemmoSegmented<HUDPrefs::Detail>(
            {HUDPrefs::Detail::focused, HUDPrefs::Detail::detailed},
            Binding<HUDPrefs::Detail>{[this] { return prefs_.detail(); }, [this](const HUDPrefs::Detail& d) { setDetail(d); }},
            true, nullptr, [this, textSize](const HUDPrefs::Detail& option, bool selected) {
                QWidget* l = PemmoSegmentedBase::textLabel(HUDPrefs::label(option));
                l->setFont(readingFont(this, textSize, selected ? FontWeight::Semibold : FontWeight::Regular));
                return l;
            });
        KitAccessibility::setName(control, L10n::string(QStringLiteral("Insights")));
        return control;
    };
    out.append(e);
}

void HUDNowView::addTopic(QList<Entry>& out) {
    if (!facts_.topic) return;
    const std::optional<QString> screen = facts_.screenWatching ? facts_.screenTitle : std::nullopt;
    const std::optional<ScreenFrame> frame = screen ? facts_.currentScreen : std::nullopt;
    Entry e;
    e.name = QStringLiteral("topic");
    e.key = keyOf({*facts_.topic, screen.value_or(QStringLiteral("\x01")), frame ? frame->frameId : QString()});
    e.make = [this, topic = *facts_.topic, screen, frame] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        QList<QWidget*> parts{new HUDSectionLabel(loc("Discussing now"), QStringLiteral("waveform.path"), PanelStyle::accent()),
                              label(this, topic, px(13, 11), FontWeight::Medium, PanelStyle::primaryText(env))};
        if (screen) {
            const QColor secondary = PanelStyle::secondaryText(env);
            QList<QWidget*> screenRow{symbol(QStringLiteral("rectangle.on.rectangle"), px(13, 11), FontWeight::Regular, secondary),
                                      label(this, *screen, px(13, 11), FontWeight::Regular, secondary, false), nullptr};
            if (frame) {
                const QColor accent = PanelStyle::themeAccent(env);
                auto* ask = new PemmoButton([this, f = *frame] { askAboutScreen(f); },
                                            row({symbol(QStringLiteral("sparkles"), px(13, 11), FontWeight::Semibold, accent),
                                                 label(this, loc("Ask Oru"), px(13, 11), FontWeight::Semibold, accent, false)},
                                                5));
                ask->setMinimumHeight(28);
                ask->setToolTip(loc("Ask Oru about this screen"));
                screenRow.append(ask);
            }
            parts.append(row(screenRow, 8));
        }
        return glassPlate(column(parts, 4), 10, 10);
    };
    out.append(e);
}

// ---- Battle cards off and the ready card.

Entry HUDNowView::battleCardsOffEntry() {
    Entry e;
    e.name = QStringLiteral("battleCardsOff");
    e.make = [this] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        const QColor secondary = PanelStyle::secondaryText(env);
        QWidget* content = row({symbol(QStringLiteral("shield.slash"), 11, FontWeight::Medium, secondary),
                                label(this, loc("Battle cards are off — this looks like an internal meeting."), px(13, 11),
                                      FontWeight::Regular, secondary),
                                // The sentence takes the room up to the button (a stretch beside it
                                // wrapped it into short lines next to empty space).
                                softButton(L10n::string(QStringLiteral("Turn on")), [this] { turnBattleCardsOn(); })},
                               8);
        return glassPlate(filled(content, QMargins(10, 7, 10, 7), 8, PanelStyle::wash(env), std::nullopt), 8, 0);
    };
    return e;
}

Entry HUDNowView::readyEntry() {
    const std::optional<QString> next = now::nextMeetingGoal(facts_.goals, facts_.progress);
    const bool live = facts_.phase == PhaseKind::live;
    Entry e;
    e.name = QStringLiteral("ready");
    e.key = keyOf({next.value_or(QStringLiteral("\x01")), live ? QStringLiteral("1") : QStringLiteral("0")});
    e.make = [this, next, live] {
        const ViewEnvironment& env = ViewEnvironment::of(this);
        QList<QWidget*> parts{new HUDSectionLabel(loc("Ready when you need Oru"), std::nullopt, PanelStyle::accent())};
        if (next) {
            parts.append(label(this, *next, px(14, 12), FontWeight::Regular, PanelStyle::primaryText(env)));
            parts.append(label(this, loc("Next meeting goal"), px(13, 11), FontWeight::Regular, PanelStyle::secondaryText(env)));
        } else {
            parts.append(label(this,
                               live ? loc("Oru surfaces the topic, facts on screen, suggested moves and nudges here as the "
                                         "conversation develops.")
                                    : loc("Stay with the conversation. Your cues and team messages collect here."),
                               px(14, 12), FontWeight::Regular, PanelStyle::secondaryText(env)));
        }
        return glassPlate(column(parts, 6), 10, 10);
    };
    return e;
}

// ---- Operations.

void HUDNowView::sendNotetakerInstead() {
    RecordingCoordinator& recorder = model_.recorder();
    if (!recorder.canOfferNotetaker() || !recorder.startAllowed()) return;
    if (const std::optional<CalendarEvent> event = recorder.event()) recorder.startNotetaker(*event);
}

void HUDNowView::dismissStartFailure() {
    RecordingCoordinator& recorder = model_.recorder();
    if (!recorder.isFinished()) return;
    recorder.dismissFinished();
}

// The desktop's page for the permission the start failed on (the meeting's sound needs screen
// recording; everything else the microphone).
SettingsPage HUDNowView::privacyPage() const {
    return facts_.startFailure == RecordingCoordinator::StartFailure::screenPermission ? SettingsPage::screenRecording
                                                                                      : SettingsPage::microphone;
}

void HUDNowView::openPrivacySettings() { openSettingsPage(privacyPage()); }

void HUDNowView::retryStart() { model_.recorder().retryStart(); }

void HUDNowView::askAboutScreen(const ScreenFrame& frame) {
    MeetingCompanion& companion = model_.companion();
    const auto& event = model_.recorder().event();
    companion.setChatEvent(event ? std::optional<QString>(event->eventId) : std::nullopt);
    companion.setScreenFocus(frame);
    model_.setSection(HUDViewModel::Section::oru);
    if (model_.onExpand) model_.onExpand();
}

void HUDNowView::copyText(const QString& text, const QString& id) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
    copiedId_ = id;
    refresh();
    QPointer<HUDNowView> self(this);
    fireAfter(this, model_.clock(), kCopiedFor, CancellationToken(), [self, id] {
        if (!self || self->copiedId_ != id) return;
        self->copiedId_.reset();
        self->refresh();
    }, "copy mark");
}

void HUDNowView::setDetail(HUDPrefs::Detail detail) { prefs_.setDetail(detail); }

void HUDNowView::turnBattleCardsOn() { model_.recorder().battleCards().toggleForMeeting(); }

void HUDNowView::setFactsHidden(bool hidden) { model_.setFactsHidden(hidden); }

void HUDNowView::copyFact(const ScreenFact& fact) { copyText(fact.text, fact.id()); }

// ---- Reading what shows.

QStringList HUDNowView::partNames() const { return column_->names(); }

QWidget* HUDNowView::part(const QString& name) const { return column_->child(name); }

PemmoButton* HUDNowView::button(const QString& textOrTip) const {
    for (PemmoButton* b : findChildren<PemmoButton*>()) {
        if (!b->isVisibleTo(this)) continue;
        if (b->text() == textOrTip || b->toolTip() == textOrTip) return b;
        if (auto* accent = qobject_cast<AccentButton*>(b); accent && accent->title() == textOrTip) return b;
        if (b->label())
            for (QLabel* l : b->label()->findChildren<QLabel*>())
                if (l->text() == textOrTip) return b;
        if (auto* l = qobject_cast<QLabel*>(b->label()); l && l->text() == textOrTip) return b;
    }
    return nullptr;
}

QStringList HUDNowView::shownTexts() const {
    QStringList out;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!w->isVisibleTo(this)) continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) out.append(l->text());
        if (auto* b = qobject_cast<PemmoButton*>(w)) {
            if (!b->text().isEmpty()) out.append(b->text());
            if (!b->toolTip().isEmpty()) out.append(b->toolTip());
        }
        if (auto* s = qobject_cast<HUDSectionLabel*>(w)) out.append(s->title());
    }
    return out;
}

ComposerField* HUDNowView::steerField() const { return steerField_; }

} // namespace pemmo
