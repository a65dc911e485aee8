#include "commandbar/QuickCompanion.h"

#include "commandbar/QuickBarSizeKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>
#include <cmath>

#include "assistant/OruAttachmentStore.h"
#include "assistant/OruThread.h"
#include "voice/OruDictation.h"
#include "palette/CommandPalette.h"
#include "commandbar/QuickCompanionPanel.h"
#include "commandbar/QuickCompanionBar.h"
#include "commandbar/QuickCompanionUI.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/L10n.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/x11/FloatingWindows.h"
#include "platform/x11/PrimarySelection.h"
#include "platform/x11/WindowBlur.h"
#include "ui/CameraHousing.h"
#include "ui/PanelLayout.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

// Writes `value` unless it is within the change threshold of `current`.
template <typename Setter>
void quickWriteIfMoved(qreal current, qreal value, Setter set) {
    if (std::abs(current - value) > QuickCompanion::kChangeThreshold) set(value);
}

bool quickIsOwnWindow(quint32 id) {
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->handle() && static_cast<quint32>(window->winId()) == id) return true;
    return false;
}

QRectF quickVisibleFrame(const QScreen* screen) {
    return QRectF(screen->availableGeometry());
}

} // namespace

QuickCompanion::QuickCompanion(WorkspaceCompanion& companion, CommandPalette& palette, QObject* parent)
    : QuickCompanion(companion, palette, Environment{}, parent) {}

QuickCompanion::QuickCompanion(WorkspaceCompanion& companion, CommandPalette& palette, Environment environment,
                               QObject* parent)
    : QObject(parent), companion_(companion), palette_(palette),
      prefs_(environment.prefs ? *environment.prefs : HUDPrefs::shared()),
      layout_(environment.layout ? *environment.layout : PanelLayoutPreferences::shared()),
      defaults_(environment.defaults ? *environment.defaults : UserDefaults::standard()),
      view_(environment.view ? *environment.view : ViewEnvironment::application()),
      clock_(environment.clock ? *environment.clock : Clock::system()), ui_(std::make_unique<QuickCompanionUI>()),
      presentationID_(QUuid::createUuid()) {
    QPointer<QuickCompanion> self(this);
    ui_->onEscape = [self] {
        if (self) self->handleEscape();
    };
    ui_->onResize = [self](const QSizeF& delta) {
        if (self) self->resize(delta);
    };
    ui_->onResizeEnd = [self] {
        if (self) self->endResize();
    };
    ui_->onDockDragBegin = [self] {
        if (self) self->beginDockDrag();
    };
    ui_->onDockDragEnd = [self] {
        if (self) self->endDockDrag();
    };
    ui_->onDetach = [self] {
        if (self) self->undock();
    };
    ui_->currentEventStamp = [self]() -> std::optional<double> {
        if (!self || !self->panel_ || !self->panel_->currentKey()) return std::nullopt;
        return self->panel_->currentKey()->timestamp;
    };

    placementSeen_ = static_cast<int>(prefs_.placement());
    connect(&layout_, &PanelLayoutPreferences::changed, this, [this] { updateFrame(); }, Qt::QueuedConnection);
    connect(&prefs_, &HUDPrefs::changed, this, &QuickCompanion::placementChanged, Qt::QueuedConnection);
    connect(ui_.get(), &QuickCompanionUI::keyboardHelpChanged, this, &QuickCompanion::keyboardHelpChanged,
            Qt::QueuedConnection);
    const auto screensChanged = [this] { updateFrame(); };
    connect(qApp, &QGuiApplication::screenAdded, this, screensChanged, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::screenRemoved, this, screensChanged, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, screensChanged, Qt::QueuedConnection);
    for (QScreen* screen : QGuiApplication::screens())
        connect(screen, &QScreen::availableGeometryChanged, this, screensChanged, Qt::QueuedConnection);
}

QuickCompanion::~QuickCompanion() {
    if (dismissalTask_) dismissalTask_->cancel();
    delete panel_.data();
}

