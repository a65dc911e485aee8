// The alert preferences, the contents of each kind of local notification, and the ambient
// notifier's rules (with a poster that records and checks the test sets).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "NotifyTestSupport.h"
#include "foundation/L10n.h"
#include "notify/AlertPrefs.h"
#include "notify/AmbientNotifier.h"
#include "notify/LocalNotificationContent.h"
#include "notify/UserChatMessages.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using Level = AlertPrefs::Level;

JSONValue alertsJson(const char* text) {
    return parseJSON(QByteArray(text)).value_or(JSONValue());
}

TEST(AlertPrefsTest, ReadsOnceWithDefaultsAndWritesEachChange) {
    test::TempDefaults defaults;
    {
        AlertPrefs prefs(*defaults);
        EXPECT_EQ(prefs.level(), Level::All);
        EXPECT_TRUE(prefs.quietWhileRecording());
        EXPECT_TRUE(prefs.autoDoNotDisturb());
        EXPECT_TRUE(prefs.ringForMeets());
    }
    for (const char* stored : {"Important", "OFF", "none", ""}) {
        defaults->set(AlertPrefs::levelKey, QString::fromLatin1(stored));
        EXPECT_EQ(AlertPrefs(*defaults).level(), Level::All) << stored;
    }
    defaults->set(AlertPrefs::levelKey, QStringLiteral("off"));
    defaults->set(AlertPrefs::ringForMeetsKey, QStringLiteral("nope")); // not a flag: on
    defaults->set(AlertPrefs::quietWhileRecordingKey, false);
    AlertPrefs prefs(*defaults);
    EXPECT_EQ(prefs.level(), Level::Off);
    EXPECT_TRUE(prefs.ringForMeets());
    EXPECT_FALSE(prefs.quietWhileRecording());

    int changes = 0;
    QObject::connect(&prefs, &AlertPrefs::changed, [&] { ++changes; });
    prefs.setLevel(Level::Important);
    prefs.setRingForMeets(false);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(defaults->string(AlertPrefs::levelKey), "important");
    EXPECT_EQ(defaults->boolean(AlertPrefs::ringForMeetsKey), false);
    AlertPrefs reread(*defaults);
    EXPECT_EQ(reread.level(), Level::Important);
    EXPECT_FALSE(reread.ringForMeets());
}

class NotificationContentTest : public ::testing::Test {
protected:
    NotificationContentTest() { L10n::setLanguage(QStringLiteral("en")); }
};

TEST_F(NotificationContentTest, InboxItems) {
    struct Case {
        const char* name;
        const char* payload;
        QString title, subtitle, body, thread, url;
    };
    const std::vector<Case> cases{
        {"bare", "{}", "Pemmo", "", "", "inbox", ""},
        {"full", R"({"title":"Deal won","description":"Big one","actor_name":"Ann","category":"deals","action_url":"/d/1"})",
         "Deal won", "Ann", "Big one", "deals", "/d/1"},
        {"actor already in the body", R"({"description":"Ann closed it","actor_name":"Ann"})", "Pemmo", "", "Ann closed it", "inbox", ""},
        {"empty actor, numeric category", R"({"actor_name":"","category":4})", "Pemmo", "", "", "inbox", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotificationRequest content = LocalNotificationContent::inbox("n1", alertsJson(c.payload), false);
        EXPECT_EQ(content.identifier, "inbox-n1");
        EXPECT_EQ(content.categoryIdentifier, "app.pemmo.mac.inbox");
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.subtitle, c.subtitle);
        EXPECT_EQ(content.body, c.body);
        EXPECT_EQ(content.threadIdentifier, c.thread);
        EXPECT_EQ(content.userInfo, (QMap<QString, QString>{{"kind", "inbox"}, {"notification_id", "n1"}, {"url", c.url}}));
        EXPECT_EQ(content.sound, NotificationSound::None);
        EXPECT_FALSE(content.timeSensitive);
    }
    EXPECT_EQ(LocalNotificationContent::inbox("n1", alertsJson("{}"), true).sound, NotificationSound::Default);
}

