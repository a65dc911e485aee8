#include "workspace/host/WebHostServer.h"

#include <QApplication>
#include <QBuffer>
#include <QPixmap>
#include <QScreen>
#include <QCborArray>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>

#include "platform/x11/EmbeddedWindows.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebHostChannel.h"

namespace pemmo {

namespace {

// The native window a view lives in: the application puts it into its own window. Under the
// page's transparent background it paints the colour the application shows there.
class HostFrame final : public QWidget {
public:
    HostFrame() {
        // Never managed or activated by the window manager: it is a child of the application's
        // window as soon as the application has it, and takes the keyboard when clicked
        // (WebHostServer::eventFilter).
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    QColor color = Qt::white;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
};

const QString kView = QStringLiteral("view");
const QString kOn = QStringLiteral("on");
const QString kUrl = QStringLiteral("url");


} // namespace

WebHostServer::WebHostServer(WebHostChannel& channel, WebEngineBackend& engine, QObject* parent)
    : QObject(parent), channel_(channel), engine_(engine) {
    connect(&channel_, &WebHostChannel::received, this, &WebHostServer::handle);
    connect(&channel_, &WebHostChannel::closed, this, &WebHostServer::shutDown);
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    downloadPoll_ = new QTimer(this);
    downloadPoll_->setInterval(250);
    connect(downloadPoll_, &QTimer::timeout, this, &WebHostServer::pollDownloads);
}

WebHostServer::~WebHostServer() {
    qApp->removeNativeEventFilter(this);
}

qint64 WebHostServer::viewInWindow(QWidget* top) const {
    for (auto it = views_.cbegin(); it != views_.cend(); ++it)
        if (it->frame == top) return it.key();
    return 0;
}

bool WebHostServer::eventFilter(QObject* watched, QEvent* event) {
    noteUserAct(watched, event);
    // The application's own shortcuts come before the page, as they do for a page in its window:
    // a key with a modifier is offered to it first, and one it took is not the page's.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const qint64 id = viewInWindow(static_cast<QWidget*>(watched)->window());
        if (!id) return false;
        if (event->type() == QEvent::KeyPress) {
            const bool taken = swallow_ && swallow_ == key->keyCombination().toCombined();
            swallow_ = 0;
            return taken;
        }
        const Qt::KeyboardModifiers modifiers = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!modifiers || key->isAutoRepeat() || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta)
            return false;
        const bool taken = channel_.ask(WebHostChannel::message(QStringLiteral("shortcut"),
            {{kView, id}, {QStringLiteral("key"), qint64(key->keyCombination().toCombined())}})).toBool();
        swallow_ = taken ? key->keyCombination().toCombined() : 0;
        if (taken) event->accept();
        return taken;
    }
    // Nothing but the window manager would give an embedded window the keyboard, and it does not
    // know this one: a click does.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        QWidget* top = static_cast<QWidget*>(watched)->window();
        for (const View& v : std::as_const(views_)) {
            if (v.frame != top) continue;
            // Where the keyboard is, the server says: the toolkit takes a window for active for
            // a while after it lost the keyboard. The keys typed right after the click are the
            // page's, before the server's word that the frame has the keyboard arrives.
            x11HearKeys(top->winId(), true);
            x11FocusWindow(top->winId());
            // Active for the toolkit at once, so that this very press focuses what it lands on.
            if (!top->isActiveWindow()) QApplication::setActiveWindow(top);
            break;
        }
    }
    return false;
}

void WebHostServer::noteUserAct(QObject* watched, QEvent* event) {
    // What a page may do only right after the person acted in it (open a link elsewhere, save a
    // file) is decided in the application, which never sees this input: it is told of each press,
    // key and touch, with when it happened (the clock both processes read), before the page hears
    // of it. The same event passes here once for every widget it is offered to: it is told once.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress && type != QEvent::TouchBegin)
        return;
    if (!watched->isWidgetType()) return;
    auto* input = static_cast<QInputEvent*>(event);
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat()) return;
    const qint64 id = viewInWindow(static_cast<QWidget*>(watched)->window());
    if (!id) return;
    const std::pair<int, quint64> act{int(type), input->timestamp()};
    if (act == lastAct_) return;
    lastAct_ = act;
    const qint64 at = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    channel_.send(WebHostChannel::message(QStringLiteral("userAct"), {{kView, id}, {QStringLiteral("at"), at}}));
}