// ---- Reading the environment.

bool QuickCompanion::signedIn() const {
    return isSignedIn && isSignedIn();
}

bool QuickCompanion::reduceMotion() const {
    return view_.reduceMotion();
}

bool QuickCompanion::panelVisible() const {
    return panel_ && panel_->isVisible();
}

bool QuickCompanion::panelKey() const {
    return panel_ && panel_->isKey();
}

QScreen* QuickCompanion::panelScreen() const {
    if (panel_) {
        if (QScreen* screen = QGuiApplication::screenAt(panel_->geometry().center())) return screen;
        if (QScreen* screen = panel_->screen()) return screen;
    }
    return QGuiApplication::primaryScreen();
}

std::optional<QRectF> QuickCompanion::housingFor(QScreen* screen) const {
    if (!screen) return std::nullopt;
    return cameraHousing ? cameraHousing(screen) : cameraHousingRect(screen);
}

void QuickCompanion::tellDock(const std::optional<QRectF>& frame) {
    if (updateCommandDock) updateCommandDock(frame);
}

QuickCompanionPanel* QuickCompanion::panel() const {
    return panel_.data();
}

QMessageBox* QuickCompanion::alert() const {
    return alert_ && alert_->isVisible() ? alert_.data() : nullptr;
}

// ---- Showing.

void QuickCompanion::show(bool search, bool pulse) {
    ui_->setPulse(pulse);
    ui_->setPinned(pulse);
    if (search || pulse) companion_.dictation().cancel();

    // The window the user works in, to give the focus back to; a window of ours keeps the earlier.
    if (const std::optional<quint32> active = activeWindowId()) {
        if (!quickIsOwnWindow(*active)) sourceWindow_ = active;
    } else if (QWidget* local = QApplication::activeWindow(); local && local != panel_) {
        sourceLocalWindow_ = local;
    }

    if (!signedIn()) {
        dismiss(false, false);
        if (showPopover) showPopover();
        return;
    }
    if (dismissalTask_) dismissalTask_->cancel();
    dismissalTask_.reset();
    dismissing_ = false;
    ui_->setClosing(false);

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen && popoverScreen) screen = popoverScreen();
    if (!screen) screen = QGuiApplication::primaryScreen();

    presentationID_ = QUuid::createUuid();
    const QUuid id = presentationID_;
    companion_.setPane(search ? std::optional<QString>(QStringLiteral("search")) : std::nullopt);

    QPointer<CommandPalette> palette(&palette_);
    spawn(
        this,
        [](QPointer<CommandPalette> palette) -> QCoro::Task<void> {
            if (!palette) co_return;
            co_await palette->loadRecents();
            if (!palette) co_return;
            co_await palette->loadChannels();
        }(palette),
        "command bar lists");

    QPointer<QuickCompanion> self(this);
    QPointer<QScreen> chosen(screen);
    if (isPopoverShown && isPopoverShown()) {
        if (setPopoverAfterClose) setPopoverAfterClose([self, id, chosen] {
                if (self) self->present(id, chosen);
            });
        if (closePopover) closePopover();
        return;
    }
    present(id, screen);
}