TEST_F(NotificationContentTest, HuddlesRemindersAndCalls) {
    const auto huddle = [](const char* frame) {
        return LocalNotificationContent::huddle(*HuddleInvite::parse(alertsJson(frame), QDateTime::currentDateTimeUtc()));
    };
    const NotificationRequest one = huddle(R"({"conversation_id":"c1","huddle_id":"h1","participant_count":0,"started_by_name":"Ann"})");
    EXPECT_EQ(one.identifier, "huddle-c1");
    EXPECT_EQ(one.title, "Ann started a Meet");
    EXPECT_EQ(one.body, "Join from your computer, or let it ring in the browser.");
    EXPECT_TRUE(one.timeSensitive);
    EXPECT_EQ(one.sound, NotificationSound::Default);
    EXPECT_EQ(one.userInfo, (QMap<QString, QString>{{"kind", "huddle"}, {"conversation_id", "c1"}}));
    EXPECT_EQ(huddle(R"({"conversation_id":"c1","participant_count":2})").body, "2 people are in the Meet. Join from your computer.");

    struct ReminderCase {
        const char* name;
        const char* payload;
        QString id, title, body, eventId;
    };
    const std::vector<ReminderCase> reminders{
        {"starting now", R"({"reminder_id":"r1","id":"x","title":"Standup","minutes_before":0,"event_id":"e1"})", "r1", "Standup", "Starting now", "e1"},
        {"negative minutes", R"({"id":"r2","minutes_before":-3})", "r2", "Meeting starting soon", "Starting now", ""},
        {"only minutes_until", R"({"id":"r3","event_title":"Demo","minutes_before":"soon","minutes_until":5})", "r3", "Demo", "Starts in 5 min", ""},
        {"message", R"({"event_id":"e4","message":"Bring slides"})", "e4", "Meeting starting soon", "Bring slides", "e4"},
    };
    for (const ReminderCase& c : reminders) {
        SCOPED_TRACE(c.name);
        const JSONValue payload = alertsJson(c.payload);
        const QString id = LocalNotificationContent::reminderId(payload);
        EXPECT_EQ(id, c.id);
        const NotificationRequest content = LocalNotificationContent::reminder(id, payload);
        EXPECT_EQ(content.identifier, "reminder-" + c.id);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.body, c.body);
        EXPECT_EQ(content.userInfo.value("event_id"), c.eventId);
    }
    // Not an object: still a reminder, with a fresh id each time.
    const JSONValue notObject = alertsJson("[1]");
    const QString fresh = LocalNotificationContent::reminderId(notObject);
    EXPECT_FALSE(fresh.isEmpty());
    EXPECT_NE(fresh, LocalNotificationContent::reminderId(notObject));
    EXPECT_EQ(LocalNotificationContent::reminder(fresh, notObject).title, "Meeting starting soon");

    EXPECT_EQ(LocalNotificationContent::call("k1", "Ann", "+1 555").body, QStringLiteral("Ann \u00B7 +1 555"));
    EXPECT_EQ(LocalNotificationContent::call("k1", QString(), "+1 555").body, "+1 555");
    const NotificationRequest call = LocalNotificationContent::call("k1", std::nullopt, std::nullopt);
    EXPECT_EQ(call.body, "");
    EXPECT_EQ(call.title, "Incoming call");
    EXPECT_EQ(call.identifier, "call-k1");
    EXPECT_EQ(call.categoryIdentifier, "app.pemmo.mac.call");
}

class AmbientNotifierTest : public ::testing::Test {
protected:
    AmbientNotifierTest() {
        L10n::setLanguage(QStringLiteral("en"));
        notifier.isRecording = [this] { return busy; };
        notifier.isQuiet = [this] { return quiet; };
    }

    void inbox(const char* payload) {
        notifier.handle(UserChatEvent::withPayload(UserChatEvent::Kind::NotificationNew, alertsJson(payload)));
    }
    void huddle(const char* frame) {
        notifier.handle(UserChatEvent::huddleInvite(*HuddleInvite::parse(alertsJson(frame), QDateTime::currentDateTimeUtc())));
    }
    void reminder(const char* payload) {
        notifier.handle(UserChatEvent::withPayload(UserChatEvent::Kind::CalendarReminder, alertsJson(payload)));
    }

    test::TempDefaults defaults;
    AlertPrefs prefs{*defaults};
    test::RecordingPoster poster;
    AmbientNotifier notifier{poster, prefs};
    bool busy = false;
    bool quiet = false;
};

TEST_F(AmbientNotifierTest, Importance) {
    const std::vector<std::pair<const char*, bool>> cases{
        {R"({"type":"user_mention"})", true},        {R"({"priority":"high","type":"x"})", true},
        {R"({"priority":"HIGH"})", false},            {R"({"priority":"urgent"})", true},
        {R"({"type":"task_assigned_to_you"})", true}, {R"({"type":"new_task_assign"})", false},
        {R"({"type":"phone_missed"})", true},         {R"({"type":"deal_approval_needed"})", true},
        {R"({"type":"team_invite"})", true},          {R"({"type":"call_review"})", true},
        {R"({"type":"call_feedback_request"})", true}, {R"({"type":"comment"})", false},
        {R"("mention")", false},
    };
    for (const auto& [payload, important] : cases) EXPECT_EQ(AmbientNotifier::isImportant(alertsJson(payload)), important) << payload;
}