bool WebHostServer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Without the keyboard a frame takes no keys: they are typed into the application's window
    // while the pointer rests over the page.
    if (eventType != "xcb_generic_event_t") return false;
    WId window = 0;
    const X11Focus focus = x11FocusEvent(message, &window);
    if (focus == X11Focus::none) return false;
    for (const View& v : std::as_const(views_)) {
        if (v.frame && v.frame->internalWinId() == window) {
            x11HearKeys(window, focus != X11Focus::lost);
            break;
        }
    }
    return false;
}

QWidget* WebHostServer::viewOf(const QCborMap& message) const {
    const auto it = views_.constFind(message.value(kView).toInteger());
    return it == views_.cend() ? nullptr : it->view.data();
}

QObject* WebHostServer::profileOf(const QCborMap& message) {
    const qint64 id = message.value(QStringLiteral("profile")).toInteger();
    auto it = profiles_.find(id);
    if (it == profiles_.end()) return nullptr;
    if (!it->object) {
        const QCborMap& d = it->definition;
        it->object = engine_.createProfile(
            d.value(QStringLiteral("name")).toString(), d.value(QStringLiteral("folder")).toString(),
            d.value(QStringLiteral("cache")).toString(), d.value(QStringLiteral("agent")).toString(),
            [this, id](const QString& identity, bool added) {
                channel_.send(WebHostChannel::message(QStringLiteral("cookie"),
                    {{QStringLiteral("profile"), id}, {QStringLiteral("identity"), identity}, {QStringLiteral("added"), added}}));
            },
            this);
    }
    return it->object;
}

