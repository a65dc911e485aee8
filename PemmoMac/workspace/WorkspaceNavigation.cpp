#include "workspace/WorkspaceNavigation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <array>

#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "workspace/WorkspaceDestination.h"

namespace pemmo {

namespace {

// 2001-01-01 00:00:00 UTC, the reference date of the stored visit times.
constexpr qint64 kNavReferenceMSecs = 978307200000LL;
constexpr int kNavTitleLength = 80;

// Pages of sign-in, set-up and the application's own hosted tools: never recorded ("/macros" too).
constexpr std::array<const char*, 7> kNavUnrecordedPrefixes = {
    "/sso", "/login", "/native", "/connect", "/mac", "/workspace-setup", "/complete-profile",
};

// The only query items that are part of a page's identity (case-sensitive).
const QSet<QString>& navRecordQueryKeys() {
    static const QSet<QString> keys = {
        QStringLiteral("id"),         QStringLiteral("event"),      QStringLiteral("task_id"),
        QStringLiteral("c"),          QStringLiteral("work"),       QStringLiteral("opportunity_id"),
        QStringLiteral("project_id"), QStringLiteral("account"),    QStringLiteral("account_id"),
        QStringLiteral("contact"),    QStringLiteral("contact_id"), QStringLiteral("conversation"),
        QStringLiteral("ticket"),     QStringLiteral("template"),
    };
    return keys;
}

// Items that never leave in a shareable link: the embedding marker and sign-in hand-over values.
bool navIsPrivateLinkItem(const QString& name) {
    return name == QLatin1String("embedded") || name == QLatin1String("code") || name == QLatin1String("return_to");
}

using NavQueryItem = QPair<QString, QString>;

// A path of the web application: begins with exactly one "/" and parses.
std::optional<QUrl> navParsePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//"))) return std::nullopt;
    QUrl url(path, QUrl::StrictMode);
    if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty()) return std::nullopt;
    return url;
}

struct NavPageParts {
    QString routePath;
    QList<NavQueryItem> items; // decoded, sorted by name
};

std::optional<NavPageParts> navPageParts(const QString& path) {
    const std::optional<QUrl> url = navParsePath(path);
    if (!url) return std::nullopt;
    NavPageParts parts;
    parts.routePath = url->path(QUrl::FullyDecoded);
    if (parts.routePath.size() > 1 && parts.routePath.endsWith(QLatin1Char('/'))) parts.routePath.chop(1);
    if (parts.routePath == QLatin1String("/")) return std::nullopt;
    for (const char* prefix : kNavUnrecordedPrefixes) {
        if (parts.routePath.startsWith(QLatin1String(prefix))) return std::nullopt;
    }
    const QUrlQuery query(*url);
    for (const NavQueryItem& item : query.queryItems(QUrl::FullyDecoded)) {
        if (navRecordQueryKeys().contains(item.first) && !item.second.isEmpty()) parts.items.append(item);
    }
    std::stable_sort(parts.items.begin(), parts.items.end(),
                     [](const NavQueryItem& a, const NavQueryItem& b) { return a.first < b.first; });
    return parts;
}

// A query component from decoded items; "&", "=", "+" and "#" inside a name or value stay escaped.
QString navEncodeQuery(const QList<NavQueryItem>& items) {
    static const QByteArray keep = QByteArrayLiteral("!$'()*,;:@/?");
    QStringList pairs;
    for (const NavQueryItem& item : items) {
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first, keep)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(item.second, keep)));
    }
    return pairs.join(QLatin1Char('&'));
}

// The positions after each character as people see it (a grapheme cluster).
QList<qsizetype> navGraphemeEnds(const QString& text) {
    QList<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toStart();
    while (finder.toNextBoundary() > 0) ends.append(finder.position());
    return ends;
}