TEST_F(AmbientNotifierTest, WhatPassesByLevelQuietAndBusy) {
    struct Case {
        const char* name;
        Level level;
        bool quietWhileRecording, ringForMeets, busy, quiet;
        QStringList posted; // of: a plain item, a mention, a huddle, a reminder, a call
    };
    const std::vector<Case> cases{
        {"all", Level::All, true, true, false, false, {"inbox-plain", "inbox-m", "huddle-c1", "reminder-r1", "call-k1"}},
        {"important", Level::Important, true, true, false, false, {"inbox-m", "huddle-c1", "reminder-r1", "call-k1"}},
        {"off", Level::Off, true, true, false, false, {}},
        {"do not disturb", Level::All, false, true, false, true, {}},
        {"busy", Level::All, true, true, true, false, {}},
        {"busy, inbox not quieted", Level::All, false, true, true, false, {"inbox-plain", "inbox-m"}},
        {"no ring for Meets", Level::All, true, false, false, false, {"inbox-plain", "inbox-m", "reminder-r1", "call-k1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setLevel(c.level);
        prefs.setQuietWhileRecording(c.quietWhileRecording);
        prefs.setRingForMeets(c.ringForMeets);
        busy = c.busy;
        quiet = c.quiet;
        poster.posted.clear();
        notifier.clearSeen();
        inbox(R"({"notification_id":"plain","type":"comment"})");
        inbox(R"({"notification_id":"m","type":"mention"})");
        huddle(R"({"conversation_id":"c1","huddle_id":"h1"})");
        reminder(R"({"reminder_id":"r1"})");
        notifier.postIncomingCall("k1", "Ann", std::nullopt);
        EXPECT_EQ(poster.postedIdentifiers(), c.posted);
    }
}

TEST_F(AmbientNotifierTest, EachItemOnceUntilForgottenAndDroppedOnesAreNotRemembered) {
    inbox(R"({"notification_id":"n1"})");
    inbox(R"({"notification_id":"n1"})");
    inbox(R"({"notification_id":7})");
    inbox(R"({"title":"no id"})");
    EXPECT_EQ(poster.postedIdentifiers(), QStringList{"inbox-n1"});

    // Dropped while quiet, posted when it comes again afterwards.
    quiet = true;
    inbox(R"({"notification_id":"n2"})");
    quiet = false;
    inbox(R"({"notification_id":"n2"})");
    // A new huddle in the same conversation rings again under the same identifier; a quiet one never.
    huddle(R"({"conversation_id":"c1","huddle_id":"h1"})");
    huddle(R"({"conversation_id":"c1","huddle_id":"h1"})");
    huddle(R"({"conversation_id":"c1","huddle_id":"h2"})");
    huddle(R"({"conversation_id":"c2","quiet":true})");
    // Reminders without an id are posted every time.
    reminder(R"({"title":"x"})");
    reminder(R"({"title":"x"})");
    notifier.postIncomingCall("k1", std::nullopt, std::nullopt);
    notifier.postIncomingCall("k1", std::nullopt, std::nullopt);
    const QStringList ids = poster.postedIdentifiers();
    EXPECT_EQ(ids.mid(0, 4), (QStringList{"inbox-n1", "inbox-n2", "huddle-c1", "huddle-c1"}));
    EXPECT_EQ(ids.size(), 7);
    EXPECT_EQ(ids.last(), "call-k1");

    notifier.clearSeen();
    inbox(R"({"notification_id":"n1"})");
    EXPECT_EQ(poster.postedIdentifiers().last(), "inbox-n1");
}

TEST_F(AmbientNotifierTest, WithdrawsWhatTheServiceReportsGone) {
    notifier.handle(UserChatEvent::notificationsRemoved({"a", "b"}));
    notifier.handle(UserChatEvent::notificationsRemoved({}));
    notifier.handle(UserChatEvent::withId(UserChatEvent::Kind::HuddleEnded, "c1"));
    notifier.handle(UserChatEvent::withId(UserChatEvent::Kind::ReminderDismissed, "r1"));
    notifier.handle(UserChatEvent::unreadCount(3));
    EXPECT_EQ(poster.removed, (QList<QStringList>{{"inbox-a", "inbox-b"}, {}, {"huddle-c1"}, {"reminder-r1"}}));
    EXPECT_TRUE(poster.posted.isEmpty());
}

} // namespace
} // namespace pemmo
