#include "app/CompanionControl.h"
#include "app/RefreshPasses.h"

#include <QPointer>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/MeetingDetection.h"
#include "app/RealtimeChannels.h"
#include "app/ShellControls.h"
#include "companionviews/CompanionActivityDetail.h"
#include "shell/AppearancePreferences.h"
#include "companion/CompanionActivityStore.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/AuthService.h"
#include "glance/DayService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/CaptureMethod.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "records/MeetingLink.h"
#include "notify/UserChatClient.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Async.h"
#include "pulse/PulseService.h"
#include "pulse/PulseWork.h"

namespace pemmo {

namespace {

using RecorderKind = RecordingCoordinator::Phase::Kind;
using RecorderPhase = ActivitySources::RecorderPhase;

// The derivation's copy of the recorder's phases keeps the recorder's order.
static_assert(int(RecorderPhase::idle) == int(RecorderKind::idle) && int(RecorderPhase::waiting) == int(RecorderKind::waiting) &&
              int(RecorderPhase::live) == int(RecorderKind::live) && int(RecorderPhase::done) == int(RecorderKind::done) &&
              int(RecorderPhase::failed) == int(RecorderKind::failed));
// The card's appearance rows are the preferences' modes, in the same order.
static_assert(int(AppearanceChoice::system) == int(AppearancePreferences::Mode::system) &&
              int(AppearanceChoice::dark) == int(AppearancePreferences::Mode::dark));

} // namespace

CompanionControl::CompanionControl(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

ActivitySources CompanionControl::sources() const {
    ActivitySources s;
    s.now = app_.clock().now();
    s.signedIn = app_.auth().state().isSignedIn();
    if (!s.signedIn) return s;

    RecordingCoordinator& recorder = app_.recording();
    ActivitySources::Recorder& r = s.recorder;
    r.phase = static_cast<RecorderPhase>(recorder.phase().kind());
    if (r.phase != RecorderPhase::idle) {
        r.summary = recorder.phase().summary();
        if (recorder.event()) r.eventId = recorder.event()->eventId;
        r.title = recorder.title();
        r.byNotetaker = recorder.method() == CaptureMethod::notetaker;
        r.notetakerError = recorder.notetakerError();
        r.pausedAtElapsed = recorder.pausedAtElapsed();
        r.elapsed = recorder.elapsed();
        if (recorder.notetaker()) r.notetakerStatus = recorder.notetaker()->status;
        r.notetakerWaitingSince = recorder.notetakerWaitingSince();
        if (r.phase == RecorderPhase::live) {
            r.videoRecording = recorder.video().liveState().kind() == VideoRecorder::State::Kind::recording;
            r.statusLine = recorder.statusLine();
            if (r.statusLine) r.statusSymbol = recorder.statusSymbol();
            r.connectionText = recorder.connectionText();
            r.liveDegraded = recorder.isLiveDegraded();
            r.paused = recorder.isPaused();
        }
    }
    MeetingCompanion& meeting = app_.meetingCompanion();
    if (const auto& debrief = meeting.debrief())
        s.debrief = ActivitySources::Debrief{meeting.debriefEventId(), debrief->notesReady, debrief->notesStatus};

    s.call.state = app_.routing().callState();
    s.inMeet = app_.routing().inMeet();
    if (const auto& focus = app_.day().focus()) s.focus = ActivitySources::Focus{focus->title, focus->startedAt, focus->endsAt};
    if (const auto& work = app_.pulse().selectedWork())
        s.selectedWork = ActivitySources::Work{work->id, work->title, work->kind, work->state, PulseWork::bucketLabel(work->state)};
    s.companionWorkID = companionWorkID_;
    s.showUpcoming = HUDPrefs::shared().showUpcoming();
    const ChatStatus& chat = app_.realtime().userChat().status();
    s.presence = chat.presence;
    s.dndActive = chat.dndActive;
    s.today = &app_.calendar().today();
    s.isWrapped = app_.meetingDetection().detector().isWrapped;
    return s;
}

void CompanionControl::refreshActivity() {
    app_.activity().publish(deriveActivities(sources()));
}

std::optional<CalendarEvent> CompanionControl::upcomingEvent(const CompanionActivity& activity) const {
    for (const CalendarEvent& event : app_.calendar().today())
        if (QStringLiteral("upcoming:") + event.eventId == activity.id) return event;
    return std::nullopt;
}

void CompanionControl::openActivity(const CompanionActivity& activity) {
    AppRouting& routing = app_.routing();
    switch (activity.kind) {
    case CompanionActivity::Kind::Meeting:
        routing.showMeetingPanel();
        return;
    case CompanionActivity::Kind::Call:
        routing.openPhone();
        return;
    case CompanionActivity::Kind::Meet:
        // The Meet window for a Meet still running; the conversations page once it has ended.
        if (routing.inMeet()) routing.openMeet();
        else routing.openPage(QStringLiteral("/chat"));
        return;
    case CompanionActivity::Kind::Focus:
        routing.openPage(QStringLiteral("/tasks"));
        return;
    case CompanionActivity::Kind::Work:
        openPulseWork(activity.id.mid(5));
        return;
    case CompanionActivity::Kind::Upcoming:
        if (const auto event = upcomingEvent(activity)) {
            // The meeting's page, live when it is the meeting being recorded.
            const auto& recorded = app_.recording().event();
            const bool live = recorded && recorded->eventId == event->eventId &&
                              app_.recording().phase().kind() == RecorderKind::live;
            routing.closePopover();
            if (routing.hooks.showWorkspace) routing.hooks.showWorkspace(CockpitDestination::meeting(event->eventId, live, false));
        }
        return;
    }
}

void CompanionControl::joinActivity(const CompanionActivity& activity) {
    if (activity.kind != CompanionActivity::Kind::Upcoming) return;
    const auto event = upcomingEvent(activity);
    if (!event) return;
    const auto& readiness = app_.calendar().readiness();
    const bool notetaker = CaptureMethods::stored(app_.defaults()) == CaptureMethod::notetaker &&
                           MeetingLink::forEvent(*event).has_value() && readiness &&
                           readiness->notetakerAvailable.value_or(false);
    if (notetaker) app_.routing().joinMeeting(*event, true);
    else app_.routing().joinAndListen(*event);
}

void CompanionControl::openPulseWork(const QString& workID) {
    companionWorkID_ = workID;
    AppRouting& routing = app_.routing();
    if (routing.hooks.openPulseWork) routing.hooks.openPulseWork(workID);
}

CompanionActivityDetail* CompanionControl::makeActivityDetail(std::function<void()> onHide, QWidget* parent) {
    CompanionActivityStore& store = app_.activity();
    const auto& current = store.current();
    if (!current || current->kind == CompanionActivity::Kind::Meeting) return nullptr;
    const CompanionActivity activity = *current;
    QPointer<CompanionActivityStore> storeRef(&store);
    CompanionActivityDetail::Actions actions;
    actions.onOpen = [storeRef, activity] {
        if (storeRef && storeRef->onOpen) storeRef->onOpen(activity);
    };
    actions.onEndFocus = [storeRef] {
        if (storeRef && storeRef->onEndFocus) storeRef->onEndFocus();
    };
    actions.onHide = std::move(onHide);
    if (activity.kind == CompanionActivity::Kind::Upcoming) {
        actions.onJoin = [storeRef, activity] {
            if (storeRef && storeRef->onJoin) storeRef->onJoin(activity);
        };
    }
    QPointer<AppearancePreferences> appearance(&app_.controls().appearance());
    Binding<AppearanceChoice> mode{
        [appearance] { return appearance ? AppearanceChoice(int(appearance->mode())) : AppearanceChoice::system; },
        [appearance](const AppearanceChoice& choice) {
            if (appearance) appearance->setMode(AppearancePreferences::Mode(int(choice)));
        }};
    return new CompanionActivityDetail(activity, std::move(actions), HUDPrefs::shared(), CaptureMethods::stored(app_.defaults()),
                                       std::move(mode), parent);
}

QCoro::Task<void> CompanionControl::prepareCompanion() {
    QPointer<WorkspaceCompanion> companion(&app_.workspaceCompanion());
    QCoro::Task<void> setup = app_.refreshPasses().prepareCompanion();
    co_await std::move(setup);
    if (!companion) co_return;
    QCoro::Task<void> refresh = companion->refresh();
    co_await std::move(refresh);
}

} // namespace pemmo