// The page key of a navigation: the record path when it is a path, else the page's path.
bool navRecordPathCounts(const std::optional<QString>& record) {
    return record && record->startsWith(QLatin1Char('/')) && !record->startsWith(QLatin1String("//"));
}

QString navPageKey(const QString& path, const std::optional<QString>& record) {
    return navRecordPathCounts(record) ? *record : path;
}

// The localized section of the route of the page key's path.
QString navSectionTitle(const QString& pageKey) {
    const QUrl url(pageKey, QUrl::StrictMode);
    const QString routePath = url.isValid() ? url.path(QUrl::FullyDecoded) : pageKey;
    return L10n::string(WorkspaceRoute::match(routePath).section);
}

QJsonObject navRecentToJson(const WorkspaceNavigation::Recent& recent) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), recent.id);
    object.insert(QStringLiteral("path"), recent.path);
    if (recent.title) object.insert(QStringLiteral("title"), *recent.title);
    object.insert(QStringLiteral("section"), recent.section);
    object.insert(QStringLiteral("symbol"), recent.symbol);
    if (recent.record) object.insert(QStringLiteral("record"), *recent.record);
    object.insert(QStringLiteral("visitedAt"), double(recent.visitedAt.toMSecsSinceEpoch() - kNavReferenceMSecs) / 1000.0);
    return object;
}

std::optional<WorkspaceNavigation::Recent> navRecentFromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    WorkspaceNavigation::Recent recent;
    for (auto [key, field] : {std::pair{"id", &recent.id}, std::pair{"path", &recent.path},
                              std::pair{"section", &recent.section}, std::pair{"symbol", &recent.symbol}}) {
        const QJsonValue text = object.value(QLatin1String(key));
        if (!text.isString()) return std::nullopt;
        *field = text.toString();
    }
    for (auto [key, field] : {std::pair{"title", &recent.title}, std::pair{"record", &recent.record}}) {
        const QJsonValue text = object.value(QLatin1String(key));
        if (text.isUndefined() || text.isNull()) continue;
        if (!text.isString()) return std::nullopt;
        *field = text.toString();
    }
    const QJsonValue visited = object.value(QStringLiteral("visitedAt"));
    if (!visited.isDouble()) return std::nullopt;
    recent.visitedAt = QDateTime::fromMSecsSinceEpoch(qRound64(visited.toDouble() * 1000.0) + kNavReferenceMSecs, QTimeZone::utc());
    return recent;
}

} // namespace

// ---- Page identity.

