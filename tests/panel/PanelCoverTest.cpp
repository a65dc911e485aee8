// What the open meeting panel covers, read on the widgets' rectangles in the panel its controller
// hosts (a real coordinator against its development service, the meeting companion): the card that
// comes into focus on the Now tab shows its buttons whole above the controls row, and the Ask Oru
// answer never runs under the "Jump to latest" pill.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "assistant/OruThread.h"
#include "assistant/views/OruReadingScroll.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "panel/HUDAssistantSection.h"
#include "panel/HUDControllerRig.h"
#include "panel/HUDHeaderControls.h"
#include "panel/HUDNowView.h"
#include "panel/HUDSectionContent.h"
#include "panel/HUDView.h"
#include "support/TestSupport.h"
#include "ui/ComposerField.h"
#include "ui/IconButton.h"
#include "ui/PemmoButton.h"

namespace pemmo::test {
namespace {

using Kind = RecordingCoordinator::Phase::Kind;
using Section = HUDViewModel::Section;
using Size = HUDPrefs::Size;

struct CoverRig {
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    HUDView& view() { return *c.view(); }
    RecordingCoordinator& recorder() { return rig.lives.coordinator(); }

    // A live meeting of a calendar event, talking about a screen that is shared (as the development
// service's talk does).
    void meetingLive(Size size) {
        rig.prefs.setSize(size);
        CalendarEvent event;
        event.eventId = QStringLiteral("e1");
        event.title = QStringLiteral("Acme pilot review");
        event.startTime = QDateTime::currentDateTimeUtc();
        event.endTime = event.startTime.addSecs(1800);
        recorder().setStateForTesting(CaptureMethod::mac, event, std::nullopt, std::nullopt);
        recorder().setPhase(RecordingCoordinator::Phase::of(Kind::live));
        const QJsonObject pricing{{"frame_id", "frame-2"}, {"title", "Pricing sheet"}, {"kind", "document"},
                                  {"notable", QJsonArray{"Annual plan: $48,000"}}, {"at_label", "06:45"}, {"at_ms", 405'000}};
        recorder().live().handleMessage(JSONValue::fromAny(QJsonObject{
            {"type", "live_assist_update"},
            {"current_topic", "Rollout timeline and who needs access"},
            {"screen_watching", true},
            {"current_screen", QJsonObject{{"title", "Pricing sheet"}, {"frame_id", "frame-2"}}},
            {"screen_frames", QJsonArray{pricing}}}));
        rig.publish(HUDControllerRig::activity("meeting", "e1"));
        ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));
    }
    void open(Section section) {
        c.setExpanded(true);
        view().selectSection(section);
        ASSERT_TRUE(rig.settle([&] { return view().isOpen() && view().sectionContent()->isVisible(); }));
    }
    // `inner` in `outer`'s coordinates.
    static QRect rectIn(const QWidget* inner, const QWidget* outer) {
        return QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
    }
};

// A teammate's heads-up with a note and three lines of what was said.
HUDInbox::Item headsUp() {
    Flare flare;
    flare.id = QStringLiteral("f1");
    flare.note = QStringLiteral("Forty seats by March: loop in onboarding before they sign.");
    flare.lines = {{QStringLiteral("Guest"), QStringLiteral("We would need it for about forty people by March, maybe more.")},
                   {QStringLiteral("You"), QStringLiteral("That works with the pilot and the onboarding package.")},
                   {QStringLiteral("Guest"), QStringLiteral("And single sign-on has to work on day one.")}};
    return HUDViewModel::flareCue(flare);
}

HUDInbox::Item recordingNotice() {
    RecordingNotice notice;
    notice.mode = QStringLiteral("verbal");
    notice.script = QStringLiteral("Just so you know, I use Pemmo to take notes in this call.");
    return HUDViewModel::noticeCue(notice, QStringLiteral("e1"));
}

// Every button of the heads-up card lies whole in the scroll host's viewport, so none is cut by
// its edge or sits behind the controls row under it. The card comes into focus from the banner
// over the recording notice, or arrives while the panel is folded and is first seen on opening.
TEST(PanelCover, TheHeadsUpCardShowsItsButtonsWhole) {
    struct Case {
        const char* what;
        Size size;
        const char* language;
        bool fromBanner;
    };
    const Case cases[] = {
        {"from the banner", Size::regular, "en", true},
        {"from the banner, large", Size::large, "en", true},
        {"from the banner, German", Size::regular, "de", true},
        {"come while folded", Size::regular, "en", false},
    };
    const QString before = L10n::language();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        L10n::setLanguage(QString::fromLatin1(c.language));
        CoverRig r;
        r.meetingLive(c.size);
        HUDViewModel& model = r.c.viewModel();
        if (c.fromBanner) {
            model.offerCue(recordingNotice());
            model.offerCue(headsUp());
            r.open(Section::now);
            auto* now = r.view().findChild<HUDNowView*>();
            ASSERT_NE(now, nullptr);
            ASSERT_TRUE(r.rig.settle([&] { return qobject_cast<PemmoButton*>(now->part(QStringLiteral("banner"))); }))
                << "no banner for the heads-up";
            auto* banner = qobject_cast<PemmoButton*>(now->part(QStringLiteral("banner")));
            QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
        } else {
            // The first cue of the meeting becomes the one on show, with the panel folded.
            model.offerCue(headsUp());
            QCoreApplication::processEvents();
            ASSERT_FALSE(r.view().isOpen());
            r.open(Section::now);
        }
        auto* now = r.view().findChild<HUDNowView*>();
        ASSERT_TRUE(r.rig.settle([&] {
            const auto card = now->cardInFocus();
            return card && card->first == QStringLiteral("cue:flare:f1") && card->second && card->second->isVisible();
        }));
        QWidget* card = now->cardInFocus()->second;
        QScrollArea* scroll = r.view().sectionContent()->scrollHost();
        QWidget* viewport = scroll->viewport();
        const QRect footer = CoverRig::rectIn(r.view().headerControls(), &r.view());
        QList<PemmoButton*> buttons;
        for (PemmoButton* b : card->findChildren<PemmoButton*>())
            if (b->isVisibleTo(card)) buttons << b;
        ASSERT_EQ(buttons.size(), 3) << "Later, Dismiss and the acknowledgement";
        // Read once the card is laid out (a new card starts without a size).
        const auto whole = [&] {
            for (PemmoButton* b : buttons)
                if (b->height() <= 0) return false;
            for (PemmoButton* b : buttons)
                if (!viewport->rect().contains(CoverRig::rectIn(b, viewport)) ||
                    CoverRig::rectIn(b, &r.view()).intersects(footer))
                    return false;
            return true;
        };
        EXPECT_TRUE(r.rig.settle(whole)) << "a button of the heads-up card is cut: the viewport ends at "
                                         << CoverRig::rectIn(viewport, &r.view()).bottom() << ", the card's row at "
                                         << CoverRig::rectIn(buttons.last(), &r.view()).bottom();
        // The People tab, in the same scroll host, starts at its top; back on Now, the card is whole.
        r.view().selectSection(Section::people);
        ASSERT_TRUE(r.rig.settle([&] { return r.view().sectionContent()->page() == HUDSectionContent::Page::people; }));
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << "the People tab opened where the Now tab was scrolled to";
        r.view().selectSection(Section::now);
        EXPECT_TRUE(r.rig.settle(whole)) << "back on Now, the heads-up card's buttons are cut";
    }
    L10n::setLanguage(before);
}

// A question asked in the panel's ask bar, answered by the development service: once the answer
// runs below the viewport the pill shows, and no part of the answer that is in sight lies under
// its capsule, at each panel size.
TEST(PanelCover, TheJumpPillNeverCoversTheAnswer) {
    for (Size size : {Size::compact, Size::regular, Size::large}) {
        SCOPED_TRACE(int(size));
        CoverRig r;
        r.meetingLive(size);
        r.open(Section::oru);
        auto* section = r.view().findChild<HUDAssistantSection*>();
        ASSERT_NE(section, nullptr);
        QPlainTextEdit* editor = section->composer()->editor();
        QTest::keyClicks(editor, QStringLiteral("What did Acme say about pricing and the rollout for forty seats?"));
        ASSERT_TRUE(r.rig.settle([&] { return section->sendButton()->isEnabled(); }));
        QTest::mouseClick(section->sendButton(), Qt::LeftButton, {}, section->sendButton()->rect().center());
        OruThread& thread = r.rig.companion->thread();
        ASSERT_TRUE(r.rig.settle([&] { return !thread.busy() && thread.messages().size() == 2; }));
        OruReadingScroll* reading = section->readingScroll();
        ASSERT_TRUE(r.rig.settle([&] { return reading->more() && reading->pill()->isVisible(); }))
            << "the answer fits: no pill to check";
        QWidget* answer = reading->rowFor(thread.messages().back().id);
        ASSERT_NE(answer, nullptr);
        const QRect capsule = reading->pillCapsule();
        const QRect viewport = CoverRig::rectIn(reading->scrollArea()->viewport(), reading);
        const QRect inSight = CoverRig::rectIn(answer, reading).intersected(viewport);
        EXPECT_FALSE(inSight.intersects(capsule)) << "the answer in sight " << inSight.top() << ".." << inSight.bottom()
                                                  << " under the pill " << capsule.top() << ".." << capsule.bottom();
        EXPECT_LT(viewport.bottom(), capsule.top()) << "text can run under the pill";
        EXPECT_GE(capsule.bottom(), reading->height() - 1 - OruReadingScroll::kPillLift - 1)
            << "the pill left its place 10 points above the bottom";

    }
}

} // namespace
} // namespace pemmo::test
