#include "meet/views/MeetWindowController.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/L10n.h"
#include "meet/MeetEngine.h"
#include "platform/UserDefaults.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetLobbyView.h"
#include "meet/views/MeetView.h"
#include "ui/AbovePages.h"
#include "ui/LocalizedRoot.h"
#include "ui/PemmoConfirm.h"
#include "ui/PresentWindow.h"
#include "ui/ReadingPreferences.h"
#include "ui/HiddenWindows.h"
#include "ui/WindowFrameMemory.h"

namespace pemmo {

namespace {

// Asks its owner before closing.
class MeetWindow final : public QWidget {
public:
    explicit MeetWindow(std::function<void()> shouldClose)
        : QWidget(nullptr, Qt::Window), shouldClose_(std::move(shouldClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (shouldClose_) shouldClose_();
    }

private:
    std::function<void()> shouldClose_;
};

} // namespace

// ---- MeetStageView

MeetStageView::MeetStageView(MeetEngine& engine, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* stage = engine.stageView()) {
        stage_ = stage;
        layout->addWidget(stage);
        stage->show();
    }
}

MeetStageView::~MeetStageView() {
    // The page belongs to the engine and outlives this view; a screen that took it over since
    // keeps it.
    if (stage_ && stage_->parentWidget() == this) {
        stage_->hide();
        stage_->setParent(nullptr);
    }
}

void MeetStageView::paintEvent(QPaintEvent*) {
    // The dark canvas that shows while the page draws.
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.043f, 0.059f, 0.082f));
}

// ---- MeetWindowRoot

MeetWindowRoot::MeetWindowRoot(MeetController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("MeetWindowRoot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new MeetView(controller, this);
    layout->addWidget(view_, 1);
    overlay_ = confirmOverlay(this);
    // Over the stage's page, which the web host may show in a window of its own.
    markAbovePages(overlay_);
    // The overlay answers on its own; the holder follows once its card is gone.
    overlay_->installEventFilter(this);
    wasActive_ = controller.engine().state().isActive();
    connect(&controller.confirm(), &MeetCloseConfirm::changed, this, &MeetWindowRoot::confirmChanged);
    connect(&controller, &MeetController::changed, this, &MeetWindowRoot::refresh);
    refresh();
    confirmChanged();
}

bool MeetWindowRoot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == overlay_ && event->type() == QEvent::ChildRemoved && !overlay_->request() &&
        controller_.confirm().request())
        controller_.confirm().setRequest(std::nullopt);
    return QWidget::eventFilter(watched, event);
}

void MeetWindowRoot::confirmChanged() {
    const auto& wanted = controller_.confirm().request();
    const auto& shown = overlay_->request();
    if (wanted.has_value() == shown.has_value() && (!wanted || wanted->id == shown->id)) return;
    overlay_->setRequest(wanted);
}

void MeetWindowRoot::refresh() {
    const std::optional<QString>& refusal = controller_.engine().engineRefusal();
    if (refusal && !engineErrorView_) {
        engineErrorView_ = new PageLoadErrorView(*refusal, [this] { controller_.engine().load(); }, this);
        engineErrorView_->setObjectName(QStringLiteral("meetEngineError"));
        static_cast<QVBoxLayout*>(layout())->addWidget(engineErrorView_, 1);
    } else if (!refusal && engineErrorView_) {
        delete engineErrorView_.data();
    }
    view_->setVisible(!engineErrorView_);
    const bool active = controller_.engine().state().isActive();
    // A Meet that ended under a confirmation takes the confirmation with it.
    if (wasActive_ && !active && controller_.confirm().request()) controller_.confirm().setRequest(std::nullopt);
    wasActive_ = active;
}

MeetStageView* MeetWindowRoot::stageView() const {
    if (MeetLobbyView* lobby = view_->lobby()) return lobby->stageView();
    if (MeetCallView* call = view_->call()) return call->stageView();
    return nullptr;
}

QLabel* MeetWindowRoot::noticeLabel() const {
    return view_->bannerText();
}

// ---- MeetWindowController

MeetWindowController::MeetWindowController(MeetController& controller, LanguageService& languages, ThemeStore& theme,
                                           UserDefaults& defaults, QObject* parent)
    : QObject(parent), controller_(controller) {
    QPointer<MeetWindowController> self(this);
    auto window = std::make_unique<MeetWindow>([self] {
        if (self) self->windowShouldClose();
    });
    window->setObjectName(kAutosaveName);
    window->setWindowTitle(L10n::string(QStringLiteral("Pemmo Meet")));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LocalizedRoot(languages, theme, ReadingPreferences::shared(), [this, &controller]() -> QWidget* {
        root_ = new MeetWindowRoot(controller);
        return root_;
    }, window.get()));
    window->setMinimumSize(kMinimumSize);
    window->resize(kInitialSize);
    placed_ = WindowFrameMemory::remember(*window, defaults, frameKey());
    releaseWhenHidden(*window);
    window_ = std::move(window);
}

MeetWindowController::~MeetWindowController() = default;

QString MeetWindowController::frameKey() {
    return QStringLiteral("pemmo.windowFrame.") + kAutosaveName;
}

QWidget* MeetWindowController::window() const {
    return window_.get();
}

bool MeetWindowController::isVisible() const {
    return window_->isVisible();
}

void MeetWindowController::show() {
    if (!placed_) {
        // No stored frame: centred on the primary screen's usable area.
        WindowFrameMemory::centreOnPrimaryScreen(*window_);
        placed_ = true;
    }
    const bool wasVisible = window_->isVisible();
    if (showDockIcon) showDockIcon();
    presentWindow(*window_);
    if (!wasVisible) {
        // A window that comes up fresh has no field focused (typing focus is never stolen from a
        // window already up).
        QPointer<QWidget> window = window_.get();
        QTimer::singleShot(0, window, [window] {
            if (window && window->focusWidget() && !window->focusWidget()->inherits("QLineEdit") &&
                !window->focusWidget()->inherits("QTextEdit"))
                window->focusWidget()->clearFocus();
        });
    }
}

void MeetWindowController::orderOut() {
    window_->hide();
    if (updateDockPolicy) updateDockPolicy();
    controller_.releaseStageWhenIdle();
}

void MeetWindowController::windowShouldClose() {
    if (controller_.engine().state().isActive()) {
        QPointer<MeetWindowController> self(this);
        controller_.confirmLeave(true, [self] {
            if (self) self->orderOut();
        });
        return;
    }
    if (controller_.phase().kind == MeetPhase::Kind::lobby) controller_.cancelLobby();
    else controller_.abandonJoin();
    orderOut();
}

} // namespace pemmo
