// The Meet window's screens over the real controller and the development service, offscreen,
// with the stage played through the engine's hooks: the decisions behind what they show, the copy
// button on the test clock, the home screen's start, join, last-link, ring and calendar cards,
// the lobby's device check, the call screen's rail, header and stage, the teammate picker and
// the ring card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

#include "MeetTestSupport.h"
#include "devservice/Fault.h"
#include "foundation/Formatting.h"
#include "meet/views/CopyButton.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetHomeView.h"
#include "meet/views/MeetLobbyView.h"
#include "meet/views/MeetRecipientChips.h"
#include "meet/views/MeetRingView.h"
#include "meet/views/MeetTeammatePicker.h"
#include "meet/views/MeetView.h"
#include "meet/views/MeetWindowController.h"
#include "ui/AccentButton.h"
#include "ui/IconButton.h"
#include "ui/PemmoButton.h"
#include "ui/RoundControl.h"
#include "ui/ViewEnvironment.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

MeetTeammate mate(const char* id, const char* name, const char* email, const char* title = nullptr) {
    MeetTeammate t;
    t.id = QString::fromUtf8(id);
    t.name = QString::fromUtf8(name);
    t.email = QString::fromUtf8(email);
    if (title) t.title = QString::fromUtf8(title);
    return t;
}

CalendarEvent meetEvent(const char* id, const QDateTime& start, const QDateTime& end) {
    CalendarEvent e;
    e.eventId = QString::fromUtf8(id);
    e.title = e.eventId;
    e.startTime = start;
    e.endTime = end;
    e.meetingPlatform = QStringLiteral("pemmo_meet");
    return e;
}

QStringList ids(const QList<CalendarEvent>& events) {
    QStringList list;
    for (const CalendarEvent& e : events) list << e.eventId;
    return list;
}

// A root view over the fixture's controller, shown and active so its window shortcuts work.
struct ScreenFixture : MeetFixture {
    ScreenFixture() {
        view = std::make_unique<MeetView>(*controller);
        view->resize(1120, 720);
        view->show();
        QApplication::setActiveWindow(view.get());
    }
    MeetHomeView* home() const { return view->home(); }
    MeetLobbyView* lobby() const { return view->lobby(); }
    MeetCallView* call() const { return view->call(); }
    std::unique_ptr<MeetView> view;
};

} // namespace

