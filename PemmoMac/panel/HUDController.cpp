#include "panel/HUDController.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <cmath>

#include "companion/CompanionActivityStore.h"
#include "foundation/LanguageService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDPanel.h"
#include "panel/HUDView.h"
#include "panel/HUDViewModel.h"
#include "voice/OruCallMonitor.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/x11/FloatingWindows.h"
#include "platform/x11/RawInputReader.h"
#include "ui/LocalizedRoot.h"
#include "ui/PanelLayout.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

namespace {

// The width of the housing a docked panel wraps: none on a screen whose stand-in band has no
// height (a desktop without a camera housing), so the docked outline is a plain rounded shape.
qreal hudDockNeckWidth(const std::optional<QRectF>& housing, qreal floating) {
    if (!housing) return floating;
    return housing->height() > 0 ? housing->width() : 0;
}

constexpr qreal kTrayReserve = 150;
constexpr qreal kMinimumTray = 200;
constexpr qreal kScreenSideAllowance = 16;
constexpr qreal kSizeChangeInset = 8;

bool hudOnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool hudOnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

HUDController::HUDController(Services services, QObject* parent)
    : HUDController(std::move(services), Environment(), parent) {}

HUDController::HUDController(Services services, Environment environment, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      prefs_(environment.prefs ? *environment.prefs : HUDPrefs::shared()),
      layout_(environment.layout ? *environment.layout : PanelLayoutPreferences::shared()),
      reading_(environment.reading ? *environment.reading : ReadingPreferences::shared()),
      view_(environment.view ? *environment.view : ViewEnvironment::application()),
      defaults_(environment.defaults ? *environment.defaults : UserDefaults::standard()),
      clock_(environment.clock ? *environment.clock : Clock::system()) {
    ThemeStore& theme = environment.theme ? *environment.theme : ThemeStore::shared();
    Clock& clock = clock_;

    panelWidth_ = HUDPanel::panelWidth(prefs_.size());
    contentHeight_ = HUDPanel::panelCollapsedHeight(prefs_.size(), reading_.textSize(), false);
    privateSeen_ = prefs_.privateMode();
    opacitySeen_ = prefs_.opacity();
    sizeSeen_ = prefs_.size();
    placementSeen_ = prefs_.placement();
    textSizeSeen_ = reading_.textSize();

    panel_ = std::make_unique<HUDPanel>(prefs_, defaults_, reading_, view_);
    if (services_.oruCall) {
        oruCall_ = services_.oruCall;
    } else {
        ownOruCall_ = std::make_unique<OruCallMonitor>();
        oruCall_ = ownOruCall_.get();
    }

    viewModel_ = std::make_unique<HUDViewModel>(services_.recorder, services_.companion, clock);
    viewModel_->setDictation(services_.dictation);
    viewModel_->setWhisper(services_.whisper);
    LanguageService* languages = &services_.languages;
    viewModel_->spokenLocale = [languages] { return QLocale(languages->preferences().spokenLanguage); };
    viewModel_->onOpenCockpit = services_.actions.openCockpit;
    viewModel_->onOpenReview = services_.actions.openReview;
    viewModel_->onOpenOru = services_.actions.openOru;
    viewModel_->onOpenRecording = services_.actions.openRecording;
    viewModel_->onOpenPath = services_.actions.openPath;
    viewModel_->setTasks(services_.tasks);
    QPointer<HUDController> self(this);
    viewModel_->onExpand = [self] {
        if (self) self->setExpanded(true);
    };
    viewModel_->onCollapse = [self] {
        if (self) self->setExpanded(false);
    };
    viewModel_->onAttention = [self] {
        if (self) self->handleAttention();
    };

    // The panel's root view; a new palette builds it again.
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    root_ = new LocalizedRoot(services_.languages, theme, reading_,
                              [this] { return new HUDView(*viewModel_, *this); });
    layout->addWidget(root_);

    panel_->onTap = [self] {
        if (self) self->handleTap();
    };
    panel_->onMoved = [self] {
        if (!self) return;
        self->publish(self->isDocked_, false);
        self->relayout(false);
    };

    connect(&prefs_, &HUDPrefs::changed, this, &HUDController::prefsChanged, Qt::QueuedConnection);
    connect(&reading_, &ReadingPreferences::changed, this, [this] {
        if (reading_.textSize() == textSizeSeen_) return;
        textSizeSeen_ = reading_.textSize();
        relayout(false);
    }, Qt::QueuedConnection);
    connect(&layout_, &PanelLayoutPreferences::changed, this, [this] { relayout(false); }, Qt::QueuedConnection);
    const auto watchScreen = [this](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, &HUDController::redock, Qt::QueuedConnection);
        connect(screen, &QScreen::geometryChanged, this, &HUDController::redock, Qt::QueuedConnection);
    };
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watchScreen](QScreen* screen) {
        watchScreen(screen);
        redock();
    }, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::screenRemoved, this, &HUDController::redock, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &HUDController::redock, Qt::QueuedConnection);
    CompanionActivityStore* store = &services_.activity;
    connect(store, &CompanionActivityStore::changed, this, [this, store] { activityChanged(store->current()); },
            Qt::QueuedConnection);
    connect(&services_.recorder, &RecordingCoordinator::changed, this, &HUDController::recorderChanged,
            Qt::QueuedConnection);

    // Clicks in our own windows through the event filter; clicks in other applications are the
    // desktop's raw button presses that land on none of our windows.
    qApp->installEventFilter(this);
    if (hudOnX11()) {
        connect(&RawInputReader::shared(), &RawInputReader::buttonPressed, this, [this](quint32 button, quint32) {
            if (button != 1 && button != 3) return;
            QMetaObject::invokeMethod(this, [this] {
                if (!QApplication::topLevelAt(QCursor::pos())) outsideClick();
            }, Qt::QueuedConnection);
        });
    }
    // Wayland tells no one about clicks in other applications; losing the focus stands in.
    if (hudOnWayland()) {
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) outsideClick();
        });
    }

    updateLimits();

    // Each source's starting state, once, as its first delivery.
    QTimer::singleShot(0, this, [this, store] {
        panel_->applyBlur(prefs_.opacity());
        redock();
        activityChanged(store->current());
        recorderChanged();
    });
}