void QuickCompanion::makePanel(qreal width) {
    panel_ = new QuickCompanionPanel(width);
    QuickCompanionBar::Hooks hooks = barHooks;
    QPointer<QuickCompanion> owner(this);
    hooks.isSignedIn = [owner] { return owner && owner->signedIn(); };
    hooks.activeThread = [owner]() -> OruThread* {
        if (!owner) return nullptr;
        return owner->activeThread ? owner->activeThread() : &owner->companion_.thread();
    };
    hooks.runPaletteRow = [owner](const PaletteRow& row) {
        if (owner && owner->runPaletteRow) owner->runPaletteRow(row);
    };
    hooks.openConversation = [owner](const std::optional<CompanionRow>& row) {
        if (owner && owner->openConversation) owner->openConversation(row);
    };
    hooks.captureSelectedText = [owner] {
        if (owner) owner->captureSelectedText();
    };
    // The companion's own questions and meeting binding, unless the wiring supplied others.
    QPointer<WorkspaceCompanion> companion(&companion_);
    if (!hooks.ask)
        hooks.ask = [companion](const std::optional<QString>& quickAction) {
            if (companion) spawn(companion, companion->ask(quickAction), "companion question");
        };
    if (!hooks.meetingBinding)
        hooks.meetingBinding = [companion]() -> std::optional<QuickCompanionBar::MeetingBinding> {
            const auto binding = companion ? companion->meetingBinding() : std::nullopt;
            if (!binding) return std::nullopt;
            return QuickCompanionBar::MeetingBinding{binding->kind == WorkspaceCompanion::MeetingBinding::Kind::live,
                                                     binding->event};
        };
    if (!hooks.detachedLiveMeeting)
        hooks.detachedLiveMeeting = [companion] { return companion ? companion->detachedLiveMeeting() : std::nullopt; };
    if (!hooks.dismissMeetingBinding)
        hooks.dismissMeetingBinding = [companion] {
            if (companion) companion->detachMeeting();
        };
    hooks.dismiss = [owner] {
        if (owner) owner->dismiss(true, true);
    };
    auto* content = new QuickCompanionBar(
        QuickCompanionBar::Models{companion_, palette_, *ui_, layout_, prefs_, defaults_, clock_, barPulse, barTasks},
        std::move(hooks), panel_);
    auto* host = panel_->layout() ? panel_->layout() : new QVBoxLayout(panel_);
    host->setContentsMargins(0, 0, 0, 0);
    QWidget* hosted = content;
    if (dockSurface) {
        QPointer<QuickCompanion> guard(this);
        hosted = dockSurface(
            content, *ui_,
            [guard] {
                if (guard) guard->beginDockDrag();
            },
            [guard] {
                if (guard) guard->endDockDrag();
            });
        content->setDrawsPlate(false);
    }
    host->addWidget(hosted);
    bar_ = content;
    content->onHeight = [this](qreal height) { setContentHeight(height); };
    content->onChromeHeight = [this](qreal height) { setChromeHeight(height); };
    QPointer<QuickCompanion> self(this);
    panel_->onResign = [self] {
        if (self) self->handleResignKey();
    };
    panel_->onKey = [self](QKeyEvent* event) { return self && self->handleKey(event); };
    panel_->onCancel = [self] {
        if (self) self->handleEscape();
    };
    // The window's layout keeps it at least as tall as the content's minimum, which it learns a
    // pass after the content reported its height: a height refused while an earlier, taller
    // minimum held is asked for again once the new one is in place.
    panel_->onLayout = [self] {
        if (self && self->panel_->height() != qRound(self->contentHeight_)) self->updateFrame();
    };
    panel_->onScreenChanged = [self] {
        if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->updateFrame(); }, Qt::QueuedConnection);
    };
}

void QuickCompanion::present(const QUuid& id, QScreen* screen) {
    if (id != presentationID_ || !signedIn()) return;
    const QSizeF oru = layout_.oru();
    const qreal available = screen ? quickVisibleFrame(screen).width() : oru.width();
    if (!panel_) makePanel(std::min(available - kScreenMargin, oru.width()));
    occupiesDock_ = true;

    if (panel_->isVisible()) {
        // Shown again while showing or fading out: back in place, nothing moves.
        ui_->setRevealed(true);
        ui_->requestFocus();
        fadeTo(1, kReshowFadeMs);
        panel_->orderFront();
        Q_EMIT presented();
        return;
    }

    wantsDock_ = screen && prefs_.placement() == HUDPrefs::Placement::automatic && housingFor(screen).has_value();
    ui_->setRevealed(reduceMotion());
    restorePosition(screen);
    updateFrame(screen);
    ui_->requestFocus();
    const bool docked = dockHousing_.has_value();
    if (fade_) fade_->stop();
    if (windowOpacityApplies()) panel_->setWindowOpacity(docked || !isCompositing() ? 1.0 : 0.0);
    panel_->orderFront();
    if (!docked) {
        ui_->setRevealed(true);
        fadeTo(1, reduceMotion() ? 0 : kFadeInMs);
    } else {
        QPointer<QuickCompanion> self(this);
        QTimer::singleShot(0, this, [self, id] {
            if (!self || id != self->presentationID_ || self->dismissing_ || !self->panel_) return;
            // The height of the content as the bar measures it, its dock's grab strip included.
            if (self->bar_) self->bar_->reportHeights();
            self->ui_->setRevealed(true);
        });
    }
    Q_EMIT presented();
}

