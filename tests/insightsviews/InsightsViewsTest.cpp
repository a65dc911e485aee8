// The insights views offscreen: the battle-cards switch's flips and texts, the coaching notice
// row's controls and menu, the statistics card's grid and sizes, and the section label's scale.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "foundation/APIClient.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "insights/BattleCardMatcher.h"
#include "insights/views/BattleCardsSwitch.h"
#include "insights/views/CoachingNoticeRow.h"
#include "insights/views/InteractionStatsCard.h"
#include "panelmodel/HUDPrefs.h"
#include "ui/AccentButton.h"
#include "ui/Chip.h"
#include "ui/HUDSectionLabel.h"
#include "ui/IconButton.h"
#include "ui/Tokens.h"
#include "ui/ViewEnvironment.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

struct ViewsFixture {
    ViewsFixture() {
        L10n::setLanguage(QStringLiteral("en"));
        ViewEnvironment::setFor(&root, &environment);
    }
    ~ViewsFixture() { ViewEnvironment::setFor(&root, nullptr); }

    // A client that is never asked: the switch below has no meeting to save to.
    APIClient api{Environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                              QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))},
                  HTTPSession::forService(), []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                  []() -> QCoro::Task<bool> { co_return false; }};
    test::TempDefaults defaults;
    ViewEnvironment environment;
    QWidget root;
};

TEST(BattleCardsSwitchView, FlipsAndExplainsItsState) {
    ViewsFixture f;
    BattleCardMatcher matcher(f.api, BattleCardPrefs(*f.defaults));
    matcher.setMuted(true, BattleCardMatcher::MuteSource::Auto);
    auto* toggle = new BattleCardsSwitch(matcher, &f.root);
    f.root.show();
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(toggle->toolTip(), u"Battle cards are off — this looks like an internal meeting. Click to turn them on.");
    EXPECT_EQ(toggle->accessibleName(), u"Turn battle cards on for this meeting");
    EXPECT_EQ(toggle->accessibleDescription(), u"Off");
    EXPECT_GE(toggle->sizeHint().height(), 28);

    f.environment.setReduceMotion(true);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(toggle, &enter);
    EXPECT_DOUBLE_EQ(toggle->hoverAmount(), 1); // the hover fill changes at once
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_DOUBLE_EQ(toggle->knobPosition(), 1); // no slide under Reduce Motion
    EXPECT_EQ(toggle->accessibleDescription(), u"On");
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(matcher.muteSource(), BattleCardMatcher::MuteSource::User);
    EXPECT_EQ(toggle->toolTip(), u"Battle cards are off for this meeting — click to turn them back on");
    EXPECT_DOUBLE_EQ(toggle->knobPosition(), 0);
}

CoachingNotice viewsNotice(const char* json) {
    return CoachingNotice::fromNotification(parseJSON(QByteArray(json)).value_or(JSONValue())).value();
}

QStringList viewsMenuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

TEST(CoachingNoticeRowView, ControlsAndMenuFollowTheActionsGiven) {
    ViewsFixture f;
    const CoachingNotice notice = viewsNotice(R"({"type":"call_feedback_request","actor_name":"Ada"})");
    const auto none = CoachingNoticeRow::Action();
    const auto some = CoachingNoticeRow::Action([] {});
    struct Case {
        const char* name;
        bool unread;
        CoachingNoticeRow::Actions actions;
        bool markRead, snooze;
        QStringList menu;
    } cases[] = {
        {"read with mark-read", false, {some, some, none, none, none}, false, false, {QStringLiteral("Give feedback")}},
        {"unread without mark-read", true, {some, none, some, none, none}, false, true,
         {QStringLiteral("Give feedback"), QStringLiteral("Snooze 1 hour")}},
        {"unread, all", true, {some, some, some, some, some}, true, true,
         {QStringLiteral("Give feedback"), QStringLiteral("Mark read"), QStringLiteral("Snooze 1 hour"), QStringLiteral("--"),
          QStringLiteral("Copy link"), QStringLiteral("Open in browser")}},
        {"browser only", false, {some, none, none, none, some}, false, false,
         {QStringLiteral("Give feedback"), QStringLiteral("--"), QStringLiteral("Open in browser")}},
    };
    for (const Case& c : cases) {
        CoachingNoticeRow row(notice, c.unread, std::nullopt, false, c.actions);
        EXPECT_EQ(row.markReadButton() != nullptr, c.markRead) << c.name;
        EXPECT_EQ(row.snoozeButton() != nullptr, c.snooze) << c.name;
        std::unique_ptr<QMenu> menu(row.makeContextMenu());
        EXPECT_EQ(viewsMenuTexts(menu.get()), c.menu) << c.name;
        EXPECT_EQ(row.quoteLabel(), nullptr) << c.name;
    }
}

