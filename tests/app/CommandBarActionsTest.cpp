// Return and the rows of the command bar on a signed-in application whose routing hooks are
// recorded: the gates before a line runs, every kind of row, every command, and the notice each
// service action leaves on the conversation.
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <algorithm>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "RoutedApp.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/CommandBarActions.h"
#include "assistant/OruAttachmentStore.h"
#include "assistant/OruThread.h"
#include "voice/OruDictation.h"
#include "palette/CommandPalette.h"
#include "palette/PaletteRow.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/CommandBar.h"
#include "devservice/modules/Companion.h"
#include "glance/DayService.h"
#include "platform/Async.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Kind = PaletteRow::Kind;

PaletteRow row(const QString& id, Kind kind) {
    PaletteRow r;
    r.id = id;
    r.kind = kind;
    r.title = id;
    return r;
}

class CommandBarActionsTest : public test::RoutedTest {
protected:
    WorkspaceCompanion& companion() { return app().workspaceCompanion(); }
    CommandBarActions& actions() { return app().commandBarActions(); }
    OruThread& thread() { return companion().activeThread(); }
    // Types a line: the composer and the palette's parse of it.
    void type(const QString& line) {
        companion().setQuestion(line);
        app().palette().update(line, false);
    }
    // Waits for the next notice on the conversation and returns it with its outcome.
    std::pair<QString, bool> nextNotice() {
        EXPECT_TRUE(test::waitUntil([&] { return thread().notice().has_value(); }));
        std::pair<QString, bool> notice{thread().notice().value_or(QString()), thread().noticeSucceeded().value_or(false)};
        thread().clearNotice();
        return notice;
    }
};

TEST_F(CommandBarActionsTest, ATypedTaskLeavesTheLineUntilTheTaskExists) {
    // The service fails: the line and the failure stay.
    routed.dev->injectFault(QStringLiteral("POST"), QStringLiteral("/tasks/create"), dev::Fault::status(500));
    type(QStringLiteral("  call the supplier  "));
    actions().runPaletteRow(row(QStringLiteral("quicktask"), Kind::Command));
    EXPECT_EQ(companion().question(), QStringLiteral("  call the supplier  "));
    auto [failure, failed] = nextNotice();
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(companion().question(), QStringLiteral("  call the supplier  "));

    // The service creates it: trimmed title, medium priority, and the line goes.
    actions().runPaletteRow(row(QStringLiteral("quicktask"), Kind::Command));
    auto [added, ok] = nextNotice();
    EXPECT_TRUE(ok);
    EXPECT_EQ(added, QStringLiteral("Task added: call the supplier"));
    EXPECT_EQ(companion().question(), QString());
    const auto created = routed.dev->request(QStringLiteral("POST"), QStringLiteral("/tasks/create"), 2);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->jsonObject().value(QStringLiteral("title")).toString(), QStringLiteral("call the supplier"));
    EXPECT_EQ(created->jsonObject().value(QStringLiteral("priority")).toString(), QStringLiteral("medium"));

    // A line typed while the task was being created stays.
    type(QStringLiteral("task send the deck"));
    actions().runPaletteRow(row(QStringLiteral("cmd:task"), Kind::Command));
    companion().setQuestion(QStringLiteral("what next"));
    EXPECT_TRUE(nextNotice().second);
    EXPECT_EQ(companion().question(), QStringLiteral("what next"));
}

