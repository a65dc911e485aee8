#pragma once
// What the status item's popover works with: references to the application's services it observes,
// and the application's operations its controls run, as plain callables. The status item
// controller fills both (the popover library never reaches into app/); tests and the gallery fill
// them over services of their own and record the calls.
//
// Threads and lifetimes: everything here is used on the main thread only. The services outlive
// every popover view (they belong to the application state); a view keeps the context by
// reference, so the context outlives the views built on it. An unset callable is a control that
// does nothing, never a crash: callers go through `call()`.
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

#include "meetings/MeetingDetector.h"
#include "records/CalendarEvent.h"

class QObject;

namespace pemmo {

class AuthService;
class CalendarService;
class Clock;
class CompanionActivityStore;
class CompanionRow;
class CompanionShortcut;
class DayService;
class GlanceService;
class HUDController;
class MeetingCompanion;
class OruCallMonitor;
class Permissions;
class PulseService;
class RecordingCoordinator;
class TaskService;
class ThemeStore;
class UserChatClient;
class UserDefaults;
class WorkspaceCompanion;

struct MenuBarServices {
    AuthService& auth;
    CalendarService& calendar;
    RecordingCoordinator& recorder;
    Permissions& permissions;
    MeetingDetector& detector;
    TaskService& tasks;
    WorkspaceCompanion& workspace;
    DayService& day;
    PulseService& pulse;
    UserChatClient& chat;
    HUDController& hud;
    CompanionActivityStore& activity;
    OruCallMonitor& oruCall;
    GlanceService& glance;
    CompanionShortcut& shortcut;
    MeetingCompanion& meetingCompanion;
    UserDefaults& defaults;
    Clock& clock;
    ThemeStore& theme;
};

// The application state's flags and operations the popover reads and runs. Every member is
// optional; an unset one reads as its default and runs as nothing.
struct MenuBarActions {
    using Context = QMap<QString, QVariant>;

    // ---- Application state the popover reads. `stateSource` emits `changed()` whenever one of
    // these may read differently (the application state and the routing both do).
    QObject* stateSource = nullptr;
    QObject* routingSource = nullptr;
    std::function<bool()> captureSetupRequested;
    std::function<void(bool)> setCaptureSetupRequested;
    std::function<int()> captureSetupTick;
    std::function<std::optional<QString>()> firstSuccess;
    std::function<bool()> inMeet;
    // Further objects whose `changed()` may change what the members below read (the phone and its
    // engine).
    QList<QObject*> otherSources;

    // ---- The popover and windows.
    std::function<void()> closePopover;
    std::function<void()> openMainWindow;
    // The workspace window at the assistant's destination, on a conversation when one is given.
    std::function<void(const std::optional<QString>& conversationId)> openOruConversation;
    std::function<void(const QString& path)> openWorkspacePath;
    std::function<void(const QString& path, const Context& query)> openPage;
    // The meeting's page, not live; `review` opens its review.
    std::function<void(const QString& eventId, bool review)> openMeeting;
    std::function<void(const CalendarEvent& event)> openEventInWorkspace;
    std::function<void(const std::optional<QString>& section)> openSettings;
    std::function<void(const QUrl& url)> openDeepLink;

    // ---- Capture.
    std::function<void(const CalendarEvent& event, bool openLink)> joinMeeting;
    std::function<void(const MeetingDetector::Detected& detected)> recordDetectedMeeting;
    std::function<void(const std::optional<CalendarEvent>& event)> listenToEvent;
    std::function<void(const CalendarEvent& event, bool notetaker)> setCaptureMethod;

    // ---- Assistant, tasks, records, phone.
    // The command bar (`QuickCompanion::show`).
    std::function<void(bool search, bool pulse)> showCommandBar;
    std::function<void(const CalendarEvent& event)> askAboutMeeting;
    std::function<void(const QString& text)> askOru;
    std::function<void(const std::optional<QString>& taskId)> openTasks;
    std::function<void(const QString& workId)> openPulseWork;
    std::function<void(const CompanionRow& row)> createFollowUpTask;
    std::function<void(const CompanionRow& row)> openRecord;
    std::function<void(const QString& number, const std::optional<QString>& name, const Context& context)> openPhone;

    // ---- The footer and the status menu's application commands.
    std::function<void()> checkForUpdates;
    // Both ask first (the sign-out confirmation, the quit gate).
    std::function<void()> signOut;
    std::function<void()> quit;
    // The phone: telephony is available, and a call rings or runs.
    std::function<bool()> dialerAvailable;
    std::function<bool()> callActive;
    std::function<bool()> meetActive;
    std::function<void()> openMeet;
    // The meeting panel for the current activity (it closes the popover first).
    std::function<void()> showMeetingPanel;
    // The web application's base address, and opening an address in the default browser.
    std::function<QUrl()> appBase;
    std::function<void(const QUrl& url)> openInBrowser;

    // ---- Added by the Meetings tab (keep additions for it below this line).
};

// Runs `f` with `args` when it is set; answers a default value otherwise.
template <typename R, typename... P, typename... A>
R call(const std::function<R(P...)>& f, A&&... args)
{
    if (f)
        return f(std::forward<A>(args)...);
    if constexpr (!std::is_void_v<R>)
        return R{};
}

struct MenuBarContext {
    MenuBarServices services;
    MenuBarActions actions;
};

} // namespace pemmo
