#include "workspace/RemoteWebEngine.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QCborArray>
#include <QCborMap>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/L10n.h"
#include "platform/FreedMemory.h"
#include "platform/Log.h"
#include "platform/x11/EmbeddedWindows.h"
#include "ui/AbovePages.h"
#include "ui/KeyboardWindow.h"
#include "workspace/PageUserActs.h"
#include "workspace/WebHostChannel.h"

namespace pemmo {

namespace {

const QString kRemoteView = QStringLiteral("view");
const QString kRemoteOn = QStringLiteral("on");
const QString kRemoteUrl = QStringLiteral("url");

} // namespace

// A profile as the application holds it: made again in each host from what it was made with.
class RemoteProfile final : public QObject {
public:
    RemoteProfile(RemoteWebEngine& engine, qint64 id, QString name, QString folder, QString cache, QString agent,
                  WebEngineBackend::CookieHandler onCookie, QObject* parent)
        : QObject(parent), engine(engine), id(id), name(std::move(name)), folder(std::move(folder)), cache(std::move(cache)),
          agent(std::move(agent)), onCookie(std::move(onCookie)) {}
    ~RemoteProfile() override {
        if (generation == engine.generation_)
            engine.send(WebHostChannel::message(QStringLiteral("dropProfile"), {{QStringLiteral("profile"), id}}));
    }
    RemoteWebEngine& engine;
    const qint64 id;
    const QString name, folder, cache, agent;
    WebEngineBackend::CookieHandler onCookie;
    int generation = 0; // the host that knows it
};

// A download as the application holds it; it goes when the host says its download went (with its
// profile, or with the host).
class RemoteDownload final : public QObject {
public:
    RemoteDownload(qint64 id, WebEngineBackend::DownloadEvents events, QObject* parent)
        : QObject(parent), id(id), events(std::move(events)) {}
    const qint64 id;
    const WebEngineBackend::DownloadEvents events;
    WebEngineBackend::DownloadBytes bytes;
    bool running = true;
};

// A view: our widget, holding the host's window for its page.
class RemoteView final : public QWidget {
public:
    RemoteView(RemoteWebEngine& engine, qint64 id, RemoteProfile* profile, QString handler, QList<PageScript> scripts,
               WebEngineBackend::PostHandler onPost)
        : engine(engine), id(id), profile(profile), handler(std::move(handler)), scripts(std::move(scripts)), onPost(std::move(onPost)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        setFocusPolicy(Qt::StrongFocus);
    }
    ~RemoteView() override {
        release();
        engine.viewGone(id);
    }

    RemoteWebEngine& engine;
    const qint64 id;
    QPointer<RemoteProfile> profile;
    QString handler;
    QList<PageScript> scripts;
    WebEngineBackend::PostHandler onPost;
    int generation = 0; // the host its page lives in
    QUrl url;
    WebEngineBackend::History history;
    double zoom = 1.0;
    WebEngineBackend::MediaDecider media;
    WebEngineBackend::NavigationDecider navigation;
    WebEngineBackend::RequestDecider requests;
    std::optional<WebEngineBackend::PageEvents> events;
    WebEngineBackend::DownloadEvents downloads;
    WebEngineBackend::ScriptPanels panels;
    QPointer<QWidget> container;
    QPointer<QWindow> foreign;
    QRgb sentBackground = 0;

    bool live() const { return generation != 0 && generation == engine.generation_; }
    void send(QCborMap message) {
        if (!live()) return;
        message.insert(kRemoteView, id);
        engine.send(message);
    }

