#include "foundation/Announcer.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QWindow>
#include <atomic>
#include <mutex>

#include "foundation/Logging.h"
#include "platform/Async.h"

namespace pemmo {
namespace {

// -1: ask the toolkit; 0 or 1: a test's answer.
std::atomic<int> g_activeOverride{-1};

std::mutex g_posterMutex;
std::function<void(QObject*, const QString&, int)> g_poster;

bool screenReaderActive() {
    const int forced = g_activeOverride.load();
    if (forced >= 0) return forced == 1;
    return QAccessible::isActive();
}

// The element that speaks: the focused window, else the first visible top-level window, else the
// application object.
QObject* speakingElement() {
    if (QWindow* focused = QGuiApplication::focusWindow()) return focused;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible()) return window;
    }
    return QCoreApplication::instance();
}

void post(QObject* element, const QString& text, int priority) {
    if (!element) return;
    pemmoDebug(logApp) << "announcement, priority" << priority << ":" << Private(text);
    QAccessibleEvent event(element, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void announce(const QString& text, bool highPriority) {
    if (text.isEmpty()) return;
    if (!screenReaderActive()) return;
    const int priority = highPriority ? kAnnouncementPriorityHigh : kAnnouncementPriorityMedium;
    postToMain([text, priority] {
        QObject* element = speakingElement();
        std::function<void(QObject*, const QString&, int)> poster;
        {
            std::lock_guard lock(g_posterMutex);
            poster = g_poster;
        }
        if (poster) poster(element, text, priority);
        else post(element, text, priority);
    });
}

namespace announcer {

void setScreenReaderActiveForTesting(std::optional<bool> active) {
    g_activeOverride.store(active ? (*active ? 1 : 0) : -1);
}

void setPosterForTesting(std::function<void(QObject*, const QString&, int)> poster) {
    std::lock_guard lock(g_posterMutex);
    g_poster = std::move(poster);
}

} // namespace announcer
} // namespace pemmo
