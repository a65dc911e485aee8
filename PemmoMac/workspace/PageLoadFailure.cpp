#include "workspace/PageLoadFailure.h"

#include "foundation/L10n.h"

namespace pemmo {

bool isIgnorableFailure(const PageLoadError& error) {
    return error.end != PageLoadError::End::Failed;
}

QString pageLoadErrorTitle() {
    return L10n::string(QStringLiteral("This page did not load"));
}

QString pageLoadAlertTitle() {
    return L10n::string(QStringLiteral("That page did not load"));
}

QString serverFailureDetail() {
    return L10n::string(QStringLiteral("Pemmo is not responding right now. Try again in a moment."));
}

namespace {

LoadFailureResponse shownFailure(const QString& detail, const std::optional<QUrl>& url, bool pageReady) {
    LoadFailureResponse response;
    response.finishProgress = true;
    response.detail = detail;
    if (pageReady) {
        response.action = LoadFailureResponse::Action::Alert;
        response.title = pageLoadAlertTitle();
    } else {
        response.action = LoadFailureResponse::Action::Overlay;
        response.failedURL = url;
    }
    return response;
}

} // namespace

LoadFailureResponse respondToLoadFailure(const PageLoadError& error, const PageLoadState& state) {
    if (isIgnorableFailure(error)) {
        LoadFailureResponse response;
        if (!state.loading && !state.overlayShowing && state.covered) response.action = LoadFailureResponse::Action::ArmRevealFallback;
        return response;
    }
    return shownFailure(error.description, error.url, state.pageReady);
}

LoadFailureResponse respondToServerFailure(const QUrl& url, bool pageReady) {
    return shownFailure(serverFailureDetail(), url, pageReady);
}

RetryPlan planRetry(bool committedPage, const std::optional<QUrl>& failedURL, bool failedIsAppURL, bool hasDestination) {
    if (committedPage) {
        if (failedURL && failedIsAppURL && failedURL->path() != QStringLiteral("/sso/complete"))
            return {RetryPlan::Kind::LoadURL, *failedURL};
        return {RetryPlan::Kind::Reload, {}};
    }
    if (hasDestination) return {RetryPlan::Kind::LoadDestination, {}};
    return {RetryPlan::Kind::StayCovered, {}};
}

} // namespace pemmo
