// The call screen's tools, toolbar, device menus, reactions, More menu, notes pill, people and
// captions rails and share popover: the decisions as tables, then the views offscreen over the
// real controller and the development service, with the stage's deliveries recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "MeetTestSupport.h"
#include "meet/views/CopyButton.h"
#include "meet/views/MeetCallTools.h"
#include "meet/views/MeetCallToolbar.h"
#include "meet/views/MeetCallView.h"
#include "meet/views/MeetCaptionsRail.h"
#include "meet/views/MeetDeviceMenu.h"
#include "meet/views/MeetNotesControl.h"
#include "meet/views/MeetPeopleRail.h"
#include "meet/views/MeetReactions.h"
#include "meet/views/MeetSharePopover.h"
#include "meet/views/MeetView.h"
#include "ui/AccentButton.h"
#include "ui/PemmoButton.h"
#include "ui/PemmoConfirm.h"
#include "ui/RoundControl.h"
#include "ui/SignalIcon.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

MeetState callState(const char* json) {
    return MeetState::parse(meetJson(json));
}

QStringList titles(const QMenu& menu) {
    QStringList list;
    for (QAction* a : menu.actions())
        if (!a->isSeparator()) list << a->text();
    return list;
}

QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The Meet window's root over the fixture's controller, shown and active so its window
// shortcuts work; the stage already reports a running Meet.
struct CallScreen : MeetFixture {
    explicit CallScreen(const char* state) {
        stage(state);
        view = std::make_unique<MeetView>(*controller);
        view->resize(1120, 720);
        view->show();
        QApplication::setActiveWindow(view.get());
    }
    MeetCallView* call() const { return view->call(); }
    MeetCallToolbar* toolbar() const { return call()->callToolbar(); }
    // The commands delivered since the last look, with their arguments.
    QList<QVariantMap> take() {
        QList<QVariantMap> list = delivered;
        delivered.clear();
        return list;
    }
    std::unique_ptr<MeetView> view;
};

QVariantMap command(const char* action, QVariantMap args = {}) {
    args.insert(QStringLiteral("type"), QStringLiteral("meet_command"));
    args.insert(QStringLiteral("action"), QString::fromUtf8(action));
    return args;
}

const QString kValue = QStringLiteral("value");

} // namespace

// ---- Decisions

TEST(MeetCallDecisions, ToolbarNotesAndMoreMenu) {
    const struct {
        const char* json;
        bool disabled;
    } share[] = {{R"({})", false},
                 {R"({"me": "u1", "presenter_user_id": "u1"})", false},
                 {R"({"me": "u1", "presenter_user_id": "u2"})", true},
                 {R"({"presenter_user_id": "u2"})", true}};
    for (const auto& c : share) EXPECT_EQ(MeetCallView::screenShareDisabled(callState(c.json)), c.disabled) << c.json;

    const struct {
        const char* notes;
        const char* help;
    } notes[] = {{nullptr, "Oru notes: live captions + a recap in the chat (uses AI credits)"},
                 {R"({"enabled": true})", "Stop Oru notes"},
                 {R"({"someone_else": true})", "Someone is taking notes"},
                 {R"({"someone_else": true, "enabled": true, "taken_by_name": "Sam"})", "Sam is taking notes"}};
    for (const auto& c : notes) {
        const auto parsed = c.notes ? MeetNotes::parse(meetJson(c.notes)) : std::nullopt;
        EXPECT_EQ(MeetCallView::notesHelp(parsed), QString::fromUtf8(c.help)) << (c.notes ? c.notes : "absent");
    }

    const std::optional<QUrl> web(QUrl(QStringLiteral("https://app.pemmo.test/meet/DEVM-EET1")));
    const struct {
        const char* json;
        std::optional<QUrl> url;
        bool compact;
        QStringList items;
    } more[] = {
        {R"({})", std::nullopt, false, {}},
        {R"({})", std::nullopt, true, {"Raise hand", "React"}},
        {R"({"hand_raised": true, "pinned_user_id": "u2", "conversation_id": "c1"})", web, true,
         {"Lower hand", "React", "Unpin", "Open the conversation in Pemmo", "Open in the browser"}},
        {R"({"pinned_user_id": "u2"})", web, false, {"Unpin", "Open in the browser"}},
        // The service's link is outside input: only the web's schemes reach the browser.
        {R"({"conversation_id": "c1"})", QUrl(QStringLiteral("file:///tmp/x")), false, {"Open the conversation in Pemmo"}},
        {R"({})", QUrl(QStringLiteral("javascript:alert(1)")), false, {}},
    };
    for (const auto& c : more) EXPECT_EQ(MeetCallView::moreItems(callState(c.json), c.url, c.compact), c.items) << c.json;

    EXPECT_EQ(MeetCallView::reactionEmoji().size(), 8);
    EXPECT_EQ(MeetCallView::reactionEmoji()[2], QString::fromUtf8("\u2764\uFE0F"));
}

