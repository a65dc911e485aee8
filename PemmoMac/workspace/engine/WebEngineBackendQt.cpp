// The web engine side of the workspace: Qt WebEngine profiles, views, scripts and the page
// bridge's channel. Built as a module that WebSessionHost loads with the first page; it uses
// nothing of the application but the interface it implements.
#include <QCoreApplication>
#include <atomic>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <memory>

#include "workspace/GraphicsDevice.h"
#include "workspace/WebEngineBackend.h"

namespace pemmo {

// The object a view's channel publishes under the handler name; the isolated-world relay calls
// postMessage with the JSON text of each post.
class WebBridgeEndpoint final : public QObject {
    Q_OBJECT

public:
    WebBridgeEndpoint(WebEngineBackend::PostHandler onPost, QWebEngineView* view, QObject* parent)
        : QObject(parent), onPost_(std::move(onPost)), view_(view) {}

    Q_INVOKABLE void postMessage(const QString& body) {
        if (onPost_ && view_) onPost_(body, view_.data(), view_->url());
    }

private:
    WebEngineBackend::PostHandler onPost_;
    QPointer<QWebEngineView> view_;
};

// The engine asks acceptNavigationRequest before a navigation starts, not at its server
// redirects, and it does not mark them as such here either: every request of a page's main frame
// comes to the request decider again, on the main thread, and a refused one is blocked. A
// navigation refused at its start never gets this far.
class RedirectGate final : public QWebEngineUrlRequestInterceptor {
public:
    explicit RedirectGate(QObject* parent) : QWebEngineUrlRequestInterceptor(parent) {}
    WebEngineBackend::RequestDecider* decide = nullptr;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!decide || !*decide) return;
        if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
        const NavigationKind kind = info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeRedirect
                                        ? NavigationKind::redirect
                                        : NavigationKind::other;
        if (!(*decide)({info.requestUrl(), kind, true})) info.block(true);
    }
};

// A page whose main-frame navigations an owner may decide.
class DecidingPage final : public QWebEnginePage {
    Q_OBJECT

public:
    DecidingPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        auto* gate = new RedirectGate(this);
        gate->decide = &decideRequest;
        setUrlRequestInterceptor(gate);
    }
    WebEngineBackend::NavigationDecider decideNavigation;
    WebEngineBackend::RequestDecider decideRequest;
    WebEngineBackend::DownloadEvents downloadEvents;
    WebEngineBackend::ScriptPanels panels;

protected:
    // The engine waits inside these for the answer; without a handler each gets its default.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override {
        if (panels.alert) panels.alert(securityOrigin, message);
    }
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override {
        return panels.confirm ? panels.confirm(securityOrigin, message) : false;
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes) override {
        if (!panels.chooseFiles) return {};
        WebEngineBackend::FileChoice choice = WebEngineBackend::FileChoice::OpenFile;
        switch (mode) {
        case FileSelectOpen: choice = WebEngineBackend::FileChoice::OpenFile; break;
        case FileSelectOpenMultiple: choice = WebEngineBackend::FileChoice::OpenFiles; break;
        case FileSelectUploadFolder: choice = WebEngineBackend::FileChoice::OpenFolder; break;
        case FileSelectSave: choice = WebEngineBackend::FileChoice::Save; break;
        }
        return panels.chooseFiles(choice, oldFiles, acceptedMimeTypes);
    }
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (decideRequest) return decideRequest({url, kindOf(type), isMainFrame});
        if (!isMainFrame || !decideNavigation) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        return decideNavigation(url);
    }

private:
    static NavigationKind kindOf(NavigationType type) {
        switch (type) {
        case NavigationTypeLinkClicked: return NavigationKind::linkClicked;
        case NavigationTypeTyped: return NavigationKind::typed;
        case NavigationTypeFormSubmitted: return NavigationKind::formSubmitted;
        case NavigationTypeBackForward: return NavigationKind::backForward;
        case NavigationTypeReload: return NavigationKind::reload;
        case NavigationTypeRedirect: return NavigationKind::redirect;
        default: return NavigationKind::other;
        }
    }
};

