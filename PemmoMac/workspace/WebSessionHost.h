#pragma once
// The one web session that every hosted page of the web application shares (the workspace
// windows, the phone engine page, the Meet engine page): the engine profile their views are made
// with, the live views, the address at which a page opens signed in, the test whether an address
// belongs to the web application, the wipe at sign-out, and the page scripts that keep pages on
// the user's appearance and reading preferences.
//
// Contract: main thread only. The engine's module is loaded, and its first object made, only when
// the first view asks for the profile (WebEngineBackend.h): an application that never opens a page
// never loads the engine.
//
// Session generations: the engine cannot empty a profile's local storage and databases, so a
// wipe (resetSession) starts a new generation instead: a new named profile with its own folder
// (<data>/web/<n>) for the views made afterwards. The previous profile and its folder go when its
// last view goes (at once when it has none); until then its cookies are deleted, so the views
// still open on it are signed out too. At start-up the newest folder is the current
// generation and older ones (left by a crash) are removed. load() waits for the latest wipe.
//
// Lifetimes: views are owned by their callers; the host keeps weak references and drops a view
// when it is destroyed. The host owns the profiles; it must outlive the views made with it.
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QProcessEnvironment>
#include <QStringList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>
#include <optional>
#include <utility>

#include <QCoroTask>

#include "foundation/Environment.h"
#include "ui/ReadingPreferences.h"

class QTimer;
class QWidget;

#include "workspace/WebEngineBackend.h"

namespace pemmo {

class AppearancePreferences;
class AsyncEvent;
class AuthService;
class ViewEnvironment;

class WebSessionHost final : public QObject {
    Q_OBJECT

public:
    static constexpr auto kAppearanceMarker = "/* pemmo-appearance */";
    static constexpr auto kReadingMarker = "/* pemmo-reading */";
    static constexpr auto kGlassMarker = "/* pemmo-glass */";

    // Follows `appearance`, `reading` and `view` (the application's effective appearance); all
    // must outlive the host.
    WebSessionHost(AuthService& auth, Environment environment, AppearancePreferences& appearance,
                   ReadingPreferences& reading, ViewEnvironment& view, QObject* parent = nullptr);
    ~WebSessionHost() override;

    const Environment& environment() const { return environment_; }
    // The appearance preferences the pages follow (a page may set them when they follow it).
    AppearancePreferences& appearance() const { return appearance_; }

    // ---- For the web-view factory.
    // The engine, loaded on first use; null when it cannot start (logged; engineProblem() says why).
    WebEngineBackend* engine();
    // Loads the engine's module ahead of the first view, on a worker thread: a surface from which a
    // workspace window is often opened (the popover, the command bar) has just been shown, and the
    // module's loading is a good part of a first show. It starts no engine process (the engine
    // starts with the first profile). `then`, when given, runs on the main thread once the module
    // is in place (on a later turn when it is already); never when it cannot be loaded.
    void prepareEngine(std::function<void()> then = {});
    // The same ahead of a surface that a page only sometimes follows (the command bar): where the
    // engine runs in a host process of its own nothing starts, since a host started for a page
    // that does not come costs a process's start each time; in ours the module loads, once.
    void prepareModule();
    // The same, blocking, on any thread; whether the module is loaded.
    static bool loadEngineModule();
    // Why the web engine cannot start, for the user; none while it can (or has not been tried).
    static std::optional<QString> engineProblem();
    // Why an engine would refuse to start in a process run by `uid` with this environment and
    // these arguments: as root its sandbox cannot start, and the engine ends the whole process
    // unless the sandbox is switched off (QTWEBENGINE_DISABLE_SANDBOX=1, or --no-sandbox in
    // QTWEBENGINE_CHROMIUM_FLAGS or the arguments). None when it may start.
    static std::optional<QString> startProblem(uint uid, const QProcessEnvironment& environment,
                                               const QStringList& arguments);
    // The profile of the current generation; created (and the engine started) on first use.
    QObject* profile();
    // Adds a view to the live set (it leaves when destroyed).
    void addView(QWidget* view);
    // The live views, oldest first.
    QList<QWidget*> views() const;
    // Whether any engine profile exists yet.
    bool hasEngine() const;

