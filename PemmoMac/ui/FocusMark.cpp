#include "ui/FocusMark.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>

#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::FocusMark {

namespace {

constexpr int kOutset = 3;      // how far the ring stands off the control
constexpr qreal kRing = 2.0;    // the ring's width
constexpr qreal kHalo = 1.0;    // the halo on either side of it

bool keepsItsOwnFocusLook(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           (widget->parentWidget() && qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()));
}

// The ring's corner radius: a capsule's for a short control, a card's for a tall one.
qreal markRadius(const QWidget* widget) {
    return std::min<qreal>(widget->height() / 2.0, 10.0) + kOutset;
}

class MarkOverlay final : public QWidget {
public:
    explicit MarkOverlay(QWidget* window) : QWidget(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusMark"));
    }
    void follow(QWidget* target) {
        target_ = target;
        place();
    }
    void place() {
        if (!target_ || !target_->isVisible()) {
            hide();
            return;
        }
        const QRect bounds(target_->mapTo(parentWidget(), QPoint(0, 0)), target_->size());
        setGeometry(bounds.adjusted(-kOutset - 2, -kOutset - 2, kOutset + 2, kOutset + 2));
        raise();
        show();
        update();
    }
    QWidget* target() const { return target_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!target_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        FocusMark::paint(p, QRectF(rect()).adjusted(kOutset + 2, kOutset + 2, -kOutset - 2, -kOutset - 2), markRadius(target_),
                         ViewEnvironment::of(target_));
    }

private:
    QPointer<QWidget> target_;
};

class Marker final : public QObject {
public:
    Marker() {
        qApp->installEventFilter(this);
        connect(&ViewEnvironment::application(), &ViewEnvironment::changed, this, [this] {
            if (overlay_) overlay_->update();
        });
    }
    QWidget* marked() const { return overlay_ && overlay_->isVisible() ? overlay_->target() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            keyboard_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            keyboard_ = false;
            if (overlay_ && overlay_->isVisible()) overlay_->hide();
            break;
        case QEvent::FocusIn: {
            if (!watched->isWidgetType()) break;
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            const bool byKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                    reason == Qt::ShortcutFocusReason || (reason == Qt::OtherFocusReason && keyboard_);
            auto* widget = static_cast<QWidget*>(watched);
            if (byKeyboard && !keepsItsOwnFocusLook(widget)) mark(widget);
            else unmark();
            break;
        }
        case QEvent::FocusOut:
            if (overlay_ && watched == overlay_->target()) unmark();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::Show:
            // The control, or a box it is laid out in (a scrolled column), moved.
            if (overlay_ && overlay_->target() && watched->isWidgetType() && watched != overlay_ &&
                (watched == overlay_->target() || static_cast<QWidget*>(watched)->isAncestorOf(overlay_->target())))
                overlay_->place();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void mark(QWidget* widget) {
        QWidget* window = widget->window();
        if (!overlay_ || overlay_->parentWidget() != window) {
            delete overlay_;
            overlay_ = new MarkOverlay(window);
        }
        overlay_->follow(widget);
    }
    void unmark() {
        if (overlay_) {
            overlay_->follow(nullptr);
        }
    }

    QPointer<MarkOverlay> overlay_;
    bool keyboard_ = false;
};

Marker* marker = nullptr;

} // namespace

void install() {
    if (marker) return;
    marker = new Marker;
    marker->setParent(qApp);
}

QWidget* markedWidget() {
    return marker ? marker->marked() : nullptr;
}

QColor ringColour(const ViewEnvironment& environment) {
    return Color::textPrimary().resolve(environment);
}

QColor haloColour(const ViewEnvironment& environment) {
    return Color::canvas().resolve(environment);
}

void paint(QPainter& painter, const QRectF& rect, qreal radius, const ViewEnvironment& environment) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = rect.adjusted(-kOutset + kRing / 2, -kOutset + kRing / 2, kOutset - kRing / 2, kOutset - kRing / 2);
    painter.setPen(QPen(haloColour(environment), kRing + 2 * kHalo));
    painter.drawRoundedRect(ring, radius - kRing / 2, radius - kRing / 2);
    painter.setPen(QPen(ringColour(environment), kRing));
    painter.drawRoundedRect(ring, radius - kRing / 2, radius - kRing / 2);
    painter.restore();
}

} // namespace pemmo::FocusMark
