#include "LiveSwitchStep.h"

#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>

#include "../app/SignedInApp.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "app/StatusPopover.h"
#include "devservice/modules/LiveSession.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "panelmodel/HUDPrefs.h"
#include "panel/HUDTranscriptRow.h"
#include "panel/HUDView.h"
#include "popover/MenuBarRules.h"
#include "popover/MenuBarView.h"
#include "tasks/views/TaskRow.h"
#include "tasks/views/TasksView.h"

namespace pemmo::test {

using namespace std::chrono_literals;

namespace {

bool liveSwitchShowsOne(const QList<QWidget*>& widgets) {
    for (QWidget* w : widgets)
        if (w->isVisible()) return true;
    return false;
}

template <typename T>
QList<QWidget*> liveSwitchWidgets(QWidget* root) {
    QList<QWidget*> found;
    if (root)
        for (T* w : root->findChildren<T*>()) found << w;
    return found;
}

} // namespace

void switchLiveWithTheDayOpen(SignedInApp& signedIn, StatusItemController& item, const TourSteps& tour) {
    AppState& app = *signedIn.app;
    auto* live = dev::LiveSessionModule::of(signedIn.dev.service());
    ASSERT_NE(live, nullptr);
    live->scriptedTalk = true;
    live->scriptPace = 40ms;
    RecordingCoordinator& recorder = app.recording();
    using Kind = RecordingCoordinator::Phase::Kind;
    recorder.startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return recorder.phase().kind() == Kind::live; })) << recorder.phase().message().toStdString();

    // The panel open on the transcript, with lines in it; pinned open, as a person keeps it while
    // working in other windows (else it folds when the popover takes the focus).
    HUDController& hud = app.meetingPanelController();
    ASSERT_TRUE(waitUntil([&] { return hud.isVisible(); }));
    HUDPrefs::shared().setPinned(true);
    hud.setExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return hud.view() && hud.view()->isOpen(); }));
    hud.view()->selectSection(HUDView::Section::transcript);
    ASSERT_TRUE(waitUntil([&] { return liveSwitchShowsOne(liveSwitchWidgets<TranscriptRow>(hud.view())); }))
        << "no transcript line came";

    // The task list, in the popover.
    item.showPopover();
    ASSERT_TRUE(waitUntil([&] { return item.isPopoverShown() && item.menuBarView(); }));
    item.menuBarView()->selectTab(MenuBarRules::kTasksTab);
    ASSERT_TRUE(waitUntil([&] { return liveSwitchShowsOne(liveSwitchWidgets<TaskRow>(item.popover())); }))
        << "the task list showed no task";

    ASSERT_TRUE(hud.expanded() && hud.view()->isOpen()) << "the meeting panel folded when the popover opened";

    tour.setDark(true);
    tour.look(QStringLiteral("day-switched"));
    tour.setDark(false);
    tour.look(QStringLiteral("day-switched"));

    item.closePopover();
    HUDPrefs::shared().setPinned(false);
    recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return recorder.phase().kind() == Kind::done; })) << recorder.phase().message().toStdString();
}

} // namespace pemmo::test
