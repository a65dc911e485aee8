// The recent meeting history: its stored form per user, and the availability refresh against the
// development service's calendar.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSignalSpy>

#include "devservice/modules/Calendar.h"
#include "foundation/JSONValue.h"
#include "meetings/RecentMeetingHistory.h"
#include "meetings/RecordingSummary.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "DevServiceApi.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

const QString kHistoryEventRoute = QStringLiteral("/calendar/events/{id}");
const QString kHistoryOwner = QStringLiteral("user/1");

// A meeting saved at the service (or, with `saved` false, one whose save failed).
RecordingSummary meetingSummary(const QString& id, const QString& eventId, bool saved = true) {
    RecordingSummary s;
    s.id = id;
    s.eventId = eventId;
    s.title = QStringLiteral("Meeting ") + id;
    s.durationSeconds = 1800;
    s.utteranceCount = 12;
    if (saved) s.recordingId = QStringLiteral("rec-") + id;
    else s.saveError = QStringLiteral("Upload failed");
    return s;
}

QStringList summaryIds(const QList<RecordingSummary>& list) {
    QStringList ids;
    for (const RecordingSummary& s : list) ids.append(s.id);
    return ids;
}

TEST(RecordingSummaryTest, JsonAndSavedRule) {
    RecordingSummary full = meetingSummary("a", "ev");
    full.notetakerBotId = QStringLiteral("bot");
    EXPECT_EQ(writeJSON(full.toJson()),
              R"({"durationSeconds":1800,"eventId":"ev","id":"a","notetakerBotId":"bot","recordingId":"rec-a","title":"Meeting a","utteranceCount":12})");
    EXPECT_EQ(RecordingSummary::fromJson(full.toJson()), full);
    RecordingSummary bare = meetingSummary("b", "");
    bare.recordingId.reset();
    EXPECT_EQ(writeJSON(bare.toJson()), R"({"durationSeconds":1800,"eventId":"","id":"b","title":"Meeting b","utteranceCount":12})");
    EXPECT_EQ(RecordingSummary::fromJson(bare.toJson()), bare);

    for (const char* broken : {R"({"id":"a","eventId":"e","durationSeconds":1,"utteranceCount":0})",
                               R"({"id":"a","eventId":"e","title":"t","durationSeconds":"1","utteranceCount":0})",
                               R"({"id":"a","eventId":"e","title":"t","durationSeconds":1.5,"utteranceCount":0})",
                               R"({"id":"a","eventId":null,"title":"t","durationSeconds":1,"utteranceCount":0})",
                               R"({"id":"a","eventId":"e","title":"t","durationSeconds":1,"utteranceCount":0,"saveError":3})"})
        EXPECT_FALSE(RecordingSummary::fromJson(parseJSON(QByteArray(broken)).value())) << broken;

    struct Case {
        std::optional<QString> recordingId, saveError, botId;
        bool saved;
    };
    const Case cases[] = {
        {QString("r"), std::nullopt, std::nullopt, true},
        {std::nullopt, std::nullopt, QString("b"), true},
        {QString("r"), QString("failed"), std::nullopt, false},
        {QString("r"), QString(""), std::nullopt, false},
        {QString(""), std::nullopt, QString(""), false},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        RecordingSummary s = meetingSummary("x", "e");
        s.recordingId = c.recordingId;
        s.saveError = c.saveError;
        s.notetakerBotId = c.botId;
        EXPECT_EQ(s.isSaved(), c.saved) << c.recordingId.value_or("-").toStdString() << c.saveError.value_or("-").toStdString();
    }
}

class RecentMeetingHistoryTest : public ::testing::Test {
protected:
    RecentMeetingHistoryTest() {
        calendar = dev::CalendarModule::of(env.dev.service());
        calendar->setEvents({});
        history = makeHistory(*defaults);
        history->onRemoved = [this](const QList<RecordingSummary>& list) { removed.append(list); };
    }