TEST(MeetDecisions, CallLayoutClockAndReactions) {
    EXPECT_TRUE(MeetCallView::isCompact(1039));
    EXPECT_FALSE(MeetCallView::isCompact(1040));
    for (const auto& [width, rail] : {std::pair{1039, 300}, {760, 300}, {625, 300}, {600, 288}})
        EXPECT_EQ(MeetCallView::floatingRailWidth(width), rail) << width;

    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(formatDuration(MeetCallView::elapsedSeconds(std::nullopt, start)), QStringLiteral("0:00"));
    EXPECT_EQ(formatDuration(MeetCallView::elapsedSeconds(start, start.addMSecs(65'900))), QStringLiteral("1:05"));
    EXPECT_EQ(formatDuration(MeetCallView::elapsedSeconds(start, start.addSecs(3725))), QStringLiteral("1:02:05"));
    // A start later than this computer's clock reads 0:00 until the clock passes it.
    EXPECT_EQ(MeetCallView::elapsedSeconds(start.addSecs(30), start), 0);

    for (const auto& [name, shown] : {std::pair{"Ana Silva", "Ana"}, {" Ada Lovelace", "Ada"}, {"Bo", "Bo"}, {"   ", "   "}})
        EXPECT_EQ(MeetCallView::reactionName(QString::fromUtf8(name)), QString::fromUtf8(shown)) << name;
    QList<MeetReaction> seven;
    for (int i = 1; i <= 7; ++i) seven.append(MeetReaction{QString::number(i), std::nullopt, std::nullopt, QStringLiteral("👍")});
    const auto shown = MeetCallView::visibleReactions(seven);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.first().id, QStringLiteral("3"));
    EXPECT_EQ(shown.last().id, QStringLiteral("7"));
    EXPECT_EQ(MeetCallView::visibleReactions(seven.mid(0, 2)).size(), 2);

    EXPECT_EQ(MeetCallView::railFromName(QStringLiteral("people")), MeetCallView::Rail::people);
    EXPECT_EQ(MeetCallView::railFromName(QStringLiteral("People")), std::nullopt);
}

TEST(MeetDecisions, HeaderChips) {
    const auto state = [](const char* json) { return MeetState::parse(meetJson(json)); };
    struct Case {
        const char* json;
        const char* connection;
        std::optional<const char*> presenting;
    };
    const Case cases[] = {
        {R"({"state": "in_call"})", "In the Meet", std::nullopt},
        {R"({"notes": {"enabled": true}, "socket_connected": false})", "Reconnecting to Pemmo…", std::nullopt},
        {R"({"notes": {"enabled": false, "taken_by_name": "Bea"}})", "Oru notes on", std::nullopt},
        {R"({"notes": {"enabled": false}})", "In the Meet", std::nullopt},
        {R"({"me": "u1", "presenter_user_id": "u1", "participants": [{"user_id": "u1", "name": "Me"}]})", "In the Meet",
         "You are presenting"},
        {R"({"presenter_user_id": "u2", "participants": [{"user_id": "u2", "name": "Sam Okafor"}]})", "In the Meet",
         "Sam Okafor is presenting"},
        {R"({"me": "u1", "presenter_user_id": "ghost", "participants": [{"user_id": "u1"}]})", "In the Meet", std::nullopt},
    };
    for (const Case& c : cases) {
        const MeetState s = state(c.json);
        EXPECT_EQ(MeetCallView::connectionText(s), QString::fromUtf8(c.connection)) << c.json;
        const auto presenting = MeetCallView::presentingText(s);
        EXPECT_EQ(presenting.has_value(), c.presenting.has_value()) << c.json;
        if (presenting && c.presenting) { EXPECT_EQ(*presenting, QString::fromUtf8(*c.presenting)) << c.json; }
    }
}

TEST(MeetDecisions, TodaysMeetsCodesAndLinks) {
    const QDateTime now(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
    QList<CalendarEvent> events;
    events << meetEvent("under-way", now.addSecs(-600), now.addSecs(1200));
    events << meetEvent("ended-14", now.addSecs(-3600), now.addSecs(-14 * 60));
    events << meetEvent("ended-16", now.addSecs(-3600), now.addSecs(-16 * 60));
    CalendarEvent cancelled = meetEvent("cancelled", now, now.addSecs(1800));
    cancelled.status = QStringLiteral("Cancelled");
    CalendarEvent allDay = meetEvent("all-day", now.addSecs(-3600 * 12), now.addSecs(3600 * 12));
    allDay.allDay = true;
    CalendarEvent zoom = meetEvent("zoom", now, now.addSecs(1800));
    zoom.meetingPlatform = QStringLiteral("zoom");
    CalendarEvent upper = meetEvent("upper-case-platform", now, now.addSecs(1800));
    upper.meetingPlatform = QStringLiteral("Pemmo_Meet");
    CalendarEvent confirmed = meetEvent("confirmed", now.addSecs(3600), now.addSecs(5400));
    confirmed.status = QStringLiteral("confirmed");
    events << cancelled << allDay << zoom << upper << confirmed;
    EXPECT_EQ(ids(MeetHomeView::todayMeets(events, now)), (QStringList{"under-way", "ended-14", "confirmed"}));

    EXPECT_EQ(MeetHomeView::eventCodeText(QStringLiteral("ab12-cd34")), QStringLiteral("AB12-CD34"));
    EXPECT_EQ(MeetHomeView::eventCodeText(QStringLiteral("ab-12")), QStringLiteral("AB12"));

    // A Meet known only by its code copies its room's address rather than nothing.
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:8000")),
                            QUrl(QStringLiteral("ws://127.0.0.1:8001")), QUrl(QStringLiteral("http://127.0.0.1:5173"))};
    CalendarEvent coded = meetEvent("coded", now, now.addSecs(60));
    coded.meetCode = QStringLiteral("ab12cd34");
    EXPECT_EQ(MeetHomeView::eventLink(coded, environment), QStringLiteral("http://127.0.0.1:5173/meet/AB12-CD34"));
    coded.meetingUrl = QStringLiteral("https://pemmo.test/meet/x");
    EXPECT_EQ(MeetHomeView::eventLink(coded, environment), QStringLiteral("https://pemmo.test/meet/x"));
    EXPECT_EQ(MeetHomeView::eventLink(meetEvent("bare", now, now), environment), std::nullopt);
}

TEST(MeetDecisions, TeammateFilterAndGuestChips) {
    const QList<MeetTeammate> all{mate("u1", "Ana Silva", "ana@x.test", "Sales Engineer"), mate("u2", "Bo Lee", "bo@x.test"),
                                  mate("u3", "Cy", "cy@x.test", "")};
    const auto listed = [&](const char* query, const MeetTeammatePicker::Mode& mode) {
        QStringList list;
        for (const MeetTeammate& t : MeetTeammatePicker::listed(all, QString::fromUtf8(query), mode)) list << t.id;
        return list;
    };
    const auto pick = MeetTeammatePicker::Mode::pick();
    EXPECT_EQ(listed("", pick), (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(listed("  ANA \t", pick), QStringList{"u1"});
    EXPECT_EQ(listed("engineer", pick), QStringList{"u1"});
    EXPECT_EQ(listed("bo@", pick), QStringList{"u2"});
    EXPECT_EQ(listed("nobody", pick), QStringList{});
    EXPECT_EQ(listed("", MeetTeammatePicker::Mode::invite({QStringLiteral("u2")})), (QStringList{"u1", "u3"}));
    EXPECT_EQ(listed("bo", MeetTeammatePicker::Mode::invite({QStringLiteral("u2")})), QStringList{});

    // Valid chips first (lower-cased), then the invalid ones as typed; repeats once.
    const auto entries = MeetRecipientChips::entries(QStringLiteral("bad; Ann@Example.test\nann@example.test\tx@y"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].text, QStringLiteral("ann@example.test"));
    EXPECT_FALSE(entries[0].invalid);
    EXPECT_EQ(entries[1].text, QStringLiteral("bad"));
    EXPECT_TRUE(entries[2].invalid);
    EXPECT_EQ(MeetRecipientChips::removing(QStringLiteral("bad; Ann@Example.test\nann@example.test\t  x@y"),
                                           QStringLiteral("ann@example.test")),
              QStringLiteral("bad, x@y"));
    EXPECT_TRUE(MeetRecipientChips::entries(QStringLiteral("  \n ")).isEmpty());
}

TEST(MeetDecisions, RecipientChipsHintAndRemoval) {
    MeetRecipientChips chips;
    QString written;
    chips.onTextChanged = [&](const QString& text) { written = text; };
    chips.setText(QStringLiteral("nope, a@b.test"));
    EXPECT_FALSE(chips.hint()->isHidden());
    ASSERT_EQ(chips.chips().size(), 2);
    EXPECT_EQ(chips.chips()[0]->objectName(), QStringLiteral("validChip"));
    chips.remove(QStringLiteral("nope"));
    EXPECT_EQ(written, QStringLiteral("a@b.test"));
    EXPECT_TRUE(chips.hint()->isHidden());
}

TEST(MeetCopyButton, ConfirmsForOnePointFourSecondsFromTheFirstPress) {
    ManualClock clock;
    bool copies = false;
    int presses = 0;
    CopyButton button(QStringLiteral("Copy link"), [&] {
        ++presses;
        return copies;
    }, clock);
    button.click();
    EXPECT_FALSE(button.copied());
    EXPECT_EQ(button.shownText(), QStringLiteral("Copy link"));

    copies = true;
    button.click();
    EXPECT_TRUE(button.copied());
    EXPECT_EQ(button.shownText(), QStringLiteral("Copied"));
    clock.advance(std::chrono::milliseconds(1000));
    button.click();
    EXPECT_EQ(presses, 3);
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_TRUE(button.copied());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(button.copied());
    EXPECT_EQ(button.shownText(), QStringLiteral("Copy link"));
}

TEST(MeetHome, StartRulesFailureKeepsTheFormSuccessAddsTeammatesThenClears) {
    ScreenFixture f;
    MeetHomeView* home = f.home();
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->startButton()->isEnabled());
    home->guestField()->setText(QStringLiteral("ann@example.test, nope"));
    EXPECT_FALSE(home->startButton()->isEnabled());
    home->recipientChips()->remove(QStringLiteral("nope"));
    EXPECT_EQ(home->guestField()->text(), QStringLiteral("ann@example.test"));
    EXPECT_TRUE(home->startButton()->isEnabled());
    f.controller->previewBusy(QStringLiteral("invite"));
    EXPECT_FALSE(home->startButton()->isEnabled());
    f.controller->previewBusy(std::nullopt);

    // A failed start keeps the title, the guests and the chips.
    home->titleField()->setText(QStringLiteral("  Design review\n"));
    home->setPickedTeammates({mate("user-sam", "Sam Okafor", "sam@example.test")});
    f.dev->injectFault(QStringLiteral("POST"), QStringLiteral("/calendar/meet/instant"), dev::Fault::status(500), dev::Times::once());
    QTest::keyClick(home->titleField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.controller->notice() == QStringLiteral("Couldn't start the Meet. Try again."); }));
    ASSERT_TRUE(waitUntil([&] { return !f.controller->busy(); }));
    EXPECT_EQ(home->titleField()->text(), QStringLiteral("  Design review\n"));
    EXPECT_EQ(home->guestField()->text(), QStringLiteral("ann@example.test"));
    EXPECT_EQ(home->pickedTeammates().size(), 1);

    // Succeeds: the trimmed title (the line break kept), the teammates added, then the lobby.
    QPointer<MeetHomeView> kept(home);
    home->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.dev->request(QStringLiteral("POST"), QStringLiteral("/chat/conversations/{id}/participants")).has_value(); }));
    const auto sent = f.dev->request(QStringLiteral("POST"), QStringLiteral("/calendar/meet/instant"));
    EXPECT_EQ(sent->jsonObject().value(QStringLiteral("title")).toString(), QStringLiteral("Design review\n"));
    EXPECT_EQ(f.dev->request(QStringLiteral("POST"), QStringLiteral("/chat/conversations/{id}/participants"))
                  ->jsonObject().value(QStringLiteral("user_ids")).toArray().at(0).toString(),
              QStringLiteral("user-sam"));
    ASSERT_TRUE(waitUntil([&] { return !kept || kept->titleField()->text().isEmpty(); }));
    if (kept) {
        EXPECT_TRUE(kept->guestField()->text().isEmpty());
        EXPECT_TRUE(kept->pickedTeammates().isEmpty());
    }
    EXPECT_TRUE(f.lobby());
    EXPECT_EQ(f.controller->link()->code, QStringLiteral("DEVM-EET1"));
}

