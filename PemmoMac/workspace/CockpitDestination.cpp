#include "workspace/CockpitDestination.h"

#include <QUrlQuery>
#include <utility>

namespace pemmo {

CockpitDestination CockpitDestination::meeting(std::optional<QString> eventId, bool live, bool review,
                                               std::optional<QString> section, std::optional<qint64> at) {
    CockpitDestination d;
    d.kind = Kind::meeting;
    d.eventId = std::move(eventId);
    d.live = live;
    d.review = review;
    d.section = std::move(section);
    d.at = at;
    return d;
}

CockpitDestination CockpitDestination::oru(std::optional<QString> conversationId) {
    CockpitDestination d;
    d.kind = Kind::oru;
    d.conversationId = std::move(conversationId);
    return d;
}

CockpitDestination CockpitDestination::page(QString path, QMap<QString, QString> query) {
    CockpitDestination d;
    d.kind = Kind::page;
    d.path = std::move(path);
    d.query = std::move(query);
    return d;
}

QUrl CockpitDestination::components() const {
    QUrl url;
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("embedded"), QStringLiteral("mac"));
    switch (kind) {
    case Kind::meeting:
        url.setPath(QStringLiteral("/calendar"));
        if (eventId) items.addQueryItem(QStringLiteral("event"), *eventId);
        if (live) {
            items.addQueryItem(QStringLiteral("cockpit"), QStringLiteral("mac"));
            items.addQueryItem(QStringLiteral("manage"), QStringLiteral("1"));
        }
        if (section) items.addQueryItem(QStringLiteral("debrief_section"), *section);
        if (review) items.addQueryItem(QStringLiteral("debrief"), QStringLiteral("1"));
        if (at && *at >= 0) items.addQueryItem(QStringLiteral("t"), QString::number(*at));
        break;
    case Kind::oru:
        url.setPath(QStringLiteral("/oru-chat"));
        if (conversationId) items.addQueryItem(QStringLiteral("conversation"), *conversationId);
        break;
    case Kind::page: {
        // At most two sides around the first "#", empty ones dropped.
        QStringList sides;
        const qsizetype hash = path.indexOf(u'#');
        for (const QString& side : hash < 0 ? QStringList{path} : QStringList{path.left(hash), path.mid(hash + 1)}) {
            if (!side.isEmpty()) sides.append(side);
        }
        // A path may carry its own query ("/accounts?id=7"): it belongs in the query, not
        // percent-encoded into the path.
        QString pagePath = sides.isEmpty() ? QString() : sides.first();
        if (sides.size() > 1) url.setFragment(sides.at(1));
        if (const qsizetype mark = pagePath.indexOf(u'?'); mark >= 0) {
            const QUrlQuery own(pagePath.mid(mark + 1));
            for (const auto& [name, value] : own.queryItems(QUrl::FullyEncoded))
                if (name != QLatin1String("embedded")) items.addQueryItem(name, value);
            pagePath.truncate(mark);
        }
        url.setPath(pagePath.isEmpty() ? QStringLiteral("/") : pagePath);
        // QMap iterates by name in ascending order; the fixed first item stands for "embedded".
        for (auto it = query.cbegin(); it != query.cend(); ++it) {
            if (it.key() != QLatin1String("embedded")) items.addQueryItem(it.key(), it.value());
        }
        break;
    }
    }
    url.setQuery(items);
    return url;
}

QUrl CockpitDestination::url(const QUrl& appBase) const {
    const QUrl relative = components();
    QUrl url = webAppAddress(appBase, relative.path());
    url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (relative.hasFragment()) url.setFragment(relative.fragment());
    else url.setFragment(QString());
    return url;
}

std::optional<CockpitDestination> CockpitDestination::fromURL(const QUrl& url, const QUrl& appBase) {
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (!url.isValid() || scheme != appBase.scheme() || url.host() != appBase.host()) return std::nullopt;
    if (effectivePort(url) != effectivePort(appBase)) return std::nullopt;
    QMap<QString, QString> query;
    const QUrlQuery items(url);
    for (const auto& [name, value] : items.queryItems(QUrl::FullyDecoded)) query.insert(name, value);
    QString path = url.path(QUrl::FullyDecoded);
    if (const QString fragment = url.fragment(QUrl::FullyDecoded); !fragment.isEmpty()) path += u'#' + fragment;
    return page(path, std::move(query));
}

std::optional<int> effectivePort(const QUrl& url) {
    if (url.port() >= 0) return url.port();
    if (url.scheme() == QLatin1String("https")) return 443;
    if (url.scheme() == QLatin1String("http")) return 80;
    return std::nullopt;
}

QUrl webAppAddress(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(u'/')) basePath.chop(1);
    // A record's path may carry a query and a fragment ("/tasks?id=a%20b"): they are set as such,
    // not percent-encoded into the path, where the page would never see them.
    QString ownPath = path;
    if (const qsizetype hash = ownPath.indexOf(u'#'); hash >= 0) {
        url.setFragment(ownPath.mid(hash + 1));
        ownPath.truncate(hash);
    }
    if (const qsizetype mark = ownPath.indexOf(u'?'); mark >= 0) {
        url.setQuery(ownPath.mid(mark + 1));
        ownPath.truncate(mark);
    }
    url.setPath(basePath + ownPath);
    return url;
}

} // namespace pemmo
