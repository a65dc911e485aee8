// The assistant's marks: the signal bars, the symbol icon's bars, the thinking indicator's text,
// the pulse state and the orb.
#include <gtest/gtest.h>

#include <QWidget>

#include "assistantcore/OruStrandsMark.h"
#include "foundation/L10n.h"
#include "ui/FrameClock.h"
#include "ui/OruOrbView.h"
#include "ui/OruThinking.h"
#include "foundation/PulseState.h"
#include "ui/SignalIcon.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
namespace {

TEST(SignalIcon, BarScaleRipplesThroughTheKeyframes) {
    const struct {
        int bar;
        double t, scale;
    } cases[] = {
        {0, 0, 1.0},       {0, 0.285, 0.84}, {0, 0.57, 0.68}, {0, 1.05, 1.06},
        {1, 0, 1.0090028}, {0, 1.5, 1.0},    {2, 0.22, 1.0},  {0, -0.57, 1.000625},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SignalIcon::barScale(c.bar, c.t), c.scale, 1e-6) << "bar " << c.bar << " t " << c.t;
}

TEST(SignalIcon, BarsMoveOnlyWhenActiveShownAndMotionAllowed) {
    ViewEnvironment env;
    QWidget host;
    ViewEnvironment::setFor(&host, &env);
    auto* idle = new SignalIcon(20, false, false, std::nullopt, &host);
    auto* busy = new SignalIcon(20, true, false, std::nullopt, &host);
    host.show();
    EXPECT_FALSE(idle->barsMoving());
    EXPECT_TRUE(busy->barsMoving());
    env.setReduceMotion(true);
    EXPECT_FALSE(busy->barsMoving());
    host.hide();
    env.setReduceMotion(false);
    EXPECT_FALSE(busy->barsMoving());
    ViewEnvironment::setFor(&host, nullptr);
}

TEST(SignalIcon, StrandsTakeAFormOnlyWhileActive) {
    SignalIcon idle(20, false, true, OruActivityForm::web);
    ASSERT_NE(idle.mark(), nullptr);
    EXPECT_EQ(idle.mark()->form(), std::nullopt);

    SignalIcon busy(20, true, true, OruActivityForm::web);
    EXPECT_EQ(busy.mark()->form(), OruActivityForm(OruActivityForm::web));
    SignalIcon thinking(20, true, true);
    EXPECT_EQ(thinking.mark()->form(), OruActivityForm(OruActivityForm::think));
    thinking.setActive(false);
    EXPECT_EQ(thinking.mark()->form(), std::nullopt);

    SignalIcon bars(20, true, false, OruActivityForm::web);
    EXPECT_EQ(bars.mark(), nullptr);
}

TEST(SymbolIcon, OnlyTheExactAssistantNamesDrawTheBars) {
    EXPECT_TRUE(SymbolIcon::drawsSignalBars(QStringLiteral("sparkles")));
    EXPECT_TRUE(SymbolIcon::drawsSignalBars(QStringLiteral("signal")));
    EXPECT_FALSE(SymbolIcon::drawsSignalBars(QStringLiteral("Sparkles")));
    EXPECT_FALSE(SymbolIcon::drawsSignalBars(QStringLiteral("sparkles.fill")));
    EXPECT_FALSE(SymbolIcon::drawsSignalBars(QStringLiteral("pin.fill")));
}

TEST(OruThinking, ElapsedTextCountsFromFiveSeconds) {
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("en"));
    for (qint64 n : {0, 1, 4}) EXPECT_EQ(OruThinking::elapsedText(n), QStringLiteral("Thinking…")) << n;
    EXPECT_EQ(OruThinking::elapsedText(5), QStringLiteral("Thinking… 5 s"));
    EXPECT_EQ(OruThinking::elapsedText(7), QString::fromUtf16(u"Thinking\u2026 7 s"));
    EXPECT_EQ(OruThinking::elapsedText(1234), QStringLiteral("Thinking… 1,234 s"));
    L10n::setLanguage(saved);
}

TEST(OruThinking, ShowsTheLabelOrTheCountFromWhenItBegan) {
    const QString saved = L10n::language();
    L10n::setLanguage(QStringLiteral("en"));
    FrameClock::fix(100);
    OruThinking counting(std::nullopt, std::nullopt, {});
    EXPECT_EQ(counting.text(), QStringLiteral("Thinking…"));
    FrameClock::fix(104.9);
    EXPECT_EQ(counting.text(), QStringLiteral("Thinking…"));
    FrameClock::fix(105);
    EXPECT_EQ(counting.text(), QStringLiteral("Thinking… 5 s"));
    EXPECT_EQ(counting.icon()->mark()->form(), OruActivityForm(OruActivityForm::think));

    OruThinking labelled(QStringLiteral("Searching the web"), OruActivityForm::web, {});
    FrameClock::fix(200);
    EXPECT_EQ(labelled.text(), QStringLiteral("Searching the web"));
    EXPECT_EQ(labelled.icon()->mark()->form(), OruActivityForm(OruActivityForm::web));
    labelled.setLabel(std::nullopt);
    EXPECT_EQ(labelled.text(), QStringLiteral("Thinking… 95 s")); // began at 105
    FrameClock::release();
    L10n::setLanguage(saved);
}