void WebHostServer::handle(const QCborMap& message) {
    if (shuttingDown_) return;
    const QString op = WebHostChannel::operation(message);
    const qint64 id = message.value(kView).toInteger();
    QWidget* view = viewOf(message);
    if (op == QLatin1String("profile")) {
        profiles_.insert(message.value(QStringLiteral("id")).toInteger(), {nullptr, message});
    } else if (op == QLatin1String("clearProfile")) {
        if (QObject* profile = profileOf(message)) engine_.clearProfile(profile);
    } else if (op == QLatin1String("dropProfile")) {
        Profile gone = profiles_.take(message.value(QStringLiteral("profile")).toInteger());
        delete gone.object.data();
    } else if (op == QLatin1String("view")) {
        makeView(message);
    } else if (op == QLatin1String("dropView")) {
        dropView(id);
    } else if (op == QLatin1String("quit")) {
        shutDown();
    } else if (op == QLatin1String("cancelDownload")) {
        const auto it = downloads_.constFind(message.value(QStringLiteral("download")).toInteger());
        if (it != downloads_.cend() && it->object) engine_.cancelDownload(it->object);
    } else if (!view) {
        // A message for a view that has gone: its answer, if it asked, says nothing.
        if (const QCborValue seq = WebHostChannel::questionSeq(message); !seq.isUndefined()) channel_.answer(seq, QCborValue());
    } else if (op == QLatin1String("visible")) {
        QWidget* frame = views_.value(id).frame;
        if (frame) frame->setVisible(message.value(kOn).toBool());
    } else if (op == QLatin1String("background")) {
        if (auto* frame = static_cast<HostFrame*>(views_.value(id).frame.data())) {
            frame->color = QColor::fromRgba(QRgb(message.value(QStringLiteral("color")).toInteger()));
            frame->update();
        }
    } else if (op == QLatin1String("scripts")) {
        engine_.setScripts(view, decodeScripts(message.value(QStringLiteral("scripts"))));
    } else if (op == QLatin1String("run")) {
        engine_.runScript(view, message.value(QStringLiteral("source")).toString());
    } else if (op == QLatin1String("evaluate")) {
        const QCborValue seq = WebHostChannel::questionSeq(message);
        engine_.evaluate(view, message.value(QStringLiteral("source")).toString(),
                         [this, seq](const QVariant& result) { channel_.answer(seq, QCborValue::fromVariant(result)); });
    } else if (op == QLatin1String("picture")) {
        // What the frame shows on the screen, as PNG (the engine's widget draws nothing into a
        // picture of itself).
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (QWidget* frame = views_.value(id).frame; frame && frame->screen())
            frame->screen()->grabWindow(frame->winId()).save(&buffer, "PNG");
        channel_.answer(WebHostChannel::questionSeq(message), png);
    } else if (op == QLatin1String("removeHandler")) {
        engine_.removeHandler(view, message.value(QStringLiteral("name")).toString());
    } else if (op == QLatin1String("load")) {
        engine_.load(view, decodeUrl(message.value(kUrl)));
    } else if (op == QLatin1String("startRenderer")) {
        const QCborValue seq = WebHostChannel::questionSeq(message);
        engine_.startRenderer(view, [this, seq] { channel_.answer(seq, true); });
    } else if (op == QLatin1String("media")) {
        if (!message.value(kOn).toBool()) {
            engine_.setMediaDecider(view, {});
        } else {
            engine_.setMediaDecider(view, [this, id](const QUrl& origin, const QString& feature) {
                return channel_.ask(WebHostChannel::message(QStringLiteral("decideMedia"),
                    {{kView, id}, {QStringLiteral("origin"), encodeUrl(origin)}, {QStringLiteral("feature"), feature}})).toBool();
            });
        }
    } else if (op == QLatin1String("navigation")) {
        if (!message.value(kOn).toBool()) {
            engine_.setNavigationDecider(view, {});
        } else {
            engine_.setNavigationDecider(view, [this, id](const QUrl& url) {
                return channel_.ask(WebHostChannel::message(QStringLiteral("decideNavigation"), {{kView, id}, {kUrl, encodeUrl(url)}})).toBool();
            });
        }
    } else if (op == QLatin1String("requests")) {
        if (!message.value(kOn).toBool()) {
            engine_.setRequestDecider(view, {});
        } else {
            engine_.setRequestDecider(view, [this, id](const WebEngineBackend::NavigationRequest& request) {
                return channel_.ask(WebHostChannel::message(QStringLiteral("decideRequest"),
                    {{kView, id}, {kUrl, encodeUrl(request.url)}, {QStringLiteral("kind"), int(request.kind)},
                     {QStringLiteral("mainFrame"), request.mainFrame}})).toBool();
            });
        }
    } else if (op == QLatin1String("trigger")) {
        engine_.trigger(view, WebEngineBackend::PageAction(message.value(QStringLiteral("action")).toInteger()));
    } else if (op == QLatin1String("zoom")) {
        engine_.setZoom(view, message.value(QStringLiteral("factor")).toDouble());
        sendState(id);
    } else if (op == QLatin1String("events")) {
        setEvents(id, view, message);
    } else if (op == QLatin1String("downloads")) {
        setDownloads(id, view, message);
    } else if (op == QLatin1String("panels")) {
        WebEngineBackend::ScriptPanels panels;
        if (message.value(QStringLiteral("alert")).toBool()) {
            panels.alert = [this, id](const QUrl& origin, const QString& text) {
                (void)channel_.ask(WebHostChannel::message(QStringLiteral("alert"),
                    {{kView, id}, {QStringLiteral("origin"), encodeUrl(origin)}, {QStringLiteral("message"), text}}));
            };
        }
        if (message.value(QStringLiteral("confirm")).toBool()) {
            panels.confirm = [this, id](const QUrl& origin, const QString& text) {
                return channel_.ask(WebHostChannel::message(QStringLiteral("confirm"),
                    {{kView, id}, {QStringLiteral("origin"), encodeUrl(origin)}, {QStringLiteral("message"), text}})).toBool();
            };
        }
        if (message.value(QStringLiteral("files")).toBool()) {
            panels.chooseFiles = [this, id](WebEngineBackend::FileChoice mode, const QStringList& suggested, const QStringList& accepted) {
                const QCborValue answer = channel_.ask(WebHostChannel::message(QStringLiteral("chooseFiles"),
                    {{kView, id}, {QStringLiteral("mode"), int(mode)}, {QStringLiteral("suggested"), QCborArray::fromStringList(suggested)},
                     {QStringLiteral("accepted"), QCborArray::fromStringList(accepted)}}));
                QStringList files;
                for (const QCborValue& v : answer.toArray()) files << v.toString();
                return files;
            };
        }
        engine_.setScriptPanels(view, std::move(panels));
    }
}