TEST(MeetCallDecisions, PeopleRail) {
    const MeetState s = callState(R"({"me": "u1", "is_host": true, "participants": [
        {"user_id": "u1"}, {"user_id": "u2", "hand_raised_at": "2026-01-01T10:00:00Z"}, {"user_id": "u3", "hand_raised_at": ""}]})");
    QStringList main;
    for (const auto& p : MeetPeopleRail::mainList(s)) main << p.userId;
    // An empty hand time is no raised hand.
    EXPECT_EQ(main, (QStringList{"u1", "u3"}));

    const struct {
        std::optional<QString> quality;
        std::optional<QString> text;
    } quality[] = {{std::nullopt, std::nullopt},
                   {QStringLiteral("good"), std::nullopt},
                   {QStringLiteral("poor"), QStringLiteral("Poor connection")},
                   {QStringLiteral(""), QStringLiteral("Fair connection")},
                   {QStringLiteral("shaky"), QStringLiteral("Fair connection")}};
    for (const auto& c : quality) EXPECT_EQ(MeetPeopleRail::qualityText(c.quality), c.text) << c.quality.value_or("absent").toStdString();

    const struct {
        const char* json;
        bool shows;
    } muteAll[] = {{R"({"me": "u1", "is_host": true, "participants": [{"user_id": "u1"}, {"user_id": "u2"}]})", false},
                   {R"({"me": "u1", "is_host": true, "participants": [{"user_id": "u1"}, {"user_id": "u2"}, {"user_id": "u3"}]})", true},
                   {R"({"me": "u1", "participants": [{"user_id": "u1"}, {"user_id": "u2"}, {"user_id": "u3"}]})", false},
                   // Without `me` everyone is a peer.
                   {R"({"is_host": true, "participants": [{"user_id": "u1"}, {"user_id": "u2"}]})", true}};
    for (const auto& c : muteAll) EXPECT_EQ(MeetPeopleRail::showsMuteEveryone(callState(c.json)), c.shows) << c.json;

    EXPECT_EQ(MeetPeopleRail::departuresLine({QStringLiteral("Ada"), QStringLiteral("Bo")}), QStringLiteral("Ada left · Bo left"));
    EXPECT_EQ(MeetPeopleRail::departuresLine({}), QString());
}

