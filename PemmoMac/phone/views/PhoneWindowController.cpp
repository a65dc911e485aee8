#include "phone/views/PhoneWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "foundation/L10n.h"
#include "phone/views/PhoneView.h"
#include "platform/UserDefaults.h"
#include "ui/LocalizedRoot.h"
#include "ui/ReadingPreferences.h"

namespace pemmo {

namespace {

// The window stores its frame whenever the user moves or resizes it, and when it hides.
class PhoneWindow final : public QWidget {
public:
    explicit PhoneWindow(UserDefaults& defaults)
        : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
          defaults_(defaults) {}

protected:
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (isVisible()) save();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (isVisible()) save();
    }
    void hideEvent(QHideEvent* event) override {
        save();
        QWidget::hideEvent(event);
    }

private:
    void save() { defaults_.set(PhoneWindowController::frameKey(), saveGeometry()); }
    UserDefaults& defaults_;
};

} // namespace

PhoneWindowController::PhoneWindowController(PhoneController& controller, LanguageService& languages, ThemeStore& theme,
                                             UserDefaults& defaults, QObject* parent)
    : QObject(parent) {
    auto window = std::make_unique<PhoneWindow>(defaults);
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
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), kInitialSize);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    if (const auto stored = defaults.data(frameKey())) window->restoreGeometry(*stored);
    window_ = std::move(window);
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
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace pemmo