    // ---- Memory once the last page is gone.
    // The engine frees a page's objects on its own threads in the moments after the view goes,
    // and the C library keeps what they freed in its arenas: `idleMemoryDelay` after the last
    // view went (a new view in between cancels it), `handBackMemory` runs once. By default it
    // returns the arenas' free pages to the system (malloc_trim).
    static constexpr std::chrono::milliseconds kIdleMemoryDelay{5000};
    std::chrono::milliseconds idleMemoryDelay = kIdleMemoryDelay;
    std::function<void()> handBackMemory;

    // ---- Opening pages.
    // The address at which the page `path` (with `query`, none when empty) opens: the web
    // application's "/sso/complete" with a fresh one-time "code" and "return_to" = the relative
    // address, or, when no code can be had, the page's direct address. Waits for the latest wipe
    // first. Absent when no address can be formed (a path without a leading "/").
    QCoro::Task<std::optional<QUrl>> load(QString path, QList<std::pair<QString, QString>> query = {});
    // Whether `url` belongs to the web application (isSameAppOrigin with the environment's base).
    bool isAppURL(const QUrl& url) const;

    // ---- The wipe.
    // Starts a new session generation (see above). Wipes run one after another.
    void resetSession();
    // A wipe is still clearing the previous generation.
    bool isResetting() const;
    int sessionGeneration() const { return generation_; }
    // The folder of a generation's profile, and of its cache (under the desktop's cache folder).
    QString storagePath(int generation) const;
    QString cachePath(int generation) const;

    // ---- Page scripts.
    QString appearanceScript() const;
    QString readingScript() const;
    static QString appearanceScriptFor(const std::optional<QString>& mode);
    static QString readingScriptFor(ReadingPreferences::TextSize size, ReadingPreferences::Density density);
    // Installs the current script on every live view (and runs it at once in pages of the web
    // application).
    void applyAppearance();
    void applyReading();
    // A page of `view` reported "ready": the current appearance and reading scripts run in it, and
    // are installed anew only when they differ from what the view has (a page that reports ready
    // over and over costs no re-installation, and no other view hears of it).
    void applyPageScripts(QWidget* view);
    // Installs the glass script on `view` only.
    void applyGlass(double opacity, bool solid, QWidget* view);
    // Replaces `view`'s user script that begins with `marker` by `text` (which begins with it), at
    // document creation in the main frame, after every other script; unmarked scripts keep their
    // place. With `runNow` the text also runs in the current page. A view that has the very same
    // script already keeps it as it is.
    void installScript(QWidget* view, const QString& marker, const QString& text, bool runNow);
    // A page script: named by its marker, at document creation in the main frame's own world, run
    // again whole once the document has its root element.
    static PageScript documentScript(const QString& marker, const QString& text);

Q_SIGNALS:
    // A wipe started generation `generation`.
    void sessionReset(int generation);

private:
    QCoro::Task<void> wipe(std::shared_ptr<AsyncEvent> previous, QPointer<QObject> old,
                           std::shared_ptr<AsyncEvent> done);
    void install(const QString& marker, const QString& text);
    void retireUnusedProfiles();
    void removeLeftovers();

    AuthService& auth_;
    Environment environment_;
    AppearancePreferences& appearance_;
    ReadingPreferences& reading_;
    QString webRoot_;
    QString cacheRoot_;
    int generation_ = 1;
    // The engine's module: not asked for yet, loading on a worker thread, in place, or not to be had.
    enum class ModuleState { idle, loading, loaded, failed };
    ModuleState module_ = ModuleState::idle;
    // What waits for the module.
    std::vector<std::function<void()>> whenPrepared_;
    void modulePrepared(bool loaded);
    QPointer<QObject> current_;
    QList<QPointer<QObject>> retiring_;
    QList<QPointer<QWidget>> views_;
    void lastViewGone();
    QTimer* idleMemory_ = nullptr;
    std::shared_ptr<AsyncEvent> dataReset_;
    // The cookies each profile holds (name, domain and path), as its store reports them: a wipe
    // waits until the old profile's are gone.
    QHash<const QObject*, QSet<QString>> cookies_;
};

} // namespace pemmo