std::optional<QString> WorkspaceNavigation::normalizedPath(const QString& path) {
    const std::optional<NavPageParts> parts = navPageParts(path);
    if (!parts) return std::nullopt;
    QUrl url;
    url.setPath(parts->routePath, QUrl::DecodedMode);
    if (!parts->items.isEmpty()) url.setQuery(navEncodeQuery(parts->items), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

std::optional<WorkspaceNavigation::Recent> WorkspaceNavigation::makeRecent(const QString& path, const QString& title,
                                                                           const std::optional<QString>& heading,
                                                                           const QDateTime& visitedAt) {
    const std::optional<NavPageParts> parts = navPageParts(path);
    if (!parts) return std::nullopt;
    const WorkspaceRoute& route = WorkspaceRoute::match(parts->routePath);
    const bool deeper = !(route == WorkspaceRoute::fallback()) && parts->routePath.size() > route.prefix.size();
    const bool specific = !parts->items.isEmpty() || deeper;
    if (!specific) {
        // A sidebar place has its own row.
        for (const WorkspaceDestination& destination : WorkspaceDestination::table()) {
            if (destination.id == parts->routePath) return std::nullopt;
        }
    }
    Recent recent;
    recent.id = parts->routePath;
    if (!parts->items.isEmpty()) {
        QStringList pairs;
        for (const NavQueryItem& item : parts->items) pairs.append(item.first + QLatin1Char('=') + item.second);
        recent.id += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    recent.path = path;
    if (specific) {
        recent.title = cleanTitle(title, heading, route);
        recent.record = route.record;
    }
    recent.section = route.section;
    recent.symbol = route.symbol;
    recent.visitedAt = visitedAt;
    return recent;
}

std::optional<QString> WorkspaceNavigation::cleanTitle(const QString& title, const std::optional<QString>& heading,
                                                       const WorkspaceRoute& route) {
    QSet<QString> generic = {QStringLiteral("pemmo"), route.section.toLower(), L10n::string(route.section).toLower()};
    if (route.record) {
        generic.insert(route.record->toLower());
        generic.insert(L10n::string(*route.record).toLower());
    }
    static const QStringList suffixes = {
        QStringLiteral(" | Pemmo"), QStringLiteral(" - Pemmo"), QStringLiteral(" \u00B7 Pemmo"), QStringLiteral(" \u2014 Pemmo"),
    };
    for (QString candidate : {title, heading.value_or(QString())}) {
        for (const QString& suffix : suffixes) {
            if (candidate.endsWith(suffix)) candidate.chop(suffix.size());
        }
        candidate = candidate.trimmed();
        const QList<qsizetype> ends = navGraphemeEnds(candidate);
        if (ends.size() < 2 || generic.contains(candidate.toLower())) continue;
        // Never split a surrogate pair or a combining sequence.
        return ends.size() > kNavTitleLength ? candidate.left(ends.at(kNavTitleLength - 1)) : candidate;
    }
    return std::nullopt;
}

QString WorkspaceNavigation::windowTitle(const QString& path, const QString& title, const std::optional<QString>& heading,
                                         const std::optional<QString>& record) {
    const QString key = navPageKey(path, record);
    const std::optional<Recent> recent = makeRecent(key, title, heading, QDateTime::currentDateTimeUtc());
    if (recent && recent->title) return *recent->title;
    return navSectionTitle(key);
}

QString WorkspaceNavigation::windowSubtitle(const QString& path, const QString& title,
                                            const std::optional<QString>& heading, const std::optional<QString>& record) {
    const QString key = navPageKey(path, record);
    const std::optional<Recent> recent = makeRecent(key, title, heading, QDateTime::currentDateTimeUtc());
    if (recent && recent->title) return navSectionTitle(key);
    return QString();
}

QByteArray WorkspaceNavigation::encodeRecents(const QList<Recent>& recents) {
    QJsonArray array;
    for (const Recent& recent : recents) array.append(navRecentToJson(recent));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<WorkspaceNavigation::Recent>> WorkspaceNavigation::decodeRecents(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<Recent> recents;
    for (const QJsonValue& value : document.array()) {
        std::optional<Recent> recent = navRecentFromJson(value);
        if (!recent) return std::nullopt;
        recents.append(std::move(*recent));
    }
    return recents;
}

// ---- The model.

WorkspaceHistory& WorkspaceHistory::instance() {
    static WorkspaceHistory* history = new WorkspaceHistory;
    return *history;
}

WorkspaceNavigation::WorkspaceNavigation(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    storeTimer_ = new QTimer(this);
    storeTimer_->setSingleShot(true);
    storeTimer_->setInterval(kStoreDelay);
    connect(storeTimer_, &QTimer::timeout, this, [this] { flushStored(); });
    // Delivered synchronously: the poster and this model live on the main thread.
    connect(&WorkspaceHistory::instance(), &WorkspaceHistory::didChange, this,
            [this](UserDefaults* sender, const QString& scope, const QList<Recent>& recents) {
                historyDidChange(sender, scope, recents);
            });
}

WorkspaceNavigation::~WorkspaceNavigation() {
    flushStored();
}

void WorkspaceNavigation::storeLater(const QString& key, const QVariant& value) {
    pendingStores_.removeIf([&](const auto& pending) { return pending.first == key; });
    pendingStores_.append({key, value});
    if (!storeTimer_->isActive()) storeTimer_->start();
}

void WorkspaceNavigation::flushStored() const {
    if (storeTimer_) storeTimer_->stop();
    const auto pending = std::exchange(pendingStores_, {});
    for (const auto& [key, value] : pending) defaults_.set(key, value);
}

void WorkspaceNavigation::setInMeet(bool inMeet) {
    if (inMeet_ == inMeet) return;
    inMeet_ = inMeet;
    Q_EMIT changed();
}

void WorkspaceNavigation::setStudent(bool student) {
    if (student_ == student) return;
    student_ = student;
    Q_EMIT changed();
}

void WorkspaceNavigation::setLeadsVisible(bool visible) {
    if (leadsVisible_ == visible) return;
    leadsVisible_ = visible;
    Q_EMIT changed();
}

void WorkspaceNavigation::setWorkspaceName(const QString& name) {
    if (workspaceName_ == name) return;
    workspaceName_ = name;
    Q_EMIT changed();
}

void WorkspaceNavigation::setAccountName(const QString& name) {
    if (accountName_ == name) return;
    accountName_ = name;
    Q_EMIT changed();
}

void WorkspaceNavigation::setLinkBase(std::optional<QUrl> base) {
    if (linkBase_ == base) return;
    linkBase_ = std::move(base);
    Q_EMIT changed();
}

void WorkspaceNavigation::loadRecents(const std::optional<QString>& scope) {
    if (scope == scope_) return;
    flushStored();
    lastRecorded_.reset();
    scope_ = scope;
    QList<Recent> loaded;
    if (scope_) {
        if (const std::optional<QByteArray> data = defaults_.data(QLatin1String(kRecentsKeyPrefix) + *scope_)) {
            // Undecodable data reads as an empty list and stays stored until the next store.
            loaded = decodeRecents(*data).value_or(QList<Recent>{});
        }
    }
    recents_ = loaded;
    Q_EMIT changed();
}

void WorkspaceNavigation::record(const QString& path, const QString& title, const std::optional<QString>& heading,
                                 const std::optional<QString>& record, const QDateTime& visitedAt) {
    const bool moved = path_ != path || currentRecord_ != (navRecordPathCounts(record) ? record : std::nullopt);
    const QString key = navPageKey(path, record);
    // The same page reported again: recorded already.
    Recorded recorded{key, title, heading, record};
    if (!moved && lastRecorded_ == recorded) return;
    lastRecorded_ = std::move(recorded);
    path_ = path;
    currentRecord_ = navRecordPathCounts(record) ? record : std::nullopt;
    if (scope_) {
        if (const std::optional<QString> last = normalizedPath(key)) storeLater(QLatin1String(kLastPathKeyPrefix) + *scope_, *last);
    }
    if (moved) Q_EMIT changed();
    const std::optional<Recent> made = makeRecent(key, title, heading, visitedAt);
    if (!made) return;
    QList<Recent> list = recents_;
    const auto same = std::find_if(list.begin(), list.end(), [&](const Recent& r) { return r.id == made->id; });
    if (same != list.end()) {
        // A revisit keeps the first section, symbol and record kind, and the title unless the new
        // visit has one.
        Recent kept = *same;
        list.erase(same);
        kept.path = made->path;
        kept.visitedAt = made->visitedAt;
        if (made->title) kept.title = made->title;
        list.prepend(kept);
    } else {
        list.prepend(*made);
    }
    if (list.size() > kMaxRecents) list.resize(kMaxRecents);
    storeRecents(list);
}

void WorkspaceNavigation::storeRecents(const QList<Recent>& recents) {
    if (recents == recents_) return;
    recents_ = recents;
    Q_EMIT changed();
    if (!scope_) return;
    const QString scope = *scope_;
    storeLater(QLatin1String(kRecentsKeyPrefix) + scope, encodeRecents(recents));
    Q_EMIT WorkspaceHistory::instance().didChange(&defaults_, scope, recents);
}

void WorkspaceNavigation::removeRecent(const QString& id) {
    QList<Recent> list = recents_;
    list.removeIf([&](const Recent& recent) { return recent.id == id; });
    storeRecents(list);
}

void WorkspaceNavigation::reset() {
    flushStored();
    lastRecorded_.reset();
    if (scope_) {
        const QString scope = *scope_;
        defaults_.remove(QLatin1String(kRecentsKeyPrefix) + scope);
        defaults_.remove(QLatin1String(kLastPathKeyPrefix) + scope);
        Q_EMIT WorkspaceHistory::instance().didChange(&defaults_, scope, {});
    }
    scope_.reset();
    recents_.clear();
    inMeet_ = false;
    leadsVisible_ = false;
    currentRecord_.reset();
    workspaceName_.clear();
    accountName_.clear();
    Q_EMIT changed();
}

void WorkspaceNavigation::adopt(const WorkspaceNavigation& source) {
    source.flushStored();
    loadRecents(source.scope_);
    student_ = source.student_;
    leadsVisible_ = source.leadsVisible_;
    inMeet_ = source.inMeet_;
    workspaceName_ = source.workspaceName_;
    accountName_ = source.accountName_;
    linkBase_ = source.linkBase_;
    Q_EMIT changed();
}

void WorkspaceNavigation::historyDidChange(UserDefaults* sender, const QString& scope, const QList<Recent>& recents) {
    if (sender != &defaults_ || !scope_ || *scope_ != scope) return;
    if (recents == recents_) return;
    recents_ = recents;
    Q_EMIT changed();
}

bool WorkspaceNavigation::isCurrent(const Recent& recent) const {
    const std::optional<Recent> current =
        makeRecent(currentRecord_.value_or(path_), QString(), std::nullopt, QDateTime::currentDateTimeUtc());
    return current && current->id == recent.id;
}

QString WorkspaceNavigation::currentLinkPath() const {
    const QString source = currentRecord_.value_or(path_);
    const std::optional<QString> normalized = normalizedPath(source);
    const QString fallback = QStringLiteral("/dashboard");
    if (!normalized) return fallback;
    QUrl url(*normalized, QUrl::StrictMode);
    if (!url.isValid()) return fallback;
    const QUrl original(source, QUrl::StrictMode);
    if (original.isValid() && original.hasFragment()) url.setFragment(original.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    const QString text = url.toString(QUrl::FullyEncoded);
    return text.isEmpty() ? *normalized : text;
}

std::optional<QUrl> WorkspaceNavigation::link(const QString& path) const {
    if (!linkBase_ || !linkBase_->isValid()) return std::nullopt;
    const std::optional<QUrl> page = navParsePath(path);
    if (!page) return std::nullopt;
    QUrl url = *linkBase_;
    url.setPath(page->path(QUrl::FullyEncoded), QUrl::StrictMode);
    QList<NavQueryItem> kept;
    for (const NavQueryItem& item : QUrlQuery(*page).queryItems(QUrl::FullyDecoded)) {
        if (!navIsPrivateLinkItem(item.first)) kept.append(item);
    }
    if (kept.isEmpty()) url.setQuery(QString());
    else url.setQuery(navEncodeQuery(kept), QUrl::StrictMode);
    if (page->hasFragment()) url.setFragment(page->fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    else url.setFragment(QString());
    return url;
}

void WorkspaceNavigation::runOpen(const QString& path) const {
    if (open) open(path);
}

void WorkspaceNavigation::runOpenInNewWindow(const QString& path) const {
    if (openInNewWindow) openInNewWindow(path);
}

void WorkspaceNavigation::runSettings() const {
    if (settings) settings();
}

void WorkspaceNavigation::runCommand() const {
    if (command) command();
}

void WorkspaceNavigation::runReturnToMeet() const {
    if (returnToMeet) returnToMeet();
}

} // namespace pemmo