TEST_F(CommandBarActionsTest, ReturnRunsTheHighlightedRowOrAsksBehindItsGates) {
    CommandPalette& palette = app().palette();
    const auto highlight = [&](Kind kind) {
        for (int i = 0; i < palette.rows().size(); ++i)
            if (palette.rows()[i].kind == kind) {
                palette.setHighlighted(i);
                return true;
            }
        return false;
    };

    // Dictating: nothing at all.
    type(QStringLiteral("pipeline"));
    ASSERT_TRUE(highlight(Kind::Destination));
    companion().dictation().injectPhase(OruDictation::Phase::listening);
    actions().submitCommandBar();
    EXPECT_EQ(routed.takeWent(), QStringList());
    companion().dictation().injectPhase(OruDictation::Phase::idle);

    // A highlighted destination opens.
    actions().submitCommandBar();
    EXPECT_EQ(routed.takeWent(), QStringList{QStringLiteral("page /sales-pipeline {}")});
    EXPECT_EQ(companion().question(), QString());

    // Attachments still loading: nothing; once attached, the line is asked and the row not run.
    type(QStringLiteral("pipeline"));
    ASSERT_TRUE(highlight(Kind::Destination));
    OruAttachmentStore& attachments = companion().attachments();
    QByteArray png;
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        image.save(&buffer, "PNG");
    }
    spawn(&attachments, attachments.addData(png, QStringLiteral("shot.png")), "test attachment");
    ASSERT_TRUE(attachments.isLoading());
    actions().submitCommandBar();
    EXPECT_EQ(companion().question(), QStringLiteral("pipeline"));
    ASSERT_TRUE(test::waitUntil([&] { return !attachments.isLoading(); }));
    ASSERT_TRUE(attachments.hasContent());
    actions().submitCommandBar();
    EXPECT_EQ(routed.takeWent(), QStringList());
    EXPECT_EQ(companion().question(), QString()); // sent with the attachment
    ASSERT_TRUE(test::waitUntil([&] { return !companion().chatBusy(); }));

    // A highlighted ask row asks; in a student workspace nothing happens.
    type(QStringLiteral("why did we lose Globex"));
    ASSERT_TRUE(highlight(Kind::Ask));
    actions().submitCommandBar();
    EXPECT_EQ(companion().question(), QString());
    ASSERT_TRUE(test::waitUntil([&] { return !companion().chatBusy(); }));
    dev::CompanionModule::of(routed.dev.service())->student = true;
    test::runTask(companion().setup());
    type(QStringLiteral("why did we lose Globex"));
    if (highlight(Kind::Ask)) actions().submitCommandBar();
    palette.setHighlighted(-1);
    actions().submitCommandBar();
    EXPECT_EQ(companion().question(), QStringLiteral("why did we lose Globex"));
}