TEST(MeetCallDecisions, CaptionsStatusMeterAndHint) {
    const struct {
        const char* status;
        double level;
        const char* text;
        MeetCaptionsRail::Tone tone;
    } lines[] = {{"live", 0.08, "Oru is connected but hears silence", MeetCaptionsRail::Tone::warning},
                 {"live", 0.0801, "Oru hears you", MeetCaptionsRail::Tone::success},
                 {"connecting", 0, "Connecting to Oru…", MeetCaptionsRail::Tone::secondary},
                 {"reconnecting", 0, "Reconnecting to Oru…", MeetCaptionsRail::Tone::warning},
                 {"unsupported", 0, "Live transcription isn't available in this view", MeetCaptionsRail::Tone::danger},
                 {"error", 0, "The live session dropped. Turn Oru notes off and on.", MeetCaptionsRail::Tone::danger},
                 {"ended", 0, "The live session dropped. Turn Oru notes off and on.", MeetCaptionsRail::Tone::danger},
                 {"idle", 0, "Starting Oru…", MeetCaptionsRail::Tone::secondary},
                 {nullptr, 0.9, "Starting Oru…", MeetCaptionsRail::Tone::secondary},
                 {"Live", 0.9, "Starting Oru…", MeetCaptionsRail::Tone::secondary}};
    for (const auto& c : lines) {
        MeetNotes notes;
        if (c.status) notes.liveStatus = QString::fromUtf8(c.status);
        notes.inputLevel = c.level;
        const auto line = MeetCaptionsRail::liveStatusLine(notes);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text)) << (c.status ? c.status : "absent") << " " << c.level;
        EXPECT_EQ(line.tone, c.tone) << (c.status ? c.status : "absent");
    }
    const struct {
        double level;
        int lit;
    } bars[] = {{0, 0}, {0.1, 1}, {0.125, 1}, {0.5, 4}, {0.875, 7}, {0.876, 8}, {3, 8}, {-1, 0}};
    for (const auto& c : bars) EXPECT_EQ(MeetCaptionsRail::litBars(c.level), c.lit) << c.level;

    const QString turnOn = QStringLiteral("Turn on Oru notes to see live captions and get a recap in the chat.");
    const QString listening = QStringLiteral("Listening… captions appear as people talk.");
    const struct {
        const char* json;
        std::optional<QString> hint;
    } hints[] = {{R"({})", turnOn},
                 {R"({"notes": {"enabled": false}, "captions": [{"id": "1", "text": "hi"}]})", turnOn},
                 {R"({"notes": {"taken_by_name": "Sam"}})", listening},
                 {R"({"notes": {"enabled": true}, "captions": [{"id": "1", "text": "hi"}]})", std::nullopt}};
    for (const auto& c : hints) EXPECT_EQ(MeetCaptionsRail::hintText(callState(c.json)), c.hint) << c.json;
}

TEST(MeetCallDecisions, CaptionScrollFollowsUntilTheUserScrollsBack) {
    CaptionScroll s;
    EXPECT_FALSE(s.showJump());
    // Growth while following asks for the end.
    EXPECT_TRUE(s.contentMeasured(300, 300));
    // Before the viewport is known a scroll changes nothing.
    EXPECT_FALSE(s.contentMeasured(300, 900));
    EXPECT_TRUE(s.atBottom);
    s.viewportMeasured(200);
    // A scroll to 41 px above the end leaves following; exactly 40 px is the end.
    EXPECT_FALSE(s.contentMeasured(300, 241));
    EXPECT_TRUE(s.showJump());
    EXPECT_FALSE(s.contentMeasured(300, 240));
    EXPECT_TRUE(s.atBottom);
    s.contentMeasured(300, 600);
    EXPECT_FALSE(s.atBottom);
    // New lines while reading back: no scroll, the button stays.
    EXPECT_FALSE(s.contentMeasured(340, 600));
    EXPECT_TRUE(s.showJump());
    // A 0.4 px change is no growth: it is read as a scroll.
    EXPECT_FALSE(s.contentMeasured(340.4, 230));
    EXPECT_TRUE(s.atBottom);
    s.contentMeasured(340.4, 900);
    s.jumpToLatest();
    EXPECT_FALSE(s.showJump());
    EXPECT_TRUE(s.contentMeasured(400, 900));
}

