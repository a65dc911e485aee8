// What the onboarding and day cards decide, without pixels: the focus card's status line, brief
// button, caption and overflow; the today list's count, state block and row inputs; the meeting
// row's look; the sign-in card's error line.
#include <gtest/gtest.h>

#include "OnboardingFixture.h"
#include "foundation/L10n.h"
#include "popover/FocusCard.h"
#include "popover/MeetingRow.h"
#include "popover/SignInView.h"
#include "popover/TodayList.h"
#include "foundation/Formatting.h"

using namespace pemmo;
using namespace pemmo::test;

namespace {

using Trailing = MeetingRowLook::Trailing;

TEST(FocusCardRules, StatusLineSwitchesToTheClockPastAnHour) {
    const QDateTime now = kOnboardingNow;
    EXPECT_EQ(FocusCard::statusLine(onboardingEvent("a", -600, 1800), now), QStringLiteral("HAPPENING NOW"));
    // Starting exactly now is under way.
    EXPECT_EQ(FocusCard::statusLine(onboardingEvent("b", 0, 1800), now), QStringLiteral("HAPPENING NOW"));
    const CalendarEvent soon = onboardingEvent("c", 45 * 60, 1800);
    EXPECT_EQ(FocusCard::statusLine(soon, now),
              QStringLiteral("UP NEXT · ") + formatRelativeTime(soon.startTime, now).toUpper());
    const CalendarEvent hour = onboardingEvent("d", 3600, 1800);
    EXPECT_EQ(FocusCard::statusLine(hour, now),
              QStringLiteral("UP NEXT · ") + formatRelativeTime(hour.startTime, now).toUpper());
    const CalendarEvent later = onboardingEvent("e", 3601, 1800);
    EXPECT_EQ(FocusCard::statusLine(later, now), QStringLiteral("UP NEXT · ") + formatShortTime(later.startTime).toUpper());
    // Ended: no longer happening.
    EXPECT_TRUE(FocusCard::statusLine(onboardingEvent("f", -3600, 1800), now).startsWith(QStringLiteral("UP NEXT")));
}

TEST(FocusCardRules, BriefButtonAndOverflow) {
    struct Case {
        const char* status;
        bool stale;
        std::optional<QString> title;
    };
    for (const Case& c : {Case{"not_generated", false, QStringLiteral("Prepare with Oru")},
                          Case{"failed", false, QStringLiteral("Prepare with Oru")},
                          Case{"not_generated", true, QStringLiteral("Update brief")},
                          Case{"generating", true, QStringLiteral("Update brief")},
                          Case{"generating", false, std::nullopt}, Case{"ready", false, std::nullopt}}) {
        EXPECT_EQ(FocusCard::briefButtonTitle(QString::fromLatin1(c.status), c.stale), c.title) << c.status << c.stale;
    }
    EXPECT_EQ(FocusCard::attendeeOverflow(0), std::nullopt);
    EXPECT_EQ(FocusCard::attendeeOverflow(5), std::nullopt);
    EXPECT_EQ(FocusCard::attendeeOverflow(6), QStringLiteral("  +1"));
    EXPECT_EQ(FocusCard::attendeeOverflow(12), QStringLiteral("  +7"));
}

TEST(FocusCardRules, CaptionFollowsTheFirstReasonUnlessTheNotetakerIsChosen) {
    const auto input = [](CalendarEvent event, std::optional<QString> autoJoin, QString method = QStringLiteral("mac")) {
        FocusCard::Input in;
        in.event = std::move(event);
        in.autoJoin = std::move(autoJoin);
        in.user.userId = QStringLiteral("u-0");
        in.user.email = QStringLiteral("p0@acme.test");
        in.notetakerAvailable = true;
        in.methodRaw = std::move(method);
        in.now = kOnboardingNow;
        return in;
    };
    CalendarEvent declined = onboardingEvent("x", 600, 1800);
    (*declined.attendees)[0].status = QStringLiteral("Declined");
    CalendarEvent cancelledAllDay = onboardingEvent("y", 600, 1800);
    cancelledAllDay.status = QStringLiteral("CANCELLED");
    cancelledAllDay.allDay = true;
    CalendarEvent scheduled = onboardingEvent("z", 600, 1800);
    scheduled.notetakerScheduledBy = QStringList{QStringLiteral("u-0")};
    CalendarEvent external = onboardingEvent("w", 600, 1800);
    external.attendees->append(onboardingPerson(QStringLiteral("Buyer"), QStringLiteral("buyer@globex.example")));

    struct Case {
        const char* name;
        FocusCard::Input input;
        const char* caption;
    };
    const Case cases[] = {
        {"declined wins over auto-join all", input(declined, QStringLiteral("all")), "You declined this invite"},
        {"cancelled wins over all-day", input(cancelledAllDay, QStringLiteral("all")), "Cancelled"},
        {"no readiness is auto-join off", input(onboardingEvent("v", 600, 1800), std::nullopt), "Manual start (auto-join is off)"},
        {"internal with external policy", input(onboardingEvent("u", 600, 1800), QStringLiteral("external")),
         "Internal meeting · manual start"},
        {"scheduled by the user", input(scheduled, QStringLiteral("external")), "Eligible for automatic recording"},
        {"external attendee", input(external, QStringLiteral("external")), "Eligible for automatic recording"},
        {"no link, notetaker stored", input(onboardingEvent("t", 600, 1800, std::nullopt), QStringLiteral("all"), QStringLiteral("notetaker")),
         "No meeting link — start manually when the call begins"},
        {"notetaker chosen", input(declined, QStringLiteral("all"), QStringLiteral("notetaker")),
         "Joins as a visible participant · let attendees know"},
        {"another stored text is the Mac method", input(declined, QStringLiteral("all"), QStringLiteral("Notetaker")),
         "You declined this invite"},
    };
    for (const Case& c : cases) EXPECT_EQ(FocusCard::caption(c.input), QString::fromUtf8(c.caption)) << c.name;

    // Without a link the picker goes and the button records with the Mac method.
    FocusCard::Look noLink = FocusCard::look(cases[6].input, false);
    EXPECT_FALSE(noLink.showsPicker);
    EXPECT_EQ(noLink.captureTitle, QStringLiteral("Record"));
    EXPECT_EQ(noLink.captureMethod, CaptureMethod::mac);
    // The button's verb, not the noun of a CRM record ("Fiche").
    L10n::setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(FocusCard::look(cases[6].input, false).captureTitle, QStringLiteral("Enregistrer"));
    L10n::setLanguage(QStringLiteral("en"));
    FocusCard::Look chosen = FocusCard::look(cases[7].input, true);
    EXPECT_TRUE(chosen.showsPicker);
    EXPECT_EQ(chosen.captureMethod, CaptureMethod::notetaker);
    EXPECT_EQ(chosen.captureTitle, QStringLiteral("Join & send notetaker"));
    EXPECT_EQ(chosen.captureSymbol, QStringLiteral("person.wave.2.fill"));
}

TEST(FocusCardRules, BriefSectionOnlyForTheShownEvent) {
    FocusCard::Input in;
    in.event = onboardingEvent("e1", 600, 1800);
    in.now = kOnboardingNow;
    in.prepEventId = QStringLiteral("e0");
    in.prep = PrepBrief{};
    EXPECT_FALSE(FocusCard::look(in, false).briefShown);
    in.prepEventId = QStringLiteral("e1");
    in.prepLoading = true;
    const FocusCard::Look look = FocusCard::look(in, false);
    EXPECT_TRUE(look.briefShown);
    EXPECT_EQ(look.briefButton, QStringLiteral("Prepare with Oru"));
    EXPECT_TRUE(look.briefLoading);
}

TEST(TodayListRules, CountAndUpcoming) {
    EXPECT_EQ(TodayList::countText(1), QStringLiteral("1 meeting"));
    EXPECT_EQ(TodayList::countText(0), QStringLiteral("0 meetings"));
    EXPECT_EQ(TodayList::countText(5), QStringLiteral("5 meetings"));

    const CalendarEvent endsNow = onboardingEvent("ends-now", -1800, 1800);
    const CalendarEvent endedSecondAgo = onboardingEvent("ended", -1801, 1800);
    const CalendarEvent tenA = onboardingEvent("ten-a", 3600, 1800);
    const CalendarEvent tenB = onboardingEvent("ten-b", 3600, 900);
    const CalendarEvent earlier = onboardingEvent("earlier", 1800, 600);
    QStringList ids;
    for (const CalendarEvent& e : TodayList::upcoming({tenA, tenB, endedSecondAgo, earlier, endsNow}, kOnboardingNow))
        ids << e.eventId;
    EXPECT_EQ(ids, (QStringList{"ends-now", "earlier", "ten-a", "ten-b"}));
}

TEST(TodayListRules, StateBlockCountAndRows) {
    using Block = TodayList::StateBlock;
    TodayList::Input empty;
    empty.now = kOnboardingNow;
    struct Case {
        const char* name;
        bool events, loading, error;
        Block block;
        bool countHidden;
    };
    for (const Case& c : {Case{"empty, loading", false, true, false, Block::loading, true},
                          Case{"empty, idle", false, false, false, Block::empty, false},
                          Case{"empty, error", false, false, true, Block::error, true},
                          Case{"agenda, error", true, true, true, Block::error, false},
                          Case{"agenda, loading", true, true, false, Block::none, false}}) {
        TodayList::Input in = empty;
        if (c.events) in.today = {onboardingEvent("a", 60, 60)};
        in.isLoading = c.loading;
        if (c.error) in.lastError = QStringLiteral("offline");
        EXPECT_EQ(TodayList::stateBlock(in), c.block) << c.name;
        EXPECT_EQ(TodayList::hideCount(in), c.countHidden) << c.name;
    }

    // Five today, two over: three rows. A busy recorder lets no row start; the live one is marked.
    TodayList::Input day = empty;
    day.today = {onboardingEvent("over1", -7200, 1800), onboardingEvent("over2", -3600, 1800), onboardingEvent("now", -600, 1800),
                 onboardingEvent("next", 600, 1800, std::nullopt), onboardingEvent("later", 3600, 1800),
                 onboardingEvent("last", 7200, 1800)};
    day.liveEventId = QStringLiteral("now");
    day.recorderFree = false;
    day.wrapped = {QStringLiteral("later")};
    day.canSendNotetaker = true;
    const QList<MeetingRow::Input> rows = TodayList::rows(day);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].event.eventId, QStringLiteral("now"));
    EXPECT_TRUE(rows[0].isRecording);
    EXPECT_FALSE(rows[1].isRecording);
    EXPECT_FALSE(rows[1].canSendNotetaker) << "no link, no notetaker";
    EXPECT_TRUE(rows[2].isRecorded);
    EXPECT_TRUE(rows[2].canSendNotetaker);
    for (const MeetingRow::Input& row : rows) EXPECT_FALSE(row.canStart);
    EXPECT_FALSE(TodayList::showsNoMore(day));

    TodayList::Input over = empty;
    over.today = {onboardingEvent("over1", -7200, 1800)};
    EXPECT_TRUE(TodayList::showsNoMore(over));
    EXPECT_TRUE(TodayList::rows(over).isEmpty());
}

