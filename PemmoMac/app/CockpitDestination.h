#pragma once
// Where the workspace window goes: a meeting's page in the calendar (its live page or its review),
// the assistant chat, or any page of the web application by path and query. Until the workspace
// window exists the routing opens the destination's address in the browser.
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

    bool operator==(const CockpitDestination&) const = default;
};

// `base` with `path` appended to its path (one slash between them however many `base` ends with);
// its query and fragment are kept.
QUrl webAppAddress(const QUrl& base, const QString& path);

} // namespace pemmo
