// The Now tab offscreen on a real coordinator following a notetaker meeting on the development
// service: the service pushes cues and assist updates, the tab's buttons are clicked, and what
// reaches the service is read back from it. Timers run on the test clock.
#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

#include "devservice/modules/LiveSession.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDNowView.h"
#include "panel/PanelFeedsHarness.h"
#include "panelmodel/HUDPrefs.h"
#include "support/TestSupport.h"
#include "ui/AccentButton.h"
#include "ui/ComposerField.h"
#include "ui/PemmoButton.h"

namespace pemmo::test {
namespace {

using Phase = RecordingCoordinator::Phase;
using Detail = HUDPrefs::Detail;
using namespace std::chrono_literals;

// An assist update with every section's inputs.
QJsonObject nvAssist() {
    const QJsonObject deck{{"frame_id", "f1"}, {"title", "Rollout plan"}, {"kind", "slides"},
                           {"notable", QJsonArray{"40 seats by March", "SSO before launch"}}, {"at_label", "04:10"}, {"at_ms", 250000}};
    const QJsonObject sheet{{"frame_id", "f2"}, {"title", "Pricing sheet"}, {"kind", "document"},
                            {"notable", QJsonArray{"Annual plan: $48,000", "Pilot ends April 30"}}, {"at_label", "06:45"},
                            {"at_ms", 405000}};
    return QJsonObject{
        {"type", "live_assist_update"},
        {"current_topic", "Rollout timeline"},
        {"screen_watching", true},
        {"current_screen", sheet},
        {"screen_frames", QJsonArray{deck, sheet}},
        {"summary", "They want forty seats by March."},
        {"action_items", QJsonArray{"a", "b", "c"}},
        {"open_questions", QJsonArray{"q1", "q2"}},
        {"goals", QJsonArray{"Confirm the date", "Find the buyer", "Agree next steps"}},
        {"goals_progress", QJsonObject{{"0", true}}},
        {"suggestions", QJsonArray{QJsonObject{{"id", "m-ask"}, {"kind", "ask"}, {"text", "Who approves the rollout?"}},
                                   QJsonObject{{"id", "m-raise"}, {"kind", "raise"}, {"text", "Mention onboarding."}}}},
        {"commitments", QJsonArray{QJsonObject{{"id", "c-date"}, {"kind", "date"}, {"text", "Forty seats by March"},
                                               {"quote", "We would need it by March."}}}},
        {"confirmed_commitments", QJsonArray{QJsonObject{{"id", "c-intro"}}}},
        {"crm_updates", QJsonArray{QJsonObject{{"id", "u-value"}, {"field", "value"}, {"value", "48000"}},
                                   QJsonObject{{"id", "u-stage"}, {"field", "stage"}, {"value", "negotiation"}},
                                   QJsonObject{{"id", "u-prob"}, {"field", "probability"}, {"value", "60%"}}}},
    };
}

struct NowRig {
    NowRig() : prefs(*feeds.lives.defaults), view(*feeds.model, prefs) { view.resize(420, 1600); }

    RecordingCoordinator& coordinator() { return feeds.coordinator(); }
    dev::LiveSessionModule& service() { return feeds.lives.live(); }
    LiveSessionClient& live() { return coordinator().live(); }
    // Runs the event loop until `done` and then draws what the model says now.
    bool until(const std::function<bool()>& done) {
        const bool ok = PanelFeedsHarness::settle(done);
        view.refresh();
        return ok;
    }
    bool push(const QJsonObject& message, const std::function<bool()>& done) {
        const bool ok = feeds.push({message}, done);
        view.refresh();
        return ok;
    }
    void advance(std::chrono::milliseconds by) {
        feeds.lives.clock.advance(by);
        PanelFeedsHarness::settle([] { return true; });
        QCoreApplication::processEvents();
        view.refresh();
    }
    bool shows(const QString& text) const { return view.shownTexts().contains(text); }
    int count(const QString& text) const { return int(view.shownTexts().count(text)); }
    void click(const QString& textOrTip) {
        PemmoButton* b = view.button(textOrTip);
        ASSERT_TRUE(b) << textOrTip.toStdString() << " in " << view.shownTexts().join(" | ").toStdString();
        ASSERT_TRUE(b->isEnabled()) << textOrTip.toStdString();
        b->click();
        view.refresh();
    }
    // Clicks the button with that text or tooltip inside one part of the column.
    void clickIn(const QString& part, const QString& text) {
        QWidget* w = view.part(part);
        ASSERT_TRUE(w) << part.toStdString();
        for (PemmoButton* b : w->findChildren<PemmoButton*>()) {
            auto* accent = qobject_cast<AccentButton*>(b);
            if (b->text() == text || b->toolTip() == text || (accent && accent->title() == text)) {
                b->click();
                view.refresh();
                return;
            }
        }
        FAIL() << text.toStdString() << " not in " << part.toStdString();
    }
    int sent(const QString& type) { return int(feeds.lives.live().commands(type).size()); }