    void embed(WId window) {
        release();
        foreign = QWindow::fromWinId(window);
        if (!foreign) return;
        // The container takes the window into a hidden window of its own at once; the host maps
        // it only once the server has done that, so the window manager never sees it.
        container = QWidget::createWindowContainer(foreign, this);
        // A native window of its own, as are the widgets around it, so that the host's window
        // lives inside it and our window's own stacking and shapes hold for it: a widget of ours
        // lifted over the page (liftAbovePages) stays over it, and a mask on the view clips it.
        // Without, the toolkit hangs the host's window straight on our top-level window, above
        // everything of ours.
        container->winId();
        container->setFocusPolicy(Qt::StrongFocus);
        container->installEventFilter(this);
        setFocusProxy(container);
        layout()->addWidget(container);
        x11WaitForServer();
        // The page's window came in above what of ours was lifted over it before.
        engine.liftAbovePages(QWidget::window());
        sendBackground(true);
        send(WebHostChannel::message(QStringLiteral("visible"), {{kRemoteOn, isVisible()}}));
    }
    // Hands the host's window back (unmapped, to the root) before our window could take it down
    // with it: the host destroys its own windows.
    void release() {
        if (foreign) {
            foreign->hide();
            foreign->setParent(nullptr);
        }
        setFocusProxy(nullptr);
        delete container.data();
    }
    // Where the host's window is on the screen, for the host (x11TellPosition): after each move
    // or resize of the window, ours or its own.
    void tellPosition() {
        if (!foreign || !container || !container->isVisible()) return;
        const QPoint at = container->mapToGlobal(QPoint());
        const qreal ratio = container->devicePixelRatioF();
        x11TellPosition(foreign->winId(), qRound(at.x() * ratio), qRound(at.y() * ratio), qRound(container->width() * ratio),
                        qRound(container->height() * ratio));
    }
    // Keeps our window where Qt takes it to be: in its parent widget's window, which a view
    // placed in a widget that had none yet (a call's stage taking the page from the lobby's) can
    // miss under Qt 6.8 (x11KeepInParent). The page's window, inside ours, would show off its
    // place, and a click on a link would land elsewhere in the page.
    void keepInParent() {
        QWindow* own = windowHandle();
        QWindow* parent = own ? own->parent() : nullptr;
        if (!parent || !own->handle() || !parent->handle()) return;
        const qreal ratio = own->devicePixelRatio();
        if (x11KeepInParent(own->winId(), parent->winId(), qRound(own->x() * ratio), qRound(own->y() * ratio)))
            engine.liftAbovePages(QWidget::window());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((watched == container || watched == topLevel) && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
            QTimer::singleShot(0, this, [self = QPointer<RemoteView>(this)] {
                if (!self) return;
                self->keepInParent();
                self->tellPosition();
            });
        return false;
    }
    void followTopLevel() {
        QWidget* top = window();
        if (top == topLevel) return;
        if (topLevel) topLevel->removeEventFilter(this);
        topLevel = top;
        if (topLevel && topLevel != this) topLevel->installEventFilter(this);
    }
    QPointer<QWidget> topLevel;

    void sendBackground(bool always = false) {
        const QWidget* under = parentWidget() ? parentWidget() : this;
        const QRgb color = under->palette().color(under->backgroundRole()).rgba();
        if (!always && color == sentBackground) return;
        sentBackground = color;
        send(WebHostChannel::message(QStringLiteral("background"), {{QStringLiteral("color"), qint64(color)}}));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        followTopLevel();
        if (container) send(WebHostChannel::message(QStringLiteral("visible"), {{kRemoteOn, true}}));
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (container) send(WebHostChannel::message(QStringLiteral("visible"), {{kRemoteOn, false}}));
    }
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) sendBackground();
    }
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ParentChange) {
            sendBackground();
            followTopLevel();
        }
        return QWidget::event(event);
    }
};

RemoteWebEngine::RemoteWebEngine(QString program, QString module, QObject* parent)
    : QObject(parent), program_(std::move(program)), module_(std::move(module)) {
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    connect(idle_, &QTimer::timeout, this, [this] {
        if (!channel_ || !views_.isEmpty()) return;
        for (const auto& d : std::as_const(downloads_))
            if (d && d->running) return;
        pemmoInfo(logApp) << "no web page left: the web host goes";
        quitting_ = true;
        send(WebHostChannel::message(QStringLiteral("quit")));
        Q_EMIT hostGoing();
    });
}

RemoteWebEngine::~RemoteWebEngine() {
    if (channel_) send(WebHostChannel::message(QStringLiteral("quit")));
    if (process_) {
        process_->disconnect(this);
        // Let it write its profiles out; it is told again by its channel closing.
        process_->closeWriteChannel();
        if (!process_->waitForFinished(5000)) process_->kill();
    }
}

bool RemoteWebEngine::canEmbed() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

