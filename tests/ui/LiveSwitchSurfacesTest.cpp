// The windows a person keeps open while the desktop goes from light to dark and back: the popover
// (each of its faces and tabs), the meeting panel (collapsed and expanded, and its transcript with
// the lines it paints itself), the phone window and the
// settings window, each made from its gallery state inside the host the application gives it,
// switched while shown and read with the appearance audit after each switch.
#include <QApplication>
#include <QScopeGuard>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "Gallery.h"
#include "support/LiveAppearance.h"
#include "ui/FrameClock.h"
#include "ui/Theme.h"

namespace pemmo {
namespace {

using gallery::Gallery;
using gallery::GalleryState;

class LiveSwitchSurfaces : public ::testing::TestWithParam<const char*> {};

TEST_P(LiveSwitchSurfaces, EveryStateReadsAfterSwitchingWhileOpen) {
    static const Gallery states = Gallery::withAllFixtures();
    const QString view = QString::fromLatin1(GetParam());
    test::LiveAppearance appearance(Appearance::Light);
    ThemePalette::setCurrent(ThemePalette::defaultPalette());
    // Fades and pulses held still, as the gallery draws them: a text read half faded in is no fault.
    FrameClock::fix(1.25);
    ViewEnvironment::application().setReduceMotion(true);
    const auto restore = qScopeGuard([] {
        ViewEnvironment::application().setReduceMotion(false);
        FrameClock::release();
    });
    int seen = 0;
    for (const GalleryState& state : states.states()) {
        if (state.view != view || state.environment || state.palette) continue;
        SCOPED_TRACE(state.state.toStdString());
        seen += 1;
        QWidget* made = state.make();
        ASSERT_NE(made, nullptr);
        QWidget* window = state.host ? state.host(made) : made;
        std::unique_ptr<QWidget> owned(state.windowLivesOn ? nullptr : window);
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        gallery::settleHost(window);
        for (const Appearance to : {Appearance::Dark, Appearance::Light}) {
            SCOPED_TRACE(to == Appearance::Dark ? "to dark" : "to light");
            appearance.switchTo(to);
            gallery::settleHost(window);
            const QStringList found = test::LiveAppearance::colourFindings(window);
            EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        }
        window->hide();
    }
    EXPECT_GT(seen, 0);
}

INSTANTIATE_TEST_SUITE_P(OpenWindows, LiveSwitchSurfaces,
                         ::testing::Values("MenuBarView", "HUDView", "HUDTranscriptView", "PhoneView", "SettingsView"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace pemmo
