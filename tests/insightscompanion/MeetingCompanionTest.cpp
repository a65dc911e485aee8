// The meeting companion against the development service on a manual clock: prep and debrief
// loads with their polls and failures, next steps with their rollback, reset mid-load, and the
// meeting summary handed to the assistant.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSignalSpy>

#include "../insights/InsightsHarness.h"
#include "foundation/L10n.h"
#include "insights/CallAnalysis.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "records/CalendarEvent.h"

namespace pemmo {
namespace {

using test::InsightsHarness;
using namespace std::chrono_literals;

const QString kPrepPattern = QStringLiteral("/calendar/events/{id}/prep-brief");
const QString kDebriefPattern = QStringLiteral("/calendar/events/{id}/debrief");
const QString kStepPattern = QStringLiteral("/calendar/events/{id}/action-items/{item}");

QJsonObject companionItem(const QString& id, const QString& status) {
    return QJsonObject{{QStringLiteral("action_item_id"), id},
                       {QStringLiteral("description"), QString(QStringLiteral("Step ") + id)},
                       {QStringLiteral("status"), status}};
}

QJsonObject companionDebrief(const QString& notes = QStringLiteral("completed")) {
    return QJsonObject{
        {QStringLiteral("notes"), QJsonObject{{QStringLiteral("generation_status"), notes}}},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("followup"), false}}},
        {QStringLiteral("action_items"),
         QJsonArray{companionItem(QStringLiteral("a"), QStringLiteral("pending")),
                    companionItem(QStringLiteral("b"), QStringLiteral("completed"))}},
        {QStringLiteral("recording"), QJsonObject{{QStringLiteral("recording_id"), QStringLiteral("rec-1")}}},
    };
}

struct CompanionFixture {
    explicit CompanionFixture(QJsonObject seed) : h(std::move(seed)), companion(*h.api, *defaults, h.clock) {
        L10n::setLanguage(QStringLiteral("en"));
    }
    bool idle() const { return !companion.hasRequestsInFlight(); }
    void waitIdle() { EXPECT_TRUE(test::waitUntil([this] { return idle(); })); }
    void settle() { h.settle([this] { return idle(); }); }
    int count(const QString& method, const QString& pattern) { return h.dev->requestCount(method, pattern); }

    InsightsHarness h;
    test::TempDefaults defaults;
    MeetingCompanion companion;
};

TEST(MeetingCompanion, PrepRegeneratesAndPollsWhileGenerating) {
    CompanionFixture f(QJsonObject{});
    f.companion.loadPrep(QStringLiteral("e1"), true, false);
    EXPECT_TRUE(f.companion.prepLoading());
    f.waitIdle();
    ASSERT_TRUE(f.companion.prep());
    EXPECT_EQ(f.companion.prep()->status, u"generating");
    EXPECT_TRUE(f.companion.prepLoading());
    f.settle();
    EXPECT_EQ(f.count(QStringLiteral("POST"), kPrepPattern), 1);
    EXPECT_EQ(f.count(QStringLiteral("GET"), kPrepPattern), 3); // two "generating", then the brief
    EXPECT_EQ(f.h.dev->request(QStringLiteral("POST"), kPrepPattern)->body, QByteArrayLiteral("{}"));
    EXPECT_FALSE(f.companion.prepLoading());
    EXPECT_EQ(f.companion.prep()->status, u"completed");
    EXPECT_DOUBLE_EQ(f.h.seconds(), 12);

    // The brief of that event is shown: a plain load asks nothing; a forced one keeps it visible.
    f.companion.loadPrep(QStringLiteral("e1"), false, false);
    EXPECT_EQ(f.count(QStringLiteral("GET"), kPrepPattern), 3);
    f.companion.loadPrep(QStringLiteral("e1"), false, true);
    EXPECT_TRUE(f.companion.prep());
    f.waitIdle();
    EXPECT_EQ(f.count(QStringLiteral("GET"), kPrepPattern), 4);
    // Another event: the brief goes at once.
    f.companion.loadPrep(QStringLiteral("e2"), false, false);
    EXPECT_FALSE(f.companion.prep());
    f.waitIdle();
    EXPECT_EQ(f.companion.prep()->status, u"not_generated");
}