qint64 RemoteWebEngine::hostProcessId() const {
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

void RemoteWebEngine::send(const QCborMap& message) {
    if (channel_) channel_->send(message);
}

bool RemoteWebEngine::startHost() {
    // A host told to go takes nothing new: it may end at any moment, with whatever it was given.
    if (channel_ && quitting_) detachHost();
    if (channel_) return true;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        pemmoCritical(logApp) << "the web host's channel could not be made";
        return false;
    }
    ++generation_;
    ready_ = false;
    quitting_ = false;
    process_ = new QProcess(this);
    process_->setProgram(program_);
    process_->setArguments({module_});
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    const int theirs = fds[1];
    // Their end becomes descriptor 3, open across exec (dup2 clears close-on-exec).
    process_->setChildProcessModifier([theirs] {
        if (theirs == 3) ::fcntl(3, F_SETFD, 0);
        else ::dup2(theirs, 3);
    });
    process_->start();
    ::close(theirs);
    if (!process_->waitForStarted(10000)) {
        pemmoCritical(logApp) << "the web host did not start:" << process_->errorString();
        ::close(fds[0]);
        process_->deleteLater();
        process_ = nullptr;
        return false;
    }
    pemmoInfo(logApp) << "web host started, process" << process_->processId();
    channel_ = new WebHostChannel(fds[0], this);
    // Nothing goes to it before it has said it is of our build.
    sameBuild_ = false;
    channel_->hold(true);
    connect(channel_, &WebHostChannel::received, this, &RemoteWebEngine::handle);
    connect(channel_, &WebHostChannel::closed, this, [this] { hostGone(); });
    // Its channel stays readable until it has gone; its process says so too.
    connect(process_, &QProcess::finished, this, [this] { if (channel_) hostGone(); });
    return true;
}

void RemoteWebEngine::detachHost() {
    if (!channel_) return;
    channel_->disconnect(this);
    channel_->deleteLater();
    channel_ = nullptr;
    ready_ = false;
    whenReady_.clear();
    if (process_) {
        QProcess* process = process_;
        process_ = nullptr;
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            connect(process, &QProcess::finished, process, &QObject::deleteLater);
            // A host that closed its end and lingers is told to go.
            QTimer::singleShot(10000, process, [process] { process->kill(); });
        }
    }
}

void RemoteWebEngine::refuseHost() {
    if (process_) process_->kill();
    hostGone(L10n::string(QStringLiteral("The web engine could not be loaded.")));
}

void RemoteWebEngine::hostGone(const std::optional<QString>& problem) {
    if (!channel_) return;
    const bool asked = quitting_ || problem;
    if (!asked) pemmoWarning(logApp) << "the web host ended unasked";
    detachHost();
    for (const auto& d : std::as_const(downloads_)) {
        if (!d || !d->running) continue;
        d->running = false;
        if (d->events.failed) d->events.failed(d, L10n::string(QStringLiteral("The web engine ended.")));
    }
    for (const auto& d : std::as_const(downloads_)) delete d.data();
    downloads_.clear();
    const QList<QPointer<RemoteView>> views = views_.values();
    for (const QPointer<RemoteView>& view : views) {
        if (!view) continue;
        view->release();
        view->generation = 0;
        view->history = {};
        if (!view->events) continue;
        // Copies: a handler may replace them, or load again at once.
        const PageEvents events = *view->events;
        if (problem && !view->url.isEmpty() && events.loadFailed) events.loadFailed(view->url, *problem);
        else if (!asked && events.rendererEnded) events.rendererEnded();
    }
    // The channel's buffers and the host's windows freed here are the last of the engine's memory.
    handBackFreedMemorySoon();
    Q_EMIT hostEnded();
}

void RemoteWebEngine::prepare(std::function<void()> ready) {
    if (!startHost()) return;
    if (ready) {
        if (ready_) QTimer::singleShot(0, this, std::move(ready));
        else whenReady_.push_back(std::move(ready));
    }
    checkIdle();
}

void RemoteWebEngine::checkIdle() {
    if (!views_.isEmpty()) {
        idle_->stop();
        return;
    }
    if (channel_ && !idle_->isActive()) idle_->start(idleGrace);
}

RemoteView* RemoteWebEngine::remote(QWidget* view) const {
    return dynamic_cast<RemoteView*>(view);
}

RemoteView* RemoteWebEngine::viewById(qint64 id) const {
    return views_.value(id).data();
}

void RemoteWebEngine::viewGone(qint64 id) {
    views_.remove(id);
    if (channel_) send(WebHostChannel::message(QStringLiteral("dropView"), {{kRemoteView, id}}));
    if (views_.isEmpty()) {
        qApp->removeEventFilter(this);
        qApp->removeNativeEventFilter(this);
    }
    checkIdle();
}

bool RemoteWebEngine::ensureProfile(RemoteProfile* profile) {
    if (!profile || !startHost()) return false;
    if (profile->generation == generation_) return true;
    profile->generation = generation_;
    send(WebHostChannel::message(QStringLiteral("profile"), {{QStringLiteral("id"), profile->id}, {QStringLiteral("name"), profile->name},
                                                             {QStringLiteral("folder"), profile->folder}, {QStringLiteral("cache"), profile->cache},
                                                             {QStringLiteral("agent"), profile->agent}}));
    return true;
}

