// The panel's assistant section offscreen on set facts: what shows, what is enabled and what a
// click or Return asks; and the dictation controls on a dictation whose permission question is
// still open.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "assistant/views/OruActionCard.h"
#include "assistant/views/OruReadingScroll.h"
#include <QScrollArea>
#include <QScrollBar>
#include "assistant/views/OruStarterRows.h"
#include "assistant/OruThread.h"
#include "devservice/modules/ContextChat.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDAssistantSection.h"
#include "panel/HUDController.h"
#include "panel/HUDControllerRig.h"
#include "panel/HUDSectionContent.h"
#include "panel/HUDDictationButton.h"
#include "panel/HUDDictationStatus.h"
#include "panel/HUDView.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/audio/PulseContext.h"
#include "platform/speech/FakeSpeechRecognizer.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/ComposerField.h"
#include "ui/HUDCardAction.h"
#include "ui/IconButton.h"
#include "ui/OruThinking.h"
#include "ui/PemmoButton.h"

namespace pemmo::test {
namespace {

using Facts = HUDAssistantSection::Facts;
using Phase = OruDictation::Phase;

OruMessage assistantMessage(const QString& role, const QString& text, bool streaming = false) {
    OruMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    m.streaming = streaming;
    return m;
}

Facts liveFacts() {
    Facts f;
    f.live = true;
    f.hasEvent = true;
    return f;
}

// The section on facts the test changes, recording what it asks.
struct SectionRig {
    explicit SectionRig(Facts initial, OruDictation* dictation = nullptr) : facts(std::move(initial)), prefs(*defaults) {
        HUDAssistantSection::Source source;
        source.facts = [this] { return facts; };
        source.dictation = dictation;
        source.question = [this] { return question; };
        source.setQuestion = [this](const QString& text) { question = text; };
        source.ask = [this](const QString& message) { asked.append(message); };
        source.stop = [this] { ++stops; };
        source.newChat = [this] { ++newChats; };
        source.stopScreenQuestion = [this] { ++screenStops; };
        source.continueInWorkspace = [this] { ++continues; };
        section = std::make_unique<HUDAssistantSection>(std::move(source), prefs);
        section->resize(420, 640);
        section->show();
    }
    void set(Facts next) {
        facts = std::move(next);
        section->refresh();
        QCoreApplication::processEvents(); // a widget added to a shown parent shows from the event loop
    }
    void type(const QString& text) {
        section->composer()->setText(text);
        section->refresh();
    }
    void pressReturn() {
        QTest::keyClick(section->composer()->editor(), Qt::Key_Return);
    }
    int followUps() const {
        return section->followUpChips() ? int(section->followUpChips()->chips().size()) : 0;
    }

