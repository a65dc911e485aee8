#include "popover/MenuBarRules.h"

#include <QLocale>
#include <algorithm>

#include "foundation/Formatting.h"
#include "foundation/L10n.h"

namespace pemmo::MenuBarRules {

namespace {

QString ruleText(const char* key) { return L10n::string(QString::fromUtf8(key)); }

QString ruleNumber(qint64 n) { return QLocale(L10n::language()).toString(n); }

QString ruleFormat(const char* key, qint64 n) { return L10n::format(ruleText(key), {ruleNumber(n)}); }

QString ruleRelative(const char* key, const QDateTime& date, const QDateTime& now) {
    return L10n::format(ruleText(key), {formatRelativeTime(date, now)});
}

} // namespace

QStringList tabIds(bool student) {
    if (student) return {kMeetingsTab, kTasksTab, kInboxTab};
    return {kOruTab, kMeetingsTab, kTasksTab, kInboxTab};
}

TabContentChoice tabContent(const std::optional<QString>& pane, const QString& tab, const QString& inboxMode,
                            bool student) {
    if (pane) {
        if (*pane == kInboxPane) {
            if (student) return {TabContent::CompanionPane, false, false};
            return {inboxMode == kWorkMode ? TabContent::WorkQueue : TabContent::CompanionPane, true, false};
        }
        return {TabContent::CompanionPane, false, true};
    }
    if (tab == kOruTab) return {TabContent::Pulse};
    if (tab == kTasksTab) return {TabContent::Tasks};
    if (tab == kInboxTab) return {TabContent::InboxPlaceholder};
    return {TabContent::Meetings};
}

QString contentKey(const QString& tab, const std::optional<QString>& pane, const QString& inboxMode) {
    return tab + QLatin1Char('|') + pane.value_or(QString()) + QLatin1Char('|') + inboxMode;
}

QString inboxWorkLabel(int signalCount, int stepsDue) {
    const qint64 n = qint64(signalCount) + stepsDue;
    if (n < 1) return ruleText("Work");
    return ruleFormat("Work · %lld", n);
}

bool selectsInboxPane(const QString& tab, const std::optional<QString>& pane) {
    return tab == kInboxTab && !pane;
}

TabSelection selectTab(const QString& id) {
    TabSelection s;
    s.tab = id;
    if (id == kInboxTab) s.pane = kInboxPane;
    s.showsDecisions = id == kOruTab;
    return s;
}

TabBadge tabBadge(const QString& id, PhaseKind phase, int decisionsWaiting, qint64 unreadCount) {
    if (id == kMeetingsTab && phase == PhaseKind::live) return {TabBadge::Kind::LiveDot, 0};
    if (id == kOruTab && decisionsWaiting >= 1) return {TabBadge::Kind::Count, decisionsWaiting};
    if (id == kInboxTab && unreadCount >= 1) return {TabBadge::Kind::Count, unreadCount};
    return {};
}

std::optional<QString> tabBadgeValue(const QString& id, PhaseKind phase, int decisionsWaiting, qint64 unreadCount) {
    const TabBadge badge = tabBadge(id, phase, decisionsWaiting, unreadCount);
    switch (badge.kind) {
    case TabBadge::Kind::None:
        return std::nullopt;
    case TabBadge::Kind::LiveDot:
        return ruleText("Recording");
    case TabBadge::Kind::Count:
        return id == kOruTab ? ruleFormat("%lld decisions waiting", badge.count) : ruleFormat("%lld unread", badge.count);
    }
    return std::nullopt;
}

QString tabHelp(const QString& title, int index) {
    return title + QStringLiteral(" (Ctrl+") + QString::number(index + 1) + QLatin1Char(')');
}

int tabShortcutDigit(int index) { return std::min(std::max(index, 0), 3) + 1; }

ActivityControls activityControls(bool isMeeting, PhaseKind phase, bool usesNotetaker) {
    ActivityControls c;
    if (!isMeeting) return c;
    c.pause = phase == PhaseKind::live;
    c.end = phase == PhaseKind::live || phase == PhaseKind::connecting;
    c.cancel = phase == PhaseKind::waiting;
    if (c.end) {
        c.endTitle = ruleText(usesNotetaker ? "End" : "Stop");
        c.endArmedTitle = ruleText(usesNotetaker ? "End now?" : "Stop now?");
        c.endHelp = ruleText(usesNotetaker ? "End & review" : "Stop & save");
    }
    return c;
}

bool showsShortcutNotice(bool movedNotice, const QString& shortcutLabel) {
    return movedNotice && !shortcutLabel.isEmpty();
}

QString shortcutNoticeText(const QString& shortcutLabel) {
    return L10n::format(ruleText("The Oru bar now opens with %@. ⌘⇧V pastes without formatting again."), {shortcutLabel});
}

std::optional<QString> chatChipText(qint64 unreadMessages) {
    if (unreadMessages < 1) return std::nullopt;
    if (unreadMessages == 1) return ruleText("1 new message");
    return ruleFormat("%lld new messages", unreadMessages);
}

QString tasksStatusText(bool isLoading, bool hasLoaded, const std::optional<QString>& listError,
                        const std::optional<QDateTime>& lastRefreshed, const QDateTime& now) {
    if (isLoading && !hasLoaded) return ruleText("Syncing tasks…");
    if (listError) return ruleText("Couldn’t sync tasks");
    if (!lastRefreshed) return ruleText("Your Pemmo tasks");
    return ruleRelative("Updated %@", *lastRefreshed, now);
}

std::optional<StatusLine> statusLine(const StatusInputs& in) {
    if (in.tab == kOruTab) {
        if (in.pulseRefreshing) return StatusLine{ruleText("Oru is looking right now…")};
        if (!in.pulseLastRefreshAt) return StatusLine{ruleText("Oru Pulse")};
        return StatusLine{ruleRelative("Oru last looked %@", *in.pulseLastRefreshAt, in.now)};
    }
    if (in.tab == kTasksTab)
        return StatusLine{tasksStatusText(in.tasksLoading, in.tasksLoaded, in.tasksError, in.tasksLastRefreshed, in.now)};
    if (in.tab == kInboxTab)
        return StatusLine{ruleText(in.chatConnected ? "Live · updates arrive as they happen" : "Reconnecting…")};
    if (in.calendarError) return StatusLine{ruleText("Calendar not updated"), true};
    if (in.calendarLastRefreshed) return StatusLine{ruleRelative("Updated %@", *in.calendarLastRefreshed, in.now)};
    return std::nullopt;
}

WindowLink windowLink(const QString& tab, PhaseKind phase) {
    if (tab == kOruTab) return {ruleText("Open Oru Pulse in Pemmo"), QStringLiteral("/oru-pulse")};
    if (tab == kTasksTab) return {ruleText("Open tasks in Pemmo"), QStringLiteral("/tasks")};
    if (tab == kInboxTab) return {ruleText("Open notifications in Pemmo"), QStringLiteral("/notifications")};
    const bool running = phase != PhaseKind::idle && phase != PhaseKind::done && phase != PhaseKind::failed;
    if (running) return {ruleText("Open Pemmo window"), std::nullopt};
    return {ruleText("Open Pemmo window"), QStringLiteral("/dashboard")};
}

QList<MoreItem> moreItems(PhaseKind phase) {
    QList<MoreItem> items;
    if (phase == PhaseKind::idle) items << MoreItem::QuickRecording << MoreItem::Divider;
    items << MoreItem::SampleTour << MoreItem::OpenInBrowser << MoreItem::Divider << MoreItem::SignOut << MoreItem::Quit;
    return items;
}

QString moreItemTitle(MoreItem item) {
    switch (item) {
    case MoreItem::QuickRecording:
        return L10n::string(QStringLiteral("Start a quick recording"));
    case MoreItem::SampleTour:
        return L10n::string(QStringLiteral("Take a sample tour"));
    case MoreItem::OpenInBrowser:
        return L10n::string(QStringLiteral("Open Pemmo in browser"));
    case MoreItem::SignOut:
        return L10n::string(QStringLiteral("Sign out"));
    case MoreItem::Quit:
        return L10n::string(QStringLiteral("Quit Pemmo"));
    case MoreItem::Divider:
        break;
    }
    return {};
}

} // namespace pemmo::MenuBarRules
