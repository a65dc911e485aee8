// The People tab offscreen on a real recording coordinator whose notetaker meeting is live on the
// development service: what each control changes in the roster and what it sends the service.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include "devservice/modules/LiveSession.h"
#include "panel/HUDPeopleView.h"
#include "panel/PanelFeedsHarness.h"
#include "panelmodel/HUDPrefs.h"
#include "support/TestSupport.h"
#include "ui/AppearanceAudit.h"
#include "ui/PemmoButton.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {
namespace {

QJsonObject pvLine(const QString& id, const QString& speaker, const QString& text, qint64 startMs) {
    return QJsonObject{{"type", "live_transcript"}, {"result_id", id}, {"speaker", speaker}, {"source", "meeting"},
                       {"text", text}, {"start_ms", startMs}, {"end_ms", startMs + 900}, {"is_partial", false}};
}

void pvTrigger(QMenu* menu, const QString& text) {
    std::unique_ptr<QMenu> owned(menu);
    ASSERT_TRUE(menu);
    for (QAction* action : menu->actions())
        if (action->text() == text) return action->trigger();
    FAIL() << "no menu item " << text.toStdString();
}

struct PeopleRig {
    PeopleRig() : prefs(*feeds.lives.defaults) {}
    void open() {
        view = std::make_unique<HUDPeopleView>(*feeds.model, prefs);
        view->resize(420, 900);
        view->show();
    }
    RecordingCoordinator& coordinator() { return feeds.coordinator(); }
    QList<QJsonObject> sent(const QString& type) { return feeds.lives.live().commands(type); }
    bool shows(const QString& text) const { return view->shownTexts().contains(text); }
    std::optional<RoomAttendee> attendee(const QString& name) {
        for (const RoomAttendee& a : coordinator().roster())
            if (a.name == name) return a;
        return std::nullopt;
    }

