#pragma once
// Where a link into the web application opens: in a native surface (a work item or the
// assistant in the bar, the task list, a meeting's review), in the workspace window at the
// link's path, or outside the application. Also the three small actions the popover and the
// notification answers share: opening a calendar event in the workspace window, choosing how an
// event is captured and joining it, and marking an inbox notification read.
//
// A link's scheme decides first. Only links without a scheme (a path) and http(s) links are pages
// of the web application; "mailto:" goes to the desktop's mail handler, "tel:" and "pemmo:" are
// the application's own (the dial pad, never a call placed; the companion links), and every other
// scheme ("javascript:", "file:", ...) is dropped with its scheme logged. Whatever is handed to
// the desktop is http, https or mailto, nothing else.
//
// Main thread only; owned by the application state. The read marks run as tasks tied to the
// workspace companion and report nothing: the inbox reload that follows shows the service's truth.
#include <QObject>
#include <QString>

class QUrl;

namespace pemmo {

class AppState;
struct CalendarEvent;

class DeepLinks final : public QObject {
    Q_OBJECT

public:
    explicit DeepLinks(AppState& app, QObject* parent = nullptr);

    void openDeepLink(const QUrl& url);
    // The event's meeting page in the workspace window, live when it is the meeting being recorded.
    void openEventInWorkspace(const CalendarEvent& event);
    // Stores the choice as the default capture method before joining: the notetaker (with the
    // meeting link opened) or a capture on this computer.
    void setCaptureMethod(const CalendarEvent& event, bool notetaker);
    // A notification the companion's inbox lists: its keyed job "read-<id>".
    void markKnownNotificationRead(const QString& id);
    // One it does not list: the service is told, then the inbox reloads whatever the answer.
    void markUnknownNotificationRead(const QString& id);
    // The routing's inbox answers: marking read, and opening an item's page (a notification
    // whose link leads nowhere opens the inbox in the popover).
    void markNotificationRead(const QString& id);
    void openNotification(const QString& id, const QString& url);
    // Hands `url` to the desktop when its scheme is http, https or mailto; logs and drops others.
    void openWithSystem(const QUrl& url);

private:
    AppState& app_;
};

} // namespace pemmo