TEST(MeetingCompanion, PrepGivesUpAfterThirtyGeneratingAnswers) {
    CompanionFixture f(QJsonObject{{QStringLiteral("generating_polls"), 100}});
    f.companion.loadPrep(QStringLiteral("e1"), true, false);
    f.settle();
    EXPECT_EQ(f.count(QStringLiteral("POST"), kPrepPattern) + f.count(QStringLiteral("GET"), kPrepPattern), 30);
    EXPECT_DOUBLE_EQ(f.h.seconds(), 116);
    EXPECT_EQ(f.companion.prepError(), QStringLiteral("Your brief is still being prepared. Refresh shortly."));
    EXPECT_EQ(f.companion.prep()->status, u"generating");
    EXPECT_FALSE(f.companion.prepLoading());
}

TEST(MeetingCompanion, DebriefRefusedThenAvailableAgain) {
    CompanionFixture f(QJsonObject{{QStringLiteral("debriefs"), QJsonObject{{QStringLiteral("e1"), companionDebrief()}}}});
    f.h.dev->injectFault(QStringLiteral("GET"), kDebriefPattern, dev::Fault::status(403));
    f.companion.loadDebrief(QStringLiteral("e1"), false);
    f.waitIdle();
    EXPECT_FALSE(f.companion.debriefAvailable());
    EXPECT_EQ(f.companion.debriefError(),
              QStringLiteral("Open the meeting in Pemmo to see the review available to your workspace."));
    EXPECT_FALSE(f.companion.debriefLoading());
    f.companion.loadDebrief(QStringLiteral("e1"), false);
    EXPECT_TRUE(f.companion.debriefAvailable());
    EXPECT_FALSE(f.companion.debriefError());
    f.settle();
    ASSERT_TRUE(f.companion.debrief());
    EXPECT_EQ(f.companion.debrief()->actionCount, 1);
    // The debrief names its recording: the analysis is asked for it.
    EXPECT_EQ(f.companion.analysis().recordingId(), QStringLiteral("rec-1"));
}

TEST(MeetingCompanion, DebriefPollsWhileNotesAreWritten) {
    QJsonObject noNotes = companionDebrief();
    noNotes.remove(QStringLiteral("notes"));
    noNotes.remove(QStringLiteral("recording")); // no analysis polls to wait through
    CompanionFixture f(QJsonObject{{QStringLiteral("debriefs"), QJsonObject{{QStringLiteral("e1"), noNotes}}}});
    f.companion.loadDebrief(QStringLiteral("e1"), false);
    f.waitIdle();
    EXPECT_FALSE(f.companion.debriefLoading()); // shown while the polls go on
    EXPECT_EQ(f.companion.debrief()->generationStatusLabel(), u"Transcribing…");
    f.settle();
    EXPECT_EQ(f.count(QStringLiteral("GET"), kDebriefPattern), 15);
    EXPECT_DOUBLE_EQ(f.h.seconds(), 56);

    // A poll that finds the notes ready stops.
    f.h.dev->state().setValue({QStringLiteral("debriefs"), QStringLiteral("e2")}, companionDebrief(QStringLiteral("processing")));
    f.companion.loadDebrief(QStringLiteral("e2"), false);
    f.waitIdle();
    f.h.dev->state().setValue({QStringLiteral("debriefs"), QStringLiteral("e2")}, companionDebrief());
    f.settle();
    EXPECT_EQ(f.count(QStringLiteral("GET"), kDebriefPattern), 17);
    EXPECT_EQ(f.companion.debrief()->generationStatusLabel(), u"Ready");
}