bool RemoteWebEngine::materialize(RemoteView* view) {
    if (!view) return false;
    if (view->live()) return true;
    if (!ensureProfile(view->profile)) return false;
    idle_->stop();
    view->generation = generation_;
    view->send(WebHostChannel::message(QStringLiteral("view"),
        {{QStringLiteral("profile"), view->profile->id}, {QStringLiteral("handler"), view->handler},
         {QStringLiteral("scripts"), encodeScripts(view->scripts)}, {QStringLiteral("width"), view->width()},
         {QStringLiteral("height"), view->height()}}));
    // All that was set on it before.
    if (view->media) sendFlag(view, QStringLiteral("media"), true);
    if (view->navigation) sendFlag(view, QStringLiteral("navigation"), true);
    if (view->requests) sendFlag(view, QStringLiteral("requests"), true);
    if (view->events) sendEvents(view);
    if (view->downloads.decide) sendDownloads(view);
    if (view->panels.alert || view->panels.confirm || view->panels.chooseFiles) sendPanels(view);
    if (view->zoom != 1.0) view->send(WebHostChannel::message(QStringLiteral("zoom"), {{QStringLiteral("factor"), view->zoom}}));
    return true;
}

// ---- The interface -----------------------------------------------------------------------------

QObject* RemoteWebEngine::createProfile(const QString& storageName, const QString& folder, const QString& cacheFolder,
                                        const QString& userAgentSuffix, CookieHandler onCookie, QObject* parent) {
    const qint64 id = ++nextId_;
    auto* profile = new RemoteProfile(*this, id, storageName, folder, cacheFolder, userAgentSuffix, std::move(onCookie), parent);
    profiles_.insert(id, profile);
    connect(profile, &QObject::destroyed, this, [this, id] { profiles_.remove(id); });
    return profile;
}

void RemoteWebEngine::clearProfile(QObject* object) {
    auto* profile = dynamic_cast<RemoteProfile*>(object);
    if (!ensureProfile(profile)) return;
    send(WebHostChannel::message(QStringLiteral("clearProfile"), {{QStringLiteral("profile"), profile->id}}));
    checkIdle();
}

QWidget* RemoteWebEngine::createView(QObject* object, const QString& handlerName, const QList<PageScript>& scripts, PostHandler onPost) {
    auto* profile = dynamic_cast<RemoteProfile*>(object);
    if (!profile) return nullptr;
    const qint64 id = ++nextId_;
    auto* view = new RemoteView(*this, id, profile, handlerName, scripts, std::move(onPost));
    views_.insert(id, view);
    if (views_.size() == 1) {
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
    }
    if (!materialize(view)) {
        delete view;
        return nullptr;
    }
    return view;
}

QObject* RemoteWebEngine::profileOf(QWidget* view) {
    RemoteView* v = remote(view);
    return v ? v->profile.data() : nullptr;
}

QUrl RemoteWebEngine::urlOf(QWidget* view) {
    RemoteView* v = remote(view);
    return v ? v->url : QUrl();
}

QList<PageScript> RemoteWebEngine::scriptsOf(QWidget* view) {
    RemoteView* v = remote(view);
    return v ? v->scripts : QList<PageScript>();
}

void RemoteWebEngine::setScripts(QWidget* view, const QList<PageScript>& scripts) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->scripts = scripts;
    v->send(WebHostChannel::message(QStringLiteral("scripts"), {{QStringLiteral("scripts"), encodeScripts(scripts)}}));
}

void RemoteWebEngine::runScript(QWidget* view, const QString& source) {
    if (RemoteView* v = remote(view)) v->send(WebHostChannel::message(QStringLiteral("run"), {{QStringLiteral("source"), source}}));
}

void RemoteWebEngine::evaluate(QWidget* view, const QString& source, std::function<void(const QVariant&)> result) {
    RemoteView* v = remote(view);
    if (!v || !v->live() || !channel_) return;
    QPointer<RemoteView> guarded(v);
    channel_->request(WebHostChannel::message(QStringLiteral("evaluate"), {{kRemoteView, v->id}, {QStringLiteral("source"), source}}),
                      [guarded, result](const QCborValue& value) {
        if (guarded && result) result(value.toVariant());
    });
}

void RemoteWebEngine::picture(QWidget* view, std::function<void(const QImage&)> done) {
    RemoteView* v = remote(view);
    if (!v || !v->live() || !channel_) {
        QTimer::singleShot(0, this, [done] { done(QImage()); });
        return;
    }
    channel_->request(WebHostChannel::message(QStringLiteral("picture"), {{kRemoteView, v->id}}), [done](const QCborValue& value) {
        done(QImage::fromData(value.toByteArray(), "PNG"));
    });
}

