// The feed's topic reader and list rules, and the work item's readings and order.
#include <gtest/gtest.h>

#include <QTimeZone>
#include <algorithm>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "pulse/PulseTopic.h"
#include "pulse/PulseWork.h"

namespace pemmo {
namespace {

JSONValue json(const char* text) {
    auto value = parseJSON(QByteArray(text));
    if (!value) ADD_FAILURE() << "bad fixture " << text;
    return value.value_or(JSONValue());
}

PulseTopic topicFrom(const char* text) {
    auto topic = PulseTopic::fromJson(json(text));
    if (!topic) ADD_FAILURE() << "unreadable " << text;
    return topic.value_or(PulseTopic());
}

PulseTopic topic(const QString& id, const QString& horizon, const QString& status) {
    PulseTopic t;
    t.id = id;
    t.title = id;
    t.horizon = horizon;
    t.status = status;
    return t;
}

class PulseModelTest : public ::testing::Test {
protected:
    PulseModelTest() { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(PulseModelTest, UnreadableTopicsGiveNothing) {
    for (const char* text : {R"([])", R"({})", R"("x")", R"({"id":"a","title":"T"})", R"({"topic_id":"","title":"T"})",
                             R"({"topic_id":7,"title":"T"})", R"({"topic_id":"a","title":""})", R"({"topic_id":"a"})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PulseTopic::fromJson(json(text)));
    }
}

TEST_F(PulseModelTest, ReadsATopicLoosely) {
    const PulseTopic minimal = topicFrom(R"({"topic_id":"a","title":"T","headline":"","nudge":"","version":true})");
    EXPECT_EQ(minimal.kind, "topic");
    EXPECT_EQ(minimal.headline, "");
    EXPECT_EQ(minimal.note, "");
    EXPECT_FALSE(minimal.nudge);
    EXPECT_EQ(minimal.horizon, "later");
    EXPECT_EQ(minimal.status, "new");
    EXPECT_EQ(minimal.version, 1);
    EXPECT_EQ(topicFrom(R"({"topic_id":"a","title":"T"})").headline, "T");

    const PulseTopic full = topicFrom(R"({"topic_id":"a","title":"T","version":"7","horizon":"tomorrow",
        "anchor_at":"2026-01-05T10:00:00Z",
        "evidence":[{"label":"One","detail":"","url":""},"skip",{"label":""},{"label":"Two","detail":"d"}],
        "actions":[{"id":"open","url":null},{"id":"open","url":"/later"},{"id":"ask"}],
        "ask_prompt":"Top?","entity":{"label":""}})");
    EXPECT_EQ(full.version, 7);
    EXPECT_EQ(full.horizon, "tomorrow");
    EXPECT_EQ(full.anchorAt, QDateTime(QDate(2026, 1, 5), QTime(10, 0), Qt::UTC));
    ASSERT_EQ(full.evidence.size(), 2);
    EXPECT_EQ(full.evidence[0], (PulseTopic::Evidence{"One", std::nullopt, QString("")}));
    EXPECT_EQ(full.evidence[1], (PulseTopic::Evidence{"Two", QString("d"), std::nullopt}));
    EXPECT_FALSE(full.openURL) << "the first open action decides, even without a link";
    EXPECT_EQ(full.askPrompt, "Top?");
    EXPECT_FALSE(full.entityLabel);

    const PulseTopic linked = topicFrom(R"({"topic_id":"a","title":"T","version":1e30,"entity":"Acme",
        "actions":[{"id":"ask","prompt":"Why?"},{"id":"open","url":"/x"}],"ask_prompt":"Top?"})");
    EXPECT_EQ(linked.openURL, "/x");
    EXPECT_EQ(linked.askPrompt, "Why?");
    EXPECT_FALSE(linked.entityLabel);
    EXPECT_EQ(linked.version, 1);
    EXPECT_EQ(topicFrom(R"({"topic_id":"a","title":"T","entity":{"label":"Acme"}})").entityLabel, "Acme");
}

TEST_F(PulseModelTest, KindsAndSectionLabels) {
    const std::vector<std::tuple<const char*, const char*, const char*>> kinds{
        {"meeting_prep", "calendar.badge.clock", "Meeting ahead"}, {"signals", "waveform.path", "Signals"},
        {"leads", "tray.and.arrow.down", "Inbound"},               {"Leads", "sparkles", "Topic"},
        {"topic", "sparkles", "Topic"}};
    for (const auto& [kind, symbol, label] : kinds) {
        PulseTopic t = topic("a", "now", "new");
        t.kind = kind;
        EXPECT_EQ(t.kindSymbol(), symbol) << kind;
        EXPECT_EQ(t.kindLabel(), label) << kind;
    }
    EXPECT_EQ(PulseSection::label("soon"), "Soon");
    EXPECT_EQ(PulseSection::label("tomorrow"), "Later");
}

TEST_F(PulseModelTest, ListsSectionsAndState) {
    const QList<PulseTopic> topics{topic("t1", "today", "seen"), topic("x", "tomorrow", "new"), topic("d", "now", "done"),
                                   topic("l", "later", "seen"),  topic("n1", "now", "new"),     topic("t2", "today", "new")};
    QStringList ids;
    for (const PulseTopic& t : pulseHandledTopics(topics)) ids << t.id;
    EXPECT_EQ(ids, QStringList{"d"});
    ASSERT_EQ(pulseNowTopics(topics).size(), 1);

    // A horizon outside the four belongs to no section.
    const QList<PulseSection> sections = pulseSections(topics);
    QStringList layout;
    for (const PulseSection& s : sections) {
        QStringList members;
        for (const PulseTopic& t : s.topics) members << t.id;
        layout << s.horizon + ":" + members.join(',');
    }
    EXPECT_EQ(layout, (QStringList{"now:n1", "today:t1,t2", "later:l"}));

    struct Case {
        QList<PulseTopic> topics;
        PulseState state;
    };
    const std::vector<Case> cases{
        {{}, PulseState::quiet},
        {{topic("a", "now", "done")}, PulseState::quiet},
        {{topic("a", "today", "seen")}, PulseState::calm},
        {{topic("a", "today", "seen"), topic("b", "soon", "new")}, PulseState::news},
        {{topic("a", "today", "new"), topic("b", "now", "seen")}, PulseState::attention},
        {{topic("a", "tomorrow", "new")}, PulseState::news},
    };
    for (const Case& c : cases) EXPECT_EQ(derivedPulseState(c.topics), c.state) << c.topics.size();
}

// ---- Work items ---------------------------------------------------------------------------------

PulseWork work(const char* text) {
    auto item = PulseWork::fromJson(json(text));
    if (!item) ADD_FAILURE() << "unreadable " << text;
    return item.value_or(PulseWork());
}

const QDateTime kNow(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

TEST_F(PulseModelTest, ReadsWorkItems) {
    for (const char* text : {R"({"work_id":"","revision":"1","title":"T"})", R"({"work_id":"w","revision":1,"title":"T"})",
                             R"({"work_id":"w","revision":"1"})", R"({"work_id":"w","revision":"","title":"T"})", R"([])"}) {
        EXPECT_FALSE(PulseWork::fromJson(json(text))) << text;
    }
    const PulseWork item = work(R"({"work_id":"w","revision":"1","title":"","kind":3,
        "actions":["approve",2,"reject"],"proposals":[{"work_id":"p","revision":"1","title":"P"},{"work_id":"q"}]})");
    EXPECT_EQ(item.kind, "agent");
    EXPECT_EQ(item.state, "waiting");
    EXPECT_EQ(item.status, "waiting");
    EXPECT_EQ(item.actions(), (QStringList{"approve", "reject"}));
    ASSERT_EQ(item.proposals().size(), 1);
    EXPECT_EQ(item.proposals()[0].id, "p");
}

TEST_F(PulseModelTest, LabelsOfAnItem) {
    EXPECT_EQ(work(R"({"work_id":"w","revision":"1","title":"","entity_type":"meeting"})").entityLabel(), "Meeting");
    EXPECT_EQ(work(R"({"work_id":"w","revision":"1","title":"","entity_type":"Meeting"})").entityLabel(), "");
    EXPECT_EQ(work(R"({"work_id":"w","revision":"1","title":"","entity_label":"Acme","entity_type":"meeting"})").entityLabel(), "Acme");
    EXPECT_EQ(work(R"({"work_id":"w","revision":"1","title":"","retry_credits":"2"})").runAgainLabel(), "Run again · 2 credits");
    EXPECT_EQ(work(R"({"work_id":"w","revision":"1","title":"","retry_credits":null})").runAgainLabel(), "Run again");
    EXPECT_EQ(work(R"({"work_id":"w","revision":"1","title":"","kind":"proposal","retry_credits":2})").runAgainLabel(),
              "Retry failed step");
}

TEST_F(PulseModelTest, AttentionBuckets) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"("state":"handled","attention_bucket":"decision")", "history"},
        {R"("state":"needs_you","attention_bucket":"")", ""},
        {R"("state":"needs_you","status":"failed")", "health"},
        {R"("state":"working","status":"completed_with_errors")", "health"},
        {R"("state":"needs_you","kind":"promise")", "commitment"},
        {R"("state":"needs_you","kind":"promise","status":"review")", "decision"},
        {R"("state":"needs_you","kind":"proposal")", "decision"},
        {R"("state":"working")", "working"},
        {R"("state":"paused")", "waiting"},
    };
    for (const auto& [members, bucket] : cases) {
        const QByteArray text = QByteArray(R"({"work_id":"w","revision":"1","title":"",)") + members + "}";
        EXPECT_EQ(work(text.constData()).attentionBucket(), bucket) << members;
    }
}

