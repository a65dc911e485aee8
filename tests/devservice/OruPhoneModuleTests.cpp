// The development service's texting settings: the edits and their refusals, adding and verifying
// a mobile, and a repeated text request answered once.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "HttpTestClient.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "devservice/modules/OruPhone.h"

using namespace pemmo::dev;
using namespace pemmo::dev::test;

TEST(OruPhoneModule, EditsVerificationAndOneTextPerRequestId) {
    DevServiceTestHarness dev;
    QNetworkAccessManager nam;
    const QByteArray bearer = "Bearer " + AuthModule::of(dev.service())->issueAccessToken().toUtf8();
    const QList<std::pair<QByteArray, QByteArray>> headers{{"Authorization", bearer}, {"Content-Type", "application/json"}};
    const auto call = [&](const QByteArray& method, const char* path, const QByteArray& body = {}) {
        return fetch(nam, method, dev.restUrl(QString::fromUtf8(path)), body, headers);
    };
    const char* settings = "/oru/phone/settings";

    EXPECT_EQ(fetch(nam, "GET", dev.restUrl(QString::fromUtf8(settings))).status, 401);
    EXPECT_EQ(call("GET", settings).json(), OruPhoneModule::seeded());
    EXPECT_EQ(call("PUT", settings, R"({"oru_may_text":true})").json().value("oru_may_text"), true);
    EXPECT_EQ(call("PUT", settings, R"({"sms_number":"+15559999999"})").status, 400);
    EXPECT_EQ(call("PUT", settings, R"({"add_number":"  "})").status, 400);
    EXPECT_EQ(call("PUT", settings, R"({})").status, 400);

    const QJsonObject added = call("PUT", settings, R"({"add_number":" +15550002222 "})").json();
    EXPECT_EQ(added.value("numbers").toArray().last().toObject(), (QJsonObject{{"e164", "+15550002222"}, {"verified", false}}));
    EXPECT_EQ(added.value("pending_verification").toObject().value("code").toString().size(), 6);
    EXPECT_EQ(call("PUT", settings, R"({"sms_number":"+15550002222"})").status, 400);
    EXPECT_EQ(call("POST", "/dev/oru/verify", R"({"e164":"+15550009999"})").status, 404);
    const QJsonObject verified = call("POST", "/dev/oru/verify", R"({"e164":"+15550002222"})").json();
    EXPECT_FALSE(verified.contains("pending_verification"));
    EXPECT_EQ(call("PUT", settings, R"({"sms_number":"+15550002222"})").json().value("sms_number"), "+15550002222");

    OruPhoneModule& module = *OruPhoneModule::of(dev.service());
    EXPECT_EQ(call("POST", "/oru/phone/text-me", R"({"request_id":"R1"})").json().value("status"), "queued");
    module.textStatus = QStringLiteral("failed");
    EXPECT_EQ(call("POST", "/oru/phone/text-me", R"({"request_id":"R1"})").json().value("status"), "queued");
    EXPECT_EQ(call("POST", "/oru/phone/text-me", R"({"request_id":"R2"})").json().value("status"), "failed");
    EXPECT_EQ(call("POST", "/oru/phone/text-me", R"({})").status, 400);
    EXPECT_EQ(module.texts, (QStringList{"R1", "R2"}));
}
