// The hooks the application state installs on its services, read on the whole signed-in
// application: each is there and answers as the application means it to. A hook left at its
// default works in a service's own tests and does nothing in the application, so each row drives
// the service the way the application's events do and reads what the hook made of it.
#include <gtest/gtest.h>

#include <QLocale>
#include <functional>
#include <string>

#include "SignedInApp.h"
#include "app/AccountBinding.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/MeetingDetection.h"
#include "app/MenuBarWiring.h"
#include "app/QuitGate.h"
#include "app/RealtimeChannels.h"
#include "app/ShellControls.h"
#include "workspace/CockpitWindowController.h"
#include "devservice/modules/Auth.h"
#include "companion/WorkspaceCompanion.h"
#include "commandbar/QuickCompanionPanel.h"
#include "commandbar/QuickCompanion.h"
#include "app/SettingsWindow.h"
#include "companion/CompanionActivityStore.h"
#include "foundation/JSONValue.h"
#include "foundation/LanguageService.h"
#include "glance/DayService.h"
#include "meet/MeetController.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AmbientNotifier.h"
#include "palette/CommandPalette.h"
#include "panel/HUDController.h"
#include "popover/MenuBarContext.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "shell/HotKeys.h"
#include "tasks/TaskService.h"
#include "voice/OruWhisperSession.h"
#include "voice/PushToTalkMonitor.h"

namespace pemmo {
namespace {

class AppHooksWiringTest : public ::testing::Test, protected test::SignedInApp {
protected:
    // The phone page reporting a call state, as its "call_state" frame reaches the engine.
    void phoneReports(const QString& state) {
        const QByteArray text = R"({"type": "call_state", "state": ")" + state.toUtf8() +
                                R"(", "call": {"callId": "call-1", "to": "+14155550100"}})";
        app->dialer().engine().receive(parseJSON(text).value());
    }
    // Back to rest: no call, no dial waiting, no Meet.
    void rest() {
        phoneReports(QStringLiteral("idle"));
        app->routing().setPhonePending(false);
        app->meet().onActiveChanged(false);
        app->routing().setCockpitMeet(false);
    }
};

