#include "insights/CompanionRecords.h"

#include "foundation/JSONValue.h"
#include "foundation/L10n.h"

namespace pemmo {

namespace {

// A text member; any other kind counts as missing (a number is never turned into text).
std::optional<QString> recordText(const JSONValue& value) {
    return value.stringValue();
}

// The string elements of an array, in order; anything else gives an empty list.
QStringList recordTexts(const JSONValue& value) {
    QStringList texts;
    for (const JSONValue& element : value.arrayValue())
        if (const QString* text = element.asString()) texts.append(*text);
    return texts;
}

bool recordFlag(const JSONValue& value, bool fallback = false) {
    return value.boolValue().value_or(fallback);
}

bool isText(const JSONValue& value, QStringView text) {
    const QString* s = value.asString();
    return s && *s == text;
}

} // namespace

PrepBrief PrepBrief::parse(const JSONValue& json) {
    PrepBrief brief;
    if (!json.isObject()) return brief;
    if (auto status = recordText(json["generation_status"])) brief.status = *status;
    brief.stale = recordFlag(json["stale"]);
    const JSONValue& inner = json["brief"];
    brief.objective = recordText(inner["objective"]);
    brief.dealStatus = recordText(inner["deal_status"]);
    brief.talkingPoints = recordTexts(inner["suggested_talking_points"]);
    brief.openItems = recordTexts(inner["open_items"]);
    return brief;
}

std::optional<ReviewActionItem> ReviewActionItem::parse(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto id = recordText(json["action_item_id"]);
    const auto text = recordText(json["description"]);
    if (!id || !text || text->isEmpty()) return std::nullopt;
    ReviewActionItem item;
    item.id = *id;
    item.text = *text;
    item.assigneeName = recordText(json["assigned_to_name"]);
    if (!item.assigneeName) item.assigneeName = recordText(json["suggested_assignee"]["name"]);
    item.dueDate = recordText(json["due_date"]);
    if (auto priority = recordText(json["priority"])) item.priority = *priority;
    if (auto status = recordText(json["status"])) item.status = *status;
    return item;
}

ReviewFollowup ReviewFollowup::parse(const JSONValue& json) {
    ReviewFollowup followup;
    if (!json.isObject()) return followup;
    followup.subject = recordText(json["email_subject"]).value_or(QString());
    followup.body = recordText(json["email_body"]).value_or(QString());
    for (const JSONValue& element : json["email_recipients"].arrayValue()) {
        if (const QString* text = element.asString()) followup.recipients.append(*text);
        else if (auto email = recordText(element["email"])) followup.recipients.append(*email);
    }
    if (auto status = recordText(json["status"])) followup.status = *status;
    if (auto generation = recordText(json["generation_status"])) followup.generationStatus = *generation;
    followup.sentAt = recordText(json["sent_at"]);
    return followup;
}

DebriefPreview DebriefPreview::parse(const JSONValue& json) {
    DebriefPreview preview;
    if (!json.isObject()) return preview;
    const JSONValue& notes = json["notes"];
    preview.notesStatus = recordText(notes["generation_status"]);
    preview.notesReady = preview.notesStatus == QStringLiteral("completed");
    preview.summary = recordText(notes["summary"]).value_or(QString());
    preview.keyPoints = recordTexts(notes["key_points"]);
    preview.decisions = recordTexts(notes["decisions"]);
    preview.nextSteps = recordTexts(notes["next_steps"]);
    preview.questions = recordTexts(notes["questions"]);

    for (const JSONValue& element : json["action_items"].arrayValue()) {
        if (auto item = ReviewActionItem::parse(element)) preview.actionItems.append(*item);
        if (!(element.isObject() && isText(element["status"], u"completed"))) ++preview.actionCount;
    }
    for (const JSONValue& element : json["commitments"].arrayValue())
        if (element.isObject() && isText(element["status"], u"review")) ++preview.promiseCount;
    for (const JSONValue& element : json["crm"]["suggestions"]["items"].arrayValue()) {
        const QString* status = element.isObject() ? element["status"].asString() : nullptr;
        if (!status || *status == u"pending") ++preview.crmCount;
    }

    const JSONValue& followup = json["followup"];
    if (!followup.isNull()) preview.followup = ReviewFollowup::parse(followup);
    preview.followupStatus = recordText(followup["generation_status"]);
    preview.hasFollowup = recordFlag(json["capabilities"]["followup"], true);

    const JSONValue& recording = json["recording"];
    preview.hasRecording = !recording.isNull();
    preview.recordingId = recordText(recording["recording_id"]);
    preview.transcriptionStatus = recordText(recording["transcription_status"]);
    preview.debriefCompleted = json["debrief"]["completed_at"].isString();
    return preview;
}

QString DebriefPreview::generationStatusLabel() const {
    const QString status = notesStatus.value_or(QString());
    if (notesStatus && status == u"completed") return L10n::string(QStringLiteral("Ready"));
    if (notesStatus && (status == u"failed" || status == u"error"))
        return L10n::string(QStringLiteral("Needs attention in Pemmo"));
    if (notesStatus && (status == u"pending" || status == u"processing" || status == u"generating"))
        return L10n::string(QStringLiteral("Writing…"));
    if (transcriptionStatus == QStringLiteral("completed")) return L10n::string(QStringLiteral("Starting…"));
    return L10n::string(QStringLiteral("Transcribing…"));
}

QString DebriefPreview::followupStatusLabel() const {
    const QString status = followupStatus.value_or(QString());
    if (followupStatus && status == u"completed") {
        if (followup && followup->status == u"sent") return L10n::string(QStringLiteral("Sent"));
        return L10n::string(QStringLiteral("Ready to review"));
    }
    if (followupStatus && (status == u"pending" || status == u"processing"))
        return L10n::string(QStringLiteral("Drafting…"));
    if (followupStatus && status == u"failed") return L10n::string(QStringLiteral("Needs attention in Pemmo"));
    if (notesReady) return L10n::string(QStringLiteral("Not available yet"));
    return L10n::string(QStringLiteral("After notes"));
}

} // namespace pemmo
