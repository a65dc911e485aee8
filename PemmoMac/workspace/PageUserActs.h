#pragma once
// What the person at the keyboard did in a page, as far as the page's own requests need it: a page
// may send the user to the browser or the desktop, or save a file unasked, only right after the
// user clicked, typed or touched in it. Script alone (a timer, a loop, a frame) never counts.
//
// A user act is a mouse press, key press or touch on the view or any of its child widgets (the
// engine renders into a child it may replace; children are watched as they come), or one the web
// host saw in the page it shows in the view (a PageUserActEvent sent to the view: the page's
// window is the host's, so its input never passes our widgets). An act counts for kActWindow from
// when it happened. A page's move out of the application (takeLeave) uses up the act and may happen
// at most once per kLeaveInterval, so one click opens one link and a script loop opens none; a
// download saved unasked (takeDownload) uses up the act for downloads: one act, one download.
//
// Contract: main thread only; lives with the view's window. The clock is the window's (tests pass
// a manual one).
#include <QEvent>
#include <QObject>
#include <QtGlobal>
#include <QPointer>
#include <chrono>
#include <optional>

class QWidget;

namespace pemmo {

class Clock;

// An act of the person in a page that another process shows inside the view, `ago` before it was
// delivered.
class PageUserActEvent final : public QEvent {
public:
    explicit PageUserActEvent(std::chrono::milliseconds ago) : QEvent(eventType()), ago(ago) {}
    static QEvent::Type eventType();
    const std::chrono::milliseconds ago;
};

class PageUserActs final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kActWindow{5000};
    static constexpr std::chrono::milliseconds kLeaveInterval{1000};

    explicit PageUserActs(Clock& clock, QObject* parent = nullptr);

    // Watches `view` and its child widgets from now on.
    void watch(QWidget* view);
    // A user act happened `ago` before now (the event filter's, and tests').
    void noteAct(std::chrono::milliseconds ago = std::chrono::milliseconds(0));

    // The user acted in the page within kActWindow.
    bool actedRecently() const;
    // Whether the page may hand an address to the browser or the desktop now: after a user act
    // not used up yet, and a kLeaveInterval after the last one. A yes uses the act up.
    bool takeLeave();
    // Whether the page may save a file unasked now: after a user act no download used up yet.
    // A yes uses the act up, so one click saves one file (a page's later ones ask).
    bool takeDownload();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchTree(QWidget* widget);

    Clock& clock_;
    std::optional<std::chrono::milliseconds> lastAct_;
    std::optional<std::chrono::milliseconds> lastLeave_;
    quint64 acts_ = 0;              // acts noted so far
    quint64 downloadAct_ = 0;       // the act the last download unasked used up
};

} // namespace pemmo