namespace {

QString webChannelLibrary() {
    static const QString text = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

QWebEngineScript engineScript(const PageScript& script) {
    QWebEngineScript s;
    s.setName(script.name);
    QString source = script.source;
    source.replace(QLatin1String(kWebChannelLibraryPlaceholder), webChannelLibrary());
    s.setSourceCode(source);
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(script.isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

// After its renderer ended, a page's next renderer does not always get the page's scripts: the
// document then loads without them (no bridge), and so does every later load in that renderer.
// A script of our own, unseen by the page and left out of scriptsOf(), tells whether they ran;
// when they did not, the scripts are handed over again and the page is loaded once more.
const QString kScriptsRanName = QStringLiteral("pemmo-scripts-ran");
const char* const kRecoveringProperty = "pemmoScriptsRecovery"; // loads left to check
constexpr int kRecoveryLoads = 3;

QWebEngineScript scriptsRanMarker() {
    QWebEngineScript s;
    s.setName(kScriptsRanName);
    s.setSourceCode(QStringLiteral("window.__pemmoScriptsRan = true;"));
    s.setInjectionPoint(QWebEngineScript::DocumentCreation);
    s.setWorldId(QWebEngineScript::ApplicationWorld);
    s.setRunsOnSubFrames(false);
    return s;
}

void handScriptsOver(QWebEnginePage* page, const QList<QWebEngineScript>& scripts) {
    page->scripts().clear();
    for (const QWebEngineScript& script : scripts)
        if (script.name() != kScriptsRanName) page->scripts().insert(script);
    page->scripts().insert(scriptsRanMarker());
}

QWebEnginePage* pageOf(QWidget* view) {
    auto* web = qobject_cast<QWebEngineView*>(view);
    return web ? web->page() : nullptr;
}

// A download goes to the view whose page started it, when that view takes downloads; the rest are
// refused (a request nobody accepts is cancelled by the engine).
void handleDownload(QWebEngineDownloadRequest* download) {
    auto* page = qobject_cast<DecidingPage*>(download->page());
    if (!page || !page->downloadEvents.decide || download->isSavePageDownload()) {
        download->cancel();
        return;
    }
    const WebEngineBackend::DownloadEvents events = page->downloadEvents;
    const QString path = events.decide(download, download->url(), download->suggestedFileName(), page->url());
    if (path.isEmpty()) {
        download->cancel();
        return;
    }
    const QFileInfo file(path);
    download->setDownloadDirectory(file.absolutePath());
    download->setDownloadFileName(file.fileName());
    // An interrupted download is not finished for the engine (it could be resumed); it ends here:
    // reported once, and cancelled so that nothing of it is kept.
    auto reported = std::make_shared<bool>(false);
    // A download past its limit is stopped as soon as its length says so.
    std::function<void()> checkSize;
    if (events.maxBytes > 0) {
        checkSize = [download, events, reported] {
            if (*reported || (download->totalBytes() <= events.maxBytes && download->receivedBytes() <= events.maxBytes)) return;
            *reported = true;
            download->cancel();
            if (events.exceeded) events.exceeded(download);
            else if (events.failed) events.failed(download, QString());
        };
        QObject::connect(download, &QWebEngineDownloadRequest::totalBytesChanged, download, checkSize);
        QObject::connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, download, checkSize);
    }
    QObject::connect(download, &QWebEngineDownloadRequest::stateChanged, download,
                     [download, events, reported](QWebEngineDownloadRequest::DownloadState state) {
        if (*reported || state == QWebEngineDownloadRequest::DownloadRequested ||
            state == QWebEngineDownloadRequest::DownloadInProgress)
            return;
        *reported = true;
        if (state == QWebEngineDownloadRequest::DownloadCompleted) {
            if (events.finished) events.finished(download);
            return;
        }
        const QString reason = download->interruptReasonString();
        if (state == QWebEngineDownloadRequest::DownloadInterrupted) download->cancel();
        if (events.failed) events.failed(download, reason);
    });
    download->accept();
    // A length announced before the start is checked at once.
    if (checkSize) checkSize();
}

class QtWebEngineBackend final : public WebEngineBackend {
public:
    QObject* createProfile(const QString& storageName, const QString& folder, const QString& cacheFolder,
                           const QString& userAgentSuffix, CookieHandler onCookie, QObject* parent) override {
        auto* profile = new QWebEngineProfile(storageName, parent);
        profile->setPersistentStoragePath(folder);
        profile->setCachePath(cacheFolder);
        profile->setHttpUserAgent(profile->httpUserAgent() + userAgentSuffix);
        const auto identity = [](const QNetworkCookie& cookie) -> QString {
            return QString::fromUtf8(cookie.name()) + u'\n' + cookie.domain() + u'\n' + cookie.path();
        };
        QObject::connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, profile,
                         [onCookie, identity](const QNetworkCookie& cookie) { onCookie(identity(cookie), true); });
        QObject::connect(profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, profile,
                         [onCookie, identity](const QNetworkCookie& cookie) { onCookie(identity(cookie), false); });
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, &handleDownload);
        return profile;
    }

    void clearProfile(QObject* object) override {
        auto* profile = qobject_cast<QWebEngineProfile*>(object);
        if (!profile) return;
        // Its cache goes with its folder; emptying it here would hold up the views still on it.
        profile->cookieStore()->deleteAllCookies();
    }

    QWidget* createView(QObject* object, const QString& handlerName, const QList<PageScript>& scripts, PostHandler onPost) override {
        auto* profile = qobject_cast<QWebEngineProfile*>(object);
        if (!profile) return nullptr;
        auto* view = new QWebEngineView();
        auto* page = new DecidingPage(profile, view);
        QWebEngineSettings* settings = page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        // The channel lives in an isolated world that no page script can reach.
        auto* channel = new QWebChannel(page);
        channel->registerObject(handlerName, new WebBridgeEndpoint(std::move(onPost), view, channel));
        page->setWebChannel(channel, QWebEngineScript::ApplicationWorld);
        for (const PageScript& script : scripts) page->scripts().insert(engineScript(script));
        page->scripts().insert(scriptsRanMarker());
        // The window's glass shows through a transparent page.
        page->setBackgroundColor(Qt::transparent);
        view->setPage(page);
        return view;
    }

    QObject* profileOf(QWidget* view) override {
        QWebEnginePage* page = pageOf(view);
        return page ? page->profile() : nullptr;
    }

    QUrl urlOf(QWidget* view) override {
        QWebEnginePage* page = pageOf(view);
        return page ? page->url() : QUrl();
    }

    QList<PageScript> scriptsOf(QWidget* view) override {
        QList<PageScript> list;
        QWebEnginePage* page = pageOf(view);
        if (!page) return list;
        for (const QWebEngineScript& s : page->scripts().toList())
            if (s.name() != kScriptsRanName)
                list.append({s.name(), s.sourceCode(), s.worldId() == QWebEngineScript::ApplicationWorld});
        return list;
    }

    void setScripts(QWidget* view, const QList<PageScript>& scripts) override {
        QWebEnginePage* page = pageOf(view);
        if (!page) return;
        QList<QWebEngineScript> list;
        for (const PageScript& script : scripts) list.append(engineScript(script));
        handScriptsOver(page, list);
    }

    void runScript(QWidget* view, const QString& source) override {
        if (QWebEnginePage* page = pageOf(view)) page->runJavaScript(source);
    }

    void evaluate(QWidget* view, const QString& source, std::function<void(const QVariant&)> result) override {
        if (QWebEnginePage* page = pageOf(view)) page->runJavaScript(source, [result](const QVariant& value) {
            if (result) result(value);
        });
    }

    void removeHandler(QWidget* view, const QString& handlerName) override {
        QWebEnginePage* page = pageOf(view);
        if (!page || !page->webChannel()) return;
        QWebChannel* channel = page->webChannel();
        if (QObject* endpoint = channel->registeredObjects().value(handlerName)) {
            channel->deregisterObject(endpoint);
            endpoint->deleteLater();
        }
    }

    void load(QWidget* view, const QUrl& url) override {
        if (auto* web = qobject_cast<QWebEngineView*>(view)) web->load(url);
    }

    void startRenderer(QWidget* view, std::function<void()> started) override {
        // A page makes its process only when first asked to do something; a script in the empty
        // first document is the smallest such thing, and its answer says the process runs. That
        // document belongs to no site yet, so the first navigation keeps the process.
        if (QWebEnginePage* page = pageOf(view))
            page->runJavaScript(QString(), QWebEngineScript::ApplicationWorld, [started](const QVariant&) {
                if (started) started();
            });
    }

    void setMediaDecider(QWidget* view, MediaDecider decide) override {
        QWebEnginePage* page = pageOf(view);
        if (!page) return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Qt 6.8 asks for a page's permissions with one request object (the feature signal and
        // its values are deprecated there).
        QObject::disconnect(page, &QWebEnginePage::permissionRequested, nullptr, nullptr);
        if (!decide) return;
        QObject::connect(page, &QWebEnginePage::permissionRequested, page, [decide](QWebEnginePermission permission) {
            using Type = QWebEnginePermission::PermissionType;
            QString name;
            switch (permission.permissionType()) {
            case Type::MediaAudioCapture: name = QStringLiteral("audio"); break;
            case Type::MediaVideoCapture: name = QStringLiteral("video"); break;
            case Type::MediaAudioVideoCapture: name = QStringLiteral("audio_video"); break;
            case Type::DesktopVideoCapture: name = QStringLiteral("desktop_video"); break;
            case Type::DesktopAudioVideoCapture: name = QStringLiteral("desktop_audio_video"); break;
            default: break;
            }
            if (!name.isEmpty() && decide(permission.origin(), name)) permission.grant();
            else permission.deny();
        });
#else
        QObject::disconnect(page, &QWebEnginePage::featurePermissionRequested, nullptr, nullptr);
        if (!decide) return;
        QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                         [page, decide](const QUrl& origin, QWebEnginePage::Feature feature) {
            QString name;
            switch (feature) {
            case QWebEnginePage::MediaAudioCapture: name = QStringLiteral("audio"); break;
            case QWebEnginePage::MediaVideoCapture: name = QStringLiteral("video"); break;
            case QWebEnginePage::MediaAudioVideoCapture: name = QStringLiteral("audio_video"); break;
            case QWebEnginePage::DesktopVideoCapture: name = QStringLiteral("desktop_video"); break;
            case QWebEnginePage::DesktopAudioVideoCapture: name = QStringLiteral("desktop_audio_video"); break;
            default: break;
            }
            const bool grant = !name.isEmpty() && decide(origin, name);
            page->setFeaturePermission(origin, feature,
                                       grant ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
        });
#endif
    }

    void setNavigationDecider(QWidget* view, NavigationDecider decide) override {
        if (auto* page = qobject_cast<DecidingPage*>(pageOf(view))) page->decideNavigation = std::move(decide);
    }

    void setRequestDecider(QWidget* view, RequestDecider decide) override {
        if (auto* page = qobject_cast<DecidingPage*>(pageOf(view))) page->decideRequest = std::move(decide);
    }

    History historyOf(QWidget* view) override {
        History history;
        if (QWebEnginePage* page = pageOf(view)) {
            QWebEngineHistory* h = page->history();
            history.canGoBack = h->canGoBack();
            history.canGoForward = h->canGoForward();
            history.hasCurrentItem = h->count() > 0 && h->currentItem().isValid();
        }
        return history;
    }

    void trigger(QWidget* view, PageAction action) override {
        QWebEnginePage* page = pageOf(view);
        if (!page) return;
        switch (action) {
        case PageAction::goForward: page->triggerAction(QWebEnginePage::Forward); break;
        case PageAction::reload: page->triggerAction(QWebEnginePage::Reload); break;
        case PageAction::stop: page->triggerAction(QWebEnginePage::Stop); break;
        }
    }

    double zoomOf(QWidget* view) override {
        QWebEnginePage* page = pageOf(view);
        return page ? page->zoomFactor() : 1.0;
    }

    void setZoom(QWidget* view, double factor) override {
        if (QWebEnginePage* page = pageOf(view)) page->setZoomFactor(factor);
    }

    void setDownloadEvents(QWidget* view, DownloadEvents events) override {
        if (auto* page = qobject_cast<DecidingPage*>(pageOf(view))) page->downloadEvents = std::move(events);
    }

    DownloadBytes downloadBytes(QObject* object) override {
        auto* download = qobject_cast<QWebEngineDownloadRequest*>(object);
        if (!download) return {0, 0};
        return {download->receivedBytes(), download->totalBytes()};
    }

    void cancelDownload(QObject* object) override {
        auto* download = qobject_cast<QWebEngineDownloadRequest*>(object);
        if (download && !download->isFinished()) download->cancel();
    }

    void setScriptPanels(QWidget* view, ScriptPanels panels) override {
        if (auto* page = qobject_cast<DecidingPage*>(pageOf(view))) page->panels = std::move(panels);
    }

    void setPageEvents(QWidget* view, PageEvents events) override {
        QWebEnginePage* page = pageOf(view);
        if (!page) return;
        QObject::disconnect(page, &QWebEnginePage::loadingChanged, nullptr, nullptr);
        QObject::disconnect(page, &QWebEnginePage::renderProcessTerminated, nullptr, nullptr);
        QObject::disconnect(page, &QWebEnginePage::newWindowRequested, nullptr, nullptr);
        // The view forwards the page's address changes too: only our own connection goes, with the
        // child object it is made on.
        delete page->findChild<QObject*>(QStringLiteral("pemmoUrlEvents"), Qt::FindDirectChildrenOnly);
        if (events.urlChanged) {
            auto* context = new QObject(page);
            context->setObjectName(QStringLiteral("pemmoUrlEvents"));
            QObject::connect(page, &QWebEnginePage::urlChanged, context, events.urlChanged);
        }
        QObject::connect(page, &QWebEnginePage::loadingChanged, page, [events, page](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                if (events.loadStarted) events.loadStarted(info.url());
            } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
                const int checks = page->property(kRecoveringProperty).toInt();
                if (checks <= 0) {
                    if (events.loadFinished) events.loadFinished(info.url());
                    return;
                }
                QPointer<QWebEnginePage> guarded(page);
                const QUrl url = info.url();
                page->runJavaScript(QStringLiteral("window.__pemmoScriptsRan === true"), QWebEngineScript::ApplicationWorld,
                                    [guarded, events, url, checks](const QVariant& ran) {
                    if (!guarded) return;
                    if (ran.toBool() || checks <= 1) {
                        guarded->setProperty(kRecoveringProperty, 0);
                        if (events.loadFinished) events.loadFinished(url);
                        return;
                    }
                    guarded->setProperty(kRecoveringProperty, checks - 1);
                    handScriptsOver(guarded, guarded->scripts().toList());
                    guarded->load(url);
                });
            } else if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
                if (events.loadAborted) events.loadAborted(info.url());
            } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                // -3 is the network stack's "aborted": a navigation cancelled, refused or replaced.
                const bool aborted = info.errorDomain() != QWebEngineLoadingInfo::HttpErrorDomain && info.errorCode() == -3;
                const bool server = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() >= 500;
                if (aborted) {
                    if (events.loadAborted) events.loadAborted(info.url());
                } else if (server && events.serverFailed) {
                    events.serverFailed(info.url(), info.errorCode());
                } else if (events.loadFailed) {
                    events.loadFailed(info.url(), info.errorString());
                }
            }
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                         [events, page](QWebEnginePage::RenderProcessTerminationStatus, int) {
            page->setProperty(kRecoveringProperty, kRecoveryLoads);
            if (events.rendererEnded) events.rendererEnded();
        });
        // Never a window: the request is left unanswered, which makes none.
        QObject::connect(page, &QWebEnginePage::newWindowRequested, page, [events](QWebEngineNewWindowRequest& request) {
            const bool tab = request.destination() == QWebEngineNewWindowRequest::InNewTab ||
                             request.destination() == QWebEngineNewWindowRequest::InNewBackgroundTab;
            if (tab && request.isUserInitiated() && events.tabRequested) events.tabRequested(request.requestedUrl());
            else if (events.newWindowRequested) events.newWindowRequested(request.requestedUrl());
        });
    }
};

} // namespace

} // namespace pemmo

