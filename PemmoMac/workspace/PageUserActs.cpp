#include "workspace/PageUserActs.h"

#include <QChildEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

#include "platform/Clock.h"

namespace pemmo {

QEvent::Type PageUserActEvent::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

PageUserActs::PageUserActs(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

void PageUserActs::watch(QWidget* view) {
    if (view) watchTree(view);
}

void PageUserActs::watchTree(QWidget* widget) {
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) watchTree(child);
}

void PageUserActs::noteAct(std::chrono::milliseconds ago) {
    lastAct_ = clock_.monotonic() - std::max(ago, std::chrono::milliseconds(0));
    ++acts_;
}

bool PageUserActs::actedRecently() const {
    return lastAct_ && clock_.monotonic() - *lastAct_ < kActWindow;
}

bool PageUserActs::takeLeave() {
    if (!actedRecently()) return false;
    const std::chrono::milliseconds now = clock_.monotonic();
    if (lastLeave_ && (now - *lastLeave_ < kLeaveInterval || *lastLeave_ >= *lastAct_)) return false;
    lastLeave_ = now;
    return true;
}

bool PageUserActs::takeDownload() {
    if (!actedRecently() || downloadAct_ == acts_) return false;
    downloadAct_ = acts_;
    return true;
}

bool PageUserActs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == PageUserActEvent::eventType()) {
        noteAct(static_cast<const PageUserActEvent*>(event)->ago);
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // A key held down repeats: only a fresh press counts.
        if (event->type() != QEvent::KeyPress || !static_cast<const QKeyEvent*>(event)->isAutoRepeat()) noteAct();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) watchTree(child);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pemmo
