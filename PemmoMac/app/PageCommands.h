#pragma once
// What the application does with the messages of its hosted pages: the workspace windows pause,
// stop or bookmark the capture, open links, report a Meet running inside the page, and send
// commands (take the media devices for that Meet, dial a number, drive the phone engine), which
// are answered with {"type": "command_result", "request_id", "ok"}; the hidden phone page's
// results and call frames are relayed to every workspace window; a changed call posts or withdraws
// its notification. A request that clashes with what the user is busy with is refused, and that
// activity is brought forward (revealBusy) instead.
//
// Trust: a workspace message counts only when the view it came through showed a page of the web
// application's own origin (scheme, host and port) when it arrived; anything else is dropped and
// logged. A link a page hands out leaves for the browser only as http, https or mailto; any other
// scheme is dropped and its scheme logged.
//
// Data changes are merged: a page may report hundreds a second, and each refresh costs the
// service several requests. One refresh runs at a time; changes reported meanwhile make one more
// refresh after it (with the last event named), however many they are, started no sooner than
// kRefreshSpacing after the one before began (on the application's clock).
//
// The Meet flags and the pending dial are the routing's (AppRouting); this class only moves them.
// The workspace windows are reached through the status indicators' `postToWorkspaceWindows` (every
// window, the primary first) and `showMeetPage` below, set where those windows are made.
//
// Main thread only; lives as long as the application state, which it reaches by reference.
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"

namespace pemmo {

class AmbientNotifier;
class AppState;
class NotificationPoster;
struct CallState;
struct WebBridgeMessage;

class PageCommands final : public QObject {
    Q_OBJECT

public:
    explicit PageCommands(AppState& app, QObject* parent = nullptr);
    ~PageCommands() override;

    // ---- Set at wiring time.
    // Brings forward the workspace window whose page runs a Meet; false when none does.
    std::function<bool()> showMeetPage;
    // The refresh of the popover's data after a page changed something (companion, day, feed,
    // glance, the customer shown and the selected task); awaited, so that refreshes never overlap.
    std::function<QCoro::Task<void>()> refreshAfterPageChange;
    // Where call notifications go (the realtime channels' notifier and poster by default).
    AmbientNotifier* notifier = nullptr;
    NotificationPoster* poster = nullptr;

    // ---- Messages.
    // A message from a workspace window whose view showed `origin` when the message arrived.
    void handleWorkspaceMessage(const WebBridgeMessage& message, const QUrl& origin);
    // A message from the phone engine's page (already checked by the engine).
    void handlePhoneEngineMessage(const WebBridgeMessage& message);
    void handlePageCommand(const JSONValue& payload);
    void handleDataChanged(const JSONValue& payload);

    // ---- Events.
    // The phone engine's call changed from `before` to `now`.
    void callChanged(const CallState& before, const CallState& now);
    // A workspace page finished loading.
    void workspaceReady();
    // The native Meet window's engine became active or inactive.
    void meetActiveChanged(bool active);
    // Opens `path` of the web application in the workspace window with one query item.
    void openLinkedPage(const QString& path, const QString& key, const QString& value);
    // Brings forward whatever keeps the user busy: the Meet window, the page running a Meet, the
    // meeting panel, or the phone.
    void revealBusy();

    // {"type": "command_result", "request_id", "ok"}.
    static QVariantMap commandResult(const QString& requestId, bool ok);

    static constexpr std::chrono::milliseconds kRefreshSpacing{2000};

    // A merged refresh is running.
    bool refreshing() const { return refreshing_; }

private:
    QCoro::Task<void> runRefreshes();
    void postToWorkspaceWindows(const QVariantMap& message);
    void postLastCallFrame();
    // A capture, a call, a pending dial or a Meet.
    bool busyForPage() const;

    AppState& app_;
    bool refreshing_ = false;
    bool refreshPending_ = false;
    std::optional<QString> pendingEventId_;
};

} // namespace pemmo
