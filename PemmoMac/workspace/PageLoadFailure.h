#pragma once
// What a workspace window does when its page does not load. Plain decisions, without the engine
// and without widgets: the window asks them and acts (PageLoadErrorView is the overlay).
//
// The engine reports a load that ends without a page in one of three ways: it was stopped, it was
// aborted (another navigation took over, a navigation was refused, or the response became a
// download), or it failed with an error. Only the last is a failure the user hears of. Failures
// are treated as failing before anything was shown: the engine puts its own error page in place
// of the page, so where the window keeps the page that was showing (a page that had reported
// ready gets an alert, not the overlay), it goes back to that page.
//
// Retrying (the overlay's "Try again", and reload while the overlay shows) loads the failed
// address again when it is a page of the web application other than the sign-in hand-over
// (whose one-time code is spent), reloads otherwise, and loads the window's destination afresh
// when the view never showed a page.
#include <QString>
#include <QUrl>
#include <optional>

namespace pemmo {

struct PageLoadError {
    enum class End { Stopped, Aborted, Failed };
    End end = End::Failed;
    // The engine's description of the error (shown to the user as it stands).
    QString description;
    // The address that did not load, when known.
    std::optional<QUrl> url;
};

// Stopped and aborted loads (downloads among them) are side effects of normal browsing.
bool isIgnorableFailure(const PageLoadError& error);

// The page state a failure is judged against.
struct PageLoadState {
    bool pageReady = false;      // the page that was showing had reported ready
    bool loading = false;        // another navigation has taken over
    bool overlayShowing = false; // the error overlay is up
    bool covered = false;        // the page is under the veil
};

struct LoadFailureResponse {
    enum class Action {
        Nothing,
        ArmRevealFallback, // an ignorable end left the page covered: reveal it in a while
        Alert,             // keep the page that was showing, go back to it, and say so in a sheet
        Overlay,           // replace the page with the error overlay
    };
    Action action = Action::Nothing;
    // Alert: the sheet's title and detail; overlay: the detail and the address to retry.
    QString title;
    QString detail;
    std::optional<QUrl> failedURL;
    // The progress bar completes (every failure that is shown).
    bool finishProgress = false;

    bool operator==(const LoadFailureResponse&) const = default;
};
LoadFailureResponse respondToLoadFailure(const PageLoadError& error, const PageLoadState& state);

// A server failure of the page's own document (a status of 500 or more): shown by the same rule,
// with the service's text in place of the engine's.
LoadFailureResponse respondToServerFailure(const QUrl& url, bool pageReady);

// The overlay's texts.
QString pageLoadErrorTitle();   // "This page did not load"
QString pageLoadAlertTitle();   // "That page did not load"
QString serverFailureDetail();  // "Pemmo is not responding right now. Try again in a moment."

struct RetryPlan {
    enum class Kind {
        LoadURL,         // load `url` (a fresh request, default cache policy, 60 s timeout)
        Reload,          // reload the view
        LoadDestination, // load the window's destination again
        StayCovered,     // nothing can load: the page stays covered until something else does
    };
    Kind kind = Kind::StayCovered;
    QUrl url;
    bool operator==(const RetryPlan&) const = default;
};
// `committedPage`: the view has shown a page before (it has a current history item).
// `isAppURL` tells whether an address belongs to the web application.
RetryPlan planRetry(bool committedPage, const std::optional<QUrl>& failedURL, bool failedIsAppURL, bool hasDestination);

} // namespace pemmo