TEST_F(PulseModelTest, Staleness) {
    const QString fourteenDays = (kNow.addDays(-14)).toString(Qt::ISODate);
    const QString oneSecondMore = (kNow.addDays(-14).addSecs(-1)).toString(Qt::ISODate);
    const QString twentyDays = (kNow.addDays(-20)).toString(Qt::ISODate);
    const QString pending = R"("kind":"proposal","status":"pending",)";
    const std::vector<std::pair<QString, bool>> cases{
        {pending + R"("stale_suggestion":"TRUE","updated_at":"2026-01-15T11:00:00Z")", true},
        {pending + R"("stale_suggestion":false,"updated_at":")" + twentyDays + "\"", false},
        {pending + R"("updated_at":")" + fourteenDays + "\"", false},
        {pending + R"("updated_at":")" + oneSecondMore + "\"", true},
        {pending + R"("updated_at":"soon","started_at":")" + twentyDays + "\"", true},
        {pending + R"("stale_suggestion":null)", false},
        {R"("kind":"promise","status":"review","started_at":")" + twentyDays + "\"", true},
        {R"("kind":"agent","status":"waiting_approval","updated_at":")" + twentyDays + "\"", false},
        {R"("kind":"proposal","status":"running","updated_at":")" + twentyDays + "\"", false},
        {R"("kind":"proposal","status":"pending","state":"handled","stale_suggestion":true)", false},
    };
    for (const auto& [members, stale] : cases) {
        const QString text = R"({"work_id":"w","revision":"1","title":"",)" + members + "}";
        EXPECT_EQ(work(text.toUtf8().constData()).isStale(kNow), stale) << members.toStdString();
    }
}

