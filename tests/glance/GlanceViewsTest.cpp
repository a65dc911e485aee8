// The glance cards offscreen: what each shows, which buttons each row kind has, busy rows, the
// queue's placeholder, empty card and failure line, and what pressing opens or calls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "GlanceTestSupport.h"
#include "foundation/L10n.h"
#include "glance/GlanceService.h"
#include "glance/views/DealsGlanceCard.h"
#include "glance/views/NeedsYouRow.h"
#include "glance/views/QuotaGlanceCard.h"
#include "glance/views/WorkQueueView.h"

namespace pemmo {
namespace {

JSONValue viewsJSON(const char* text) {
    return parseJSON(QByteArray(text)).value_or(JSONValue());
}

QStringList buttonNames(QWidget* row) {
    QStringList names;
    for (auto* button : row->findChildren<QAbstractButton*>()) names << button->objectName();
    names.sort();
    return names;
}

class GlanceViewsTest : public ::testing::Test, public test::GlanceServiceFixture {
protected:
    GlanceViewsTest() : GlanceServiceFixture(QDateTime::currentDateTimeUtc()) {
        glance = std::make_unique<GlanceService>(*client, clock);
        glance->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    }
    std::unique_ptr<GlanceService> glance;
};

TEST_F(GlanceViewsTest, QuotaCardShowsTheSnapshot) {
    QuotaSnapshot quota;
    quota.period = QStringLiteral("2025-Q3");
    quota.quota = 250000;
    quota.closed = 162500;
    quota.percent = 65;
    quota.gap = 87500;
    quota.pacing = QStringLiteral("at_risk");
    quota.commit = 210000;
    quota.currency = QStringLiteral("EUR");
    int opened = 0;
    QuotaGlanceCard card(quota, [&] { ++opened; });
    EXPECT_EQ(card.percentLabel()->text(), u"65%");
    EXPECT_TRUE(card.amountsLabel()->text().contains(u"€"));
    EXPECT_EQ(card.pacingLabel()->text(), u"At Risk");
    EXPECT_EQ(card.pacingLabel()->role(), GlanceText::Role::Warning);
    EXPECT_TRUE(card.commitLabel());
    card.resize(340, 140);
    card.show();
    QTest::mouseClick(&card, Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    quota.pacing = QStringLiteral("on_track");
    quota.commit.reset();
    QuotaGlanceCard onPace(quota, {});
    EXPECT_EQ(onPace.pacingLabel()->role(), GlanceText::Role::Success);
    EXPECT_FALSE(onPace.commitLabel());
}

TEST_F(GlanceViewsTest, DealsCardLimitsRowsAndOpensTheirPages) {
    const auto deals = GlanceDeal::readList(viewsJSON(R"({"items": [
        {"opportunity_id": "a b/1", "title": "One", "value": 100},
        {"opportunity_id": "b", "title": "Two"}, {"opportunity_id": "c", "title": "Three"}]})"));
    QStringList opened;
    DealsGlanceCard card(deals, 1234, QStringLiteral("USD"), 2, [&](const QString& path) { opened << path; });
    ASSERT_EQ(card.rows().size(), 2);
    static_cast<GlanceCard*>(card.header())->activate();
    static_cast<GlanceCard*>(card.rows().first())->activate();
    EXPECT_EQ(opened, (QStringList{"/sales-pipeline", "/sales-pipeline?id=a%20b%2F1"}));

    // Amounts are in the workspace's currency, written by the interface language's rules.
    DealsGlanceCard euros(deals, 250000, QStringLiteral("EUR"), 1, {});
    QStringList amounts;
    for (const GlanceText* text : euros.findChildren<GlanceText*>()) amounts << text->text();
    EXPECT_TRUE(amounts.contains(QStringLiteral("€250K"))) << amounts.join(u'|').toStdString();
    EXPECT_TRUE(amounts.contains(QStringLiteral("€100"))) << amounts.join(u'|').toStdString();

    const GlanceDeal overdue{"o", viewsJSON(R"({"expected_close_date": "2020-01-01"})")};
    DealsGlanceCard late({overdue}, 0, QStringLiteral("USD"), 3, {});
    ASSERT_EQ(late.rows().size(), 1);
    auto* close = late.rows().first()->findChild<GlanceText*>("close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->role(), GlanceText::Role::Warning);
    EXPECT_TRUE(close->text().endsWith(u"days overdue"));
}

TEST_F(GlanceViewsTest, NeedsYouRowFollowsTheCounts) {
    QWidget host;
    int opened = 0;
    auto* row = new NeedsYouRow(*glance, [&] { ++opened; }, &host);
    host.show();
    EXPECT_TRUE(row->isHidden());
    GlanceService::Sample sample;
    sample.signalCount = 1;
    glance->showSample(sample);
    EXPECT_FALSE(row->isHidden());
    EXPECT_EQ(row->signalsLabel()->text(), u"1 signal");
    EXPECT_TRUE(row->stepsLabel()->isHidden());
    sample.stepsDue = 3;
    glance->showSample(sample);
    EXPECT_EQ(row->stepsLabel()->text(), u"3 steps due");
    EXPECT_FALSE(row->stepsLabel()->isHidden());
    row->activate();
    EXPECT_EQ(opened, 1);
}

TEST_F(GlanceViewsTest, WorkQueueStatesAndRowButtons) {
    QStringList opened;
    QList<std::pair<QString, std::optional<QString>>> calls;
    WorkQueueView view(*glance, [&](const QString& path) { opened << path; },
                       [&](const QString& phone, const std::optional<QString>& name) { calls.append({phone, name}); });
    EXPECT_EQ(view.content(), WorkQueueView::Content::Loading);

    glance->showSample(GlanceService::Sample{});
    view.rebuild();
    EXPECT_EQ(view.content(), WorkQueueView::Content::Empty);
    EXPECT_FALSE(view.errorLabel());

    GlanceService::Sample sample;
    sample.signals = WorkSignal::readFeed(viewsJSON(R"({"items": [
        {"id": "reply", "kind": "reply", "message_id": "m1"},
        {"id": "call", "kind": "call", "call_id": "c1", "call_status": "voicemail"},
        {"id": "account", "kind": "signal", "category": "news", "account": {"account_id": "acc"}}]})")).rows;
    sample.steps = WorkStep::readQueue(viewsJSON(R"({"items": [
        {"enrollment_id": "phone", "status": "active", "channel": "call", "contact": {"name": "Sam", "phone": "+1 555"}},
        {"enrollment_id": "mail", "status": "active", "channel": "email", "contact": {"name": "Ana"}}]})")).rows;
    sample.busy = {QStringLiteral("call")};
    sample.error = QStringLiteral("Could not mark it done.");
    glance->showSample(sample);
    view.rebuild();
    ASSERT_EQ(view.content(), WorkQueueView::Content::Rows);
    ASSERT_TRUE(view.errorLabel());
    EXPECT_EQ(view.errorLabel()->text(), u"Could not mark it done.");
    QMap<QString, QWidget*> rows;
    for (QWidget* row : view.rows()) rows.insert(row->objectName(), row);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(buttonNames(rows["reply"]), (QStringList{"done", "open", "snooze"}));
    EXPECT_EQ(buttonNames(rows["call"]), (QStringList{"done", "open"}));
    EXPECT_EQ(buttonNames(rows["account"]), (QStringList{"done", "open"}));
    EXPECT_EQ(buttonNames(rows["phone"]), (QStringList{"call", "complete"}));
    EXPECT_EQ(buttonNames(rows["mail"]), QStringList{"complete"});
    EXPECT_FALSE(rows["call"]->isEnabled());
    EXPECT_TRUE(rows["reply"]->isEnabled());