void QuickCompanion::restorePosition(QScreen* screen) {
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
    if (!screen || !panel_) return;
    const QRectF frame = restoredFrame(defaults_.string(QString::fromLatin1(kPositionKey)), quickVisibleFrame(screen),
                                       panel_->width(), contentHeight_);
    panel_->placeAt(frame.toAlignedRect());
}

void QuickCompanion::updateFrame(QScreen* screen) {
    if (draggingFromDock_ || !panel_) return;
    if (!screen) screen = panelScreen();
    if (!screen) return;
    const QRectF visible = quickVisibleFrame(screen);
    dockHousing_ = wantsDock_ ? housingFor(screen) : std::nullopt;
    if (!dockHousing_) {
        if (ui_->cameraWidth()) ui_->setCameraWidth(std::nullopt);
    } else {
        // A band of no height is no housing to grow out of: docked all the same, without a neck.
        const qreal neck = dockHousing_->height() > 0 ? dockHousing_->width() : 0;
        if (ui_->cameraWidth() != neck) ui_->setCameraWidth(neck);
    }
    panel_->setMovableByBackground(!dockHousing_.has_value());
    tellDock(occupiesDock_ && dockHousing_ ? std::optional<QRectF>(QRectF(screen->geometry())) : std::nullopt);

    const Sizes sizes = sizesFor(visible, ui_->chromeHeight(), layout_.oru());
    quickWriteIfMoved(ui_->width(), sizes.width, [this](qreal v) { ui_->setWidth(v); });
    quickWriteIfMoved(ui_->paneLimit(), sizes.paneLimit, [this](qreal v) { ui_->setPaneLimit(v); });
    quickWriteIfMoved(ui_->readingHeight(), sizes.readingHeight, [this](qreal v) { ui_->setReadingHeight(v); });

    const QRectF target = dockHousing_ ? dockedFrame(*dockHousing_, visible, ui_->width(), contentHeight_)
                                       : floatingFrame(QRectF(panel_->placedAt(), panel_->size()), visible,
                                                       ui_->width(), contentHeight_);
    const QRect frame = target.toAlignedRect();
    if (frame != panel_->geometry() || frame.topLeft() != panel_->placedAt()) panel_->placeAt(frame);
}

void QuickCompanion::setContentHeight(qreal height) {
    if (!quickbarsize::takesContentHeight(contentHeight_, height)) return;
    contentHeight_ = height;
    updateFrame();
}

void QuickCompanion::setChromeHeight(qreal height) {
    if (!quickbarsize::takesChromeHeight(ui_->chromeHeight(), height)) return;
    ui_->setChromeHeight(height);
    updateFrame();
}