void WebHostServer::makeView(const QCborMap& message) {
    const qint64 id = message.value(kView).toInteger();
    QObject* profile = profileOf(message);
    QWidget* view = profile ? engine_.createView(profile, message.value(QStringLiteral("handler")).toString(),
                                                 decodeScripts(message.value(QStringLiteral("scripts"))),
                                                 [this, id](const QString& body, QWidget*, const QUrl& url) {
        channel_.send(WebHostChannel::message(QStringLiteral("post"), {{kView, id}, {QStringLiteral("body"), body}, {kUrl, encodeUrl(url)}}));
    })
                            : nullptr;
    if (!view) {
        channel_.send(WebHostChannel::message(QStringLiteral("viewMade"), {{kView, id}, {QStringLiteral("window"), 0}}));
        return;
    }
    auto* frame = new HostFrame();
    frame->resize(message.value(QStringLiteral("width")).toInteger(400), message.value(QStringLiteral("height")).toInteger(300));
    frame->layout()->addWidget(view);
    views_.insert(id, {frame, view});
    x11HearKeys(frame->winId(), false); // until it is clicked
    // The address and history are read by the application from these states.
    setEvents(id, view, {});
    channel_.send(WebHostChannel::message(QStringLiteral("viewMade"), {{kView, id}, {QStringLiteral("window"), qint64(frame->winId())}}));
}

void WebHostServer::dropView(qint64 id) {
    View gone = views_.take(id);
    delete gone.frame.data();
}

void WebHostServer::sendState(qint64 id) {
    QWidget* view = views_.value(id).view;
    if (!view) return;
    const WebEngineBackend::History history = engine_.historyOf(view);
    channel_.send(WebHostChannel::message(QStringLiteral("state"),
        {{kView, id}, {kUrl, encodeUrl(engine_.urlOf(view))}, {QStringLiteral("back"), history.canGoBack},
         {QStringLiteral("forward"), history.canGoForward}, {QStringLiteral("current"), history.hasCurrentItem},
         {QStringLiteral("zoom"), engine_.zoomOf(view)}}));
}

void WebHostServer::setEvents(qint64 id, QWidget* view, const QCborMap& message) {
    QStringList has;
    for (const QCborValue& v : message.value(QStringLiteral("has")).toArray()) has << v.toString();
    const auto event = [this, id](const QString& kind, const QUrl& url, std::initializer_list<std::pair<QString, QCborValue>> more = {}) {
        sendState(id);
        QCborMap m = WebHostChannel::message(QStringLiteral("event"), {{kView, id}, {QStringLiteral("kind"), kind}, {kUrl, encodeUrl(url)}});
        for (const auto& [key, value] : more) m.insert(key, value);
        channel_.send(m);
    };
    WebEngineBackend::PageEvents events;
    // Every report brings the page's state first; what the application did not ask for is only that.
    const auto wants = [&](const char* name) { return has.contains(QLatin1String(name)); };
    events.loadStarted = [event](const QUrl& url) { event(QStringLiteral("loadStarted"), url); };
    events.loadAborted = [event](const QUrl& url) { event(QStringLiteral("loadAborted"), url); };
    events.loadFailed = [event](const QUrl& url, const QString& error) { event(QStringLiteral("loadFailed"), url, {{QStringLiteral("error"), error}}); };
    events.rendererEnded = [event] { event(QStringLiteral("rendererEnded"), QUrl()); };
    events.newWindowRequested = [event](const QUrl& url) { event(QStringLiteral("newWindowRequested"), url); };
    events.urlChanged = [event](const QUrl& url) { event(QStringLiteral("urlChanged"), url); };
    events.loadFinished = [event](const QUrl& url) { event(QStringLiteral("loadFinished"), url); };
    // These two change what the engine reports instead: only when asked for.
    if (wants("serverFailed"))
        events.serverFailed = [event](const QUrl& url, int status) { event(QStringLiteral("serverFailed"), url, {{QStringLiteral("status"), status}}); };
    if (wants("tabRequested"))
        events.tabRequested = [event](const QUrl& url) { event(QStringLiteral("tabRequested"), url); };
    engine_.setPageEvents(view, std::move(events));
}

