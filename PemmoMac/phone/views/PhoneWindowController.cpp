#include "phone/views/PhoneWindowController.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/L10n.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "phone/views/PhoneView.h"
#include "workspace/PageUserActs.h"
#include "platform/UserDefaults.h"
#include "ui/HiddenWindows.h"
#include "ui/LocalizedRoot.h"
#include "ui/PresentWindow.h"
#include "ui/ReadingPreferences.h"
#include "ui/WindowFrameMemory.h"

namespace pemmo {

PhoneWindowController::PhoneWindowController(PhoneController& controller, LanguageService& languages, ThemeStore& theme,
                                             UserDefaults& defaults, QObject* parent)
    : QObject(parent) {
    // Above other windows, with the usual title bar buttons but no maximize.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                         Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    window->setObjectName(kAutosaveName);
    window->setWindowTitle(L10n::string(QStringLiteral("Pemmo Phone")));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LocalizedRoot(languages, theme, ReadingPreferences::shared(), [this, &controller]() -> QWidget* {
        view_ = new PhoneView(controller);
        return view_;
    }, window.get()));
    window->setMinimumSize(kMinimumSize);
    window->setMaximumSize(kMaximumSize);
    window->resize(kInitialSize);
    WindowFrameMemory::centreOnPrimaryScreen(*window);
    WindowFrameMemory::remember(*window, defaults, frameKey());
    window_ = std::move(window);
    releaseWhenHidden(*window_);
    // A closed phone window lets the engine's page go once the phone is idle.
    window_->installEventFilter(this);
    engine_ = &controller.engine();
    // The engine's page is never shown: the user's acts in this window are the page's.
    engine_->userActs().watch(window_.get());
}

bool PhoneWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::Hide && engine_) {
        QPointer<QWidget> window(window_.get());
        engine_->releaseWhenIdle([window] { return window && window->isVisible(); });
    }
    return QObject::eventFilter(watched, event);
}

PhoneWindowController::~PhoneWindowController() = default;

QString PhoneWindowController::frameKey() {
    return QStringLiteral("pemmo.windowFrame.") + kAutosaveName;
}

QWidget* PhoneWindowController::window() const {
    return window_.get();
}

PhoneView* PhoneWindowController::view() const {
    return view_;
}

void PhoneWindowController::show() {
    presentWindow(*window_);
}

} // namespace pemmo
