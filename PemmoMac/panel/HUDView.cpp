#include "panel/HUDView.h"

#include "ui/KitAccessibility.h"
#include "panel/LiveCaptionLane.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "voice/OruCallCapsule.h"
#include "voice/OruCallMonitor.h"
#include "voice/OruWhisperSession.h"
#include "capture/CaptureEngine.h"
#include "companion/CompanionActivityStore.h"
#include "companionviews/CompanionActivityDetail.h"
#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "panel/HUDController.h"
#include "panel/HUDPanel.h"
#include "panel/HUDSectionContent.h"
#include "panel/HUDSectionTabs.h"
#include "panel/PanelStyle.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/CompanionDockShape.h"
#include "ui/Glass.h"
#include "ui/HUDSectionLabel.h"
#include "ui/PanelLayout.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

constexpr qreal kRootPadding = 4;
constexpr qreal kRingWidth = 1.5;
constexpr int kQuickMilliseconds = 180;
constexpr std::chrono::milliseconds kBookmarkFeedback{1500};

} // namespace

// Draws over the whole panel without taking clicks: the amber outline of the docked look and the
// warning ring of the floating one, faded in and out by `amount`.
class HUDSurfaceOverlay final : public QWidget {
public:
    explicit HUDSurfaceOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    bool docked = false;
    qreal cameraWidth = kCameraHousingWidthFallback;
    qreal amount = 0; // 0 … 1: how much of the attention mark shows

    static constexpr qreal kCameraHousingWidthFallback = 180;

protected:
    void paintEvent(QPaintEvent*) override {
        if (amount <= 0.001) {
            // No mark to show: its picture (the size of the whole panel) need not stay.
            picture_.clear();
            return;
        }
        QPainter p(this);
        const ViewEnvironment& environment = ViewEnvironment::of(this);
        QColor color = docked ? Color::amberBright() : Color::warning().resolve(environment);
        color.setAlphaF((docked ? 0.85 : 0.8) * amount);
        // Drawn once per look: a caption or clock repaints a few pixels of the panel, and each of
        // those paints reaches this overlay too.
        picture_.draw(p, size(), std::tuple(docked, cameraWidth, color.rgba()), [&](QPainter& q) {
            q.setRenderHint(QPainter::Antialiasing);
            q.setBrush(Qt::NoBrush);
            if (docked) {
                QPen pen(color, kRingWidth);
                pen.setMiterLimit(10);
                q.setPen(pen);
                q.drawPath(CompanionDockShape(cameraWidth).path(QRectF(rect())));
                return;
            }
            const QRectF inner = QRectF(rect()).adjusted(kRootPadding, kRootPadding, -kRootPadding, -kRootPadding);
            q.setPen(QPen(color, kRingWidth));
            const qreal half = kRingWidth / 2;
            q.drawRoundedRect(inner.adjusted(half, half, -half, -half), 28, 28);
        });
    }

    void hideEvent(QHideEvent* event) override {
        picture_.clear();
        QWidget::hideEvent(event);
    }

public:
    // How many times the mark was drawn anew, for tests.
    int draws() const { return picture_.draws(); }

private:
    PaintCache<std::tuple<bool, qreal, QRgb>> picture_;
};

namespace {

QWidget* padded(QWidget* content, int left, int top, int right, int bottom) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(left, top, right, bottom);
    layout->setSpacing(0);
    layout->addWidget(content);
    return holder;
}

} // namespace

// ---- The view.

