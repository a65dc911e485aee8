#include "records/MeetingLink.h"

#include "records/CalendarEvent.h"

namespace pemmo {

namespace {

struct MeetingHost {
    QLatin1StringView host;
    MeetingLink::Platform platform;
};

// The public hosts of the four meeting services, in the order links are judged.
constexpr MeetingHost kMeetingHosts[] = {
    {QLatin1StringView("zoom.us"), MeetingLink::Platform::zoom},
    {QLatin1StringView("meet.google.com"), MeetingLink::Platform::meet},
    {QLatin1StringView("teams.microsoft.com"), MeetingLink::Platform::teams},
    {QLatin1StringView("teams.live.com"), MeetingLink::Platform::teams},
    {QLatin1StringView("webex.com"), MeetingLink::Platform::webex},
};

bool meetingLinkEndsCandidate(QChar c) {
    if (c.isSpace()) return true;
    switch (c.unicode()) {
    case u'<': case u'>': case u'"': case u'\'': case u'(': case u')': case u',':
        return true;
    default:
        return false;
    }
}

} // namespace

const QList<MeetingLink::Platform>& MeetingLink::allPlatforms() {
    static const QList<Platform> all{Platform::zoom, Platform::meet, Platform::teams, Platform::webex, Platform::other};
    return all;
}

QString MeetingLink::rawValue(Platform platform) {
    switch (platform) {
    case Platform::zoom: return QStringLiteral("zoom");
    case Platform::meet: return QStringLiteral("meet");
    case Platform::teams: return QStringLiteral("teams");
    case Platform::webex: return QStringLiteral("webex");
    case Platform::other: break;
    }
    return QStringLiteral("other");
}

std::optional<MeetingLink::Platform> MeetingLink::platformFromRaw(const QString& raw) {
    for (Platform platform : allPlatforms())
        if (rawValue(platform) == raw) return platform;
    return std::nullopt;
}

QString MeetingLink::displayName(Platform platform) {
    switch (platform) {
    case Platform::zoom: return QStringLiteral("Zoom");
    case Platform::meet: return QStringLiteral("Google Meet");
    case Platform::teams: return QStringLiteral("Microsoft Teams");
    case Platform::webex: return QStringLiteral("Webex");
    case Platform::other: break;
    }
    return QStringLiteral("Meeting");
}

const QStringList& MeetingLink::meetingHosts() {
    static const QStringList hosts = [] {
        QStringList list;
        for (const MeetingHost& entry : kMeetingHosts) list.append(QString(entry.host));
        return list;
    }();
    return hosts;
}

MeetingLink::Platform MeetingLink::platformForHost(const QString& host) {
    for (const MeetingHost& entry : kMeetingHosts)
        if (host.endsWith(entry.host)) return entry.platform;
    return Platform::other;
}

std::optional<MeetingLink> MeetingLink::fromCandidate(QString candidate) {
    while (!candidate.isEmpty() && QStringView(u".;:!?").contains(candidate.back())) candidate.chop(1);
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    if (url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty()) return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty()) return std::nullopt;
    bool accepted = false;
    for (const MeetingHost& entry : kMeetingHosts) {
        if (host == entry.host || (host.endsWith(entry.host) && host.size() > entry.host.size() &&
                                   host.at(host.size() - entry.host.size() - 1) == QLatin1Char('.'))) {
            accepted = true;
            break;
        }
    }
    if (!accepted) return std::nullopt;
    return MeetingLink{url, platformForHost(host)};
}

std::optional<MeetingLink> MeetingLink::firstLink(const QString& text) {
    qsizetype cursor = 0;
    while (cursor < text.size()) {
        const qsizetype start = text.indexOf(QLatin1String("https://"), cursor, Qt::CaseInsensitive);
        if (start < 0) return std::nullopt;
        qsizetype end = start;
        while (end < text.size() && !meetingLinkEndsCandidate(text.at(end))) ++end;
        if (end == start) return std::nullopt;
        cursor = end;
        if (auto link = fromCandidate(text.mid(start, end - start))) return link;
    }
    return std::nullopt;
}

std::optional<MeetingLink> MeetingLink::forEvent(const CalendarEvent& event) {
    for (const std::optional<QString>* field : {&event.meetingUrl, &event.location, &event.description}) {
        if (!*field) continue;
        if (auto link = firstLink(**field)) return link;
    }
    return std::nullopt;
}

} // namespace pemmo
