// Global shortcuts through the desktop portal, as a Wayland desktop with a backend offers them: a
// stand-in portal on a bus of the test's own answers the calls as the portal does (a Request
// object's Response signal for each) and reports presses.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>

#include "StandInShortcutsPortal.h"
#include "../settings/SettingsTestSupport.h"

#include "foundation/L10n.h"
#include "platform/ShortcutsPortal.h"
#include "platform/x11/GlobalHotKeys.h"
#include "shell/HotKeys.h"
#include "support/ManualClock.h"
#include "support/PrivateBus.h"
#include "support/TestSupport.h"
#include "platform/x11/RawInputReader.h"
#include "voice/PushToTalkMonitor.h"

namespace pemmo {
namespace {

using test::StandInShortcutsPortal;
using namespace std::chrono_literals;

// A stand-in portal serving on a private bus, and a client connection to it.
// Connections are named per bus: Qt hands out an existing connection of the same name, whatever
// its address.
struct PortalBus {
    test::PrivateBus bus;
    QDBusConnection portalBus = connect("stand-in-portal");
    StandInShortcutsPortal standIn{portalBus};
    bool ok = bus.isRunning() && standIn.serve();
    QDBusConnection connect(const char* name) const {
        return QDBusConnection::connectToBus(bus.address(), QString::fromLatin1(name) + bus.address());
    }
};

QVariantMap standInShortcut(const StandInShortcutsPortal& portal, const QString& id) {
    return portal.shortcut(id);
}

TEST(ShortcutsPortal, TheBarAndCaptureKeysAreBoundThroughThePortalAndItsPressesArrive) {
    PortalBus portal;
    ASSERT_TRUE(portal.ok);
    StandInShortcutsPortal& standIn = portal.standIn;
    QDBusConnection clientBus = portal.connect("portal-client");

    L10n::setLanguage(QStringLiteral("en"));
    GlobalHotKeys keys(std::make_unique<ShortcutsPortal>(clientBus));
    test::TempDefaults defaults;
    test::ManualClock clock;
    CompanionShortcut oru(keys, *defaults, clock);
    CaptureHotKeys capture(keys, *defaults, clock);
    int opened = 0, paused = 0, bookmarked = 0;
    oru.onOpen = [&] { ++opened; };
    capture.onPause = [&] { ++paused; };
    capture.onBookmark = [&] { ++bookmarked; };
    ASSERT_TRUE(test::waitUntil([&] { return oru.isRegistered() && capture.isPauseRegistered() && capture.isBookmarkRegistered(); }));
    EXPECT_TRUE(keys.isAvailable());
    EXPECT_TRUE(oru.error().isEmpty());
    EXPECT_TRUE(capture.error().isEmpty());
    EXPECT_EQ(standIn.binds, 1) << "one session binds all of the program's shortcuts";
    const QVariantMap bar = standInShortcut(standIn, QStringLiteral("pemmo-1"));
    EXPECT_EQ(bar.value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("CTRL+ALT+v"));
    EXPECT_EQ(bar.value(QStringLiteral("description")).toString(), QStringLiteral("Open the Oru bar"));
    EXPECT_EQ(standInShortcut(standIn, QStringLiteral("pemmo-2")).value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("CTRL+ALT+p"));

    standIn.press(QStringLiteral("pemmo-1"), standIn.session);
    standIn.press(QStringLiteral("pemmo-3"), standIn.session);
    ASSERT_TRUE(test::waitUntil([&] { return opened == 1 && bookmarked == 1; }));
    EXPECT_EQ(paused, 0);

    // Another choice binds the new set in a new session; the old session's presses count no more.
    const QString before = standIn.session;
    oru.setChoice(QStringLiteral("optionSpace"));
    ASSERT_TRUE(test::waitUntil([&] { return standIn.binds == 2 && oru.isRegistered(); }));
    EXPECT_NE(standIn.session, before);
    EXPECT_EQ(standInShortcut(standIn, QStringLiteral("pemmo-1")).value(QStringLiteral("preferred_trigger")).toString(),
              QStringLiteral("ALT+space"));
    standIn.press(QStringLiteral("pemmo-2"), before);
    standIn.press(QStringLiteral("pemmo-2"), standIn.session);
    ASSERT_TRUE(test::waitUntil([&] { return paused == 1; }));
    // The stale press came first on the bus: had it counted, paused would have reached 2 by now.
    EXPECT_EQ(paused, 1);
}

// The push-to-talk key joins the program's other shortcuts in the portal's one session; the
// portal's press and release are the key going down and up, with the hold's delay of 300 ms.
TEST(ShortcutsPortal, PushToTalkIsBoundBesideTheOtherKeysAndItsPressAndReleaseMakeTheHold) {
    PortalBus portal;
    ASSERT_TRUE(portal.ok);
    StandInShortcutsPortal& standIn = portal.standIn;
    L10n::setLanguage(QStringLiteral("en"));
    GlobalHotKeys keys(std::make_unique<ShortcutsPortal>(portal.connect("portal-client")));
    test::TempDefaults defaults;
    test::ManualClock clock;
    PushToTalkMonitor monitor(*defaults, nullptr, clock, &keys);
    CompanionShortcut oru(keys, *defaults, clock);
    int begins = 0, ends = 0;
    monitor.onBegin = [&] { ++begins; };
    monitor.onEnd = [&] { ++ends; };
    ASSERT_TRUE(test::waitUntil([&] { return monitor.trusted() && oru.isRegistered(); }));
    EXPECT_EQ(standIn.binds, 1);
    const QString id = QStringLiteral("pemmo-%1").arg(PushToTalkMonitor::kHotKeyId);
    EXPECT_EQ(standIn.shortcut(id).value(QStringLiteral("preferred_trigger")).toString(), QStringLiteral("Alt_R"));
    EXPECT_EQ(standIn.shortcut(id).value(QStringLiteral("description")).toString(), QStringLiteral("Hold to ask Oru privately"));

    // A tap: the arming wait starts with the press and ends with the release, nothing reported.
    standIn.press(id);
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 1; }));
    standIn.release(id);
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 0; }));
    clock.advance(500ms);
    EXPECT_EQ(begins, 0);
    // A hold: begun after 300 ms, ended by the release; a repeated press within it is the same hold.
    standIn.press(id);
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() == 1; }));
    clock.advance(300ms);
    EXPECT_EQ(begins, 1);
    standIn.press(id);
    standIn.release(id);
    ASSERT_TRUE(test::waitUntil([&] { return ends == 1; }));
    EXPECT_EQ(begins, 1);

    // Switched off: the key leaves the portal's set, the bar's shortcut stays.
    monitor.setEnabled(false);
    ASSERT_TRUE(test::waitUntil([&] { return standIn.binds == 2 && oru.isRegistered(); }));
    EXPECT_TRUE(standIn.shortcut(id).isEmpty());
    EXPECT_FALSE(monitor.trusted());
}