TEST(MeetCallDecisions, ShareSendNeedsValidAddressesAndAnIdleController) {
    const struct {
        const char* emails;
        bool busy;
        bool can;
    } cases[] = {{"", false, false},
                 {"ann@example.test; bo@example.test", false, true},
                 {"ann@example.test; bo", false, false},
                 {"Ann@Example.test, ann@example.test", false, true},
                 {"ann@example.test", true, false}};
    for (const auto& c : cases) EXPECT_EQ(MeetSharePopover::canSend(QString::fromUtf8(c.emails), c.busy), c.can) << c.emails;
}

// ---- Views

TEST(MeetCallToolbar, ControlsSendTheOppositeOfTheStateAtTheClick) {
    CallScreen f(R"({"type": "meet_state", "state": "in_call", "me": "u1", "muted": true, "camera_on": false,
                     "video_allowed": false, "participants": [{"user_id": "u1"}, {"user_id": "u2"}]})");
    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    ASSERT_TRUE(f.call());
    MeetCallToolbar* bar = f.toolbar();
    f.take();

    EXPECT_EQ(bar->micControl()->symbol(), QStringLiteral("mic.slash.fill"));
    EXPECT_EQ(bar->micControl()->toolTip(), QStringLiteral("Unmute (Ctrl+Shift+M)"));
    // Not allowed and off: the camera ignores clicks and its keys.
    EXPECT_FALSE(bar->cameraControl()->isEnabled());
    bar->cameraControl()->click();
    QTest::keyClick(f.view.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(f.take().isEmpty());

    // The click reads the state the stage reported last, not the one drawn.
    f.engine().receive(meetJson(R"({"type": "meet_state", "state": "in_call", "me": "u1", "muted": false, "camera_on": true,
                                    "video_allowed": false, "presenter_user_id": "u2",
                                    "participants": [{"user_id": "u1"}, {"user_id": "u2"}]})"));
    QTest::keyClick(f.view.get(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    bar->cameraControl()->click();
    EXPECT_FALSE(bar->screenControl()->isEnabled());
    QTest::keyClick(f.view.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    bar->handControl()->click();
    EXPECT_EQ(f.take(), (QList<QVariantMap>{command("mute", {{kValue, true}}), command("camera", {{kValue, false}}),
                                            command("hand")}));

    f.stage(R"({"type": "meet_state", "state": "in_call", "me": "u1", "presenter_user_id": "u1", "screen_on": true,
                "hand_raised": true})");
    EXPECT_EQ(bar->screenControl()->toolTip(), QStringLiteral("Stop sharing (Ctrl+Shift+S)"));
    EXPECT_EQ(bar->handControl()->toolTip(), QStringLiteral("Lower hand"));
    EXPECT_TRUE(bar->handControl()->flags().warn);
    bar->screenControl()->click();
    bar->handControl()->click();
    EXPECT_EQ(f.take(), (QList<QVariantMap>{command("screen", {{kValue, false}}), command("hand")}));

    // Captions swap the people rail, then close.
    f.call()->setRail(MeetCallView::Rail::people);
    bar->captionsControl()->click();
    EXPECT_EQ(f.call()->rail(), MeetCallView::Rail::captions);
    EXPECT_TRUE(bar->captionsControl()->flags().on);
    EXPECT_EQ(bar->captionsControl()->toolTip(), QStringLiteral("Hide captions"));
    ASSERT_TRUE(f.call()->captionsRail());
    EXPECT_FALSE(f.call()->peopleRail());
    bar->captionsControl()->click();
    EXPECT_FALSE(f.call()->rail());

    // The picker sends one reaction and closes.
    bar->reactControl()->click();
    ASSERT_TRUE(f.call()->showReactions());
    ASSERT_TRUE(f.call()->reactionPicker());
    EXPECT_TRUE(bar->reactControl()->flags().on);
    f.call()->reactionPicker()->buttons()[2]->click();
    EXPECT_EQ(f.take(), (QList<QVariantMap>{command("reaction", {{kValue, QString::fromUtf8("\u2764\uFE0F")}})}));
    EXPECT_FALSE(f.call()->showReactions());
    EXPECT_FALSE(bar->reactControl()->flags().on);

    // Leave asks first, by click or keys; nothing goes to the stage.
    QTest::keyClick(f.view.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(f.controller->confirm().request());
    EXPECT_EQ(f.controller->confirm().request()->title, QStringLiteral("Leave the Meet?"));
    EXPECT_TRUE(f.take().isEmpty());
}

TEST(MeetCallToolbar, CompactMovesHandAndReactionsIntoMore) {
    CallScreen f(R"({"type": "meet_state", "state": "in_call", "me": "u1", "conversation_id": "c1", "pinned_user_id": "u2"})");
    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    f.view->resize(900, 640);
    MeetCallToolbar* bar = f.toolbar();
    EXPECT_TRUE(f.call()->compact());
    EXPECT_TRUE(bar->handControl()->isHidden());
    EXPECT_TRUE(bar->reactControl()->isHidden());
    QString opened;
    f.controller->onOpenChat = [&](const QString& id) { opened = id; };
    f.take();
    std::unique_ptr<QMenu> more(bar->makeMoreMenu());
    EXPECT_EQ(titles(*more), (QStringList{"Raise hand", "React", "Unpin", "Open the conversation in Pemmo"}));
    item(*more, QStringLiteral("Raise hand"))->trigger();
    item(*more, QStringLiteral("React"))->menu()->actions()[0]->trigger();
    item(*more, QStringLiteral("Unpin"))->trigger();
    item(*more, QStringLiteral("Open the conversation in Pemmo"))->trigger();
    const auto sent = f.take();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], command("hand"));
    EXPECT_EQ(sent[1], command("reaction", {{kValue, QString::fromUtf8("\U0001F44D")}}));
    // Unpin sends a null value, not a missing or empty one.
    EXPECT_TRUE(sent[2].contains(kValue));
    EXPECT_TRUE(sent[2].value(kValue).isNull());
    EXPECT_EQ(opened, QStringLiteral("c1"));

    // A link with an outside "url" of another scheme never reaches the system.
    MeetLink link;
    link.conversationId = QStringLiteral("c1");
    link.code = QStringLiteral("DEVM-EET1");
    link.url = QStringLiteral("file:///tmp/x");
    f.controller->previewLink(link);
    std::unique_ptr<QMenu> again(bar->makeMoreMenu());
    EXPECT_FALSE(item(*again, QStringLiteral("Open in the browser")));
    link.url = QStringLiteral("https://app.pemmo.test/meet/DEVM-EET1");
    f.controller->previewLink(link);
    std::unique_ptr<QMenu> web(bar->makeMoreMenu());
    item(*web, QStringLiteral("Open in the browser"))->trigger();
    EXPECT_EQ(f.opened, (QList<QUrl>{QUrl(QStringLiteral("https://app.pemmo.test/meet/DEVM-EET1"))}));
}

TEST(MeetCallToolbar, DeviceMenusMarkTheSelectionAndRefresh) {
    CallScreen f(R"({"type": "meet_state", "state": "in_call", "devices": {"mics": [{"id": "m1", "label": "Desk"},
                     {"id": "m2", "label": "Desk"}], "cameras": [], "selected": {"mic": "m2"}}})");
    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    f.take();
    std::unique_ptr<QMenu> mics(f.toolbar()->micMenu()->makeMenu());
    const QList<QAction*> rows = mics->actions();
    ASSERT_EQ(titles(*mics), (QStringList{"Desk", "Desk", "Refresh devices"}));
    EXPECT_FALSE(rows[0]->isChecked());
    EXPECT_TRUE(rows[1]->isChecked());
    rows[0]->trigger();
    rows[1]->trigger();
    item(*mics, QStringLiteral("Refresh devices"))->trigger();
    EXPECT_EQ(f.take(), (QList<QVariantMap>{command("set_mic", {{kValue, QStringLiteral("m1")}}),
                                            command("set_mic", {{kValue, QStringLiteral("m2")}}), command("refresh_devices")}));
    std::unique_ptr<QMenu> cameras(f.toolbar()->cameraMenu()->makeMenu());
    EXPECT_EQ(titles(*cameras), (QStringList{"No devices found", "Refresh devices"}));
    EXPECT_FALSE(item(*cameras, QStringLiteral("No devices found"))->isEnabled());
    // The mark moves only with the stage's report.
    f.stage(R"({"type": "meet_state", "state": "in_call", "devices": {"mics": [{"id": "m1", "label": "Desk"}]}})");
    std::unique_ptr<QMenu> unmarked(f.toolbar()->micMenu()->makeMenu());
    EXPECT_FALSE(unmarked->actions()[0]->isChecked());
}

