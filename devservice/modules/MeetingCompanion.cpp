#include "MeetingCompanion.h"

#include <QHash>
#include <QJsonArray>
#include <memory>

#include "Auth.h"
#include "RecordingStreams.h"
#include "devservice/DevService.h"

namespace pemmo::dev {

namespace {

QJsonObject companionActionItem(const QString& id, const QString& text, const QString& status) {
    return QJsonObject{{QStringLiteral("action_item_id"), id},
                       {QStringLiteral("description"), text},
                       {QStringLiteral("assigned_to_name"), QStringLiteral("Dev User")},
                       {QStringLiteral("priority"), QStringLiteral("high")},
                       {QStringLiteral("status"), status}};
}

QJsonObject companionWrittenBrief() {
    return QJsonObject{
        {QStringLiteral("generation_status"), QStringLiteral("completed")},
        {QStringLiteral("stale"), false},
        {QStringLiteral("brief"),
         QJsonObject{{QStringLiteral("objective"), QStringLiteral("Agree the next step of the pilot.")},
                     {QStringLiteral("deal_status"), QStringLiteral("Discovery")},
                     {QStringLiteral("suggested_talking_points"),
                      QJsonArray{QStringLiteral("Recap the pilot goals"), QStringLiteral("Confirm the budget owner")}},
                     {QStringLiteral("open_items"), QJsonArray{QStringLiteral("Security review")}}}},
    };
}

// The recording id of a finished recording stream of the event; absent when none.
std::optional<QString> recordedMeeting(DevService& service, const QString& eventId) {
    RecordingStreams* streams = RecordingStreams::of(service);
    if (!streams) return std::nullopt;
    for (const QString& streamId : streams->streamIds()) {
        const RecordingStreams::Stream* stream = streams->stream(streamId);
        if (stream && stream->eventId == eventId && stream->status == QStringLiteral("completed") && !stream->recordingId.isEmpty())
            return stream->recordingId;
    }
    return std::nullopt;
}

QJsonObject recordingPart(const QString& recordingId) {
    return QJsonObject{{QStringLiteral("recording_id"), recordingId},
                       {QStringLiteral("transcription_status"), QStringLiteral("completed")}};
}

QJsonObject processingDebrief(const QString& recordingId) {
    return QJsonObject{
        {QStringLiteral("notes"), QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("processing")}}},
        {QStringLiteral("followup"), QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("pending")}}},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("followup"), true}}},
        {QStringLiteral("recording"), recordingPart(recordingId)},
    };
}

// Notes with three next steps (one done, one with its owner and due date), two commitments to
// confirm, one CRM change and a written follow-up.
QJsonObject recordedDebrief(const QString& recordingId) {
    QJsonObject owned = companionActionItem(QStringLiteral("rec-ai-2"), QStringLiteral("Send the security questionnaire"), QStringLiteral("pending"));
    owned.insert(QStringLiteral("assigned_to_name"), QStringLiteral("Ada Park"));
    owned.insert(QStringLiteral("due_date"), QStringLiteral("2026-12-22"));
    QJsonObject unowned = companionActionItem(QStringLiteral("rec-ai-3"), QStringLiteral("Share the pilot timeline"), QStringLiteral("pending"));
    unowned.remove(QStringLiteral("assigned_to_name"));
    const QJsonObject promise{{QStringLiteral("status"), QStringLiteral("review")}};
    return QJsonObject{
        {QStringLiteral("notes"),
         QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("completed")},
                     {QStringLiteral("summary"), QStringLiteral("The team agreed to start a four-week pilot in January.")},
                     {QStringLiteral("key_points"), QJsonArray{QStringLiteral("Budget is approved for the pilot"), QStringLiteral("Security review is the main risk")}},
                     {QStringLiteral("decisions"), QJsonArray{QStringLiteral("Start the pilot on 5 January")}},
                     {QStringLiteral("next_steps"), QJsonArray{QStringLiteral("Confirm the pilot team")}},
                     {QStringLiteral("questions"), QJsonArray{QStringLiteral("Who signs the order form?")}}}},
        {QStringLiteral("action_items"),
         QJsonArray{companionActionItem(QStringLiteral("rec-ai-1"), QStringLiteral("Book the kickoff call"), QStringLiteral("completed")), owned, unowned}},
        {QStringLiteral("commitments"), QJsonArray{promise, promise}},
        {QStringLiteral("crm"),
         QJsonObject{{QStringLiteral("suggestions"),
                      QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}}}}}}}},
        {QStringLiteral("followup"),
         QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("completed")},
                     {QStringLiteral("status"), QStringLiteral("draft")},
                     {QStringLiteral("email_subject"), QStringLiteral("Next steps for the pilot")},
                     {QStringLiteral("email_body"), QStringLiteral("Thanks for the time today. As agreed, we start the pilot on 5 January.")},
                     {QStringLiteral("email_recipients"), QJsonArray{QStringLiteral("ada@pemmo.test"), QStringLiteral("lee@pemmo.test")}}}},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("followup"), true}}},
        {QStringLiteral("recording"), recordingPart(recordingId)},
    };
}

} // namespace