void RemoteWebEngine::removeHandler(QWidget* view, const QString& handlerName) {
    RemoteView* v = remote(view);
    if (!v) return;
    if (v->handler == handlerName) v->handler.clear();
    v->send(WebHostChannel::message(QStringLiteral("removeHandler"), {{QStringLiteral("name"), handlerName}}));
}

void RemoteWebEngine::load(QWidget* view, const QUrl& url) {
    RemoteView* v = remote(view);
    if (!v || !materialize(v)) return;
    // As the engine does: the address asked for is the view's at once.
    v->url = url;
    v->send(WebHostChannel::message(QStringLiteral("load"), {{kRemoteUrl, encodeUrl(url)}}));
}

void RemoteWebEngine::startRenderer(QWidget* view, std::function<void()> started) {
    RemoteView* v = remote(view);
    if (!v || !materialize(v) || !channel_) return;
    QPointer<RemoteView> guarded(v);
    channel_->request(WebHostChannel::message(QStringLiteral("startRenderer"), {{kRemoteView, v->id}}), [guarded, started](const QCborValue&) {
        if (guarded && started) started();
    });
}

void RemoteWebEngine::sendFlag(RemoteView* view, const QString& op, bool on) {
    view->send(WebHostChannel::message(op, {{kRemoteOn, on}}));
}

void RemoteWebEngine::setMediaDecider(QWidget* view, MediaDecider decide) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->media = std::move(decide);
    sendFlag(v, QStringLiteral("media"), bool(v->media));
}

void RemoteWebEngine::setNavigationDecider(QWidget* view, NavigationDecider decide) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->navigation = std::move(decide);
    sendFlag(v, QStringLiteral("navigation"), bool(v->navigation));
}

void RemoteWebEngine::setRequestDecider(QWidget* view, RequestDecider decide) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->requests = std::move(decide);
    sendFlag(v, QStringLiteral("requests"), bool(v->requests));
}

WebEngineBackend::History RemoteWebEngine::historyOf(QWidget* view) {
    RemoteView* v = remote(view);
    return v ? v->history : History{};
}

void RemoteWebEngine::trigger(QWidget* view, PageAction action) {
    RemoteView* v = remote(view);
    if (!v) return;
    // A reload of a page whose host went makes it again.
    if (action == PageAction::reload && !v->live()) {
        if (!v->url.isEmpty()) load(view, v->url);
        return;
    }
    v->send(WebHostChannel::message(QStringLiteral("trigger"), {{QStringLiteral("action"), int(action)}}));
}

double RemoteWebEngine::zoomOf(QWidget* view) {
    RemoteView* v = remote(view);
    return v ? v->zoom : 1.0;
}

void RemoteWebEngine::setZoom(QWidget* view, double factor) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->zoom = factor;
    v->send(WebHostChannel::message(QStringLiteral("zoom"), {{QStringLiteral("factor"), factor}}));
}

void RemoteWebEngine::sendEvents(RemoteView* view) {
    QCborArray has;
    if (view->events->serverFailed) has.append(QStringLiteral("serverFailed"));
    if (view->events->tabRequested) has.append(QStringLiteral("tabRequested"));
    view->send(WebHostChannel::message(QStringLiteral("events"), {{QStringLiteral("has"), has}}));
}

void RemoteWebEngine::setPageEvents(QWidget* view, PageEvents events) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->events = std::move(events);
    sendEvents(v);
}

void RemoteWebEngine::sendDownloads(RemoteView* view) {
    view->send(WebHostChannel::message(QStringLiteral("downloads"),
        {{kRemoteOn, bool(view->downloads.decide)}, {QStringLiteral("maxBytes"), view->downloads.maxBytes}}));
}

void RemoteWebEngine::setDownloadEvents(QWidget* view, DownloadEvents events) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->downloads = std::move(events);
    sendDownloads(v);
}

WebEngineBackend::DownloadBytes RemoteWebEngine::downloadBytes(QObject* object) {
    auto* download = dynamic_cast<RemoteDownload*>(object);
    return download ? download->bytes : DownloadBytes{0, 0};
}

void RemoteWebEngine::cancelDownload(QObject* object) {
    auto* download = dynamic_cast<RemoteDownload*>(object);
    if (download && download->running)
        send(WebHostChannel::message(QStringLiteral("cancelDownload"), {{QStringLiteral("download"), download->id}}));
}

