#include "panel/DeferredRefresh.h"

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

void DeferredRefresh::shown() {
    if (stale_) refresh_();
}

void DeferredRefresh::begin() {
    pending_ = false;
    stale_ = false;
}

} // namespace pemmo
