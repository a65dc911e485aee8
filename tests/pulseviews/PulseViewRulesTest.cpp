// What the feed and work views decide, without pixels: card visibility, snooze targets, the feed's
// sections while a topic is held, the work list's derived lists and row texts, bulk replies, the
// proposal's recipient, titles, parameter texts and revisions, the detail's disabled rules and
// the promise's parameters and copy check.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "foundation/L10n.h"
#include "pulse/views/PulseCard.h"
#include "pulse/views/PulseFeedView.h"
#include "pulse/views/PulseNativeDetail.h"
#include "pulse/views/PulseNativePromise.h"
#include "pulse/views/PulseNativeProposal.h"
#include "pulse/views/PulseNativeWorkspace.h"
#include "ui/PemmoConfirm.h"

namespace pemmo {
namespace {

JSONValue rulesJSON(const char* text) {
    const auto value = parseJSON(QByteArray(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

PulseWork rulesWork(const char* text) {
    const auto item = PulseWork::fromJson(rulesJSON(text));
    EXPECT_TRUE(item) << text;
    return item.value_or(PulseWork());
}

QStringList ids(const QList<PulseWork>& items) {
    QStringList out;
    for (const PulseWork& item : items) out << item.id;
    return out;
}

class PulseViewRulesTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::setLanguage(QStringLiteral("en")); }
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(10, 0), QTimeZone::utc());
};

TEST_F(PulseViewRulesTest, CardVisibility) {
    struct Case {
        QRectF frame;
        qreal viewport;
        bool visible;
    };
    const Case cases[] = {
        {{0, 0, 300, 100}, 0, false},       // before the first measurement
        {{0, 0, 300, 0}, 400, false},       // no frame yet
        {{0, 0, 300, 100}, 400, true},
        {{0, 350, 300, 100}, 400, true},    // exactly half below the bottom edge
        {{0, 351, 300, 100}, 400, false},
        {{0, -50, 300, 100}, 400, true},    // half above the top edge
        {{0, -51, 300, 100}, 400, false},
        {{0, -300, 300, 600}, 400, true},   // taller than the viewport: covers 300 of 400
        {{0, -401, 300, 600}, 400, false},  // covers 199
        {{0, 200, 300, 600}, 400, true},    // covers exactly half the viewport
        {{0, 500, 300, 100}, 400, false},   // below the viewport
    };
    for (const Case& c : cases)
        EXPECT_EQ(pulseCardIsVisible(c.frame, c.viewport), c.visible)
            << c.frame.y() << "+" << c.frame.height() << " in " << c.viewport;
}

TEST_F(PulseViewRulesTest, SnoozeTargets) {
    const QTimeZone utc = QTimeZone::utc();
    auto at = [&](int h, int m) { return QDateTime(QDate(2026, 3, 10), QTime(h, m), utc); };
    EXPECT_EQ(pulseSnoozeTarget("hour", at(10, 0), utc), at(11, 0));
    EXPECT_EQ(pulseSnoozeTarget("afternoon", at(13, 59), utc), at(15, 0));
    EXPECT_EQ(pulseSnoozeTarget("afternoon", at(14, 0), utc), at(17, 0)) << "from 14:00 the afternoon is 3 hours";
    EXPECT_EQ(pulseSnoozeTarget("tomorrow", at(22, 30), utc), QDateTime(QDate(2026, 3, 11), QTime(9, 0), utc));
}

TEST_F(PulseViewRulesTest, SectionsWhileATopicIsHeld) {
    auto topic = [](const char* id, const char* horizon, const char* status) {
        PulseTopic t;
        t.id = id;
        t.title = t.headline = id;
        t.horizon = horizon;
        t.status = status;
        return t;
    };
    const QList<PulseTopic> topics{topic("a", "now", "new"),       topic("b", "today", "done"),
                                   topic("c", "today", "dismissed"), topic("d", "someday", "seen"),
                                   topic("e", "someday", "snoozed"), topic("f", "soon", "seen")};
    auto shape = [](const QList<PulseSection>& sections) {
        QStringList out;
        for (const PulseSection& s : sections) {
            QStringList members;
            for (const PulseTopic& t : s.topics) members << t.id;
            out << s.horizon + u'=' + members.join(u',');
        }
        return out.join(u' ');
    };
    // The held topic keeps its place; the other handled one is gone.
    EXPECT_EQ(shape(PulseFeedView::sectionsHolding(topics, "b")), "now=a today=b soon=f");
    // A held topic of another horizon has no section, as in the service's own sections.
    EXPECT_EQ(shape(PulseFeedView::sectionsHolding(topics, "e")), "now=a soon=f");
    EXPECT_EQ(shape(PulseFeedView::sectionsHolding(topics, "none")), shape(pulseSections(topics)));
}

TEST_F(PulseViewRulesTest, WorkListDerivedLists) {
    QList<PulseWork> items;
    for (int i = 1; i <= 6; ++i)
        items << rulesWork(QStringLiteral(R"({"work_id": "d%1", "revision": "1", "title": "Decision %1", "kind": "proposal",
            "state": "needs_you", "status": "pending", "priority_rank": %1, "actions": ["approve", "dismiss"]})")
                               .arg(i).toUtf8().constData());
    items << rulesWork(R"({"work_id": "stale", "revision": "1", "title": "Old", "kind": "proposal", "state": "needs_you",
        "status": "pending", "stale_suggestion": true})");
    items << rulesWork(R"({"work_id": "broken", "revision": "1", "title": "Failed", "state": "needs_you", "status": "failed"})");
    items << rulesWork(R"({"work_id": "run", "revision": "1", "title": "Run", "state": "working", "status": "running"})");
    items << rulesWork(R"({"work_id": "news", "revision": "1", "title": "Update", "state": "waiting", "status": "done",
        "attention_bucket": "update"})");
    items << rulesWork(R"({"work_id": "old", "revision": "1", "title": "Done", "state": "handled", "status": "executed",
        "attention_bucket": "decision"})");

    using W = PulseNativeWorkspace;
    const QList<PulseWork> decisions = W::filteredItems(items, "needs_you", now);
    EXPECT_EQ(ids(decisions), (QStringList{"d1", "d2", "d3", "d4", "d5", "d6", "stale"})) << "stale last";
    EXPECT_EQ(ids(W::filteredItems(items, "problems", now)), QStringList{"broken"});
    EXPECT_EQ(ids(W::filteredItems(items, "activity", now)), (QStringList{"news", "run"})) << "waiting items first";
    EXPECT_EQ(ids(W::filteredItems(items, "handled", now)), QStringList{"old"}) << "by state, whatever the bucket";

    const QList<PulseWork> current = W::currentItems(decisions, "needs_you", false, now);
    EXPECT_EQ(current.size(), 6) << "the stale suggestion is held back";
    EXPECT_EQ(W::currentItems(decisions, "needs_you", true, now).size(), 7);
    EXPECT_EQ(W::currentItems(decisions, "activity", false, now).size(), 7) << "only the decisions hide stale items";

    EXPECT_EQ(ids(W::shownItems(current, false, false)), (QStringList{"d1", "d2", "d3", "d4", "d5"}));
    EXPECT_EQ(W::shownItems(current, true, false).size(), 6);
    EXPECT_EQ(W::shownItems(current, false, true).size(), 6) << "select mode shows everything";
    EXPECT_EQ(W::shownItems(current.mid(0, 5), false, false).size(), 5);

    EXPECT_EQ(W::headerTitle(false, 3), "Oru’s work");
    EXPECT_EQ(W::headerTitle(true, 1), "1 decision waiting");
    EXPECT_EQ(W::headerTitle(true, 4), "4 decisions waiting");
    EXPECT_EQ(W::headerTitle(true, 0), "No current decisions");
}

