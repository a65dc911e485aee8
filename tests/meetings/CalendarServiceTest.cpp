// The calendar service against the development service, with a manual clock for "now".
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>

#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/Calendar.h"
#include "foundation/APIClient.h"
#include "foundation/APIError.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "support/ManualClock.h"
#include "support/ScopedTimeZone.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using test::ScopedTimeZone;

const QString kEvents = QStringLiteral("/calendar/events");
const QString kReadiness = QStringLiteral("/calendar/recording-readiness");


QDateTime utc(int y, int m, int d, int h, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

QJsonObject eventJson(const QString& id, const QDateTime& start, const QDateTime& end, const QJsonObject& extra = {}) {
    QJsonObject event{{QStringLiteral("event_id"), id},
                      {QStringLiteral("title"), id},
                      {QStringLiteral("start_time"), start.toString(Qt::ISODateWithMs)},
                      {QStringLiteral("end_time"), end.toString(Qt::ISODateWithMs)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) event.insert(it.key(), it.value());
    return event;
}

dev::Reply eventsReply(const QList<QJsonObject>& events) {
    QJsonArray list;
    for (const QJsonObject& event : events) list.append(event);
    return dev::Reply::json(QJsonObject{{QStringLiteral("events"), list}, {QStringLiteral("total"), list.size()}});
}

QStringList idsOf(const QList<CalendarEvent>& events) {
    QStringList ids;
    for (const CalendarEvent& event : events) ids.append(event.eventId);
    return ids;
}

class CalendarServiceTest : public ::testing::Test {
protected:
    CalendarServiceTest() {
        L10n::setLanguage(QStringLiteral("en"));
        module = dev::CalendarModule::of(dev.service());
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::as_const(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        service = std::make_unique<CalendarService>(*api, clock);
        module->setEvents({});
    }

    ~CalendarServiceTest() override {
        service.reset();
        // Cancelled loads and requests wind down while the client still exists: one more round
        // trip on it comes after them.
        roundTrip();
    }

    // A request on the same client, answered at once: what the service sent or released before
    // has reached the client when this returns.
    void roundTrip() { test::roundTrip(*api); }

    void loadAndWait() {
        service->refresh();
        ASSERT_TRUE(test::waitUntil([this] { return !service->isLoading(); }));
    }

    ScopedTimeZone zone{"UTC"};
    dev::DevServiceTestHarness dev;
    dev::CalendarModule* module = nullptr;
    QString token;
    test::ManualClock clock{utc(2026, 1, 5, 9)};
    std::unique_ptr<APIClient> api;
    std::unique_ptr<CalendarService> service;
};

TEST_F(CalendarServiceTest, TodayDropsCancelledAndOutsideEventsAndSortsStably) {
    const QDateTime dayStart = utc(2026, 1, 5, 0);
    const QDateTime dayEnd = utc(2026, 1, 6, 0);
    dev->script(QStringLiteral("GET"), kEvents,
                eventsReply({
                    eventJson("late", utc(2026, 1, 5, 15), utc(2026, 1, 5, 16)),
                    eventJson("same-1", utc(2026, 1, 5, 10), utc(2026, 1, 5, 11)),
                    eventJson("cancelled", utc(2026, 1, 5, 10), utc(2026, 1, 5, 11), {{"status", "CanCelled"}}),
                    eventJson("canceled", utc(2026, 1, 5, 12), utc(2026, 1, 5, 13), {{"status", "canceled"}}),
                    eventJson("same-2", utc(2026, 1, 5, 10), utc(2026, 1, 5, 10, 30)),
                    eventJson("from-yesterday", utc(2026, 1, 4, 23), dayStart.addSecs(1)),
                    eventJson("ends-at-start", utc(2026, 1, 4, 23), dayStart),
                    eventJson("starts-at-end", dayEnd, dayEnd.addSecs(3600)),
                }));
    loadAndWait();

    EXPECT_EQ(idsOf(service->today()), QStringList({"from-yesterday", "same-1", "same-2", "canceled", "late"}));
    ASSERT_TRUE(service->readiness().has_value());
    EXPECT_EQ(service->readiness()->autoJoin, "external");
    EXPECT_EQ(service->lastError(), std::nullopt);
    EXPECT_EQ(service->lastRefreshed(), clock.now());

    const auto request = dev->request(QStringLiteral("GET"), kEvents);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->queryItem("start_date"), "2026-01-05T00:00:00.000Z");
    EXPECT_EQ(request->queryItem("end_date"), "2026-01-06T00:00:00.000Z");
    EXPECT_FALSE(request->header("Authorization").isEmpty());

    // An empty day clears the error and still counts as a refresh.
    dev->injectFault(QStringLiteral("GET"), kReadiness, dev::Fault::status(503));
    loadAndWait();
    ASSERT_TRUE(service->lastError().has_value());
    dev->script(QStringLiteral("GET"), kEvents, eventsReply({}));
    clock.advance(5s);
    loadAndWait();
    EXPECT_TRUE(service->today().isEmpty());
    EXPECT_EQ(service->lastError(), std::nullopt);
    EXPECT_EQ(service->lastRefreshed(), clock.now());
}

TEST_F(CalendarServiceTest, TheDayFollowsTheLocalZoneAcrossClockChanges) {
    ScopedTimeZone::set("Europe/Berlin");
    // Spring forward: a day of 23 hours.
    auto [springStart, springEnd] = CalendarService::dayWindow(utc(2026, 3, 29, 10));
    EXPECT_EQ(springStart, utc(2026, 3, 28, 23));
    EXPECT_EQ(springEnd, utc(2026, 3, 29, 22));
    // Fall back: 25 hours. 22:30 UTC is already the next local day.
    auto [fallStart, fallEnd] = CalendarService::dayWindow(utc(2026, 10, 25, 12));
    EXPECT_EQ(fallStart, utc(2026, 10, 24, 22));
    EXPECT_EQ(fallEnd, utc(2026, 10, 25, 23));
    EXPECT_EQ(CalendarService::dayWindow(utc(2026, 10, 25, 23, 30)).first, utc(2026, 10, 25, 23));

    clock.advance(std::chrono::milliseconds(utc(2026, 1, 5, 9).msecsTo(utc(2026, 3, 29, 10))));
    loadAndWait();
    auto request = dev->request(QStringLiteral("GET"), kEvents);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->queryItem("start_date"), "2026-03-28T23:00:00.000Z");
    EXPECT_EQ(request->queryItem("end_date"), "2026-03-29T22:00:00.000Z");

    // A zone changed while running applies at the next load.
    ScopedTimeZone::set("America/New_York");
    loadAndWait();
    request = dev->request(QStringLiteral("GET"), kEvents, 2);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->queryItem("start_date"), "2026-03-29T04:00:00.000Z");
}

