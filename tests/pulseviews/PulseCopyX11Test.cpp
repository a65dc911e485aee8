// A follow-up draft copied on a real X server (Xvfb, started by scripts/test for the x11 label) is
// what another program reads back from the clipboard. Without a display the test skips.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "PulseTestSupport.h"
#include "pulse/views/PulseNativePromise.h"

namespace pemmo {
namespace {

using test::waitUntil;

class PulseCopyX11Test : public ::testing::Test, protected test::PulseFixture {};

TEST_F(PulseCopyX11Test, ACopiedDraftIsReadBackFromTheClipboard) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "no X display";
    const QString xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    if (xclip.isEmpty()) GTEST_SKIP() << "xclip is not installed";

    run(pulse->loadWork());
    PulseWork item;
    for (const PulseWork& w : pulse->workItems())
        if (w.id == QLatin1String("work-promise")) item = w;
    item.status = QStringLiteral("open");
    PulseNativePromise promise(item, *pulse);
    promise.show();
    promise.prepareDraft();
    ASSERT_TRUE(waitUntil([&] { return promise.draft().has_value() && !promise.isBusy(); }));
    promise.copyDraft();
    ASSERT_TRUE(waitUntil([&] { return !promise.isBusy(); }));
    ASSERT_TRUE(promise.error().isEmpty()) << promise.error().toStdString();

    // The clipboard is served by this process: keep its event loop running while xclip asks.
    QProcess reader;
    reader.start(xclip, {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(waitUntil([&] { return reader.state() == QProcess::NotRunning; }));
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()),
              QStringLiteral("Your security questionnaire\n\nHi team, attached is the completed questionnaire."));
}

} // namespace
} // namespace pemmo