// The desktop settles on keys of its own (the person may change them later in its dialog): the
// labels name what it reports for each shortcut, and the preferred keys where it names none.
TEST(ShortcutsPortal, TheLabelsNameTheKeysTheDesktopAssignedAndFollowItsChanges) {
    PortalBus portal;
    ASSERT_TRUE(portal.ok);
    StandInShortcutsPortal& standIn = portal.standIn;
    const QString bar = QStringLiteral("pemmo-1");
    const QString hold = QStringLiteral("pemmo-%1").arg(PushToTalkMonitor::kHotKeyId);
    standIn.assigns = {{bar, QStringLiteral("Meta+O")}, {hold, QStringLiteral("Right Ctrl")}, {QStringLiteral("pemmo-3"), QStringLiteral("Meta+B")}};
    L10n::setLanguage(QStringLiteral("en"));
    GlobalHotKeys keys(std::make_unique<ShortcutsPortal>(portal.connect("portal-client")));
    test::TempDefaults defaults;
    test::ManualClock clock;
    CompanionShortcut oru(keys, *defaults, clock);
    CaptureHotKeys capture(keys, *defaults, clock);
    PushToTalkMonitor monitor(*defaults, nullptr, clock, &keys);
    ASSERT_TRUE(test::waitUntil([&] { return oru.isRegistered() && capture.isPauseRegistered() && monitor.trusted(); }));
    EXPECT_EQ(oru.shownLabel(), QStringLiteral("Meta+O"));
    EXPECT_EQ(monitor.assignedTrigger(), QStringLiteral("Right Ctrl"));
    EXPECT_EQ(capture.shownLabel(), QStringLiteral("Ctrl+Alt+P · Meta+B")) << "no description: the preferred keys are named";

    QSignalSpy changed(&oru, &CompanionShortcut::changed);
    standIn.reassign(bar, QStringLiteral("Meta+Shift+O"));
    ASSERT_TRUE(test::waitUntil([&] { return oru.shownLabel() == QLatin1String("Meta+Shift+O"); })) << oru.shownLabel().toStdString();
    EXPECT_GE(changed.count(), 1) << "the views that name the key hear of the change";
    // A change that leaves the description out names the preferred keys again.
    standIn.reassign(bar, QString());
    ASSERT_TRUE(test::waitUntil([&] { return oru.shownLabel() == QLatin1String("Ctrl+Alt+V"); })) << oru.shownLabel().toStdString();
    EXPECT_EQ(monitor.assignedTrigger(), QStringLiteral("Right Ctrl"));

    // A new set is bound in a new session: what the old one was given goes with it.
    standIn.assigns.clear();
    oru.setChoice(QStringLiteral("optionSpace"));
    ASSERT_TRUE(test::waitUntil([&] { return standIn.binds == 2 && oru.isRegistered(); }));
    EXPECT_EQ(oru.shownLabel(), QStringLiteral("Alt+Space"));
    EXPECT_TRUE(monitor.assignedTrigger().isEmpty());
}

