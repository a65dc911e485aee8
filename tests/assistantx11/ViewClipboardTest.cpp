// The conversation views' copies reach other programs: an e-mail card's Copy button and an
// answer's Copy, read back by xclip on a real X server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "ThreadTestSupport.h"
#include "assistant/views/OruActionCard.h"
#include "assistant/views/OruMessageRow.h"
#include "ui/PemmoButton.h"

namespace pemmo {
namespace {

QString viewClipboardRead() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    if (!xclip.waitForStarted(5000)) return QStringLiteral("<xclip did not start>");
    test::waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

TEST(ViewClipboardTest, CardAndAnswerCopiesAreReadByAnotherProgram) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display (label x11)";
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) GTEST_SKIP() << "xclip is not installed";

    test::ThreadHarness h;
    const std::optional<JSONValue> raw =
        parseJSON(R"({"type":"draft_email","to":"bo@acme.test","subject":"Recap","body":"Thanks for today."})");
    const std::optional<OruClientAction> action = OruClientAction::parse(*raw, h.dev.webBase());
    ASSERT_TRUE(action);
    OruMessage reply;
    reply.id = QUuid::createUuid();
    reply.role = QStringLiteral("assistant");
    reply.text = QStringLiteral("Here is a **draft**.");
    reply.timestamp = QDateTime::currentDateTimeUtc().addSecs(-30);
    reply.actions = {*action};
    h.thread->load(std::nullopt, {reply});

    OruActionCard card(h.thread.get(), reply.id, *action, 14, OruThreadActions{});
    card.show();
    PemmoButton* copy = card.button(QStringLiteral("Copy"));
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(viewClipboardRead(), QStringLiteral("Subject: Recap\n\nThanks for today."));
    EXPECT_TRUE(card.button(QStringLiteral("Copied")));

    OruMessageRow row(h.thread.get(), reply, 14, OruThreadActions{}, 10);
    row.show();
    PemmoButton* copyAnswer = row.footerButton(QStringLiteral("Copy"));
    ASSERT_TRUE(copyAnswer);
    QTest::mouseClick(copyAnswer, Qt::LeftButton, {}, copyAnswer->rect().center());
    EXPECT_EQ(viewClipboardRead(), QStringLiteral("Here is a **draft**."));
}

} // namespace
} // namespace pemmo
