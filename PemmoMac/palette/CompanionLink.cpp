#include "palette/CompanionLink.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <QUrlQuery>
#include <QUuid>
#include <array>

namespace pemmo {

namespace {

constexpr std::array<std::pair<CompanionLink::Destination, const char*>, 9> kLinkDestinations{{
    {CompanionLink::Destination::open, "open"},
    {CompanionLink::Destination::meeting, "meeting"},
    {CompanionLink::Destination::task, "task"},
    {CompanionLink::Destination::oru, "oru"},
    {CompanionLink::Destination::search, "search"},
    {CompanionLink::Destination::listen, "listen"},
    {CompanionLink::Destination::cockpit, "cockpit"},
    {CompanionLink::Destination::dialer, "dialer"},
    {CompanionLink::Destination::meet, "meet"},
}};

// Only the hyphenated 36-character form: QUuid also reads braced forms.
bool linkIsUuid(const QString& value) {
    if (value.size() != 36) return false;
    const QUuid uuid = QUuid::fromString(value);
    return !uuid.isNull() || value == QLatin1String("00000000-0000-0000-0000-000000000000");
}

bool linkContextValueOK(const QString& value) {
    return CompanionLink::characterCount(value) <= CompanionLink::kValueLimit &&
           !CompanionLink::containsControlCharacter(value);
}

} // namespace

QString CompanionLink::rawValue(Destination destination) {
    for (const auto& [d, raw] : kLinkDestinations)
        if (d == destination) return QString::fromLatin1(raw);
    return {};
}

std::optional<CompanionLink::Destination> CompanionLink::destinationFrom(const QString& raw) {
    for (const auto& [d, text] : kLinkDestinations)
        if (raw == QLatin1String(text)) return d;
    return std::nullopt;
}

const QStringList& CompanionLink::callContextKeys() {
    static const QStringList keys = {
        QStringLiteral("contact_id"), QStringLiteral("accountId"), QStringLiteral("enrollmentId"),
        QStringLiteral("opportunityId"), QStringLiteral("taskId"), QStringLiteral("queueItemId"),
        QStringLiteral("sessionId"), QStringLiteral("intent"), QStringLiteral("name")};
    return keys;
}

int CompanionLink::characterCount(const QString& value) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

bool CompanionLink::containsControlCharacter(const QString& value) {
    for (const char32_t scalar : value.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format) return true;
    }
    return false;
}

bool CompanionLink::isSafeIdentifier(const QString& value) {
    return !value.isEmpty() && characterCount(value) <= kValueLimit && !value.contains(u'/') &&
           !value.contains(u'\\') && !containsControlCharacter(value);
}

std::optional<QString> CompanionLink::writtenHost(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !QStringView(text).mid(colon + 1).startsWith(u"//")) return std::nullopt;
    const qsizetype start = colon + 3;
    qsizetype end = start;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#') ++end;
    QStringView authority = QStringView(text).mid(start, end - start);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.mid(at + 1);
    if (const qsizetype port = authority.lastIndexOf(u':'); port >= 0 && !authority.endsWith(u']'))
        authority = authority.left(port);
    return authority.toString();
}

std::optional<CompanionLink> CompanionLink::parse(const QUrl& url) {
    if (!url.isValid() || url.scheme() != QLatin1String("pemmo")) return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty()) return std::nullopt;
    const std::optional<Destination> destination = destinationFrom(host);
    if (!destination) return std::nullopt;
    // An empty user ("pemmo://@open") counts as one too.
    if (!url.userName().isEmpty() || !url.password().isEmpty() ||
        url.authority(QUrl::FullyEncoded).contains(u'@'))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty() && path != QLatin1String("/")) return std::nullopt;

    QMap<QString, QString> items;
    if (url.hasQuery()) {
        const QList<std::pair<QString, QString>> pairs = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto& [name, value] : pairs) {
            if (items.contains(name)) return std::nullopt;
            items.insert(name, value);
        }
    }

    CompanionLink link;
    link.destination = *destination;
    for (const char* name : {"id", "event", "conversation"}) {
        const auto it = items.constFind(QString::fromLatin1(name));
        if (it == items.constEnd()) continue;
        if (!isSafeIdentifier(*it)) return std::nullopt;
        link.id = *it;
        break;
    }
    if ((link.destination == Destination::meeting || link.destination == Destination::task) && !link.id)
        return std::nullopt;
    if (const auto it = items.constFind(QStringLiteral("handoff")); it != items.constEnd()) {
        if (!linkIsUuid(*it)) return std::nullopt;
        link.handoff = *it;
    }
    for (const QString& key : callContextKeys()) {
        const auto it = items.constFind(key);
        if (it != items.constEnd() && linkContextValueOK(*it)) link.callContext.insert(key, *it);
    }
    if (const auto it = items.constFind(QStringLiteral("workspace")); it != items.constEnd()) link.workspace = *it;
    if (const auto it = items.constFind(QStringLiteral("user")); it != items.constEnd()) link.user = *it;
    if (const auto it = items.constFind(QStringLiteral("method")); it != items.constEnd())
        link.method = CaptureMethods::fromRaw(*it);
    return link;
}

} // namespace pemmo
