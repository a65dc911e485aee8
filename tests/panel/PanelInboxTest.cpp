// The panel's inbox as a value, the items the producers make, the flash line and the one-line
// recording status: plain functions, no service behind them.
#include <QDateTime>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include "foundation/L10n.h"
#include "panel/HUDViewModel.h"

namespace pemmo::test {
namespace {

using Item = HUDInbox::Item;
using Kind = RecordingCoordinator::Phase::Kind;

Item whisperItem(const QString& id, const QString& text = QStringLiteral("t")) {
    HostPrompt prompt;
    prompt.id = id;
    prompt.text = text;
    return HUDViewModel::hostPromptCue(prompt);
}

HUDInbox inboxOf(std::initializer_list<const char*> ids) {
    HUDInbox inbox;
    for (const char* id : ids) inbox.add(whisperItem(QString::fromLatin1(id)));
    return inbox;
}

QStringList idsOf(const HUDInbox& inbox) {
    QStringList ids;
    for (const Item& item : inbox.items) ids.append(item.id.mid(8)); // without "whisper:"
    return ids;
}

QString activeOf(const HUDInbox& inbox) { return inbox.activeID ? inbox.activeID->mid(8) : QStringLiteral("-"); }

TEST(PanelInbox, OperationsKeepOrderActiveAndSeen) {
    struct Case {
        const char* name;
        std::function<HUDInbox()> run;
        QStringList items;
        QString active;
    };
    const std::vector<Case> cases{
        {"a new item never displaces the active one", [] { return inboxOf({"a", "b"}); }, {"a", "b"}, "a"},
        {"an id seen before is refused, even once gone",
         [] {
             HUDInbox in = inboxOf({"a", "b"});
             in.remove(QStringLiteral("whisper:a"));
             EXPECT_FALSE(in.add(whisperItem(QStringLiteral("a"))));
             return in;
         },
         {"b"}, "b"},
        {"Later on the only item leaves nothing active",
         [] {
             HUDInbox in = inboxOf({"a"});
             in.deferActive();
             return in;
         },
         {"a"}, "-"},
        {"Later without an active item activates the first not put off",
         [] {
             HUDInbox in = inboxOf({"a", "b", "c"});
             in.deferActive(); // a put off, b active
             in.activeID.reset();
             in.deferActive();
             return in;
         },
         {"a", "b", "c"}, "b"},
        {"removing the active item activates the first not put off",
         [] {
             HUDInbox in = inboxOf({"a", "b", "c"});
             in.deferActive(); // a off, b active
             in.remove(QStringLiteral("whisper:b"));
             return in;
         },
         {"a", "c"}, "c"},
        {"with every remaining item put off, nothing is active",
         [] {
             HUDInbox in = inboxOf({"a", "b"});
             in.deferActive();
             in.remove(QStringLiteral("whisper:b"));
             return in;
         },
         {"a"}, "-"},
        {"opening a put-off item takes it out of deferred",
         [] {
             HUDInbox in = inboxOf({"a", "b"});
             in.deferActive();
             in.activate(QStringLiteral("whisper:a"));
             EXPECT_FALSE(in.deferred.contains(QStringLiteral("whisper:a")));
             in.activate(QStringLiteral("whisper:zzz")); // unknown: nothing
             return in;
         },
         {"a", "b"}, "a"},
        {"restore puts the item in front, active, no longer put off",
         [] {
             HUDInbox in = inboxOf({"a", "b", "c"});
             in.deferActive();
             in.remove(QStringLiteral("whisper:a"));
             in.restore(whisperItem(QStringLiteral("a")));
             EXPECT_TRUE(in.deferred.isEmpty());
             return in;
         },
         {"a", "b", "c"}, "a"},
        {"superseding the active item hands over",
         [] {
             HUDInbox in = inboxOf({"a", "b"});
             EXPECT_TRUE(in.addSuperseding(whisperItem(QStringLiteral("n")), {QStringLiteral("whisper:a")}));
             return in;
         },
         {"b", "n"}, "n"},
        {"superseding a waiting item leaves the active one",
         [] {
             HUDInbox in = inboxOf({"a", "b"});
             in.addSuperseding(whisperItem(QStringLiteral("n")), {QStringLiteral("whisper:b")});
             return in;
         },
         {"a", "n"}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HUDInbox inbox = c.run();
        EXPECT_EQ(idsOf(inbox), c.items);
        EXPECT_EQ(activeOf(inbox), c.active);
    }
}

TEST(PanelInbox, TheFiftyFirstItemDropsTheOldestWaitingOne) {
    HUDInbox inbox;
    for (int i = 0; i < 50; ++i) inbox.add(whisperItem(QString::number(i)));
    inbox.add(whisperItem(QStringLiteral("50")));
    EXPECT_EQ(inbox.items.size(), 50);
    // The oldest was the active one: the second oldest went.
    EXPECT_EQ(idsOf(inbox).first(), QStringLiteral("0"));
    EXPECT_EQ(idsOf(inbox).at(1), QStringLiteral("2"));
    inbox.activate(QStringLiteral("whisper:30"));
    inbox.add(whisperItem(QStringLiteral("51")));
    EXPECT_EQ(idsOf(inbox).first(), QStringLiteral("2"));
    // A restore is not capped.
    inbox.restore(whisperItem(QStringLiteral("1")));
    EXPECT_EQ(inbox.items.size(), 51);
}

TEST(PanelInbox, ProducersIdsImportanceTitlesAndTexts) {
    L10n::setLanguage(QStringLiteral("en"));
    HostPrompt prompt;
    prompt.id = QStringLiteral("7");
    prompt.text = QStringLiteral("Ask about budget");
    Participant host;
    host.name = QStringLiteral("Dana");
    HostPrompt signedPrompt = prompt;
    signedPrompt.by = host;

    BattleCardTrigger trigger;
    trigger.card.id = QStringLiteral("card-acme");
    trigger.card.name = QStringLiteral("Acme");
    trigger.quote = QStringLiteral("We looked at Acme");
    trigger.at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    BattleCardTrigger later = trigger;
    later.at = trigger.at.addMSecs(1500);

    const auto nudgeWith = [](const QString& severity, std::optional<QString> theme) {
        Nudge n;
        n.id = QStringLiteral("n1");
        n.text = QStringLiteral("Slow down");
        n.severity = severity;
        n.theme = std::move(theme);
        return HUDViewModel::nudgeCue(n);
    };
    Flare flare;
    flare.id = QStringLiteral("f1");
    Flare lined = flare;
    lined.lines = {Flare::Line{QStringLiteral("Guest"), QStringLiteral("March at the latest")}};
    Flare noted = lined;
    noted.note = QStringLiteral("Loop in onboarding");
    RecordingNotice notice;
    notice.script = QStringLiteral("This call is recorded.");

    struct Case {
        Item item;
        QString id;
        bool important;
        QString title;
        QString text;
    };
    const std::vector<Case> cases{
        {HUDViewModel::hostPromptCue(prompt), "whisper:7", false, "Team whisper", "Ask about budget"},
        {HUDViewModel::hostPromptCue(signedPrompt), "whisper:7", false, "Whisper · Dana", "Ask about budget"},
        {HUDViewModel::battleCardCue(trigger), "card:card-acme@1700000000.0", false, "Acme", "We looked at Acme"},
        {HUDViewModel::battleCardCue(later), "card:card-acme@1700000001.5", false, "Acme", "We looked at Acme"},
        {nudgeWith(QStringLiteral("WARN"), std::nullopt), "nudge:n1", true, "Oru suggests", "Slow down"},
        {nudgeWith(QStringLiteral("high"), QStringLiteral("Pace")), "nudge:n1", true, "Pace", "Slow down"},
        {nudgeWith(QStringLiteral("medium"), std::nullopt), "nudge:n1", false, "Oru suggests", "Slow down"},
        {nudgeWith(QString(), std::nullopt), "nudge:n1", false, "Oru suggests", "Slow down"},
        {HUDViewModel::flareCue(flare), "flare:f1", true, "Team heads up", "Review the last moment"},
        {HUDViewModel::flareCue(lined), "flare:f1", true, "Team heads up", "March at the latest"},
        {HUDViewModel::flareCue(noted), "flare:f1", true, "Team heads up", "Loop in onboarding"},
        {HUDViewModel::noticeCue(notice, QStringLiteral("ev-1")), "notice:ev-1", true,
         "Tell the room you’re recording", "This call is recorded."},
        {HUDViewModel::noticeCue(notice, std::nullopt), "notice:now", true, "Tell the room you’re recording",
         "This call is recorded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(c.item.id, c.id);
        EXPECT_EQ(c.item.important, c.important);
        EXPECT_EQ(c.item.title(), c.title);
        EXPECT_EQ(c.item.text(), c.text);
    }
    // Cards compare by id, keyword, quote and time only.
    BattleCardTrigger renamed = trigger;
    renamed.card.name = QStringLiteral("Acme Corp");
    EXPECT_EQ(HUDInbox::Content(trigger), HUDInbox::Content(renamed));
    EXPECT_NE(HUDInbox::Content(trigger), HUDInbox::Content(later));
}

TEST(PanelInbox, TheFlashShowsTheFirstNonEmptyLine) {
    const std::vector<std::pair<QString, QString>> cases{
        {"One line", "One line"},
        {"\n  \tSecond line here \t\nThird", "Second line here"},
        {QStringLiteral("\u2028First\u2029Second"), "First"},
        {"\r\n\r\nAfter blanks", "After blanks"},
        {"", "Team whisper"},
        {"   \t ", "Team whisper"},
        {"  \nlater", "Team whisper"},
    };
    for (const auto& [text, flash] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(HUDViewModel::cueFlashText(whisperItem(QStringLiteral("x"), text)), flash);
    }
}

TEST(PanelStatus, TheOneLineStatusFollowsPhaseAndMethod) {
    using F = HUDViewModel::StatusFacts;
    const auto mac = [](Kind kind) {
        F f;
        f.phase = kind;
        return f;
    };
    const auto bot = [](Kind kind) {
        F f;
        f.phase = kind;
        f.method = CaptureMethod::notetaker;
        return f;
    };
    const auto with = [](F f, const std::function<void(F&)>& change) {
        change(f);
        return f;
    };
    const std::vector<std::pair<F, QString>> cases{
        {mac(Kind::idle), "Ready"},
        {mac(Kind::preparing), "Preparing capture…"},
        {bot(Kind::preparing), "Sending Pemmo Notetaker…"},
        {mac(Kind::waiting), "Pemmo Notetaker · on its way"},
        {with(mac(Kind::waiting), [](F& f) { f.notetakerStatus = QStringLiteral("in_waiting_room"); }),
         "Pemmo Notetaker · " + NotetakerStages::title(NotetakerStages::forStatus(QStringLiteral("in_waiting_room")))},
        {bot(Kind::connecting), "Connecting to the notetaker's transcript…"},
        {with(mac(Kind::live), [](F& f) { f.changingCapture = true; f.statusLine = QStringLiteral("s"); }),
         "Updating capture…"},
        {with(bot(Kind::live), [](F& f) { f.changingCapture = true; }), "Updating the notetaker…"},
        {with(mac(Kind::live), [](F& f) { f.statusLine = QStringLiteral("Mic silent"); f.connectionText = QStringLiteral("c"); }),
         "Mic silent"},
        {with(mac(Kind::live), [](F& f) { f.connectionText = QStringLiteral("Reconnecting…"); f.paused = true; }),
         "Reconnecting…"},
        {with(mac(Kind::live), [](F& f) { f.paused = true; f.transcriptStatus = QStringLiteral("Catching up"); }),
         "Catching up"},
        {with(mac(Kind::live), [](F& f) { f.paused = true; }), "Audio and screen paused"},
        {with(bot(Kind::live), [](F& f) { f.paused = true; }), "Notetaker paused"},
        {with(bot(Kind::live), [](F& f) { f.platform = MeetingLink::Platform::teams; }),
         "Pemmo Notetaker · Microsoft Teams"},
        {bot(Kind::live), "Pemmo Notetaker · in the meeting"},
        {with(mac(Kind::live), [](F& f) { f.uploadFailed = true; f.platform = MeetingLink::Platform::zoom; }),
         "Recording · Upload needs attention"},
        {mac(Kind::live), "Recording · Meeting audio"},
        {with(mac(Kind::live), [](F& f) { f.platform = MeetingLink::Platform::meet; }), "Recording · Google Meet"},
        {bot(Kind::stopping), "Asking the notetaker to leave…"},
        {mac(Kind::finalizing), "Capture stopped · saving recording…"},
        {with(mac(Kind::done), [](F& f) { f.notetakerBotId = QStringLiteral("bot"); }),
         "Notetaker finished · notes on their way"},
        {with(mac(Kind::done), [](F& f) { f.notetakerBotId = QString(); f.saved = true; }),
         "Recording saved · Review next steps"},
        {with(mac(Kind::done), [](F& f) { f.retryAvailable = true; }), "Recording not saved · Retry available"},
        {mac(Kind::done), "Recording not saved · Needs attention"},
        {with(mac(Kind::failed), [](F& f) { f.failureMessage = QStringLiteral("No microphone"); }), "No microphone"},
    };
    for (const auto& [facts, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(HUDViewModel::statusText(facts), text);
    }
}

TEST(PanelSections, RawValuesTitlesAndReviewTabs) {
    for (HUDViewModel::Section s : HUDViewModel::allSections())
        EXPECT_EQ(HUDViewModel::sectionFrom(HUDViewModel::rawValue(s)), s);
    EXPECT_FALSE(HUDViewModel::sectionFrom(QStringLiteral("Now")).has_value());
    EXPECT_EQ(HUDViewModel::title(HUDViewModel::Section::details), QStringLiteral("Capture"));
    EXPECT_EQ(HUDViewModel::title(HUDViewModel::Section::oru), QStringLiteral("Ask Oru"));
    EXPECT_EQ(HUDViewModel::workspaceTab(HUDViewModel::ReviewPage::nextSteps), QStringLiteral("tasks"));
    EXPECT_EQ(HUDViewModel::workspaceTab(HUDViewModel::ReviewPage::conversation), std::nullopt);
    EXPECT_EQ(HUDViewModel::workspaceTab(std::nullopt), std::nullopt);
}

} // namespace
} // namespace pemmo::test
