// The recording notice of recordings on this computer (they need the test sound server): a notice
// dismissed just before the next recording starts is dropped with that start, so its lapsed
// dismissal cannot acknowledge the new meeting's notice, and an undo cannot bring the old cue into
// the new inbox. The model runs on a test clock of its own; the recordings on the real one.
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/APIClient.h"
#include "capture/audio/AudioTestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "foundation/Announcer.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDViewModel.h"
#include "recording/RecordingHarness.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;

const bool panelPulseInstalled = [] {
    installPulseEnvironment();
    return true;
}();

TEST(PanelNotice, ADismissalPendingAtTheNextStartLeavesTheNewNotice) {
    L10n::setLanguage(QStringLiteral("en"));
    announcer::setScreenReaderActiveForTesting(false);
    dev::DevServiceTestHarness dev;
    QTemporaryDir spool;
    TempDefaults defaults;
    ManualClock panelClock;
    const Environment environment = recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase());
    RecordingHarness harness(environment, Clock::system(), spool.path(), *defaults, true, true);
    ASSERT_TRUE(harness.signedIn());
    RecordingCoordinator& c = *harness.coordinator;
    MeetingCompanion companion(harness.auth->api(), *defaults, panelClock);
    HUDViewModel model(c, companion, panelClock);
    model.setExpanded(true);
    dev::CalendarModule& calendar = *dev::CalendarModule::of(dev.service());
    const auto eventAt = [&](int index) {
        const QString id = calendar.events().at(index).value(QStringLiteral("event_id")).toString();
        return *CalendarEvent::fromJson(JSONValue::fromAny(*calendar.event(id)));
    };
    const auto noticeCueOf = [](const CalendarEvent& event) -> QString { return QStringLiteral("notice:") + event.eventId; };

    const CalendarEvent first = eventAt(0);
    c.startRecording(first, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return c.phase().kind() == Phase::Kind::live; })) << c.phase().message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return model.inbox().activeID == noticeCueOf(first); }));
    EXPECT_TRUE(model.inbox().activeItem()->important);

    c.stop();
    ASSERT_TRUE(waitUntil([&] { return c.isFinished(); }, 60s));
    // Dismissed at the end of the first meeting; the second starts within the 6 s.
    model.resolveActiveCue(false);
    ASSERT_EQ(model.pendingCueDismissals().size(), 1);
    c.dismissFinished();
    const CalendarEvent second = eventAt(1);
    c.startRecording(second, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return model.inbox().activeID == noticeCueOf(second); }));
    EXPECT_TRUE(model.pendingDismissals().isEmpty());
    model.undoDismiss(noticeCueOf(first));
    panelClock.advance(6s);
    roundTrip(harness.auth->api()); // an acknowledgement the advance let go has come back
    EXPECT_TRUE(c.recordingNotice().has_value()) << "the new meeting's notice was acknowledged";
    EXPECT_EQ(model.inbox().items.size(), 1);
    EXPECT_EQ(model.inbox().activeID, noticeCueOf(second));

    // Acknowledged ("said"): gone at its source at once.
    model.resolveActiveCue(true);
    EXPECT_FALSE(c.recordingNotice().has_value());
    c.stop();
    ASSERT_TRUE(waitUntil([&] { return c.isFinished(); }, 60s));
}

} // namespace
} // namespace pemmo::test