TEST(MeetingCompanion, AnEmptySuccessKeepsWhatIsShown) {
    CompanionFixture f(QJsonObject{
        {QStringLiteral("debriefs"), QJsonObject{{QStringLiteral("e1"), companionDebrief()}}},
        {QStringLiteral("analyses"), QJsonObject{{QStringLiteral("rec-1"),
                                                  QJsonObject{{QStringLiteral("talk_time"),
                                                               QJsonObject{{QStringLiteral("interaction"),
                                                                            QJsonObject{{QStringLiteral("interruptions"), 1}}}}}}}}},
        {QStringLiteral("prep_briefs"), QJsonObject{{QStringLiteral("e1"), QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("completed")}}}}},
    });
    f.companion.loadDebrief(QStringLiteral("e1"), false);
    f.companion.loadPrep(QStringLiteral("e1"), false, false);
    f.settle();
    const DebriefPreview shown = *f.companion.debrief();
    ASSERT_EQ(f.companion.analysis().state().kind(), CallAnalysis::Kind::ready);

    f.h.dev->injectFault(QStringLiteral("GET"), kDebriefPattern, dev::Fault::reply(dev::Reply::text(QByteArray(), 200)));
    f.h.dev->injectFault(QStringLiteral("GET"), kPrepPattern, dev::Fault::reply(dev::Reply::text("[]", 200)));
    f.companion.loadDebrief(QStringLiteral("e1"), true);
    f.companion.loadPrep(QStringLiteral("e1"), false, true);
    f.settle();
    EXPECT_EQ(f.companion.debrief(), shown);
    EXPECT_EQ(f.companion.debriefError(), QStringLiteral("The review is not available yet. Refresh or open the meeting in Pemmo."));
    EXPECT_EQ(f.companion.analysis().state().kind(), CallAnalysis::Kind::ready);
    EXPECT_EQ(f.companion.prep()->status, u"completed");
    EXPECT_EQ(f.companion.prepError(), QStringLiteral("Could not load the prep brief. Try again or open the meeting in Pemmo."));
}

TEST(MeetingCompanion, NextStepsRollBackOnlyWhatIsStillShown) {
    CompanionFixture f(QJsonObject{{QStringLiteral("debriefs"), QJsonObject{{QStringLiteral("e1"), companionDebrief()}}}});
    f.companion.loadDebrief(QStringLiteral("e1"), false);
    f.settle();
    const auto itemA = f.companion.debrief()->actionItems[0];

    // Nothing to change: no request.
    f.companion.updateActionItem(itemA, false, QStringLiteral("e1"));
    f.companion.updateActionItem(itemA, true, QStringLiteral("other"));
    EXPECT_EQ(f.companion.debrief()->actionItems[0].status, u"pending");

    // A plain failure rolls back with the error text.
    f.h.dev->injectFault(QStringLiteral("PUT"), kStepPattern, dev::Fault::status(500));
    f.companion.updateActionItem(itemA, true, QStringLiteral("e1"));
    EXPECT_EQ(f.companion.debrief()->actionCount, 0);
    f.waitIdle();
    EXPECT_EQ(f.companion.debrief()->actionItems[0].status, u"pending");
    EXPECT_EQ(f.companion.debrief()->actionCount, 1);
    EXPECT_EQ(f.companion.debriefError(), QStringLiteral("Could not update that next step. Try again or open Pemmo."));

    // A slow failing completion, then the opposite toggle: the PUTs go in order, the failure
    // rolls nothing back, and the service ends with the user's last choice.
    f.h.dev->injectFault(QStringLiteral("PUT"), kStepPattern, dev::Fault::status(500).after(300ms));
    f.companion.updateActionItem(itemA, true, QStringLiteral("e1"));
    f.companion.updateActionItem(f.companion.debrief()->actionItems[0], false, QStringLiteral("e1"));
    EXPECT_EQ(f.count(QStringLiteral("PUT"), kStepPattern), 1); // the second waits for the first
    f.waitIdle();
    EXPECT_EQ(f.count(QStringLiteral("PUT"), kStepPattern), 3);
    EXPECT_EQ(f.h.dev->requests(QStringLiteral("PUT"), kStepPattern).last().jsonObject().value(QStringLiteral("status")),
              QStringLiteral("pending"));
    EXPECT_EQ(f.companion.debrief()->actionItems[0].status, u"pending");
    EXPECT_EQ(f.companion.debrief()->actionCount, 1);

    // After a reload the old request's failure changes nothing.
    f.h.dev->injectFault(QStringLiteral("PUT"), kStepPattern, dev::Fault::status(500).after(300ms));
    f.companion.updateActionItem(itemA, true, QStringLiteral("e1"));
    f.companion.loadDebrief(QStringLiteral("e1"), true);
    f.settle();
    EXPECT_FALSE(f.companion.debriefError());
    EXPECT_EQ(f.companion.debrief()->actionCount, 1);
}