TEST_F(PulseModelTest, RecommendationAndTexts) {
    const QTimeZone zone("Europe/Berlin");
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"("recommendation_reason":"Dana asked","status":"waiting_input")", "Dana asked"},
        {R"("recommendation_reason":"","status":"waiting_input")", "Oru needs your answer to continue"},
        {R"("due_at":"2026-01-14")", "Overdue commitment"},
        {R"("due_at":"2026-01-15")", "Due today"},
        {R"("kind":"promise","due_at":"2026-01-15T23:30:00Z")", "Confirm the owner and date"}, // the 16th in Berlin
        {R"("kind":"proposal","due_at":"2026-01-16")", "Review the proposed next step"},
    };
    for (const auto& [members, text] : cases) {
        const QByteArray body = QByteArray(R"({"work_id":"w","revision":"1","title":"",)") + members + "}";
        EXPECT_EQ(work(body.constData()).recommendation(kNow, zone), text) << members;
    }

    const std::vector<std::pair<const char*, const char*>> statuses{
        {"waiting_approval", "Waiting for your approval"}, {"auto_executed", "Done"}, {"canceled", "Stopped"},
        {"in-progress", "In progress"}, {"needs_attention", "Needs attention"}, {"re-run_soon", "Re run soon"},
        {"", ""}, {"Failed", "Failed"}};
    for (const auto& [status, text] : statuses) EXPECT_EQ(PulseWork::statusText(status), text) << status;
    EXPECT_EQ(PulseWork::bucketLabel("needs_you"), "Needs you");
    EXPECT_EQ(PulseWork::bucketLabel("other"), "Waiting");
}

