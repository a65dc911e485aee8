#include "foundation/Announcer.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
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

// The announcement itself: a plain object whose accessible face carries the text.
class AnnouncementObject final : public QObject {
public:
    AnnouncementObject(QObject* speaker, QString text, int priority)
        : speaker_(speaker), text_(std::move(text)), priority_(priority) {}
    QObject* speaker() const { return speaker_; }
    const QString& text() const { return text_; }
    int priority() const { return priority_; }

private:
    QPointer<QObject> speaker_;
    QString text_;
    int priority_;
};

class AnnouncementAccessible final : public QAccessibleObject {
public:
    explicit AnnouncementAccessible(AnnouncementObject* object) : QAccessibleObject(object) {}
    AnnouncementObject* announcement() const { return static_cast<AnnouncementObject*>(object()); }
    QAccessibleInterface* parent() const override {
        QObject* speaker = announcement() ? announcement()->speaker() : nullptr;
        return QAccessible::queryAccessibleInterface(speaker ? speaker : QCoreApplication::instance());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name && t != QAccessible::Description) return QString();
        return announcement() ? announcement()->text() : QString();
    }
    QAccessible::Role role() const override {
        return announcement() && announcement()->priority() >= kAnnouncementPriorityHigh ? QAccessible::AlertMessage
                                                                                         : QAccessible::Notification;
    }
    QAccessible::State state() const override { return {}; }
};

// The one announcement in the tree; the next replaces it.
QPointer<AnnouncementObject> g_current;
constexpr int kAnnouncementLifetimeMs = 30000;

void post(QObject* element, const QString& text, int priority) {
    if (!element) return;
    pemmoDebug(logApp) << "announcement, priority" << priority << ":" << Private(text);
    if (g_current) delete g_current.data();
    auto* object = new AnnouncementObject(element, text, priority);
    object->setParent(QCoreApplication::instance());
    g_current = object;
    // Owned by the cache from here on; it goes when the object does.
    auto* face = new AnnouncementAccessible(object);
    QAccessible::registerAccessibleInterface(face);
    QAccessibleEvent shown(face, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    QTimer::singleShot(kAnnouncementLifetimeMs, object, &QObject::deleteLater);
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
