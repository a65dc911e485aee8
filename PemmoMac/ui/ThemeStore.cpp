#include "ui/ThemeStore.h"

#include <QVariantMap>
#include <limits>

#include "foundation/APIClient.h"
#include "foundation/JSONValue.h"
#include "foundation/PathSegment.h"
#include "platform/UserDefaults.h"

namespace pemmo {

namespace {

// One endpoint's answer: absent when the request failed; null when the body is not JSON.
struct ThemeAnswer {
    bool answered = false;
    JSONValue body;
};

QCoro::Task<ThemeAnswer> themeFetch(QPointer<APIClient> client, QString path, CancellationToken token) {
    ThemeAnswer answer;
    if (!client) co_return answer;
    try {
        APIClient::Request request(QStringLiteral("GET"), std::move(path));
        request.timeout = std::chrono::seconds(30);
        const APIClient::Reply reply = co_await client->send(std::move(request), true, token);
        answer.answered = true;
        answer.body = parseJSON(reply.body).value_or(JSONValue());
    } catch (const std::exception&) {
        // A failed request (transport, status, sign-in, time-out, cancelled) is no answer.
    }
    co_return answer;
}

std::optional<quint32> themeCachedHex(const QVariant& value) {
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    const int type = value.typeId();
    const bool integral = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                          type == QMetaType::ULongLong;
    if (!ok || !integral || n < 0 || n > qlonglong(std::numeric_limits<quint32>::max())) return std::nullopt;
    return quint32(n);
}

} // namespace

ThemeStore::ThemeStore(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {}

ThemeStore::~ThemeStore() {
    if (loadToken_) loadToken_->cancel();
}

ThemeStore& ThemeStore::shared() {
    static ThemeStore* store = new ThemeStore(UserDefaults::standard());
    return *store;
}

void ThemeStore::setPalette(const ThemePalette& palette) {
    palette_ = palette;
    if (this == &shared()) ThemePalette::setCurrent(palette);
    Q_EMIT changed();
}

QString ThemeStore::cacheKey(const QString& workspaceID) {
    return QStringLiteral("pemmo.theme.") + workspaceID;
}

std::optional<ThemePalette> ThemeStore::cachedPalette(const QString& workspaceID) const {
    const QVariant stored = defaults_.value(cacheKey(workspaceID));
    if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap entry = stored.toMap();
    const auto primary = themeCachedHex(entry.value(QStringLiteral("primary")));
    const auto secondary = themeCachedHex(entry.value(QStringLiteral("secondary")));
    if (!primary || !secondary) return std::nullopt;
    const QVariant preset = entry.value(QStringLiteral("preset"));
    return ThemePalette{*primary, *secondary,
                        preset.typeId() == QMetaType::QString ? preset.toString() : QStringLiteral("custom")};
}

void ThemeStore::bind(const std::optional<QString>& workspaceID, APIClient& client) {
    if (loadToken_) loadToken_->cancel();
    loadToken_.reset();
    loading_ = false;
    if (!workspaceID || workspaceID->isEmpty()) {
        setPalette(ThemePalette::defaultPalette());
        return;
    }
    if (auto cached = cachedPalette(*workspaceID)) setPalette(*cached);
    CancellationToken token;
    loadToken_ = token;
    loading_ = true;
    spawn(this, load(*workspaceID, QPointer<APIClient>(&client), token), "theme load");
}

void ThemeStore::reset() {
    if (loadToken_) loadToken_->cancel();
    loadToken_.reset();
    loading_ = false;
    setPalette(ThemePalette::defaultPalette());
}

void ThemeStore::applyAndCache(const ThemePalette& palette, const std::optional<QString>& workspaceID) {
    setPalette(palette);
    if (!workspaceID) return;
    defaults_.set(cacheKey(*workspaceID), QVariantMap{{QStringLiteral("primary"), qlonglong(palette.primaryHex)},
                                                      {QStringLiteral("secondary"), qlonglong(palette.secondaryHex)},
                                                      {QStringLiteral("preset"), palette.preset}});
}

QCoro::Task<void> ThemeStore::load(QString workspaceID, QPointer<APIClient> client, CancellationToken token) {
    auto guard = guardOf(this);
    // Both requests run at once; the identifier is one escaped path segment.
    auto workspaceTask = themeFetch(client, QStringLiteral("/workspaces/") + pathSegment(workspaceID) + QStringLiteral("/settings"), token);
    auto userTask = themeFetch(client, QStringLiteral("/users/appearance"), token);
    const ThemeAnswer workspace = co_await std::move(workspaceTask);
    const ThemeAnswer user = co_await std::move(userTask);
    if (!guard || token.isCancelled()) co_return;
    loading_ = false;
    if (!workspace.answered && !user.answered) co_return;
    if (!workspace.answered && !ThemePalette::userAccent(user.body)) {
        // Without the workspace's colours and without the user's accent there is nothing to
        // decide with: keep the palette and the cache rather than fall back to the default.
        co_return;
    }
    applyAndCache(ThemePalette::resolve(workspace.body, user.answered ? user.body : JSONValue()), workspaceID);
}

} // namespace pemmo
