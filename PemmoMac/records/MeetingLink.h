#pragma once
// The address of an online meeting on one of the known meeting services, and the finder that
// picks it out of a calendar event's text. Invitations wrap links in prose, brackets, quotes and
// punctuation, so the finder scans text instead of trusting one field, and it accepts only secure
// addresses on the known meeting hosts.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace pemmo {

struct CalendarEvent;

struct MeetingLink {
    // The meeting service of a link, in this order. The capture engine looks only at the case:
    // zoom, teams and webex name desktop meeting applications; meet (held in a browser) and other
    // name none.
    enum class Platform { zoom, meet, teams, webex, other };

    // The address as found, trailing punctuation removed. QUrl keeps the path and query as
    // written and normalises the scheme and host to lower case.
    QUrl url;
    Platform platform = Platform::other;

    bool operator==(const MeetingLink&) const = default;

    // Every platform, in order.
    static const QList<Platform>& allPlatforms();
    // "zoom", "meet", "teams", "webex", "other".
    static QString rawValue(Platform platform);
    // Exactly one of the raw texts gives its platform (letter case counts).
    static std::optional<Platform> platformFromRaw(const QString& raw);
    // The name every view shows ("Google Meet"); not translated.
    static QString displayName(Platform platform);

    // The accepted meeting hosts, lower case: Zoom, Google Meet, Teams (work), Teams (personal),
    // Webex.
    static const QStringList& meetingHosts();

    // The link of an event: the first found in its meeting address, then its location, then its
    // description.
    static std::optional<MeetingLink> forEvent(const CalendarEvent& event);
    // The first acceptable "https://" link in free text; a rejected address does not hide a
    // later acceptable one.
    static std::optional<MeetingLink> firstLink(const QString& text);
    // One scanned candidate: trailing ".;:!?" removed, then it must parse as an https URL without
    // user name or password whose host is a meeting host or a subdomain of one.
    static std::optional<MeetingLink> fromCandidate(QString candidate);
    // The platform of a (lower-case) host by plain suffix; a host on none of the four is other.
    static Platform platformForHost(const QString& host);
};

} // namespace pemmo
