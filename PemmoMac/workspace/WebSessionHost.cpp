#include "workspace/WebSessionHost.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <sys/stat.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>
#include <chrono>

#include <QCoroTimer>

#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/FreedMemory.h"
#include "platform/Log.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "shell/AppearancePreferences.h"
#include "ui/ViewEnvironment.h"
#include "workspace/RemoteWebEngine.h"
#include "workspace/WebBridge.h"
#include "workspace/WorkspaceGlass.h"

namespace pemmo {

WebSessionHost::WebSessionHost(AuthService& auth, Environment environment, AppearancePreferences& appearance,
                               ReadingPreferences& reading, ViewEnvironment& view, QObject* parent)
    : QObject(parent), auth_(auth), environment_(std::move(environment)), appearance_(appearance), reading_(reading),
      webRoot_(Paths::dataRoot() + QStringLiteral("/web")), cacheRoot_(Paths::cacheRoot() + QStringLiteral("/web")) {
    removeLeftovers();
    // The preferences announce a change before it is in place everywhere: re-read on a later turn.
    connect(&appearance_, &AppearancePreferences::changed, this, &WebSessionHost::applyAppearance, Qt::QueuedConnection);
    connect(&reading_, &ReadingPreferences::changed, this, &WebSessionHost::applyReading, Qt::QueuedConnection);
    // The effective appearance (the desktop switching to dark, say) changes what "system" means.
    connect(&view, &ViewEnvironment::changed, this, &WebSessionHost::applyAppearance, Qt::QueuedConnection);
    handBackMemory = &handBackFreedMemory;
}

WebSessionHost::~WebSessionHost() = default;

namespace {

// True when `path` is a folder of this user's (not a link) that holds nothing but the engine's own
// "QtWebEngine" folder (not a link either): what the web helper left there before its files moved.
bool isFormerWebHostFolder(const QString& path) {
    const auto ownFolder = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
    };
    if (!ownFolder(path)) return false;
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return entries == QStringList{QStringLiteral("QtWebEngine")} && ownFolder(path + QStringLiteral("/QtWebEngine"));
}

} // namespace

void WebSessionHost::removeLeftovers() {
    // Earlier versions' web helper kept the engine's own files in a data folder of its own. Anything
    // else found there is someone else's and stays.
    const QString former = Paths::formerWebHostDataRoot();
    if (isFormerWebHostFolder(former)) {
        QDir(former).removeRecursively();
        pemmoInfo(logApp) << "removed the web helper's former data folder";
    }
    QDir root(webRoot_);
    int newest = 0;
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        bool numeric = false;
        const int n = name.toInt(&numeric);
        if (numeric && n > newest) newest = n;
    }
    if (newest > 0) generation_ = newest;
    for (const QString& name : entries) {
        if (name != QString::number(generation_)) QDir(root.filePath(name)).removeRecursively();
    }
    // Earlier versions kept the cache inside the session's folder.
    if (!entries.isEmpty()) QDir(storagePath(generation_) + QStringLiteral("/cache")).removeRecursively();
    QDir caches(cacheRoot_);
    for (const QString& name : caches.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name != QString::number(generation_)) QDir(caches.filePath(name)).removeRecursively();
    }
}

QString WebSessionHost::storagePath(int generation) const {
    return webRoot_ + u'/' + QString::number(generation);
}

QString WebSessionHost::cachePath(int generation) const {
    return cacheRoot_ + u'/' + QString::number(generation);
}

namespace {

std::optional<QString>& engineProblemSlot() {
    static std::optional<QString> problem;
    return problem;
}

} // namespace

std::optional<QString> WebSessionHost::engineProblem() {
    return engineProblemSlot();
}

