// The development service's debrief of a meeting recorded against it: notes being written for two
// answers, then ready with their next steps, commitments, CRM change and follow-up; the call
// analysis ready; a ticked next step kept.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "HttpTestClient.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/RecordingStreams.h"

using namespace pemmo::dev;
using namespace pemmo::dev::test;

TEST(RecordedDebrief, WrittenAfterTwoProcessingAnswers) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    const QByteArray bearer = "Bearer " + AuthModule::of(dev.service())->issueAccessToken().toUtf8();
    const QList<std::pair<QByteArray, QByteArray>> headers{{"Authorization", bearer}, {"Content-Type", "application/json"}};
    const auto call = [&](const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        return fetch(nam, method, dev.restUrl(path), body, headers);
    };

    RecordingStreams& streams = *RecordingStreams::of(dev.service());
    const QString stream = streams.addStream(QStringLiteral("ev-rec"), {QByteArray("audio")});
    // Still streaming: nothing recorded yet.
    EXPECT_EQ(call("GET", QStringLiteral("/calendar/events/ev-rec/debrief")).status, 404);
    streams.completeStream(stream);
    const QString recordingId = streams.stream(stream)->recordingId;

    for (int i = 0; i < 2; ++i) {
        const Fetched processing = call("GET", QStringLiteral("/calendar/events/ev-rec/debrief"));
        ASSERT_EQ(processing.status, 200) << processing.body.toStdString();
        EXPECT_EQ(processing.json().value("notes").toObject().value("generation_status"), QStringLiteral("processing"));
    }
    const Fetched ready = call("GET", QStringLiteral("/calendar/events/ev-rec/debrief"));
    ASSERT_EQ(ready.status, 200);
    const QJsonObject debrief = ready.json();
    EXPECT_EQ(debrief.value("notes").toObject().value("generation_status"), QStringLiteral("completed"));
    const QJsonArray items = debrief.value("action_items").toArray();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toObject().value("status"), QStringLiteral("completed"));
    EXPECT_EQ(items[1].toObject().value("assigned_to_name"), QStringLiteral("Ada Park"));
    EXPECT_TRUE(items[1].toObject().value("due_date").isString());
    EXPECT_EQ(debrief.value("commitments").toArray().size(), 2);
    EXPECT_EQ(debrief.value("crm").toObject().value("suggestions").toObject().value("items").toArray().size(), 1);
    EXPECT_EQ(debrief.value("followup").toObject().value("generation_status"), QStringLiteral("completed"));
    EXPECT_EQ(debrief.value("recording").toObject().value("recording_id"), recordingId);
    EXPECT_EQ(call("GET", QStringLiteral("/calendar/events/ev-rec/recordings/%1/conversation-intelligence").arg(recordingId)).status, 200);

    EXPECT_EQ(call("PUT", QStringLiteral("/calendar/events/ev-rec/action-items/rec-ai-3"), R"({"status":"completed"})").status, 200);
    const QJsonArray kept = call("GET", QStringLiteral("/calendar/events/ev-rec/debrief")).json().value("action_items").toArray();
    EXPECT_EQ(kept[2].toObject().value("status"), QStringLiteral("completed"));
}
