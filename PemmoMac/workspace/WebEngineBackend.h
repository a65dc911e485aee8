#pragma once
// The one seam between the application and the web engine. The engine's libraries cost tens of
// megabytes of memory as soon as they are loaded, so the application does not link them: the
// engine side lives in a module of its own (engine/), loaded by WebSessionHost when the first
// page is made, and everything else talks to it through this interface. Only Qt's own types cross
// it; views are the engine's widgets, profiles its profile objects.
//
// Every script is injected at document creation in the main frame only; `isolated` scripts run in
// a script world of their own, the others in the page's.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>

class QObject;
class QWidget;

namespace pemmo {

// How a navigation came about, as the engine tells it.
enum class NavigationKind { linkClicked, typed, formSubmitted, backForward, reload, redirect, other };

// In a script's source, stands for the web channel's client library, which the engine puts in its
// place (the library is a resource of the engine's side).
inline constexpr char kWebChannelLibraryPlaceholder[] = "/* pemmo-webchannel-library */";

struct PageScript {
    QString name;
    QString source;
    bool isolated = false;
};

class WebEngineBackend {
public:
    // A post of a view's page: the JSON text the bridge relay sent, the view and its address.
    using PostHandler = std::function<void(const QString& body, QWidget* view, const QUrl& viewURL)>;
    // A cookie of a profile's store, by name, domain and path, was added (true) or removed.
    using CookieHandler = std::function<void(const QString& identity, bool added)>;

    virtual ~WebEngineBackend() = default;

    // A disk-based profile named `storageName` keeping its data in `folder` and its cache (what
    // may go at any time) in `cacheFolder`, with `userAgentSuffix` after the engine's user agent.
    virtual QObject* createProfile(const QString& storageName, const QString& folder, const QString& cacheFolder,
                                   const QString& userAgentSuffix, CookieHandler onCookie, QObject* parent) = 0;
    // Deletes the profile's cookies.
    virtual void clearProfile(QObject* profile) = 0;
    // A view on `profile` whose page publishes a channel object under `handlerName` that hands its
    // posts to `onPost`; `scripts` in order. No window opened by script, media without a gesture,
    // a transparent background. The caller owns the view.
    virtual QWidget* createView(QObject* profile, const QString& handlerName, const QList<PageScript>& scripts,
                                PostHandler onPost) = 0;
    virtual QObject* profileOf(QWidget* view) = 0;
    virtual QUrl urlOf(QWidget* view) = 0;
    virtual QList<PageScript> scriptsOf(QWidget* view) = 0;
    virtual void setScripts(QWidget* view, const QList<PageScript>& scripts) = 0;
    // Runs `source` in the current page's own world; its result and errors are ignored.
    virtual void runScript(QWidget* view, const QString& source) = 0;
    // The same, with the script's result (a text, a number, a truth value or nothing) handed to
    // `result` on a later turn; never when the page goes first.
    virtual void evaluate(QWidget* view, const QString& source, std::function<void(const QVariant&)> result) = 0;
    virtual void removeHandler(QWidget* view, const QString& handlerName) = 0;

    // Starts loading `url` in the view.
    virtual void load(QWidget* view, const QUrl& url) = 0;
    // Starts the view's page process now, on the page's empty first document (which the page
    // reports as a finished load of about:blank): the view's first load then commits in the
    // process already running instead of waiting for one. `started` runs once the process runs
    // that document. A load made before then races the empty document and may never report back.
    virtual void startRenderer(QWidget* view, std::function<void()> started) = 0;
    // Whether a page of `securityOrigin` may capture: `feature` is "audio", "video",
    // "audio_video", or the screen: "desktop_video", "desktop_audio_video". Without a decider the engine's request stays unanswered, which denies it.
    using MediaDecider = std::function<bool(const QUrl& securityOrigin, const QString& feature)>;
    virtual void setMediaDecider(QWidget* view, MediaDecider decide) = 0;
    // Whether the main frame may go to `url` (a link, a form, a script's move, a redirect). A
    // refused navigation does not happen; the decider may open the address elsewhere. Without a
    // decider every navigation happens.
    using NavigationDecider = std::function<bool(const QUrl& url)>;
    virtual void setNavigationDecider(QWidget* view, NavigationDecider decide) = 0;
    // The same for every frame, with how the navigation came about; replaces the decider above.
    struct NavigationRequest {
        QUrl url;
        NavigationKind kind = NavigationKind::other;
        bool mainFrame = true;
    };
    using RequestDecider = std::function<bool(const NavigationRequest& request)>;
    virtual void setRequestDecider(QWidget* view, RequestDecider decide) = 0;