TEST(MeetCallToolbar, NotesPillFollowsTheSession) {
    QList<QVariantMap> sent;
    MeetNotesControl pill([&](const QVariantMap& args) { sent << args; });
    const struct {
        const char* notes;
        bool enabled;
        const char* title;
        bool signalActive;
    } states[] = {{nullptr, true, "Oru notes", false},
                  {R"({"starting": true, "enabled": true})", false, "Notes on", true},
                  {R"({"enabled": true})", true, "Notes on", false},
                  {R"({"someone_else": true, "enabled": true})", false, "Notes on", false}};
    for (const auto& c : states) {
        pill.apply(c.notes ? MeetNotes::parse(meetJson(c.notes)) : std::nullopt);
        EXPECT_EQ(pill.isEnabled(), c.enabled) << (c.notes ? c.notes : "absent");
        EXPECT_EQ(pill.title()->text(), QString::fromUtf8(c.title)) << (c.notes ? c.notes : "absent");
        EXPECT_EQ(pill.signal()->active(), c.signalActive) << (c.notes ? c.notes : "absent");
    }
    EXPECT_EQ(pill.toolTip(), QStringLiteral("Someone is taking notes"));
    pill.apply(std::nullopt);
    pill.click();
    pill.apply(MeetNotes::parse(meetJson(R"({"enabled": true})")));
    pill.click();
    EXPECT_EQ(sent, (QList<QVariantMap>{{{kValue, true}}, {{kValue, false}}}));
}