HUDView::HUDView(HUDViewModel& model, HUDController& controller, QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller), prefs_(controller.prefs()), clock_(controller.clock()) {
    setObjectName(QStringLiteral("hudView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    // It takes the focus for the panel's keys: a reader names it as the panel it is.
    KitAccessibility::setRole(this, QAccessible::Pane);
    KitAccessibility::setName(this, L10n::string(QStringLiteral("Meeting panel")));
    // The panel's width, and the content's own height: the controller sizes the window after it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bookmarkFlashSeen_ = model_.bookmarkFlash();
    sizeSeen_ = prefs_.size();
    setHUDTextScale(this, textScale(sizeSeen_));

    glass_ = new GlassBackground(28, false, false, prefs_.opacity(), Color::canvas(), this);
    glass_->setAttribute(Qt::WA_TransparentForMouseEvents);
    glass_->lower();

    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(kRootPadding, kRootPadding, kRootPadding, kRootPadding);
    root_->setSpacing(0);

    capsule_ = new CompanionCapsule(prefs_, controller_.clock());
    installCaptionLane();
    capsulePlate_ = new GlassPlate(capsule_, 28, 0, std::nullopt, prefs_);
    root_->addWidget(capsulePlate_);

    openGroup_ = new QWidget(this);
    openLayout_ = new QVBoxLayout(openGroup_);
    openLayout_->setContentsMargins(0, 0, 0, 0);
    openLayout_->setSpacing(0);
    divider_ = new QWidget(openGroup_);
    divider_->setObjectName(QStringLiteral("hudDivider"));
    divider_->setFixedHeight(1);
    divider_->setAutoFillBackground(true);
    openLayout_->addWidget(divider_);
    oruCallSlot_ = new QWidget(openGroup_);
    oruCallSlot_->setObjectName(QStringLiteral("oruCallSlot"));
    auto* slotLayout = new QVBoxLayout(oruCallSlot_);
    slotLayout->setContentsMargins(12, 10, 12, 0);
    oruCallSlot_->hide();
    openLayout_->addWidget(oruCallSlot_);
    openGroup_->hide();
    root_->addWidget(openGroup_);

    overlay_ = new HUDSurfaceOverlay(this);
    overlay_->raise();
    // Shown only while it draws a mark: a see-through widget over the whole panel makes every
    // repaint beneath it go through the panel's every layer (see ui/KeptBackdrop.h).
    overlay_->hide();

    const auto resync = [this] { sync(); };
    connect(&model_, &HUDViewModel::changed, this, resync);
    // Levels move several times a second while recording and only the capsule's meter shows them.
    connect(&model_, &HUDViewModel::levelsChanged, this, [this] {
        const CaptureEngine& capture = model_.recorder().capture();
        capsule_->setLevels(capture.micLevel(), capture.meetingLevel());
    });
    connect(&controller_, &HUDController::changed, this, resync);
    // The clock's ticks reach only the capsule, which shows the time.
    connect(&controller_.activityStore(), &CompanionActivityStore::changed, this, &HUDView::activityChanged);
    connect(&prefs_, &HUDPrefs::changed, this, resync);
    connect(&controller_.layoutPreferences(), &PanelLayoutPreferences::changed, this, resync);
    RecordingCoordinator& recorder = model_.recorder();
    connect(&recorder, &RecordingCoordinator::changed, this, resync);
    connect(&recorder, &RecordingCoordinator::elapsedChanged, this, &HUDView::elapsedChanged);
    connect(&recorder.live(), &LiveSessionClient::changed, this, resync);
    connect(&oruCall(), &OruCallMonitor::changed, this, resync);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] {
        syncSurface();
        update();
    });
    sync();
}

HUDView::~HUDView() = default;

OruCallMonitor& HUDView::oruCall() const {
    return controller_.oruCall();
}

bool HUDView::isOpen() const {
    return controller_.expanded() && !prefs_.privateMode();
}

bool HUDView::compactDock() const {
    return controller_.isDocked() && !isOpen();
}

bool HUDView::showsCaptionLane() const {
    return !isOpen() && controller_.isLiveMeeting();
}

bool HUDView::collapsedAttention() const {
    return !isOpen() && model_.collapsedHasNews();
}

std::optional<HUDView::Form> HUDView::currentForm() const {
    if (!isOpen()) return std::nullopt;
    const auto& activity = controller_.activityStore().current();
    return form(activity ? std::optional(activity->kind) : std::nullopt, model_.recorder().phase().kind(),
                model_.recorder().method());
}

std::optional<HUDView::Host> HUDView::currentHost() const {
    if (currentForm() != Form::meeting) return std::nullopt;
    return contentHost(model_.section(), model_.recorder().phase().kind());
}

void HUDView::setShowingOpacity(bool showing) {
    showingOpacity_ = showing;
    syncOpacityPopover();
}

qreal HUDView::capsuleHeight() const {
    const HUDPrefs::Size size = prefs_.size();
    const auto text = controller_.readingTextSize();
    return isOpen() ? HUDPanel::expandedMinimumHeight(size, text) - 8
                    : HUDPanel::panelCollapsedHeight(size, text, controller_.isDocked()) - 8;
}

qreal HUDView::capsuleCornerRadius() const {
    return isOpen() ? 24 : 28;
}

qreal HUDView::surfaceCornerRadius() const {
    return isOpen() ? 24 : 28;
}

