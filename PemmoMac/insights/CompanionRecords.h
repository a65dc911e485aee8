#pragma once
// What the service says about one meeting before and after it: the prep brief, the debrief with
// its next steps and follow-up e-mail. The readers never reject a whole answer: a missing member
// or one of the wrong kind takes its default, so a half-ready answer still gives something to
// show. Only a single next step can be dropped (no identifier, or no description).
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pemmo {

class JSONValue;

struct PrepBrief {
    QString status = QStringLiteral("not_generated"); // "generation_status"; "generating" while produced
    bool stale = false;
    std::optional<QString> objective;
    std::optional<QString> dealStatus;
    QStringList talkingPoints;
    QStringList openItems;

    bool operator==(const PrepBrief&) const = default;
    static PrepBrief parse(const JSONValue& json);
};

struct ReviewActionItem {
    QString id;
    QString text;
    std::optional<QString> assigneeName = std::nullopt;
    std::optional<QString> dueDate = std::nullopt;
    QString priority = QStringLiteral("medium");
    QString status = QStringLiteral("pending"); // the companion writes "completed" or "pending"

    bool operator==(const ReviewActionItem&) const = default;
    // Absent for an element that is not an object, has no "action_item_id" text or no non-empty
    // "description" text.
    static std::optional<ReviewActionItem> parse(const JSONValue& json);
};

struct ReviewFollowup {
    QString subject;
    QString body;
    QStringList recipients;
    QString status = QStringLiteral("draft"); // "sent" once sent
    QString generationStatus = QStringLiteral("pending");
    std::optional<QString> sentAt;

    bool operator==(const ReviewFollowup&) const = default;
    static ReviewFollowup parse(const JSONValue& json);
};

struct DebriefPreview {
    bool notesReady = false;
    std::optional<QString> notesStatus;
    QString summary;
    QStringList keyPoints;
    QStringList decisions;
    QStringList nextSteps;
    QStringList questions;
    QList<ReviewActionItem> actionItems;
    int actionCount = 0;  // open next steps, the ones the reader dropped included
    int promiseCount = 0; // commitments waiting for the user's review
    int crmCount = 0;     // CRM suggestions still pending
    std::optional<ReviewFollowup> followup;
    std::optional<QString> followupStatus;
    bool hasFollowup = true; // the workspace offers follow-up e-mails
    bool hasRecording = false;
    std::optional<QString> recordingId;
    std::optional<QString> transcriptionStatus;
    bool debriefCompleted = false;

    bool operator==(const DebriefPreview&) const = default;
    static DebriefPreview parse(const JSONValue& json);

    // "Ready", "Needs attention in Pemmo", "Writing…", "Starting…" or "Transcribing…", localized.
    QString generationStatusLabel() const;
    // "Sent", "Ready to review", "Drafting…", "Needs attention in Pemmo", "Not available yet" or
    // "After notes", localized.
    QString followupStatusLabel() const;
};

} // namespace pemmo
