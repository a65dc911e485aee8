#pragma once
// What a workspace window answers when its page wants to go somewhere, open a window, capture
// media or failed on the server, and the small calculations behind its commands. Plain functions
// of their inputs, without the engine, so every answer can be checked in a table; the window
// (CockpitWindowController) asks them and carries the answers out. Any thread.
//
// The rules keep outside web content out of the application's windows: the main frame of a
// workspace window only ever shows the web application's own origin (scheme, host and port);
// every other http(s) address, however the page got there (a click, a form, a script, a
// redirect), is cancelled and handed to the browser, and "tel"/"mailto" to the system. Anything
// the engine would otherwise hand to the desktop by itself (other schemes) is refused, and so is
// a main-frame document of no origin (about:blank, a page-made blob: or data: document).
#include <QRect>
#include <QString>
#include <QUrl>
#include <chrono>
#include <deque>
#include <optional>

#include "workspace/CockpitDestination.h"
#include "workspace/WebEngineBackend.h"

namespace pemmo {

struct NavigationDecision {
    bool allow = true;
    // Where the cancelled address goes instead: the browser (http, https) or the system (tel, mailto).
    std::optional<QUrl> handOff;

    bool operator==(const NavigationDecision&) const = default;
};

// The answer for a navigation of a frame of a workspace window to `url` (the application's
// web base `appBase`).
NavigationDecision decideNavigation(const QUrl& url, NavigationKind kind, bool mainFrame, const QUrl& appBase);

// A document of no origin (about:, blob:, data:). The engine commits some of these in the main
// frame without asking the navigation decider (about:blank above all): the window then puts its
// page back.
bool isDocumentOfNoOrigin(const QUrl& url);

// The workspace page that an address names: a page of the web application on a known route.
// Absent for another origin and for paths only the fallback route covers.
std::optional<CockpitDestination> workspaceDestination(const QUrl& url, const QUrl& appBase);

// What a request for a new window (window.open, a target="_blank" link, a modifier click) does.
// No request ever gets a window of its own.
struct NewWindowDecision {
    enum class Kind { nothing, openSecondary, openInPlace, handOff };
    Kind kind = Kind::nothing;
    std::optional<CockpitDestination> destination; // openSecondary
    QUrl url;                                      // openInPlace, handOff

    bool operator==(const NewWindowDecision&) const = default;
};

// `modifierClick`: the user clicked a link with a modifier held (the engine asks for a tab);
// such a click on a page of the web application without a workspace destination is a plain click.
// Only http, https, mailto and tel leave the application.
NewWindowDecision decideNewWindow(const QUrl& url, bool modifierClick, const QUrl& appBase);

// Whether a page may capture the microphone, camera or screen. `origin` is the requesting origin,
// `pageURL` the view's address (empty before the first load, when `currentPath` stands for it).
// The engine names no frame, so the origin must also be the page's own: a frame of another origin
// inside the page never gets it. Granted on the application's origin during a Meet, or on the
// chat, Meet and dialer pages.
bool decideMediaCapture(const QUrl& origin, const QUrl& pageURL, const QString& currentPath, bool inMeet,
                        const QUrl& appBase);

// The address "Open in browser" opens for the page at `pageURL`: the same page under `appBase`
// without the query items "embedded", "code" and "return_to" when it is a page of the web
// application; `appBase` itself otherwise.
QUrl openInBrowserURL(const QUrl& pageURL, const QUrl& appBase);

// The page zoom after a zoom-in (+0.1) or zoom-out (-0.1) step: rounded to one decimal, halves
// away from zero, kept within 0.5 and 2.
double steppedZoom(double current, double step);

// A restored window frame fitted to its screen: only a frame exactly 1240 wide becomes 1300 (or
// the visible width of a narrower screen) and moves 30 left, staying inside the visible area.
QRect fitFrame(const QRect& frame, const std::optional<QRect>& visibleArea);

// The query items of a stored path, as a page destination: an item without value is "", a
// repeated name keeps the later value. Absent when the text is no relative address with a path.
std::optional<CockpitDestination> pageDestination(const QString& pathWithQuery);

// How a window recovers when its page's renderer process ends. A page that crashes its renderer
// at every load would otherwise reload forever: the first end reloads at once, the second after
// a pause, and a third within a minute gives up and shows the error overlay (the user retries).
class RendererEndBackoff {
public:
    static constexpr std::chrono::milliseconds kWindow{60000};
    static constexpr std::chrono::milliseconds kSecondDelay{2000};
    static constexpr int kGiveUpAt = 3;

    struct Answer {
        bool reload = true;
        std::chrono::milliseconds delay{0};
        bool operator==(const Answer&) const = default;
    };
    // One end at monotonic time `now`.
    Answer ended(std::chrono::milliseconds now);

private:
    std::deque<std::chrono::milliseconds> ends_;
};

} // namespace pemmo