TEST(MeetHome, SkipToggleIsStored) {
    ScreenFixture f;
    EXPECT_FALSE(f.home()->skipToggle()->isChecked());
    f.home()->skipToggle()->click();
    EXPECT_EQ(f.defaults->boolean(QStringLiteral("pemmo.meet.skipLobby")), true);
    MeetHomeView again(*f.controller);
    EXPECT_TRUE(again.skipToggle()->isChecked());
}

TEST(MeetHome, JoinCardCodeErrorsAndLastLink) {
    ScreenFixture f;
    MeetHomeView* home = f.home();
    EXPECT_TRUE(home->lastLinkCard()->isHidden());
    home->codeField()->setText(QStringLiteral("miss-ing"));
    EXPECT_FALSE(home->joinButton()->isEnabled());
    home->codeField()->setFocus();
    QTest::keyClick(home->codeField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.controller->joinCodeError().has_value(); }));
    EXPECT_EQ(home->codeError()->text(), QStringLiteral("That doesn’t look like a Meet code or link."));
    EXPECT_FALSE(home->codeError()->isHidden());
    // One more character: the error goes at once and "Join" is enabled.
    QTest::keyClick(home->codeField(), Qt::Key_1);
    EXPECT_TRUE(home->codeError()->isHidden());
    EXPECT_TRUE(home->joinButton()->isEnabled());
    home->joinButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.controller->joinCodeError().has_value(); }));
    EXPECT_EQ(home->codeError()->text(), QStringLiteral("That meeting code was not found. Check the code and try again."));
    EXPECT_EQ(home->codeField()->text(), QStringLiteral("miss-ing1"));

    // A link of the web application finds the room and opens its lobby.
    home->codeField()->setText(QStringLiteral("https://app.pemmo.test/meet/devm-eet1"));
    home->joinButton()->click();
    ASSERT_TRUE(waitUntil([&] { return f.lobby() != nullptr; }));
    EXPECT_EQ(f.controller->link()->code, QStringLiteral("DEVM-EET1"));
    EXPECT_TRUE(f.home() == nullptr);

    // Back home after Cancel: the last link shows with Copy link and Rejoin.
    f.lobby()->cancelButton()->click();
    ASSERT_TRUE(f.home());
    QWidget* card = f.home()->lastLinkCard();
    EXPECT_FALSE(card->isHidden());
    auto* copy = card->findChild<CopyButton*>();
    ASSERT_TRUE(copy);
    copy->click();
    EXPECT_TRUE(copy->copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:5173/meet/DEVM-EET1"));
    card->findChild<PemmoButton*>(QStringLiteral("rejoin"))->click();
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::lobby);
}