    PanelFeedsHarness feeds;
    HUDPrefs prefs;
    HUDNowView view;
};

TEST(HUDNowView, AFailedStartShowsItsBannerAloneUntilDismissed) {
    NowRig rig;
    rig.coordinator().setPhase(Phase::failed(QStringLiteral("The service refused the recording.")));
    rig.view.refresh();
    EXPECT_EQ(rig.view.partNames(), QStringList{QStringLiteral("failure")});
    EXPECT_TRUE(rig.shows(QStringLiteral("Could not start recording")));
    EXPECT_TRUE(rig.shows(QStringLiteral("The service refused the recording.")));
    EXPECT_EQ(rig.count(QStringLiteral("The service refused the recording.")), 1);
    EXPECT_TRUE(rig.view.button(QStringLiteral("Try again")));
    EXPECT_FALSE(rig.view.button(QStringLiteral("Open Settings")));

    // A blocked microphone: the explanation names the sound server, the message is a line of its
    // own, and without a privacy pane to open there is one "Try again": the soft one, for when
    // the permission is granted again.
    rig.view.setFactsAdjuster([](HUDNowView::Facts& f) { f.startFailure = RecordingCoordinator::StartFailure::microphonePermission; });
    EXPECT_TRUE(rig.shows(QStringLiteral("Pemmo can’t use the microphone")));
    EXPECT_TRUE(rig.view.findChild<QWidget*>(QStringLiteral("now_failureDetail")));
    EXPECT_EQ(rig.count(QStringLiteral("Try again")), 1);
    ASSERT_TRUE(rig.view.button(QStringLiteral("Try again")));
    EXPECT_FALSE(qobject_cast<AccentButton*>(rig.view.button(QStringLiteral("Try again"))));
    rig.view.setFactsAdjuster({});

    rig.click(QStringLiteral("Dismiss"));
    EXPECT_EQ(rig.coordinator().phase().kind(), Phase::Kind::idle);
    rig.view.refresh();
    EXPECT_EQ(rig.view.partNames().value(0), QStringLiteral("switch"));
    // Dismissing again when nothing is finished changes nothing.
    rig.view.dismissStartFailure();
    EXPECT_EQ(rig.coordinator().phase().kind(), Phase::Kind::idle);
}

TEST(HUDNowView, TheFocusedLevelShowsOneCardAndBringsImportantCuesForward) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    rig.prefs.setDetail(Detail::focused);
    ASSERT_TRUE(rig.push(PanelFeedsHarness::prompt("p1", "Ask about the budget."),
                         [&] { return rig.feeds.model->inbox().activeItem().has_value(); }));
    EXPECT_EQ(rig.view.focusedID(), QStringLiteral("cue:whisper:p1"));
    EXPECT_TRUE(rig.view.partNames().contains(QStringLiteral("cue")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Ask about the budget.")));
    EXPECT_FALSE(rig.view.part(QStringLiteral("seeAll")));

    // An important nudge waits behind the whisper: the banner brings it forward; a click focuses it.
    ASSERT_TRUE(rig.push(PanelFeedsHarness::nudges({PanelFeedsHarness::nudge("n1", "warn")}),
                         [&] { return rig.feeds.model->waitingCues().size() == 1; }));
    ASSERT_TRUE(rig.view.part(QStringLiteral("banner")));
    EXPECT_TRUE(rig.view.part(QStringLiteral("seeAll")));
    rig.click(QStringLiteral("Read this cue now"));
    EXPECT_EQ(rig.view.focusedID(), QStringLiteral("cue:nudge:n1"));
    EXPECT_TRUE(rig.shows(QStringLiteral("Nudge n1")));
    EXPECT_FALSE(rig.view.part(QStringLiteral("banner")));
    EXPECT_TRUE(rig.view.button(QStringLiteral("Fewer like this")));
    EXPECT_TRUE(rig.view.button(QStringLiteral("Useful")));
    // "Fewer like this" only while live.
    rig.view.setFactsAdjuster([](HUDNowView::Facts& f) { f.phase = Phase::Kind::connecting; });
    EXPECT_FALSE(rig.view.button(QStringLiteral("Fewer like this")));
    EXPECT_TRUE(rig.view.button(QStringLiteral("Later")));
    rig.view.setFactsAdjuster({});

    // "Later": the nudge is set aside and the focus falls back to the whisper.
    rig.click(QStringLiteral("Later"));
    EXPECT_EQ(rig.view.focusedID(), QStringLiteral("cue:whisper:p1"));

    // Dismiss: an undo row at once, settled once 6 s later.
    rig.click(QStringLiteral("Dismiss"));
    ASSERT_TRUE(rig.view.part(QStringLiteral("undo:whisper:p1")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Dismissed")));
    rig.advance(5'900ms);
    EXPECT_TRUE(rig.view.part(QStringLiteral("undo:whisper:p1")));
    EXPECT_EQ(rig.coordinator().hostPrompts().size(), 1);
    rig.advance(200ms);
    EXPECT_FALSE(rig.view.part(QStringLiteral("undo:whisper:p1")));
    EXPECT_TRUE(rig.coordinator().hostPrompts().isEmpty());
}

TEST(HUDNowView, TheNoticeCopiesItsScriptWithoutQuotes) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    RecordingNotice notice;
    notice.mode = QStringLiteral("verbal");
    notice.script = QStringLiteral("Pemmo is taking notes for me today.");
    rig.feeds.model->offerCue(HUDViewModel::noticeCue(notice, QStringLiteral("ev")));
    rig.view.refresh();
    EXPECT_TRUE(rig.shows(QStringLiteral("“Pemmo is taking notes for me today.”")));
    EXPECT_TRUE(rig.view.button(QStringLiteral("I said it")));
    rig.click(QStringLiteral("Copy for the meeting chat"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), notice.script);
}

TEST(HUDNowView, TheDetailedLevelShowsEachSectionUnderItsCondition) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    rig.prefs.setDetail(Detail::detailed);
    rig.view.refresh();
    // Nothing yet: the ready card beside the steering box.
    EXPECT_TRUE(rig.view.partNames().contains(QStringLiteral("ready")));
    EXPECT_TRUE(rig.view.partNames().contains(QStringLiteral("steer")));

    ASSERT_TRUE(rig.push(nvAssist(), [&] { return !rig.live().assist().suggestions().isEmpty(); }));
    ASSERT_TRUE(rig.until([&] { return rig.coordinator().canApplyCrmUpdates(); }));
    EXPECT_EQ(rig.view.partNames(),
              (QStringList{"switch", "topic", "battleCardsOff", "facts", "moves", "commitments", "crm", "notes", "goals", "steer"}));
    // The harness's meeting has no outside guests: battle cards were turned off automatically. Its
    // sentence takes the room up to the "Turn on" button.
    rig.view.show();
    QCoreApplication::processEvents();
    {
        QWidget* off = rig.view.part(QStringLiteral("battleCardsOff"));
        ASSERT_TRUE(off);
        QLabel* sentence = nullptr;
        for (QLabel* l : off->findChildren<QLabel*>())
            if (l->text().startsWith(QStringLiteral("Battle cards are off"))) sentence = l;
        ASSERT_TRUE(sentence);
        PemmoButton* turnOn = nullptr;
        for (PemmoButton* b : off->findChildren<PemmoButton*>()) turnOn = b;
        ASSERT_TRUE(turnOn);
        const int sentenceEnd = sentence->mapTo(off, QPoint(sentence->width(), 0)).x();
        EXPECT_LE(turnOn->mapTo(off, QPoint()).x() - sentenceEnd, 8 + 1);
    }
    EXPECT_TRUE(rig.shows(QStringLiteral("1/3")));
    EXPECT_TRUE(rig.shows(QStringLiteral("1 captured")));
    EXPECT_TRUE(rig.shows(QStringLiteral("3 actions · 2 open questions")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Annual plan: $48,000")));
    // Without the right to write the deal, no CRM updates.
    rig.view.setFactsAdjuster([](HUDNowView::Facts& f) { f.canApplyCrm = false; });
    EXPECT_FALSE(rig.view.part(QStringLiteral("crm")));
    rig.view.setFactsAdjuster({});

    // A claim replaces nothing but names who has the move.
    QJsonObject claims{{"type", "live_assist_update"},
                       {"suggestion_claims", QJsonObject{{"m-ask", QJsonObject{{"user_id", "u2"}, {"name", "Sam"}}}}}};
    ASSERT_TRUE(rig.push(claims, [&] { return !rig.live().assist().suggestionClaims().empty(); }));
    EXPECT_TRUE(rig.shows(QStringLiteral("Sam has this")));

    // The copy mark moves with the last copy and goes 1.5 s after it.
    rig.clickIn(QStringLiteral("move:m-ask"), QStringLiteral("Copy suggestion"));
    EXPECT_EQ(rig.view.copiedId(), QStringLiteral("m-ask"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Who approves the rollout?"));
    rig.advance(1'000ms);
    rig.view.copyFact(rig.view.facts().facts.front());
    EXPECT_EQ(rig.view.copiedId(), rig.view.facts().facts.front().id());
    EXPECT_TRUE(rig.view.findChild<QWidget*>(QStringLiteral("now_copied")));
    rig.advance(1'000ms);
    EXPECT_TRUE(rig.view.copiedId());
    rig.advance(500ms);
    EXPECT_FALSE(rig.view.copiedId());

    // Hiding the facts leaves a row that counts them; "Show facts" brings them back.
    rig.click(QStringLiteral("Hide facts for this meeting"));
    EXPECT_TRUE(rig.shows(QStringLiteral("4 facts on screen are hidden")));
    EXPECT_FALSE(rig.view.part(QStringLiteral("facts")));
    rig.click(QStringLiteral("Show facts"));
    EXPECT_TRUE(rig.view.part(QStringLiteral("facts")));

    // Ask Oru about the shared screen: the companion looks at it and the panel turns to it.
    rig.click(QStringLiteral("Ask Oru"));
    ASSERT_TRUE(rig.feeds.companion->screenFocus());
    EXPECT_EQ(rig.feeds.companion->screenFocus()->frameId, QStringLiteral("f2"));
    EXPECT_EQ(rig.feeds.model->section(), HUDViewModel::Section::oru);

    // A dismissed move turns into an undo row in place and is settled 6 s later, once.
    rig.clickIn(QStringLiteral("move:m-ask"), QStringLiteral("Dismiss — don't suggest this again"));
    QWidget* undo = rig.view.part(QStringLiteral("move:m-ask"));
    ASSERT_TRUE(undo);
    EXPECT_TRUE(rig.shows(QStringLiteral("Dismissed")));
    rig.advance(3'000ms);
    EXPECT_EQ(rig.view.part(QStringLiteral("move:m-ask")), undo); // not rebuilt: its bar keeps draining
    rig.advance(3'100ms);
    EXPECT_TRUE(rig.until([&] { return rig.sent("dismiss_suggestion") == 1; }));
    EXPECT_FALSE(rig.view.part(QStringLiteral("move:m-ask")));

    // Handled and confirmed cards go at once.
    rig.click(QStringLiteral("Handled"));
    EXPECT_FALSE(rig.view.part(QStringLiteral("moves")));
    rig.click(QStringLiteral("Confirm"));
    EXPECT_FALSE(rig.view.part(QStringLiteral("commitments")));
    EXPECT_TRUE(rig.until([&] { return rig.sent("suggestion_action") == 1 && rig.sent("confirm_commitment") == 1; }));
}

TEST(HUDNowView, CatchUpShowsItsPreparationThenTheBullets) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    rig.prefs.setDetail(Detail::detailed);
    rig.service().catchUpFinalDelay.reset();
    rig.service().catchUpFinal = QJsonObject{{"bullets", QJsonArray{"Seats by March", "  "}}, {"now", "Pricing"}};
    ASSERT_TRUE(rig.push(QJsonObject{{"type", "live_assist_update"}, {"summary", "Forty seats."}},
                         [&] { return rig.live().assist().summary().has_value(); }));
    ASSERT_TRUE(rig.view.part(QStringLiteral("notes")));
    rig.click(QStringLiteral("Catch me up"));
    EXPECT_TRUE(rig.shows(QStringLiteral("Catching you up…")));
    EXPECT_FALSE(rig.view.button(QStringLiteral("Catch me up"))->isEnabled());
    EXPECT_FALSE(rig.shows(QStringLiteral("Right now: Pricing")));

    ASSERT_TRUE(rig.until([&] { return rig.service().finishCatchUps() > 0 || !rig.live().catchUp()->pending; }));
    ASSERT_TRUE(rig.until([&] { return rig.live().catchUp() && !rig.live().catchUp()->pending; }));
    EXPECT_TRUE(rig.shows(QStringLiteral("Catch-up")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Seats by March")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Right now: Pricing")));
    EXPECT_TRUE(rig.view.button(QStringLiteral("Catch me up"))->isEnabled());

    rig.click(QStringLiteral("Close the catch-up"));
    EXPECT_FALSE(rig.live().catchUp());
    EXPECT_FALSE(rig.shows(QStringLiteral("Catch-up")));
}

// A commitment's and a CRM update's quote show at most two whole lines, the second ending in an
// ellipsis; the label is as tall as its lines, so no line is cut in half.
TEST(HUDNowView, LongQuotesKeepToTwoWholeLines) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    rig.prefs.setDetail(Detail::detailed);
    const QString longQuote = QStringLiteral("We would need it for about forty people by March, and the security review has to finish "
                                             "before that, so the pilot would start in the first week of February at the latest, "
                                             "with the second team joining once the single sign-on is in place.");
    QJsonObject assist = nvAssist();
    assist.insert("commitments", QJsonArray{QJsonObject{{"id", "c-date"}, {"kind", "date"}, {"text", "Forty seats by March"},
                                                        {"quote", longQuote}}});
    assist.insert("crm_updates", QJsonArray{QJsonObject{{"id", "u-value"}, {"field", "value"}, {"value", "48000"}, {"quote", longQuote}}});
    ASSERT_TRUE(rig.push(assist, [&] { return rig.live().assist().crmUpdates().size() == 1; }));
    ASSERT_TRUE(rig.until([&] { return rig.coordinator().canApplyCrmUpdates(); }));
    rig.view.show();
    QCoreApplication::processEvents();
    for (const char* part : {"commitments", "crm"}) {
        QWidget* w = rig.view.part(QString::fromLatin1(part));
        ASSERT_TRUE(w) << part;
        QLabel* quote = nullptr;
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->text().startsWith(u'“')) quote = label;
        ASSERT_TRUE(quote) << part;
        EXPECT_TRUE(quote->text().endsWith(QStringLiteral("…”")) || quote->text().endsWith(u'…')) << quote->text().toStdString();
        const int lines = quote->text().count(u'\n') + 1;
        EXPECT_LE(lines, 2) << part;
        EXPECT_GE(quote->height(), quote->heightForWidth(quote->width())) << part << ": a line is cut";
    }
}

TEST(HUDNowView, CrmRowsGoToAppliedOrToAnError) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    rig.prefs.setDetail(Detail::detailed);
    ASSERT_TRUE(rig.push(nvAssist(), [&] { return rig.live().assist().crmUpdates().size() == 3; }));
    ASSERT_TRUE(rig.until([&] { return rig.coordinator().canApplyCrmUpdates(); }));
    auto clickIn = [&](const QString& row, const QString& text) { rig.clickIn(row, text); };

    // Granted and written: the update leaves the list.
    clickIn(QStringLiteral("crm:u-value"), QStringLiteral("Apply"));
    ASSERT_TRUE(rig.until([&] { return !rig.view.part(QStringLiteral("crm:u-value")); }));
    EXPECT_EQ(rig.sent("crm_update_applied"), 1);

    // A failing write: the error line and "Retry".
    rig.feeds.lives.dev.service().injectFault(QStringLiteral("PATCH"), QStringLiteral("/opportunities/{id}"), dev::Fault::status(500));
    clickIn(QStringLiteral("crm:u-stage"), QStringLiteral("Apply"));
    ASSERT_TRUE(rig.until([&] { return rig.shows(QStringLiteral("Couldn't write it to the deal.")); }));
    EXPECT_TRUE(rig.view.button(QStringLiteral("Retry")));

    // Someone else writes it: shown as applied, nothing written here.
    rig.service().claimAnswer = dev::LiveSessionModule::ClaimAnswer::refused;
    clickIn(QStringLiteral("crm:u-prob"), QStringLiteral("Apply"));
    ASSERT_TRUE(rig.until([&] { return rig.shows(QStringLiteral("Applied")); }));
    EXPECT_EQ(rig.sent("crm_update_applied"), 1);

    // Skipping forgets the error and tells the service.
    clickIn(QStringLiteral("crm:u-stage"), QStringLiteral("Skip — don't update the deal"));
    EXPECT_FALSE(rig.view.part(QStringLiteral("crm:u-stage")));
    EXPECT_FALSE(rig.coordinator().crmUpdateStates().contains(QStringLiteral("u-stage")));
    EXPECT_TRUE(rig.until([&] { return rig.sent("dismiss_crm_update") == 1; }));
}

TEST(HUDNowView, TuningChipsShowWhatIsHeldBackAndCanBeRemoved) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    rig.prefs.setDetail(Detail::detailed);
    const QJsonObject tuning{{"type", "live_assist_update"},
                             {"tuning", QJsonArray{QJsonObject{{"id", "t1"}, {"scope", "nudge"}, {"theme", "Pricing"}, {"text", "Less pricing"}},
                                                   QJsonObject{{"id", "t2"}, {"scope", "suggestion"}, {"theme", ""}, {"text", "Fewer intros"}}}}};
    ASSERT_TRUE(rig.push(tuning, [&] { return rig.live().tunings().size() == 2; }));
    ASSERT_TRUE(rig.view.part(QStringLiteral("holding")));
    EXPECT_TRUE(rig.shows(QStringLiteral("NUDGES")));
    EXPECT_TRUE(rig.shows(QStringLiteral("MOVES")));
    EXPECT_TRUE(rig.shows(QStringLiteral("Fewer intros")));
    rig.click(QStringLiteral("Let Oru suggest this again"));
    EXPECT_EQ(rig.live().tunings().size(), 1);
    EXPECT_TRUE(rig.until([&] { return rig.sent("remove_tuning") == 1; }));
}

// Steering while the session reconnects: the draft stays and nothing is confirmed; once a socket
// is back, the same steer goes out once and is confirmed for 6 s.
TEST(HUDNowView, SteeringIsConfirmedOnlyOnceItLeaves) {
    NowRig rig;
    ASSERT_TRUE(rig.feeds.goLive());
    rig.view.refresh();
    ComposerField* field = rig.view.steerField();
    ASSERT_TRUE(field);
    field->setText(QStringLiteral(" \n "));
    rig.view.refresh();
    EXPECT_FALSE(rig.view.button(QStringLiteral("Steer"))->isEnabled());
    field->setText(QStringLiteral("focus on pricing "));
    rig.view.refresh();
    EXPECT_EQ(rig.feeds.model->steerDraft(), QStringLiteral("focus on pricing "));

    ASSERT_GT(rig.service().dropConnections(), 0);
    ASSERT_TRUE(rig.until([&] { return !rig.live().hasSocket(); }));
    rig.view.sendSteer();
    EXPECT_FALSE(rig.view.steered());
    EXPECT_EQ(rig.feeds.model->steerDraft(), QStringLiteral("focus on pricing "));
    EXPECT_EQ(field->text(), QStringLiteral("focus on pricing "));
    // Nor does the backup signal claim to have been sent.
    rig.view.sendBackupSignal();
    EXPECT_FALSE(rig.coordinator().flareSentAt());

    ASSERT_TRUE(rig.feeds.lives.drive([&] { return rig.live().hasSocket() && rig.service().openConnections().size() == 1; }));
    rig.view.refresh();
    rig.click(QStringLiteral("Steer"));
    EXPECT_EQ(rig.view.steered(), QStringLiteral("focus on pricing"));
    EXPECT_TRUE(rig.feeds.model->steerDraft().isEmpty());
    EXPECT_TRUE(rig.shows(QStringLiteral("Oru will focus on: focus on pricing")));
    ASSERT_TRUE(rig.until([&] { return rig.sent("directive") == 1; }));
    EXPECT_EQ(rig.service().commands(QStringLiteral("directive")).front().value("text").toString(), QStringLiteral("focus on pricing"));
    rig.advance(6'000ms);
    EXPECT_FALSE(rig.view.steered());
    EXPECT_EQ(rig.sent("directive"), 1);

    // The backup signal: "Signaled" for 15 s.
    rig.click(QStringLiteral("Help me here"));
    ASSERT_TRUE(rig.until([&] { return rig.sent("flare") == 1; }));
    EXPECT_TRUE(rig.shows(QStringLiteral("Signaled")));
    EXPECT_FALSE(rig.view.button(QStringLiteral("The room has been signaled"))->isEnabled());
    rig.advance(15'000ms);
    EXPECT_TRUE(rig.shows(QStringLiteral("Help me here")));
}

} // namespace
} // namespace pemmo::test