TEST(CoachingNoticeRowView, ActionsRunAndTextsFollowTheNotice) {
    ViewsFixture f;
    int opened = 0, read = 0, copied = 0;
    const CoachingNoticeRow::Actions actions{[&] { ++opened; }, [&] { ++read; }, {}, [&] { ++copied; }, {}};
    auto* row = new CoachingNoticeRow(viewsNotice(R"({"type":"call_feedback_request","actor_name":"Ada",
        "description":"Demo: \u201cNice pacing\u201d","metadata":{"request_id":"q1"}})"),
                                      true, QDateTime(QDate(2025, 1, 7), QTime(14, 48), Qt::UTC), true, actions, &f.root);
    row->setNow([] { return QDateTime(QDate(2025, 1, 7), QTime(15, 0), Qt::UTC); });
    f.root.resize(420, 240);
    f.root.show();
    ASSERT_TRUE(row->quoteLabel());
    EXPECT_EQ(row->quoteLabel()->text(), QStringLiteral("\u201CNice pacing\u201D"));
    EXPECT_TRUE(row->quoteLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(row->mainButton()->title(), u"Open call"); // answered
    EXPECT_TRUE(row->header()->accessibleName().startsWith(QStringLiteral("Ada asked for your feedback, Demo, Answered, ")));
    EXPECT_EQ(row->header()->accessibleDescription(), u"Unread");
    const QList<Chip*> chips = row->findChildren<Chip*>();
    EXPECT_EQ(chips.size(), 1); // "Answered"

    EXPECT_EQ(row->markReadButton()->tint(), Color::ink().opacity(0.76));
    f.environment.setIncreaseContrast(true);
    EXPECT_EQ(row->markReadButton()->tint(), Color::ink().opacity(0.9));

    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    QTest::mouseClick(row->header(), Qt::LeftButton);
    QTest::mouseClick(row->markReadButton(), Qt::LeftButton);
    std::unique_ptr<QMenu> menu(row->makeContextMenu());
    menu->actions().last()->trigger(); // "Copy link"
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(copied, 1);

    // A scored call shows its score, never "Answered".
    CoachingNoticeRow scored(viewsNotice(R"({"type":"call_review","metadata":{"average":7}})"), false, std::nullopt, true,
                             CoachingNoticeRow::Actions{[] {}, {}, {}, {}, {}});
    EXPECT_TRUE(scored.header()->accessibleName().contains(QStringLiteral("7.0 / 10")));
    EXPECT_EQ(scored.findChildren<Chip*>().size(), 1); // the score chip alone
    EXPECT_EQ(scored.mainButton()->title(), u"Open scorecard");
}

TEST(InteractionStatsCardView, GridRowsSizesAndBar) {
    ViewsFixture f;
    HUDPrefs prefs(*f.defaults);
    InteractionStats stats;
    using Kind = InteractionStats::Kind;
    stats.tiles = {{Kind::monologue, 95}, {Kind::interactivity, 7.5}, {Kind::patience, 1}, {Kind::interruptions, 3}, {Kind::pace, 142}};
    auto* card = new InteractionStatsCard(stats, 13, prefs, &f.root);
    f.root.resize(400, 320);
    f.root.show();
    EXPECT_EQ(card->rowCount(), 3);
    ASSERT_TRUE(card->tileAt(2, 0));
    EXPECT_EQ(card->tileAt(2, 0)->tile().kind, Kind::pace);
    EXPECT_EQ(card->tileAt(2, 1), nullptr);
    // The lone tile keeps one column's width.
    EXPECT_NEAR(card->tileAt(2, 0)->width(), card->tileAt(0, 0)->width(), 1);
    const InteractionStatTile* interruptions = card->tileAt(1, 1);
    EXPECT_EQ(interruptions->accessibleName(), u"Interruptions: 3. Outside the healthy range");
    EXPECT_EQ(interruptions->toolTip(), u"Times the rep started talking over the customer.");
    EXPECT_EQ(card->header()->title(), u"How the conversation moved");

    EXPECT_EQ(InteractionStatsCard::smallTextSize(HUDPrefs::Size::compact), 11);
    EXPECT_EQ(InteractionStatsCard::smallTextSize(HUDPrefs::Size::regular), 11);
    EXPECT_EQ(InteractionStatsCard::smallTextSize(HUDPrefs::Size::large), 15);
    EXPECT_DOUBLE_EQ(InteractionStatTile::barWidth(0, 200), 4);
    EXPECT_DOUBLE_EQ(InteractionStatTile::barWidth(12, 200), 200);
    EXPECT_DOUBLE_EQ(InteractionStatTile::barWidth(7.5, 200), 150);
}

TEST(HUDSectionLabelView, ScaleFromTheNearestAncestorAndAccentSubstitution) {
    ViewsFixture f;
    EXPECT_EQ(HUDSectionLabel::labelSize(1), 11);
    EXPECT_EQ(HUDSectionLabel::labelSize(1.5), 17);
    EXPECT_EQ(HUDSectionLabel::labelSize(0.8), 10);

    QWidget outer(&f.root), inner(&outer);
    auto* label = new HUDSectionLabel(QStringLiteral("Goals"), std::nullopt, Color::fromHex(ThemePalette::current().primaryHex), &inner);
    EXPECT_DOUBLE_EQ(hudTextScale(label), 1);
    setHUDTextScale(&outer, 1.35);
    EXPECT_DOUBLE_EQ(hudTextScale(label), 1.35);
    setHUDTextScale(&inner, 0.82);
    EXPECT_DOUBLE_EQ(hudTextScale(label), 0.82);
    const QSize small = label->sizeHint();
    setHUDTextScale(&inner, 1.5);
    EXPECT_GT(label->sizeHint().height(), small.height());

    const ThemePalette& palette = ThemePalette::current();
    EXPECT_EQ(label->drawnColor(), Color::themeAccent(palette.primaryHex, palette.secondaryHex).resolve(label));
    QColor translucent = Color::fromHex(palette.primaryHex);
    translucent.setAlphaF(0.5);
    HUDSectionLabel other(QStringLiteral("Goals"), QStringLiteral("scope"), translucent);
    EXPECT_EQ(other.drawnColor(), translucent);
}

} // namespace
} // namespace pemmo