TEST(MeetCallTools, SegmentsTogglesAndTheCompactMenu) {
    CallScreen f(R"({"type": "meet_state", "state": "in_call", "view_mode": "tiles", "insights_open": true})");
    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    MeetCallTools* tools = f.call()->tools();
    f.take();
    EXPECT_TRUE(tools->gridSegment()->property("selected").toBool());
    EXPECT_EQ(tools->insightsToggle()->toolTip(), QStringLiteral("Hide Oru insights"));
    EXPECT_EQ(tools->chatToggle()->toolTip(), QStringLiteral("Chat in the Meet"));
    tools->gridSegment()->click();
    tools->insightsToggle()->click();
    // A second press before the stage answers asks for the same again.
    tools->insightsToggle()->click();
    EXPECT_EQ(f.take(), (QList<QVariantMap>{command("view_mode", {{kValue, QStringLiteral("grid")}}),
                                            command("insights", {{kValue, false}}), command("insights", {{kValue, false}})}));

    f.view->resize(900, 640);
    EXPECT_TRUE(tools->compact());
    EXPECT_FALSE(tools->menuButton()->isHidden());
    std::unique_ptr<QMenu> menu(tools->makeMenu());
    EXPECT_EQ(titles(*menu), (QStringList{"Grid view", "Speaker view", "Hide Oru insights", "Open chat", "Open whiteboard"}));
    item(*menu, QStringLiteral("Speaker view"))->trigger();
    item(*menu, QStringLiteral("Open chat"))->trigger();
    EXPECT_EQ(f.take(), (QList<QVariantMap>{command("view_mode", {{kValue, QStringLiteral("speaker")}}),
                                            command("chat", {{kValue, true}})}));
}