TEST(MeetingRowRules, LookOverTheSituations) {
    const QDateTime now = kOnboardingNow;
    CalendarEvent allDay = onboardingEvent("all-day", -3600, 86400);
    allDay.allDay = true;
    CalendarEvent endedNotes = onboardingEvent("ended", -3600, 1800);
    endedNotes.hasNotes = true;
    struct Case {
        const char* name;
        CalendarEvent event;
        bool recording, recorded, notetaker, canStart, hover;
        bool reviewMode, isNow, offersListen;
        Trailing trailing;
        QStringList menu;
    };
    const QStringList linkItems{"-", "Open the meeting link", "Copy link"};
    const Case cases[] = {
        {"upcoming, recorder free", onboardingEvent("up", 600, 1800), false, false, true, true, false, false, false, true,
         Trailing::listen, QStringList{"Open full brief", "Listen", "Send Pemmo Notetaker"} + linkItems},
        {"starts exactly now", onboardingEvent("start", 0, 1800), false, false, false, true, false, false, true, true,
         Trailing::listen, QStringList{"Open full brief", "Listen"} + linkItems},
        {"ends exactly now", onboardingEvent("end", -1800, 1800), false, false, false, true, false, false, false, true,
         Trailing::listen, QStringList{"Open full brief", "Listen"} + linkItems},
        {"recorder busy elsewhere", onboardingEvent("busy", -600, 1800), false, false, true, false, false, false, true, false,
         Trailing::none, QStringList{"Open full brief"} + linkItems},
        {"being recorded", onboardingEvent("rec", -600, 1800), true, false, true, false, false, false, true, false,
         Trailing::live, QStringList{"Open full brief"} + linkItems},
        {"recorded before its end", onboardingEvent("saved", -600, 1800), false, true, true, true, false, true, false, false,
         Trailing::recorded, QStringList{"Review (verb)"} + linkItems},
        {"recorded, hovered", onboardingEvent("saved", -600, 1800), false, true, true, true, true, true, false, false,
         Trailing::review, QStringList{"Review (verb)"} + linkItems},
        {"ended with notes", endedNotes, false, false, true, true, false, true, false, false, Trailing::notes,
         QStringList{"Review (verb)"} + linkItems},
        {"ended without notes", onboardingEvent("bare", -3600, 1800), false, false, true, true, false, true, false, false,
         Trailing::none, QStringList{"Review (verb)"} + linkItems},
        {"all-day never listens", allDay, false, false, true, true, false, false, true, false, Trailing::none,
         QStringList{"Open full brief"} + linkItems},
        {"no link", onboardingEvent("nolink", 600, 1800, std::nullopt), false, false, false, true, false, false, false, true,
         Trailing::listen, QStringList{"Open full brief", "Listen"}},
    };
    for (const Case& c : cases) {
        const MeetingRowLook look = MeetingRow::look(c.event, c.recording, c.recorded, c.notetaker, c.canStart, c.hover, now);
        EXPECT_EQ(look.reviewMode, c.reviewMode) << c.name;
        EXPECT_EQ(look.isNow, c.isNow) << c.name;
        EXPECT_EQ(look.offersListen, c.offersListen) << c.name;
        EXPECT_EQ(look.trailing, c.trailing) << c.name;
        EXPECT_EQ(look.menu, c.menu) << c.name;
    }
    EXPECT_TRUE(MeetingRow::peopleText(onboardingEvent("one", 0, 60, std::nullopt, 1)).isEmpty());
    EXPECT_EQ(MeetingRow::peopleText(onboardingEvent("two", 0, 60, std::nullopt, 2)), QStringLiteral("2 people"));
}

TEST(SignInViewRules, ErrorLine) {
    const std::optional<QString> reason = QStringLiteral("Your session ended.");
    EXPECT_EQ(SignInView::errorLine(AuthState::signedOut(), std::nullopt), std::nullopt);
    EXPECT_EQ(SignInView::errorLine(AuthState::signedOut(), reason), reason);
    EXPECT_EQ(SignInView::errorLine(AuthState::signingIn(), reason), reason);
    EXPECT_EQ(SignInView::errorLine(AuthState::failed(QStringLiteral("Browser would not open.")), reason),
              QStringLiteral("Browser would not open."));
}

} // namespace