TEST(MeetHome, RingingNowAndTheRingCard) {
    ScreenFixture f;
    EXPECT_TRUE(f.home()->ringSection()->isHidden());
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "c1", "started_by_name": "Ann", "participant_count": 2})");
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "c2", "conversation_name": "sales", "conversation_type": "channel"})");
    ASSERT_TRUE(f.controller->ring());
    MeetRingView card(*f.controller);
    ASSERT_TRUE(card.summaryLabel());
    EXPECT_EQ(card.summaryLabel()->text(), QStringLiteral("A teammate started a Meet in #sales"));
    EXPECT_EQ(card.size(), MeetRingView::kSize);
    const auto shownDeclines = [&] {
        // Cards added to a section already on screen show with the next turn of the event loop.
        QApplication::processEvents();
        QList<PemmoButton*> list;
        for (PemmoButton* b : f.home()->ringSection()->findChildren<PemmoButton*>(QStringLiteral("declineRing")))
            if (b->isVisibleTo(f.home())) list << b;
        return list;
    };
    QList<PemmoButton*> declines = shownDeclines();
    ASSERT_EQ(declines.size(), 2);
    // Declining one removes its card only, and stops whatever was ringing.
    declines[0]->click();
    EXPECT_EQ(f.chat->invites().size(), 1);
    EXPECT_FALSE(f.controller->ring());
    EXPECT_GE(f.ring->dismisses, 1);
    EXPECT_FALSE(card.summaryLabel());
    EXPECT_EQ(card.size(), MeetRingView::kSize);
    EXPECT_EQ(shownDeclines().size(), 1);

}

TEST(MeetRingCard, DeclineWithoutAPanelAndEmpty) {
    MeetFixture f;
    f.controller->makeRingPanel = nullptr;
    MeetRingView card(*f.controller);
    EXPECT_FALSE(card.joinButton());
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "c3", "conversation_type": "group", "started_by_name": "Bo"})");
    ASSERT_TRUE(f.controller->ring());
    EXPECT_FALSE(f.controller->ringPanel());
    EXPECT_EQ(card.summaryLabel()->text(), QStringLiteral("Bo started a Meet"));
    EXPECT_EQ(card.countLabel()->text(), QStringLiteral("1 in the Meet"));
    card.declineButton()->click();
    EXPECT_FALSE(f.controller->ring());
    EXPECT_TRUE(f.chat->invites().isEmpty());
}