TEST(MeetPeopleRail, WaitingRoomHandsModerationAndConfirmations) {
    CallScreen f(R"({"type": "meet_state", "state": "in_call", "me": "u1", "is_host": true, "host_user_id": "u1",
                     "pinned_user_id": "u3", "left": ["Lee", "Kai"],
                     "participants": [{"user_id": "u1", "name": "Dev"}, {"user_id": "u2", "name": "Sam", "guest": true},
                                      {"user_id": "u3", "name": "Bea", "hand_raised_at": "2026-01-01T10:00:00Z"}],
                     "waiting": [{"guest_id": "g1", "name": "Hank"}, {"guest_id": "g2"}]})");
    f.engine().load();
    f.stage(R"({"type": "meet_ready"})");
    f.call()->setRail(MeetCallView::Rail::people);
    MeetPeopleRail* rail = f.call()->peopleRail();
    ASSERT_TRUE(rail);
    f.take();
    EXPECT_EQ(rail->header()->title()->text(), QStringLiteral("People · 3"));
    EXPECT_EQ(rail->rowOrder(), (QStringList{"u3", "u1", "u2"}));
    EXPECT_FALSE(rail->handsSection()->isHidden());
    EXPECT_EQ(rail->departures()->text(), QStringLiteral("Lee left · Kai left"));
    EXPECT_TRUE(rail->declined()->isHidden());
    EXPECT_FALSE(rail->makeActionsMenu(QStringLiteral("u1")));
    EXPECT_EQ(rail->row(QStringLiteral("u1"))->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("You"));
    EXPECT_FALSE(rail->muteEveryoneButton()->isHidden());

    rail->admitAllButton()->click();
    rail->denyButtons()[1]->click();
    std::unique_ptr<QMenu> bea(rail->makeActionsMenu(QStringLiteral("u3")));
    EXPECT_EQ(titles(*bea), (QStringList{"Unpin", "Ask to mute", "Lower hand", "Remove from the Meet"}));
    item(*bea, QStringLiteral("Unpin"))->trigger();
    item(*bea, QStringLiteral("Lower hand"))->trigger();
    std::unique_ptr<QMenu> sam(rail->makeActionsMenu(QStringLiteral("u2")));
    // A guest is not asked to mute.
    EXPECT_EQ(titles(*sam), (QStringList{"Pin", "Remove from the Meet"}));
    item(*sam, QStringLiteral("Pin"))->trigger();
    const auto sent = f.take();
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0], command("admit", {{kValue, QStringLiteral("g1")}}));
    EXPECT_EQ(sent[1], command("admit", {{kValue, QStringLiteral("g2")}}));
    EXPECT_EQ(sent[2], command("deny", {{kValue, QStringLiteral("g2")}}));
    EXPECT_TRUE(sent[3].value(kValue).isNull());
    EXPECT_EQ(sent[4], command("lower_hands", {{kValue, QStringLiteral("u3")}}));
    EXPECT_EQ(sent[5], command("pin", {{kValue, QStringLiteral("u2")}}));

    // Removing asks first; only the confirmation sends.
    item(*sam, QStringLiteral("Remove from the Meet"))->trigger();
    ASSERT_TRUE(f.controller->confirm().request());
    EXPECT_EQ(f.controller->confirm().request()->title, QStringLiteral("Remove Sam from the Meet?"));
    EXPECT_TRUE(f.take().isEmpty());

    // One guest: no Admit all; a non-host sees no removal nor Mute everyone.
    f.stage(R"({"type": "meet_state", "state": "in_call", "me": "u1",
                "participants": [{"user_id": "u1"}, {"user_id": "u2"}, {"user_id": "u4"}], "waiting": [{"guest_id": "g1"}]})");
    EXPECT_TRUE(rail->admitAllButton()->isHidden());
    EXPECT_TRUE(rail->handsSection()->isHidden());
    std::unique_ptr<QMenu> plain(rail->makeActionsMenu(QStringLiteral("u2")));
    EXPECT_EQ(titles(*plain), (QStringList{"Pin", "Ask to mute"}));
    EXPECT_TRUE(rail->muteEveryoneButton()->isHidden());
    f.stage(R"({"type": "meet_state", "state": "in_call", "me": "u1", "is_host": true,
                "participants": [{"user_id": "u1"}, {"user_id": "u2"}, {"user_id": "u4"}]})");
    ASSERT_FALSE(rail->muteEveryoneButton()->isHidden());
    rail->muteEveryoneButton()->click();
    EXPECT_EQ(f.controller->confirm().request()->title, QStringLiteral("Mute everyone?"));
    EXPECT_TRUE(f.take().isEmpty());
}