double HUDView::appliedTextScale() const {
    return hudTextScale(this);
}

qreal HUDView::measuredHeight() const {
    const int width = int(std::lround(controller_.panelWidth()));
    root_->activate();
    if (root_->hasHeightForWidth()) return root_->totalHeightForWidth(width);
    return root_->totalSizeHint().height();
}

HUDView::CapsuleFacts HUDView::capsuleFacts() const {
    RecordingCoordinator& recorder = model_.recorder();
    CapsuleFacts f;
    f.activity = controller_.activityStore().current();
    f.phase = recorder.phase().kind();
    f.method = recorder.method();
    f.privateMode = prefs_.privateMode();
    f.open = isOpen();
    f.compactDock = compactDock();
    f.captionLane = showsCaptionLane();
    f.paused = recorder.isPaused();
    f.changingCapture = recorder.changingCapture();
    f.bookmarkFeedback = bookmarkFeedback_;
    f.scheduledDuration = recorder.scheduledDuration();
    f.elapsed = recorder.elapsed();
    if (f.captionLane) f.caption = model_.liveCaption();
    f.captionTint = model_.captionTint(f.caption);
    f.goalCounts = model_.goalCounts();
    f.goalsTotal = int(model_.meetingGoals().size());
    f.hasBattleCard = model_.hasActiveBattleCard();
    if (auto* whisper = qobject_cast<OruWhisperSession*>(model_.whisper())) {
        f.hasWhisper = true;
        f.whisperLane = whisper->lane();
        switch (whisper->phase()) {
        case OruWhisperSession::Phase::idle: break;
        case OruWhisperSession::Phase::listening: f.whisperState = PulseState::listening; break;
        case OruWhisperSession::Phase::thinking: f.whisperState = PulseState::thinking; break;
        case OruWhisperSession::Phase::speaking: f.whisperState = PulseState::speaking; break;
        }
    }
    const QString status = model_.statusText();
    if (!status.isEmpty()) f.capsuleStatus = status;
    f.micLevel = recorder.capture().micLevel();
    f.meetingLevel = recorder.capture().meetingLevel();
    f.cuesWhileCollapsed = model_.cuesWhileCollapsed();
    f.cuePreview = model_.visibleCueFlash();
    f.bookmarks = recorder.bookmarks();
    f.bookmarkNote = model_.bookmarkNote();
    f.degraded = recorder.isLiveDegraded();
    f.reconnectExhausted = recorder.live().reconnectExhausted();
    f.hasStatusLine = recorder.statusLine().has_value();
    return f;
}

void HUDView::setOruCallCapsule(QWidget* capsule) {
    auto* layout = static_cast<QVBoxLayout*>(oruCallSlot_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) old->deleteLater();
        delete item;
    }
    if (capsule) layout->addWidget(capsule);
    sync();
}

// ---- Actions.

void HUDView::capsuleTapped() {
    RecordingCoordinator& recorder = model_.recorder();
    const bool problem = recorder.statusLine().has_value() || recorder.connectionText().has_value();
    switch (capsuleTap(controller_.expanded(), problem, model_.cuesWhileCollapsed())) {
    case CapsuleTap::details:
        model_.setSection(Section::details);
        if (model_.onExpand) model_.onExpand();
        break;
    case CapsuleTap::cues:
        model_.expandToNow();
        break;
    case CapsuleTap::toggle:
        controller_.setExpanded(!controller_.expanded());
        break;
    }
}

void HUDView::togglePause() {
    RecordingCoordinator& recorder = model_.recorder();
    recorder.setPaused(!recorder.isPaused());
}

void HUDView::openAssistant() {
    if (auto* whisper = qobject_cast<OruWhisperSession*>(model_.whisper())) whisper->clearLane();
    model_.setSection(Section::oru);
    if (model_.onExpand) model_.onExpand();
}

void HUDView::reconnect() {
    RecordingCoordinator& recorder = model_.recorder();
    if (!canReconnect(recorder.isLiveDegraded(), recorder.live().reconnectExhausted())) return;
    recorder.cancelSlowReconnect();
    recorder.live().retry(true);
}

void HUDView::selectSection(Section section) {
    model_.setSection(section);
    if (model_.onExpand) model_.onExpand();
}

void HUDView::showCaptureDetails() {
    selectSection(Section::details);
}

void HUDView::assignSpeaker(const QString& speakerKey, const RoomAttendee& attendee) {
    if (attendee.name.trimmed().isEmpty()) return;
    model_.recorder().live().commands().setSpeakerName(speakerKey, attendee.name);
}

