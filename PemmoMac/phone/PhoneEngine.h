#pragma once
// The hosted phone engine: the web application's dialer page ("/mac/dialer") in a web view of its
// own that is never shown. The page owns the line and the call; it reports them with "call_state"
// frames and answers commands. This class loads the page, hears it, talks to it, and keeps what
// the rest of the application reads: the snapshot, the short call state, the last frame, the
// activity message to replay after a reload, and the one dial waiting for the page to be ready.
//
// Contract: main thread only. The view (and with it the web engine) is made at the first load(),
// never before: an application that never phones never starts the engine. Deliveries go through
// `deliver` (the view by default) and page messages come in through receive(), so tests drive the
// engine without a browser. Timers run on the injected clock: 15 s for the page to say "ready"
// after a load, 40 s for the answer to a request, 30 s for a dial to reach a ready page.
//
// Trust: a post counts only from this engine's own view on the web application's origin
// (scheme, host and port). The page may capture audio only on that origin; its links and
// "open_url" leave for the browser only as http or https, and only right after a user act in the
// phone window (its window watches itself into userActs()), at most once a second: the page is
// never shown, so a script alone never sends the user anywhere.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "foundation/JSONValue.h"
#include "phone/PhoneSnapshot.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "workspace/WebBridgeHandler.h"
#include "workspace/WebBridgeMessage.h"

class QWidget;

namespace pemmo {

class PageUserActs;
class WebSessionHost;

class PhoneEngine final : public QObject, public WebBridgeHandler {
    Q_OBJECT

public:
    static constexpr auto pagePath = "/mac/dialer";
    static constexpr std::chrono::milliseconds readyTimeout{15'000};
    static constexpr std::chrono::milliseconds requestTimeout{40'000};
    static constexpr std::chrono::milliseconds dialTimeout{30'000};

    // `host` must outlive the engine.
    explicit PhoneEngine(WebSessionHost& host, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~PhoneEngine() override;

    // ---- Published (changed() after a change).
    const PhoneSnapshot& snapshot() const { return snapshot_; }
    const CallState& call() const { return call_; }
    bool ready() const { return ready_; }
    const std::optional<QString>& engineError() const { return engineError_; }
    bool loaded() const { return loaded_; }
    // The last "call_state" frame, whole.
    const JSONValue& lastFrame() const { return lastFrame_; }
    // The last activity message posted (replayed when the page reports ready).
    const std::optional<QVariantMap>& activity() const { return activity_; }
    // The dial intent waiting for the page, if any.
    const std::optional<QVariantMap>& pendingDial() const { return pendingDial_; }
    // The hidden view once made.
    QWidget* view() const;
    // What the user does in the phone: the window that shows the phone watches itself here.
    PageUserActs& userActs() const { return *userActs_; }

    // ---- Hooks (set at wiring time).
    // Every accepted page message, after the engine acted on it.
    std::function<void(const WebBridgeMessage&)> onMessage;
    // The call state changed: new, previous.
    std::function<void(const CallState&, const CallState&)> onCallChanged;
    // A dial gave up before it reached the page.
    std::function<void()> onDialAbandoned;
    // Hands a dictionary to the page (the view's onState by default).
    std::function<void(const QVariantMap&)> deliver;
    // When set, stands in for making the view and loading the page (tests drive the engine
    // through deliver/receive without a browser).
    std::function<void()> pageLoader;
    // Opens an address outside the application (the browser by default).
    std::function<void(const QUrl&)> openURL;

    // ---- Operations.
    // Makes the view on first use, then loads the page unless loaded.
    void load();
    // Drops the view and everything the page reported; pending requests answer false and a
    // pending dial is dropped.
    void unload();
    // The phone window hid (or the workspace's pages, which warmed it, went): `grace` later the
    // page goes (unload()), and with it the engine's process for it, unless the phone is in use
    // by then: `windowShown` says the window is back, a call is on the line or waits to be
    // logged, a dial waits, or calls ring on this computer (the page must stay to ring). The next
    // load() brings it back.
    static constexpr std::chrono::milliseconds kReleaseGrace{10000};
    void releaseWhenIdle(std::function<bool()> windowShown, std::chrono::milliseconds grace = kReleaseGrace);
    // Whether the phone is in use beyond its window (see releaseWhenIdle).
    bool inUse() const;
    void post(const QVariantMap& message);
    // Keeps `message` as the activity and posts it.
    void postActivity(const QVariantMap& message);
    // {"type": "phone_command", "action", "value"?}, not awaited.
    void send(const QString& action, const std::optional<JSONValue>& value = std::nullopt);
    // The same with a fresh "request_id"; the page's "ok" for it, false when not ready or after
    // 40 s without an answer.
    QCoro::Task<bool> request(QString action, std::optional<JSONValue> value = std::nullopt);
    // Places a call once the page is ready (see above). An empty number does nothing.
    void dial(const QString& number, const std::optional<QString>& name, const QVariantMap& context);

    // ---- The receiving half.
    // A page post already accepted (own view, app origin): parsed and acted on.
    void receive(const JSONValue& body);
    void didReceiveScriptMessage(const JSONValue& body, QWidget* view, const QUrl& viewURL) override;
    // Whether the page of `origin` may capture `feature` ("audio", "video", "audio_video").
    bool allowsMedia(const QUrl& origin, const QString& feature) const;
    // Whether the hidden view may go to `url`; other http(s) addresses open in the browser.
    bool allowsNavigation(const QUrl& url);

Q_SIGNALS:
    void changed();

private:
    struct PendingRequest;

    QCoro::Task<void> loadPage(int generation);
    void handle(const WebBridgeMessage& message);
    void applyFrame(const JSONValue& frame);
    void becameReady();
    void flushDial();
    void answer(const QString& requestId, bool ok);
    void startTimer(CancellationToken& slot, std::chrono::milliseconds after, std::function<void()> fire);
    void setCall(CallState next);
    // Hands `url` to openURL when the user just acted in the phone (see Trust).
    void leaveFor(const QUrl& url);

    WebSessionHost& host_;
    Clock& clock_;
    QPointer<QWidget> view_;
    PageUserActs* userActs_;
    PhoneSnapshot snapshot_;
    CallState call_;
    bool ready_ = false;
    bool loaded_ = false;
    int loadGeneration_ = 0;
    std::optional<QString> engineError_;
    JSONValue lastFrame_;
    std::optional<QVariantMap> activity_;
    std::optional<QVariantMap> pendingDial_;
    CancellationToken readyTimer_;
    CancellationToken dialTimer_;
    CancellationToken releaseTimer_;
    QHash<QString, std::shared_ptr<PendingRequest>> requests_;
};

} // namespace pemmo