TEST(MeetSharePopover, SendsTheRawPiecesAndKeepsTheFailedOnes) {
    CallScreen f(R"({"type": "meet_state", "state": "in_call"})");
    MeetSharePopover before(*f.controller);
    // No link yet: nothing to show or copy.
    EXPECT_TRUE(before.linkLabel()->isHidden());
    before.copyLinkButton()->click();
    before.copyCodeButton()->click();
    EXPECT_FALSE(before.copyLinkButton()->copied());
    EXPECT_FALSE(before.copyCodeButton()->copied());

    MeetLink link;
    link.conversationId = QStringLiteral("conv-meet-1");
    link.code = QStringLiteral("DEVM-EET1");
    link.url = QStringLiteral("http://127.0.0.1:5173/meet/DEVM-EET1");
    f.controller->previewLink(link);
    QStringList copied;
    f.controller->copyText = [&](const QString& text) { copied << text; };
    f.call()->codeButton()->click();
    MeetSharePopover* share = f.call()->sharePopover();
    ASSERT_TRUE(share);
    EXPECT_EQ(share->linkLabel()->text(), *link.url);
    share->copyLinkButton()->click();
    share->copyCodeButton()->click();
    EXPECT_EQ(copied, (QStringList{*link.url, link.code}));

    share->emailField()->setText(QStringLiteral("Ann@Example.test; bo"));
    EXPECT_FALSE(share->sendButton()->isEnabled());
    share->emailField()->setText(QStringLiteral("Ann@Example.test; bo@bounce.test"));
    ASSERT_TRUE(share->sendButton()->isEnabled());
    share->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return share->result().has_value(); }));
    EXPECT_EQ(*share->result(), QStringLiteral("Couldn't email bo@bounce.test. Share the link instead."));
    EXPECT_EQ(share->emailField()->text(), QStringLiteral("bo@bounce.test"));
    const auto invited = f.dev->request(QStringLiteral("POST"), QStringLiteral("/calendar/meet/{code}/invite"));
    ASSERT_TRUE(invited);
    EXPECT_EQ(invited->jsonObject().value(QStringLiteral("emails")).toVariant().toStringList(),
              (QStringList{"ann@example.test", "bo@bounce.test"}));

    share->emailField()->setText(QStringLiteral("cy@example.test, dee@example.test"));
    share->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return share->emailField()->text().isEmpty(); }));
    EXPECT_EQ(*share->result(), QStringLiteral("2 invites sent"));

    // Any operation of the controller holds the send.
    share->emailField()->setText(QStringLiteral("cy@example.test"));
    f.controller->previewBusy(QStringLiteral("join"));
    EXPECT_FALSE(share->sendButton()->isEnabled());
    EXPECT_EQ(share->sendButton()->title(), QStringLiteral("Send invites"));
    f.controller->previewBusy(QStringLiteral("invite"));
    EXPECT_EQ(share->sendButton()->title(), QStringLiteral("Sending…"));
    f.controller->previewBusy(std::nullopt);
    f.call()->codeButton()->click();
    EXPECT_FALSE(f.call()->sharePopover());
}