void QuickCompanion::fadeTo(qreal opacity, int milliseconds) {
    if (!panel_) return;
    if (fade_) fade_->stop();
    if (milliseconds <= 0 || reduceMotion() || !isCompositing()) {
        if (windowOpacityApplies()) panel_->setWindowOpacity(opacity);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(milliseconds);
    animation->setStartValue(panel_->windowOpacity());
    animation->setEndValue(opacity);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QuickCompanionPanel> panel(panel_);
    connect(animation, &QVariantAnimation::valueChanged, this, [panel](const QVariant& value) {
        if (panel && windowOpacityApplies()) panel->setWindowOpacity(value.toReal());
    });
    fade_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Dismissal.

void QuickCompanion::dismiss(bool animated, bool restoreFocus) {
    companion_.dictation().cancel();
    if (dismissing_) {
        if (animated) return;
        presentationID_ = QUuid::createUuid();
        if (dismissalTask_) dismissalTask_->cancel();
        close(restoreFocus);
        return;
    }
    presentationID_ = QUuid::createUuid();
    const QUuid id = presentationID_;
    dismissing_ = true;
    ui_->setClosing(true);
    if (dismissalTask_) dismissalTask_->cancel();
    dismissalTask_.reset();

    if (panelVisible() && !dockHousing_ && !wantsDock_)
        defaults_.set(QString::fromLatin1(kPositionKey), pointToString(panel_->placedAt()));
    ui_->setRevealed(false);

    if (animated && panelVisible() && !reduceMotion()) {
        if (restoreFocus) restoreSourceWindow();
        int wait = kDockedCloseMs;
        if (!dockHousing_) {
            fadeTo(0, kFadeOutMs);
            wait = kFadeOutMs;
        }
        CancellationToken token;
        dismissalTask_ = token;
        QPointer<QuickCompanion> self(this);
        fireAfter(this, clock_, std::chrono::milliseconds(wait + kCloseSlackMs), token,
                  [self, id] {
                      if (self && id == self->presentationID_) self->close(false);
                  },
                  "command bar close");
        return;
    }
    close(restoreFocus);
}

void QuickCompanion::close(bool restoreFocus) {
    const bool giveBack = restoreFocus && panelKey();
    if (fade_) fade_->stop();
    if (panel_) panel_->orderOut();
    occupiesDock_ = false;
    tellDock(std::nullopt);
    ui_->setHistory(false);
    ui_->setPulse(false);
    ui_->setPinned(false);
    ui_->setShowingKeyboardHelp(false);
    ui_->setConfirm(std::nullopt);
    if (giveBack) {
        if (sourceWindow_ && windowExists(*sourceWindow_)) activateWindowId(*sourceWindow_);
        else if (sourceLocalWindow_) sourceLocalWindow_->activateWindow();
    }
    sourceWindow_.reset();
    sourceLocalWindow_.clear();
    dismissalTask_.reset();
    dismissing_ = false;
    ui_->setClosing(false);
    Q_EMIT closed();
}

void QuickCompanion::restoreSourceWindow() {
    if (!panelKey()) return;
    if (sourceWindow_) {
        if (windowExists(*sourceWindow_)) activateWindowId(*sourceWindow_);
        sourceWindow_.reset();
    } else if (sourceLocalWindow_) {
        sourceLocalWindow_->activateWindow();
        sourceLocalWindow_.clear();
    }
}

// ---- Resizing and the dock.

void QuickCompanion::resize(const QSizeF& delta) {
    if (!resizeStart_) resizeStart_ = QSizeF(ui_->width(), ui_->readingHeight());
    QScreen* screen = panel_ ? panelScreen() : QGuiApplication::primaryScreen();
    const qreal maxWidth = screen ? quickVisibleFrame(screen).width() - kScreenMargin : kWidthWithoutScreen;
    layout_.setSize(PanelLayout::Surface::Oru, resizedSize(*resizeStart_, delta, maxWidth, ui_->paneLimit()));
}

void QuickCompanion::endResize() {
    resizeStart_.reset();
}

void QuickCompanion::beginDockDrag() {
    draggingFromDock_ = true;
    wantsDock_ = false;
    dockHousing_.reset();
}

void QuickCompanion::endDockDrag() {
    draggingFromDock_ = false;
    undock();
}

void QuickCompanion::undock() {
    wantsDock_ = false;
    dockHousing_.reset();
    ui_->setCameraWidth(std::nullopt);
    tellDock(std::nullopt);
    updateFrame();
}

void QuickCompanion::placementChanged() {
    const int placement = static_cast<int>(prefs_.placement());
    if (placement == placementSeen_) return;
    placementSeen_ = placement;
    if (!panelVisible()) return;
    QScreen* screen = panelScreen();
    if (!screen) return;
    wantsDock_ = prefs_.placement() == HUDPrefs::Placement::automatic && housingFor(screen).has_value();
    updateFrame(screen);
}

// ---- Keys, Escape, focus loss and the shortcut.

void QuickCompanion::stopAnswers() {
    OruThread* active = activeThread ? activeThread() : &companion_.thread();
    if (active) active->stop();
    if (active != &companion_.thread()) companion_.thread().stop();
}

void QuickCompanion::handleEscape() {
    if (dismissing_) return;
    if (panel_ && panel_->currentKey()) {
        const QuickCompanionPanel::KeyStamp key = *panel_->currentKey();
        if (key.autoRepeat) return;
        // A press without a time (0: a Wayland virtual keyboard's, as on-screen keyboards send) is
        // never taken for the one already handled; every other press is handled once.
        if (key.timestamp != 0 && (key.timestamp == lastEscapeStamp_ || key.timestamp == ui_->confirmClosedStamp())) return;
        lastEscapeStamp_ = key.timestamp;
    }
    EscapeLayers layers;
    layers.signedIn = signedIn();
    layers.pulse = ui_->pulse();
    layers.confirm = ui_->confirm().has_value();
    layers.chatBusy = companion_.chatBusy() || (activeThread && activeThread() && activeThread()->busy());
    layers.dictating = companion_.dictation().phase() != OruDictation::Phase::idle;
    layers.history = ui_->history();
    layers.pane = companion_.pane().has_value();
    layers.question = !companion_.question().isEmpty();
    switch (escapeStep(layers)) {
    case EscapeStep::dismiss:
    case EscapeStep::dismissLast: dismiss(true, true); break;
    case EscapeStep::clearConfirm: ui_->setConfirm(std::nullopt); break;
    case EscapeStep::stopAnswer: stopAnswers(); break;
    case EscapeStep::cancelDictation: companion_.dictation().cancel(); break;
    case EscapeStep::closeHistory:
        ui_->setHistory(false);
        ui_->requestFocus();
        break;
    case EscapeStep::closePane:
        companion_.setPane(std::nullopt);
        ui_->requestFocus();
        break;
    case EscapeStep::clearQuestion: companion_.setQuestion(QString()); break;
    }
}

bool QuickCompanion::handleKey(QKeyEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    KeyState state;
    state.dismissing = dismissing_;
    state.signedIn = signedIn();
    state.pulse = ui_->pulse();
    state.history = ui_->history();
    state.pane = companion_.pane().has_value();
    state.textFocus = focus && focus->window() == panel_ &&
                      (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
                       qobject_cast<QLineEdit*>(focus));
    state.student = companion_.student();
    state.chatBusy = companion_.chatBusy() || (activeThread && activeThread() && activeThread()->busy());
    state.chatJob = companion_.busy().contains(QStringLiteral("chat"));
    state.attachments = companion_.attachments().hasContent();
    state.dictationIdle = companion_.dictation().phase() == OruDictation::Phase::idle;
    const QList<PaletteRow>& rows = palette_.rows();
    state.rowCount = static_cast<int>(rows.size());
    state.highlighted = palette_.highlighted();
    if (state.highlighted >= 0 && state.highlighted < state.rowCount) {
        state.highlightedKind = rows[state.highlighted].kind;
        state.highlightedFills = rows[state.highlighted].fill.has_value();
    }
    state.multilineQuestion = companion_.question().contains(u'\n');

    switch (keyAction(state, event->key(), event->modifiers())) {
    case KeyAction::pass: return false;
    case KeyAction::stopAnswer: stopAnswers(); return true;
    case KeyAction::ignoreBusy: return true;
    case KeyAction::newConversation:
        if (openConversation) openConversation(std::nullopt);
        ui_->setHistory(false);
        ui_->requestFocus();
        return true;
    case KeyAction::paste: {
        Paste paste = pasteFrom(QGuiApplication::clipboard()->mimeData());
        if (paste.empty()) return false;
        OruAttachmentStore& store = companion_.attachments();
        const QUuid revision = store.revision();
        if (!paste.files.isEmpty()) spawn(&store, store.add(paste.files, revision), "pasted files");
        else spawn(&store, store.addData(paste.png, QStringLiteral("Screenshot.png"), revision), "pasted image");
        return true;
    }
    case KeyAction::fillRow: companion_.setQuestion(*rows[state.highlighted].fill); return true;
    case KeyAction::runRow:
        if (runPaletteRow) runPaletteRow(rows[state.highlighted]);
        return true;
    case KeyAction::down: palette_.setHighlighted(std::min(state.highlighted + 1, state.rowCount - 1)); return true;
    case KeyAction::up: palette_.setHighlighted(std::max(state.highlighted - 1, 0)); return true;
    }
    return false;
}

void QuickCompanion::handleResignKey() {
    if (!panelVisible()) return;
    if (ui_->showingKeyboardHelp() || ui_->choosingAttachments() || ui_->pinned() || alert() ||
        companion_.dictation().phase() == OruDictation::Phase::authorizing)
        return;
    dismiss(true, false);
}

void QuickCompanion::keyboardHelpChanged(bool showing) {
    if (showing) return;
    QPointer<QuickCompanion> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->ui_->pinned() && self->panelVisible() && !self->panelKey()) self->dismiss(true, false);
    });
}