TEST_F(AppHooksWiringTest, EveryHookTheApplicationInstallsIsInPlaceAndAnswersForTheApplication) {
    ASSERT_TRUE(signIn());
    // Commands to the phone page go nowhere: no page runs in this test.
    QList<QVariantMap> toPhone;
    app->dialer().engine().deliver = [&](const QVariantMap& message) { toPhone.append(message); };

    using Check = std::function<std::string()>;
    const auto expect = [](bool ok, const std::string& what) { return ok ? std::string() : what; };
    const struct Row {
        const char* hook;
        Check check; // empty when the hook answered as it should
    } rows[] = {
        {"recorder.startAllowed",
         [&] {
             std::string wrong;
             const auto allowed = [&] { return app->recording().startAllowed(); };
             if (!allowed()) wrong += "refused at rest; ";
             app->routing().setPhonePending(true);
             if (allowed()) wrong += "allowed with a dial waiting; ";
             rest();
             for (const char* busy : {"incoming", "preparing", "connecting", "ringing", "in_call"}) {
                 phoneReports(QString::fromLatin1(busy));
                 if (allowed()) wrong += std::string("allowed while the call is ") + busy + "; ";
             }
             for (const char* idle : {"ending", "wrapping_up", "idle"}) {
                 phoneReports(QString::fromLatin1(idle));
                 if (!allowed()) wrong += std::string("refused while the call is ") + idle + "; ";
             }
             app->meet().onActiveChanged(true);
             if (allowed()) wrong += "allowed in a Meet; ";
             rest();
             app->routing().setCockpitMeet(true);
             if (allowed()) wrong += "allowed in the workspace's Meet; ";
             return wrong;
         }},
        {"phone engine onCallChanged: a reported call ends the waiting dial",
         [&] {
             app->routing().setPhonePending(true);
             phoneReports(QStringLiteral("connecting"));
             return expect(!app->routing().phonePending() && app->routing().callState() == "connecting",
                           "the dial still waits or the routing reads another state");
         }},
        {"meet onActiveChanged",
         [&] {
             app->meet().onActiveChanged(true);
             const bool in = app->routing().inMeet();
             app->meet().onActiveChanged(false);
             return expect(in && !app->routing().inMeet(), "the routing does not follow the Meet");
         }},
        {"notifier isRecording: a Meet or a call on the line, not one ringing in",
         [&] {
             AmbientNotifier& notifier = app->realtime().notifier();
             std::string wrong = expect(!notifier.isRecording(), "busy at rest; ");
             phoneReports(QStringLiteral("incoming"));
             wrong += expect(!notifier.isRecording(), "busy while a call rings in; ");
             phoneReports(QStringLiteral("in_call"));
             wrong += expect(notifier.isRecording(), "not busy on a call; ");
             rest();
             app->meet().onActiveChanged(true);
             wrong += expect(notifier.isRecording(), "not busy in a Meet; ");
             return wrong;
         }},
        {"quit gate hangUp",
         [&] {
             toPhone.clear();
             app->quitGate().hangUp();
             const bool sent = !toPhone.isEmpty() && toPhone.constLast().value("action").toString() == "hangup";
             return expect(sent, "no hang-up reached the phone page");
         }},
        {"quit gate finishFocus and activity onEndFocus: the session ends without its notice",
         [&] {
             std::string wrong;
             for (const auto& end : {std::function<void()>(app->quitGate().finishFocus),
                                     std::function<void()>(app->activity().onEndFocus)}) {
                 app->day().startFocus(25);
                 if (!app->day().focus()) return std::string("no focus session started");
                 if (end) end();
                 if (app->day().focus()) wrong += "a session still runs; ";
             }
             return wrong;
         }},
        {"detector isWrapped",
         [&] {
             CalendarEvent event;
             event.eventId = QStringLiteral("ev-wrapped");
             const auto& isWrapped = app->meetingDetection().detector().isWrapped;
             if (!isWrapped) return std::string("not installed");
             const bool plain = isWrapped(event);
             event.hasNotes = true;
             return expect(!plain && isWrapped(event), "an event with notes is not wrapped, or a plain one is");
         }},
        {"whisper session spokenLocale",
         [&] {
             LanguagePreferences preferences = app->languages().preferences();
             preferences.spokenLanguage = QStringLiteral("de-DE");
             app->languages().setPreferences(preferences);
             return expect(app->whisperSession().spokenLocale().name() == "de_DE", "not the spoken language");
         }},
        {"whisper session holdKeyHeardEverywhere: the push-to-talk key's reach",
         [&] {
             const auto& heard = app->whisperSession().holdKeyHeardEverywhere;
             return expect(heard && heard() == app->pushToTalk().trusted(), "absent, or not the monitor's answer");
         }},
        {"whisper session holdKeyTrigger: the push-to-talk key as the desktop gave it",
         [&] {
             const auto& trigger = app->whisperSession().holdKeyTrigger;
             return expect(trigger && trigger() == app->pushToTalk().assignedTrigger(), "absent, or not the monitor's key");
         }},
        {"panel captureShortcutsLabel: the pause and bookmark keys as the desktop gave them",
         [&] {
             const auto& label = app->meetingPanelController().captureShortcutsLabel;
             return expect(label && label() == app->controls().captureHotKeys().shownLabel(), "absent, or not the hot keys' label");
         }},
        {"palette transcriptSearch",
         [&] {
             const auto& search = app->palette().transcriptSearch;
             return expect(search && search(QStringLiteral("pricing")).isEmpty(), "absent, or hits without a recording");
         }},
        {"day chimeAllowed: not into a live recording",
         [&] { return expect(app->day().chimeAllowed && app->day().chimeAllowed(), "absent, or refused at rest"); }},
        {"tasks onCreated: the first success, which the popover's welcome reads",
         [&] {
             const std::unique_ptr<MenuBarContext> popover = makeMenuBarContext(*app);
             if (!app->tasks().onCreated || !popover->actions.firstSuccess) return std::string("not installed");
             if (popover->actions.firstSuccess()) return std::string("a first success before any");
             app->tasks().onCreated();
             return expect(app->binding().firstSuccess() == QStringLiteral("task_created") &&
                               popover->actions.firstSuccess() == QStringLiteral("task_created"),
                           "not recorded, or not what the popover reads");
         }},
        {"workspace window onSettings and onCommand",
         [&] {
             CockpitWindowController& workspace = app->workspaceWindow();
             if (!workspace.onSettings || !workspace.onCommand) return std::string("not installed");
             workspace.onSettings();
             std::string wrong = expect(app->routing().settingsWindow() && app->routing().settingsWindow()->isVisible(),
                                        "no settings window; ");
             if (app->routing().settingsWindow()) app->routing().settingsWindow()->close();
             workspace.onCommand();
             QuickCompanion& bar = app->quickCompanion();
             wrong += expect(bar.panel() && bar.panel()->isVisible(), "no command bar");
             bar.dismiss(false, false);
             return wrong;
         }},
        {"workspace companion onWorkspaceChanged: the profile is read again",
         [&] {
             if (!app->workspaceCompanion().onWorkspaceChanged) return std::string("not installed");
             const int reads = authModule().profileReads();
             app->workspaceCompanion().onWorkspaceChanged();
             return expect(test::waitUntil([&] { return authModule().profileReads() > reads; }), "no profile read");
         }},
        {"input hooks: shortcut, capture hot keys, push-to-talk",
         [&] {
             ShellControls& controls = app->controls();
             return expect(bool(controls.companionShortcut().onOpen) && bool(controls.captureHotKeys().onPause) &&
                               bool(controls.captureHotKeys().onBookmark) && bool(app->pushToTalk().onBegin) &&
                               bool(app->pushToTalk().onEnd),
                           "one of them is not installed");
         }},
    };
    for (const Row& row : rows) {
        rest();
        EXPECT_EQ(row.check(), "") << row.hook;
    }
}

} // namespace
} // namespace pemmo