TEST_F(PulseViewRulesTest, WorkGroups) {
    const QList<PulseWork> shown{
        rulesWork(R"({"work_id": "a", "revision": "1", "title": "A", "group_id": "g", "group_label": "Acme follow-ups"})"),
        rulesWork(R"({"work_id": "b", "revision": "1", "title": "B", "entity_label": "Globex"})"),
        rulesWork(R"({"work_id": "c", "revision": "1", "title": "C", "group_id": "g"})"),
        rulesWork(R"({"work_id": "d", "revision": "1", "title": "D", "group_id": "h", "entity_label": "Hooli"})"),
    };
    const auto groups = PulseNativeWorkspace::groups(shown);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].id, "g");
    EXPECT_EQ(groups[0].label, "Acme follow-ups");
    EXPECT_EQ(ids(groups[0].items), (QStringList{"a", "c"})) << "a later member joins the first one's place";
    EXPECT_EQ(groups[1].id, "b") << "no group id: a group of its own, keyed by the item";
    EXPECT_EQ(groups[1].label, "Globex");
    EXPECT_EQ(groups[2].label, "Hooli") << "no group label: the first item's entity";
}

TEST_F(PulseViewRulesTest, RowSubtitles) {
    struct Case {
        const char* json;
        const char* subtitle;
    };
    const Case cases[] = {
        {R"({"work_id": "w", "revision": "1", "title": "T", "status": "running", "started_at": "2026-03-10T09:00:00Z"})",
         "Running · Started 1 h ago"},
        {R"({"work_id": "w", "revision": "1", "title": "T", "status": "running", "control_requested": "",
             "due_at": "2026-03-11", "started_at": "2026-03-10T09:00:00Z"})",
         "Your change applies at the next step · Due Tomorrow"},
        {R"({"work_id": "w", "revision": "1", "title": "T", "kind": "promise", "status": "review",
             "started_at": "2026-03-10T09:00:00Z"})",
         "Waiting for your review"},
        {R"({"work_id": "w", "revision": "1", "title": "T", "status": "waiting", "due_at": "not a day"})", "Waiting"},
    };
    for (const Case& c : cases) {
        const QString text = PulseNativeWorkspace::subtitle(rulesWork(c.json), now);
        EXPECT_EQ(text.toStdString(), std::string(c.subtitle)) << c.json;
    }
}