TEST_F(CalendarServiceTest, AFailedRequestChangesOnlyTheErrorAndTheEventsErrorWins) {
    module->setEvents({eventJson("a", utc(2026, 1, 5, 10), utc(2026, 1, 5, 11))});
    loadAndWait();
    const QDateTime refreshed = *service->lastRefreshed();
    const auto readiness = service->readiness();

    module->setEvents({eventJson("b", utc(2026, 1, 5, 10), utc(2026, 1, 5, 11))});
    dev->injectFault(QStringLiteral("GET"), kReadiness,
                     dev::Fault::status(500, QJsonObject{{"detail", "Readiness is down."}}));
    clock.advance(10s);
    loadAndWait();
    EXPECT_EQ(idsOf(service->today()), QStringList{"a"});
    EXPECT_EQ(service->readiness(), readiness);
    EXPECT_EQ(service->lastRefreshed(), refreshed);
    EXPECT_EQ(service->lastError(), "Readiness is down.");

    dev->injectFault(QStringLiteral("GET"), kEvents, dev::Fault::status(502, QJsonObject{{"detail", "Events are down."}}));
    dev->injectFault(QStringLiteral("GET"), kReadiness, dev::Fault::status(500, QJsonObject{{"detail", "Readiness is down."}}));
    loadAndWait();
    EXPECT_EQ(service->lastError(), "Events are down.");
    EXPECT_EQ(idsOf(service->today()), QStringList{"a"});

    // An answer that does not read fails the load as a whole.
    dev->script(QStringLiteral("GET"), kEvents,
                dev::Reply::json(QJsonObject{{"events", QJsonArray{QJsonObject{{"event_id", "x"}}}}}));
    loadAndWait();
    EXPECT_EQ(idsOf(service->today()), QStringList{"a"});
    EXPECT_TRUE(service->lastError().has_value());
}