    ~RecentMeetingHistoryTest() override {
        history.reset();
        test::roundTrip(*env.api);
    }

    std::unique_ptr<RecentMeetingHistory> makeHistory(UserDefaults& store) {
        auto made = std::make_unique<RecentMeetingHistory>(*env.api, store);
        made->load(kHistoryOwner);
        return made;
    }

    // The history as a restarted program sees it: a new instance over the same settings file.
    std::unique_ptr<RecentMeetingHistory> restarted() {
        defaults->sync();
        reopened = std::make_unique<UserDefaults>(defaults->filePath());
        return makeHistory(*reopened);
    }

    void addEvent(const QString& id) { calendar->createEvent(QJsonObject{{"event_id", id}, {"title", id}}); }
    void answer(const QString& id, int status) { calendar->setEventAnswer(id, {status, 0ms, false}); }
    dev::DevService& dev() { return env.dev.service(); }

    test::DevServiceApi env;
    dev::CalendarModule* calendar = nullptr;
    test::TempDefaults defaults;
    std::unique_ptr<UserDefaults> reopened;
    std::unique_ptr<RecentMeetingHistory> history;
    QList<RecordingSummary> removed;
};

TEST_F(RecentMeetingHistoryTest, AddUpdateAndTheStoredOrderSurviveARestart) {
    QSignalSpy changed(history.get(), &RecentMeetingHistory::changed);
    for (int i = 1; i <= 12; ++i) history->add(meetingSummary(QString("s%1").arg(i), QString("ev%1").arg(i)));
    history->add(meetingSummary("f1", "ev-f1", false));
    history->add(meetingSummary("s5", "ev5"));          // again: moves to the front
    history->add(meetingSummary("f2", "ev-f2", false));
    EXPECT_EQ(summaryIds(history->reviews()),
              QStringList({"f2", "s5", "f1", "s12", "s11", "s10", "s9", "s8", "s7", "s6", "s4", "s3", "s2", "s1"}));
    EXPECT_EQ(changed.count(), 15);

    RecordingSummary retried = meetingSummary("f1", "ev-f1");
    history->update(retried);
    EXPECT_EQ(history->reviews().value(2), retried);
    const QByteArray stored = defaults->data(RecentMeetingHistory::reviewsKey(kHistoryOwner)).value();
    history->update(meetingSummary("unknown", "ev"));
    EXPECT_EQ(defaults->data(RecentMeetingHistory::reviewsKey(kHistoryOwner)), stored);
    EXPECT_EQ(history->reviews().size(), 14); // the list in memory is not cut

    // Stored: the one needing attention first, then the ten newest saved ones.
    const auto again = restarted();
    EXPECT_EQ(summaryIds(again->reviews()), QStringList({"f2", "s5", "f1", "s12", "s11", "s10", "s9", "s8", "s7", "s6", "s4"}));
    EXPECT_EQ(again->reviews().value(2), retried);
    // The owner's identifier stays one settings key.
    EXPECT_TRUE(reopened->contains("pemmo.reviews.user/1"));
}

TEST_F(RecentMeetingHistoryTest, LoadingOwners) {
    history->add(meetingSummary("a", "ev-a"));
    const QByteArray stored = defaults->data(RecentMeetingHistory::reviewsKey(kHistoryOwner)).value();

    history->load(kHistoryOwner); // the same owner: untouched
    EXPECT_EQ(summaryIds(history->reviews()), QStringList({"a"}));

    history->load(std::nullopt);
    EXPECT_TRUE(history->reviews().isEmpty());
    history->add(meetingSummary("b", "ev-b"));
    history->save();
    EXPECT_TRUE(history->reviews().isEmpty());
    EXPECT_EQ(defaults->data(RecentMeetingHistory::reviewsKey(kHistoryOwner)), stored);

    history->load(QStringLiteral("other"));
    EXPECT_TRUE(history->reviews().isEmpty());
    history->load(kHistoryOwner);
    EXPECT_EQ(summaryIds(history->reviews()), QStringList({"a"}));

    // One unreadable entry leaves the list empty, and the stored data as it was.
    const QByteArray broken = R"([{"id":"x","eventId":"e","durationSeconds":1,"utteranceCount":0}])";
    defaults->set(RecentMeetingHistory::reviewsKey("broken"), broken);
    history->load(QStringLiteral("broken"));
    EXPECT_TRUE(history->reviews().isEmpty());
    EXPECT_EQ(defaults->data(RecentMeetingHistory::reviewsKey("broken")), broken);
}

