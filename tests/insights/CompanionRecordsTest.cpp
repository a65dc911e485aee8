// The readers of a meeting's brief and debrief: defaults for whatever is missing or of the wrong
// kind, the counts, and the two status labels.
#include <gtest/gtest.h>

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "insights/CompanionRecords.h"

namespace pemmo {
namespace {

JSONValue recordsJson(const char* text) {
    auto value = parseJSON(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

TEST(CompanionRecords, PrepBriefDefaultsAndFlags) {
    for (const char* body : {"{}", "[1]", "\"x\"", "null"}) {
        const PrepBrief brief = PrepBrief::parse(recordsJson(body));
        EXPECT_EQ(brief, PrepBrief()) << body;
        EXPECT_EQ(brief.status, u"not_generated");
    }
    struct Case {
        const char* stale;
        bool expected;
    } cases[] = {{"\"YeS\"", true}, {"1", true}, {"true", true}, {"\"false\"", false}, {"0", false}, {"{}", false}};
    for (const Case& c : cases) {
        const QByteArray text = QByteArray("{\"stale\":") + c.stale + "}";
        EXPECT_EQ(PrepBrief::parse(recordsJson(text.constData())).stale, c.expected) << c.stale;
    }
    const PrepBrief brief = PrepBrief::parse(recordsJson(
        R"({"generation_status":"completed","brief":{"objective":"Close","deal_status":7,
            "suggested_talking_points":[3,"a","b"],"open_items":"x"}})"));
    EXPECT_EQ(brief.status, u"completed");
    EXPECT_EQ(brief.objective, QStringLiteral("Close"));
    EXPECT_FALSE(brief.dealStatus); // a number is never a text
    EXPECT_EQ(brief.talkingPoints, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(brief.openItems.isEmpty());
}

TEST(CompanionRecords, ActionItemsAreDroppedButStillCounted) {
    const DebriefPreview preview = DebriefPreview::parse(recordsJson(R"({"action_items":[
        {"action_item_id":"a","description":"Send deck","suggested_assignee":{"name":"Ada"}},
        {"action_item_id":"b","description":"","status":"pending"},
        {"description":"No id"},
        {"action_item_id":"c","description":"Done","status":"completed","assigned_to_name":""},
        {"action_item_id":"d","description":"Dropped done","status":"completed"},
        "not an object"
    ]})"));
    ASSERT_EQ(preview.actionItems.size(), 3);
    EXPECT_EQ(preview.actionItems[0].assigneeName, QStringLiteral("Ada"));
    EXPECT_EQ(preview.actionItems[0].priority, u"medium");
    EXPECT_EQ(preview.actionItems[0].status, u"pending");
    EXPECT_EQ(preview.actionItems[1].assigneeName, QString()); // kept even when empty
    // a, b, "No id" and the text are open; c and d are completed.
    EXPECT_EQ(preview.actionCount, 4);
    EXPECT_FALSE(ReviewActionItem::parse(recordsJson(R"({"action_item_id":"x"})")));
}

TEST(CompanionRecords, DebriefMembers) {
    const DebriefPreview empty = DebriefPreview::parse(recordsJson("[]"));
    EXPECT_EQ(empty, DebriefPreview());
    EXPECT_TRUE(empty.hasFollowup);

    const DebriefPreview preview = DebriefPreview::parse(recordsJson(R"({
        "notes":{"generation_status":"completed","summary":"S","key_points":["k",1]},
        "commitments":[{"status":"review"},{"status":"done"},"review"],
        "crm":{"suggestions":{"items":[{"status":"pending"},{"status":"applied"},{},3]}},
        "followup":{"generation_status":"processing","email_recipients":["a@x.com",{"email":"b@x.com"},{"name":"c"}]},
        "capabilities":{"followup":"false"},
        "recording":{},
        "debrief":{"completed_at":"2025-01-07T15:00:00Z"}})"));
    EXPECT_TRUE(preview.notesReady);
    EXPECT_EQ(preview.keyPoints, QStringList{QStringLiteral("k")});
    EXPECT_EQ(preview.promiseCount, 1);
    EXPECT_EQ(preview.crmCount, 3);
    ASSERT_TRUE(preview.followup);
    EXPECT_EQ(preview.followup->recipients, (QStringList{QStringLiteral("a@x.com"), QStringLiteral("b@x.com")}));
    EXPECT_EQ(preview.followupStatus, QStringLiteral("processing"));
    EXPECT_FALSE(preview.hasFollowup);
    EXPECT_TRUE(preview.hasRecording);
    EXPECT_FALSE(preview.recordingId);
    EXPECT_TRUE(preview.debriefCompleted);

    EXPECT_FALSE(DebriefPreview::parse(recordsJson(R"({"followup":null})")).followup);
    const auto textFollowup = DebriefPreview::parse(recordsJson(R"({"followup":"x"})")).followup;
    ASSERT_TRUE(textFollowup);
    EXPECT_EQ(textFollowup->status, u"draft");
    EXPECT_EQ(textFollowup->generationStatus, u"pending");
}

TEST(CompanionRecords, StatusLabels) {
    L10n::setLanguage(QStringLiteral("en"));
    struct Case {
        const char* body;
        const char* generation;
        const char* followup;
    } cases[] = {
        {"{}", "Transcribing…", "After notes"},
        {R"({"recording":{"transcription_status":"completed"}})", "Starting…", "After notes"},
        {R"({"notes":{"generation_status":"Completed"}})", "Transcribing…", "After notes"},
        {R"({"notes":{"generation_status":"generating"}})", "Writing…", "After notes"},
        {R"({"notes":{"generation_status":"error"}})", "Needs attention in Pemmo", "After notes"},
        {R"({"notes":{"generation_status":"completed"}})", "Ready", "Not available yet"},
        {R"({"followup":{"generation_status":"completed","status":"sent"}})", "Transcribing…", "Sent"},
        {R"({"followup":{"generation_status":"completed"}})", "Transcribing…", "Ready to review"},
        {R"({"followup":{"generation_status":"pending"}})", "Transcribing…", "Drafting…"},
        {R"({"followup":{"generation_status":"failed"}})", "Transcribing…", "Needs attention in Pemmo"},
    };
    for (const Case& c : cases) {
        const DebriefPreview preview = DebriefPreview::parse(recordsJson(c.body));
        EXPECT_EQ(preview.generationStatusLabel(), QString::fromUtf8(c.generation)) << c.body;
        EXPECT_EQ(preview.followupStatusLabel(), QString::fromUtf8(c.followup)) << c.body;
    }
}

} // namespace
} // namespace pemmo
