#include "meet/MeetEngine.h"

#include <QDesktopServices>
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

struct MeetEngine::Waiting {
    AsyncEvent event;
    bool ok = false;
    CancellationToken timer;
};

namespace {

QString meetActionOf(const QVariantMap& command) {
    const QVariant action = command.value(QStringLiteral("action"));
    return action.typeId() == QMetaType::QString ? action.toString() : QStringLiteral("?");
}

} // namespace

MeetEngine::MeetEngine(WebSessionHost& host, Clock& clock, QObject* parent)
    : QObject(parent), host_(host), clock_(clock), userActs_(new PageUserActs(clock, this)) {
    deliver = [this](const QVariantMap& command) {
        if (view_) CockpitWindowController::deliver(view_.data(), command, host_);
    };
    openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    makeView = [this] { return makeWebView(); };
    navigate = [this](const QUrl& url) {
        if (WebEngineBackend* engine = host_.engine(); engine && view_) engine->load(view_.data(), url);
    };
}

MeetEngine::~MeetEngine() {
    readyTimer_.cancel();
    graceTimer_.cancel();
    answerAll(false);
    delete view_.data();
}

QWidget* MeetEngine::view() const {
    return view_.data();
}

QWidget* MeetEngine::stageView() {
    if (!view_ && makeView) {
        view_ = makeView();
        if (view_) userActs_->watch(view_.data());
    }
    return view_.data();
}

QWidget* MeetEngine::makeWebView() {
    QWidget* view = CockpitWindowController::makeWebView(this, QString::fromLatin1(kMeetHandlerName), host_);
    if (!view) return nullptr;
    if (WebEngineBackend* engine = host_.engine()) {
        QPointer<MeetEngine> self(this);
        engine->setMediaDecider(view, [self](const QUrl& origin, const QString&) { return self && self->allowsMedia(origin); });
        engine->setNavigationDecider(view, [self](const QUrl& url) { return self && self->allowsNavigation(url); });
        WebEngineBackend::PageEvents events;
        events.loadStarted = [self](const QUrl&) {
            if (self) self->pageLoadStarted();
        };
        events.loadAborted = [self](const QUrl&) {
            if (self) self->pageLoadAborted();
        };
        events.loadFailed = [self](const QUrl&, const QString& error) {
            if (self) self->pageLoadFailed(error);
        };
        events.rendererEnded = [self] {
            if (self) self->rendererEnded();
        };
        events.newWindowRequested = [self](const QUrl& url) {
            if (self) self->newWindowRequested(url);
        };
        engine->setPageEvents(view, std::move(events));
    }
    return view;
}

void MeetEngine::startTimer(CancellationToken& slot, std::chrono::milliseconds after, std::function<void()> fire) {
    slot.cancel();
    slot = CancellationToken();
    fireAfter(this, clock_, after, slot, std::move(fire), "meet engine timer");
}

void MeetEngine::load() {
    if (loaded_) return;
    if (!stageView()) {
        // An engine that cannot start in this process says why; the connection is not the cause.
        engineRefusal_ = WebSessionHost::engineProblem();
        engineError_ = engineRefusal_.value_or(L10n::string(QStringLiteral("The Meet stage did not load. Check your connection and try again.")));
        Q_EMIT changed();
        return;
    }
    engineRefusal_.reset();
    loaded_ = true;
    // A new page is coming: what was ready goes with the old one.
    ready_ = false;
    readyHeldByLoad_ = false;
    engineError_.reset();
    startTimer(readyTimer_, readyTimeout, [this] {
        if (ready_) return;
        engineError_ = L10n::string(QStringLiteral("The Meet stage did not load. Check your connection and try again."));
        Q_EMIT changed();
    });
    Q_EMIT changed();
    spawn(this, loadPage(++loadGeneration_), "meet stage load");
}

QCoro::Task<void> MeetEngine::loadPage(int generation) {
    auto guard = guardOf(this);
    QList<std::pair<QString, QString>> query{{QStringLiteral("embedded"), QStringLiteral("mac")}};
    const std::optional<QUrl> url = co_await host_.load(QString::fromLatin1(pagePath), query);
    // Without an address nothing loads and the ready watch reports it.
    if (!guard || generation != loadGeneration_ || !loaded_ || !view_ || !url) co_return;
    if (navigate) navigate(*url);
}

void MeetEngine::unload() {
    ++loadGeneration_;
    readyTimer_.cancel();
    answerAll(false);
    if (view_ && navigate) navigate(QUrl(QStringLiteral("about:blank")));
    loaded_ = false;
    ready_ = false;
    readyHeldByLoad_ = false;
    engineError_.reset();
    pending_.clear();
    graceTimer_.cancel();
    state_ = MeetState();
    Q_EMIT stateChanged();
    Q_EMIT changed();
}

void MeetEngine::releaseView() {
    unload();
    if (!view_) return;
    CockpitWindowController::removeHandler(view_.data(), QString::fromLatin1(kMeetHandlerName), host_);
    delete view_.data();
    view_.clear();
}

void MeetEngine::send(const QString& action, const QVariantMap& args) {
    QVariantMap command = args;
    command.insert(QStringLiteral("type"), QStringLiteral("meet_command"));
    command.insert(QStringLiteral("action"), action);
    post(command);
}

QCoro::Task<bool> MeetEngine::request(QString action, QVariantMap args) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QVariantMap command = args;
    command.insert(QStringLiteral("type"), QStringLiteral("meet_command"));
    command.insert(QStringLiteral("action"), action);
    command.insert(QStringLiteral("request_id"), id);
    auto waiting = std::make_shared<Waiting>();
    // Registered before the command can leave: an immediate answer is never lost.
    waiting_.insert(id, waiting);
    post(command);
    startTimer(waiting->timer, requestTimeout, [this, action, id] {
        if (!waiting_.contains(id)) return;
        pemmoCritical(logApp) << "meet ← no result for" << Public(action) << Public(id) << "after 60 s";
        answer(id, false);
    });
    // Only the shared record is touched after the wait: the engine may be gone.
    co_await waiting->event;
    co_return waiting->ok;
}