    PanelFeedsHarness feeds;
    HUDPrefs prefs;
    std::unique_ptr<HUDPeopleView> view;
};

TEST(PeopleView, AddsRenamesRemovesAttendeesAndAttachesVoices) {
    PeopleRig r;
    ASSERT_TRUE(r.feeds.goLive());
    r.open();
    const int rosterAtStart = int(r.coordinator().roster().size());
    EXPECT_TRUE(r.shows("People"));

    // A blank name does nothing; a name with spaces around it is added trimmed as "custom".
    r.view->setNewName("   ");
    r.view->addAttendee();
    EXPECT_EQ(r.coordinator().roster().size(), rosterAtStart);
    r.view->setNewName("  Ann Lee ");
    r.view->addAttendee();
    ASSERT_TRUE(r.attendee("Ann Lee"));
    EXPECT_EQ(r.attendee("Ann Lee")->source, "custom");
    EXPECT_TRUE(r.view->newName().isEmpty());
    ASSERT_TRUE(PanelFeedsHarness::settle([&] { return !r.sent("attendees").isEmpty() && r.shows("Ann Lee"); }));
    EXPECT_TRUE(r.shows("Added here · No voice yet"));

    // A voice heard is free until attached; attaching names it after the attendee.
    ASSERT_TRUE(r.feeds.push({pvLine("l1", "spk_1", "We need forty seats by March, and the training.", 1000)},
                             [&] { return r.view->shownTexts().join("|").contains("We need forty seats by March"); }));
    EXPECT_TRUE(r.view->shownTexts().join("|").contains(" voices named"));
    EXPECT_TRUE(r.shows("Who is this?"));
    r.view->attachVoice(*r.attendee("Ann Lee"), "spk_1");
    ASSERT_TRUE(PanelFeedsHarness::settle([&] { return !r.sent("speaker_names").isEmpty() && r.shows("Speaker 2"); }));
    EXPECT_EQ(r.sent("speaker_names").last().value("names").toObject().value("spk_1").toString(), "Ann Lee");
    EXPECT_FALSE(r.shows("Added here · No voice yet"));
    EXPECT_TRUE(r.shows("Added here"));

    // Renaming takes the voice along; removing clears it.
    r.view->startRename(*r.attendee("Ann Lee"));
    EXPECT_TRUE(r.view->renaming());
    r.view->setRenameText("Ann Leigh");
    r.view->commitRename();
    EXPECT_FALSE(r.view->renaming());
    ASSERT_TRUE(r.attendee("Ann Leigh"));
    EXPECT_FALSE(r.attendee("Ann Lee"));
    ASSERT_TRUE(PanelFeedsHarness::settle(
        [&] { return r.sent("speaker_names").last().value("names").toObject().value("spk_1").toString() == "Ann Leigh"; }));
    pvTrigger(r.view->optionsMenu(*r.attendee("Ann Leigh")), "Remove from meeting");
    EXPECT_FALSE(r.attendee("Ann Leigh"));
    ASSERT_TRUE(PanelFeedsHarness::settle(
        [&] { return !r.sent("speaker_names").last().value("names").toObject().contains("spk_1"); }));

    // Naming a voice by hand in a different letter case takes the roster's spelling.
    r.view->setNewName("Dana Park");
    r.view->addAttendee();
    const int before = int(r.coordinator().roster().size());
    pvTrigger(r.view->whoIsThisMenu("spk_1"), "Someone else…");
    EXPECT_EQ(r.view->namingVoice(), "spk_1");
    r.view->setVoiceNameText(" \t ");
    r.view->commitVoiceName();
    EXPECT_EQ(r.view->namingVoice(), "spk_1"); // blank: the field stays open
    r.view->setVoiceNameText("dana park");
    r.view->commitVoiceName();
    EXPECT_FALSE(r.view->namingVoice());
    EXPECT_EQ(r.coordinator().roster().size(), before);
    ASSERT_TRUE(PanelFeedsHarness::settle(
        [&] { return r.sent("speaker_names").last().value("names").toObject().value("spk_1").toString() == "Dana Park"; }));
}

// Built in light and switched to dark and back while open: the rows are built again in the inks of
// the appearance shown (the counts line stands for them).
TEST(PeopleView, ASwitchOfAppearanceBuildsTheRowsInItsInks) {
    PeopleRig r;
    ASSERT_TRUE(r.feeds.goLive());
    ViewEnvironment& env = ViewEnvironment::application();
    env.setDesktopAppearance(Appearance::Light);
    r.open();
    for (const Appearance appearance : {Appearance::Dark, Appearance::Light}) {
        env.setDesktopAppearance(appearance);
        QLabel* counts = nullptr; // the rows replaced are hidden until deleted
        for (QLabel* label : r.view->findChildren<QLabel*>(QStringLiteral("peopleCounts")))
            if (label->isVisibleTo(r.view.get())) counts = label;
        ASSERT_TRUE(counts);
        const QColor canvas = Color::canvas().resolve(appearance);
        const QColor ink = counts->palette().color(QPalette::WindowText);
        EXPECT_GE(contrastRatio(Color::blend(canvas.rgb() & 0xFFFFFF, ink, ink.alphaF()), canvas), 4.5)
            << (appearance == Appearance::Dark ? "dark" : "light");
    }
}

TEST(PeopleView, AcceptsOrRefusesWhatTheAssistantSuggests) {
    PeopleRig r;
    ASSERT_TRUE(r.feeds.goLive());
    r.open();
    const QJsonObject suggestions{
        {"type", "live_assist_update"},
        {"speaker_suggestions", QJsonArray{QJsonObject{{"speaker", "spk_1"}, {"name", "Jordan Lee"},
                                                       {"quote", "We mostly want the rollout."}, {"confidence", 0.874}}}},
        {"attendee_suggestions",
         QJsonArray{QJsonObject{{"key", "priya"}, {"name", "Priya Shah"}, {"title", "IT Director"}, {"company", "Acme"}},
                    QJsonObject{{"key", "omar"}, {"name", "Omar Diaz"}, {"at_label", "0:08"}}}}};
    ASSERT_TRUE(r.feeds.push({pvLine("l1", "spk_1", "Happy to.", 1000), suggestions},
                             [&] { return r.shows("Yes, that's Jordan"); }));
    EXPECT_TRUE(r.shows("Oru thinks this is Jordan Lee"));
    EXPECT_TRUE(r.shows("87% sure"));
    EXPECT_TRUE(r.shows("Oru spotted 2 people on screen"));
    EXPECT_TRUE(r.shows("IT Director · Acme"));
    EXPECT_TRUE(r.shows("Read from the call's name tags at 0:08"));
    ASSERT_TRUE(r.view->button("Dismiss all"));

    // Refusing the guess tells the service; the card goes.
    r.view->refuseSuggestion("spk_1");
    ASSERT_TRUE(PanelFeedsHarness::settle(
        [&] { return !r.shows("Yes, that's Jordan") && !r.sent("dismiss_speaker_suggestion").isEmpty(); }));
    EXPECT_EQ(r.sent("dismiss_speaker_suggestion").last().value("speaker").toString(), "spk_1");

    // One spotted person dismissed, the other added from the screen.
    r.view->dismissSpotted(QStringLiteral("omar"));
    ASSERT_TRUE(PanelFeedsHarness::settle(
        [&] { return r.shows("Oru spotted someone on screen") && !r.sent("dismiss_attendee_suggestion").isEmpty(); }));
    EXPECT_EQ(r.sent("dismiss_attendee_suggestion").last().value("key").toString(), "omar");
    EXPECT_FALSE(r.view->button("Dismiss all"));
    r.view->acceptSpotted(r.view->facts().spotted.first());
    ASSERT_TRUE(r.attendee("Priya Shah"));
    EXPECT_EQ(r.attendee("Priya Shah")->source, "screen");
    ASSERT_TRUE(PanelFeedsHarness::settle([&] { return !r.shows("Oru spotted someone on screen"); }));

    // A new guess, confirmed: the voice is named and the person joins the roster as "meeting".
    QJsonObject again = suggestions;
    again.remove("attendee_suggestions");
    ASSERT_TRUE(r.feeds.push({again}, [&] { return r.shows("Yes, that's Jordan"); }));
    r.view->confirmSuggestion("spk_1");
    ASSERT_TRUE(PanelFeedsHarness::settle([&] {
        return !r.shows("Yes, that's Jordan") && r.shows("Jordan Lee") && !r.sent("speaker_names").isEmpty();
    }));
    EXPECT_EQ(r.sent("speaker_names").last().value("names").toObject().value("spk_1").toString(), "Jordan Lee");
    ASSERT_TRUE(r.attendee("Jordan Lee"));
    EXPECT_EQ(r.attendee("Jordan Lee")->source, "meeting");
    EXPECT_TRUE(r.view->button("Detach this voice"));
}

} // namespace
} // namespace pemmo::test
