#include "PanelCoverStep.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>
#include <iostream>

#include "../app/SignedInApp.h"
#include "app/AppState.h"
#include "assistant/OruThread.h"
#include "assistant/views/OruReadingScroll.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "records/CalendarEvent.h"
#include "devservice/modules/Calendar.h"
#include "foundation/JSONValue.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDAssistantSection.h"
#include "panel/HUDController.h"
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

QRect panelCoverRect(const QWidget* inner, const QWidget* outer) {
    return QRect(inner->mapTo(outer, QPoint(0, 0)), inner->size());
}

} // namespace

void openHeadsUpFromItsBanner(HUDController& hud, const PanelLook& look) {
    HUDView* view = hud.view();
    ASSERT_TRUE(view && view->isOpen());
    view->selectSection(HUDView::Section::now);
    auto* now = view->findChild<HUDNowView*>();
    ASSERT_NE(now, nullptr);
    const auto headsUpInFocus = [&] {
        const auto card = now->cardInFocus();
        return card && card->first.startsWith(QLatin1String("cue:flare:")) && card->second && card->second->isVisible();
    };
    if (!headsUpInFocus()) {
        // The recording notice is on show; the heads-up waits behind it, its banner above.
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<PemmoButton*>(now->part(QStringLiteral("banner"))); }))
            << "no banner for the heads-up";
        auto* banner = qobject_cast<PemmoButton*>(now->part(QStringLiteral("banner")));
        QTest::mouseClick(banner, Qt::LeftButton, {}, banner->rect().center());
    }
    ASSERT_TRUE(waitUntil(headsUpInFocus)) << "the banner did not bring the heads-up";
    QWidget* card = now->cardInFocus()->second;
    QWidget* viewport = view->sectionContent()->scrollHost()->viewport();
    const QRect footer = panelCoverRect(view->headerControls(), view);
    const auto buttonsWhole = [&] {
        int shown = 0;
        for (PemmoButton* b : card->findChildren<PemmoButton*>()) {
            if (!b->isVisibleTo(card)) continue;
            if (b->height() <= 0 || !viewport->rect().contains(panelCoverRect(b, viewport)) ||
                panelCoverRect(b, view).intersects(footer))
                return false;
            ++shown;
        }
        return shown == 3;
    };
    EXPECT_TRUE(waitUntil(buttonsWhole)) << "the heads-up card's buttons are cut by the panel's edge or its controls";
    look(QStringLiteral("panel-headsup"));
}

void askOruInThePanel(SignedInApp& signedIn, const PanelLook& look) {
    AppState& app = *signedIn.app;
    RecordingCoordinator& recorder = app.recording();
    using Kind = RecordingCoordinator::Phase::Kind;
    // One of the service's meetings: the panel asks Oru only about a meeting on the calendar.
    auto* calendar = dev::CalendarModule::of(signedIn.dev.service());
    ASSERT_TRUE(calendar && !calendar->events().isEmpty()) << "no meeting on the service's calendar";
    const auto meeting = CalendarEvent::fromJson(JSONValue::fromAny(calendar->events().front()));
    ASSERT_TRUE(meeting.has_value()) << meeting.error().toStdString();
    recorder.startRecording(*meeting, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return recorder.phase().kind() == Kind::live; })) << recorder.phase().message().toStdString();

    HUDController& hud = app.meetingPanelController();
    ASSERT_TRUE(waitUntil([&] { return hud.isVisible(); }));
    hud.setExpanded(true);
    ASSERT_TRUE(waitUntil([&] { return hud.view() && hud.view()->isOpen(); }));
    hud.view()->selectSection(HUDView::Section::oru);
    auto* section = hud.view()->findChild<HUDAssistantSection*>();
    ASSERT_TRUE(waitUntil([&] { return section && section->isVisible(); }));
    // Typed and sent as a person does, against the development service's assistant.
    QTest::keyClicks(section->composer()->editor(), QStringLiteral("What did they say about pricing and the rollout?"));
    ASSERT_TRUE(waitUntil([&] { return section->sendButton()->isEnabled(); })) << "the ask bar does not send";
    QTest::mouseClick(section->sendButton(), Qt::LeftButton, {}, section->sendButton()->rect().center());
    OruThread& thread = app.meetingCompanion().thread();
    ASSERT_TRUE(waitUntil([&] { return !thread.busy() && thread.messages().size() >= 2; })) << "no answer came";
    OruReadingScroll* reading = section->readingScroll();
    QWidget* answer = reading->rowFor(thread.messages().back().id);
    ASSERT_NE(answer, nullptr);
    // The pill, when up, stands below the text in sight and shows its own text whole.
    const auto uncovered = [&] {
        if (!reading->pill()->isVisible()) return true;
        const QRect capsule = reading->pillCapsule();
        const QRect viewport = panelCoverRect(reading->scrollArea()->viewport(), reading);
        const QRect inSight = panelCoverRect(answer, reading).intersected(viewport);
        const auto* label = reading->pill()->findChild<QLabel*>();
        return !inSight.intersects(capsule) && viewport.bottom() < capsule.top() && label && label->isVisible() &&
               label->width() > 0 && capsule.contains(panelCoverRect(label, reading));
    };
    EXPECT_TRUE(waitUntil(uncovered)) << "the pill covers the answer, or its own text is cut";
    std::cout << "tour: Ask Oru's pill " << (reading->pill()->isVisible() ? "is up" : "is not up: the answer fits") << std::endl;
    look(QStringLiteral("panel-oru-answer"));

    recorder.stop();
    ASSERT_TRUE(waitUntil([&] { return recorder.phase().kind() == Kind::done; })) << recorder.phase().message().toStdString();
}

} // namespace pemmo::test
