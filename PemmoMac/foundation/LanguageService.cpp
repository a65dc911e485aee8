#include "foundation/LanguageService.h"

#include <QLocale>
#include <cmath>

#include "foundation/APIClient.h"
#include "foundation/L10n.h"
#include "foundation/PathSegment.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace pemmo {

QStringList LanguageService::systemPreferredLanguages() { return QLocale::system().uiLanguages(); }

LanguageService::LanguageService(APIClient* api, UserDefaults& defaults, Clock& clock,
                                 PreferredLanguages preferredLanguages, QObject* parent)
    : QObject(parent),
      api_(api),
      defaults_(defaults),
      clock_(clock),
      preferredLanguages_(preferredLanguages ? std::move(preferredLanguages) : systemPreferredLanguages) {
    // Stored bytes that do not decode stay where they are; the defaults serve meanwhile.
    std::optional<LanguagePreferences> stored;
    if (const auto bytes = defaults_.data(QString::fromLatin1(kPreferencesKey)))
        stored = LanguagePreferences::fromStored(*bytes);
    preferences_ = stored.value_or(defaultPreferences());

    // Older codes ("it_IT") are kept in their table's spelling; unknown ones are dropped.
    transcriptOverride_ = normalizeCode(defaults_.string(QString::fromLatin1(kTranscriptOverrideKey)));
    saveTranscriptOverride();

    L10n::setLanguage(preferences_.uiLanguage);
}

LanguageService::~LanguageService() {
    if (inFlight_) inFlight_->cancel();
}

LanguagePreferences LanguageService::defaultPreferences() const {
    return LanguagePreferences::defaults(preferredLanguages_());
}

void LanguageService::setPreferences(LanguagePreferences preferences) {
    const bool differ = preferences != preferences_;
    preferences_ = std::move(preferences);
    L10n::setLanguage(preferences_.uiLanguage);
    if (differ) Q_EMIT changed();
}

void LanguageService::setTranscriptOverride(std::optional<QString> code) {
    const bool differ = code != transcriptOverride_;
    transcriptOverride_ = std::move(code);
    saveTranscriptOverride();
    if (differ) Q_EMIT changed();
}

void LanguageService::saveTranscriptOverride() {
    defaults_.set(QString::fromLatin1(kTranscriptOverrideKey), transcriptOverride_.value_or(QString()));
}

QString LanguageService::transcriptLanguage() const {
    return transcriptOverride_.value_or(preferences_.spokenLanguage);
}

std::optional<QString> LanguageService::normalizeCode(const std::optional<QString>& code) {
    const std::optional<QString> s = PemmoLanguages::canonicalTag(code);
    if (!s) return std::nullopt;
    for (const PemmoLanguages::Option& option : PemmoLanguages::transcript())
        if (option.code.toLower() == *s) return option.code;
    return PemmoLanguages::spokenCode(s);
}

void LanguageService::apply(const LanguagePreferences& preferences) {
    if (preferences == preferences_) return;
    setPreferences(preferences);
    defaults_.set(QString::fromLatin1(kPreferencesKey), preferences_.toStored());
}

void LanguageService::reset() {
    if (inFlight_) inFlight_->cancel();
    const bool hadRefresh = lastRefreshed_.has_value();
    lastRefreshed_.reset();
    defaults_.remove(QString::fromLatin1(kPreferencesKey));
    setPreferences(defaultPreferences());
    if (hadRefresh) Q_EMIT changed();
}

void LanguageService::refreshIfStale(std::optional<QString> workspaceId, double maxAgeSeconds) {
    if (std::isinf(maxAgeSeconds) && maxAgeSeconds > 0) return;
    if (lastRefreshed_) {
        const double age = lastRefreshed_->msecsTo(clock_.now()) / 1000.0;
        if (age <= maxAgeSeconds) return;
    }
    spawn(this, refresh(std::move(workspaceId)), "language preferences refresh");
}

QCoro::Task<void> LanguageService::refresh(std::optional<QString> workspaceId) {
    if (!api_) co_return;
    if (inFlight_) inFlight_->cancel();
    const CancellationToken token;
    inFlight_ = token;
    auto guard = guardOf(this);
    APIClient* api = api_;

    JSONValue userSettings;
    try {
        APIClient::Request request(QStringLiteral("GET"), QStringLiteral("/users/settings"));
        request.timeout = std::chrono::seconds(30);
        const APIClient::Reply reply = co_await api->send(request, true, token);
        userSettings = parseJSON(reply.body).value_or(JSONValue());
    } catch (const Cancelled&) {
        co_return;
    } catch (const std::exception& e) {
        pemmoDebug(logApp).noquote() << "language preferences refresh skipped:" << Private(describeFailure(e));
        co_return;
    }
    if (!guard || token.isCancelled()) co_return;

    std::optional<QString> fallbackTag;
    if (workspaceId && !workspaceId->isEmpty()) {
        try {
            // The identifier is one path segment, whatever characters it holds.
            APIClient::Request request(QStringLiteral("GET"),
                                       u"/workspaces/" + pathSegment(*workspaceId) + u"/settings");
            request.timeout = std::chrono::seconds(30);
            const APIClient::Reply reply = co_await api->send(request, true, token);
            if (const auto json = parseJSON(reply.body); json && json->isObject())
                fallbackTag = (*json)["locale"].stringValue();
        } catch (const Cancelled&) {
            co_return;
        } catch (const std::exception&) {
            // The workspace locale is only a fallback: go on without it.
        }
    }
    if (!guard || token.isCancelled()) co_return;

    apply(LanguagePreferences::fromSettings(userSettings, fallbackTag, preferredLanguages_()));
    lastRefreshed_ = clock_.now();
    Q_EMIT changed();
}

} // namespace pemmo
