#include "meet/views/MeetPopover.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace pemmo::meetui {

namespace {

constexpr int kGap = 6;

// Tells the owner, once, that its pop-up went away.
class HideWatch final : public QObject {
public:
    HideWatch(QWidget* popup, QWidget* owner, std::function<void()> onHidden)
        : QObject(popup), owner_(owner), onHidden_(std::move(onHidden)) {
        setObjectName(QStringLiteral("hideWatch"));
        popup->installEventFilter(this);
    }
    void disarm() { onHidden_ = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && onHidden_) {
            auto done = std::move(onHidden_);
            onHidden_ = nullptr;
            QMetaObject::invokeMethod(
                owner_.data(), [owner = owner_, done = std::move(done)] {
                    if (owner) done();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> owner_;
    std::function<void()> onHidden_;
};

} // namespace

QWidget* openPopover(QWidget* owner, QWidget* anchor, QWidget* content, QSize size, PopoverEdge edge,
                     std::function<void()> onHidden) {
    auto* popup = new QWidget(owner, Qt::Popup);
    popup->setObjectName(content->objectName() + QStringLiteral("Popover"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(popup);
    layout->addWidget(content);
    if (size.height() <= 0) size.setHeight(popup->sizeHint().height());
    popup->resize(size);
    QWidget* at = anchor ? anchor : owner;
    const int y = edge == PopoverEdge::below ? at->height() + kGap : -kGap - size.height();
    QPoint origin = at->mapToGlobal(QPoint(at->width() / 2 - size.width() / 2, y));
    if (QScreen* screen = at->screen()) {
        const QRect room = screen->availableGeometry();
        origin.setX(std::clamp(origin.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        origin.setY(std::clamp(origin.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    popup->move(origin);
    new HideWatch(popup, owner, std::move(onHidden));
    popup->show();
    return popup;
}

void closePopover(QWidget* popup) {
    if (!popup) return;
    for (QObject* child : popup->children())
        if (auto* watch = dynamic_cast<HideWatch*>(child)) watch->disarm();
    popup->hide();
    popup->deleteLater();
}

} // namespace pemmo::meetui