TEST_F(PulseViewRulesTest, BulkReplies) {
    using W = PulseNativeWorkspace;
    {
        const auto outcome = W::bulkResult("dismiss", rulesJSON(R"({"completed": 4})"));
        EXPECT_EQ(outcome.notice, "Dismissed: 4");
        EXPECT_TRUE(outcome.failures.isEmpty());
        EXPECT_TRUE(outcome.picked.isEmpty());
    }
    {
        const auto outcome = W::bulkResult("retry", rulesJSON(R"([1, 2])"));
        EXPECT_EQ(outcome.notice, "Runs started: 0") << "a reply that is not an object";
        EXPECT_TRUE(outcome.failures.isEmpty());
    }
    {
        const auto outcome = W::bulkResult("retry", rulesJSON(R"({"completed": "2", "results": [
            {"work_id": "a", "ok": "YES"},
            {"work_id": "b", "ok": 1},
            {"work_id": "c", "ok": "done", "error": "Out of credits"},
            {"work_id": "d", "ok": false, "error": "Out of credits"},
            {"ok": 0},
            "not an entry"]})"));
        EXPECT_EQ(outcome.notice, "Runs started: 2");
        ASSERT_EQ(outcome.failures.size(), 2);
        EXPECT_EQ(outcome.failures[0], (std::pair<QString, int>{"Out of credits", 2}));
        EXPECT_EQ(outcome.failures[1], (std::pair<QString, int>{"Pemmo could not complete this one", 2}));
        EXPECT_EQ(outcome.picked, (QSet<QString>{"c", "d"})) << "failures without an id cannot stay picked";
    }
}

