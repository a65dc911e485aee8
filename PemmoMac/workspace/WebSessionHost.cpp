#include "workspace/WebSessionHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkCookie>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <chrono>

#include <QCoroTimer>

#include "foundation/AuthService.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "shell/AppearancePreferences.h"
#include "ui/ViewEnvironment.h"
#include "workspace/WebBridge.h"
#include "workspace/WorkspaceGlass.h"

namespace pemmo {

WebSessionHost::WebSessionHost(AuthService& auth, Environment environment, AppearancePreferences& appearance,
                               ReadingPreferences& reading, ViewEnvironment& view, QObject* parent)
    : QObject(parent), auth_(auth), environment_(std::move(environment)), appearance_(appearance), reading_(reading),
      webRoot_(Paths::dataRoot() + QStringLiteral("/web")) {
    removeLeftovers();
    // The preferences announce a change before it is in place everywhere: re-read on a later turn.
    connect(&appearance_, &AppearancePreferences::changed, this, &WebSessionHost::applyAppearance, Qt::QueuedConnection);
    connect(&reading_, &ReadingPreferences::changed, this, &WebSessionHost::applyReading, Qt::QueuedConnection);
    // The effective appearance (the desktop switching to dark, say) changes what "system" means.
    connect(&view, &ViewEnvironment::changed, this, &WebSessionHost::applyAppearance, Qt::QueuedConnection);
}

WebSessionHost::~WebSessionHost() = default;

void WebSessionHost::removeLeftovers() {
    QDir root(webRoot_);
    if (!root.exists()) return;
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
}

QString WebSessionHost::storagePath(int generation) const {
    return webRoot_ + u'/' + QString::number(generation);
}

QWebEngineProfile* WebSessionHost::profile() {
    if (current_) return current_;
    const QString folder = storagePath(generation_);
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto* profile = new QWebEngineProfile(QStringLiteral("pemmo-web-%1").arg(generation_), this);
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(folder + QStringLiteral("/cache"));
    // The engine's own user agent, followed by the application's name.
    profile->setHttpUserAgent(profile->httpUserAgent() + QStringLiteral(" PemmoMac/") + appVersion());
    // A retired profile's folder goes with it. The engine still writes its last preferences there
    // just after the profile has gone, so the removal is repeated a little later; a start removes
    // whatever survives even that.
    connect(profile, &QObject::destroyed, this, [this, folder] {
        QDir(folder).removeRecursively();
        for (const int ms : {500, 2000, 5000}) QTimer::singleShot(ms, this, [folder] { QDir(folder).removeRecursively(); });
    });
    const auto identity = [](const QNetworkCookie& cookie) -> QString {
        return QString::fromUtf8(cookie.name()) + u'\n' + cookie.domain() + u'\n' + cookie.path();
    };
    connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
            [this, profile, identity](const QNetworkCookie& cookie) { cookies_[profile].insert(identity(cookie)); });
    connect(profile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this,
            [this, profile, identity](const QNetworkCookie& cookie) { cookies_[profile].remove(identity(cookie)); });
    connect(profile, &QObject::destroyed, this, [this, profile] { cookies_.remove(profile); });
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

void WebSessionHost::addView(QWebEngineView* view) {
    if (!view) return;
    views_.append(view);
    connect(view, &QObject::destroyed, this, [this] {
        views_.removeIf([](const QPointer<QWebEngineView>& v) { return v.isNull(); });
        // The view's page goes after this signal: let it go before its profile does.
        QTimer::singleShot(0, this, &WebSessionHost::retireUnusedProfiles);
    });
}

QList<QWebEngineView*> WebSessionHost::views() const {
    QList<QWebEngineView*> live;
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
            if (view && view->page() && view->page()->profile() == profile) used = true;
        }
        if (!used) profile->deleteLater();
    }
    retiring_.removeIf([](const QPointer<QWebEngineProfile>& p) { return p.isNull(); });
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
    QPointer<QWebEngineProfile> old = current_;
    if (current_) {
        retiring_.append(current_);
        current_ = nullptr;
    } else {
        // No engine in this run yet: the generation's folder holds the last run's session.
        QDir(storagePath(generation_)).removeRecursively();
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

QCoro::Task<void> WebSessionHost::wipe(std::shared_ptr<AsyncEvent> previous, QPointer<QWebEngineProfile> old,
                                       std::shared_ptr<AsyncEvent> done) {
    if (previous) co_await *previous;
    // Views still open on the old generation lose its session too. The store removes cookies on
    // its own thread and says so one by one: wait for the last (bounded, should it never say).
    if (old) {
        old->cookieStore()->deleteAllCookies();
        old->clearHttpCache();
    }
    QElapsedTimer waited;
    waited.start();
    do {
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(old ? 10 : 0);
        co_await turn;
    } while (old && cookies_.value(old.data()).size() > 0 && waited.elapsed() < 3000);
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

void WebSessionHost::install(const QString& marker, const QString& text) {
    for (QWebEngineView* view : views()) installScript(view, marker, text, isAppURL(view->url()));
}

void WebSessionHost::applyGlass(double opacity, bool solid, QWebEngineView* view) {
    if (!view) return;
    installScript(view, QLatin1String(kGlassMarker),
                  QLatin1String(kGlassMarker) + WorkspaceGlass::pageScript(opacity, solid), isAppURL(view->url()));
}

void WebSessionHost::installScript(QWebEngineView* view, const QString& marker, const QString& text, bool runNow) {
    if (!view || !view->page()) return;
    QWebEngineScriptCollection& scripts = view->page()->scripts();
    // Found by name: the installed source wraps the marked text (documentStartSource).
    QList<QWebEngineScript> kept;
    for (const QWebEngineScript& script : scripts.toList()) {
        if (script.name() != marker) kept.append(script);
    }
    scripts.clear();
    for (const QWebEngineScript& script : std::as_const(kept)) scripts.insert(script);
    scripts.insert(documentScript(marker, text));
    if (runNow) view->page()->runJavaScript(text);
}

QWebEngineScript WebSessionHost::documentScript(const QString& marker, const QString& text) {
    QWebEngineScript script;
    script.setName(marker);
    script.setSourceCode(documentStartSource(text, text));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace pemmo
