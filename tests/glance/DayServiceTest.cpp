// The day service against the development service: the three loads with their statuses, the
// snooze, the once-a-day recap notice, rebinds, and focus sessions on a manual clock.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "GlanceTestSupport.h"
#include "foundation/Formatting.h"
#include "glance/DayService.h"
#include "notify/NotificationPoster.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using test::newYorkTime;

class RecordingPoster final : public NotificationPoster {
public:
    void post(const QString& identifier, NotificationRequest content) override { posted.append({identifier, content}); }
    void remove(const QStringList&) override {}
    QList<std::pair<QString, NotificationRequest>> posted;
};

class DayServiceTest : public ::testing::Test, public test::GlanceServiceFixture {
protected:
    DayServiceTest() : GlanceServiceFixture(newYorkTime(2025, 3, 4, 10, 0)) {
        day = std::make_unique<DayService>(*client, *defaults, clock);
        day->timeZone = [this] { return newYork; };
        day->poster = &poster;
        day->onRecapReady = [this] { ++recapNotices; };
        day->playChime = [this] { ++chimes; };
        day->onFocusChanged = [this](const std::optional<DayService::FocusSession>& s) { focusChanges.append(s); };
        day->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
        focusChanges.clear();
    }

    void refresh() { test::runTask(day->refresh()); }
    QStringList actionIds() const {
        QStringList ids;
        for (const auto& a : day->actions()) ids << a.id;
        return ids;
    }

    test::TempDefaults defaults;
    RecordingPoster poster;
    std::unique_ptr<DayService> day;
    int recapNotices = 0;
    int chimes = 0;
    QList<std::optional<DayService::FocusSession>> focusChanges;
};

TEST_F(DayServiceTest, RefreshLoadsTheDayInOrder) {
    refresh();
    EXPECT_EQ(actionIds(), (QStringList{"act-reply", "act-proposal", "act-call", "act-follow", "act-task", "act-signal",
                                        "act-lead", "act-outreach", "act-promise", "act-deal"}));
    EXPECT_FALSE(day->actionsUnavailable());
    EXPECT_EQ(day->outreachDue(), 3);
    EXPECT_FALSE(day->error());
    EXPECT_TRUE(day->busy().isEmpty());
    EXPECT_EQ(day->lastRefreshed(), clock.now());
    const auto request = dev->request("GET", "/dashboard/actions");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryItem("timezone"), u"America/New_York");
    // 10:00 in New York: too early for the recap, nothing asked.
    EXPECT_EQ(count("GET", "/dashboard/day-recap"), 0);
    EXPECT_FALSE(day->recapAvailable());
}

TEST_F(DayServiceTest, LoadStatuses) {
    refresh();
    const QStringList loaded = actionIds();

    // A failure keeps what is shown and says why; a 2xx that is not JSON is such a failure too.
    dev->injectFault("GET", "/dashboard/actions", dev::Fault::status(500, QJsonObject{{"detail", "Dashboard is down"}}));
    dev->script("GET", "/cadences/queue/count", dev::Reply::text("<html>proxy</html>"));
    refresh();
    EXPECT_EQ(actionIds(), loaded);
    EXPECT_EQ(day->outreachDue(), 3);
    ASSERT_TRUE(day->error());
    EXPECT_TRUE(*day->error() == u"Dashboard is down" || *day->error() == APIError::invalidResponse().localizedDescription());

    // Refused or not offered: empty, without a failure text.
    dev->injectFault("GET", "/dashboard/actions", dev::Fault::status(404));
    dev->injectFault("GET", "/cadences/queue/count", dev::Fault::status(403));
    refresh();
    EXPECT_TRUE(day->actions().isEmpty());
    EXPECT_TRUE(day->actionsUnavailable());
    EXPECT_EQ(day->outreachDue(), 0);
    EXPECT_FALSE(day->error());

    // Odd but valid replies.
    dev->script("GET", "/dashboard/actions", dev::Reply::json(QJsonObject{{"actions", "x"}, {"items", QJsonArray{QJsonObject{{"id", "i"}, {"title", "T"}}}}}));
    dev->script("GET", "/cadences/queue/count", dev::Reply::json(QJsonObject{{"due_count", "7"}}));
    refresh();
    EXPECT_EQ(actionIds(), QStringList{"i"});
    EXPECT_FALSE(day->actionsUnavailable());
    EXPECT_EQ(day->outreachDue(), 7);
    dev->script("GET", "/dashboard/actions", dev::Reply::json(QJsonArray{QJsonObject{{"id", "i"}, {"title", "T"}}}));
    dev->script("GET", "/cadences/queue/count", dev::Reply::json(QJsonObject{}));
    refresh();
    EXPECT_TRUE(day->actions().isEmpty());
    EXPECT_EQ(day->outreachDue(), 0);
}