// The desktop binds what its answer lists, and nothing else: KDE's portal answers an empty list for
// a program it knows no application id of. Every text that names a key follows what was bound (the
// bar, pause, bookmark and the hold key alike), and the settings say how to have the rest.
TEST(ShortcutsPortal, OnlyWhatTheDesktopsAnswerListsIsBoundAndNamed) {
    const QString bar = QStringLiteral("pemmo-1"), pause = QStringLiteral("pemmo-2");
    struct Case {
        const char* name;
        QStringList grants;
        QString barLabel, captureLabel, captureTitle, barError, captureError;
    };
    L10n::setLanguage(QStringLiteral("en"));
    const QString nothing = L10n::string(QStringLiteral("Pause and bookmark while recording"));
    const std::vector<Case> cases{
        {"an empty answer", {}, QString(), QString(), nothing, hotKeysNotBoundText({QStringLiteral("Ctrl+Alt+V")}),
         hotKeysNotBoundText({QStringLiteral("Ctrl+Alt+P"), QStringLiteral("Ctrl+Alt+B")})},
        {"a partial answer", {bar, pause}, QStringLiteral("Ctrl+Alt+V"), QStringLiteral("Ctrl+Alt+P"),
         QStringLiteral("Pause (Ctrl+Alt+P) from any app while recording"), QString(), hotKeysNotBoundText({QStringLiteral("Ctrl+Alt+B")})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalBus portal;
        ASSERT_TRUE(portal.ok);
        portal.standIn.grants = c.grants;
        GlobalHotKeys keys(std::make_unique<ShortcutsPortal>(portal.connect("portal-client")));
        test::SettingsFixture fixture;
        CompanionShortcut oru(keys, fixture.defaults, fixture.clock);
        CaptureHotKeys capture(keys, fixture.defaults, fixture.clock);
        PushToTalkMonitor monitor(fixture.defaults, nullptr, fixture.clock, &keys);
        ASSERT_TRUE(test::waitUntil([&] { return portal.standIn.binds == 1 && !capture.error().isEmpty() && monitor.refusedByDesktop(); }));
        EXPECT_EQ(oru.isRegistered(), !c.barLabel.isEmpty());
        EXPECT_EQ(oru.shownLabel(), c.barLabel);
        EXPECT_EQ(oru.error(), c.barError);
        EXPECT_EQ(capture.shownLabel(), c.captureLabel);
        EXPECT_EQ(capture.settingTitle(), c.captureTitle);
        EXPECT_EQ(capture.error(), c.captureError);
        EXPECT_FALSE(monitor.trusted()) << "the hold key falls back to Pemmo's own windows";
        EXPECT_TRUE(monitor.assignedTrigger().isEmpty());
        // A press of a shortcut the desktop did not bind is nobody's.
        int paused = 0;
        capture.onPause = [&] { ++paused; };
        portal.standIn.press(QStringLiteral("pemmo-3"));
        portal.standIn.press(pause);
        ASSERT_TRUE(test::waitUntil([&] { return paused == 1 || c.captureLabel.isEmpty(); }));

        // The settings the person reads: the bar's card, and the panel's toggle and hold note.
        SettingsContext context = fixture.context();
        context.shortcut = &oru;
        context.captureHotKeys = &capture;
        context.pushToTalk = &monitor;
        SettingsView& view = fixture.make(context);
        QStringList notes;
        for (const SettingsNote* note : view.findChildren<SettingsNote*>()) notes << note->text();
        EXPECT_EQ(notes.contains(L10n::string(QStringLiteral("Opens the Oru bar from any app. Selected text is only read when you choose "
                                                             "Use selected text, and only sent with your question."))),
                  !c.barLabel.isEmpty());
        if (!c.barError.isEmpty()) {
            EXPECT_TRUE(notes.contains(c.barError));
        }
        view.selectTab(SettingsTab::panel);
        QApplication::processEvents();
        auto* toggle = view.findChild<SettingsToggle*>(QStringLiteral("captureHotKeys"));
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->title(), c.captureTitle);
        auto* hold = view.findChild<SettingsNote*>(QStringLiteral("accessibilityWarning"));
        ASSERT_TRUE(hold);
        EXPECT_EQ(hold->text(), hotKeysNotBoundText({L10n::string(QStringLiteral("the right Alt key"))}));
        EXPECT_FALSE(hold->isHidden());
    }
}