TEST_F(PulseViewRulesTest, ProposalRecipientAndTitles) {
    using P = PulseNativeProposal;
    const PulseWork blanks = rulesWork(R"({"work_id": "p", "revision": "1", "title": "T", "kind": "proposal",
        "proposal": {"action_type": "send_rep_email", "params": {"to_name": "   ", "to": "  dana@acme.example "}}})");
    EXPECT_EQ(P::recipient(blanks), "dana@acme.example");
    EXPECT_EQ(P::approveTitle(blanks), "Send to dana@acme.example…");
    EXPECT_EQ(P::approvalConfirm(blanks).title, "Send this email to dana@acme.example?");

    const PulseWork contact = rulesWork(R"({"work_id": "p", "revision": "1", "title": "T", "entity_type": "contact",
        "entity_label": "Dana Ortiz ", "proposal": {"action_type": "send_rep_email", "params": {}}})");
    EXPECT_EQ(P::recipient(contact), "Dana Ortiz ") << "the entity label, untrimmed";

    const PulseWork company = rulesWork(R"({"work_id": "p", "revision": "1", "title": "T", "entity_type": "company",
        "entity_label": "Acme", "proposal": {"action_type": "send_rep_email"}})");
    EXPECT_FALSE(P::recipient(company));
    EXPECT_EQ(P::approveTitle(company), "Send email…");
    EXPECT_EQ(P::approvalConfirm(company).title, "Send this email?");

    const PulseWork task = rulesWork(R"({"work_id": "p", "revision": "1", "title": "T",
        "proposal": {"action_type": "create_task", "params": {"title": "Call", "priority": "high"}}})");
    EXPECT_EQ(P::approveTitle(task), "Create task…");
    EXPECT_EQ(P::editableKeys(task), (QStringList{"title", "description"}));
    EXPECT_EQ(P::otherParamKeys(task), QStringList{"priority"});

    const PulseWork other = rulesWork(R"({"work_id": "p", "revision": "1", "title": "T",
        "proposal": {"params": {"stage": "won", "amount": 5}}})");
    EXPECT_EQ(P::approveTitle(other), "Approve…");
    EXPECT_EQ(P::approvalConfirm(other).title, "Approve this step?");
    EXPECT_EQ(P::approvalConfirm(other).symbol, "checkmark");
    EXPECT_TRUE(P::editableKeys(other).isEmpty());
    EXPECT_EQ(P::otherParamKeys(other), (QStringList{"amount", "stage"}));
    EXPECT_FALSE(P::recipient(other)) << "only e-mail steps have a recipient";
}