HUDController::~HUDController() {
    if (qApp) qApp->removeEventFilter(this);
    // The fade and the pending order-out reach the window, which goes before them.
    if (fade_) fade_->stop();
    if (hideTask_) hideTask_->stop();
}

template <typename T>
void HUDController::publish(T& field, T value) {
    if (field == value) return;
    field = value;
    Q_EMIT changed();
}

bool HUDController::isLiveMeeting() const {
    const auto& current = services_.activity.current();
    return services_.recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live && !prefs_.privateMode() &&
           current && current->kind == CompanionActivity::Kind::Meeting;
}

QRectF HUDController::visibleFrame() const {
    QScreen* screen = panel_->currentScreen();
    return screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
}

ReadingPreferences::TextSize HUDController::textSize() const {
    return reading_.textSize();
}

// ---- Layout.

HUDController::Limits HUDController::limitsFor(const QRectF& visible, HUDPrefs::Size size,
                                               ReadingPreferences::TextSize textSize, bool expanded,
                                               const QSizeF& stored) {
    Limits limits;
    limits.tray =
        std::max(kMinimumTray, visible.height() - HUDPanel::expandedMinimumHeight(size, textSize) - kTrayReserve);
    limits.width = HUDPanel::panelWidth(size);
    if (expanded) limits.width = std::max(limits.width, stored.width());
    limits.width = std::min(limits.width, visible.width() - kScreenSideAllowance);
    limits.reading = std::min(limits.tray, stored.height());
    return limits;
}

void HUDController::updateLimits() {
    const Limits limits = limitsFor(visibleFrame(), prefs_.size(), textSize(), expanded_, layout_.hud());
    bool moved = false;
    if (std::abs(limits.tray - trayLimit_) > 0.5) trayLimit_ = limits.tray, moved = true;
    if (std::abs(limits.width - panelWidth_) > 0.5) panelWidth_ = limits.width, moved = true;
    if (std::abs(limits.reading - readingHeight_) > 0.5) readingHeight_ = limits.reading, moved = true;
    if (moved) Q_EMIT changed();
}