TEST(MeetLobby, FirstRunPreviewPicksAndErrors) {
    ScreenFixture f;
    f.controller->openRoom(QStringLiteral("room-1"), QStringLiteral("Pipeline"));
    MeetLobbyView* lobby = f.lobby();
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->heading()->text(), QStringLiteral("Ready to join?"));
    EXPECT_EQ(lobby->micStatus()->text(), QStringLiteral("Microphone on"));
    EXPECT_EQ(lobby->cameraStatus()->text(), QStringLiteral("Camera on"));
    EXPECT_EQ(lobby->placeholderText()->text(), QStringLiteral("Starting your camera…"));
    EXPECT_TRUE(lobby->linkRow()->isHidden());
    f.stage(R"({"type": "meet_ready"})");
    EXPECT_EQ(f.actions().mid(0, 2), (QStringList{"refresh_devices", "preview"}));
    EXPECT_EQ(f.delivered[1].value(QStringLiteral("value")), QVariant(true));

    // The preview fails: the camera notice with its pane.
    f.answerLast(false, QStringLiteral("preview"));
    EXPECT_EQ(f.controller->noticePane(), PrivacyPane::Kind::camera);
    EXPECT_TRUE(f.controller->notice()->startsWith(QStringLiteral("Couldn't start the camera.")));

    f.stage(R"({"type": "meet_state", "preview_on": true, "devices": {"mics": [{"id": "m1", "label": "Desk"}, {"id": "m2", "label": "Headset"}],
              "cameras": [{"id": "c1", "label": "Cam"}], "selected": {"mic": "m2"}}})");
    EXPECT_TRUE(lobby->placeholder()->isHidden());
    QComboBox* mics = lobby->picker(MeetLobbyView::Device::mic);
    EXPECT_EQ(mics->currentText(), QStringLiteral("Headset"));
    EXPECT_EQ(mics->itemText(0), QStringLiteral("System default"));
    EXPECT_TRUE(lobby->speakerRow()->isHidden());
    const int before = f.delivered.size();
    lobby->pick(MeetLobbyView::Device::mic, QStringLiteral("m1"));
    EXPECT_EQ(f.actions().last(), QStringLiteral("set_mic"));
    EXPECT_EQ(mics->currentText(), QStringLiteral("Desk"));
    lobby->pick(MeetLobbyView::Device::mic, std::nullopt);
    EXPECT_EQ(f.delivered.size(), before + 1);
    EXPECT_EQ(mics->currentText(), QStringLiteral("Headset"));

    // Camera off: preview false with no device, no notice even when it fails.
    f.controller->setNotice(std::nullopt);
    lobby->cameraControl()->click();
    EXPECT_EQ(lobby->cameraStatus()->text(), QStringLiteral("Camera off"));
    EXPECT_EQ(lobby->placeholderText()->text(), QStringLiteral("Camera is off"));
    EXPECT_EQ(f.delivered.last().value(QStringLiteral("value")), QVariant(false));
    EXPECT_TRUE(f.delivered.last().contains(QStringLiteral("device")));
    f.answerLast(false, QStringLiteral("preview"));
    EXPECT_FALSE(f.controller->notice());
    // On again with no camera picked: "device" is null, not missing.
    lobby->cameraControl()->click();
    EXPECT_EQ(f.delivered.last().value(QStringLiteral("value")), QVariant(true));
    ASSERT_TRUE(f.delivered.last().contains(QStringLiteral("device")));
    EXPECT_TRUE(f.delivered.last().value(QStringLiteral("device")).isNull());
    f.answerLast(true, QStringLiteral("preview"));
    lobby->cameraControl()->click();
    f.answerLast(false, QStringLiteral("preview"));
    lobby->micControl()->click();
    EXPECT_EQ(lobby->micStatus()->text(), QStringLiteral("Microphone off"));
    EXPECT_EQ(f.defaults->boolean(QStringLiteral("pemmo.meet.lobby.muted")), true);

    // Errors: the page's without Try again, the engine's with it.
    f.stage(R"({"type": "meet_state", "error": "Camera busy"})");
    EXPECT_EQ(lobby->errorText()->text(), QStringLiteral("Camera busy"));
    EXPECT_TRUE(lobby->tryAgainButton()->isHidden());
    f.engine().pageLoadFailed(QStringLiteral("net::ERR"));
    EXPECT_TRUE(lobby->errorText()->text().startsWith(QStringLiteral("The Meet stage could not load")));
    EXPECT_FALSE(lobby->tryAgainButton()->isHidden());
    const int navigations = f.navigations.size();
    lobby->tryAgainButton()->click();
    EXPECT_GT(f.navigations.size() + int(f.engine().loaded()), navigations);
    EXPECT_FALSE(f.engine().engineError());

    // Busy with anything disables Join now; Escape cancels and the preview stops.
    f.controller->previewBusy(QStringLiteral("invite"));
    EXPECT_FALSE(lobby->joinButton()->isEnabled());
    f.controller->previewBusy(std::nullopt);
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    EXPECT_EQ(f.controller->phase().kind, MeetPhase::Kind::home);
    EXPECT_EQ(f.actions().last(), QStringLiteral("preview"));
}