TEST_F(PulseViewRulesTest, ParameterTexts) {
    struct Case {
        const char* key;
        const char* json;
        const char* text;
    };
    const Case cases[] = {
        {"due_date", R"("2026-03-10")", "Today"},
        {"due_date", R"("soonish")", "soonish"},
        {"start_time", R"("2026-03-12T15:30:00Z")", "Mar 12 · 3:30 PM"},
        {"priority", "true", "Yes"},
        {"priority", "false", "No"},
        {"value", "null", ""},
        {"value", "42", "42"},
        {"value", "2.5", "2.5"},
        {"attendees", R"(["Dana", null, "Sam"])", "Dana, Sam"},
        {"owner", R"({"name": "Dana", "email": "d@x"})", "Dana"},
        {"owner", R"({"email": "d@x"})", "d@x"},
        {"owner", R"({"team_size": 3, "region": "emea"})", "Region: emea\nTeam size: 3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PulseNativeProposal::paramValueText(c.key, rulesJSON(c.json), now).toStdString(), std::string(c.text))
            << c.key << " " << c.json;
    EXPECT_EQ(PulseNativeProposal::paramLabel("recipient_email"), "To");
    EXPECT_EQ(PulseNativeProposal::paramLabel("custom_field_x"), "Custom field x");
    EXPECT_EQ(PulseNativeProposal::fieldLabel("body"), "Message");
}

TEST_F(PulseViewRulesTest, RevisionKeepsWhatThePreviewLeavesOut) {
    const PulseWork email = rulesWork(R"({"work_id": "p", "revision": "1", "title": "T",
        "proposal": {"action_type": "send_rep_email", "params": {"subject": "Hi", "body": "Old"}}})");
    const PulseNativeProposal::Draft draft{{"subject", "My subject"}, {"body", "Old"}};
    // Only a new body: the subject the user sees stays, and so the approval carries both.
    const auto revised = PulseNativeProposal::revisedDraft(draft, rulesJSON(R"({"body": "New", "to": "x"})"), email);
    EXPECT_EQ(revised, (PulseNativeProposal::Draft{{"subject", "My subject"}, {"body", "New"}}));
    EXPECT_EQ(PulseNativeProposal::revisedDraft(draft, JSONValue(), email), draft) << "an empty preview changes nothing";
}

TEST_F(PulseViewRulesTest, DetailRules) {
    using D = PulseNativeDetail;
    const QString limit(2000, u'x');
    EXPECT_FALSE(D::sendDisabled(limit, false, false));
    EXPECT_TRUE(D::sendDisabled(limit + u'x', false, false));
    EXPECT_TRUE(D::sendDisabled(" \n\t ", false, false));
    EXPECT_TRUE(D::sendDisabled("go", true, false));
    EXPECT_TRUE(D::sendDisabled("go", false, true)) << "a queued change blocks direction";
    EXPECT_FALSE(D::saveDisabled(QString(120, u't'), limit, false));
    EXPECT_TRUE(D::saveDisabled(QString(121, u't'), "x", false));
    EXPECT_TRUE(D::saveDisabled("t", limit + u'x', false));
    EXPECT_TRUE(D::saveDisabled("  ", "x", false));
    EXPECT_TRUE(D::saveDisabled("t", "x", true));

    struct Step {
        const char* json;
        bool failed;
    };
    for (const Step& s : {Step{R"({"ok": "yEs"})", false}, Step{R"({"ok": true})", false}, Step{R"({"ok": 2})", false},
                          Step{R"({"ok": ""})", true}, Step{R"({"ok": "nope"})", true}, Step{R"({"ok": 0})", true},
                          Step{R"({"ok": false})", true}, Step{R"({})", false}, Step{R"({"ok": null})", false}})
        EXPECT_EQ(D::stepFailed(rulesJSON(s.json)), s.failed) << s.json;

    EXPECT_EQ(D::actNotice("pause", "running"), "Requested. The step in progress may finish first.");
    EXPECT_EQ(D::actNotice("pause", "paused"), "Saved.");
    EXPECT_EQ(D::actNotice("dismiss", "running"), "Dismissed. It is out of your queue and kept under Handled.");
    EXPECT_EQ(D::directionStatus(rulesJSON(R"({"applied_at": "x"})"), "handled"), "Applied");
    EXPECT_EQ(D::directionStatus(rulesJSON("{}"), "handled"), "Run ended before this direction could apply");
    EXPECT_EQ(D::directionStatus(rulesJSON("{}"), "working"), "Waiting for the next step");
}

TEST_F(PulseViewRulesTest, PromiseRules) {
    using P = PulseNativePromise;
    const PulseWork review = rulesWork(R"({"work_id": "p", "revision": "3", "title": "Send the deck", "kind": "promise",
        "status": "review", "due_at": null,
        "promise": {"evidence": {"party": "unknown", "suggested_due_date": "2026-03-12T23:30:00Z"}}})");
    EXPECT_EQ(P::initialParty(review), "");
    EXPECT_EQ(P::initialDueDay(review), QDate(2026, 3, 12)) << "a null due date falls back to the suggestion";

    const JSONObject theirs = P::submitParams(review, " the deck ", "theirs", QDate(2026, 3, 31));
    EXPECT_EQ(theirs.value("title"), JSONValue("Follow up on:  the deck "));
    EXPECT_EQ(theirs.value("party"), JSONValue("theirs"));
    EXPECT_EQ(theirs.value("due_date"), JSONValue("2026-03-31"));
    EXPECT_EQ(P::submitParams(review, " the deck ", "ours", std::nullopt).value("title"), JSONValue(" the deck "));

    const PulseWork done = rulesWork(R"({"work_id": "p", "revision": "3", "title": "T", "kind": "promise", "status": "open"})");
    const JSONObject reschedule = P::submitParams(done, "T", "ours", std::nullopt);
    EXPECT_EQ(reschedule.size(), 1);
    EXPECT_TRUE(reschedule.value("due_date").isNull());

    const JSONValue shown = rulesJSON(R"({"revision": "2", "subject": "S"})");
    EXPECT_TRUE(P::draftStillCurrent(rulesJSON(R"({"draft": {"revision": "2"}, "promise": {"revision": "3"}})"), shown, done));
    EXPECT_FALSE(P::draftStillCurrent(rulesJSON(R"({"draft": {"revision": "3"}, "promise": {"revision": "3"}})"), shown, done));
    EXPECT_FALSE(P::draftStillCurrent(rulesJSON(R"({"draft": {"revision": "2"}, "promise": {"revision": "4"}})"), shown, done));
    EXPECT_TRUE(P::draftStillCurrent(rulesJSON(R"({"promise": {"revision": "3"}})"), rulesJSON("{}"), done))
        << "two missing revisions are equal";
    EXPECT_EQ(P::copiedText(rulesJSON(R"({"body": "B"})")), "\n\nB");
}

} // namespace
} // namespace pemmo