    view.resize(380, 700);
    view.show();
    QTest::mouseClick(rows["account"]->findChild<QAbstractButton*>("open"), Qt::LeftButton);
    QTest::mouseClick(rows["phone"]->findChild<QAbstractButton*>("call"), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{"/accounts?id=acc"});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first(), (std::pair<QString, std::optional<QString>>{"+1 555", QString("Sam")}));
    // A busy row's buttons take no press.
    QTest::mouseClick(rows["call"]->findChild<QAbstractButton*>("done"), Qt::LeftButton);
    EXPECT_TRUE(dev->requests().isEmpty());
}

TEST_F(GlanceViewsTest, PressingDoneRunsTheActionAndTheRowLeaves) {
    test::runTask(glance->refresh());
    WorkQueueView view(*glance, {}, {});
    view.resize(380, 900);
    view.show();
    QWidget* row = nullptr;
    for (QWidget* r : view.rows())
        if (r->objectName() == u"sig-reply") row = r;
    ASSERT_TRUE(row);
    QTest::mouseClick(row->findChild<QAbstractButton*>("done"), Qt::LeftButton);
    ASSERT_TRUE(dev.waitForRequest("POST", "/replies/messages/{id}/state"));
    ASSERT_TRUE(test::waitUntil([&] {
        for (QWidget* r : view.rows())
            if (r->objectName() == u"sig-reply") return false;
        return glance->busy().isEmpty();
    }));
}

} // namespace
} // namespace pemmo