TEST_F(DayServiceTest, NonJSONActionsKeepTheListAndReportIt) {
    refresh();
    const QStringList loaded = actionIds();
    dev->script("GET", "/dashboard/actions", dev::Reply::text("not json"));
    refresh();
    EXPECT_EQ(actionIds(), loaded);
    EXPECT_EQ(day->error(), APIError::invalidResponse().localizedDescription());
}

TEST_F(DayServiceTest, SnoozeSendsOnceAndHidesTheItem) {
    refresh();
    const DailyAction item = day->actions().first();
    const int held = dev->injectFault("PUT", "/dashboard/actions/snooze", dev::Fault::hold());
    auto first = day->snooze(item);
    EXPECT_TRUE(day->busy().contains("snooze-" + item.id));
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    test::runTask(day->snooze(item)); // skipped while the first runs
    dev->release(held);
    test::runTask(std::move(first));
    EXPECT_EQ(count("PUT", "/dashboard/actions/snooze"), 1);
    EXPECT_FALSE(actionIds().contains(item.id));
    EXPECT_TRUE(day->busy().isEmpty());
    const QJsonObject body = module().writes().last().body;
    EXPECT_EQ(body.value("item_id").toString(), item.id);
    // 09:00 tomorrow in New York, in UTC with milliseconds.
    EXPECT_EQ(body.value("until").toString(), u"2025-03-05T14:00:00.000Z");
    // The service hides an item until its snooze ends (by its own clock).
    const DailyAction later = day->actions().first();
    test::runTask(day->snooze(later, QDateTime::currentDateTimeUtc().addDays(1)));
    refresh();
    EXPECT_FALSE(actionIds().contains(later.id));

    // A failed snooze keeps the item and says why.
    const DailyAction other = day->actions().first();
    dev->injectFault("PUT", "/dashboard/actions/snooze", dev::Fault::status(500, QJsonObject{{"detail", "Try later"}}));
    test::runTask(day->snooze(other, newYorkTime(2025, 3, 4, 17)));
    EXPECT_TRUE(actionIds().contains(other.id));
    EXPECT_EQ(day->error(), u"Try later");
}

TEST_F(DayServiceTest, RecapIsToldOncePerLocalDay) {
    // The service leaves out the date: the user's own day counts. 16:30 and 20:30 in New York are
    // one day there but two in UTC.
    dev->script("GET", "/dashboard/day-recap", dev::Reply::json(QJsonObject{{"available", "YES"}}));
    test::runTask(day->checkRecap(newYorkTime(2025, 3, 4, 16, 30)));
    dev->script("GET", "/dashboard/day-recap", dev::Reply::json(QJsonObject{{"available", true}}));
    test::runTask(day->checkRecap(newYorkTime(2025, 3, 4, 20, 30)));
    EXPECT_EQ(recapNotices, 1);
    EXPECT_TRUE(day->recapAvailable());
    EXPECT_EQ(defaults->string(day->recapKey()), u"2025-03-04");
    EXPECT_EQ(day->recapKey(), u"pemmo.recap.notified.dev-user-1.dev-workspace-1");

    // Before 16:00 nothing is asked and the flag drops.
    const int asked = count("GET", "/dashboard/day-recap");
    test::runTask(day->checkRecap(newYorkTime(2025, 3, 5, 15, 59)));
    EXPECT_EQ(count("GET", "/dashboard/day-recap"), asked);
    EXPECT_FALSE(day->recapAvailable());

    // The service's own date, then a new one; "available" false never tells.
    test::runTask(day->checkRecap(newYorkTime(2025, 3, 5, 16, 0)));
    EXPECT_EQ(recapNotices, 2);
    const auto request = dev->request("GET", "/dashboard/day-recap", asked + 1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->queryItem("availability_only"), u"true");
    dev->script("GET", "/dashboard/day-recap", dev::Reply::json(QJsonObject{{"available", false}, {"date", "2025-03-06"}}));
    test::runTask(day->checkRecap(newYorkTime(2025, 3, 5, 17, 0)));
    EXPECT_EQ(recapNotices, 2);
    EXPECT_FALSE(day->recapAvailable());
}

TEST_F(DayServiceTest, TheRecapCheckRepeatsEvery900Seconds) {
    // From 10:00 to 15:45 in New York the checks ask nothing; the one at 16:00 asks.
    clock.advance(5h + 45min);
    EXPECT_EQ(count("GET", "/dashboard/day-recap"), 0);
    clock.advance(900s);
    ASSERT_TRUE(dev.waitForRequest("GET", "/dashboard/day-recap"));
    ASSERT_TRUE(test::waitUntil([&] { return recapNotices == 1; }));
    // The same binding again keeps its timer; sign-out stops it.
    day->bind(QStringLiteral("dev-user-1"), QStringLiteral("dev-workspace-1"));
    clock.advance(900s);
    ASSERT_TRUE(dev.waitForRequest("GET", "/dashboard/day-recap", 2));
    day->bind(std::nullopt, std::nullopt);
    clock.advance(1800s);
    test::roundTrip(*client); // a check woken by the advance would have asked before this
    EXPECT_EQ(count("GET", "/dashboard/day-recap"), 2);
    EXPECT_EQ(recapNotices, 1);
}