// A dozen items mixing every criterion of the order, some of which the one-rank case used to tie
// in cycles.
QList<PulseWork> mixedQueue() {
    const char* members[] = {
        R"("work_id":"a","priority_rank":2)",
        R"("work_id":"b","due_at":"2026-01-10")",
        R"("work_id":"c","priority_rank":1,"due_at":"2026-01-20")",
        R"("work_id":"d","status":"waiting_input")",
        R"("work_id":"e","started_at":"2026-01-14T09:00:00Z")",
        R"("work_id":"f","started_at":"2026-01-15T09:00:00Z","due_at":"2026-01-10")",
        R"("work_id":"g","kind":"proposal","status":"pending","stale_suggestion":true,"priority_rank":0)",
        R"("work_id":"h","priority_rank":"2","status":"waiting_input")",
        R"("work_id":"i")",
        R"("work_id":"j","due_at":"2026-01-09","priority_rank":5)",
        R"("work_id":"k","kind":"promise","status":"review","stale_suggestion":1)",
        R"("work_id":"l","started_at":"not a date","status":"waiting_input","due_at":"2026-01-09")",
    };
    QList<PulseWork> items;
    for (const char* m : members) {
        const QByteArray text = QByteArray(R"({"revision":"1","title":"",)") + m + "}";
        items.append(work(text.constData()));
    }
    return items;
}

TEST_F(PulseModelTest, QueueOrderIsAStrictWeakOrder) {
    const QList<PulseWork> items = mixedQueue();
    auto less = [](const PulseWork& a, const PulseWork& b) { return PulseWork::queueOrder(a, b, kNow); };
    for (const PulseWork& a : items) {
        EXPECT_FALSE(less(a, a)) << a.id.toStdString();
        for (const PulseWork& b : items) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a)) << a.id.toStdString() << b.id.toStdString();
            }
            for (const PulseWork& c : items) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a.id.toStdString() << b.id.toStdString() << c.id.toStdString();
                }
                // Incomparability is transitive too (a weak order).
                auto tie = [&](const PulseWork& x, const PulseWork& y) { return !less(x, y) && !less(y, x); };
                if (tie(a, b) && tie(b, c)) {
                    EXPECT_TRUE(tie(a, c)) << a.id.toStdString() << b.id.toStdString() << c.id.toStdString();
                }
            }
        }
    }
    QList<PulseWork> sorted = items;
    std::sort(sorted.begin(), sorted.end(), less);
    QStringList ids;
    for (const PulseWork& item : sorted) ids << item.id;
    EXPECT_EQ(ids.join(','), "c,h,a,j,l,f,b,d,e,i,g,k");
}

TEST_F(PulseModelTest, OneRankedItemSortsAlikeFromEveryStart) {
    // Ranked x; unranked y due earlier than z: with the rank only deciding when both had one, x
    // beat z, z beat y (no rank, due) ... and y beat x on the due date, a cycle.
    QList<PulseWork> items{work(R"({"work_id":"x","revision":"1","title":"","priority_rank":3,"due_at":"2026-01-20"})"),
                           work(R"({"work_id":"y","revision":"1","title":"","due_at":"2026-01-10"})"),
                           work(R"({"work_id":"z","revision":"1","title":"","due_at":"2026-01-12"})")};
    std::sort(items.begin(), items.end(), [](const PulseWork& a, const PulseWork& b) { return a.id < b.id; });
    std::optional<QStringList> first;
    do {
        QList<PulseWork> sorted = items;
        std::sort(sorted.begin(), sorted.end(),
                  [](const PulseWork& a, const PulseWork& b) { return PulseWork::queueOrder(a, b, kNow); });
        QStringList ids;
        for (const PulseWork& item : sorted) ids << item.id;
        if (!first) first = ids;
        EXPECT_EQ(ids, *first);
    } while (std::next_permutation(items.begin(), items.end(),
                                   [](const PulseWork& a, const PulseWork& b) { return a.id < b.id; }));
    EXPECT_EQ(*first, (QStringList{"x", "y", "z"}));
    // A due date goes before none, and otherwise equal items follow their identifiers.
    const PulseWork dueToday = work(R"({"work_id":"b","revision":"1","title":"","due_at":"2026-01-15"})");
    const PulseWork undue = work(R"({"work_id":"a","revision":"1","title":""})");
    EXPECT_TRUE(PulseWork::queueOrder(dueToday, undue, kNow));
    EXPECT_TRUE(PulseWork::queueOrder(undue, work(R"({"work_id":"c","revision":"1","title":""})"), kNow));
}

} // namespace
} // namespace pemmo
