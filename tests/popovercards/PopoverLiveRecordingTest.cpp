// The live card following a real coordinator: a quick recording on the development service and the
// test sound server goes from preparing to live, two presses on "Stop & save" stop it, and the
// saved recording offers "Done" and "Review".
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "capture/audio/AudioTestSupport.h"
#include "popover/LiveCard.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/Announcer.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "recording/RecordingHarness.h"
#include "support/TestSupport.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using PKind = RecordingCoordinator::Phase::Kind;

const bool popoverPulseInstalled = [] {
    installPulseEnvironment();
    return true;
}();

void press(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

TEST(PopoverLiveRecording, AQuickRecordingsCardGoesFromPreparingToLiveToDoneWithReview) {
    L10n::setLanguage(QStringLiteral("en"));
    announcer::setScreenReaderActiveForTesting(false);
    dev::DevServiceTestHarness dev;
    QTemporaryDir spool;
    TempDefaults defaults;
    RecordingHarness harness(recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()), Clock::system(),
                             spool.path(), *defaults);
    ASSERT_TRUE(harness.signedIn());
    RecordingCoordinator& recorder = *harness.coordinator;

    QStringList reviews;
    LiveCard card(recorder, Clock::system(), {}, [&](const QString& id) { reviews.append(id); });
    card.resize(372, 240);
    card.show();
    // What the card showed at each of the coordinator's phases.
    QMap<PKind, QStringList> shown;
    QObject::connect(&recorder, &RecordingCoordinator::changed, &card, [&] {
        const PKind kind = recorder.phase().kind();
        if (!shown.contains(kind)) shown.insert(kind, card.buttonTitles());
    });

    recorder.startRecording(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return recorder.phase().kind() == PKind::live; }))
        << recorder.phase().message().toStdString();
    EXPECT_EQ(shown.value(PKind::preparing), QStringList{QString()}); // the progress indicator
    EXPECT_EQ(card.titleText(), "Quick recording");
    EXPECT_TRUE(card.statusText().startsWith("Live · ")) << card.statusText().toStdString();
    ASSERT_EQ(card.buttonTitles(), (QStringList{"Open Pemmo window", "Stop & save"}));
    ASSERT_TRUE(waitUntil([&] { return recorder.elapsed() >= 2; }));
    EXPECT_EQ(card.timeText(), formatDuration(recorder.elapsed()));
    // In a closed popover the card follows nothing; it is right as soon as it shows again.
    card.hide();
    const QString hiddenAt = card.timeText();
    const qint64 hiddenSince = recorder.elapsed();
    ASSERT_TRUE(waitUntil([&] { return recorder.elapsed() >= hiddenSince + 2; }));
    EXPECT_EQ(card.timeText(), hiddenAt);
    card.show();
    EXPECT_EQ(card.timeText(), formatDuration(recorder.elapsed()));

    press(card.buttonAt(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.phase().kind(), PKind::live); // one press only arms it
    press(card.buttonAt(1));
    ASSERT_TRUE(waitUntil([&] { return recorder.phase().kind() == PKind::done; }, 60s))
        << recorder.phase().name().toStdString();
    EXPECT_EQ(card.buttonTitles(), (QStringList{"Done", "Review"}));
    EXPECT_EQ(card.statusText(), "Wrapped up · notes on their way");

    press(card.buttonAt(0));
    EXPECT_EQ(recorder.phase().kind(), PKind::idle);
}

} // namespace
} // namespace pemmo::test
