// The application's one command palette searches the live recording's transcript.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "app/AppState.h"
#include "capture/audio/AudioTestSupport.h"
#include "commandbar/CommandPalette.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "live/LiveSessionClient.h"
#include "meetings/recording/RecordingCoordinator.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

const bool paletteWiringPulseInstalled = [] {
    test::installPulseEnvironment();
    return true;
}();

TEST(PaletteWiring, TranscriptLinesShowTheLiveRecordingsHits) {
    L10n::setLanguage(QStringLiteral("en"));
    dev::DevServiceTestHarness dev;
    auto shell = std::make_unique<test::ShellHarness>(test::environmentFor(dev), &Clock::system());
    ASSERT_TRUE(test::signInThroughBrowser(shell->state->auth()));
    CommandPalette& palette = shell->state->palette();

    palette.update(QStringLiteral("said pricing"), false);
    ASSERT_EQ(palette.rows().size(), 1);
    EXPECT_EQ(palette.rows()[0].subtitle, QStringLiteral("No line says that yet"));

    RecordingCoordinator& recorder = shell->state->recording();
    recorder.startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live; }, 30s))
        << recorder.phase().message().toStdString();
    using Event = LiveSessionClient::Event;
    recorder.handleLiveEvent(Event::transcript(Utterance(QStringLiteral("u1"), QStringLiteral("S1"),
                                                         QStringLiteral("Our pricing starts at ten seats"), 0, 900,
                                                         std::nullopt, true)));
    recorder.handleLiveEvent(Event::transcript(Utterance(QStringLiteral("u2"), QStringLiteral("S2"),
                                                         QStringLiteral("Sounds fair"), 1000, 1900, std::nullopt, true)));

    palette.update(QStringLiteral("said pricing"), false);
    ASSERT_EQ(palette.rows().size(), 2);
    EXPECT_EQ(palette.rows()[1].kind, PaletteRow::Kind::Transcript);
    EXPECT_EQ(palette.rows()[1].title, QStringLiteral("Our pricing starts at ten seats"));
    EXPECT_EQ(palette.highlighted(), 1);

    recorder.stop();
    test::waitUntil([&] { return recorder.phase().kind() == RecordingCoordinator::Phase::Kind::idle; }, 30s);
}

} // namespace
} // namespace pemmo