TEST(PulseState, RawValuesAreExact) {
    const QStringList raws{QStringLiteral("quiet"),    QStringLiteral("calm"),      QStringLiteral("news"),
                           QStringLiteral("attention"), QStringLiteral("thinking"), QStringLiteral("listening"),
                           QStringLiteral("speaking")};
    ASSERT_EQ(allPulseStates().size(), raws.size());
    for (int i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(rawValue(allPulseStates()[i]), raws[i]);
        EXPECT_EQ(pulseStateFromRawValue(raws[i]), allPulseStates()[i]);
    }
    for (const QString& other : {QStringLiteral("Attention"), QString(), QStringLiteral(" calm"), QStringLiteral("busy")})
        EXPECT_EQ(pulseStateFromRawValue(other), std::nullopt) << other.toStdString();
}

TEST(OruOrbView, GeometryKeepsItsMinimums) {
    const OruOrbView::Geometry at40 = OruOrbView::geometry(40);
    EXPECT_NEAR(at40.disc, 33.6, 1e-9);
    EXPECT_NEAR(at40.ringWidth, 2.8, 1e-9);
    EXPECT_NEAR(at40.badge, 2.8, 1e-9);
    EXPECT_NEAR(at40.halo, 1.0, 1e-9);
    EXPECT_NEAR(at40.badgeOffset, 14.2, 1e-9);
    const OruOrbView::Geometry at20 = OruOrbView::geometry(20);
    EXPECT_NEAR(at20.badge, 2.0, 1e-9);
    EXPECT_NEAR(at20.ringWidth, 1.5, 1e-9);
    EXPECT_NEAR(at20.halo, 1.0, 1e-9);
    EXPECT_NEAR(at20.disc, 16.8, 1e-9);
}

TEST(OruOrbView, StateDecidesTheMarkBadgeAndOpacity) {
    using F = OruActivityForm;
    EXPECT_EQ(OruOrbView::markForm(PulseState::thinking, std::nullopt), F(F::think));
    EXPECT_EQ(OruOrbView::markForm(PulseState::thinking, F(F::web)), F(F::web));
    EXPECT_EQ(OruOrbView::markForm(PulseState::calm, std::nullopt), std::nullopt);
    EXPECT_EQ(OruOrbView::markForm(PulseState::news, F(F::crm)), F(F::crm));
    EXPECT_EQ(OruOrbView::markForm(PulseState::speaking, F(F::web)), std::nullopt);
    EXPECT_EQ(OruOrbView::markForm(PulseState::listening, F(F::web)), std::nullopt);
    EXPECT_DOUBLE_EQ(OruOrbView::orbOpacity(PulseState::quiet), 0.82);
    EXPECT_DOUBLE_EQ(OruOrbView::orbOpacity(PulseState::calm), 1.0);
    EXPECT_TRUE(OruOrbView::showsBadge(PulseState::news));
    EXPECT_TRUE(OruOrbView::showsBadge(PulseState::attention));
    EXPECT_FALSE(OruOrbView::showsBadge(PulseState::thinking));

    OruOrbView speaking(PulseState::speaking, 40, false, F::web);
    EXPECT_EQ(speaking.mark()->form(), std::nullopt);
    EXPECT_TRUE(speaking.mark()->wantsAnimation());
}

TEST(OruOrbView, ColoursFollowTheViewsAppearance) {
    ViewEnvironment env;
    QWidget host;
    ViewEnvironment::setFor(&host, &env);
    auto* orb = new OruOrbView(PulseState::calm, 40, true, std::nullopt, &host);
    EXPECT_EQ(orb->schemeColor(0x3F9B6A, 0x7FE3A8), QColor(0x3F, 0x9B, 0x6A));
    env.setDesktopAppearance(Appearance::Dark);
    EXPECT_EQ(orb->schemeColor(0x3F9B6A, 0x7FE3A8), QColor(0x7F, 0xE3, 0xA8));
    EXPECT_EQ(orb->palette().first(), QColor(0x7F, 0xE3, 0xA8));
    ViewEnvironment::setFor(&host, nullptr);
}

} // namespace
} // namespace pemmo