void HUDView::nameSpeaker(const QString& speakerKey, const QString& name) {
    const auto entry = model_.recorder().updateRoster(name, QString(), QStringLiteral("custom"));
    if (!entry || entry->name.isEmpty()) return;
    model_.recorder().live().commands().setSpeakerName(speakerKey, entry->name);
}

void HUDView::unassignSpeaker(const QString& speakerKey) {
    model_.recorder().live().commands().setSpeakerName(speakerKey, QString());
}

// ---- Keeping in step.

void HUDView::sync() {
    if (syncing_) return;
    syncing_ = true;
    const bool open = isOpen();
    const Section section = model_.section();
    const std::optional<Form> formBefore = formSeen_;

    const int width = int(std::lround(controller_.panelWidth()));
    if (minimumWidth() != width || maximumWidth() != width) setFixedWidth(width);
    if (prefs_.size() != sizeSeen_) {
        sizeSeen_ = prefs_.size();
        setHUDTextScale(this, textScale(sizeSeen_));
    }
    if (open != openSeen_) {
        openSeen_ = open;
        if (!open) showingOpacity_ = false;
    }
    if (section != sectionSeen_) {
        sectionSeen_ = section;
        showingOpacity_ = false;
    }
    if (model_.bookmarkFlash() != bookmarkFlashSeen_) {
        bookmarkFlashSeen_ = model_.bookmarkFlash();
        startBookmarkFeedback();
    }
    syncSurface();
    syncCapsule();
    syncOpenGroup();
    syncOpacityPopover();
    syncing_ = false;
    Q_UNUSED(formBefore);
    Q_EMIT updated();
}

void HUDView::activityChanged() {
    std::optional<CompanionActivity> activity = controller_.activityStore().current();
    if (activity) activity->seconds.reset();
    if (activity == activitySeen_) {
        // Only the clock moved: the capsule gets the new time and nothing else is read again
        // (everything else it shows arrives with a change signal of its own).
        CompanionCapsule::Inputs inputs = capsule_->inputs();
        inputs.activity = controller_.activityStore().current();
        capsule_->setInputs(std::move(inputs));
        return;
    }
    activitySeen_ = std::move(activity);
    sync();
}

void HUDView::elapsedChanged() {
    // The recording's clock matters here only where it crosses the meeting's scheduled end.
    const RecordingCoordinator& recorder = model_.recorder();
    if (overtime(recorder.scheduledDuration(), recorder.elapsed()) != capsule_->inputs().overtime) syncCapsule();
}

void HUDView::startBookmarkFeedback() {
    bookmarkFeedback_ = true;
    QPointer<HUDView> self(this);
    // Every bookmark ends its own feedback at its own time, a later one's included.
    fireAfter(this, clock_, kBookmarkFeedback, CancellationToken(), [self] {
        if (!self) return;
        self->bookmarkFeedback_ = false;
        self->syncCapsule();
    }, "bookmark feedback");
}

