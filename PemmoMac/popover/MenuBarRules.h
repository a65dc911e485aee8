#pragma once
// What the popover's frame, tab bar, activity controls, command row and footer decide, as plain
// functions of their inputs (time passed in), so that they are tested without a view. The views
// only lay out what these answer. Texts go through L10n; placeholders are filled in the interface
// language's locale.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo::MenuBarRules {

using PhaseKind = RecordingCoordinator::Phase::Kind;

// ---- Frame and tabs.
inline const QString kOruTab = QStringLiteral("Oru");
inline const QString kMeetingsTab = QStringLiteral("Meetings");
inline const QString kTasksTab = QStringLiteral("Tasks");
inline const QString kInboxTab = QStringLiteral("Inbox");
inline const QString kInboxPane = QStringLiteral("inbox");
inline const QString kWorkMode = QStringLiteral("work");
inline const QString kUpdatesMode = QStringLiteral("updates");

// ("Oru", "Meetings", "Tasks", "Inbox"); without "Oru" in a student workspace.
QStringList tabIds(bool student);

// What fills the tab area, decided by the pane first, then by the tab.
enum class TabContent { CompanionPane, WorkQueue, Pulse, Tasks, InboxPlaceholder, Meetings };
struct TabContentChoice {
    TabContent content = TabContent::Meetings;
    // The inbox mode picker above the content (the inbox pane outside a student workspace).
    bool modePicker = false;
    // The companion pane's Back button: every pane but the inbox.
    bool showsBack = false;
    bool operator==(const TabContentChoice&) const = default;
};
TabContentChoice tabContent(const std::optional<QString>& pane, const QString& tab, const QString& inboxMode,
                            bool student);
// tab + "|" + pane (or "") + "|" + inbox mode: a change of it animates the layout.
QString contentKey(const QString& tab, const std::optional<QString>& pane, const QString& inboxMode);
// "Work", or "Work · %lld" with signals + steps when that is at least 1.
QString inboxWorkLabel(int signalCount, int stepsDue);

// Choosing the Inbox tab while no pane is open opens the inbox pane.
bool selectsInboxPane(const QString& tab, const std::optional<QString>& pane);

// ---- Tab bar.
struct TabSelection {
    QString tab;
    std::optional<QString> pane;
    // Choosing Oru also closes the open work item and shows the items that need the user.
    bool showsDecisions = false;
    bool operator==(const TabSelection&) const = default;
};
TabSelection selectTab(const QString& id);

struct TabBadge {
    enum class Kind { None, LiveDot, Count };
    Kind kind = Kind::None;
    qint64 count = 0;
    bool operator==(const TabBadge&) const = default;
};
TabBadge tabBadge(const QString& id, PhaseKind phase, int decisionsWaiting, qint64 unreadCount);
// What assistive technologies read as the tab's value: "Recording", "%lld decisions waiting",
// "%lld unread"; none without a badge.
std::optional<QString> tabBadgeValue(const QString& id, PhaseKind phase, int decisionsWaiting, qint64 unreadCount);
// The tab's tooltip: its title and " (Ctrl+n)".
QString tabHelp(const QString& title, int index);
// The digit of the tab's keyboard shortcut: 1…4, the fourth and later sharing 4.
int tabShortcutDigit(int index);

// ---- Activity controls.
struct ActivityControls {
    bool pause = false;
    bool end = false;
    bool cancel = false;
    QString endTitle;
    QString endArmedTitle;
    QString endHelp;
    bool operator==(const ActivityControls&) const = default;
};
// The panel toggle always shows; the others only for a meeting in the phases that allow them.
ActivityControls activityControls(bool isMeeting, PhaseKind phase, bool usesNotetaker);

// ---- Command row and notice.
// The notice shows while it is due and the shortcut has a label (a shortcut turned off has none).
bool showsShortcutNotice(bool movedNotice, const QString& shortcutLabel);
QString shortcutNoticeText(const QString& shortcutLabel);
// "1 new message", "%lld new messages"; none below 1.
std::optional<QString> chatChipText(qint64 unreadMessages);

// ---- Status line and footer.
struct StatusInputs {
    QString tab;
    bool pulseRefreshing = false;
    std::optional<QDateTime> pulseLastRefreshAt;
    bool tasksLoading = false;
    bool tasksLoaded = false;
    std::optional<QString> tasksError;
    std::optional<QDateTime> tasksLastRefreshed;
    bool chatConnected = false;
    std::optional<QString> calendarError;
    std::optional<QDateTime> calendarLastRefreshed;
    QDateTime now;
};
struct StatusLine {
    QString text;
    // Drawn with the warning symbol in the warning colour ("Calendar not updated").
    bool warning = false;
    bool operator==(const StatusLine&) const = default;
};
std::optional<StatusLine> statusLine(const StatusInputs& in);
QString tasksStatusText(bool isLoading, bool hasLoaded, const std::optional<QString>& listError,
                        const std::optional<QDateTime>& lastRefreshed, const QDateTime& now);

struct WindowLink {
    QString title;
    // The page opened, or none for the main window (which shows the live meeting).
    std::optional<QString> page;
    bool operator==(const WindowLink&) const = default;
};
WindowLink windowLink(const QString& tab, PhaseKind phase);

enum class MoreItem { QuickRecording, Divider, SampleTour, OpenInBrowser, SignOut, Quit };
QList<MoreItem> moreItems(PhaseKind phase);
QString moreItemTitle(MoreItem item);

} // namespace pemmo::MenuBarRules
