// How the workspace page's loads end: a finished navigation (or an empty document in the page's
// place), an aborted or failed load, a server error, the renderer's end, and the retry from the
// error overlay.
#include <QAction>
#include <QPointer>

#include <utility>

#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/PageLoadFailure.h"
#include "workspace/WebEngineBackend.h"
#include "workspace/WebSessionHost.h"
#include "workspace/WorkspaceNavigation.h"
#include "workspace/WorkspaceScriptPanels.h"
#include "workspace/views/PageLoadErrorView.h"

namespace pemmo {

void CockpitWindowController::navigationFinished(const QUrl& url) {
    if (isDocumentOfNoOrigin(url)) {
        putPageBack();
        return;
    }
    puttingPageBack_ = false;
    if (host_.isAppURL(url) && url.path() != QLatin1String("/sso/complete")) lastAppURL_ = url;
    // The sign-in hand-over page only passes through: the load goes on to the page it leads to.
    if (host_.isAppURL(url) && url.path() == QLatin1String("/sso/complete")) armLoadTimeout(url);
    else loadTimeout_.cancel();
    rendererGone_ = false;
    clearLoadError();
    if (webView_ && host_.engine()) {
        const WebEngineBackend::History history = host_.engine()->historyOf(webView_.data());
        if (backItem_) backItem_->setEnabled(history.canGoBack);
        if (forwardItem_) forwardItem_->setEnabled(history.canGoForward);
    }
    // The relative address with its query, the form the page reports in "navigate": showing the
    // same destination again then finds it already shown.
    if (host_.isAppURL(url)) currentPath_ = url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (pageReady_) revealIfReady();
    if (covered_ || !pageReady_) armRevealFallback();
}

void CockpitWindowController::respond(const LoadFailureResponse& response) {
    if (response.finishProgress) finishProgress();
    switch (response.action) {
    case LoadFailureResponse::Action::Nothing: break;
    case LoadFailureResponse::Action::ArmRevealFallback: armRevealFallback(); break;
    case LoadFailureResponse::Action::Alert:
        showFailureAlert(response.title, response.detail);
        // The engine put its own error page in place of the page that was showing: back to it.
        if (webView_ && host_.engine() && host_.engine()->historyOf(webView_.data()).canGoBack) goBack();
        break;
    case LoadFailureResponse::Action::Overlay: showLoadError(response.detail, response.failedURL); break;
    }
}

// An empty or page-made document took the page's place: the page comes back. The engine does not
// always report that document's load (one issued while the page was still loading commits without
// a word), so its address change alone is enough; once the page is on its way back, later news of
// the empty document is stale.
void CockpitWindowController::putPageBack() {
    if (!loadIssued_ || puttingPageBack_) return;
    pemmoInfo(logApp) << "a document of no origin replaced the workspace page; loading the page again";
    puttingPageBack_ = true;
    setPageReady(false);
    if (!lastAppURL_.isEmpty() && webView_ && host_.engine()) {
        // A load the engine never reports either still ends, in the error with its Retry.
        armLoadTimeout(lastAppURL_);
        host_.engine()->load(webView_.data(), lastAppURL_);
    } else if (loadedDestination_) {
        spawn(this, load(*loadedDestination_), "workspace load");
    }
}

// A load that ended without success may still have left an empty or page-made document in the
// page's place (the engine commits about:blank before it stops): the page comes back as it does
// after a finished one.
bool CockpitWindowController::putPageBackIfReplaced() {
    if (!webView_ || !host_.engine()) return false;
    const QUrl shown = host_.engine()->urlOf(webView_.data());
    if (!isDocumentOfNoOrigin(shown)) return false;
    putPageBack();
    return true;
}

void CockpitWindowController::loadAborted() {
    // The empty document's own load, stopped by the load that puts the page back: no news.
    if (puttingPageBack_ && webView_ && host_.engine() && isDocumentOfNoOrigin(host_.engine()->urlOf(webView_.data()))) return;
    loadTimeout_.cancel();
    if (putPageBackIfReplaced()) return;
    if (std::exchange(stoppingTimedOut_, false)) return;
    PageLoadError aborted;
    aborted.end = PageLoadError::End::Aborted;
    respond(respondToLoadFailure(aborted, {pageReady_, false, showsLoadError(), covered_}));
}

void CockpitWindowController::loadFailed(const QUrl& url, const QString& detail) {
    loadTimeout_.cancel();
    // The load putting the page back failed (or never reported and timed out): that is shown, with
    // its Retry, rather than tried again at once.
    if (!std::exchange(puttingPageBack_, false) && putPageBackIfReplaced()) return;
    if (rendererGone_) {
        if (covered_ && !showsLoadError()) armRevealFallback();
        return;
    }
    PageLoadError failed{PageLoadError::End::Failed, detail, url.isEmpty() ? std::nullopt : std::optional<QUrl>(url)};
    respond(respondToLoadFailure(failed, {pageReady_, false, showsLoadError(), covered_}));
}

void CockpitWindowController::serverFailed(const QUrl& url) {
    loadTimeout_.cancel();
    puttingPageBack_ = false;
    respond(respondToServerFailure(url, pageReady_));
}

void CockpitWindowController::contentProcessEnded() {
    loadTimeout_.cancel();
    puttingPageBack_ = false;
    rendererGone_ = true;
    if (panels_) panels_->answerDefaults();
    setPageReady(false);
    navigation_->setInMeet(false);
    pageMeet_ = false;
    updateReloadItem();
    pendingMediaRequests_.clear();
    clearLoadError();
    setVeil(true);
    reportMeetState();
    const RendererEndBackoff::Answer answer = rendererBackoff_.ended(clock_.monotonic());
    if (!answer.reload) {
        pemmoWarning(logApp) << "workspace page keeps ending its renderer; showing the error";
        showLoadError(L10n::string(QStringLiteral("This page stopped working. Try again in a moment.")), std::nullopt);
        finishProgress();
        return;
    }
    if (answer.delay.count() == 0) {
        reloadAfterRendererEnd();
        return;
    }
    QPointer<CockpitWindowController> self(this);
    fireAfter(this, clock_, answer.delay, CancellationToken(), [self] {
        if (self && self->covered_ && !self->showsLoadError()) self->reloadAfterRendererEnd();
    }, "workspace reload after renderer end");
}

// ---- Failures.

void CockpitWindowController::showFailureAlert(const QString& title, const QString& detail) {
    pemmo::showFailureAlert(window_.data(), title, detail);
}

void CockpitWindowController::clearLoadError() {
    if (loadErrorView_) loadErrorView_->deleteLater();
    loadErrorView_.clear();
    failedURL_.reset();
}

void CockpitWindowController::retryLoad() {
    if (!webView_) return;
    rendererGone_ = false;
    const std::optional<QUrl> url = failedURL_;
    clearLoadError();
    setPageReady(false);
    setVeil(true);
    WebEngineBackend* engine = host_.engine();
    const bool committed = engine && engine->historyOf(webView_.data()).hasCurrentItem;
    const RetryPlan plan = planRetry(committed, url, url && host_.isAppURL(*url), loadedDestination_.has_value());
    switch (plan.kind) {
    case RetryPlan::Kind::LoadURL: engine->load(webView_.data(), plan.url); break;
    case RetryPlan::Kind::Reload: engine->trigger(webView_.data(), WebEngineBackend::PageAction::reload); break;
    case RetryPlan::Kind::LoadDestination: spawn(this, load(*loadedDestination_), "workspace load"); break;
    case RetryPlan::Kind::StayCovered: break;
    }
}

} // namespace pemmo