// Qt's own setters of the context every OpenGL context of the process shares with (exported by
// QtGui; the engine reads it when it starts).
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

// Whether OpenGL in this session draws on the processor (no GPU: a virtual machine, a remote or
// virtual display), or does not work at all.
bool openGLDrawsOnProcessor(QOpenGLContext& context) {
    if (!context.isValid()) return true;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return true;
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray renderer = QByteArray(name ? name : "").toLower();
    context.doneCurrent();
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (renderer.contains(software)) return true;
    return renderer.isEmpty();
}

} // namespace

namespace {

// The shared context made ahead on a worker thread and handed to the main thread, until the engine
// takes it.
std::atomic<QOpenGLContext*> preparedContext{nullptr};

// Without a graphics device OpenGL could only be emulated on the processor, and pages would be
// drawn in software anyway (below): no OpenGL driver is loaded at all, which spares the process
// the emulating driver and its compiler, some 50 MB that stay for as long as the process runs.
// A renderer chosen in the environment stands.
bool softwareOnly() {
    return qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && !pemmo::hasGraphicsDevice();
}

} // namespace

extern "C" Q_DECL_EXPORT void pemmoPrepareWebEngine() {
    // The first context of the process loads the graphics driver, a good part of a second without
    // a GPU: made here, that happens off the main thread. Nowhere contexts cannot be made off it.
    if (softwareOnly()) return;
    if (qt_gl_global_share_context() || preparedContext.load() || !QOpenGLContext::supportsThreadedOpenGL()) return;
    auto context = std::make_unique<QOpenGLContext>();
    if (!context->create() || qt_gl_global_share_context()) return;
    context->moveToThread(QCoreApplication::instance()->thread());
    QOpenGLContext* none = nullptr;
    if (preparedContext.compare_exchange_strong(none, context.get())) (void)context.release();
}