void HUDController::relayout(bool animated) {
    updateLimits();
    const HUDPrefs::Size size = prefs_.size();
    const qreal height = expanded_ ? std::max(contentHeight_, HUDPanel::expandedMinimumHeight(size, textSize()))
                                   : HUDPanel::panelCollapsedHeight(size, textSize(), isDocked_);
    panel_->resizePanel(animated, resizeStart_.has_value(), panelWidth_, height);
}

void HUDController::setContentHeight(qreal height) {
    if (!(height > 0)) return;
    if (std::abs(height - contentHeight_) <= 0.5) return;
    contentHeight_ = height;
    // A new panel size the preferences announced but this controller has not handled yet goes
    // first, so that its resize keeps the panel's centre.
    if (prefs_.size() != sizeSeen_) {
        prefsChanged();
        return;
    }
    relayout(false);
}

void HUDController::resizeBy(qreal dx, qreal dy) {
    if (!resizeStart_) resizeStart_ = QSizeF(panelWidth_, readingHeight_);
    const qreal width = std::min(resizeStart_->width() + dx, visibleFrame().width() - kScreenSideAllowance);
    const qreal height = std::min(resizeStart_->height() + dy, trayLimit_);
    layout_.setSize(PanelLayout::Surface::Hud, QSizeF(width, height));
}

void HUDController::endResize() {
    resizeStart_.reset();
}

void HUDController::redock() {
    const bool docked = panel_->applyPlacement();
    publish(isDocked_, docked);
    const std::optional<QRectF>& housing = panel_->cameraHousing();
    publish(cameraWidth_, hudDockNeckWidth(housing, kDefaultCameraWidth));
    relayout(false);
}

void HUDController::sizeChanged() {
    const qreal centre = panel_->frame().center().x();
    relayout(true);
    if (isDocked_) return;
    const QRectF frame = panel_->frame();
    const QRectF centred(centre - frame.width() / 2, frame.y(), frame.width(), frame.height());
    panel_->setFrameNow(PanelLayout::clampFrame(centred, visibleFrame(), kSizeChangeInset));
}

// ---- Sources.

void HUDController::prefsChanged() {
    if (prefs_.privateMode() != privateSeen_) {
        privateSeen_ = prefs_.privateMode();
        if (privateSeen_) setExpanded(false);
    }
    if (prefs_.opacity() != opacitySeen_) {
        opacitySeen_ = prefs_.opacity();
        panel_->applyBlur(opacitySeen_);
    }
    if (prefs_.size() != sizeSeen_) {
        sizeSeen_ = prefs_.size();
        sizeChanged();
    }
    if (prefs_.placement() != placementSeen_) {
        placementSeen_ = prefs_.placement();
        redock();
    }
}

void HUDController::recorderChanged() {
    RecordingCoordinator& recorder = services_.recorder;
    const bool idle = recorder.phase().kind() == RecordingCoordinator::Phase::Kind::idle;
    if (idle) {
        // Back to idle: no platform is active until the next recording names one.
        if (!idleSeen_) prefs_.setActivePlatform(std::nullopt);
        idleSeen_ = true;
        platformSeen_.reset();
        return;
    }
    idleSeen_ = false;
    if (platformSeen_ && *platformSeen_ == recorder.platform()) return;
    platformSeen_ = recorder.platform();
    prefs_.setActivePlatform(recorder.platform());
}

void HUDController::updateContent() {
    // The root view follows the activity store itself; the window's title names the activity.
    const auto& current = services_.activity.current();
    const QString title = current ? current->title : QString();
    if (title == shownTitle_) return;
    shownTitle_ = title;
    panel_->setWindowTitle(title);
}

HUDView* HUDController::view() const {
    return root_ ? qobject_cast<HUDView*>(root_->content()) : nullptr;
}

