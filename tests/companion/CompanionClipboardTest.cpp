// The copied follow-up draft on a real X server's clipboard (Xvfb, started by scripts/test for the
// x11 label), read back by another X client. Without a display the test skips.
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "CompanionDataFixture.h"

namespace pemmo {
namespace {

QString clipboardOnTheServer() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    // The clipboard's owner is this process: its event loop must run while xclip asks.
    if (!test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; })) return QStringLiteral("<timed out>");
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

class CompanionClipboardTest : public test::CompanionDataFixture {};

TEST_F(CompanionClipboardTest, CopyDraftLeavesSubjectBlankLineAndBody) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "scripts/setup installs xclip";
    // The application's own clipboard writer, not the fixture's recorder.
    companion = std::make_unique<WorkspaceCompanion>(*api, *defaults, clock);
    companion->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    test::runTask(companion->perform(QStringLiteral("promises"), [this] { return companion->loadPromises(); }));
    test::runTask(companion->openPromise(companion->promises()[1]));
    test::runTask(companion->copyDraft());
    EXPECT_EQ(clipboardOnTheServer(), QStringLiteral("Security review\n\nHi Sam, here is the review we promised."));
}

} // namespace
} // namespace pemmo