void RemoteWebEngine::sendPanels(RemoteView* view) {
    view->send(WebHostChannel::message(QStringLiteral("panels"), {{QStringLiteral("alert"), bool(view->panels.alert)},
                                                                  {QStringLiteral("confirm"), bool(view->panels.confirm)},
                                                                  {QStringLiteral("files"), bool(view->panels.chooseFiles)}}));
}

void RemoteWebEngine::setScriptPanels(QWidget* view, ScriptPanels panels) {
    RemoteView* v = remote(view);
    if (!v) return;
    v->panels = std::move(panels);
    sendPanels(v);
}

bool RemoteWebEngine::holdsPage(const QWidget* top) const {
    for (const auto& v : std::as_const(views_))
        if (v && v->container && v->window() == top) return true;
    return false;
}

void RemoteWebEngine::liftAbovePages(QWidget* top) {
    if (!top || !holdsPage(top)) return;
    for (QWidget* widget : top->findChildren<QWidget*>())
        if (widget->isVisible() && isMarkedAbovePages(widget)) liftAbovePage(widget);
}

void RemoteWebEngine::liftAbovePage(QWidget* widget) {
    // A window of its own in the nearest window of ours around it, so a sibling of the page's
    // window or of one of its ancestors', which the X server stacks and clips; its ancestors stay
    // as they are (a native ancestor would cover the page with all of its rectangle).
    if (!widget->testAttribute(Qt::WA_NativeWindow)) {
        widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
        widget->setAttribute(Qt::WA_NativeWindow);
    }
    reshapeAbovePages(widget);
    widget->raise();
}

bool RemoteWebEngine::eventFilter(QObject* watched, QEvent* event) {
    // What of ours is drawn over a page shows above it (AbovePages.h): as it shows or changes
    // size; its shape follows what it holds (its children shown, hidden, moved or resized).
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize || type == QEvent::Move) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if ((type == QEvent::Show || type == QEvent::Resize) && isMarkedAbovePages(widget) && widget->isVisible() &&
            holdsPage(widget->window()))
            liftAbovePage(widget);
        if (QWidget* holder = widget->parentWidget(); holder && !widget->isWindow()) reshapeAbovePages(holder);
        return false;
    }
    // The window manager gives the keyboard back to our window only when another top-level
    // window had it; a page of ours that took it is inside our window. A click on our widgets
    // takes it back, always: the toolkit's active window is no guide to where the keyboard is, as
    // it still is our window for a while after a page took the keyboard from it.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    QWidget* top = static_cast<QWidget*>(watched)->window();
    if (top && top->windowHandle() && holdsPage(top)) x11FocusWindow(top->winId());
    return false;
}

bool RemoteWebEngine::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // The server tells our window that the keyboard came into it when it went from another
    // window straight to a page inside it; the toolkit would take that for our window's own and
    // show it active, with a text cursor in its field, while the keys go to the page. It is not
    // ours: what the toolkit hears is that the keyboard went elsewhere.
    if (eventType != "xcb_generic_event_t") return false;
    WId window = 0;
    // The same goes for each window of ours between it and the page (the view's own native
    // windows, inside which the page lives).
    if (x11FocusEvent(message, &window) != X11Focus::inside) return false;
    const QWidget* mine = QWidget::find(window);
    return mine && holdsPage(mine->window());
}

// ---- What the host says ------------------------------------------------------------------------