TEST(MeetLobby, StoredCameraOffAndJoiningFromARing) {
    ScreenFixture f;
    f.defaults->set(QStringLiteral("pemmo.meet.lobby.camera"), false);
    f.stage(R"({"type": "meet_ready"})");
    f.transport.deliver(R"({"type": "huddle_invite", "conversation_id": "c9", "started_by_name": "Ann"})");
    f.controller->joinInvite(f.chat->invites().first());
    // The room's page loads afresh; the join waits for it on the test clock.
    f.stage(R"({"type": "meet_ready"})");
    f.clock.advance(MeetController::kJoinWaitStep);
    MeetLobbyView* lobby = f.lobby();
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->heading()->text(), QStringLiteral("Joining…"));
    EXPECT_EQ(lobby->cameraControl()->symbol(), QStringLiteral("video.slash.fill"));
    EXPECT_FALSE(f.actions().contains(QStringLiteral("preview")));
    ASSERT_TRUE(waitUntil([&] { return f.actions().contains(QStringLiteral("join")); }));
    EXPECT_EQ(lobby->joinLabel()->text(), QStringLiteral("Joining…"));
    EXPECT_FALSE(lobby->joinButton()->isEnabled());
    // The stage takes the join: the call screen replaces the lobby with the same stage view.
    QWidget* stage = f.engine().view();
    f.answerLast(true, QStringLiteral("join"));
    f.stage(R"({"type": "meet_state", "state": "in_call", "title": "Ann's Meet"})");
    ASSERT_TRUE(f.call());
    EXPECT_EQ(f.call()->stageView()->stage(), stage);
    EXPECT_EQ(stage->parentWidget(), f.call()->stageView());
}

TEST(MeetCall, RailPlacementWaitingRoomHeaderAndInvite) {
    ScreenFixture f;
    f.stage(R"({"type": "meet_state", "state": "in_call", "title": "", "me": "u1", "waiting": [{"guest_id": "g1"}],
              "participants": [{"user_id": "u1"}, {"user_id": "user-sam"}]})");
    MeetCallView* call = f.call();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->titleLabel()->text(), QStringLiteral("Pemmo Meet"));
    EXPECT_EQ(call->elapsedLabel()->text(), QStringLiteral("0:00"));
    EXPECT_EQ(call->peopleCount()->text(), QStringLiteral("2"));
    EXPECT_TRUE(call->waitingBadge()->isVisibleTo(call));
    EXPECT_EQ(call->waitingCount()->text(), QStringLiteral("1"));
    // Guests already waiting when the screen came up open nothing.
    EXPECT_FALSE(call->rail());
    EXPECT_TRUE(call->codeButton()->isHidden());
    EXPECT_FALSE(call->inviteButton()->isHidden());

    f.stage(R"({"type": "meet_state", "state": "in_call", "started_at": "2026-01-05T08:59:00Z", "socket_connected": false,
              "participants": [{"user_id": "u1"}, {"user_id": "user-sam"}], "waiting": []})");
    EXPECT_FALSE(call->rail());
    EXPECT_FALSE(call->waitingBadge()->isVisibleTo(call));
    EXPECT_EQ(call->connectionLabel()->text(), QStringLiteral("Reconnecting to Pemmo…"));
    EXPECT_EQ(call->elapsedLabel()->text(), QStringLiteral("1:00"));
    f.clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(call->elapsedLabel()->text(), QStringLiteral("1:05"));

    // Captions open: a knock leaves it alone; the people chip replaces it, then closes it.
    call->setRail(MeetCallView::Rail::captions);
    f.stage(R"({"type": "meet_state", "state": "in_call", "waiting": [{"guest_id": "g1"}]})");
    EXPECT_EQ(call->rail(), MeetCallView::Rail::captions);
    call->peopleChip()->click();
    EXPECT_EQ(call->rail(), MeetCallView::Rail::people);
    EXPECT_TRUE(call->peopleChip()->property("on").toBool());
    call->peopleChip()->click();
    EXPECT_FALSE(call->rail());
    // Closed: the next change of the waiting count opens the people rail again.
    f.stage(R"({"type": "meet_state", "state": "in_call", "waiting": [{"guest_id": "g1"}, {"guest_id": "g2"}]})");
    EXPECT_EQ(call->rail(), MeetCallView::Rail::people);

    // Wide: a 300 px column; compact: floating at 48 % capped to 300 (once the rail has opened).
    ASSERT_TRUE(waitUntil([&] { return !call->railAnimating(); }));
    f.view->resize(1040, 720);
    QApplication::processEvents();
    EXPECT_FALSE(call->railColumn()->isHidden());
    EXPECT_TRUE(call->floatingRail()->isHidden());
    EXPECT_EQ(call->railColumn()->width(), 300);
    f.view->resize(1039, 720);
    QApplication::processEvents();
    EXPECT_TRUE(call->compact());
    EXPECT_TRUE(call->railColumn()->isHidden());
    EXPECT_FALSE(call->floatingRail()->isHidden());
    EXPECT_EQ(call->floatingRail()->width(), 300);

    // Invite leaves out everyone in the Meet.
    f.stage(R"({"type": "meet_state", "state": "in_call", "participants": [{"user_id": "dev-user-1"}, {"user_id": "user-sam"}]})");
    call->inviteButton()->click();
    ASSERT_TRUE(call->picker());
    ASSERT_TRUE(waitUntil([&] { return !call->picker()->loading(); }));
    const QStringList rows = call->picker()->rowIds();
    EXPECT_FALSE(rows.contains(QStringLiteral("user-sam")));
    EXPECT_TRUE(rows.contains(QStringLiteral("user-bea")));
    EXPECT_EQ(rows.size(), 4);
}

