// The settings building blocks: a choice turns into a menu when its segments do not fit, a card
// without a title has the empty id, a toggle writes through its binding, and the panel preview
// follows the panel's size, glance mode and stored width.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "settings/SettingsTestSupport.h"
#include "settings/blocks/MeetingPanelPreview.h"
#include "ui/KitDrawing.h"

namespace pemmo {
namespace {

TEST(SettingsBlocks, ANarrowChoiceBecomesAMenuWithTheSameOptionsAndSelection) {
    Binding<QString> selection = Binding<QString>::stored(QStringLiteral("Larger"));
    SettingsChoice<QString> choice(QStringLiteral("Text size"), {QStringLiteral("Standard"), QStringLiteral("Larger"), QStringLiteral("Largest")},
                                   selection, false, [](const QString& option) { return option; });
    choice.resize(choice.segmentsWidth() + 40, 80);
    choice.show();
    EXPECT_TRUE(choice.showsSegments());
    EXPECT_FALSE(choice.menu()->isVisible());

    choice.resize(choice.segmentsWidth() - 1, 80);
    EXPECT_FALSE(choice.showsSegments());
    ASSERT_TRUE(choice.menu()->isVisible());
    EXPECT_EQ(choice.menu()->count(), 3);
    EXPECT_EQ(choice.menu()->currentText(), "Larger");
    EXPECT_EQ(choice.accessibleName(), "Text size");
    EXPECT_FALSE(choice.showsTitle());
    // The menu writes the binding like a segment does.
    choice.menu()->activated(2);
    EXPECT_EQ(selection.get(), "Largest");
    EXPECT_TRUE(choice.segment(2)->isChecked());
}

TEST(SettingsBlocks, CardIdsTogglesAndNotes) {
    SettingsCard untitled(std::nullopt);
    EXPECT_EQ(untitled.id(), "");
    EXPECT_EQ(untitled.titleLabel(), nullptr);
    SettingsCard titled(QStringLiteral("Reading"));
    EXPECT_EQ(titled.id(), "Reading");

    bool on = false;
    SettingsToggle toggle(QStringLiteral("Keep the panel expanded"), Binding<bool>{[&] { return on; }, [&](const bool& v) { on = v; }});
    toggle.show();
    test::click(toggle.control());
    EXPECT_TRUE(on);
    on = false;
    toggle.refresh();
    EXPECT_FALSE(toggle.control()->isChecked());

    SettingsNote warning(QStringLiteral("Refused."), QStringLiteral("exclamationmark.triangle.fill"), Color::warning());
    SettingsNote plain(QStringLiteral("Plain."));
    EXPECT_EQ(warning.textLabel()->palette().color(QPalette::WindowText), Color::warning().resolve(&warning));
    EXPECT_EQ(plain.textLabel()->palette().color(QPalette::WindowText), Color::labelSecondary().resolve(&plain));
    EXPECT_EQ(warning.textLabel()->textFormat(), Qt::PlainText);
}

TEST(MeetingPanelPreview, FollowsThePanelsSizeGlanceAndWidth) {
    const std::pair<HUDPrefs::Size, int> sizes[] = {{HUDPrefs::Size::compact, 12}, {HUDPrefs::Size::regular, 14}, {HUDPrefs::Size::large, 19}};
    for (const auto& [size, points] : sizes) EXPECT_EQ(MeetingPanelPreview::sampleFontSize(size), points);
    EXPECT_EQ(MeetingPanelPreview::panelMaximumWidth(440), 380);
    EXPECT_EQ(MeetingPanelPreview::panelMaximumWidth(441), QWIDGETSIZE_MAX);

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
    HUDPrefs hud(defaults);
    PanelLayoutPreferences layout(defaults);
    MeetingPanelPreview preview(hud, layout);
    EXPECT_EQ(preview.sampleLabel()->text(), "Niko: Let’s agree on the next step.");
    hud.setGlanceMode(HUDPrefs::GlanceMode::coaching);
    hud.setSize(HUDPrefs::Size::large);
    EXPECT_EQ(preview.sampleLabel()->text(), "Confirm the owner and due date.");
    EXPECT_EQ(preview.captionLabel()->text(), HUDPrefs::label(HUDPrefs::Placement::automatic) + QStringLiteral(" · Large"));
    EXPECT_EQ(preview.panel()->maximumWidth(), 380);
    layout.setSize(PanelLayout::Surface::Hud, QSizeF(441, 340));
    EXPECT_EQ(preview.panel()->maximumWidth(), QWIDGETSIZE_MAX);
}

} // namespace
} // namespace pemmo
