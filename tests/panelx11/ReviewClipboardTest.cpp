// The review's follow-up draft copied on a real X server and read back by another program.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "panel/HUDReviewView.h"
#include "panel/ReviewRules.h"
#include "panelmodel/HUDPrefs.h"
#include "support/TestSupport.h"
#include "ui/PemmoButton.h"

namespace pemmo {
namespace {

QString reviewClipboardRead() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    if (!xclip.waitForStarted(5000)) return QStringLiteral("<xclip did not start>");
    test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

TEST(ReviewClipboard, TheFollowupDraftIsReadByAnotherProgram) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "xclip is not installed";

    test::TempDefaults defaults;
    HUDPrefs prefs(*defaults);
    RecordingSummary summary;
    summary.id = QStringLiteral("rec-1");
    summary.eventId = QStringLiteral("ev-1");
    summary.recordingId = QStringLiteral("r-1");
    DebriefPreview debrief;
    debrief.notesReady = true;
    debrief.followup = ReviewFollowup{QString(), QStringLiteral("Thanks for today."), {}, QStringLiteral("draft"),
                                      QStringLiteral("completed"), std::nullopt};
    review::ReviewFacts facts;
    facts.phase = RecordingCoordinator::Phase::done(summary);
    facts.debriefEventId = summary.eventId;
    facts.companionDebrief = debrief;
    facts.reviewPage = HUDViewModel::ReviewPage::followup;
    HUDReviewView::Source source;
    source.facts = [&facts] { return facts; };
    HUDReviewView view(source, prefs);
    view.resize(420, 500);
    view.show();

    // No subject: the body alone, no leading blank lines.
    PemmoButton* copy = view.button(QStringLiteral("Copy draft"));
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(reviewClipboardRead(), QStringLiteral("Thanks for today."));
    EXPECT_TRUE(view.shownTexts().contains(QStringLiteral("(No subject)")));

    facts.companionDebrief->followup->subject = QStringLiteral("Recap");
    view.refresh();
    copy = view.button(QStringLiteral("Copied"));
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(reviewClipboardRead(), QStringLiteral("Recap\n\nThanks for today."));
}

} // namespace
} // namespace pemmo
