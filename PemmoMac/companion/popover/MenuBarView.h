#pragma once
// The status item's popover content: the application's front door. Signed out it is the sign-in
// card at its natural height; signed in, a column of the header, the activity row, the assistant's
// call, the tab strip, the command row, the selected tab's content and the footer.
//
// The texts the header, the listen button and the tab strip show are plain functions of their
// inputs (time passed in), so tests call them without a view.
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>

#include "meetings/RecordingSummary.h"
#include "meetings/records/CalendarEvent.h"

namespace pemmo {

struct PemmoUser;

class MenuBarView {
public:
    // ---- Texts (looked up through L10n; placeholders filled in the interface language's locale).
    // "Good morning, %@" (0–11 h), "Good afternoon, %@" (12–17 h), "Good evening, %@" (18–23 h)
    // with the user's first name.
    static QString greeting(const PemmoUser& user, const QDateTime& now);
    // The header line: the greeting without an event, "Happening now" once it has started, else
    // "Starts %@" with the time to its start.
    static QString eventStatusText(const PemmoUser& user, const std::optional<CalendarEvent>& event,
                                   const QDateTime& now);
    // "Listen to %@" with the event's trimmed title; "Listen" without an event or a title.
    static QString listenLabel(const std::optional<CalendarEvent>& event);
    // The tab strip's title of a tab id: "Oru", "Today" (for "Meetings"), "Tasks", else "Inbox".
    static QString tabTitle(const QString& tabId);
    // A count badge: empty for 0 or less, the number up to 99, "99+" above.
    static QString countBadgeText(qint64 count);
    // The recent meetings in the order shown: every unsaved summary in stored order, then at most
    // five saved ones in stored order.
    static QList<RecordingSummary> recentMeetingRows(const QList<RecordingSummary>& reviews);
};

} // namespace pemmo