TEST_F(RecentMeetingHistoryTest, OnlyTheServicesGoneAnswersRemoveSavedMeetings) {
    for (const char* id : {"ev-404", "ev-410", "ev-500", "ev-late", "ev-ok", "team/sync?x=1"}) addEvent(id);
    answer("ev-404", 404);
    answer("ev-410", 410);
    answer("ev-500", 500);
    calendar->setEventAnswer("ev-late", {0, 3s, false});
    history->checkTimeout = 300ms;
    for (const char* id : {"ev-404", "ev-410", "ev-500", "ev-late", "ev-ok", "team/sync?x=1"}) history->add(meetingSummary(id, id));
    history->add(meetingSummary("twin", "ev-404"));
    history->add(meetingSummary("no-event", ""));

    test::runTask(history->refreshAvailability());
    EXPECT_EQ(summaryIds(history->reviews()), QStringList({"no-event", "team/sync?x=1", "ev-ok", "ev-late", "ev-500"}));
    EXPECT_EQ(summaryIds(removed), QStringList({"twin", "ev-410", "ev-404"}));
    EXPECT_EQ(history->unavailableEventIDs(), QSet<QString>({"ev-404", "ev-410"}));
    EXPECT_EQ(defaults->stringList(RecentMeetingHistory::removedKey(kHistoryOwner)), QStringList({"ev-404", "ev-410"}));
    // One request per distinct event; an identifier with "/" and "?" stays one path segment.
    EXPECT_EQ(dev().requestCount("GET", kHistoryEventRoute), 6);
    const auto escaped = dev().requests("GET", kHistoryEventRoute);
    EXPECT_TRUE(std::any_of(escaped.begin(), escaped.end(), [](const dev::Request& r) {
        return r.encodedPath == "/calendar/events/team%2Fsync%3Fx%3D1";
    }));

    // Hidden for good: after a restart, and for a later saved meeting of the same event.
    const auto again = restarted();
    EXPECT_EQ(summaryIds(again->reviews()), QStringList({"no-event", "team/sync?x=1", "ev-ok", "ev-late", "ev-500"}));
    again->add(meetingSummary("late-copy", "ev-404"));
    EXPECT_EQ(again->reviews().size(), 5);
}

TEST_F(RecentMeetingHistoryTest, AMeetingNeedingAttentionOutlivesItsEvent) {
    addEvent("ev-gone");
    answer("ev-gone", 404);
    history->add(meetingSummary("saved", "ev-gone"));
    history->add(meetingSummary("failed", "ev-gone", false));

    test::runTask(history->refreshAvailability());
    EXPECT_EQ(summaryIds(history->reviews()), QStringList({"failed"}));
    EXPECT_EQ(summaryIds(removed), QStringList({"saved"}));
    EXPECT_FALSE(history->unavailableEventIDs().contains("ev-gone"));
    EXPECT_EQ(summaryIds(restarted()->reviews()), QStringList({"failed"}));

    // Once saved, the next refresh lets it go and hides the event.
    history->update(meetingSummary("failed", "ev-gone"));
    test::runTask(history->refreshAvailability());
    EXPECT_TRUE(history->reviews().isEmpty());
    EXPECT_EQ(summaryIds(removed), QStringList({"saved", "failed"}));
    EXPECT_TRUE(history->unavailableEventIDs().contains("ev-gone"));

    // A recording for a hidden event that still needs attention is taken in, also after a restart.
    history->add(meetingSummary("retry", "ev-gone", false));
    EXPECT_EQ(summaryIds(history->reviews()), QStringList({"retry"}));
    EXPECT_EQ(summaryIds(restarted()->reviews()), QStringList({"retry"}));
}