TEST_F(CalendarServiceTest, OnlyTheNewestOfTwoRefreshesPublishesAndItAloneEndsLoading) {
    struct Seen {
        bool loading;
        QStringList today;
    };
    QList<Seen> seen;
    QObject::connect(service.get(), &CalendarService::changed, service.get(),
                     [&] { seen.append({service->isLoading(), idsOf(service->today())}); });
    int refreshHooks = 0;
    service->onRefresh = [&] { ++refreshHooks; };

    // The first load's answer is held at the service when the second refresh replaces it; it
    // goes out while the second is still held, so the first ends while the second still runs.
    module->setEvents({eventJson("first", utc(2026, 1, 5, 10), utc(2026, 1, 5, 11))});
    const int first = dev->injectFault(QStringLiteral("GET"), kEvents, dev::Fault::hold());
    service->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(first) == 1; }));
    module->setEvents({eventJson("second", utc(2026, 1, 5, 10), utc(2026, 1, 5, 11))});
    const int second = dev->injectFault(QStringLiteral("GET"), kEvents, dev::Fault::hold());
    service->refresh();
    EXPECT_TRUE(service->isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(second) == 1; }));
    dev->release(first);
    roundTrip();
    EXPECT_TRUE(service->isLoading());
    dev->release(second);

    ASSERT_TRUE(test::waitUntil([&] { return !service->isLoading(); }));
    EXPECT_EQ(idsOf(service->today()), QStringList{"second"});
    EXPECT_EQ(refreshHooks, 2);
    EXPECT_EQ(service->lastError(), std::nullopt);
    for (const Seen& s : seen) {
        EXPECT_FALSE(!s.loading && s.today.isEmpty()) << "loading ended before the newest load published";
        EXPECT_NE(s.today, QStringList{"first"});
    }
}

TEST_F(CalendarServiceTest, ResetDuringALoadKeepsTheDayEmpty) {
    module->setEvents({eventJson("a", utc(2026, 1, 5, 10), utc(2026, 1, 5, 11))});
    loadAndWait();
    ASSERT_FALSE(service->today().isEmpty());
    const int held = dev->injectFault(QStringLiteral("GET"), kEvents, dev::Fault::hold());
    service->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return dev->heldReplies(held) == 1; }));
    service->reset();
    EXPECT_TRUE(service->today().isEmpty());
    EXPECT_FALSE(service->isLoading());
    // A cancelled load publishes nothing, so there is no signal to wait for: its answer goes out,
    // then a later round trip.
    dev->release(held);
    roundTrip();
    EXPECT_TRUE(service->today().isEmpty());
    EXPECT_EQ(service->readiness(), std::nullopt);
    EXPECT_EQ(service->lastError(), std::nullopt);
    EXPECT_EQ(service->lastRefreshed(), std::nullopt);
    EXPECT_FALSE(service->isLoading());
}

TEST_F(CalendarServiceTest, TheTimerRefreshesOnlyAStaleDay) {
    // Never loaded: every check refreshes.
    service->refreshIfStale();
    EXPECT_TRUE(service->isLoading());
    ASSERT_TRUE(test::waitUntil([this] { return !service->isLoading(); }));

    const auto staleAfter = [this](const QList<QJsonObject>& events, std::chrono::seconds age) {
        module->setEvents(events);
        loadAndWait();
        clock.advance(age);
        service->refreshIfStale();
        const bool refreshed = service->isLoading(); // a refresh starts its load at once
        EXPECT_TRUE(test::waitUntil([this] { return !service->isLoading(); }));
        return refreshed;
    };
    // The check runs after `age`; the event times are counted from the load.
    const QDateTime t = clock.now();
    const auto at = [&t](int seconds) { return t.addSecs(seconds); };
    // Busy: an event starts within 900 s of the check (exactly 900 included).
    EXPECT_TRUE(staleAfter({eventJson("soon", at(60 + 900), at(60 + 1800))}, 60s));
    EXPECT_FALSE(staleAfter({eventJson("later", at(2 * 60 + 901), at(2 * 60 + 1800))}, 60s));
    // Idle: the limit is 290 s, and an age exactly at a limit does not refresh.
    const QDateTime far = clock.now().addSecs(3 * 3600);
    EXPECT_FALSE(staleAfter({eventJson("far", far, far.addSecs(1800))}, 290s));
    EXPECT_TRUE(staleAfter({eventJson("far", far, far.addSecs(1800))}, 291s));
    const QDateTime n = clock.now();
    EXPECT_FALSE(staleAfter({eventJson("under-way", n.addSecs(-600), n.addSecs(3600))}, 55s));
    const QDateTime m = clock.now();
    EXPECT_TRUE(staleAfter({eventJson("under-way", m.addSecs(-600), m.addSecs(3600))}, 56s));
    const QDateTime k = clock.now();
    EXPECT_TRUE(staleAfter({eventJson("all-day", k.addSecs(-3600), k.addSecs(3600), {{"all_day", true}})}, 56s));

    service->startAutoRefresh();
    EXPECT_TRUE(service->isAutoRefreshing());
    EXPECT_TRUE(service->isLoading());
    service->stop();
    EXPECT_FALSE(service->isAutoRefreshing());
}

