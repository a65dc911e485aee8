#include "workspace/WorkspacePolicies.h"

#include <QUrlQuery>
#include <algorithm>
#include <cmath>

#include "workspace/WebBridge.h"
#include "workspace/WorkspaceRoute.h"

namespace pemmo {

namespace {

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isSystemScheme(const QString& scheme) {
    return scheme == QLatin1String("tel") || scheme == QLatin1String("mailto");
}

// What the engine shows itself without handing anything to the desktop.
bool isInPageScheme(const QString& scheme) {
    return isWebScheme(scheme) || scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
           scheme == QLatin1String("blob");
}

} // namespace

NavigationDecision decideNavigation(const QUrl& url, NavigationKind kind, bool mainFrame, const QUrl& appBase) {
    if (url.isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (isSystemScheme(scheme)) return {false, url};
    // Anything else the engine would pass to the desktop on its own; the page gets nothing of it.
    if (!isInPageScheme(scheme)) return {false, std::nullopt};
    // An empty or page-made document (about:, blob:, data:) in the main frame is a page of no
    // origin of ours, without the bridge: refused like any foreign page. Frames may hold them.
    if (!isWebScheme(scheme)) return mainFrame ? NavigationDecision{false, std::nullopt} : NavigationDecision{};
    if (isSameAppOrigin(url, appBase)) return {};
    // Frames inside the page may show other sites; a click in one still leaves for the browser.
    if (!mainFrame) return kind == NavigationKind::linkClicked ? NavigationDecision{false, url} : NavigationDecision{};
    return {false, url};
}

bool isDocumentOfNoOrigin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("about") || scheme == QLatin1String("blob") || scheme == QLatin1String("data");
}

std::optional<CockpitDestination> workspaceDestination(const QUrl& url, const QUrl& appBase) {
    if (WorkspaceRoute::match(url.path(QUrl::FullyDecoded)) == WorkspaceRoute::fallback()) return std::nullopt;
    return CockpitDestination::fromURL(url, appBase);
}

NewWindowDecision decideNewWindow(const QUrl& url, bool modifierClick, const QUrl& appBase) {
    NewWindowDecision decision;
    if (url.isEmpty()) return decision;
    if (auto destination = workspaceDestination(url, appBase)) {
        decision.kind = NewWindowDecision::Kind::openSecondary;
        decision.destination = std::move(destination);
        return decision;
    }
    if (modifierClick && isSameAppOrigin(url, appBase)) {
        decision.kind = NewWindowDecision::Kind::openInPlace;
        decision.url = url;
        return decision;
    }
    // Only exact schemes leave: "httpx:" or "https-foo:" are no web addresses.
    const QString scheme = url.scheme().toLower();
    if (isWebScheme(scheme) || isSystemScheme(scheme)) {
        decision.kind = NewWindowDecision::Kind::handOff;
        decision.url = url;
    }
    return decision;
}

bool decideMediaCapture(const QUrl& origin, const QUrl& pageURL, const QString& currentPath, bool inMeet,
                        const QUrl& appBase) {
    if (!isSameAppOrigin(origin, appBase)) return false;
    if (!pageURL.isEmpty() && !isSameAppOrigin(pageURL, origin)) return false;
    if (inMeet) return true;
    const QString path = pageURL.isEmpty() ? currentPath : pageURL.path(QUrl::FullyDecoded);
    return path.startsWith(QLatin1String("/chat")) || path.startsWith(QLatin1String("/meet/")) ||
           path.startsWith(QLatin1String("/mac/dialer"));
}

QUrl openInBrowserURL(const QUrl& pageURL, const QUrl& appBase) {
    if (!pageURL.isValid() || !isSameAppOrigin(pageURL, appBase)) return appBase;
    QUrl url = appBase;
    url.setPath(pageURL.path(QUrl::FullyEncoded), QUrl::StrictMode);
    QUrlQuery kept;
    for (const auto& [name, value] : QUrlQuery(pageURL).queryItems(QUrl::FullyEncoded)) {
        if (name == QLatin1String("embedded") || name == QLatin1String("code") || name == QLatin1String("return_to")) continue;
        kept.addQueryItem(name, value);
    }
    // A null text leaves no "?" or "#" behind.
    url.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::StrictMode);
    url.setFragment(pageURL.hasFragment() ? pageURL.fragment(QUrl::FullyEncoded) : QString(), QUrl::StrictMode);
    return url;
}

double steppedZoom(double current, double step) {
    // Tenths as whole numbers, so 1.95 + 0.1 rounds to 2.1 before the clamp and never to 2.0999.
    const double tenths = std::round((current + step) * 10.0);
    return std::clamp(tenths / 10.0, 0.5, 2.0);
}

QRect fitFrame(const QRect& frame, const std::optional<QRect>& visibleArea) {
    if (frame.width() != 1240) return frame;
    QRect fitted = frame;
    if (!visibleArea) {
        fitted.setRect(frame.x() - 30, frame.y(), 1300, frame.height());
        return fitted;
    }
    const int width = std::min(visibleArea->width(), 1300);
    int left = std::min(frame.x() - 30, visibleArea->x() + visibleArea->width() - width);
    left = std::max(left, visibleArea->x());
    fitted.setRect(left, frame.y(), width, frame.height());
    return fitted;
}

std::optional<CockpitDestination> pageDestination(const QString& pathWithQuery) {
    const QUrl url(pathWithQuery, QUrl::StrictMode);
    if (!url.isValid() || !url.isRelative() || !url.path().startsWith(u'/')) return std::nullopt;
    QMap<QString, QString> query;
    for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) query.insert(name, value);
    return CockpitDestination::page(url.path(QUrl::FullyDecoded), std::move(query));
}

RendererEndBackoff::Answer RendererEndBackoff::ended(std::chrono::milliseconds now) {
    while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
    ends_.push_back(now);
    const int recent = static_cast<int>(ends_.size());
    if (recent >= kGiveUpAt) return {false, std::chrono::milliseconds(0)};
    return {true, recent == 1 ? std::chrono::milliseconds(0) : kSecondDelay};
}

} // namespace pemmo