TEST(MeetCall, StageReactionsAndConnectingCard) {
    ScreenFixture f;
    f.stage(R"({"type": "meet_state", "state": "joining"})");
    MeetCallView* call = f.call();
    ASSERT_TRUE(call);
    EXPECT_FALSE(call->connectingCard()->isHidden());
    EXPECT_TRUE(call->reactionsStrip()->isHidden());
    f.stage(R"({"type": "meet_state", "state": "Joining", "reactions": [
        {"id": "r1", "emoji": "👍"}, {"id": "r2", "emoji": "🎉"}, {"id": "r3", "emoji": "😂", "name": " Ada Lovelace"},
        {"id": "r4", "emoji": "👏"}, {"id": "r5", "emoji": "❤️"}, {"id": "r6", "emoji": "🔥"}, {"id": "r7", "emoji": "👋", "name": "Bo"}]})");
    EXPECT_TRUE(call->connectingCard()->isHidden());
    QStringList shown;
    for (QWidget* bubble : call->reactionsStrip()->findChildren<QWidget*>(QStringLiteral("reaction")))
        if (!bubble->isHidden()) shown << bubble->property("reaction").toString();
    EXPECT_EQ(shown, (QStringList{"r3", "r4", "r5", "r6", "r7"}));
    QStringList texts;
    for (QLabel* label : call->reactionsStrip()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ada")));
}

namespace {
QString reactionsJson(const QStringList& ids) {
    QStringList items;
    for (const QString& id : ids) items << QStringLiteral(R"({"id": "%1", "emoji": "👍", "name": "Ana"})").arg(id);
    return QStringLiteral(R"({"type": "meet_state", "state": "in_call", "reactions": [%1]})").arg(items.join(u','));
}
bool moving(QWidget* bubble, const char* name) {
    auto* motion = bubble->findChild<QAbstractAnimation*>(QString::fromLatin1(name));
    return motion && motion->state() == QAbstractAnimation::Running;
}
} // namespace

