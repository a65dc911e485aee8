#include "ui/WindowFrameMemory.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/UserDefaults.h"

namespace pemmo {

namespace {

class FrameWatcher final : public QObject {
public:
    FrameWatcher(QWidget& window, UserDefaults& defaults, QString key)
        : QObject(&window), window_(window), defaults_(defaults), key_(std::move(key)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                if (window_.isVisible()) store();
                break;
            case QEvent::Hide:
                store();
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void store() { defaults_.set(key_, window_.saveGeometry()); }

    QWidget& window_;
    UserDefaults& defaults_;
    QString key_;
};

} // namespace

bool WindowFrameMemory::remember(QWidget& window, UserDefaults& defaults, const QString& key) {
    bool restored = false;
    if (const auto stored = defaults.data(key)) restored = window.restoreGeometry(*stored);
    new FrameWatcher(window, defaults, key);
    return restored;
}

void WindowFrameMemory::centreOnPrimaryScreen(QWidget& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

} // namespace pemmo