void HUDController::activityChanged(const std::optional<CompanionActivity>& activity) {
    bool autoExpand = false;
    if (!(activity && activityID_ == activity->id)) {
        if (!activity && !activityID_) {
            hide();
            return;
        }
        activityID_ = activity ? std::optional(activity->id) : std::nullopt;
        publish(hiddenForMeeting_, activity && hiddenActivityIDs_.contains(activity->id));
        autoExpand = prefs_.pinned() && activity && !prefs_.privateMode() &&
                     activity->kind == CompanionActivity::Kind::Meeting;
        if (!(autoExpand && expanded_)) setExpanded(false);
        if (!activity) {
            updateContent();
            hide();
            return;
        }
    }
    updateContent();
    if (hiddenForMeeting_) {
        hide();
        return;
    }
    show(false);
    if (autoExpand && isVisible_) {
        expandsWithoutKey_ = true;
        setExpanded(true);
        expandsWithoutKey_ = false;
    }
    relayout(true);
}

// ---- Expansion and focus.

void HUDController::setExpanded(bool expanded) {
    const bool was = expanded_;
    expanded_ = expanded;
    restoreKeyWindow(was);
    if (was != expanded) Q_EMIT changed();
}

void HUDController::restoreKeyWindow(bool wasExpanded) {
    if (!wasExpanded && expanded_) {
        if (expandsWithoutKey_) {
            previousKeyWindow_.reset();
            previousLocalWindow_.clear();
        } else {
            takeFocus();
        }
    } else if (wasExpanded && !expanded_) {
        giveFocusBack();
    }
    expandsWithoutKey_ = false;
    viewModel_->setExpanded(expanded_);
    if (expanded_) viewModel_->clearCollapsedCues();
    relayout(true);
}

void HUDController::takeFocus() {
    previousKeyWindow_.reset();
    previousLocalWindow_.clear();
    if (hudOnX11()) {
        const std::optional<quint32> active = activeWindowId();
        if (active && *active != static_cast<quint32>(panel_->winId())) previousKeyWindow_ = active;
    } else if (QWidget* active = QApplication::activeWindow(); active && active != panel_.get()) {
        previousLocalWindow_ = active;
    }
    if (!panel_->isVisible()) return;
    panel_->windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    panel_->activateWindow();
    panel_->windowHandle()->requestActivate();
}

void HUDController::giveFocusBack() {
    QWindow* window = panel_->windowHandle();
    if (window) window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    // Only the focus the panel still holds goes back: a window the person went to meanwhile (one of
    // ours opened from the status menu, which is a click in the panel's program) keeps it.
    const bool panelHoldsFocus = window && (hudOnX11() ? activeWindowId() == static_cast<quint32>(window->winId())
                                                       : QApplication::activeWindow() == panel_.get());
    if (!panelHoldsFocus) {
        previousKeyWindow_.reset();
        previousLocalWindow_.clear();
        return;
    }
    if (previousKeyWindow_ && windowExists(*previousKeyWindow_)) {
        activateWindowId(*previousKeyWindow_);
    } else if (previousLocalWindow_) {
        previousLocalWindow_->activateWindow();
    }
    previousKeyWindow_.reset();
    previousLocalWindow_.clear();
}

// ---- Visibility.

void HUDController::show(bool clearHidden) {
    if (clearHidden) {
        publish(hiddenForMeeting_, false);
        if (const auto& current = services_.activity.current()) hiddenActivityIDs_.remove(current->id);
    }
    if (hiddenForMeeting_ || isVisible_) return;
    if (hideTask_ && hideTask_->isActive()) orderOutNow();
    if (!suspendedForCommand_) panel_->placeOnShow();
    const std::optional<QRectF>& housing = panel_->cameraHousing();
    publish(isDocked_, housing.has_value());
    publish(cameraWidth_, hudDockNeckWidth(housing, kDefaultCameraWidth));
    relayout(false);
    if (isDocked_ && commandDockScreen_ && commandDockScreen_->contains(panel_->frame().center())) {
        publish(suspendedForCommand_, true);
        return;
    }
    publish(suspendedForCommand_, false);
    if (windowOpacityApplies()) panel_->setWindowOpacity(0);
    orderFront();
    panel_->applyBlur(prefs_.opacity());
    fadeTo(1);
    publish(isVisible_, true);
}

