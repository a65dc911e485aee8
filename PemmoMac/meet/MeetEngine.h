#pragma once
// The Meet stage host: the web application's meeting stage ("/mac/meet") in one visible web view
// (the Meet window shows it), the stage's latest state, whether it takes commands, and the
// commands themselves ("meet_command": fire-and-forget `send`, or `request`, answered by the
// page's "command_result" with the same "request_id").
//
// Contract: main thread only, no locks. The view (and with it the web engine) is made at the first
// load() or stageView(), never before. Conditions: not loaded; loading (commands queue, the 45 s
// watch runs; "meet_ready", or "ready" followed by 1.5 s without another, makes it ready); ready
// (commands go out at once). A page load that starts clears `ready`, so commands given around a
// reload wait for the new page rather than reach a page that cannot take them. A failed
// main-frame load clears `loaded` (the next load() starts again); an aborted one (a link the
// engine refused) is no failure and gives `ready` back.
// unload() and the end of the page's renderer answer every waiting request false and drop the
// queue; the renderer's end reloads at once. A request is answered exactly once: by its result,
// after 60 s (counted from the call, queue time included), or by unload/renderer end.
//
// Trust: page messages count only from this engine's own view on the web application's origin
// (scheme, host and port); media capture is granted only to that origin. Links leaving the web
// application, "open_url" and new windows open outside only as http or https (and mailto for
// links), and only right after a user act in the stage's view, at most once a second (userActs());
// anything else is dropped and logged.
//
// Deliveries go through `deliver` (the view's onState by default) and accepted page messages come
// in through receive(), so tests drive the engine without a browser. Timers run on the clock.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"
#include "meet/MeetState.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebBridgeMessage.h"

class QWidget;

namespace pemmo {

class PageUserActs;
class WebSessionHost;

class MeetEngine final : public QObject, public WebBridgeHandler {
    Q_OBJECT

public:
    static constexpr auto pagePath = "/mac/meet";
    static constexpr std::chrono::milliseconds readyTimeout{45'000};
    static constexpr std::chrono::milliseconds readyGrace{1'500};
    static constexpr std::chrono::milliseconds requestTimeout{60'000};

    // `host` must outlive the engine.
    explicit MeetEngine(WebSessionHost& host, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~MeetEngine() override;

    // ---- Published (changed() after any change; stateChanged() for every stage report).
    const MeetState& state() const { return state_; }
    bool ready() const { return ready_; }
    const std::optional<QString>& engineError() const { return engineError_; }
    // Why the web engine refused to start at the last load(), for the window's error view; none
    // once a stage view exists.
    const std::optional<QString>& engineRefusal() const { return engineRefusal_; }
    bool loaded() const { return loaded_; }
    int queuedCount() const { return int(pending_.size()); }
    // The stage's view once made; null before.
    QWidget* view() const;
    // The stage's view, made now if needed (null when the web engine cannot start).
    QWidget* stageView();
    // What the user does in the stage's view (watched from its making).
    PageUserActs& userActs() const { return *userActs_; }

    // ---- Hooks.
    // Every accepted page message the bridge parser reads. The application installs none: what
    // the stage reports that it needs (its state, readiness, answers, links) the engine handles
    // itself above, and the workspace's messages come through the workspace window.
    std::function<void(const WebBridgeMessage&)> onMessage;
    // Hands a command to the page (the view's onState by default).
    std::function<void(const QVariantMap&)> deliver;
    // Opens an address outside the application (the system's handler by default).
    std::function<void(const QUrl&)> openURL;
    // Makes the stage's view (the web engine's, with this engine's deciders and page events, by
    // default) and loads an address into it (the web engine by default).
    std::function<QWidget*()> makeView;
    std::function<void(const QUrl&)> navigate;

    // ---- Operations.
    void load();
    // "Try again" after a failed load: the next load() loads the page afresh.
    void forgetLoad() {
        loaded_ = false;
        ready_ = false;
    }
    void unload();
    // Answers every waiting request false now, as the engine's end would: for an owner about to
    // destroy the engine whose waiting coroutines must resume while the owner is still whole.
    void answerWaitingRequests() { answerAll(false); }
    // unload(), and the stage's view goes too (with it the page's engine process); the next
    // load() or stageView() makes a new one. For a stage nobody shows: a screen that holds the
    // view loses it.
    void releaseView();
    void send(const QString& action, const QVariantMap& args = {});
    QCoro::Task<bool> request(QString action, QVariantMap args = {});
    // Delivers a complete command now when ready, else queues it.
    void post(const QVariantMap& command);

    // ---- The receiving half.
    void didReceiveScriptMessage(const JSONValue& body, QWidget* view, const QUrl& viewURL) override;
    // A page message already accepted (own view, app origin).
    void receive(const JSONValue& body);
    // Whether a page of `origin` may capture (camera, microphone, screen).
    bool allowsMedia(const QUrl& origin) const;
    // Whether the stage may go to `url`; outside addresses may open in the browser instead.
    bool allowsNavigation(const QUrl& url);
    // The view's page events.
    void pageLoadStarted();
    void pageLoadAborted();
    void pageLoadFailed(const QString& error);
    void rendererEnded();
    void newWindowRequested(const QUrl& url);

Q_SIGNALS:
    void changed();
    void stateChanged();

private:
    struct Waiting;

    QCoro::Task<void> loadPage(int generation);
    QWidget* makeWebView();
    void markReady(const QString& reason);
    void answer(const QString& requestId, bool ok);
    void answerAll(bool ok);
    void openOutside(const QUrl& url, bool allowMail);
    void startTimer(CancellationToken& slot, std::chrono::milliseconds after, std::function<void()> fire);

    WebSessionHost& host_;
    Clock& clock_;
    PageUserActs* userActs_;
    QPointer<QWidget> view_;
    MeetState state_;
    bool ready_ = false;
    bool loaded_ = false;
    // `ready` was cleared by a page load that has not come to anything yet: an aborted one gives
    // it back (the page never went away).
    bool readyHeldByLoad_ = false;
    int loadGeneration_ = 0;
    std::optional<QString> engineError_;
    std::optional<QString> engineRefusal_;
    QList<QVariantMap> pending_;
    CancellationToken readyTimer_;
    CancellationToken graceTimer_;
    QHash<QString, std::shared_ptr<Waiting>> waiting_;
};

} // namespace pemmo