TEST_F(CalendarServiceTest, NextEventAndLookups) {
    const QDateTime t = clock.now();
    module->setEvents({
        eventJson("ended", t.addSecs(-7200), t.addSecs(-3600)),
        eventJson("all-day", t.addSecs(-9 * 3600), t.addSecs(15 * 3600), {{"all_day", true}}),
        eventJson("on-now", t.addSecs(-600), t.addSecs(600)),
        eventJson("next", t.addSecs(1800), t.addSecs(3600)),
    });
    loadAndWait();
    EXPECT_EQ(service->nextEvent({}, t)->eventId, "on-now");
    EXPECT_EQ(service->nextEvent({"on-now"}, t)->eventId, "next");
    EXPECT_EQ(service->nextEvent({}, t.addSecs(600))->eventId, "next");    // at the exact end: not on any more
    EXPECT_EQ(service->nextEvent({}, t.addSecs(1800))->eventId, "next");   // at the exact start: on
    EXPECT_EQ(service->nextEvent({}, t.addSecs(3600)), std::nullopt);      // the all-day event never counts
    EXPECT_EQ(service->event("ended")->eventId, "ended");

    // A single event comes from the service, without touching today.
    module->createEvent(eventJson("tomorrow", t.addDays(1), t.addDays(1).addSecs(1800)));
    EXPECT_EQ(service->event("tomorrow"), std::nullopt);
    EXPECT_EQ(test::runTask(service->fetchEvent("tomorrow")).eventId, "tomorrow");
    const auto failure = [this](const QString& id) -> std::optional<APIError> {
        try {
            test::runTask(service->fetchEvent(id));
        } catch (const APIError& error) {
            return error;
        }
        return std::nullopt;
    };
    module->deleteEvent("tomorrow");
    EXPECT_TRUE(failure("tomorrow")->isHttp(410));
    EXPECT_TRUE(failure("next/../ended")->isHttp(404));
    EXPECT_EQ(dev->requests().last().encodedPath, "/calendar/events/next%2F..%2Fended");
    EXPECT_EQ(failure("")->kind(), APIError::Kind::Transport);
}

TEST_F(CalendarServiceTest, SettingRecordVideoUpdatesTheReadinessOnlyAfterTheServiceAccepted) {
    QJsonObject readiness = module->readiness;
    readiness["video_capture"] = QJsonObject{{"available", true}, {"enabled", true}, {"preference", true}};
    module->readiness = readiness;
    loadAndWait();
    const RecordingReadiness before = *service->readiness();

    dev->injectFault(QStringLiteral("PATCH"), QStringLiteral("/calendar/recording-preferences"), dev::Fault::status(500));
    EXPECT_THROW(test::runTask(service->setRecordVideo(false)), APIError);
    EXPECT_EQ(service->readiness(), before);

    QSignalSpy changed(service.get(), &CalendarService::changed);
    test::runTask(service->setRecordVideo(false));
    EXPECT_EQ(changed.count(), 1);
    const VideoCaptureConfig video = *service->readiness()->videoCapture;
    EXPECT_TRUE(video.available);
    EXPECT_FALSE(video.enabled);
    EXPECT_FALSE(video.preference);
    EXPECT_EQ(module->preferenceUpdates(), 1);
    const auto request = dev->request(QStringLiteral("PATCH"), QStringLiteral("/calendar/recording-preferences"), 2);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->jsonObject(), (QJsonObject{{"record_video", false}}));

    // Without video settings nothing changes locally.
    service->reset();
    test::runTask(service->setRecordVideo(true));
    EXPECT_EQ(service->readiness(), std::nullopt);
}

} // namespace
} // namespace pemmo
