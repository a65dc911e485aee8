#include "ui/DeferredRefresh.h"

#include <QTimer>
#include <QWidget>

namespace pemmo {

DeferredRefresh::DeferredRefresh(QWidget* owner, std::function<void()> refresh)
    : owner_(owner), refresh_(std::move(refresh)) {}

void DeferredRefresh::schedule() {
    if (!owner_->isVisible()) {
        stale_ = true;
        return;
    }
    if (pending_) return;
    pending_ = true;
    // The owner is the timer's context: the call goes with it, and this lives as long as it.
    QTimer::singleShot(0, owner_, [this] {
        if (pending_) refresh_();
    });
}

bool DeferredRefresh::deferWhileHidden() {
    if (!everShown_ || owner_->isVisible()) return false;
    stale_ = true;
    return true;
}

void DeferredRefresh::shown() {
    everShown_ = true;
    if (stale_) refresh_();
}

void DeferredRefresh::begin() {
    pending_ = false;
    stale_ = false;
}

} // namespace pemmo