TEST(MeetingCompanion, ResetMidLoadDropsLateAnswers) {
    CompanionFixture f(QJsonObject{{QStringLiteral("debriefs"), QJsonObject{{QStringLiteral("e1"), companionDebrief()}}}});
    const int debrief = f.h.dev->injectFault(QStringLiteral("GET"), kDebriefPattern, dev::Fault::hold());
    const int prep = f.h.dev->injectFault(QStringLiteral("GET"), kPrepPattern, dev::Fault::hold());
    f.companion.loadDebrief(QStringLiteral("e1"), false);
    f.companion.loadPrep(QStringLiteral("e1"), false, false);
    ASSERT_TRUE(test::waitUntil([&] { return f.h.dev->heldReplies(debrief) == 1 && f.h.dev->heldReplies(prep) == 1; }));
    QSignalSpy spy(&f.companion, &MeetingCompanion::changed);
    f.companion.reset();
    // The answers arrive after the reset.
    f.h.dev->release(debrief);
    f.h.dev->release(prep);
    test::roundTrip(*f.h.api);
    f.settle();
    EXPECT_FALSE(f.companion.prepEventId());
    EXPECT_FALSE(f.companion.prep());
    EXPECT_FALSE(f.companion.prepLoading());
    EXPECT_FALSE(f.companion.debriefEventId());
    EXPECT_FALSE(f.companion.debrief());
    EXPECT_FALSE(f.companion.debriefLoading());
    EXPECT_TRUE(f.companion.debriefAvailable());
    EXPECT_FALSE(f.companion.debriefError());
    EXPECT_FALSE(f.companion.analysis().eventId());
    EXPECT_GE(spy.count(), 1);
}

TEST(MeetingCompanion, EventContext) {
    L10n::setLanguage(QStringLiteral("en"));
    CalendarEvent event;
    event.eventId = QStringLiteral("e1");
    event.title = QStringLiteral("Discovery");
    event.startTime = QDateTime(QDate(2025, 1, 7), QTime(15, 0, 0, 250), Qt::UTC);
    Attendee named, mailOnly, emptyMail, nobody;
    named.name = QStringLiteral("Ada");
    named.email = QStringLiteral("ada@x.com");
    mailOnly.name = QString();
    mailOnly.email = QStringLiteral("bo@x.com");
    emptyMail.email = QString();
    event.attendees = QList<Attendee>{named, mailOnly, emptyMail, nobody};
    event.description = QString(2000, u'd');
    const JSONValue crm = JSONValue::object({{QStringLiteral("deal"), QStringLiteral("Acme")}});

    const JSONValue::Object context = MeetingCompanion::eventContext(event, crm);
    EXPECT_EQ(context.value(QStringLiteral("event_id")), JSONValue("e1"));
    EXPECT_EQ(context.value(QStringLiteral("event_type")), JSONValue("meeting"));
    EXPECT_EQ(context.value(QStringLiteral("upcoming")), JSONValue(true));
    EXPECT_EQ(context.value(QStringLiteral("past")), JSONValue(false));
    EXPECT_EQ(context.value(QStringLiteral("starts_at")), JSONValue("2025-01-07T15:00:00Z"));
    EXPECT_EQ(context.value(QStringLiteral("attendees")), JSONValue::array({"Ada", "bo@x.com", "", "Guest"}));
    EXPECT_EQ(context.value(QStringLiteral("transcript_available")), JSONValue(false));
    EXPECT_EQ(context.value(QStringLiteral("crm")), crm);
    EXPECT_EQ(context.value(QStringLiteral("description")).stringValue()->size(), 1500);

    event.description = QString();
    event.attendees.reset();
    const JSONValue::Object bare = MeetingCompanion::eventContext(event, JSONValue());
    EXPECT_FALSE(bare.contains(QStringLiteral("description")));
    EXPECT_TRUE(bare.contains(QStringLiteral("crm")));
    EXPECT_EQ(bare.value(QStringLiteral("attendees")), JSONValue(JSONValue::Array()));
}

} // namespace
} // namespace pemmo