    // The view's session history and zoom.
    struct History {
        bool canGoBack = false;
        bool canGoForward = false;
        bool hasCurrentItem = false; // a page was committed
    };
    virtual History historyOf(QWidget* view) = 0;
    enum class PageAction { goForward, reload, stop };
    virtual void trigger(QWidget* view, PageAction action) = 0;
    virtual double zoomOf(QWidget* view) = 0;
    virtual void setZoom(QWidget* view, double factor) = 0;

    // What a view's page reports of its main frame: a load started; a load was aborted (stopped,
    // cancelled or refused: the engine announces a navigation before it is decided, so a refused
    // one starts and then aborts); a load failed (aborts are not failures); the page's renderer
    // process ended; the page asked for a new window (none is ever made), with its address.
    struct PageEvents {
        std::function<void(const QUrl& url)> loadStarted;
        std::function<void(const QUrl& url)> loadAborted;
        std::function<void(const QUrl& url, const QString& error)> loadFailed;
        std::function<void()> rendererEnded;
        std::function<void(const QUrl& url)> newWindowRequested;
        // When set: a main-frame load finished and committed; a main-frame load the server
        // answered with a status of 500 or more (instead of loadFailed); a new-window request
        // made by a click with a modifier held (the engine asks for a tab; instead of
        // newWindowRequested).
        std::function<void(const QUrl& url)> loadFinished;
        std::function<void(const QUrl& url, int status)> serverFailed;
        std::function<void(const QUrl& url)> tabRequested;
        // The main frame's address changed: also for a document the engine committed without
        // reporting its load.
        std::function<void(const QUrl& url)> urlChanged;
    };
    // Replaces the view's page events (empty members report nothing).
    virtual void setPageEvents(QWidget* view, PageEvents events) = 0;

    // ---- Downloads. The engine asks once per download, synchronously, where to write it; the
    // download is the engine's object, which callers hold weakly (it goes when the page's profile
    // does). `decide` answers an absolute file path, or an empty text to refuse the download.
    // `finished` comes only for a download that completed; `failed` for one that was cancelled or
    // interrupted, with the engine's reason. A view without download events refuses every
    // download its page starts.
    // A download whose length (announced or received) goes past `maxBytes` (when above 0) is
    // cancelled and reported through `exceeded` instead of `failed`.
    struct DownloadEvents {
        std::function<QString(QObject* download, const QUrl& url, const QString& suggestedName, const QUrl& pageURL)> decide;
        std::function<void(QObject* download)> finished;
        std::function<void(QObject* download, const QString& reason)> failed;
        std::function<void(QObject* download)> exceeded;
        qint64 maxBytes = 0;
    };
    virtual void setDownloadEvents(QWidget* view, DownloadEvents events) = 0;
    // Bytes written so far and in all (-1 while unknown) of a download; zeros once it is gone.
    struct DownloadBytes {
        qint64 received = 0;
        qint64 total = -1;
    };
    virtual DownloadBytes downloadBytes(QObject* download) = 0;
    // Cancels a running download (its `failed` follows); nothing once it is gone or has ended.
    virtual void cancelDownload(QObject* download) = 0;

    // ---- Script panels. The page waits, inside the engine, for each answer: the handler must
    // answer before it returns and must not delete the view meanwhile (deleteLater is safe).
    // `securityOrigin` is the origin of the frame that asked. A view without panels answers
    // every one with its default (an alert is dismissed, a confirmation refused, no files).
    enum class FileChoice { OpenFile, OpenFiles, OpenFolder, Save };
    struct ScriptPanels {
        std::function<void(const QUrl& securityOrigin, const QString& message)> alert;
        std::function<bool(const QUrl& securityOrigin, const QString& message)> confirm;
        std::function<QStringList(FileChoice mode, const QStringList& suggested, const QStringList& acceptedTypes)> chooseFiles;
    };
    virtual void setScriptPanels(QWidget* view, ScriptPanels panels) = 0;
};

using CreateWebEngineBackend = WebEngineBackend* (*)();
using PrepareWebEngine = void (*)();

} // namespace pemmo

// The module's entry point, on the main thread.
extern "C" pemmo::WebEngineBackend* pemmoCreateWebEngineBackend();
// Optional, on a worker thread once the module is loaded and before the entry point: does ahead
// what may be done off the main thread.
extern "C" void pemmoPrepareWebEngine();