void QuickCompanion::installShortcutToggle(std::function<void()>& slot) {
    shortcutEarlier_ = slot;
    QPointer<QuickCompanion> self(this);
    slot = [self] {
        if (self) self->toggleFromShortcut();
    };
}

void QuickCompanion::toggleFromShortcut() {
    if (panelVisible() && panelKey() && !dismissing_ && !ui_->pulse()) {
        dismiss(true, true);
        return;
    }
    if (shortcutEarlier_) shortcutEarlier_();
    else show(false, false);
}

// ---- Selected text.

void QuickCompanion::captureSelectedText() {
    if (!primarySelectionReadable() || (!sourceWindow_ && !sourceLocalWindow_)) {
        companion_.setSelection(QString());
        showAlert(L10n::string(QStringLiteral("Use selected text")),
                  L10n::string(QStringLiteral("Select text in another app with an X11 session, then reopen Oru. "
                                              "You can also paste text into your question.")));
        return;
    }
    const auto noSelection = [this] {
        showAlert(L10n::string(QStringLiteral("No selected text available")),
                  L10n::string(QStringLiteral(
                      "Select text in another app before opening Oru, or paste it into your question.")));
    };
    // Our own selection is no other application's text.
    if (QGuiApplication::clipboard()->ownsSelection()) {
        noSelection();
        return;
    }
    const std::optional<QString> text = readPrimarySelection(std::chrono::seconds(1));
    if (!text || text->isEmpty()) {
        noSelection();
        return;
    }
    const QString kept = selectionCut(*text);
    pemmoInfo(logApp) << "selected text taken into the bar:" << kept;
    companion_.setSelection(kept);
}

void QuickCompanion::showAlert(const QString& title, const QString& message) {
    if (alert_) alert_->deleteLater();
    auto* box = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::Ok, panel_);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    box->setText(title);
    box->setWindowModality(panel_ ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->button(QMessageBox::Ok)->setText(literalText(L10n::string(QStringLiteral("OK"))));
    // Return and Esc answer it; its button draws no focus frame.
    box->button(QMessageBox::Ok)->setFocusPolicy(Qt::NoFocus);
    alert_ = box;
    box->open();
    // Qt 6.8's message box gives its default button the keyboard as it opens, whatever the
    // button's focus policy: the box itself takes it (it answers Return and Esc as well).
    box->setFocus(Qt::OtherFocusReason);
}

} // namespace pemmo
