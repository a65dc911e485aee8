// Which pane the phone view shows for a snapshot, and what its controls say; offscreen.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "foundation/JSONValue.h"
#include "phone/views/PhoneView.h"
#include "ui/RoundControl.h"

using namespace pemmo;

namespace {

PhoneSnapshot snap(const char* text) {
    return PhoneSnapshot::fromFrame(parseJSON(QByteArray(text)).value());
}

} // namespace

TEST(PhoneView, PaneForSnapshot) {
    using Pane = PhoneView::Pane;
    const std::pair<const char*, Pane> cases[] = {
        {R"({"state": "idle"})", Pane::dialPad},
        {R"({"state": "incoming"})", Pane::dialPad}, // nothing to answer yet
        {R"({"state": "incoming", "call": {"to": "+1"}})", Pane::incoming},
        {R"({"state": "preparing", "call": {"to": "+1"}})", Pane::call},
        {R"({"state": "connecting"})", Pane::call},
        {R"({"state": "ringing"})", Pane::call},
        {R"({"state": "in_call"})", Pane::call},
        {R"({"state": "ending"})", Pane::call},
        {R"({"state": "wrapping_up"})", Pane::wrapUp},
        {R"({"state": "something_new"})", Pane::dialPad},
    };
    for (const auto& [frame, pane] : cases) EXPECT_EQ(PhoneView::paneFor(snap(frame)), pane) << frame;
}

TEST(PhoneView, ShowsTheCallAndItsControls) {
    PhoneView view(snap(R"({"state": "in_call", "elapsed": 75, "call": {"callId": "c", "to": "+14155550100",
                             "contact": {"name": "<b>Dana</b>"}}})"),
                   QString());
    view.resize(440, 720);
    view.show();
    EXPECT_EQ(view.pane(), PhoneView::Pane::call);
    EXPECT_EQ(view.title()->text(), QStringLiteral("<b>Dana</b>"));
    EXPECT_EQ(view.title()->textFormat(), Qt::PlainText);
    for (const char* name : {"keypad", "audio", "transfer", "voicemail", "people", "hangup"}) {
        RoundControl* control = view.control(QString::fromUtf8(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isVisible()) << name;
    }
    EXPECT_EQ(RoundControl::lookFor(view.control(QStringLiteral("hangup"))->flags()), RoundControl::Look::danger);
}

TEST(PhoneView, DialButtonFollowsTheNumberAndTheLine) {
    const char* ready = R"({"state": "idle", "statusLoaded": true, "enabled": true, "canDial": true})";
    const char* blocked = R"({"state": "idle", "statusLoaded": true, "enabled": true, "reason": "offline"})";
    struct Case {
        const char* frame;
        const char* draft;
        bool enabled;
    };
    const Case cases[] = {{ready, "(415) 555-0100", true}, {ready, "555-01", false}, {blocked, "(415) 555-0100", false}};
    for (const Case& c : cases) {
        PhoneView view(snap(c.frame), QString::fromUtf8(c.draft));
        EXPECT_EQ(view.pane(), PhoneView::Pane::dialPad);
        EXPECT_EQ(view.dialField()->text(), QString::fromUtf8(c.draft));
        EXPECT_EQ(view.control(QStringLiteral("dial"))->isEnabled(), c.enabled) << c.frame << c.draft;
    }
}

TEST(RoundControl, LookAndTooltip) {
    using Look = RoundControl::Look;
    using Flags = RoundControl::Flags;
    const std::pair<Flags, Look> cases[] = {
        {Flags{}, Look::plain},
        {Flags{.on = true}, Look::on},
        {Flags{.on = true, .warn = true}, Look::warn},
        {Flags{.on = true, .warn = true, .off = true}, Look::off},
        {Flags{.on = true, .warn = true, .off = true, .danger = true}, Look::danger},
        {Flags{.disabled = true}, Look::plain},
    };
    for (const auto& [flags, look] : cases) EXPECT_EQ(RoundControl::lookFor(flags), look);
    EXPECT_EQ(RoundControl::tooltipFor(QStringLiteral("Mute"), QStringLiteral("Ctrl+M")), QStringLiteral("Mute (Ctrl+M)"));
    EXPECT_EQ(RoundControl::tooltipFor(QStringLiteral("Mute"), QString()), QStringLiteral("Mute"));

    int clicks = 0;
    RoundControl control(QStringLiteral("mic"), QStringLiteral("Mute"), {.disabled = true}, 44, QString(), [&] { ++clicks; });
    control.click();
    EXPECT_EQ(clicks, 0);
    control.setFlags({});
    control.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(control.accessibleName(), QStringLiteral("Mute"));
}
