// The meeting panel in its window during a live meeting, offscreen: with an 80-character title,
// long cues and people spotted on screen, every live tab keeps to the panel's width with nothing
// cut mid-word and no control off its edge; the controls row shares one centre line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include "foundation/JSONValue.h"
#include "panel/HUDControllerRig.h"
#include "panel/HUDHeaderControls.h"
#include "panel/HUDView.h"
#include "support/LayoutAudit.h"
#include "ui/ElidedLabel.h"

namespace pemmo::test {
namespace {

using PhaseKind = RecordingCoordinator::Phase::Kind;

const QString kLongTitle = QStringLiteral("Discovery call with Globex procurement, legal, security and the rollout team");

JSONValue panelHostMessage(const QJsonObject& object) {
    return JSONValue::fromAny(object);
}

// Some label on screen in `root` holds `text`.
bool panelHostShows(QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && label->text().contains(text)) return true;
    return false;
}

TEST(PanelHost, EveryLiveTabKeepsLongTextsInsideThePanel) {
    ASSERT_GE(kLongTitle.size(), 75);
    HUDControllerRig rig;
    HUDController& c = *rig.controller;
    RecordingCoordinator& recorder = rig.lives.coordinator();
    recorder.setPhase(RecordingCoordinator::Phase::of(PhaseKind::live));
    rig.publish(CompanionActivity(QStringLiteral("meeting:e1"), CompanionActivity::Kind::Meeting,
                                  CompanionActivity::Phase::Live, kLongTitle, QStringLiteral("Recording · Zoom"),
                                  QStringLiteral("waveform"), 754));
    ASSERT_TRUE(rig.settle([&] { return c.isVisible(); }));

    // What the live session pushes: nudges and a host prompt with long texts, people on screen.
    const QString longText = QStringLiteral("Ask whether the procurement team has already shortlisted another "
                                            "vendor for the rollout, and who signs the security review");
    recorder.live().handleMessage(panelHostMessage(QJsonObject{
        {"type", "live_assist_update"},
        {"nudges", QJsonArray{QJsonObject{{"id", "n1"}, {"text", longText}, {"severity", "important"}},
                              QJsonObject{{"id", "n2"}, {"text", QStringLiteral("Confirm the pilot budget before the "
                                                                                 "procurement review next Thursday")},
                                          {"severity", "info"}}}},
        {"attendee_suggestions",
         QJsonArray{QJsonObject{{"key", "priya"}, {"name", "Priya Shah-Montgomery"},
                                {"title", "Director of Information Technology and Security"}, {"company", "Globex Corporation"}},
                    QJsonObject{{"key", "omar"}, {"name", "Omar Diaz"}, {"at_label", "0:08"}}}}}));
    recorder.live().handleMessage(panelHostMessage(QJsonObject{{"type", "host_prompt"}, {"id", "p1"}, {"text", longText}}));

    c.setExpanded(true);
    HUDView& view = *c.view();
    QWidget& window = c.panel();
    for (const HUDViewModel::Section section : HUDView::liveTabs()) {
        SCOPED_TRACE(HUDViewModel::rawValue(section).toStdString());
        c.viewModel().setSection(section);
        ASSERT_TRUE(rig.settle([&] { return c.viewModel().section() == section; }));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(view.width(), int(std::lround(c.panelWidth())));
        EXPECT_LE(view.minimumSizeHint().width(), int(std::lround(c.panelWidth())));
        const QStringList faults = layoutFaults(&window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        if (!qEnvironmentVariableIsEmpty("PEMMO_TEST_SHOTS"))
            window.grab().save(QStringLiteral("%1/panel-%2.png").arg(qEnvironmentVariable("PEMMO_TEST_SHOTS"), HUDViewModel::rawValue(section)));
        // The long texts are on screen, in the tab that shows them.
        if (section == HUDViewModel::Section::people) { EXPECT_TRUE(panelHostShows(view, QStringLiteral("Director of Information"))); }
        if (section == HUDViewModel::Section::now) { EXPECT_TRUE(panelHostShows(view, longText.left(30))); }
    }

    // The title is whole in the label and ends with an ellipsis on screen.
    auto* title = view.findChild<QLabel*>(QStringLiteral("capsuleTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), kLongTitle);
    EXPECT_TRUE(title->property(kElidesProperty).toBool());

    // The controls row: "Open Pemmo" and "End & review" on one centre line.
    HUDHeaderControls* controls = view.headerControls();
    ASSERT_NE(controls, nullptr);
    auto* end = controls->findChild<QWidget*>(QStringLiteral("hudEndAndReview"));
    auto* open = controls->findChild<QWidget*>(QStringLiteral("hudOpenPemmo"));
    ASSERT_TRUE(end && open);
    ASSERT_TRUE(end->isVisibleTo(controls) && open->isVisibleTo(controls));
    EXPECT_NEAR(end->geometry().center().y(), open->geometry().center().y(), 1);
    // Its text sits on that line too, not at the top of its button.
    auto* openText = open->findChild<QLabel*>();
    ASSERT_NE(openText, nullptr);
    EXPECT_TRUE(openText->alignment() & Qt::AlignVCenter);
    EXPECT_NEAR(openText->mapTo(controls, openText->rect().center()).y(), end->geometry().center().y(), 1);
}

} // namespace
} // namespace pemmo::test