void HUDController::orderFront() {
    panel_->winId(); // the native window, so that its standing is set before it maps
    pinFloatingWindow(panel_->windowHandle());
    panel_->show();
    panel_->raise();
}

void HUDController::fadeTo(qreal opacity) {
    if (fade_) fade_->stop();
    if (view_.reduceMotion()) {
        if (windowOpacityApplies()) panel_->setWindowOpacity(opacity);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kFadeMilliseconds);
    animation->setStartValue(panel_->windowOpacity());
    animation->setEndValue(opacity);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) {
                if (windowOpacityApplies()) panel_->setWindowOpacity(value.toReal());
            });
    fade_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HUDController::hide() {
    if (!isVisible_ && !suspendedForCommand_) return;
    publish(suspendedForCommand_, false);
    if (!isVisible_ || view_.reduceMotion()) {
        publish(isVisible_, false);
        orderOutNow();
        return;
    }
    publish(isVisible_, false);
    fadeTo(0);
    if (!hideTask_) {
        hideTask_ = new QTimer(this);
        hideTask_->setSingleShot(true);
        hideTask_->setInterval(kHideDelayMilliseconds);
        connect(hideTask_, &QTimer::timeout, this, [this] {
            if (!isVisible_) orderOutNow();
        });
    }
    hideTask_->start();
}

void HUDController::orderOutNow() {
    if (hideTask_) hideTask_->stop();
    if (fade_) fade_->stop();
    panel_->hide();
    setExpanded(false);
}

void HUDController::hideForMeeting() {
    if (const auto& current = services_.activity.current()) hiddenActivityIDs_.insert(current->id);
    publish(hiddenForMeeting_, true);
    hide();
}

void HUDController::prepareForMeeting() {
    publish(hiddenForMeeting_, false);
    if (!prefs_.pinned()) setExpanded(false);
}

void HUDController::revealTranscript(const QString& lineId) {
    show(true);
    viewModel_->setSection(HUDViewModel::Section::transcript);
    if (viewModel_->onExpand) viewModel_->onExpand();
    setExpanded(true);
    viewModel_->setTranscriptReveal(HUDViewModel::TranscriptReveal::to(lineId));
}

void HUDController::updateCommandDock(const std::optional<QRectF>& screenFrame) {
    commandDockScreen_ = screenFrame;
    if (panel_->cameraHousing() && screenFrame && screenFrame->contains(panel_->frame().center())) {
        if (isVisible_) {
            publish(suspendedForCommand_, true);
            if (hideTask_) hideTask_->stop();
            if (fade_) fade_->stop();
            panel_->hide();
            publish(isVisible_, false);
        }
        return;
    }
    if (suspendedForCommand_ && services_.activity.current() && !hiddenForMeeting_) show(false);
}

void HUDController::handleTap() {
    if (prefs_.privateMode() || expanded_) return;
    if (viewModel_->cuesWhileCollapsed() > 0) viewModel_->expandToNow();
    else setExpanded(true);
}

void HUDController::handleAttention() {
    if (expanded_ || hiddenForMeeting_ || prefs_.privateMode() || !prefs_.autoExpandImportant()) return;
    expandsWithoutKey_ = true;
    setExpanded(true);
    expandsWithoutKey_ = false;
}

void HUDController::outsideClick() {
    if (!expanded_ || prefs_.pinned()) return;
    previousKeyWindow_.reset();
    previousLocalWindow_.clear();
    setExpanded(false);
}

namespace {

// A window of ours that a click in keeps the panel open: a floating panel, or a popup opened from
// one (the options menu and its submenus, the opacity popover, a row's menu), however deep.
bool hudSparesClicksIn(const QWidget* window) {
    for (const QWidget* w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w->property(HUDPanel::kFloatingPanelProperty).toBool()) return true;
    return false;
}

} // namespace

bool HUDController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || !expanded_ || prefs_.pinned()) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    const QWidget* window = widget ? widget->window() : nullptr;
    if (!window || window == panel_.get() || hudSparesClicksIn(window)) return false;
    // The clicked window keeps the focus.
    previousKeyWindow_.reset();
    previousLocalWindow_.clear();
    setExpanded(false);
    return false;
}

} // namespace pemmo