QJsonObject sampleZoomDebrief() {
    return QJsonObject{
        {QStringLiteral("notes"),
         QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("completed")},
                     {QStringLiteral("summary"), QStringLiteral("The pipeline is on track; two deals need a push.")},
                     {QStringLiteral("key_points"), QJsonArray{QStringLiteral("Q3 coverage at 2.8x")}},
                     {QStringLiteral("decisions"), QJsonArray{QStringLiteral("Move Globex to commit")}},
                     {QStringLiteral("next_steps"), QJsonArray{QStringLiteral("Send the pricing summary")}},
                     {QStringLiteral("questions"), QJsonArray()}}},
        {QStringLiteral("action_items"),
         QJsonArray{companionActionItem(QStringLiteral("ai-1"), QStringLiteral("Send the pricing summary"), QStringLiteral("pending")),
                    companionActionItem(QStringLiteral("ai-2"), QStringLiteral("Book the security review"), QStringLiteral("pending")),
                    companionActionItem(QStringLiteral("ai-3"), QStringLiteral("Update the forecast"), QStringLiteral("completed"))}},
        {QStringLiteral("commitments"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("review")}}}},
        {QStringLiteral("crm"),
         QJsonObject{{QStringLiteral("suggestions"),
                      QJsonObject{{QStringLiteral("items"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("pending")}}}}}}}},
        {QStringLiteral("followup"),
         QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("completed")},
                     {QStringLiteral("status"), QStringLiteral("draft")},
                     {QStringLiteral("email_subject"), QStringLiteral("Pipeline review follow-up")},
                     {QStringLiteral("email_body"), QStringLiteral("Thanks for the time today.")},
                     {QStringLiteral("email_recipients"), QJsonArray{QStringLiteral("ada@pemmo.test")}}}},
        {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("followup"), true}}},
        {QStringLiteral("recording"),
         QJsonObject{{QStringLiteral("recording_id"), QStringLiteral("dev-rec-zoom")},
                     {QStringLiteral("transcription_status"), QStringLiteral("completed")}}},
    };
}

QJsonObject sampleZoomAnalysis() {
    return QJsonObject{
        {QStringLiteral("analysis_status"), QStringLiteral("completed")},
        {QStringLiteral("talk_time"),
         QJsonObject{{QStringLiteral("interaction"),
                      QJsonObject{{QStringLiteral("rep_longest_monologue_seconds"), 95.4},
                                  {QStringLiteral("interactivity"), 7.5},
                                  {QStringLiteral("patience_seconds"), 1.34},
                                  {QStringLiteral("interruptions"), 3},
                                  {QStringLiteral("rep_words_per_minute"), 142},
                                  {QStringLiteral("customer_questions"), 4}}}}},
    };
}