// KDE's own portal (scripts/desktop-session kde): whatever it answers, every text names only the
// keys it bound and says how to have the others. KDE Plasma 5.27 binds nothing for a program it
// knows no application id of (one not started from its menu), so this is where that shows.
TEST(ShortcutsOnKde, TheTextsFollowWhatTheRealPortalBound) {
    if (qgetenv("PEMMO_TEST_DESKTOP") != "kde") GTEST_SKIP() << "runs on KDE's own portal (tests_shell_kde)";
    L10n::setLanguage(QStringLiteral("en"));
    GlobalHotKeys keys(std::make_unique<ShortcutsPortal>(QDBusConnection::sessionBus()));
    test::SettingsFixture fixture;
    CompanionShortcut oru(keys, fixture.defaults, fixture.clock);
    CaptureHotKeys capture(keys, fixture.defaults, fixture.clock);
    PushToTalkMonitor monitor(fixture.defaults, nullptr, fixture.clock, &keys);
    ASSERT_TRUE(test::waitUntil([&] { return keys.isAvailable(); })) << "KDE's portal has no global shortcuts";
    const quint32 ids[] = {kHotKeyAssistantBar, kHotKeyPause, kHotKeyBookmark, PushToTalkMonitor::kHotKeyId};
    const auto settled = [&] {
        return std::all_of(std::begin(ids), std::end(ids), [&](quint32 id) { return keys.isGrabbed(id) || keys.refusedByDesktop(id); });
    };
    ASSERT_TRUE(test::waitUntil(settled)) << "the portal never answered the bind";
    QStringList bound;
    for (quint32 id : ids)
        if (keys.isGrabbed(id)) bound << QString::number(id);
    RecordProperty("bound", bound.join(u',').toStdString());
    std::printf("KDE's portal bound %lld of 4 shortcuts\n", qlonglong(bound.size()));

    EXPECT_EQ(oru.shownLabel().isEmpty(), !oru.isRegistered());
    EXPECT_EQ(oru.error().isEmpty(), oru.isRegistered()) << oru.error().toStdString();
    EXPECT_EQ(oru.worksFromAnyApp(), oru.isRegistered());
    QStringList unboundCapture;
    if (!capture.isPauseRegistered()) unboundCapture << QStringLiteral("Ctrl+Alt+P");
    if (!capture.isBookmarkRegistered()) unboundCapture << QStringLiteral("Ctrl+Alt+B");
    EXPECT_EQ(capture.error(), unboundCapture.isEmpty() ? QString() : hotKeysNotBoundText(unboundCapture));
    EXPECT_EQ(capture.shownLabel().isEmpty(), unboundCapture.size() == 2);
    EXPECT_EQ(monitor.trusted(), keys.isGrabbed(PushToTalkMonitor::kHotKeyId));
    EXPECT_EQ(monitor.refusedByDesktop(), !monitor.trusted());
}

TEST(ShortcutsPortal, WithoutABackendNothingIsBoundAndTheSettingsSayWhy) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection clientBus = QDBusConnection::connectToBus(bus.address(), QStringLiteral("portal-client-alone") + bus.address());
    L10n::setLanguage(QStringLiteral("en"));
    auto owned = std::make_unique<ShortcutsPortal>(clientBus);
    ShortcutsPortal* portal = owned.get();
    GlobalHotKeys keys(std::move(owned));
    test::TempDefaults defaults;
    test::ManualClock clock;
    CompanionShortcut oru(keys, *defaults, clock);
    PushToTalkMonitor pushToTalk(*defaults, nullptr, clock, &keys);
    ASSERT_TRUE(test::waitUntil([&] { return portal->probed(); }));
    EXPECT_FALSE(keys.isAvailable());
    EXPECT_FALSE(oru.isRegistered());
    EXPECT_EQ(oru.error(), hotKeysNeedX11Text());
    // Push-to-talk falls back to Pemmo's own windows, and says that it is not heard elsewhere.
    EXPECT_FALSE(pushToTalk.trusted());
    pushToTalk.handleKey(108, true, RawModifierAlt, true);
    EXPECT_EQ(clock.pendingSleeps(), 1) << "the right Alt key in Pemmo's window started no hold";
}

} // namespace
} // namespace pemmo