extern "C" Q_DECL_EXPORT pemmo::WebEngineBackend* pemmoCreateWebEngineBackend() {
    // The engine draws through a context shared with the application's. Linked into the program,
    // it would make that shared context before the application object exists; loaded with the
    // first page, it finds none and fails on its first page. It is made here instead (or taken
    // from pemmoPrepareWebEngine), before the engine starts: a launch that never opens a page
    // pays for no OpenGL context (tens of megabytes of driver).
    QOpenGLContext* shared = qt_gl_global_share_context();
    if (!shared && softwareOnly()) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // The engine reads the shared context's format as it starts, and nothing more while it
        // draws in software: a context that is never created (and loads no driver) serves. (The
        // engine then says "No suitable graphics backend found": it has no OpenGL to offer its
        // pages, which with the engine's OpenGL switched off, as here, they never use.)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        qt_gl_set_global_share_context(new QOpenGLContext(QCoreApplication::instance()));
        // The engine asks whether OpenGL may be used from several threads, and Qt finds out by
        // making a context of its own unless told to skip that check: asked here, once for the
        // process, with the check skipped (its answer then, yes, is the one it gives for an
        // emulated driver). The setting is taken back at once, so that no program started from
        // here inherits it.
        const bool set = qEnvironmentVariableIsEmpty("QT_OPENGL_NO_SANITY_CHECK");
        if (set) qputenv("QT_OPENGL_NO_SANITY_CHECK", "1");
        (void)QOpenGLContext::supportsThreadedOpenGL();
        if (set) qunsetenv("QT_OPENGL_NO_SANITY_CHECK");
        return new pemmo::QtWebEngineBackend();
    }
    std::unique_ptr<QOpenGLContext> made(preparedContext.exchange(nullptr));
    if (shared) {
        made.reset();
    } else {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        if (!made) {
            made = std::make_unique<QOpenGLContext>();
            made->create();
        }
        shared = made.get();
    }
    // Without a GPU, composing every frame of a page through an emulated one costs more than the
    // page itself (a first page took three times as long): pages are then drawn by Qt Quick's own
    // software renderer, and the engine composes in software too; they look the same. (The engine
    // still reads the shared context's format as it starts.) Before the engine's first window
    // only; a renderer chosen in the environment stands.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && openGLDrawsOnProcessor(*shared))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (made && made->isValid()) {
        made->setParent(QCoreApplication::instance());
        qt_gl_set_global_share_context(made.release());
    }
    return new pemmo::QtWebEngineBackend();
}

#include "WebEngineBackendQt.moc"