TEST_F(DayServiceTest, ARebindDropsLateReplies) {
    refresh();
    // A late 404 of the old binding must not mark the new one's actions unavailable.
    dev->script("GET", "/dashboard/actions", dev::Reply::error(404, "gone"));
    const int held = dev->injectFault("GET", "/dashboard/actions", dev::Fault::hold());
    auto late = day->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    day->bind(QStringLiteral("dev-user-1"), QStringLiteral("other-workspace"));
    EXPECT_TRUE(day->actions().isEmpty());
    EXPECT_TRUE(day->busy().isEmpty());
    day->startFocus(5);
    dev->release(held);
    test::runTask(std::move(late));
    EXPECT_TRUE(day->actions().isEmpty());
    EXPECT_FALSE(day->actionsUnavailable());
    EXPECT_TRUE(day->busy().isEmpty());
    EXPECT_FALSE(day->error());

    // A rebind ends a running session without notice.
    focusChanges.clear();
    day->bind(std::nullopt, std::nullopt);
    EXPECT_FALSE(day->focus());
    EXPECT_FALSE(day->finishedFocus());
    EXPECT_EQ(focusChanges, (QList<std::optional<DayService::FocusSession>>{std::nullopt}));
    EXPECT_TRUE(poster.posted.isEmpty());
    // Nothing runs for nobody.
    const int before = int(dev->requests().size());
    refresh();
    EXPECT_EQ(int(dev->requests().size()), before);
}

TEST_F(DayServiceTest, FocusSessionEndsWithChimeAndNotice) {
    day->startFocus(25, QStringLiteral("Pipeline review"));
    ASSERT_TRUE(day->focus());
    EXPECT_EQ(day->focus()->startedAt.secsTo(day->focus()->endsAt), 25 * 60);
    QSignalSpy ticks(day.get(), &DayService::changed);
    clock.advance(10s);
    EXPECT_GE(ticks.count(), 10);
    EXPECT_TRUE(poster.posted.isEmpty());
    clock.advance(25min);
    EXPECT_FALSE(day->focus());
    ASSERT_TRUE(day->finishedFocus());
    EXPECT_EQ(chimes, 1);
    ASSERT_EQ(poster.posted.size(), 1);
    const auto& [identifier, notice] = poster.posted.first();
    EXPECT_EQ(identifier, u"focus-" + QString::number(day->finishedFocus()->startedAt.toSecsSinceEpoch()));
    EXPECT_EQ(notice.title, u"Focus session done");
    EXPECT_EQ(notice.body, u"Pipeline review · 25 minutes");
    EXPECT_EQ(notice.sound, NotificationSound::None);
    EXPECT_EQ(focusChanges.size(), 2);
    EXPECT_FALSE(focusChanges.last());
    // The ended session's tick is gone.
    EXPECT_EQ(clock.pendingSleeps(), 1); // the recap check only
}

TEST_F(DayServiceTest, FocusVariants) {
    // Without the chime the notice sounds; without a title it says so.
    day->chimeAllowed = [] { return false; };
    day->startFocus(-5);
    EXPECT_EQ(day->focus()->startedAt.secsTo(day->focus()->endsAt), 60);
    clock.advance(61s);
    ASSERT_EQ(poster.posted.size(), 1);
    EXPECT_EQ(poster.posted.last().second.body, u"1 minute of focus. Nice.");
    EXPECT_EQ(poster.posted.last().second.sound, NotificationSound::Default);
    EXPECT_EQ(chimes, 0);

    // A replaced session gets no notice; one tick remains; an early end gives none either.
    day->startFocus(10, QString());
    day->startFocus(20, QStringLiteral("Calls"));
    EXPECT_FALSE(day->finishedFocus());
    // The replaced tick's sleep goes once its cancellation has run: the new tick and the recap
    // check remain.
    EXPECT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 2; }));
    day->finishFocus(false);
    clock.advance(30min);
    EXPECT_EQ(poster.posted.size(), 1);
    EXPECT_FALSE(day->finishedFocus());
    // With notice but no session: only the change is told.
    focusChanges.clear();
    day->finishFocus(true);
    EXPECT_EQ(focusChanges.size(), 1);
    EXPECT_EQ(poster.posted.size(), 1);
}

TEST_F(DayServiceTest, NoticeIdentifierIsTheStartInWholeSeconds) {
    test::ManualClock early(QDateTime::fromMSecsSinceEpoch(1'000'700, QTimeZone::utc()));
    DayService service(*client, *defaults, early);
    service.poster = &poster;
    service.startFocus(1, QString());
    early.advance(60s);
    ASSERT_EQ(poster.posted.size(), 1);
    EXPECT_EQ(poster.posted.first().first, u"focus-1000");
    EXPECT_EQ(poster.posted.first().second.body, u" · 1 minute");
}

} // namespace
} // namespace pemmo
