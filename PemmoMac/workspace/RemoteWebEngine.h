#pragma once
// The web engine in a process of its own (pemmo-webhost), behind the same interface as the engine
// in ours. The engine cannot be shut down and started again inside a process: once a page has
// run, its browser side, its helper processes and its memory would stay for as long as the
// application does. In a host process they go when it goes, which it does `idleGrace` after the
// last view (and the last running download) went; the next view starts a new host.
//
// Views are widgets of ours that hold the host's window for the page (reparented into ours; X11
// only): they follow the widget's size, visibility and background colour. What the interface
// reads back (the address, the history, the zoom, the scripts, a download's bytes) is what the
// host last reported or what was last set here: the host reports a page's state before each of
// its events. Decisions the engine waits for (navigations, downloads, script panels, capture) are
// asked of the callers on our event loop while the host waits; nothing here ever waits on the host.
// The page's input goes to the host's window, past our widgets: the host tells of each press, key
// and touch in it, and the view gets a PageUserActEvent for it (PageUserActs.h). What of ours is
// drawn over a page is lifted above the host's window once marked (ui/AbovePages.h).
//
// A host says which build it is in its first message: one of another build (put in place by an
// upgrade or a reinstall while the application runs) is never spoken to (nothing sent to it goes
// out before), it is ended, and so is one whose engine module cannot load; each view that was
// loading hears loadFailed with the text for an engine that cannot load, and its next load tries a
// new host.
//
// When the host ends unasked (it crashed, or was killed), every view with page events hears
// rendererEnded and keeps what was set on it; its next load starts a new host and makes the page
// again there. Profiles are made again in each host from what they were made with.
//
// Contract: main thread only. Views and profiles are the caller's, as with the engine in-process;
// the engine object must outlive them. The host is told to go when the engine object goes.
#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "workspace/WebEngineBackend.h"

class QCborMap;
class QKeySequence;
class QTimer;

namespace pemmo {

class WebHostChannel;
class RemoteProfile;
class RemoteView;
class RemoteDownload;

class RemoteWebEngine final : public QObject, public WebEngineBackend, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // `program` is the host, `module` the engine module it loads.
    RemoteWebEngine(QString program, QString module, QObject* parent = nullptr);
    ~RemoteWebEngine() override;

    // Whether views can be embedded here (X11 only): without it the engine runs in-process.
    static bool canEmbed();

    static constexpr std::chrono::milliseconds kIdleGrace{5000};
    std::chrono::milliseconds idleGrace = kIdleGrace;
    // Starts the host ahead of the first view (it loads the engine's module and starts no engine
    // process until a page is made); `ready` once it runs, never when it cannot start. An unused
    // host goes after the grace like any other.
    void prepare(std::function<void()> ready = {});
    // The running host's process id; 0 when none runs.
    qint64 hostProcessId() const;
    // What the view's page shows on the screen, taken by the host (a picture our widgets draw of
    // our window cannot hold it); `done` gets it on a later turn, a null image when the page is
    // not there.
    void picture(QWidget* view, std::function<void(const QImage&)> done);

    QObject* createProfile(const QString& storageName, const QString& folder, const QString& cacheFolder,
                           const QString& userAgentSuffix, CookieHandler onCookie, QObject* parent) override;
    void clearProfile(QObject* profile) override;
    QWidget* createView(QObject* profile, const QString& handlerName, const QList<PageScript>& scripts, PostHandler onPost) override;
    QObject* profileOf(QWidget* view) override;
    QUrl urlOf(QWidget* view) override;
    QList<PageScript> scriptsOf(QWidget* view) override;
    void setScripts(QWidget* view, const QList<PageScript>& scripts) override;
    void runScript(QWidget* view, const QString& source) override;
    void evaluate(QWidget* view, const QString& source, std::function<void(const QVariant&)> result) override;
    void removeHandler(QWidget* view, const QString& handlerName) override;
    void load(QWidget* view, const QUrl& url) override;
    void startRenderer(QWidget* view, std::function<void()> started) override;
    void setMediaDecider(QWidget* view, MediaDecider decide) override;
    void setNavigationDecider(QWidget* view, NavigationDecider decide) override;
    void setRequestDecider(QWidget* view, RequestDecider decide) override;
    History historyOf(QWidget* view) override;
    void trigger(QWidget* view, PageAction action) override;
    double zoomOf(QWidget* view) override;
    void setZoom(QWidget* view, double factor) override;
    void setPageEvents(QWidget* view, PageEvents events) override;
    void setDownloadEvents(QWidget* view, DownloadEvents events) override;
    DownloadBytes downloadBytes(QObject* download) override;
    void cancelDownload(QObject* download) override;
    void setScriptPanels(QWidget* view, ScriptPanels panels) override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    // The host was told to go (a view made from now on gets a new one); it ended (asked to, or not).
    void hostGoing();
    void hostEnded();

private:
    friend class RemoteView;
    friend class RemoteProfile;
    bool startHost();
    // Lets go of the running host's channel and process (the process ends on its own).
    void detachHost();
    // `problem`: the host could not serve (views that were loading hear it), rather than ended.
    void hostGone(const std::optional<QString>& problem = std::nullopt);
    // Ends a host that cannot serve: of another build, or without an engine.
    void refuseHost();
    void handle(const QCborMap& message);
    void answerAsk(const QCborMap& message);
    // Triggers what in `view`'s window (or the whole application) has `keys` as its shortcut;
    // whether anything did.
    static bool triggerShortcut(QWidget* view, const QKeySequence& keys);
    void send(const QCborMap& message);
    // Makes the view's page in the running host (starting one), with all that was set on it.
    bool materialize(RemoteView* view);
    bool ensureProfile(RemoteProfile* profile);
    void viewGone(qint64 id);
    void checkIdle();
    RemoteView* remote(QWidget* view) const;
    RemoteView* viewById(qint64 id) const;
    void sendFlag(RemoteView* view, const QString& op, bool on);
    void sendEvents(RemoteView* view);
    void sendDownloads(RemoteView* view);
    void sendPanels(RemoteView* view);
    // Whether `top` (a window of ours) holds a view with the host's window in it.
    bool holdsPage(const QWidget* top) const;
    // Stacks what of ours is marked to show above pages (ui/AbovePages.h) over the host's windows:
    // every shown one in `top`, or `widget`.
    void liftAbovePages(QWidget* top);
    static void liftAbovePage(QWidget* widget);

    QString program_;
    QString module_;
    QProcess* process_ = nullptr;
    WebHostChannel* channel_ = nullptr;
    bool ready_ = false;
    // The running host said it is of this build.
    bool sameBuild_ = false;
    bool quitting_ = false;
    int generation_ = 0;
    qint64 nextId_ = 0;
    std::vector<std::function<void()>> whenReady_;
    QHash<qint64, QPointer<RemoteView>> views_;
    QHash<qint64, QPointer<RemoteProfile>> profiles_;
    QHash<qint64, QPointer<RemoteDownload>> downloads_;
    QTimer* idle_ = nullptr;
};

} // namespace pemmo
