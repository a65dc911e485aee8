// The application's one command palette searches the live recording's transcript.
#include <QJsonObject>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ShellTestSupport.h"
#include "app/AppState.h"
#include "capture/audio/AudioTestSupport.h"
#include "palette/CommandPalette.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "devservice/modules/LiveSession.h"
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
    ASSERT_TRUE(test::waitUntil([&] { return recorder.phase().kind() == RecordingCoordinator::Phase::Kind::live; }))
        << recorder.phase().message().toStdString();
    // A final line of the live transcript arrives from the service.
    const QJsonObject line{{QStringLiteral("type"), QStringLiteral("live_transcript")},
                           {QStringLiteral("result_id"), QStringLiteral("u1")},
                           {QStringLiteral("speaker"), QStringLiteral("spk_1")},
                           {QStringLiteral("text"), QStringLiteral("Our pricing starts at ten seats")},
                           {QStringLiteral("start_ms"), 0},
                           {QStringLiteral("end_ms"), 900}};
    // Once the live channel is open (the same line again only replaces itself).
    ASSERT_TRUE(test::waitUntil([&] { return dev::LiveSessionModule::of(dev.service())->push(line) > 0; }));
    ASSERT_TRUE(test::waitUntil([&] {
        palette.update(QStringLiteral("said pricing"), false);
        return palette.rows().size() > 1;
    }));
    ASSERT_EQ(palette.rows().size(), 2);
    EXPECT_EQ(palette.rows()[1].kind, PaletteRow::Kind::Transcript);
    EXPECT_EQ(palette.rows()[1].title, QStringLiteral("Our pricing starts at ten seats"));
    EXPECT_EQ(palette.highlighted(), 1);

    recorder.stop();
    test::waitUntil([&] { return recorder.phase().kind() == RecordingCoordinator::Phase::Kind::idle; });
}

} // namespace
} // namespace pemmo