TEST_F(RecentMeetingHistoryTest, ChecksRunInBatchesOfFourAndASecondCallerJoins) {
    for (int i = 1; i <= 9; ++i) {
        const QString id = QString("ev%1").arg(i);
        addEvent(id);
        calendar->setEventAnswer(id, {404, 0ms, true});
        history->add(meetingSummary(QString("s%1").arg(i), id));
    }
    bool firstDone = false, secondDone = false;
    const auto track = [](QCoro::Task<void> task, bool* done) -> QCoro::Task<void> {
        co_await std::move(task);
        *done = true;
    };
    auto first = track(history->refreshAvailability(), &firstDone);
    auto second = track(history->refreshAvailability(), &secondDone);
    EXPECT_TRUE(history->isRefreshing());

    for (const auto& [held, expected] : {std::pair{4, 4}, std::pair{4, 8}, std::pair{1, 9}}) {
        ASSERT_TRUE(test::waitUntil([&] { return calendar->heldEventRequests() == held; }));
        // Nothing of the next batch goes out while this one is held.
        test::roundTrip(*env.api);
        EXPECT_EQ(dev().requestCount("GET", kHistoryEventRoute), expected);
        EXPECT_FALSE(firstDone || secondDone);
        calendar->releaseHeldEvents();
    }
    ASSERT_TRUE(test::waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_FALSE(history->isRefreshing());
    EXPECT_EQ(dev().requestCount("GET", kHistoryEventRoute), 9);
    EXPECT_TRUE(history->reviews().isEmpty());
    // Sorted, batch by batch.
    QStringList order;
    for (const dev::Request& r : dev().requests("GET", kHistoryEventRoute)) order.append(r.param("id"));
    EXPECT_EQ(order.mid(0, 4), QStringList({"ev1", "ev2", "ev3", "ev4"}));
    EXPECT_EQ(order.mid(8), QStringList({"ev9"}));
}

TEST_F(RecentMeetingHistoryTest, AChangeOfOwnerDuringABatchAppliesNothing) {
    auto other = makeHistory(*defaults);
    other->load(QStringLiteral("other"));
    other->add(meetingSummary("theirs", "ev1"));

    for (int i = 1; i <= 5; ++i) {
        const QString id = QString("ev%1").arg(i);
        addEvent(id);
        calendar->setEventAnswer(id, {404, 0ms, true});
        history->add(meetingSummary(QString("s%1").arg(i), id));
    }
    const QByteArray stored = defaults->data(RecentMeetingHistory::reviewsKey(kHistoryOwner)).value();
    bool done = false;
    auto refresh = [](RecentMeetingHistory& h, bool* flag) -> QCoro::Task<void> {
        co_await h.refreshAvailability();
        *flag = true;
    }(*history, &done);
    ASSERT_TRUE(test::waitUntil([&] { return calendar->heldEventRequests() == 4; }));

    history->load(QStringLiteral("other"));
    EXPECT_FALSE(history->isRefreshing());
    calendar->releaseHeldEvents();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    test::roundTrip(*env.api);

    EXPECT_EQ(dev().requestCount("GET", kHistoryEventRoute), 4);
    EXPECT_EQ(summaryIds(history->reviews()), QStringList({"theirs"}));
    EXPECT_TRUE(history->unavailableEventIDs().isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(defaults->data(RecentMeetingHistory::reviewsKey(kHistoryOwner)), stored);
    EXPECT_TRUE(defaults->stringList(RecentMeetingHistory::removedKey(kHistoryOwner)).isEmpty());
}

} // namespace
} // namespace pemmo