void RemoteWebEngine::handle(const QCborMap& message) {
    if (!sameBuild_) {
        const QString op = WebHostChannel::operation(message);
        // Its first message ("ready" or "failed") names its build: of another, it speaks a channel
        // we may not understand, and its engine may not be the one our pages were made for.
        const QString build = message.value(WebHostChannel::kBuildKey).toString();
        if ((op != QLatin1String("ready") && op != QLatin1String("failed")) || build != WebHostChannel::buildId()) {
            pemmoCritical(logApp) << "the web host is of another build:" << Public(build.isEmpty() ? QStringLiteral("(unnamed)") : build)
                                  << "where this application is of" << Public(WebHostChannel::buildId())
                                  << "- it is ended; pages open again once Pemmo is restarted";
            refuseHost();
            return;
        }
        sameBuild_ = true;
        channel_->hold(false);
    }
    if (!WebHostChannel::questionSeq(message).isUndefined()) {
        answerAsk(message);
        return;
    }
    const QString op = WebHostChannel::operation(message);
    RemoteView* view = viewById(message.value(kRemoteView).toInteger());
    if (view && !view->live()) view = nullptr;
    if (op == QLatin1String("ready")) {
        ready_ = true;
        std::vector<std::function<void()>> waiting;
        waiting.swap(whenReady_);
        for (auto& then : waiting) then();
    } else if (op == QLatin1String("failed")) {
        pemmoCritical(logApp) << "the web host could not load the engine:" << message.value(QStringLiteral("error")).toString();
        refuseHost();
    } else if (op == QLatin1String("cookie")) {
        RemoteProfile* profile = profiles_.value(message.value(QStringLiteral("profile")).toInteger());
        if (profile && profile->onCookie)
            profile->onCookie(message.value(QStringLiteral("identity")).toString(), message.value(QStringLiteral("added")).toBool());
    } else if (op == QLatin1String("downloadBytes") || op == QLatin1String("downloadEnded") || op == QLatin1String("downloadGone")) {
        const qint64 id = message.value(QStringLiteral("download")).toInteger();
        RemoteDownload* download = downloads_.value(id);
        if (!download) return;
        if (op == QLatin1String("downloadBytes")) {
            download->bytes = {message.value(QStringLiteral("received")).toInteger(), message.value(QStringLiteral("total")).toInteger()};
        } else if (op == QLatin1String("downloadGone")) {
            downloads_.remove(id);
            download->deleteLater();
        } else if (download->running) {
            download->running = false;
            const QString how = message.value(QStringLiteral("how")).toString();
            const auto& events = download->events;
            if (how == QLatin1String("finished")) {
                if (events.finished) events.finished(download);
            } else if (how == QLatin1String("exceeded")) {
                if (events.exceeded) events.exceeded(download);
                else if (events.failed) events.failed(download, QString());
            } else if (events.failed) {
                events.failed(download, message.value(QStringLiteral("reason")).toString());
            }
            checkIdle();
        }
    } else if (!view) {
        return;
    } else if (op == QLatin1String("viewMade")) {
        const qint64 window = message.value(QStringLiteral("window")).toInteger();
        if (window) view->embed(WId(window));
    } else if (op == QLatin1String("state")) {
        view->url = decodeUrl(message.value(kRemoteUrl));
        view->history = {message.value(QStringLiteral("back")).toBool(), message.value(QStringLiteral("forward")).toBool(),
                         message.value(QStringLiteral("current")).toBool()};
        view->zoom = message.value(QStringLiteral("zoom")).toDouble(view->zoom);
    } else if (op == QLatin1String("userAct")) {
        // To the view, where the page's user acts are watched (PageUserActs) as they are for a
        // page in our process; told before whatever the act makes the page do.
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        PageUserActEvent act(std::chrono::milliseconds(std::max<qint64>(0, now - message.value(QStringLiteral("at")).toInteger(now))));
        QCoreApplication::sendEvent(view, &act);
    } else if (op == QLatin1String("post")) {
        if (view->onPost) view->onPost(message.value(QStringLiteral("body")).toString(), view, decodeUrl(message.value(kRemoteUrl)));
    } else if (op == QLatin1String("event") && view->events) {
        const PageEvents events = *view->events; // a handler may replace them
        const QString kind = message.value(QStringLiteral("kind")).toString();
        const QUrl url = decodeUrl(message.value(kRemoteUrl));
        if (kind == QLatin1String("loadStarted")) { if (events.loadStarted) events.loadStarted(url); }
        else if (kind == QLatin1String("loadAborted")) { if (events.loadAborted) events.loadAborted(url); }
        else if (kind == QLatin1String("loadFailed")) { if (events.loadFailed) events.loadFailed(url, message.value(QStringLiteral("error")).toString()); }
        else if (kind == QLatin1String("rendererEnded")) { if (events.rendererEnded) events.rendererEnded(); }
        else if (kind == QLatin1String("newWindowRequested")) { if (events.newWindowRequested) events.newWindowRequested(url); }
        else if (kind == QLatin1String("loadFinished")) { if (events.loadFinished) events.loadFinished(url); }
        else if (kind == QLatin1String("serverFailed")) { if (events.serverFailed) events.serverFailed(url, int(message.value(QStringLiteral("status")).toInteger())); }
        else if (kind == QLatin1String("tabRequested")) { if (events.tabRequested) events.tabRequested(url); }
        else if (kind == QLatin1String("urlChanged")) { if (events.urlChanged) events.urlChanged(url); }
    }
}