std::optional<QString> WebSessionHost::startProblem(uint uid, const QProcessEnvironment& environment,
                                                    const QStringList& arguments) {
    if (uid != 0) return std::nullopt;
    const QString disabled = environment.value(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")).trimmed();
    if (!disabled.isEmpty() && disabled != QLatin1String("0")) return std::nullopt;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    if (environment.value(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")).split(u' ', Qt::SkipEmptyParts).contains(noSandbox))
        return std::nullopt;
    if (arguments.contains(noSandbox)) return std::nullopt;
    return L10n::string(QStringLiteral("Pages can’t open while Pemmo runs as the root user: the web engine’s sandbox "
                                       "does not start for root. Run Pemmo as your own user, or start it with "
                                       "QTWEBENGINE_DISABLE_SANDBOX=1."));
}

namespace {

// The engine's module as the build or the installation put it (the named one first): its file,
// or one of its entry points, loading it into this process.
QString engineModuleFile() {
    return findModuleFile("libpemmo_workspace_engine.so", "PEMMO_WEB_ENGINE_MODULE", PEMMO_WEB_ENGINE_MODULE);
}

QFunctionPointer engineModuleSymbol(const char* symbol) {
    return resolveModuleSymbol("libpemmo_workspace_engine.so", "PEMMO_WEB_ENGINE_MODULE", PEMMO_WEB_ENGINE_MODULE, symbol);
}

// The engine runs in a host process of its own wherever its pages can be embedded from there
// (RemoteWebEngine.h); PEMMO_WEB_ENGINE=in-process keeps it in ours (tests that reach into the
// engine's own objects).
bool engineInHost() {
    return RemoteWebEngine::canEmbed() && qEnvironmentVariable("PEMMO_WEB_ENGINE") != QLatin1String("in-process");
}

bool mayStartEngine() {
    return !WebSessionHost::startProblem(::geteuid(), QProcessEnvironment::systemEnvironment(),
                                         QCoreApplication::arguments());
}

} // namespace

WebEngineBackend* WebSessionHost::engine() {
    // One module for the process.
    static WebEngineBackend* const backend = []() -> WebEngineBackend* {
        // The engine ends the whole process when its sandbox cannot start: refuse it first.
        if (auto problem = startProblem(::geteuid(), QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments())) {
            pemmoCritical(logApp) << "the web engine cannot start: running as root with its sandbox on";
            engineProblemSlot() = std::move(problem);
            return nullptr;
        }
        if (engineInHost()) {
            const QString module = engineModuleFile();
            const QString program = findModuleFile("pemmo-webhost", "PEMMO_WEB_HOST", PEMMO_WEB_HOST_PROGRAM);
            // Never destroyed: the host goes when our end of its channel closes with the process.
            if (!module.isEmpty() && !program.isEmpty()) return new RemoteWebEngine(program, module);
            pemmoWarning(logApp) << "no web host program or engine module found: the engine runs in this process";
        }
        if (auto create = reinterpret_cast<CreateWebEngineBackend>(engineModuleSymbol("pemmoCreateWebEngineBackend")))
            return create();
        pemmoCritical(logApp) << "the web engine module could not be loaded";
        engineProblemSlot() = L10n::string(QStringLiteral("The web engine could not be loaded."));
        return nullptr;
    }();
    return backend;
}

bool WebSessionHost::loadEngineModule() {
    if (!mayStartEngine()) return false;
    // A loaded module stays loaded: engine() finds it in place. What the module can make ahead off
    // the main thread (its drawing context), unless the engine has started meanwhile.
    auto prepare = reinterpret_cast<PrepareWebEngine>(engineModuleSymbol("pemmoPrepareWebEngine"));
    if (!prepare) return false;
    prepare();
    return true;
}

void WebSessionHost::prepareModule() {
    if (!engineInHost()) prepareEngine();
}

void WebSessionHost::prepareEngine(std::function<void()> then) {
    if (module_ == ModuleState::failed) return;
    if (engineInHost() && mayStartEngine()) {
        // The host loads the module; nothing of the engine comes into this process.
        if (auto* remote = dynamic_cast<RemoteWebEngine*>(engine())) {
            remote->prepare(std::move(then));
            return;
        }
    }
    if (then) whenPrepared_.push_back(std::move(then));
    if (module_ == ModuleState::loading) return;
    if (module_ == ModuleState::loaded || current_) {
        QTimer::singleShot(0, this, [this] { modulePrepared(true); });
        return;
    }
    module_ = ModuleState::loading;
    // Off the main thread: the module is large, and the surface that asked is being shown. The
    // answer comes back to the main thread, where the host may have gone meanwhile.
    QPointer<WebSessionHost> self(this);
    QThreadPool::globalInstance()->start([self] {
        const bool loaded = loadEngineModule();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, loaded] {
            if (self) self->modulePrepared(loaded);
        }, Qt::QueuedConnection);
    });
}

void WebSessionHost::modulePrepared(bool loaded) {
    module_ = loaded ? ModuleState::loaded : ModuleState::failed;
    std::vector<std::function<void()>> waiting;
    waiting.swap(whenPrepared_);
    if (!loaded) return;
    for (const auto& then : waiting) then();
}

QObject* WebSessionHost::profile() {
    if (current_) return current_;
    WebEngineBackend* backend = engine();
    if (!backend) return nullptr;
    const QString folder = storagePath(generation_);
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The store reports its cookies one by one; the profile is known only once made.
    auto made = std::make_shared<QObject*>(nullptr);
    QPointer<WebSessionHost> self(this);
    const QString cache = cachePath(generation_);
    Paths::createPrivateDirectory(cache);
    QObject* profile = backend->createProfile(
        QStringLiteral("pemmo-web-%1").arg(generation_), folder, cache, QStringLiteral(" PemmoMac/") + appVersion(),
        [self, made](const QString& identity, bool added) {
            if (!self || !*made) return;
            if (added) self->cookies_[*made].insert(identity);
            else self->cookies_[*made].remove(identity);
        },
        this);
    if (!profile) return nullptr;
    *made = profile;
    // A retired profile's folder goes with it. The engine still writes its last preferences there
    // just after the profile has gone, so the removal is repeated a little later; a start removes
    // whatever survives even that.
    // The current generation's folder always stays: it is the session the next start opens.
    connect(profile, &QObject::destroyed, this, [this, folder, cache, profile, generation = generation_] {
        cookies_.remove(profile);
        if (generation >= generation_) return;
        const auto remove = [folder, cache] {
            QDir(folder).removeRecursively();
            QDir(cache).removeRecursively();
        };
        remove();
        for (const int ms : {500, 2000, 5000}) QTimer::singleShot(ms, this, remove);
    });
    current_ = profile;
    return profile;
}

bool WebSessionHost::hasEngine() const {
    if (current_) return true;
    for (const auto& profile : retiring_) {
        if (profile) return true;
    }
    return false;
}

void WebSessionHost::addView(QWidget* view) {
    if (!view) return;
    views_.append(view);
    if (idleMemory_) idleMemory_->stop();
    // A widget says it is destroyed before its guards are cleared: it is dropped by its address.
    connect(view, &QObject::destroyed, this, [this, view] {
        views_.removeIf([view](const QPointer<QWidget>& v) { return v.isNull() || v.data() == view; });
        // The view's page goes after this signal: let it go before its profile does.
        QTimer::singleShot(0, this, &WebSessionHost::retireUnusedProfiles);
        if (views_.isEmpty()) lastViewGone();
    });
}

void WebSessionHost::lastViewGone() {
    if (!idleMemory_) {
        idleMemory_ = new QTimer(this);
        idleMemory_->setSingleShot(true);
        connect(idleMemory_, &QTimer::timeout, this, [this] {
            if (!views_.isEmpty() || !handBackMemory) return;
            pemmoInfo(logApp) << "no web page left: the engine's freed memory goes back to the system";
            handBackMemory();
        });
    }
    idleMemory_->start(idleMemoryDelay);
}

QList<QWidget*> WebSessionHost::views() const {
    QList<QWidget*> live;
    for (const auto& view : views_) {
        if (view) live.append(view.data());
    }
    return live;
}

void WebSessionHost::retireUnusedProfiles() {
    for (const auto& profile : std::as_const(retiring_)) {
        if (!profile) continue;
        bool used = false;
        for (const auto& view : std::as_const(views_)) {
            if (view && engine()->profileOf(view) == profile) used = true;
        }
        if (!used) profile->deleteLater();
    }
    retiring_.removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
}

// ---- Opening pages -------------------------------------------------------------------------------

QCoro::Task<std::optional<QUrl>> WebSessionHost::load(QString path, QList<std::pair<QString, QString>> query) {
    auto guard = guardOf(this);
    if (!path.startsWith(u'/')) co_return std::nullopt;
    QUrl relative;
    relative.setPath(path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        items.setQueryItems(query);
        relative.setQuery(items);
    }
    const QUrl base = environment_.appBase;
    if (dataReset_) {
        std::shared_ptr<AsyncEvent> reset = dataReset_;
        co_await *reset;
        if (!guard) co_return std::nullopt;
    }
    std::optional<QString> code;
    try {
        QString issued = co_await auth_.webviewCode();
        code = std::move(issued);
    } catch (const Failure& failure) {
        if (guard) pemmoWarning(logApp) << "web login code failed:" << failure.localizedDescription();
    } catch (const Cancelled&) {
    }
    if (!guard) co_return std::nullopt;
    QUrl url = base;
    url.setFragment(QString());
    if (code) {
        // Built by hand: the return address's own escapes must reach the page as they are.
        QString returnTo = relative.toString(QUrl::FullyEncoded);
        if (returnTo.isEmpty()) returnTo = path;
        url.setPath(QStringLiteral("/sso/complete"));
        url.setQuery(QStringLiteral("code=") + QString::fromLatin1(QUrl::toPercentEncoding(*code)) +
                         QStringLiteral("&return_to=") + QString::fromLatin1(QUrl::toPercentEncoding(returnTo)),
                     QUrl::StrictMode);
    } else {
        url.setPath(path);
        // A null text clears the query: no "?" without items.
        url.setQuery(relative.hasQuery() ? relative.query(QUrl::FullyEncoded) : QString(), QUrl::StrictMode);
    }
    if (!url.isValid()) co_return std::nullopt;
    co_return url;
}

bool WebSessionHost::isAppURL(const QUrl& url) const {
    return isSameAppOrigin(url, environment_.appBase);
}

// ---- The wipe ------------------------------------------------------------------------------------

void WebSessionHost::resetSession() {
    QPointer<QObject> old = current_;
    if (current_) {
        retiring_.append(current_);
        current_ = nullptr;
    } else {
        // No engine in this run yet: the generation's folder holds the last run's session.
        QDir(storagePath(generation_)).removeRecursively();
        QDir(cachePath(generation_)).removeRecursively();
    }
    ++generation_;
    pemmoInfo(logApp) << "new web session generation" << generation_;
    std::shared_ptr<AsyncEvent> previous = dataReset_;
    dataReset_ = std::make_shared<AsyncEvent>();
    spawn(this, wipe(std::move(previous), old, dataReset_), "web session reset");
    retireUnusedProfiles();
    Q_EMIT sessionReset(generation_);
}

bool WebSessionHost::isResetting() const {
    return dataReset_ && !dataReset_->isSet();
}

QCoro::Task<void> WebSessionHost::wipe(std::shared_ptr<AsyncEvent> previous, QPointer<QObject> old,
                                       std::shared_ptr<AsyncEvent> done) {
    auto guard = guardOf(this);
    if (previous) co_await *previous;
    if (!guard) {
        done->set();
        co_return;
    }
    // Views still open on the old generation lose its session too. The store removes cookies on
    // its own thread and says so one by one: wait for the last (bounded, should it never say).
    if (old && engine()) engine()->clearProfile(old);
    QElapsedTimer waited;
    waited.start();
    do {
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(old ? 10 : 0);
        co_await turn;
    } while (guard && old && cookies_.value(old.data()).size() > 0 && waited.elapsed() < 3000);
    done->set();
}

// ---- Page scripts --------------------------------------------------------------------------------

QString WebSessionHost::appearanceScriptFor(const std::optional<QString>& mode) {
    const QString v = mode ? u'"' + *mode + u'"' : QStringLiteral("null");
    return QLatin1String(kAppearanceMarker) +
           QStringLiteral("if (window.__PEMMO_MAC__) {\n  window.__PEMMO_MAC__.appearance = ") + v +
           QStringLiteral(";\n  if (") + v +
           QStringLiteral(" !== null) {\n    document.documentElement.classList.toggle('dark', ") + v +
           QStringLiteral(" === 'dark');\n  }\n  window.dispatchEvent(new Event('pemmo:appearance'));\n}");
}

QString WebSessionHost::readingScriptFor(ReadingPreferences::TextSize size, ReadingPreferences::Density density) {
    QString scale = QStringLiteral("1.0");
    if (size == ReadingPreferences::TextSize::Larger) scale = QStringLiteral("1.12");
    if (size == ReadingPreferences::TextSize::Largest) scale = QStringLiteral("1.25");
    const QString dense = density == ReadingPreferences::Density::Compact ? QStringLiteral("compact") : QStringLiteral("comfortable");
    return QLatin1String(kReadingMarker) +
           QStringLiteral("(function () {\n  var root = document.documentElement;\n  if (!root) return;\n  var scale = ") + scale +
           QStringLiteral(";\n  root.setAttribute('data-mac-density', '") + dense +
           QStringLiteral("');\n  root.style.setProperty('--mac-text-scale', String(scale));\n"
                          "  if (window.__pemmoOriginalFontSize === undefined) window.__pemmoOriginalFontSize = root.style.fontSize;\n"
                          "  root.style.fontSize = scale === 1 ? window.__pemmoOriginalFontSize : 'calc(16px * ' + scale + ')';\n})();");
}

QString WebSessionHost::appearanceScript() const {
    return appearanceScriptFor(appearance_.resolvedMode());
}

QString WebSessionHost::readingScript() const {
    return readingScriptFor(reading_.textSize(), reading_.density());
}

void WebSessionHost::applyAppearance() {
    if (views_.isEmpty()) return;
    install(QLatin1String(kAppearanceMarker), appearanceScript());
}

void WebSessionHost::applyReading() {
    if (views_.isEmpty()) return;
    install(QLatin1String(kReadingMarker), readingScript());
}

void WebSessionHost::applyPageScripts(QWidget* view) {
    if (!view || !engine()) return;
    const bool app = isAppURL(engine()->urlOf(view));
    installScript(view, QLatin1String(kAppearanceMarker), appearanceScript(), app);
    installScript(view, QLatin1String(kReadingMarker), readingScript(), app);
}

void WebSessionHost::install(const QString& marker, const QString& text) {
    for (QWidget* view : views()) installScript(view, marker, text, isAppURL(engine()->urlOf(view)));
}

void WebSessionHost::applyGlass(double opacity, bool solid, QWidget* view) {
    if (!view || !engine()) return;
    installScript(view, QLatin1String(kGlassMarker),
                  QLatin1String(kGlassMarker) + WorkspaceGlass::pageScript(opacity, solid), isAppURL(engine()->urlOf(view)));
}

void WebSessionHost::installScript(QWidget* view, const QString& marker, const QString& text, bool runNow) {
    WebEngineBackend* backend = engine();
    if (!view || !backend) return;
    // Found by name: the installed source wraps the marked text (documentStartSource).
    const PageScript wanted = documentScript(marker, text);
    QList<PageScript> kept;
    bool same = false;
    for (const PageScript& script : backend->scriptsOf(view)) {
        if (script.name != marker) kept.append(script);
        else same = script.source == wanted.source && script.isolated == wanted.isolated;
    }
    kept.append(wanted);
    // Handing scripts over reaches every renderer of the profile: only for a change.
    if (!same) backend->setScripts(view, kept);
    if (runNow) backend->runScript(view, text);
}

PageScript WebSessionHost::documentScript(const QString& marker, const QString& text) {
    return {marker, documentStartSource(text, text), false};
}

} // namespace pemmo