void MeetEngine::post(const QVariantMap& command) {
    if (ready_) {
        pemmoDebug(logApp) << "meet →" << Public(meetActionOf(command))
                           << Public(command.value(QStringLiteral("request_id")).toString());
        if (deliver) deliver(command);
        return;
    }
    pemmoInfo(logApp) << "meet →" << Public(meetActionOf(command)) << "queued (stage not ready)";
    pending_.append(command);
}

void MeetEngine::markReady(const QString& reason) {
    graceTimer_.cancel();
    readyHeldByLoad_ = false;
    if (ready_) return;
    ready_ = true;
    readyTimer_.cancel();
    engineError_.reset();
    const QList<QVariantMap> queued = std::exchange(pending_, {});
    pemmoInfo(logApp) << "meet stage ready via" << Public(reason) << "; flushing" << queued.size() << "queued command(s)";
    Q_EMIT changed();
    for (const QVariantMap& command : queued) post(command);
}

void MeetEngine::answer(const QString& requestId, bool ok) {
    const auto waiting = waiting_.take(requestId);
    if (!waiting) return;
    waiting->timer.cancel();
    waiting->ok = ok;
    waiting->event.set();
}

void MeetEngine::answerAll(bool ok) {
    const auto all = std::exchange(waiting_, {});
    for (const auto& waiting : all) {
        waiting->timer.cancel();
        waiting->ok = ok;
        waiting->event.set();
    }
}

void MeetEngine::didReceiveScriptMessage(const JSONValue& body, QWidget* view, const QUrl& viewURL) {
    if (!view || view != view_.data() || !isSameAppOrigin(viewURL, host_.environment().appBase)) return;
    receive(body);
}

void MeetEngine::receive(const JSONValue& body) {
    QPointer<MeetEngine> self(this);
    const QString type = body["type"].stringValue().value_or(QString());
    if (type != QLatin1String("meet_state")) {
        const JSONValue& ok = body["ok"];
        const QString okText = ok.isBool() || ok.isNumber() || ok.isString()
                                   ? (ok.boolValue().value_or(false) ? QStringLiteral("true") : QStringLiteral("false"))
                                   : QStringLiteral("-");
        pemmoDebug(logApp) << "meet ←" << Public(type) << Public(body["request_id"].stringValue().value_or(QString()))
                           << "ok=" << Public(okText);
    }
    if (type == QLatin1String("meet_ready")) {
        markReady(QStringLiteral("meet_ready"));
    } else if (type == QLatin1String("ready")) {
        startTimer(graceTimer_, readyGrace, [this] {
            if (!ready_) markReady(QStringLiteral("ready (grace)"));
        });
    } else if (type == QLatin1String("meet_state")) {
        state_ = MeetState::parse(body);
        Q_EMIT stateChanged();
        if (self) Q_EMIT changed();
    } else if (type == QLatin1String("command_result")) {
        answer(body["request_id"].stringValue().value_or(QString()), body["ok"].boolValue().value_or(false));
    } else if (type == QLatin1String("open_url")) {
        if (const auto text = body["url"].stringValue()) {
            const QUrl url(*text, QUrl::StrictMode);
            if (url.isValid() && !url.scheme().isEmpty()) openOutside(url, false);
        }
    }
    if (!self) return;
    if (const auto message = WebBridgeMessage::parse(body); message && onMessage) onMessage(*message);
}

void MeetEngine::openOutside(const QUrl& url, bool allowMail) {
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!web && !(allowMail && scheme == QLatin1String("mailto"))) {
        pemmoInfo(logApp) << "meet stage: not opening an address of scheme" << Public(scheme);
        return;
    }
    // Only for a link the user just asked for: a script alone sends nobody anywhere.
    if (!userActs_->takeLeave()) {
        pemmoInfo(logApp) << "meet stage: a move out of the application without a user act was ignored";
        return;
    }
    if (openURL) openURL(url);
}

bool MeetEngine::allowsMedia(const QUrl& origin) const {
    return isSameAppOrigin(origin, host_.environment().appBase);
}

bool MeetEngine::allowsNavigation(const QUrl& url) {
    if (url.isEmpty() || url == QUrl(QStringLiteral("about:blank"))) return true;
    if (host_.isAppURL(url)) return true;
    openOutside(url, true);
    return false;
}

void MeetEngine::pageLoadStarted() {
    if (!ready_) return;
    ready_ = false;
    readyHeldByLoad_ = true;
    Q_EMIT changed();
}

void MeetEngine::pageLoadAborted() {
    if (!readyHeldByLoad_) return;
    markReady(QStringLiteral("navigation cancelled"));
}

void MeetEngine::pageLoadFailed(const QString& error) {
    engineError_ = L10n::format(L10n::string(QStringLiteral("The Meet stage could not load: %@")), {error});
    loaded_ = false;
    readyHeldByLoad_ = false;
    Q_EMIT changed();
}

void MeetEngine::rendererEnded() {
    ready_ = false;
    readyHeldByLoad_ = false;
    state_ = MeetState();
    answerAll(false);
    pending_.clear();
    graceTimer_.cancel();
    pemmoCritical(logApp) << "meet stage web process terminated; reloading";
    loaded_ = false;
    Q_EMIT stateChanged();
    Q_EMIT changed();
    load();
}

void MeetEngine::newWindowRequested(const QUrl& url) {
    if (!url.isEmpty()) openOutside(url, false);
}

} // namespace pemmo
