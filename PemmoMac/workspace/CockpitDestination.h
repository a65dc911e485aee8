#pragma once
// Where the workspace window goes: a meeting's page in the calendar (its live page or its review),
// the assistant chat, or any page of the web application by path and query. Addresses of the web
// application turn back into page destinations (fromURL), so that a window can open on them. Until
// the workspace window exists the routing opens the destination's address in the browser.
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace pemmo {

struct CockpitDestination {
    enum class Kind { meeting, oru, page };

    Kind kind = Kind::page;
    // meeting
    std::optional<QString> eventId;
    bool live = false;
    bool review = false;
    std::optional<QString> section;
    std::optional<qint64> at;
    // oru
    std::optional<QString> conversationId;
    // page
    QString path;
    QMap<QString, QString> query;

    static CockpitDestination meeting(std::optional<QString> eventId, bool live, bool review,
                                      std::optional<QString> section = std::nullopt, std::optional<qint64> at = std::nullopt);
    static CockpitDestination oru(std::optional<QString> conversationId);
    static CockpitDestination page(QString path, QMap<QString, QString> query = {});

    // The relative address (path, query and fragment; no scheme or host). The query always starts
    // with "embedded" = "mac".
    QUrl components() const;
    // The address under the web application's base.
    QUrl url(const QUrl& appBase) const;
    // The page destination of an http(s) address on the web application (same scheme, host and
    // effective port as `appBase`): its decoded path with "#fragment" appended when it has one,
    // and its query (a repeated name keeps its last value, an item without value maps to "").
    // Absent for any other address.
    static std::optional<CockpitDestination> fromURL(const QUrl& url, const QUrl& appBase);

    bool operator==(const CockpitDestination&) const = default;
};

// The port written in the address, else 443 for "https" and 80 for "http" (schemes as written);
// absent for other schemes without a port.
std::optional<int> effectivePort(const QUrl& url);

// `base` with `path` appended to its path (one slash between them however many `base` ends with);
// its query and fragment are kept.
QUrl webAppAddress(const QUrl& base, const QString& path);

} // namespace pemmo
