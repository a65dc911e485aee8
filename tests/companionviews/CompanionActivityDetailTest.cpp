// The activity detail card: which buttons each activity gets and what they run, the sizes of the
// panel sizes, the warning colour, a long title that wraps, and the panel options.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "companionviews/CompanionActivityDetail.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "ui/AccentButton.h"
#include "ui/Tokens.h"

namespace pemmo {
namespace {

using Kind = CompanionActivity::Kind;
using Phase = CompanionActivity::Phase;
using Target = ActivityDetailButtons::Target;

CompanionActivity detailActivity(Kind kind, Phase phase = Phase::Live, QString title = QStringLiteral("Northwind")) {
    return CompanionActivity(QStringLiteral("x:1"), kind, phase, std::move(title), QStringLiteral("Status"), QStringLiteral("calendar"));
}

TEST(CompanionActivityDetail, ButtonsByActivity) {
    L10n::setLanguage(QStringLiteral("en"));
    const struct {
        Kind kind;
        bool canJoin;
        CaptureMethod method;
        const char* primary;
        Target primaryTarget;
        std::optional<QString> secondary;
        Target secondaryTarget;
    } cases[] = {
        {Kind::Call, false, CaptureMethod::mac, "Open dialer", Target::open, std::nullopt, Target::open},
        {Kind::Upcoming, true, CaptureMethod::notetaker, "Join & record", Target::join, QStringLiteral("Open meeting plan"), Target::open},
        {Kind::Upcoming, true, CaptureMethod::mac, "Join & listen", Target::join, QStringLiteral("Open meeting plan"), Target::open},
        {Kind::Upcoming, false, CaptureMethod::notetaker, "Open meeting plan", Target::open, std::nullopt, Target::open},
        {Kind::Focus, false, CaptureMethod::mac, "Open Pemmo", Target::open, QStringLiteral("End focus"), Target::endFocus},
        {Kind::Work, false, CaptureMethod::mac, "Open Pemmo", Target::open, std::nullopt, Target::open},
        {Kind::Meet, true, CaptureMethod::mac, "Open Pemmo", Target::open, std::nullopt, Target::open},
    };
    for (const auto& c : cases) {
        const ActivityDetailButtons b = activityDetailButtons(detailActivity(c.kind), c.canJoin, c.method);
        EXPECT_EQ(b.primaryTitle, QString::fromUtf8(c.primary));
        EXPECT_EQ(b.primary, c.primaryTarget) << c.primary;
        EXPECT_EQ(b.secondaryTitle, c.secondary) << c.primary;
        if (c.secondary) { EXPECT_EQ(b.secondary, c.secondaryTarget) << c.primary; }
    }
}

TEST(CompanionActivityDetail, TextSizesFollowThePanelSize) {
    EXPECT_EQ(activityDetailSizes(HUDPrefs::Size::compact), (ActivityDetailSizes{18, 12, 11}));
    EXPECT_EQ(activityDetailSizes(HUDPrefs::Size::regular), (ActivityDetailSizes{20, 14, 13}));
    EXPECT_EQ(activityDetailSizes(HUDPrefs::Size::large), (ActivityDetailSizes{25, 19, 18}));
}

class CompanionActivityDetailWidget : public ::testing::Test {
protected:
    CompanionActivityDetailWidget() : defaults(dir.filePath(QStringLiteral("d.ini"))), prefs(defaults) {
        L10n::setLanguage(QStringLiteral("en"));
    }

    std::unique_ptr<CompanionActivityDetail> make(CompanionActivity activity, bool canJoin,
                                                  CaptureMethod method = CaptureMethod::mac) {
        CompanionActivityDetail::Actions actions{[this] { ran << "open"; }, [this] { ran << "endFocus"; }, [this] { ran << "hide"; }, {}};
        if (canJoin) actions.onJoin = [this] { ran << "join"; };
        auto view = std::make_unique<CompanionActivityDetail>(std::move(activity), std::move(actions), prefs, method,
                                                              Binding<AppearanceChoice>{[this] { return appearance; },
                                                                                        [this](const AppearanceChoice& c) { appearance = c; }});
        view->resize(380, 260);
        view->show();
        return view;
    }

    QTemporaryDir dir;
    UserDefaults defaults;
    HUDPrefs prefs;
    QStringList ran;
    AppearanceChoice appearance = AppearanceChoice::system;
};

TEST_F(CompanionActivityDetailWidget, EachControlRunsItsOneAction) {
    auto call = make(detailActivity(Kind::Call), false);
    EXPECT_EQ(call->primaryButton()->title(), QStringLiteral("Open dialer"));
    EXPECT_EQ(call->secondaryButton(), nullptr);
    QTest::mouseClick(call->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(call->hideButton(), Qt::LeftButton);

    auto upcoming = make(detailActivity(Kind::Upcoming, Phase::Upcoming), true, CaptureMethod::notetaker);
    EXPECT_EQ(upcoming->primaryButton()->title(), QStringLiteral("Join & record"));
    ASSERT_NE(upcoming->secondaryButton(), nullptr);
    QTest::mouseClick(upcoming->primaryButton(), Qt::LeftButton);
    QTest::mouseClick(upcoming->secondaryButton(), Qt::LeftButton);

    auto focus = make(detailActivity(Kind::Focus), false);
    ASSERT_NE(focus->secondaryButton(), nullptr);
    QTest::mouseClick(focus->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(ran, (QStringList{"open", "hide", "join", "open", "endFocus"}));
}

TEST_F(CompanionActivityDetailWidget, WarningStatusAndWrappingTitle) {
    auto work = make(detailActivity(Kind::Work, Phase::Warning), false);
    EXPECT_EQ(work->statusLabel()->palette().color(QPalette::WindowText), Color::warning().resolve(work.get()));
    auto meet = make(detailActivity(Kind::Meet), false);
    EXPECT_NE(meet->statusLabel()->palette().color(QPalette::WindowText), Color::warning().resolve(meet.get()));

    const QString longTitle = QStringLiteral("Quarterly business review with the Northwind procurement, legal and security teams");
    auto wrapped = make(detailActivity(Kind::Upcoming, Phase::Upcoming, longTitle), true);
    QLabel* title = wrapped->titleLabel();
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_GT(title->height(), 2 * title->fontMetrics().height()); // several lines, none cut
}

TEST_F(CompanionActivityDetailWidget, PanelOptionsWriteThePreferences) {
    auto view = make(detailActivity(Kind::Meet), false);
    QMenu* menu = view->optionsMenu();
    const auto find = [menu](const QString& text) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    };
    QAction* upcoming = find(QStringLiteral("Show upcoming meetings"));
    QAction* floating = find(HUDPrefs::label(HUDPrefs::Placement::floating));
    QAction* dark = find(QStringLiteral("Dark"));
    ASSERT_TRUE(upcoming && floating && dark);
    EXPECT_TRUE(upcoming->isChecked());
    upcoming->trigger();
    EXPECT_FALSE(prefs.showUpcoming());
    floating->trigger();
    EXPECT_EQ(prefs.placement(), HUDPrefs::Placement::floating);
    dark->trigger();
    EXPECT_EQ(appearance, AppearanceChoice::dark);
}

} // namespace
} // namespace pemmo