TEST_F(CommandBarActionsTest, EveryKindOfRowRunsOrDoesNothing) {
    dev::CommandBarModule& bar = *dev::CommandBarModule::of(routed.dev.service());
    bar.records = QJsonObject{{QStringLiteral("deals"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("r1")},
                                                                              {QStringLiteral("type"), QStringLiteral("deal")},
                                                                              {QStringLiteral("title"), QStringLiteral("Acme renewal")}}}}};
    const QString base = app().environment().appBase.toString(QUrl::StripTrailingSlash);
    const auto recent = [](const QString& id, JSONValue data) { return CompanionRow{id, std::move(data)}; };
    app().palette().injectRecents({
        recent(QStringLiteral("v1"), JSONValue::object({{QStringLiteral("entity_type"), QStringLiteral("deal")},
                                                        {QStringLiteral("entity_id"), QStringLiteral("d4")},
                                                        {QStringLiteral("path"), QStringLiteral("/deals/d4")}})),
        recent(QStringLiteral("v2"), JSONValue::object({{QStringLiteral("entity_type"), QStringLiteral("deal")},
                                                        {QStringLiteral("entity_id"), QStringLiteral("d5")},
                                                        {QStringLiteral("path"), QStringLiteral("https://elsewhere.example/d5")}})),
        recent(QStringLiteral("v3"), JSONValue::object({{QStringLiteral("entity_type"), QStringLiteral("deal")},
                                                        {QStringLiteral("entity_id"), 6}})),
    });
    type(QStringLiteral("acme"));
    test::runTask(app().palette().searchRecords(app().palette().recordTerm()));
    ASSERT_TRUE(std::any_of(app().palette().records().begin(), app().palette().records().end(),
                            [](const CompanionRow& r) { return r.id == QLatin1String("r1"); }));

    struct Case {
        const char* name;
        PaletteRow row;
        QStringList went;
        bool clears;
    };
    const std::vector<Case> cases = {
        {"a destination with a query", row(QStringLiteral("dest:schedule"), Kind::Destination),
         {QStringLiteral("page /calendar {setup=1}")}, true},
        {"a destination", row(QStringLiteral("dest:pipeline"), Kind::Destination), {QStringLiteral("page /sales-pipeline {}")}, true},
        {"an unknown destination", row(QStringLiteral("dest:nowhere"), Kind::Destination), {}, false},
        {"a record", row(QStringLiteral("rec:r1"), Kind::Record), {QStringLiteral("page /sales-pipeline {id=r1}")}, true},
        {"an unknown record", row(QStringLiteral("rec:r9"), Kind::Record), {}, false},
        {"a recent with a page of the web application", row(QStringLiteral("recent:deal/d4"), Kind::Recent),
         {QStringLiteral("page /deals/d4 {}")}, true},
        {"a recent whose page is elsewhere opens as a record", row(QStringLiteral("recent:deal/d5"), Kind::Recent),
         {QStringLiteral("page /sales-pipeline {id=d5}")}, true},
        // Its built record has no text identifier: the recent itself is opened, which has no type.
        {"a recent with a numeric id matches by its own id", row(QStringLiteral("recent:deal/v3"), Kind::Recent), {}, true},
        {"a recent by the numeric id", row(QStringLiteral("recent:deal/6"), Kind::Recent), {}, false},
        {"a hint", row(QStringLiteral("hint"), Kind::Hint), {}, false},
        {"a transcript row without hits", row(QStringLiteral("transcript"), Kind::Transcript), {}, false},
        {"a transcript hit", row(QStringLiteral("hit:L1"), Kind::Transcript), {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        companion().setQuestion(QStringLiteral("acme"));
        actions().runPaletteRow(c.row);
        EXPECT_EQ(routed.takeWent(), c.went);
        EXPECT_EQ(companion().question(), c.clears ? QString() : QStringLiteral("acme"));
    }

    // A search row searches the workspace for the line, in the companion's search pane.
    type(QStringLiteral("acme"));
    actions().runPaletteRow(row(QStringLiteral("search"), Kind::Search));
    EXPECT_EQ(companion().query(), QStringLiteral("acme"));
    EXPECT_EQ(companion().pane(), std::optional<QString>(QStringLiteral("search")));
    EXPECT_EQ(companion().question(), QString());
    EXPECT_TRUE(routed.dev.waitForRequest(QStringLiteral("POST"), QStringLiteral("/search/workspace")));

    // The settings destination opens the settings window.
    actions().runPaletteRow(row(QStringLiteral("dest:native-settings"), Kind::Destination));
    EXPECT_NE(app().routing().settingsWindow(), nullptr);
}

TEST_F(CommandBarActionsTest, CommandsRunWithTheirNotices) {
    const auto run = [&](const QString& line) {
        type(line);
        actions().runCommand(row(QStringLiteral("cmd"), Kind::Command), line.trimmed());
    };

    // A task without a title opens the task tab.
    run(QStringLiteral("task"));
    if (app().palette().command()) { EXPECT_EQ(companion().tab(), QStringLiteral("Tasks")); }

    // Messages: no text does nothing; no channel and an unknown one explain; a known one posts.
    QJsonArray eight;
    for (const char* name : {"general", "sales", "design", "support", "eng", "ops", "legal", "random"})
        eight.append(QJsonObject{{QStringLiteral("id"), QString(QStringLiteral("c-") + QLatin1String(name))},
                                 {QStringLiteral("name"), QString::fromLatin1(name)}});
    dev::CommandBarModule::of(routed.dev.service())->channels = eight;
    run(QStringLiteral("msg #sales"));
    test::SignedInApp::settle();
    EXPECT_FALSE(thread().notice());
    run(QStringLiteral("msg order shipped"));
    EXPECT_EQ(nextNotice(), std::make_pair(QStringLiteral("Name a channel: msg #general your message"), false));
    run(QStringLiteral("msg #marketing order shipped"));
    EXPECT_EQ(nextNotice(), std::make_pair(QStringLiteral("No channel named #marketing. Try one of: #general #sales #design #support #eng #ops"),
                                           false));
    EXPECT_EQ(companion().question(), QStringLiteral("msg #marketing order shipped"));
    run(QStringLiteral("msg #Sales order shipped"));
    EXPECT_EQ(nextNotice(), std::make_pair(QStringLiteral("Sent to #Sales."), true));
    EXPECT_EQ(companion().question(), QString());
    const auto posted = routed.dev->request(QStringLiteral("POST"), QStringLiteral("/chat/conversations/{id}/messages"));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->param(QStringLiteral("id")), QStringLiteral("c-sales"));

    // A focus session starts; a call dials.
    run(QStringLiteral("focus 45 write brief"));
    EXPECT_TRUE(app().day().focus().has_value());
    EXPECT_EQ(companion().question(), QString());
    run(QStringLiteral("call +1 555 0100"));
    EXPECT_EQ(routed.takeWent(), (QStringList{QStringLiteral("phone"), QStringLiteral("dial +15550100")}));

    // A company is added and its customer view opens.
    run(QStringLiteral("add company Initech"));
    const auto [imported, ok] = nextNotice();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(imported.isEmpty());
    EXPECT_EQ(companion().pane(), std::optional<QString>(QStringLiteral("search")));
}

} // namespace
} // namespace pemmo
