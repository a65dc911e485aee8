// The meeting panel's model following a real notetaker meeting: cues from the live session reach
// the inbox once, nudges replace the ones they supersede, important cues call for attention at
// most once a minute, the collapsed panel counts and flashes, bookmarks show a note, dismissals
// wait 6 s for an undo, and the phases reset what belongs to one recording.
#include <QCoreApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "devservice/DevServiceTestHarness.h"
#include "foundation/APIClient.h"
#include "insights/BattleCardMatcher.h"
#include "panel/PanelFeedsHarness.h"
#include "panelmodel/VoiceModel.h"
#include "support/TestSupport.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {
namespace {

using namespace std::chrono_literals;
using Phase = RecordingCoordinator::Phase;
using H = PanelFeedsHarness;

struct Posted {
    int status = 0;
    QJsonObject body;
};

Posted postToService(PanelFeedsHarness& t, const QByteArray& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(t.lives.dev.restBase().resolved(QUrl(QStringLiteral("/dev/push/live-session"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, body);
    waitUntil([&] { return reply->isFinished(); });
    Posted posted{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  QJsonDocument::fromJson(reply->readAll()).object()};
    reply->deleteLater();
    return posted;
}

TEST(PanelFeeds, TheServicePushesWhatIsPostedInOrder) {
    PanelFeedsHarness t;
    const Posted idle = postToService(t, R"({"type":"host_prompt","id":"p1","text":"Hi"})");
    EXPECT_EQ(idle.status, 200);
    EXPECT_EQ(idle.body.value(QStringLiteral("delivered")).toInt(-1), 0);
    EXPECT_EQ(postToService(t, "not json").status, 400);
    EXPECT_EQ(postToService(t, "[1, 2]").status, 400);

    ASSERT_TRUE(t.goLive());
    t.model->setExpanded(true);
    const Posted live = postToService(
        t, R"([{"type":"host_prompt","id":"a","text":"First"},{"type":"host_prompt","id":"b","text":"Second"}])");
    EXPECT_EQ(live.body.value(QStringLiteral("delivered")).toInt(-1), 1);
    ASSERT_TRUE(H::settle([&] { return t.inboxIds().size() == 2; }));
    EXPECT_EQ(t.inboxIds(), (QStringList{"whisper:a", "whisper:b"}));
}

TEST(PanelFeeds, PromptsNudgesAndFlaresBecomeCuesOnce) {
    PanelFeedsHarness t;
    ASSERT_TRUE(t.goLive());
    HUDViewModel& m = *t.model;
    m.setExpanded(true);

    // The same prompt list delivered again adds nothing; one new prompt adds one item.
    ASSERT_TRUE(t.push({H::prompt("p1", "Ask about budget", "Dana")}, [&] { return t.inboxIds().size() == 1; }));
    ASSERT_TRUE(t.push({H::prompt("p2", "Ask about timing")}, [&] { return t.inboxIds().size() == 2; }));
    EXPECT_EQ(t.inboxIds(), (QStringList{"whisper:p1", "whisper:p2"}));
    EXPECT_EQ(m.inbox().activeID, QStringLiteral("whisper:p1"));
    EXPECT_EQ(m.inbox().activeItem()->title(), QStringLiteral("Whisper · Dana"));
    EXPECT_EQ(m.waitingCues().size(), 1);
    EXPECT_EQ(t.attentionCalls, 0) << "whispers never interrupt";

    // A nudge that supersedes a waiting nudge takes its place; the active cue stays.
    ASSERT_TRUE(t.push({H::nudges({H::nudge("n1", "WARN")})}, [&] { return t.inboxIds().contains("nudge:n1"); }));
    ASSERT_TRUE(t.push({H::nudges({H::nudge("n2", "medium", {"n1"})})},
                       [&] { return t.inboxIds().contains("nudge:n2"); }));
    EXPECT_FALSE(t.inboxIds().contains("nudge:n1"));
    EXPECT_EQ(m.inbox().activeID, QStringLiteral("whisper:p1"));
    EXPECT_FALSE(m.inbox().items.last().important);

    // A heads-up from a teammate; a flare going away removes nothing.
    ASSERT_TRUE(t.push({H::flare("f1", "")}, [&] { return t.inboxIds().contains("flare:f1"); }));
    EXPECT_EQ(m.inbox().items.last().text(), QStringLiteral("Review the last moment"));
    t.coordinator().clearFlare(QStringLiteral("f1"));
    ASSERT_TRUE(H::settle([&] { return !t.coordinator().flare(); }));
    ASSERT_TRUE(flushPosted());
    EXPECT_TRUE(t.inboxIds().contains("flare:f1"));

    // Acknowledged whispers leave the coordinator's list; the next cue becomes active.
    m.resolveActiveCue(true);
    EXPECT_EQ(m.inbox().activeID, QStringLiteral("whisper:p2"));
    EXPECT_EQ(t.coordinator().hostPrompts().size(), 1);
}

TEST(PanelFeeds, ImportantCuesCallForAttentionAtMostOnceAMinute) {
    PanelFeedsHarness t;
    ASSERT_TRUE(t.goLive());
    HUDViewModel& m = *t.model;
    m.setExpanded(true);

    ASSERT_TRUE(t.push({H::nudges({H::nudge("a", "high")})}, [&] { return m.inbox().activeID == "nudge:a"; }));
    EXPECT_EQ(t.attentionCalls, 1);
    // The active nudge superseded: the new one takes over, but the minute is not up.
    t.lives.clock.advance(30s);
    ASSERT_TRUE(t.push({H::nudges({H::nudge("b", "warning", {"a"})})}, [&] { return m.inbox().activeID == "nudge:b"; }));
    EXPECT_EQ(t.attentionCalls, 1);
    // Not in the Now section: announced only.
    t.lives.clock.advance(31s);
    m.setSection(HUDViewModel::Section::transcript);
    ASSERT_TRUE(t.push({H::nudges({H::nudge("c", "important", {"b"})})}, [&] { return m.inbox().activeID == "nudge:c"; }));
    EXPECT_EQ(t.attentionCalls, 1);
    m.setSection(HUDViewModel::Section::now);
    ASSERT_TRUE(t.push({H::nudges({H::nudge("d", "warn", {"c"})})}, [&] { return m.inbox().activeID == "nudge:d"; }));
    EXPECT_EQ(t.attentionCalls, 2);
    // An important cue that waits behind the active one is not a reason to interrupt.
    t.lives.clock.advance(61s);
    ASSERT_TRUE(t.push({H::flare("f", "Look at this")}, [&] { return t.inboxIds().contains("flare:f"); }));
    EXPECT_EQ(t.attentionCalls, 2);
}

TEST(PanelFeeds, CollapsedPanelCountsAndFlashesCues) {
    PanelFeedsHarness t;
    ASSERT_TRUE(t.goLive());
    HUDViewModel& m = *t.model;

    ASSERT_TRUE(t.push({H::prompt("p1", "\n   First line  \nSecond")}, [&] { return m.cuesWhileCollapsed() == 1; }));
    ASSERT_TRUE(m.cueFlash());
    EXPECT_EQ(m.cueFlash()->text, QStringLiteral("First line"));
    EXPECT_EQ(m.unseenCueID(), QStringLiteral("whisper:p1"));
    EXPECT_TRUE(m.collapsedHasNews());

    // A second cue 3 s later replaces the flash, and its 8 s start again.
    t.lives.clock.advance(3s);
    ASSERT_TRUE(t.push({H::prompt("p2", "   ")}, [&] { return m.cuesWhileCollapsed() == 2; }));
    EXPECT_EQ(m.cueFlash()->text, QStringLiteral("Team whisper")) << "a blank text flashes the title";
    t.lives.clock.advance(7s);
    EXPECT_TRUE(m.cueFlash().has_value());
    t.lives.clock.advance(1s);
    ASSERT_TRUE(H::settle([&] { return !m.cueFlash(); }));

    // Opening on the Now tab shows the cue that arrived last.
    m.expandToNow();
    EXPECT_EQ(m.inbox().activeID, QStringLiteral("whisper:p2"));
    m.setExpanded(true);
    m.clearCollapsedCues();
    EXPECT_EQ(m.cuesWhileCollapsed(), 0);
    EXPECT_FALSE(m.unseenCueID().has_value());
    ASSERT_TRUE(t.push({H::prompt("p3", "x")}, [&] { return t.inboxIds().size() == 3; }));
    EXPECT_EQ(m.cuesWhileCollapsed(), 0) << "nothing is counted while expanded";
}

TEST(PanelFeeds, BookmarksShowANoteForTwoSeconds) {
    PanelFeedsHarness t;
    ASSERT_TRUE(t.goLive());
    HUDViewModel& m = *t.model;
    const QUuid before = m.bookmarkFlash();
    t.coordinator().bookmark();
    ASSERT_TRUE(H::settle([&] { return m.bookmarkNote().has_value(); }));
    EXPECT_TRUE(m.bookmarkNote()->startsWith(QStringLiteral("Bookmarked ")));
    EXPECT_TRUE(m.bookmarkNote()->contains(QStringLiteral(":")));
    EXPECT_NE(m.bookmarkFlash(), before);
    EXPECT_EQ(m.bookmarkCount(), 1);
    // Any other change of the coordinator shows nothing more.
    t.lives.clock.advance(2s);
    ASSERT_TRUE(H::settle([&] { return !m.bookmarkNote(); }));
    t.coordinator().setTranscriptStatus(QStringLiteral("Catching up…"));
    ASSERT_TRUE(flushPosted());
    EXPECT_FALSE(m.bookmarkNote().has_value());
}

TEST(PanelFeeds, DismissalsWaitSixSecondsForAnUndo) {
    PanelFeedsHarness t;
    ASSERT_TRUE(t.goLive());
    HUDViewModel& m = *t.model;
    m.setExpanded(true);
    ASSERT_TRUE(t.push({H::prompt("p1", "One"), H::prompt("p2", "Two")}, [&] { return t.inboxIds().size() == 2; }));

    // Undone: back at the front and active, though another cue became active meanwhile.
    m.resolveActiveCue(false);
    EXPECT_EQ(t.inboxIds(), QStringList{"whisper:p2"});
    ASSERT_EQ(m.pendingCueDismissals().size(), 1);
    EXPECT_EQ(m.pendingCueDismissals().first().title, QStringLiteral("Team whisper"));
    t.lives.clock.advance(5s);
    m.undoDismiss(QStringLiteral("whisper:p1"));
    EXPECT_EQ(t.inboxIds(), (QStringList{"whisper:p1", "whisper:p2"}));
    EXPECT_EQ(m.inbox().activeID, QStringLiteral("whisper:p1"));
    t.lives.clock.advance(2s);
    EXPECT_EQ(t.coordinator().hostPrompts().size(), 2) << "an undone dismissal never commits";

    // Dismissed again, and again before the window ran out: only the last one commits, once,
    // 6 s after it was made.
    m.resolveActiveCue(false);
    t.lives.clock.advance(4s);
    EXPECT_EQ(t.coordinator().hostPrompts().size(), 2);
    t.lives.clock.advance(2s);
    ASSERT_TRUE(H::settle([&] { return t.coordinator().hostPrompts().size() == 1; }));
    EXPECT_TRUE(m.pendingDismissals().isEmpty());
    t.lives.clock.advance(6s);
    EXPECT_EQ(t.coordinator().hostPrompts().size(), 1);

    // A suggested move hides at once and is dismissed on the service after 6 s.
    ASSERT_TRUE(t.push({QJsonObject{{"type", "live_assist_update"},
                                    {"suggestions", QJsonArray{QJsonObject{{"id", "s1"}, {"text", "Offer a pilot"}}}}}},
                       [&] { return m.visibleMoves().size() == 1; }));
    m.dismissMove(m.visibleMoves().first());
    EXPECT_TRUE(m.visibleMoves().isEmpty());
    EXPECT_TRUE(m.pendingCueDismissals().isEmpty()) << "moves are not inbox items";
    t.lives.clock.advance(6s);
    ASSERT_TRUE(H::settle([&] { return !t.lives.live().commands(QStringLiteral("dismiss_suggestion")).isEmpty(); }));
    EXPECT_TRUE(m.hiddenIds().isEmpty());
    EXPECT_TRUE(m.visibleMoves().isEmpty());
}

// An older card's cue settled while a newer card shows (the older one was handled on another
// device meanwhile): nothing is reported as used and the newer card stays, in the matcher and in
// the inbox, whether the older cue is acknowledged after an undo or its dismissal runs out.
TEST(PanelFeeds, SettlingAnOlderCardLeavesTheNewerOne) {
    PanelFeedsHarness t;
    ASSERT_TRUE(t.goLive());
    HUDViewModel& m = *t.model;
    m.setExpanded(true);
    BattleCardMatcher& matcher = t.coordinator().battleCards();
    ASSERT_TRUE(H::settle([&] { return !matcher.cards().isEmpty(); }));
    // The test meeting has only the user's colleagues, which mutes cards by default.
    if (matcher.mutedForMeeting()) matcher.toggleForMeeting();
    ASSERT_FALSE(matcher.mutedForMeeting());
    const auto usedReports = [&] {
        return t.lives.dev->requestCount(QStringLiteral("POST"), QStringLiteral("/battle-cards/{id}/used"));
    };
    const QJsonObject handledElsewhere{{"type", "live_battle_card_event"}, {"card_id", "card-acme"}, {"action", "used"}};
    const auto acmeThenPrice = [&](const QString& first, const QString& second) {
        if (!t.push({H::line(first, "We are also looking at Acme for this.")},
                    [&] { return matcher.active() && t.inboxIds().size() == 1; }))
            return false;
        m.resolveActiveCue(false);
        return t.push({handledElsewhere, H::line(second, "Honestly it is too expensive for us.")}, [&] {
            return matcher.active() && matcher.active()->card.id == u"card-price" && t.inboxIds().size() == 1;
        });
    };

    // Undone, then acknowledged.
    ASSERT_TRUE(acmeThenPrice("l1", "l2"));
    m.undoDismiss(m.pendingCueDismissals().first().id);
    ASSERT_TRUE(m.inbox().activeID->startsWith(QStringLiteral("card:card-acme@")));
    m.resolveActiveCue(true);
    // A report of use would be on its way by the time what was queued ran, and seen once one more
    // request on the same client has come back.
    ASSERT_TRUE(flushPosted());
    roundTrip(t.lives.harness->auth->api());
    EXPECT_EQ(usedReports(), 0);
    ASSERT_TRUE(matcher.active().has_value());
    EXPECT_EQ(matcher.active()->card.id, QStringLiteral("card-price"));
    ASSERT_EQ(t.inboxIds().size(), 1);
    EXPECT_TRUE(t.inboxIds().first().startsWith(QStringLiteral("card:card-price@")));

    // The card on show, acknowledged: reported as used and gone.
    m.resolveActiveCue(true);
    EXPECT_FALSE(matcher.active().has_value());
    ASSERT_TRUE(H::settle([&] { return usedReports() == 1 && t.inboxIds().isEmpty(); }));

    // Dismissed, and the 6 s run out while the newer card shows: the newer card stays. (Cards
    // fire again only after their quiet time.)
    t.lives.clock.advance(std::chrono::seconds(int(BattleCardMatcher::cooldown) + 1));
    ASSERT_TRUE(acmeThenPrice("l3", "l4"));
    t.lives.clock.advance(6s);
    ASSERT_TRUE(H::settle([&] { return m.pendingDismissals().isEmpty(); }));
    ASSERT_TRUE(matcher.active().has_value());
    EXPECT_EQ(matcher.active()->card.id, QStringLiteral("card-price"));
    EXPECT_EQ(usedReports(), 1);
}

// Where the panel's navigation leads in a live and in a finished meeting, and the values the
// tabs read from the live session.
TEST(PanelFeeds, NavigationAndDerivedValuesFollowTheMeeting) {
    PanelFeedsHarness t;
    HUDViewModel& m = *t.model;
    QStringList calls;
    m.onExpand = [&] { calls.append(QStringLiteral("expand")); };
    m.onCollapse = [&] { calls.append(QStringLiteral("collapse")); };
    m.onOpenCockpit = [&] { calls.append(QStringLiteral("cockpit")); };
    m.onOpenReview = [&](const QString& id, const std::optional<QString>& tab) {
        calls.append(QStringLiteral("review ") + id + u' ' + tab.value_or(QStringLiteral("-")));
    };
    m.onOpenRecording = [&](const QString& id, qint64 s) {
        calls.append(QStringLiteral("recording ") + id + u' ' + QString::number(s));
    };

    // The dictation object's changes are passed on while it is set, and only its own.
    ViewEnvironment first;
    ViewEnvironment second;
    QSignalSpy changes(&m, &HUDViewModel::changed);
    m.setDictation(&first);
    first.setReduceMotion(true);
    ASSERT_TRUE(H::settle([&] { return changes.count() > 0; }));
    m.setDictation(&second);
    // Changes queued before the switch (the panel's other feeds pass theirs on too) land first.
    QCoreApplication::processEvents();
    changes.clear();
    first.setReduceMotion(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    second.setReduceMotion(true);
    ASSERT_TRUE(H::settle([&] { return changes.count() > 0; }));
    m.setDictation(nullptr);
    QCoreApplication::processEvents();
    changes.clear();
    second.setReduceMotion(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);

    // The caption tint of the user's own line without a voice: the palette's primary colour.
    const LiveCaption mine{QStringLiteral("You"), QStringLiteral("mic-key"), true, QStringLiteral("hi"), false, {}};
    EXPECT_EQ(m.captionTint(mine), QColor(0x84, 0xCC, 0x16));
    ThemePalette other;
    other.primaryHex = 0x3366FF;
    ThemePalette::setCurrent(other);
    EXPECT_EQ(m.captionTint(mine), QColor(0x33, 0x66, 0xFF));
    ThemePalette::setCurrent(ThemePalette::defaultPalette());
    EXPECT_EQ(m.captionTint(std::nullopt), VoiceModel::fallbackColor());

    ASSERT_TRUE(t.goLive());
    const QString eventId = t.coordinator().event()->eventId;
    ASSERT_TRUE(t.push({H::prompt("p1", "x")}, [&] { return m.cuesWhileCollapsed() == 1; }));
    m.setSection(HUDViewModel::Section::people);
    m.openFromStrip();
    EXPECT_EQ(m.section(), HUDViewModel::Section::now);
    m.openRecording(42);
    m.openFullPage();
    m.setReviewPage(HUDViewModel::ReviewPage::notes);
    m.finishReview();
    EXPECT_FALSE(m.reviewPage().has_value());
    EXPECT_EQ(t.coordinator().phase().kind(), Phase::Kind::live);
    EXPECT_EQ(calls, (QStringList{"expand", "cockpit", "collapse"}));

    // Goals from the live session, progress only as an object.
    ASSERT_TRUE(t.push({QJsonObject{{"type", "live_assist_update"}, {"goals", QJsonArray{"Budget"}},
                                    {"goals_progress", QJsonArray{1}}}},
                       [&] { return !m.meetingGoals().isEmpty(); }));
    EXPECT_EQ(m.meetingGoals(), QStringList{"Budget"});
    EXPECT_TRUE(m.goalCounts().isEmpty());
    ASSERT_TRUE(t.push({QJsonObject{{"type", "live_assist_update"}, {"goals_progress", QJsonObject{{"Budget", 2}}}}},
                       [&] { return !m.goalCounts().isEmpty(); }));

    calls.clear();
    t.coordinator().stop();
    ASSERT_TRUE(t.lives.drive([&] { return t.coordinator().isFinished(); }));
    ASSERT_TRUE(H::settle([&] { return m.section() == HUDViewModel::Section::summary; }));
    EXPECT_FALSE(m.visibleCueFlash().has_value());
    EXPECT_FALSE(m.collapsedHasNews()) << "only a live meeting has news";
    m.openRecording(42);
    m.setReviewPage(HUDViewModel::ReviewPage::nextSteps);
    m.openFullPage();
    EXPECT_EQ(calls, (QStringList{"recording " + eventId + " 42", "review " + eventId + " tasks"}));
}

// The phases: ending selects the review and asks for attention once; a new recording starts from
// an empty inbox on the Now tab, and what the last one left pending is dropped, not settled.
TEST(PanelFeeds, PhasesResetWhatBelongsToOneRecording) {
    PanelFeedsHarness t;
    ASSERT_TRUE(t.goLive());
    HUDViewModel& m = *t.model;
    RecordingCoordinator& c = t.coordinator();
    m.setExpanded(true);
    ASSERT_TRUE(t.push({H::prompt("p1", "One"), H::flare("f1", "Look")}, [&] { return t.inboxIds().size() == 2; }));
    m.setSteerDraft(QStringLiteral("half typed"));

    c.stop();
    ASSERT_TRUE(t.lives.drive([&] { return c.isFinished(); }));
    ASSERT_TRUE(H::settle([&] { return m.section() == HUDViewModel::Section::summary && t.attentionCalls == 1; }));
    EXPECT_EQ(m.statusText(), QStringLiteral("Notetaker finished · notes on their way"));
    // Any later change of the coordinator: no second attention call for the same end.
    c.setTranscriptStatus(QStringLiteral("x"));
    ASSERT_TRUE(flushPosted());
    EXPECT_EQ(t.attentionCalls, 1);
    EXPECT_EQ(t.inboxIds().size(), 2) << "the cues stay until the next reset";

    // Dismissed just before the next start.
    m.resolveActiveCue(false);
    ASSERT_EQ(m.pendingDismissals().size(), 1);
    const QString dismissed = m.pendingDismissals().first().id;
    t.lives.notetakers().sendScript = {t.lives.step("joining_call"), t.lives.step("in_call_recording")};
    c.startNotetaker(t.lives.makeEvent(QStringLiteral("Second meeting")));
    ASSERT_TRUE(H::settle([&] { return !c.isFinished() && m.inbox().items.isEmpty(); }));
    EXPECT_EQ(m.section(), HUDViewModel::Section::now);
    EXPECT_TRUE(m.pendingDismissals().isEmpty());
    EXPECT_TRUE(m.steerDraft().isEmpty());
    m.undoDismiss(dismissed);
    EXPECT_TRUE(m.inbox().items.isEmpty()) << "an old cue came back into the new meeting";

    // The new meeting's cues may reuse ids of the last one.
    ASSERT_TRUE(t.lives.nextPoll());
    ASSERT_TRUE(t.lives.reachPhase(Phase::Kind::live));
    ASSERT_TRUE(t.lives.drive([&] { return c.live().sessionId().has_value(); }));
    ASSERT_TRUE(t.push({H::prompt("p1", "One again")}, [&] { return t.inboxIds() == QStringList{"whisper:p1"}; }));
    EXPECT_EQ(c.hostPrompts().size(), 1);

    // Back to idle after the review: the inbox empties, the section stays.
    c.stop();
    ASSERT_TRUE(t.lives.drive([&] { return c.isFinished(); }));
    m.finishReview();
    ASSERT_TRUE(H::settle([&] { return c.phase().kind() == Phase::Kind::idle && m.inbox().items.isEmpty(); }));
    EXPECT_EQ(m.section(), HUDViewModel::Section::summary);
}

} // namespace
} // namespace pemmo::test