TEST(MeetCall, ReactionsAndRailMoveUnlessReduceMotion) {
    ViewEnvironment environment;
    ScreenFixture f;
    ViewEnvironment::setFor(f.view.get(), &environment);
    f.stage(reactionsJson({"r1", "r2"}).toUtf8().constData());
    MeetCallView* call = f.call();
    ASSERT_TRUE(call);
    const QList<QWidget*> first = call->reactionBubbles();
    ASSERT_EQ(first.size(), 2);

    // A new reaction springs in; the bubbles that stay keep their widgets and start nothing.
    f.stage(reactionsJson({"r1", "r2", "r3"}).toUtf8().constData());
    QList<QWidget*> bubbles = call->reactionBubbles();
    ASSERT_EQ(bubbles.size(), 3);
    EXPECT_EQ(bubbles.mid(0, 2), first);
    EXPECT_TRUE(moving(bubbles[2], "presence"));
    EXPECT_FALSE(moving(bubbles[0], "presence"));
    EXPECT_FALSE(moving(bubbles[1], "slide"));
    // A report that changes nothing in the strip leaves the entrance running as it was.
    QAbstractAnimation* entrance = bubbles[2]->findChild<QAbstractAnimation*>(QStringLiteral("presence"));
    f.stage(reactionsJson({"r1", "r2", "r3"}).toUtf8().constData());
    EXPECT_EQ(bubbles[2]->findChild<QAbstractAnimation*>(QStringLiteral("presence")), entrance);

    // The first one leaves (it stays until its exit ends) and the others slide over.
    f.stage(reactionsJson({"r2", "r3"}).toUtf8().constData());
    EXPECT_TRUE(call->reactionsStrip()->findChild<QWidget*>(QStringLiteral("reactionLeaving")));
    EXPECT_TRUE(moving(first[1], "slide"));
    ASSERT_TRUE(waitUntil([&] { return !call->reactionsStrip()->findChild<QWidget*>(QStringLiteral("reactionLeaving")); }));
    ASSERT_TRUE(waitUntil([&] { return !moving(first[1], "slide"); }));
    EXPECT_EQ(first[1]->x(), 0);

    // Reduce Motion: the new bubble only fades in, the others are in place at once.
    environment.setReduceMotion(true);
    f.stage(reactionsJson({"r3", "r4"}).toUtf8().constData());
    bubbles = call->reactionBubbles();
    ASSERT_EQ(bubbles.size(), 2);
    EXPECT_EQ(bubbles[0]->x(), 0);
    EXPECT_FALSE(moving(bubbles[0], "slide"));
    EXPECT_EQ(bubbles[1]->x(), bubbles[0]->width() + 6);

    // The rail: at once under Reduce Motion, eased otherwise, ending fully open.
    call->setRail(MeetCallView::Rail::people);
    EXPECT_FALSE(call->railAnimating());
    EXPECT_EQ(call->railProgress(), 1.0);
    EXPECT_FALSE(call->railColumn()->isHidden());
    call->setRail(std::nullopt);
    EXPECT_EQ(call->railProgress(), 0.0);
    EXPECT_TRUE(call->railColumn()->isHidden());
    environment.setReduceMotion(false);
    call->setRail(MeetCallView::Rail::captions);
    EXPECT_TRUE(call->railAnimating());
    EXPECT_LT(call->railProgress(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !call->railAnimating(); }));
    EXPECT_EQ(call->railProgress(), 1.0);
    EXPECT_EQ(call->railColumn()->width(), 300);
    // Closing keeps the rail on screen until it has gone.
    call->setRail(std::nullopt);
    EXPECT_FALSE(call->railColumn()->isHidden());
    ASSERT_TRUE(waitUntil([&] { return !call->railAnimating(); }));
    EXPECT_TRUE(call->railColumn()->isHidden());
    ViewEnvironment::setFor(f.view.get(), nullptr);
}

TEST(MeetPicker, PickSelectionAndAdd) {
    MeetFixture f;
    QList<MeetTeammate> bound;
    int done = 0;
    MeetTeammatePicker picker(*f.controller, {}, MeetTeammatePicker::Mode::pick(), [&] { ++done; });
    picker.onSelectionChanged = [&](const QList<MeetTeammate>& s) { bound = s; };
    EXPECT_FALSE(picker.loadingRow()->isHidden());
    EXPECT_TRUE(picker.emptyText()->isHidden());
    EXPECT_FALSE(picker.addButton());
    ASSERT_TRUE(waitUntil([&] { return !picker.loading(); }));
    EXPECT_EQ(picker.rowIds().size(), 5);
    picker.row(QStringLiteral("user-ana"))->click();
    EXPECT_EQ(bound.size(), 1);
    picker.searchField()->setText(QStringLiteral("zzz"));
    EXPECT_FALSE(picker.emptyText()->isHidden());
    EXPECT_EQ(bound.size(), 1);
    picker.show();
    QApplication::setActiveWindow(&picker);
    QTest::keyClick(picker.searchField(), Qt::Key_Escape);
    EXPECT_EQ(done, 1);

    // Invite mode: "Add N to the Meet", disabled while empty; adding clears and ends the picker.
    f.stage(R"({"type": "meet_state", "state": "in_call", "conversation_id": "conv-9"})");
    MeetTeammatePicker invite(*f.controller, {mate("user-lee", "Lee Park", "lee@example.test")},
                              MeetTeammatePicker::Mode::invite({}), [&] { ++done; });
    ASSERT_TRUE(invite.addButton());
    EXPECT_EQ(invite.addButton()->title(), QStringLiteral("Add 1 to the Meet"));
    EXPECT_TRUE(invite.addButton()->isEnabled());
    invite.addButton()->click();
    EXPECT_EQ(invite.addButton()->title(), QStringLiteral("Adding…"));
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_TRUE(invite.selected().isEmpty());
    EXPECT_FALSE(invite.addButton()->isEnabled());
    EXPECT_EQ(f.dev->request(QStringLiteral("POST"), QStringLiteral("/chat/conversations/{id}/participants"))->encodedPath,
              QStringLiteral("/chat/conversations/conv-9/participants"));
}

TEST(MeetRoot, BannerFollowsTheNotice) {
    ScreenFixture f;
    EXPECT_TRUE(f.view->banner()->isHidden());
    f.controller->showNotice(QStringLiteral("Camera trouble"), PrivacyPane::Kind::camera);
    EXPECT_FALSE(f.view->banner()->isHidden());
    EXPECT_EQ(f.view->bannerText()->text(), QStringLiteral("Camera trouble"));
    // This desktop has no privacy pages to open: no settings button.
    EXPECT_TRUE(f.view->settingsButton()->isHidden());
    f.view->dismissButton()->click();
    EXPECT_FALSE(f.controller->notice());
    EXPECT_FALSE(f.controller->noticePane());
    EXPECT_GE(f.view->minimumWidth(), 760);
}
