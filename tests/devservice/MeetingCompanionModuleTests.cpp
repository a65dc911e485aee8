// The development service's meeting companion routes: next steps stored into the debrief, an
// unknown step or meeting refused, the sample review of "dev-event-zoom", a regenerated brief.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "HttpTestClient.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"

using namespace pemmo::dev;
using namespace pemmo::dev::test;

TEST(MeetingCompanionModule, NextStepsSampleReviewAndRegeneratedBrief) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    const QByteArray bearer = "Bearer " + AuthModule::of(dev.service())->issueAccessToken().toUtf8();
    const QList<std::pair<QByteArray, QByteArray>> headers{{"Authorization", bearer}, {"Content-Type", "application/json"}};
    const auto call = [&](const QByteArray& method, const QString& path, const QByteArray& body = {}) {
        return fetch(nam, method, dev.restUrl(path), body, headers);
    };

    const Fetched debrief = call("GET", QStringLiteral("/calendar/events/dev-event-zoom/debrief"));
    ASSERT_EQ(debrief.status, 200);
    EXPECT_EQ(debrief.json().value("recording").toObject().value("recording_id").toString(), QStringLiteral("dev-rec-zoom"));
    EXPECT_EQ(call("GET", QStringLiteral("/calendar/events/dev-event-zoom/recordings/dev-rec-zoom/conversation-intelligence")).status, 200);
    EXPECT_EQ(call("GET", QStringLiteral("/calendar/events/other/debrief")).status, 404);

    EXPECT_EQ(call("PUT", QStringLiteral("/calendar/events/dev-event-zoom/action-items/ai-1"), R"({"status":"completed"})").status, 200);
    EXPECT_EQ(dev->state().value({"debriefs", "dev-event-zoom", "action_items"}).toArray().at(0).toObject().value("status"),
              QStringLiteral("completed"));
    EXPECT_EQ(call("PUT", QStringLiteral("/calendar/events/dev-event-zoom/action-items/nope"), R"({"status":"completed"})").status, 404);
    EXPECT_EQ(call("PUT", QStringLiteral("/calendar/events/other/action-items/ai-1"), R"({"status":"completed"})").status, 404);
    EXPECT_EQ(call("PUT", QStringLiteral("/calendar/events/dev-event-zoom/action-items/ai-1"), R"({"status":1})").status, 422);

    EXPECT_EQ(call("GET", QStringLiteral("/calendar/events/e1/prep-brief")).json().value("generation_status"), QStringLiteral("not_generated"));
    EXPECT_EQ(call("POST", QStringLiteral("/calendar/events/e1/prep-brief"), "{}").json().value("generation_status"), QStringLiteral("generating"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(call("GET", QStringLiteral("/calendar/events/e1/prep-brief")).json().value("generation_status"), QStringLiteral("generating"));
    EXPECT_EQ(call("GET", QStringLiteral("/calendar/events/e1/prep-brief")).json().value("generation_status"), QStringLiteral("completed"));
    EXPECT_EQ(fetch(nam, "GET", dev.restUrl(QStringLiteral("/calendar/events/e1/prep-brief"))).status, 401);
}
