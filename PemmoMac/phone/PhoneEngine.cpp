#include "phone/PhoneEngine.h"

#include <QDesktopServices>
#include <QJsonValue>
#include <QUuid>
#include <QWidget>

#include "foundation/L10n.h"
#include "platform/Log.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/PageUserActs.h"
#include "workspace/WebBridge.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"

namespace pemmo {

struct PhoneEngine::PendingRequest {
    AsyncEvent event;
    bool ok = false;
    CancellationToken timer;
};

namespace {

QVariant phoneVariant(const JSONValue& value) {
    return value.anyValue().toVariant();
}

QString phoneUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

PhoneEngine::PhoneEngine(WebSessionHost& host, Clock& clock, QObject* parent)
    : QObject(parent), host_(host), clock_(clock), userActs_(new PageUserActs(clock, this)) {
    deliver = [this](const QVariantMap& message) {
        if (view_) CockpitWindowController::deliver(view_.data(), message, host_);
    };
    openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

QWidget* PhoneEngine::view() const {
    return view_.data();
}

PhoneEngine::~PhoneEngine() {
    readyTimer_.cancel();
    dialTimer_.cancel();
    const auto pending = std::exchange(requests_, {});
    for (const auto& request : pending) {
        request->timer.cancel();
        request->event.set();
    }
    delete view_.data();
}

void PhoneEngine::startTimer(CancellationToken& slot, std::chrono::milliseconds after, std::function<void()> fire) {
    slot.cancel();
    slot = CancellationToken();
    fireAfter(this, clock_, after, slot, std::move(fire), "phone engine timer");
}

bool PhoneEngine::inUse() const {
    return snapshot_.state != QLatin1String("idle") || !snapshot_.pendingWrapUp.isNull() || pendingDial_ ||
           (snapshot_.ringsForMe && snapshot_.registered);
}

void PhoneEngine::releaseWhenIdle(std::function<bool()> windowShown, std::chrono::milliseconds grace) {
    startTimer(releaseTimer_, grace, [this, windowShown = std::move(windowShown)] {
        if (!loaded_ || (windowShown && windowShown()) || inUse()) return;
        pemmoInfo(logApp) << "phone window closed and the phone idle: the engine page goes";
        unload();
    });
}

void PhoneEngine::load() {
    if (pageLoader) {
        if (loaded_) return;
        loaded_ = true;
        engineError_.reset();
        pageLoader();
        return;
    }
    if (!view_) {
        QWidget* view = CockpitWindowController::makeWebView(this, QString::fromLatin1(kDialerHandlerName), host_);
        if (!view) {
            engineError_ = WebSessionHost::engineProblem().value_or(L10n::string(QStringLiteral("The phone could not start.")));
            Q_EMIT changed();
            return;
        }
        view_ = view;
        // Never shown: the page runs the line in the background.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(400, 600);
        if (WebEngineBackend* engine = host_.engine()) {
            QPointer<PhoneEngine> self(this);
            engine->setMediaDecider(view, [self](const QUrl& origin, const QString& feature) {
                return self && self->allowsMedia(origin, feature);
            });
            engine->setNavigationDecider(view, [self](const QUrl& url) { return self && self->allowsNavigation(url); });
            // A page that cannot load (an engine that cannot serve it included) says why in the
            // window, with its Try again, rather than leaving the phone waiting for it.
            WebEngineBackend::PageEvents events;
            events.loadFailed = [self](const QUrl&, const QString& error) {
                if (!self || !self->loaded_ || self->ready_) return;
                pemmoWarning(logApp) << "phone page did not load";
                self->readyTimer_.cancel();
                self->loaded_ = false;
                self->engineError_ = error.isEmpty() ? L10n::string(QStringLiteral("The phone could not start.")) : error;
                Q_EMIT self->changed();
            };
            engine->setPageEvents(view, std::move(events));
        }
    }
    if (loaded_) return;
    loaded_ = true;
    engineError_.reset();
    startTimer(readyTimer_, readyTimeout, [this] {
        if (ready_) return;
        pemmoWarning(logApp) << "phone page did not report ready";
        engineError_ = L10n::string(QStringLiteral("The phone did not start. Try again in a moment."));
        Q_EMIT changed();
    });
    Q_EMIT changed();
    spawn(this, loadPage(++loadGeneration_), "phone page load");
}

QCoro::Task<void> PhoneEngine::loadPage(int generation) {
    auto guard = guardOf(this);
    QList<std::pair<QString, QString>> query{{QStringLiteral("embedded"), QStringLiteral("mac")}};
    const std::optional<QUrl> url = co_await host_.load(QString::fromLatin1(pagePath), query);
    if (!guard || generation != loadGeneration_ || !loaded_ || !view_) co_return;
    if (!url) {
        engineError_ = L10n::string(QStringLiteral("The phone could not start."));
        Q_EMIT changed();
        co_return;
    }
    if (WebEngineBackend* engine = host_.engine()) engine->load(view_.data(), *url);
}

void PhoneEngine::unload() {
    ++loadGeneration_;
    readyTimer_.cancel();
    dialTimer_.cancel();
    pendingDial_.reset();
    const auto pending = std::exchange(requests_, {});
    for (const auto& request : pending) {
        request->timer.cancel();
        request->ok = false;
        request->event.set();
    }
    if (view_) {
        CockpitWindowController::removeHandler(view_.data(), QString::fromLatin1(kDialerHandlerName), host_);
        // At once: the session's profile may be retired right after, and must not outlive a page.
        delete view_.data();
        view_.clear();
    }
    loaded_ = false;
    ready_ = false;
    engineError_.reset();
    snapshot_ = PhoneSnapshot();
    lastFrame_ = JSONValue();
    setCall(CallState());
    Q_EMIT changed();
}

void PhoneEngine::post(const QVariantMap& message) {
    if (deliver) deliver(message);
}

void PhoneEngine::postActivity(const QVariantMap& message) {
    activity_ = message;
    post(message);
}

void PhoneEngine::send(const QString& action, const std::optional<JSONValue>& value) {
    QVariantMap message{{QStringLiteral("type"), QStringLiteral("phone_command")}, {QStringLiteral("action"), action}};
    if (value) message.insert(QStringLiteral("value"), phoneVariant(*value));
    post(message);
}

QCoro::Task<bool> PhoneEngine::request(QString action, std::optional<JSONValue> value) {
    if (!ready_) co_return false;
    const QString id = phoneUuid();
    auto pending = std::make_shared<PendingRequest>();
    requests_.insert(id, pending);
    startTimer(pending->timer, requestTimeout, [this, id] { answer(id, false); });
    QVariantMap message{{QStringLiteral("type"), QStringLiteral("phone_command")},
                        {QStringLiteral("action"), action},
                        {QStringLiteral("request_id"), id}};
    if (value) message.insert(QStringLiteral("value"), phoneVariant(*value));
    post(message);
    // Only the shared record is touched after the wait: the engine may be gone.
    co_await pending->event;
    co_return pending->ok;
}

void PhoneEngine::answer(const QString& requestId, bool ok) {
    const auto pending = requests_.take(requestId);
    if (!pending) return;
    pending->timer.cancel();
    pending->ok = ok;
    pending->event.set();
}

void PhoneEngine::dial(const QString& number, const std::optional<QString>& name, const QVariantMap& context) {
    const QString normalized = normalizeDialString(number);
    if (normalized.isEmpty()) return;
    const PhoneRegion region = currentPhoneRegion();
    QVariantMap intent = context;
    intent.insert(QStringLiteral("type"), QStringLiteral("dial"));
    intent.insert(QStringLiteral("to"), e164Number(normalized, region));
    if (region && !intent.contains(QStringLiteral("default_region"))) intent.insert(QStringLiteral("default_region"), *region);
    const QString requestId = intent.value(QStringLiteral("request_id")).toString();
    intent.insert(QStringLiteral("request_id"), requestId.isEmpty() ? phoneUuid() : requestId);
    if (name) intent.insert(QStringLiteral("name"), *name);
    pendingDial_ = intent;
    startTimer(dialTimer_, dialTimeout, [this] {
        if (!pendingDial_) return;
        pemmoWarning(logApp) << "dial gave up: the phone page was not ready";
        pendingDial_.reset();
        engineError_ = L10n::string(QStringLiteral("The call could not be placed."));
        Q_EMIT changed();
        if (onDialAbandoned) onDialAbandoned();
    });
    load();
    if (ready_) flushDial();
}

void PhoneEngine::flushDial() {
    if (!pendingDial_) return;
    const QVariantMap intent = *std::exchange(pendingDial_, std::nullopt);
    dialTimer_.cancel();
    post(intent);
}

void PhoneEngine::didReceiveScriptMessage(const JSONValue& body, QWidget* view, const QUrl& viewURL) {
    if (!acceptBridgeMessage(body, view, view_.data(), viewURL, host_.environment().appBase)) return;
    receive(body);
}

void PhoneEngine::receive(const JSONValue& body) {
    const auto message = WebBridgeMessage::parse(body);
    if (!message) return;
    handle(*message);
}

void PhoneEngine::handle(const WebBridgeMessage& message) {
    QPointer<PhoneEngine> self(this);
    switch (message.kind) {
    case WebBridgeMessage::Kind::openURL:
        leaveFor(message.url);
        break;
    case WebBridgeMessage::Kind::callState:
        applyFrame(message.payload);
        break;
    case WebBridgeMessage::Kind::changed:
        if (message.payload["type"].stringValue() == QLatin1String("command_result")) {
            if (const auto id = message.payload["request_id"].stringValue())
                answer(*id, WebBridgeMessage::truth(message.payload["ok"]).value_or(false));
        }
        break;
    case WebBridgeMessage::Kind::ready:
        becameReady();
        break;
    default:
        break;
    }
    if (self && onMessage) onMessage(message);
}

void PhoneEngine::applyFrame(const JSONValue& frame) {
    lastFrame_ = frame;
    snapshot_ = PhoneSnapshot::fromFrame(frame);
    setCall(CallState::fromSnapshot(snapshot_));
    Q_EMIT changed();
}

void PhoneEngine::setCall(CallState next) {
    if (next == call_) return;
    const CallState previous = std::exchange(call_, std::move(next));
    if (onCallChanged) onCallChanged(call_, previous);
}

void PhoneEngine::becameReady() {
    ready_ = true;
    readyTimer_.cancel();
    engineError_.reset();
    Q_EMIT changed();
    if (activity_) post(*activity_);
    flushDial();
}

bool PhoneEngine::allowsMedia(const QUrl& origin, const QString& feature) const {
    return feature == QLatin1String("audio") && isSameAppOrigin(origin, host_.environment().appBase);
}

bool PhoneEngine::allowsNavigation(const QUrl& url) {
    if (isSameAppOrigin(url, host_.environment().appBase)) return true;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) leaveFor(url);
    else pemmoInfo(logApp) << "phone page navigation refused:" << Public(scheme);
    return false;
}

void PhoneEngine::leaveFor(const QUrl& url) {
    if (!userActs_->takeLeave()) {
        pemmoInfo(logApp) << "the phone page's move out of the application without a user act was ignored";
        return;
    }
    if (openURL) openURL(url);
}

} // namespace pemmo