    Facts facts;
    TempDefaults defaults;
    HUDPrefs prefs;
    QString question;
    QStringList asked;
    int stops = 0, newChats = 0, screenStops = 0, continues = 0;
    std::unique_ptr<HUDAssistantSection> section;
};

TEST(HUDAssistantSection, SendButtonAndReturnAskOnlyWhenAllowed) {
    struct Case {
        const char* name;
        QString question;
        bool hasEvent, busy;
        std::optional<Phase> dictation;
        bool sends;
    };
    const Case cases[] = {
        {"only spaces", QStringLiteral("   "), true, false, std::nullopt, false},
        {"no meeting event", QStringLiteral("Who spoke?"), false, false, std::nullopt, false},
        {"an answer running", QStringLiteral("Who spoke?"), true, true, std::nullopt, false},
        {"dictation listening", QStringLiteral("Who spoke?"), true, false, Phase::listening, false},
        {"dictation idle", QStringLiteral("Who spoke?"), true, false, Phase::idle, true},
        {"ready", QStringLiteral(" Who spoke? "), true, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Facts facts = liveFacts();
        facts.hasEvent = c.hasEvent;
        facts.busy = c.busy;
        facts.dictation = c.dictation;
        SectionRig rig(facts);
        rig.type(c.question);
        EXPECT_EQ(rig.section->sendButton()->isEnabled(), c.sends);
        EXPECT_EQ(rig.section->composer()->isEnabled(), !(c.dictation && *c.dictation != Phase::idle));
        if (!rig.section->composer()->isEnabled()) rig.section->sendQuestion(); // Return cannot reach a disabled field
        else rig.pressReturn();
        if (c.sends) {
            // Handed over as typed (the companion trims it), then the field empties.
            EXPECT_EQ(rig.asked, QStringList{c.question});
            EXPECT_EQ(rig.question, QString());
            EXPECT_EQ(rig.section->composer()->text(), QString());
        } else {
            EXPECT_TRUE(rig.asked.isEmpty());
            EXPECT_EQ(rig.section->composer()->text(), c.question);
        }
    }
}

TEST(HUDAssistantSection, PromptsSendTheirMessage) {
    SectionRig rig(liveFacts());
    ASSERT_TRUE(rig.section->intro()->isVisible());
    EXPECT_EQ(rig.section->introHeadingLabel()->text(), u"While you're live");
    ASSERT_EQ(rig.section->introRows()->rows().size(), 4);
    rig.section->introRows()->rows().first()->click();
    EXPECT_EQ(rig.asked, QStringList{HUDView::livePrompts().first().message});
    EXPECT_EQ(HUDView::livePrompts().first().label, u"Recap so far");

    // Without a meeting event the rows ignore clicks.
    Facts noEvent = liveFacts();
    noEvent.hasEvent = false;
    rig.set(noEvent);
    rig.section->introRows()->rows().first()->click();
    EXPECT_EQ(rig.asked.size(), 1);

    // After the meeting the heading changes, the prompts stay.
    Facts review;
    review.hasEvent = true;
    rig.set(review);
    EXPECT_EQ(rig.section->introHeadingLabel()->text(), u"Reviewing this meeting");
    EXPECT_EQ(rig.section->continueLabel()->text(), u"Reviewing this meeting with you");
}

TEST(HUDAssistantSection, HeaderThinkingAndFollowUpsFollowTheConversation) {
    SectionRig rig(liveFacts());
    // A fresh meeting on the default persona: no header, the intro.
    EXPECT_FALSE(rig.section->header()->isVisible());
    EXPECT_EQ(rig.section->continueLabel()->text(), u"Listening to your live meeting");

    // A question is being answered, nothing streamed yet.
    Facts asking = liveFacts();
    asking.busy = true;
    asking.messages = {assistantMessage(QStringLiteral("user"), QStringLiteral("Recap?"))};
    rig.set(asking);
    EXPECT_TRUE(rig.section->header()->isVisible());
    EXPECT_TRUE(rig.section->stopButton()->isVisible());
    EXPECT_TRUE(rig.section->newChatButton()->isVisible());
    EXPECT_FALSE(rig.section->newChatButton()->isEnabled());
    EXPECT_FALSE(rig.section->intro()->isVisible());
    ASSERT_TRUE(rig.section->thinking());
    EXPECT_TRUE(rig.section->thinking()->isVisible());
    EXPECT_EQ(rig.followUps(), 0);
    rig.section->stopButton()->click();
    EXPECT_EQ(rig.stops, 1);

    // The reply streams: the indicator gives way.
    asking.messages.push_back(assistantMessage(QStringLiteral("assistant"), QStringLiteral("So far"), true));
    rig.set(asking);
    EXPECT_FALSE(rig.section->thinking());

    struct Case {
        const char* name;
        bool live;
        bool focus;
        std::optional<QString> notice;
        int chips;
    };
    const Case cases[] = {
        {"live", true, false, std::nullopt, 3},
        {"after the meeting", false, false, std::nullopt, 0},
        {"a screen focused", false, true, std::nullopt, 4},
        {"a stopped reply", true, false, QStringLiteral("Stopped"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Facts answered = liveFacts();
        answered.live = c.live;
        answered.messages = {assistantMessage(QStringLiteral("user"), QStringLiteral("Recap?")),
                             assistantMessage(QStringLiteral("assistant"), QStringLiteral("Here it is."))};
        answered.messages.back().notice = c.notice;
        if (c.focus) {
            ScreenFrame frame;
            frame.frameId = QStringLiteral("f1");
            answered.screenFocus = frame;
        }
        rig.set(answered);
        EXPECT_EQ(rig.followUps(), c.chips);
        EXPECT_FALSE(rig.section->stopButton()->isVisible());
        EXPECT_TRUE(rig.section->newChatButton()->isEnabled());
    }
    if (rig.followUps() == 0) {
        Facts answered = rig.facts;
        answered.messages.back().notice.reset();
        rig.set(answered);
    }
    rig.section->followUpChips()->chips().first()->click();
    EXPECT_EQ(rig.asked, QStringList{HUDView::justDiscussedPrompts().first().message});
    rig.section->newChatButton()->click();
    EXPECT_EQ(rig.newChats, 1);

    // Another persona shows its chip, even over an empty conversation.
    Facts persona = liveFacts();
    persona.persona = OruPersona::strategist;
    rig.set(persona);
    EXPECT_TRUE(rig.section->header()->isVisible());
    ASSERT_TRUE(rig.section->personaChip());
    EXPECT_TRUE(rig.section->personaChip()->isVisible());
    EXPECT_GT(rig.section->personaChip()->width(), 0);
}

TEST(HUDAssistantSection, ScreenCardAndContinue) {
    Facts facts = liveFacts();
    ScreenFrame frame;
    frame.frameId = QStringLiteral("f1");
    facts.screenFocus = frame;
    SectionRig rig(facts);
    // Only the focus: the header shows for New chat; the card names the screen.
    EXPECT_TRUE(rig.section->header()->isVisible());
    EXPECT_TRUE(rig.section->screenCard()->isVisible());
    EXPECT_EQ(rig.section->screenTitle()->text(), u"Shared screen");
    EXPECT_FALSE(rig.section->screenAt()->isVisible());
    EXPECT_EQ(rig.section->composer()->editor()->placeholderText(), u"Ask about this screen…");
    rig.section->screenChips()->chips().at(1)->click();
    EXPECT_EQ(rig.asked, QStringList{HUDView::screenPrompts().at(1).message});
    rig.section->stopScreenButton()->click();
    EXPECT_EQ(rig.screenStops, 1);

    struct Case {
        const char* name;
        std::optional<QString> conversation;
        bool saved;
        bool enabled;
    };
    const Case cases[] = {
        {"no conversation yet", std::nullopt, true, false},
        {"unsaved reply", QStringLiteral("c1"), false, false},
        {"saved", QStringLiteral("c1"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Facts next = liveFacts();
        next.conversationID = c.conversation;
        next.lastReplySaved = c.saved;
        rig.set(next);
        EXPECT_EQ(rig.section->continueButton()->isEnabled(), c.enabled);
        EXPECT_FALSE(rig.section->screenCard()->isVisible());
    }
    rig.section->continueButton()->click();
    EXPECT_EQ(rig.continues, 1);
}

// A dictation whose permission question stays open until the test answers it.
struct DictationRig {
    DictationRig()
        : pulse(QStringLiteral("unix:/nonexistent/pemmo-test-pulse")),
          dictation(
              [this]() -> QCoro::Task<SpeechAuthorization> {
                  co_await asked;
                  co_return SpeechAuthorization::denied;
              },
              []() -> QCoro::Task<bool> { co_return false; }, speech, clock, pulse) {}
    AsyncEvent asked;
    FakeSpeechRecognizer speech;
    ManualClock clock;
    PulseContext pulse;
    OruDictation dictation;
};

TEST(HUDDictationControls, ButtonAndStatusFollowTheDictation) {
    DictationRig d;
    SectionRig rig(liveFacts(), &d.dictation);
    rig.type(QStringLiteral("Draft"));
    HUDDictationButton* button = rig.section->dictationButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->symbol(), u"mic");
    EXPECT_EQ(button->help(), u"Dictate text");
    EXPECT_FALSE(rig.section->dictationStatus()->isVisible());

    // Disabled by the host while idle: a click does nothing.
    Facts busy = liveFacts();
    busy.busy = true;
    rig.set(busy);
    EXPECT_FALSE(button->button()->isEnabled());
    button->button()->click();
    EXPECT_EQ(d.dictation.phase(), Phase::idle);

    rig.set(liveFacts());
    button->button()->click();
    ASSERT_EQ(d.dictation.phase(), Phase::authorizing);
    rig.facts.dictation = Phase::authorizing;
    rig.facts.busy = true; // the host would disable it, but a running dictation can be stopped
    rig.section->refresh();
    EXPECT_EQ(button->symbol(), u"stop.fill");
    EXPECT_TRUE(button->button()->isEnabled());
    EXPECT_FALSE(rig.section->composer()->isEnabled());
    EXPECT_FALSE(rig.section->sendButton()->isEnabled());
    ASSERT_TRUE(rig.section->dictationStatus()->isVisible());
    EXPECT_EQ(rig.section->dictationStatus()->text(), u"Allow microphone and speech access to dictate.");
    EXPECT_TRUE(rig.section->dictationStatus()->spinning());

    // A click while asking for permission cancels at once; the field keeps its text.
    button->button()->click();
    EXPECT_EQ(d.dictation.phase(), Phase::idle);
    EXPECT_EQ(rig.section->composer()->text(), u"Draft");
    d.asked.set();

    // An error left while idle shows with the warning mark, not the spinner.
    d.dictation.setError(QStringLiteral("No microphone is available for dictation."));
    rig.facts = liveFacts();
    rig.facts.dictation = Phase::idle;
    rig.facts.dictationError = d.dictation.error();
    rig.section->refresh();
    EXPECT_TRUE(rig.section->dictationStatus()->isVisible());
    EXPECT_EQ(rig.section->dictationStatus()->text(), u"No microphone is available for dictation.");
    EXPECT_FALSE(rig.section->dictationStatus()->spinning());
}

TEST(HUDDictationControls, StatusTextAndSize) {
    using S = HUDDictationStatus;
    EXPECT_EQ(S::text(Phase::finishing, std::nullopt), u"Finishing dictation…");
    EXPECT_EQ(S::text(Phase::listening, std::nullopt), u"Dictating… Stop to edit and send.");
    // A new dictation hides the old error behind its spinner line.
    EXPECT_EQ(S::text(Phase::listening, QStringLiteral("Old error")), u"Dictating… Stop to edit and send.");
    EXPECT_EQ(S::fontSize(HUDPrefs::Size::compact), 11);
    EXPECT_EQ(S::fontSize(HUDPrefs::Size::regular), 13);
    EXPECT_EQ(S::fontSize(HUDPrefs::Size::large), 18);
}

// The open panel of a live meeting on its Ask Oru section; null when it did not come.
HUDAssistantSection* openLiveAssistant(HUDControllerRig& rig) {
    CalendarEvent event;
    event.eventId = QStringLiteral("e1");
    event.title = QStringLiteral("Acme meeting e1");
    RecordingCoordinator& recorder = rig.lives.coordinator();
    recorder.setStateForTesting(CaptureMethod::mac, event, std::nullopt, std::nullopt);
    recorder.setPhase(RecordingCoordinator::Phase::of(RecordingCoordinator::Phase::Kind::live));
    rig.publish(HUDControllerRig::activity("meeting", "e1"));
    if (!rig.settle([&] { return rig.controller->isVisible(); })) return nullptr;
    rig.controller->setExpanded(true);
    rig.controller->viewModel().setSection(HUDViewModel::Section::oru);
    QWidget* host = rig.controller->view()->sectionContent()->assistantHost();
    rig.settle([&] { return host->findChild<HUDAssistantSection*>(); });
    return host->findChild<HUDAssistantSection*>();
}

// The section as the panel hosts it, on a real companion asking the development service.
TEST(HUDAssistantSectionHosted, ALivePromptStreamsItsAnswerIntoThePanel) {
    HUDControllerRig rig;
    auto* section = openLiveAssistant(rig);
    ASSERT_TRUE(section);
    HUDView& view = *rig.controller->view();
    ASSERT_TRUE(section->intro()->isVisible());

    section->introRows()->rows().first()->click();
    const auto turn = rig.lives.dev.waitForRequest(QStringLiteral("POST"),
                                                   QString::fromLatin1(dev::ContextChatModule::kStreamPath));
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->jsonObject()[u"message"].toString(), HUDView::livePrompts().first().message);
    OruThread& thread = rig.companion->thread();
    ASSERT_TRUE(rig.settle([&] { return !thread.busy() && thread.messages().size() == 2; }));
    ASSERT_TRUE(rig.settle([&] { return section->followUpChips() != nullptr; }));
    EXPECT_EQ(section->followUpChips()->chips().size(), 3);
    EXPECT_TRUE(section->continueButton()->isEnabled());

    // A typed question and Return ask it; New chat empties the conversation.
    section->composer()->setText(QStringLiteral("Who owns the budget?"));
    QTest::keyClick(section->composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(rig.lives.dev.waitForRequest(QStringLiteral("POST"),
                                             QString::fromLatin1(dev::ContextChatModule::kStreamPath), 2));
    EXPECT_EQ(view.question(), QString());
    ASSERT_TRUE(rig.settle([&] { return !thread.busy(); }));
    section->newChatButton()->click();
    EXPECT_TRUE(thread.messages().empty());
    ASSERT_TRUE(rig.settle([&] { return section->intro()->isVisible(); }));
}


// An answer with a task card as the open panel shows it, in a conversation a few lines high: the
// answer comes up into view when it arrives, the card's lines stand apart, and the jump pill
// stops at the answer's start before it goes on to the end. Text sizes, panel sizes and motion
// (the scroll animated or at once) are varied.
TEST(HUDAssistantSectionHosted, AnAnswerWithATaskCardShowsInTheOpenPanel) {
    const struct {
        ReadingPreferences::TextSize text;
        HUDPrefs::Size size;
        bool reduceMotion;
    } cases[] = {
        {ReadingPreferences::TextSize::Standard, HUDPrefs::Size::regular, false},
        {ReadingPreferences::TextSize::Largest, HUDPrefs::Size::large, true},
        {ReadingPreferences::TextSize::Larger, HUDPrefs::Size::compact, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.size));
        HUDControllerRig rig;
        rig.reading.setTextSize(c.text);
        rig.prefs.setSize(c.size);
        rig.view.setReduceMotion(c.reduceMotion);
        auto* section = openLiveAssistant(rig);
        ASSERT_TRUE(section);
        ASSERT_TRUE(rig.settle([&] { return section->isVisible(); }));

        // The development service's answer proposes a task.
        section->composer()->setText(QStringLiteral("Who owns the budget?"));
        QTest::keyClick(section->composer()->editor(), Qt::Key_Return);
        OruThread& thread = rig.companion->thread();
        ASSERT_TRUE(rig.settle([&] { return !thread.busy() && thread.messages().size() == 2; }));
        OruReadingScroll* scroll = section->readingScroll();
        QWidget* viewport = scroll->scrollArea()->viewport();
        QWidget* answer = scroll->rowFor(thread.messages().back().id);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(rig.settle([&] {
            auto* card = answer->findChild<OruActionCard*>();
            return card && card->isVisible();
        }));
        auto* card = answer->findChild<OruActionCard*>();
        const auto answerTop = [&] { return answer->mapTo(viewport, QPoint(0, 0)).y(); };
        // Its first lines in sight, once the scroll has come to rest.
        const auto answerInSight = [&] { return answerTop() >= 0 && answerTop() + 40 <= viewport->height(); };
        EXPECT_TRUE(rig.settle(answerInSight)) << answerTop() << " in " << viewport->height();

        // Caption, title and detail, each whole and apart from the others.
        QList<QRect> lines;
        for (const QString& text : {QStringLiteral("Task"), QStringLiteral("Follow up with Acme"), QStringLiteral("High priority")}) {
            QLabel* label = nullptr;
            for (QLabel* candidate : card->findChildren<QLabel*>())
                if (candidate->text() == text) label = candidate;
            ASSERT_TRUE(label) << text.toStdString();
            EXPECT_TRUE(label->isVisible()) << text.toStdString();
            EXPECT_TRUE(rig.settle([&] { return label->height() >= label->heightForWidth(label->width()); }))
                << text.toStdString() << " " << label->height();
            lines.append(QRect(label->mapTo(card, QPoint(0, 0)), label->size()));
        }
        EXPECT_LE(lines[0].bottom(), lines[1].top());
        EXPECT_LE(lines[1].bottom(), lines[2].top());

        // The pill: first the answer's start, then the end.
        scroll->scrollArea()->verticalScrollBar()->setValue(0);
        ASSERT_TRUE(rig.settle([&] { return scroll->more() && scroll->pill()->isVisible(); }));
        const auto clickPill = [&] {
            const QPoint centre = scroll->pill()->mapFrom(scroll, scroll->pillCapsule().center());
            QTest::mouseClick(scroll->pill(), Qt::LeftButton, {}, centre);
        };
        clickPill();
        EXPECT_TRUE(rig.settle([&] { return answerTop() == 10; })) << answerTop(); // the gap above it
        clickPill();
        EXPECT_TRUE(rig.settle([&] { return !scroll->more(); }));
    }
}

} // namespace
} // namespace pemmo::test
