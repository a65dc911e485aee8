#pragma once
// The moves the popover, the assistant bar, the meeting panel and links ask for when they mean
// the assistant, a task or a record of the service: show the assistant, ask it something, talk
// about an upcoming meeting, open a work item of the feed, open the task list on a task, prepare
// a follow-up task for a customer, and open a loose record (task, meeting, deal, account,
// contact) wherever that kind lives. Also the two steps the status item runs when the popover
// opens: remembering the window the user came from, so the bar can give it the focus back.
//
// None shows a message of its own: a load that fails reports through its service's error. The
// loads run as tasks tied to the service that loads, started here and not awaited.
//
// Main thread only; owned by the application state, whose services outlive it.
#include <QObject>
#include <QString>

namespace pemmo {

class AppState;
struct CalendarEvent;
struct CompanionRow;

class RecordRoutes final : public QObject {
    Q_OBJECT

public:
    explicit RecordRoutes(AppState& app, QObject* parent = nullptr);

    // The assistant tab of the popover; the feed's news count as seen.
    void openOru();
    // The bar with `text` in its composer (untrimmed); asked at once unless the text is blank or
    // the workspace is a student workspace.
    void askOru(const QString& text);
    // The bar's conversation pointed at the meeting.
    void askAboutMeeting(const CalendarEvent& event);
    // Records the item as the companion's work item and shows it in the bar's Pulse view.
    void openPulseWork(const QString& workID);
    // The bar's Pulse view on the item, then the work queue and the item's detail, in that order.
    void showPulseWork(const QString& workID);
    // The popover's task tab, selecting the task once its detail has loaded.
    void openTasks(const QString& taskID);
    // A new-task draft "Follow up with <title>" for the record, shown in the popover's task tab;
    // nothing is sent.
    void createFollowUpTask(const CompanionRow& record);
    // Opens the record by its "type" (compared exactly); other types and records without a type
    // do nothing.
    void openRecord(const CompanionRow& record);
    // The last step of showing the meeting panel (after the popover has closed): with a current
    // activity, the panel shows (a hide for the activity cleared) and opens unless private mode
    // is on.
    void presentMeetingPanel();
    // The window the user works in, when it is not ours, becomes the one the bar gives the focus
    // back to. On X11 the window manager names it (_NET_ACTIVE_WINDOW) and its owner
    // (_NET_WM_PID); elsewhere nothing is remembered.
    void rememberSourceApp();

private:
    void showPopover();

    AppState& app_;
};

} // namespace pemmo
