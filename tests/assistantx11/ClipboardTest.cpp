// A drafted e-mail copied from a reply is on the desktop's clipboard for other programs, and the
// action shows it was copied for two seconds.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include "ThreadTestSupport.h"
#include "foundation/JSONValue.h"

using namespace std::chrono_literals;

namespace pemmo {
namespace {

// What another program reads from the clipboard. Our process owns the selection, so the event
// loop must run while xclip asks for it.
QString clipboardFromOtherProcess() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    if (!xclip.waitForStarted(5000)) return QStringLiteral("<xclip did not start>");
    test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

TEST(ClipboardTest, CopiedEmailIsReadByAnotherProgramAndTheFlagDropsAfterTwoSeconds) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "xclip is not installed";

    test::ThreadHarness h;
    const std::optional<JSONValue> raw = parseJSON(
        R"({"type":"draft_email","to":"bo@acme.test","subject":"Recap","body":"Thanks for today.\nNext: pricing."})");
    const std::optional<OruClientAction> action = OruClientAction::parse(*raw, h.dev.webBase());
    ASSERT_TRUE(action);
    OruMessage reply;
    reply.id = QUuid::createUuid();
    reply.role = QStringLiteral("assistant");
    reply.text = QStringLiteral("Here is a draft.");
    reply.actions = {*action};
    h.thread->load(std::nullopt, {reply});

    auto copied = [&] { return h.thread->messages().at(0).actions.at(0).copied; };
    h.thread->copyEmail(*action, reply.id);
    EXPECT_TRUE(copied());
    EXPECT_EQ(clipboardFromOtherProcess(), QStringLiteral("Subject: Recap\n\nThanks for today.\nNext: pricing."));

    // A second copy a second later: the first copy's reset still lowers the flag at two seconds.
    h.clock.advance(1000ms);
    h.thread->copyEmail(*action, reply.id);
    h.clock.advance(999ms);
    EXPECT_TRUE(copied());
    h.clock.advance(1ms);
    EXPECT_FALSE(copied());
}

} // namespace
} // namespace pemmo