void HUDView::syncSurface() {
    const bool open = isOpen();
    const bool dock = compactDock();
    const bool attention = collapsedAttention();
    // Only what moved is touched: a caption or a clock tick repaints nothing here.
    if (glass_->isHidden() != dock) glass_->setVisible(!dock);
    glass_->setCornerRadius(surfaceCornerRadius());
    if (glass_->translucency() != prefs_.opacity()) glass_->setTranslucency(prefs_.opacity());
    glass_->setGeometry(rect().adjusted(int(kRootPadding), int(kRootPadding), -int(kRootPadding), -int(kRootPadding)));

    capsulePlate_->setCornerRadius(capsuleCornerRadius());
    const std::optional<double> plateOpacity = dock ? std::optional<double>(1.0) : std::nullopt;
    if (dock != dockSeen_) capsulePlate_->setOpacityOverride(plateOpacity);
    const int plateHeight = int(std::lround(capsuleHeight()));
    if (capsulePlate_->minimumHeight() != plateHeight || capsulePlate_->maximumHeight() != plateHeight)
        capsulePlate_->setFixedHeight(plateHeight);

    HUDSurfaceOverlay* overlay = overlay_;
    overlay->setGeometry(rect());
    overlay->docked = dock;
    overlay->cameraWidth = controller_.cameraWidth();
    const qreal target = attention ? 1 : 0;
    if (overlay->amount != target) {
        const bool reduceMotion = ViewEnvironment::of(this).reduceMotion();
        if (reduceMotion) {
            overlay->amount = target;
            overlay->setVisible(target > 0);
            overlay->update();
        } else {
            auto* fade = new QVariantAnimation(this);
            fade->setDuration(kQuickMilliseconds);
            fade->setEasingCurve(QEasingCurve::OutCubic);
            fade->setStartValue(overlay->amount);
            fade->setEndValue(target);
            QPointer<QWidget> guard(overlay);
            connect(fade, &QVariantAnimation::valueChanged, this, [overlay, guard, target](const QVariant& v) {
                if (!guard) return;
                overlay->amount = v.toReal();
                overlay->setVisible(target > 0 || overlay->amount > 0.001);
                overlay->update();
            });
            overlay->amount = target; // the next sync compares against where it is going
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    Q_UNUSED(open);
    if (dock != dockSeen_) {
        dockSeen_ = dock;
        update();
    }
}

void HUDView::syncCapsule() {
    ++capsuleSyncs_;
    CompanionCapsule::Inputs inputs = capsuleInputs(capsuleFacts());
    QPointer<HUDView> self(this);
    inputs.onPause = [self] {
        if (self) self->togglePause();
    };
    inputs.onBookmark = [self] {
        if (self) self->model_.recorder().bookmark();
    };
    inputs.onExpand = [self] {
        if (self) self->capsuleTapped();
    };
    inputs.onOpenTranscript = [self] {
        if (self) self->model_.openFromStrip();
    };
    if (inputs.whisper || inputs.whisperState || qobject_cast<OruWhisperSession*>(model_.whisper())) {
        if (model_.recorder().phase().kind() == PhaseKind::live) {
            inputs.onHoldToTalk = [self](bool pressed) {
                if (!self) return;
                auto* whisper = qobject_cast<OruWhisperSession*>(self->model_.whisper());
                if (!whisper) return;
                if (pressed) whisper->begin();
                else whisper->end();
            };
        }
    }
    inputs.onOpenWhisper = [self] {
        if (self) self->openAssistant();
    };
    inputs.onReconnect = [self] {
        if (self) self->reconnect();
    };
    capsule_->setInputs(std::move(inputs));
}

void HUDView::syncOpenGroup() {
    const bool open = isOpen();
    if (!open) {
        if (openGroup_->isVisible() || !openGroup_->isHidden()) openGroup_->hide();
        formSeen_.reset();
        return;
    }
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    QPalette dividerPalette = divider_->palette();
    QColor ink = Color::ink().resolve(environment);
    ink.setAlphaF(environment.increaseContrast() ? 0.36 : 0.10);
    dividerPalette.setColor(QPalette::Window, ink);
    divider_->setPalette(dividerPalette);

    const bool call = oruCall().current().has_value();
    if (call && oruCallSlot_->layout()->count() == 0) {
        if (QWidget* capsule = makeOruCallCapsule()) oruCallSlot_->layout()->addWidget(capsule);
    }
    oruCallSlot_->setVisible(call && oruCallSlot_->layout()->count() > 0);

    const Form next = *currentForm();
    if (next == Form::activityDetail) rebuildActivityDetail();
    if (next == Form::notetaker && !notetakerForm_) buildNotetakerForm();
    if (next == Form::meeting && !meetingForm_) buildMeetingForm();
    if (activityDetail_) activityDetail_->setVisible(next == Form::activityDetail);
    if (notetakerForm_) notetakerForm_->setVisible(next == Form::notetaker);
    if (meetingForm_) meetingForm_->setVisible(next == Form::meeting);
    formSeen_ = next;
    if (next == Form::notetaker) syncNotetakerForm();
    if (next == Form::meeting) syncMeetingForm();
    if (openGroup_->isHidden()) {
        openGroup_->show();
        setFocus(Qt::OtherFocusReason);
    }
}

void HUDView::rebuildActivityDetail() {
    const auto& current = controller_.activityStore().current();
    if (activityDetail_ && detailActivity_ && current && detailActivity_->id == current->id &&
        detailActivity_->kind == current->kind && detailActivity_->title == current->title &&
        detailActivity_->status == current->status && detailActivity_->phase == current->phase)
        return;
    if (activityDetail_) activityDetail_->deleteLater();
    detailActivity_ = current;
    activityDetail_ = makeActivityDetail();
    if (activityDetail_) openLayout_->insertWidget(2, activityDetail_);
}

QWidget* HUDView::makeActivityDetail() {
    QPointer<HUDController> controller(&controller_);
    std::function<void()> onHide = [controller] {
        if (controller) controller->hideForMeeting();
    };
    if (controller_.activityDetailFactory) {
        QWidget* detail = controller_.activityDetailFactory(std::move(onHide), nullptr);
        return detail ? padded(detail, 12, 10, 12, 12) : nullptr;
    }
    const auto& current = controller_.activityStore().current();
    if (!current || current->kind == CompanionActivity::Kind::Meeting) return nullptr;
    const CompanionActivity activity = *current;
    QPointer<CompanionActivityStore> store(&controller_.activityStore());
    CompanionActivityDetail::Actions actions;
    actions.onOpen = [store, activity] {
        if (store && store->onOpen) store->onOpen(activity);
    };
    actions.onEndFocus = [store] {
        if (store && store->onEndFocus) store->onEndFocus();
    };
    actions.onHide = std::move(onHide);
    if (activity.kind == CompanionActivity::Kind::Upcoming) {
        actions.onJoin = [store, activity] {
            if (store && store->onJoin) store->onJoin(activity);
        };
    }
    auto* detail = new CompanionActivityDetail(activity, std::move(actions), prefs_,
                                               CaptureMethods::stored(controller_.defaults()),
                                               Binding<AppearanceChoice>::stored(AppearanceChoice::system));
    return padded(detail, 12, 10, 12, 12);
}

// The capsule of a live call with the assistant, shown above whichever form is open; its open
// action goes to model.onOpenPath with the call's conversation. None until that view exists.
// The live call with Oru above the form; it shows and hides itself with the call.
QWidget* HUDView::makeOruCallCapsule() {
    auto* capsule = new OruCallCapsule(oruCall(), controller_.clock(), oruCallSlot_);
    capsule->onOpen = [this, capsule] {
        if (const auto& call = capsule->call(); call && model_.onOpenPath)
            model_.onOpenPath(OruCallMonitor::conversationURL(*call));
    };
    return capsule;
}

// ---- Events.

int HUDView::surfaceDraws() const {
    return dockPicture_.draws() + overlay_->draws();
}

void HUDView::paintEvent(QPaintEvent*) {
    if (!compactDock()) {
        // Off the dock the outline is not drawn: no picture of it stays (and what is kept of the
        // panel under its moving parts learns of the change).
        dockPicture_.clear();
        return;
    }
    QPainter p(this);
    // The dock's outline is drawn once per width: every caption step and clock tick repaints the
    // few pixels they change through it.
    const qreal cameraWidth = controller_.cameraWidth();
    dockPicture_.draw(p, size(), cameraWidth, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(Qt::black);
        q.drawPath(CompanionDockShape(cameraWidth).path(QRectF(rect())));
    });
}

void HUDView::hideEvent(QHideEvent* event) {
    // The dock's outline is the size of the panel: a hidden panel does not keep it.
    dockPicture_.clear();
    QWidget::hideEvent(event);
}

void HUDView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        controller_.setExpanded(false);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HUDView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    model_.setHovering(true);
}

