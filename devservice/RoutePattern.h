#pragma once
// A path pattern of a route, fault, script or socket channel: "/calendar/events/{id}/segments".
// Segments are literal text, "{name}" (any one non-empty segment, captured as a parameter) or "*"
// (any one segment, not captured). The pattern "*" on its own matches every path.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo::dev {

using PathParams = QHash<QString, QString>;

class RoutePattern {
public:
    explicit RoutePattern(const QString& pattern = QStringLiteral("*"));

    // Matches a percent-encoded request path ("/a/b%20c"); each segment is decoded before it is
    // compared or captured, so an encoded "/" inside an identifier stays inside its segment.
    std::optional<PathParams> match(const QString& encodedPath) const;
    const QString& text() const { return text_; }
    bool matchesEverything() const { return any_; }
    // Orders overlapping routes: the first segment where the two differ decides, a literal
    // beating a parameter or wildcard, so registration order does not matter.
    bool moreSpecificThan(const RoutePattern& other) const;

private:
    struct Segment {
        enum class Kind { Literal, Param, Wildcard } kind;
        QString text;
    };
    QString text_;
    bool any_ = false;
    QList<Segment> segments_;
};

// True when `method` (as received, upper case) is accepted by `wanted` ("*" accepts any).
bool methodMatches(const QString& wanted, const QString& method);

} // namespace pemmo::dev