bool RemoteWebEngine::triggerShortcut(QWidget* view, const QKeySequence& keys) {
    // What the toolkit would have done with the key in our window: the window's enabled actions
    // and shortcuts, then the application's (the status item's menu).
    QWidget* top = view->window();
    // The key came from the page, so the page's window is the one in front, though the toolkit
    // counts none of ours active: what its items' enabling reads, before they are looked at.
    KeyboardWindow::shared().pageHoldsKeyboard(top);
    const auto matches = [&](const QList<QKeySequence>& list) { return list.contains(keys); };
    // The window's own actions, and those of its menus (the menu bar's items belong to whoever
    // made them, not to the window).
    QList<QAction*> actions = top->findChildren<QAction*>();
    for (QMenu* menu : top->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions())
            if (!actions.contains(action)) actions.append(action);
    }
    for (QAction* action : std::as_const(actions)) {
        if (action->isEnabled() && matches(action->shortcuts())) {
            action->trigger();
            return true;
        }
    }
    for (QShortcut* shortcut : top->findChildren<QShortcut*>()) {
        const auto* owner = qobject_cast<QWidget*>(shortcut->parent());
        if (shortcut->isEnabled() && owner && owner->isVisible() && matches(shortcut->keys())) {
            Q_EMIT shortcut->activated();
            return true;
        }
    }
    for (QWidget* other : QApplication::topLevelWidgets()) {
        for (QAction* action : other->findChildren<QAction*>()) {
            if (action->shortcutContext() == Qt::ApplicationShortcut && action->isEnabled() && matches(action->shortcuts())) {
                action->trigger();
                return true;
            }
        }
    }
    return false;
}

void RemoteWebEngine::answerAsk(const QCborMap& message) {
    const QString op = WebHostChannel::operation(message);
    const QCborValue seq = WebHostChannel::questionSeq(message);
    QPointer<WebHostChannel> channel(channel_);
    const auto reply = [channel, seq](const QCborValue& value) {
        if (channel) channel->answer(seq, value);
    };
    RemoteView* view = viewById(message.value(kRemoteView).toInteger());
    if (!view || !view->live()) {
        reply(QCborValue());
        return;
    }
    // Each decider's copy: it may replace itself meanwhile.
    if (op == QLatin1String("shortcut")) {
        reply(triggerShortcut(view, QKeySequence(QKeyCombination::fromCombined(int(message.value(QStringLiteral("key")).toInteger())))));
    } else if (op == QLatin1String("decideMedia")) {
        const auto decide = view->media;
        reply(decide && decide(decodeUrl(message.value(QStringLiteral("origin"))), message.value(QStringLiteral("feature")).toString()));
    } else if (op == QLatin1String("decideNavigation")) {
        const auto decide = view->navigation;
        reply(!decide || decide(decodeUrl(message.value(kRemoteUrl))));
    } else if (op == QLatin1String("decideRequest")) {
        const auto decide = view->requests;
        reply(!decide || decide({decodeUrl(message.value(kRemoteUrl)), NavigationKind(message.value(QStringLiteral("kind")).toInteger()),
                                 message.value(QStringLiteral("mainFrame")).toBool()}));
    } else if (op == QLatin1String("decideDownload")) {
        const DownloadEvents events = view->downloads;
        if (!events.decide) {
            reply(QString());
            return;
        }
        const qint64 id = message.value(QStringLiteral("download")).toInteger();
        auto* download = new RemoteDownload(id, events, view->profile.data() ? static_cast<QObject*>(view->profile.data()) : this);
        downloads_.insert(id, download);
        const QString path = events.decide(download, decodeUrl(message.value(kRemoteUrl)), message.value(QStringLiteral("name")).toString(),
                                           decodeUrl(message.value(QStringLiteral("page"))));
        if (path.isEmpty()) download->running = false;
        reply(path);
    } else if (op == QLatin1String("alert")) {
        const auto alert = view->panels.alert;
        if (alert) alert(decodeUrl(message.value(QStringLiteral("origin"))), message.value(QStringLiteral("message")).toString());
        reply(QCborValue());
    } else if (op == QLatin1String("confirm")) {
        const auto confirm = view->panels.confirm;
        reply(confirm && confirm(decodeUrl(message.value(QStringLiteral("origin"))), message.value(QStringLiteral("message")).toString()));
    } else if (op == QLatin1String("chooseFiles")) {
        const auto choose = view->panels.chooseFiles;
        QStringList suggested, accepted;
        for (const QCborValue& v : message.value(QStringLiteral("suggested")).toArray()) suggested << v.toString();
        for (const QCborValue& v : message.value(QStringLiteral("accepted")).toArray()) accepted << v.toString();
        const QStringList files = choose ? choose(FileChoice(message.value(QStringLiteral("mode")).toInteger()), suggested, accepted) : QStringList();
        reply(QCborArray::fromStringList(files));
    } else {
        reply(QCborValue());
    }
}

} // namespace pemmo
