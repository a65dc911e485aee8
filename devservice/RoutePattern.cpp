#include "RoutePattern.h"

#include <QUrl>

namespace pemmo::dev {

RoutePattern::RoutePattern(const QString& pattern) : text_(pattern) {
    if (pattern == QLatin1String("*")) {
        any_ = true;
        return;
    }
    const QStringList parts = pattern.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part.size() > 2 && part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}')))
            segments_.append({Segment::Kind::Param, part.mid(1, part.size() - 2)});
        else if (part == QLatin1String("*"))
            segments_.append({Segment::Kind::Wildcard, {}});
        else
            segments_.append({Segment::Kind::Literal, part});
    }
}

std::optional<PathParams> RoutePattern::match(const QString& encodedPath) const {
    PathParams params;
    if (any_) return params;
    const QStringList parts = encodedPath.split(QLatin1Char('/'));
    if (parts.size() != segments_.size()) return std::nullopt;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString decoded = QUrl::fromPercentEncoding(parts[i].toUtf8());
        const Segment& segment = segments_[i];
        switch (segment.kind) {
        case Segment::Kind::Literal:
            if (decoded != segment.text) return std::nullopt;
            break;
        case Segment::Kind::Param:
            if (decoded.isEmpty()) return std::nullopt;
            params.insert(segment.text, decoded);
            break;
        case Segment::Kind::Wildcard:
            break;
        }
    }
    return params;
}

bool RoutePattern::moreSpecificThan(const RoutePattern& other) const {
    if (any_ != other.any_) return !any_;
    const qsizetype n = std::min(segments_.size(), other.segments_.size());
    for (qsizetype i = 0; i < n; ++i) {
        const bool mine = segments_[i].kind == Segment::Kind::Literal;
        const bool theirs = other.segments_[i].kind == Segment::Kind::Literal;
        if (mine != theirs) return mine;
    }
    return false;
}

bool methodMatches(const QString& wanted, const QString& method) {
    return wanted == QLatin1String("*") || wanted.compare(method, Qt::CaseInsensitive) == 0;
}

} // namespace pemmo::dev
