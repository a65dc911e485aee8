// The coordinator's control of screen context during a live Mac recording on the development
// service and the test sound server: when a capture exists, the setting's storage, and what the
// live session hears.
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "capture/audio/AudioTestSupport.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Calendar.h"
#include "devservice/modules/LiveSession.h"
#include "foundation/L10n.h"
#include "recording/RecordingHarness.h"
#include "support/TestSupport.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;

const bool screenControlPulseInstalled = [] {
    installPulseEnvironment();
    return true;
}();

class ScreenContextControlTest : public ::testing::Test {
protected:
    void make() {
        L10n::setLanguage(QStringLiteral("en"));
        const Environment environment = recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase());
        harness = std::make_unique<RecordingHarness>(environment, Clock::system(), spool.path(), *defaults);
        ASSERT_TRUE(harness->signedIn());
    }
    RecordingCoordinator& coordinator() { return *harness->coordinator; }
    QList<bool> watchingSent() const {
        QList<bool> out;
        for (const QJsonObject& message : dev::LiveSessionModule::of(const_cast<dev::DevServiceTestHarness&>(dev).service())
                                              ->commands(QStringLiteral("screen_context_state")))
            out << message.value(QStringLiteral("watching")).toBool(true);
        return out;
    }
    void goLive() {
        coordinator().startRecording(std::nullopt, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return coordinator().phase().kind() == Phase::Kind::live; }))
            << coordinator().phase().message().toStdString();
    }

    dev::DevServiceTestHarness dev;
    QTemporaryDir spool;
    TempDefaults defaults;
    std::unique_ptr<RecordingHarness> harness;
};

TEST_F(ScreenContextControlTest, FollowsTheSettingWhileLive) {
    defaults->set(QStringLiteral("pemmo.screen.blur"), QStringLiteral("blurry"));
    make();
    // Outside a recording the choice is only stored.
    coordinator().setScreenContextEnabled(true);
    EXPECT_EQ(defaults->boolean(QStringLiteral("pemmo.screen.enabled")), true);
    EXPECT_FALSE(coordinator().screen());

    goLive();
    ASSERT_TRUE(coordinator().event());
    ASSERT_TRUE(coordinator().screen());
    EXPECT_EQ(coordinator().screen()->blur(), ScreenContextCapture::BlurMode::smart); // unknown value
    EXPECT_EQ(coordinator().screen()->eventId(), coordinator().event()->eventId);
    ASSERT_TRUE(waitUntil([&] { return !watchingSent().isEmpty(); }));
    // No meeting window here: the capture searches (or fails without a display), never watching.
    EXPECT_FALSE(watchingSent().contains(true));

    const int before = int(watchingSent().size());
    coordinator().setScreenContextEnabled(false);
    EXPECT_FALSE(coordinator().screen());
    EXPECT_EQ(defaults->boolean(QStringLiteral("pemmo.screen.enabled")), false);
    ASSERT_TRUE(waitUntil([&] { return int(watchingSent().size()) > before; }));
    EXPECT_EQ(watchingSent().back(), false);

    coordinator().setScreenContextEnabled(true);
    ASSERT_TRUE(coordinator().screen());
    coordinator().stop();
    EXPECT_FALSE(coordinator().screen());
    ASSERT_TRUE(waitUntil([&] { return coordinator().phase().isFinished(); }, 60s));
}

TEST_F(ScreenContextControlTest, WorkspaceRefusalStopsTheCapture) {
    defaults->set(QStringLiteral("pemmo.screen.blur"), QStringLiteral("full"));
    defaults->set(QStringLiteral("pemmo.screen.enabled"), true);
    make();
    goLive();
    ASSERT_TRUE(coordinator().screen());
    EXPECT_EQ(coordinator().screen()->blur(), ScreenContextCapture::BlurMode::full);

    dev::CalendarModule::of(dev.service())->readiness.insert(QStringLiteral("screen_context_available"), false);
    harness->calendar->refresh();
    ASSERT_TRUE(waitUntil([&] {
        const auto& readiness = harness->calendar->readiness();
        return readiness && readiness->screenContextAvailable == false;
    }));
    coordinator().applyScreenContext();
    EXPECT_FALSE(coordinator().screen());
    ASSERT_TRUE(waitUntil([&] { return !watchingSent().isEmpty() && watchingSent().back() == false; }));
    coordinator().stop();
    ASSERT_TRUE(waitUntil([&] { return coordinator().phase().isFinished(); }, 60s));
}

} // namespace
} // namespace pemmo::test