void registerMeetingCompanion(DevService& service) {
    StateStore& state = service.state();
    if (state.value({QStringLiteral("debriefs")}).isUndefined())
        state.setValue({QStringLiteral("debriefs"), QStringLiteral("dev-event-zoom")}, sampleZoomDebrief());
    if (state.value({QStringLiteral("analyses")}).isUndefined())
        state.setValue({QStringLiteral("analyses"), QStringLiteral("dev-rec-zoom")}, sampleZoomAnalysis());

    // GETs still to answer "generating", per event, after a regenerate.
    auto generating = std::make_shared<QHash<QString, int>>();
    const QString prepPath = QStringLiteral("/calendar/events/{id}/prep-brief");
    const QJsonObject generatingReply{{QStringLiteral("generation_status"), QStringLiteral("generating")}};

    service.route(QStringLiteral("GET"), prepPath, [&service, generating, generatingReply](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QString id = request.param(QStringLiteral("id"));
        if (int& left = (*generating)[id]; left > 0) {
            --left;
            return Reply::json(generatingReply);
        }
        const QJsonValue brief = service.state().value({QStringLiteral("prep_briefs"), id});
        if (brief.isUndefined())
            return Reply::json(QJsonObject{{QStringLiteral("generation_status"), QStringLiteral("not_generated")}});
        return Reply::json(brief);
    });
    service.route(QStringLiteral("POST"), prepPath, [&service, generating, generatingReply](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QString id = request.param(QStringLiteral("id"));
        const QJsonValue polls = service.state().value({QStringLiteral("generating_polls")});
        (*generating)[id] = polls.isDouble() ? std::max(0, polls.toInt()) : 2;
        if (service.state().value({QStringLiteral("prep_briefs"), id}).isUndefined())
            service.state().setValue({QStringLiteral("prep_briefs"), id}, companionWrittenBrief());
        return Reply::json(generatingReply);
    });
    // A meeting recorded against this service has no stored debrief: its notes are "processing"
    // for the first answers, then written (and its call analysis ready), as the hosted service
    // does a few minutes after a recording.
    auto writing = std::make_shared<QHash<QString, int>>();
    service.route(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/debrief"), [&service, writing](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QString id = request.param(QStringLiteral("id"));
        QJsonValue debrief = service.state().value({QStringLiteral("debriefs"), id});
        if (debrief.isUndefined()) {
            const std::optional<QString> recordingId = recordedMeeting(service, id);
            if (!recordingId) return Reply::error(404, QStringLiteral("No debrief for this meeting."));
            int& answered = (*writing)[id];
            const QJsonValue polls = service.state().value({QStringLiteral("debrief_processing_polls")});
            if (answered < (polls.isDouble() ? std::max(0, polls.toInt()) : 2)) {
                ++answered;
                return Reply::json(processingDebrief(*recordingId));
            }
            debrief = recordedDebrief(*recordingId);
            service.state().setValue({QStringLiteral("debriefs"), id}, debrief);
            if (service.state().value({QStringLiteral("analyses"), *recordingId}).isUndefined())
                service.state().setValue({QStringLiteral("analyses"), *recordingId}, sampleZoomAnalysis());
        }
        return Reply::json(debrief);
    });
    service.route(QStringLiteral("PUT"), QStringLiteral("/calendar/events/{id}/action-items/{item}"), [&service](const Request& request) {
        if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
        const QJsonValue status = request.jsonObject().value(QStringLiteral("status"));
        if (!status.isString()) return Reply::error(422, QStringLiteral("The status must be a text."));
        const QStringList itemsPath{QStringLiteral("debriefs"), request.param(QStringLiteral("id")), QStringLiteral("action_items")};
        QJsonArray items = service.state().value(itemsPath).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject item = items[i].toObject();
            if (item.value(QStringLiteral("action_item_id")).toString() != request.param(QStringLiteral("item"))) continue;
            item.insert(QStringLiteral("status"), status);
            items[i] = item;
            service.state().setValue(itemsPath, items);
            return Reply::json(item);
        }
        return Reply::error(404, QStringLiteral("No such next step."));
    });
    service.route(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/recordings/{rec}/conversation-intelligence"),
                  [&service](const Request& request) {
                      if (!AuthModule::authorizes(service, request)) return Reply::error(401, QStringLiteral("Not authenticated."));
                      const QJsonValue analysis = service.state().value({QStringLiteral("analyses"), request.param(QStringLiteral("rec"))});
                      if (analysis.isUndefined()) return Reply::error(404, QStringLiteral("No analysis for this recording."));
                      return Reply::json(analysis);
                  });
}

} // namespace pemmo::dev