void HUDView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    model_.setHovering(false);
}

bool HUDView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) reportHeight();
    return handled;
}

void HUDView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    glass_->setGeometry(rect().adjusted(int(kRootPadding), int(kRootPadding), -int(kRootPadding), -int(kRootPadding)));
    overlay_->setGeometry(rect());
}

void HUDView::reportHeight() {
    controller_.setContentHeight(measuredHeight());
}

// The collapsed pill's caption lane is the panel's live caption strip.
void HUDView::installCaptionLane() {
    QPointer<HUDView> self(this);
    auto* lane = new LiveCaptionLane(
        [self] {
            if (self) self->model_.openFromStrip();
        },
        controller_.defaults());
    capsule_->setCaptionLane(lane, [lane](const CompanionCapsule::Inputs& in, double scale) {
        LiveCaptionLane::Inputs caption;
        caption.caption = in.caption;
        caption.status = in.activity ? in.activity->status : QString();
        caption.paused = in.paused || (in.activity && in.activity->phase == CompanionActivity::Phase::Paused);
        caption.tint = in.captionTint;
        caption.onDark = in.compactDock;
        caption.scale = scale;
        caption.statusTint = in.compactDock ? Color::amberBright() : Color::warning().resolve(lane);
        lane->setInputs(std::move(caption));
    });
}

} // namespace pemmo