void WebHostServer::setDownloads(qint64 id, QWidget* view, const QCborMap& message) {
    WebEngineBackend::DownloadEvents events;
    if (message.value(kOn).toBool()) {
        events.maxBytes = message.value(QStringLiteral("maxBytes")).toInteger();
        const auto idOf = [this](QObject* download) {
            for (auto it = downloads_.cbegin(); it != downloads_.cend(); ++it)
                if (it->object == download) return it.key();
            return qint64(0);
        };
        const auto ended = [this, idOf](QObject* download, const QString& how, const QString& reason) {
            const qint64 d = idOf(download);
            if (!d) return;
            pollDownloads();
            channel_.send(WebHostChannel::message(QStringLiteral("downloadEnded"),
                {{QStringLiteral("download"), d}, {QStringLiteral("how"), how}, {QStringLiteral("reason"), reason}}));
        };
        events.decide = [this, id](QObject* download, const QUrl& url, const QString& name, const QUrl& page) {
            const qint64 d = ++nextDownload_;
            downloads_.insert(d, {download});
            connect(download, &QObject::destroyed, this, [this, d] {
                downloads_.remove(d);
                channel_.send(WebHostChannel::message(QStringLiteral("downloadGone"), {{QStringLiteral("download"), d}}));
            });
            const QString path = channel_.ask(WebHostChannel::message(QStringLiteral("decideDownload"),
                {{kView, id}, {QStringLiteral("download"), d}, {kUrl, encodeUrl(url)}, {QStringLiteral("name"), name},
                 {QStringLiteral("page"), encodeUrl(page)}})).toString();
            if (!path.isEmpty()) downloadPoll_->start();
            return path;
        };
        events.finished = [ended](QObject* download) { ended(download, QStringLiteral("finished"), QString()); };
        events.failed = [ended](QObject* download, const QString& reason) { ended(download, QStringLiteral("failed"), reason); };
        events.exceeded = [ended](QObject* download) { ended(download, QStringLiteral("exceeded"), QString()); };
    }
    engine_.setDownloadEvents(view, std::move(events));
}

void WebHostServer::pollDownloads() {
    bool running = false;
    for (auto it = downloads_.begin(); it != downloads_.end(); ++it) {
        if (!it->object) continue;
        const WebEngineBackend::DownloadBytes bytes = engine_.downloadBytes(it->object);
        running = true;
        if (bytes.received == it->received && bytes.total == it->total) continue;
        it->received = bytes.received;
        it->total = bytes.total;
        channel_.send(WebHostChannel::message(QStringLiteral("downloadBytes"),
            {{QStringLiteral("download"), it.key()}, {QStringLiteral("received"), bytes.received}, {QStringLiteral("total"), bytes.total}}));
    }
    if (!running) downloadPoll_->stop();
}

void WebHostServer::shutDown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    // Pages before their profiles; the profiles write what they hold as they go.
    const QList<qint64> ids = views_.keys();
    for (const qint64 id : ids) dropView(id);
    QTimer::singleShot(0, this, [this] {
        for (Profile& p : profiles_) delete p.object.data();
        profiles_.clear();
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
}

} // namespace pemmo
