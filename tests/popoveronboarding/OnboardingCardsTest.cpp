// The onboarding and day cards built offscreen: the welcome card's buttons and tour with the
// stored capture method; sign-in and cancel against a real sign-in service and the development
// service; the permissions card's buttons, its screen-recording emphasis and reset link, and the
// launch-at-login switch over the real autostart entry in a temporary folder; the focus card's
// brief, asked for once per event of a real meeting companion; the meeting row's link copy and
// its time colour; the today list's retry.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../foundation/auth/AuthTestSupport.h"
#include "../insights/InsightsHarness.h"
#include "OnboardingFixture.h"
#include "popover/CompanionWelcomeCard.h"
#include "popover/FocusCard.h"
#include "popover/MeetingRow.h"
#include "popover/PermissionsCard.h"
#include "popover/SignInView.h"
#include "popover/TodayList.h"
#include "foundation/Announcer.h"
#include "foundation/AuthService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/CaptureMethod.h"
#include "meetings/views/CaptureMethodPicker.h"
#include "platform/LoginItem.h"
#include "platform/SecureStore.h"
#include "platform/SettingsPages.h"
#include "shell/Permissions.h"
#include "support/ProgramStub.h"
#include "support/TestSupport.h"
#include "ui/PemmoButton.h"
#include "ui/SwitchToggle.h"
#include "ui/Tokens.h"

using namespace pemmo;
using namespace pemmo::test;

namespace onboarding_cards_test {

// Widgets added to a shown view appear once the event loop runs.
QAbstractButton* button(QWidget* root, const char* name) {
    QCoreApplication::processEvents();
    auto* found = root->findChild<QAbstractButton*>(QString::fromLatin1(name));
    return found && found->isVisibleTo(root) ? found : nullptr;
}

QString labelText(QWidget* root, const char* name) {
    QCoreApplication::processEvents();
    auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// ---- Welcome card

struct WelcomeRun {
    int setups = 0, asks = 0, dismissals = 0;
};

std::unique_ptr<CompanionWelcomeCard> welcome(UserDefaults& defaults, WelcomeRun& run, bool ready, bool notetaker,
                                              bool openSample = false) {
    CompanionWelcomeCard::Input input{ready, notetaker, openSample, {"Prepare", "Stay present", "Leave with a step"}};
    auto card = std::make_unique<CompanionWelcomeCard>(
        input, CompanionWelcomeCard::Actions{[&run] { ++run.setups; }, [&run] { ++run.asks; }, [&run] { ++run.dismissals; }},
        defaults);
    card->resize(372, 400);
    card->show();
    return card;
}

TEST(CompanionWelcomeCard, ChoicesAndTourTransitions) {
    struct Case {
        const char* name;
        bool ready, notetaker;
        QList<const char*> presses;
        std::optional<int> step;
        int setups, asks, dismissals;
        bool notetakerStored;
    };
    const Case cases[] = {
        {"set up without capture", false, true, {"welcomeFirst"}, std::nullopt, 1, 0, 0, false},
        {"sample with capture", true, true, {"welcomeFirst"}, 0, 0, 0, 0, false},
        {"notetaker choice", false, true, {"welcomeNotetaker"}, 0, 0, 0, 0, true},
        {"ask", true, false, {"welcomeAsk"}, std::nullopt, 0, 1, 0, false},
        {"tour link", false, false, {"welcomeTour"}, 0, 0, 0, 0, false},
        {"explore link", false, false, {"welcomeExplore"}, std::nullopt, 0, 0, 1, false},
        {"close", true, true, {"welcomeClose"}, std::nullopt, 0, 0, 1, false},
        {"next, next, back", true, true, {"welcomeTour", "welcomeForward", "welcomeForward", "welcomeBack"}, 1, 0, 0, 0, false},
        {"explore my day ends the tour", true, true, {"welcomeTour", "welcomeForward", "welcomeForward", "welcomeForward"}, 2, 0, 0, 1,
         false},
    };
    for (const Case& c : cases) {
        TempDefaults defaults;
        WelcomeRun run;
        auto card = welcome(*defaults, run, c.ready, c.notetaker);
        for (const char* name : c.presses) {
            QAbstractButton* b = button(card.get(), name);
            ASSERT_TRUE(b) << c.name << ": " << name;
            b->click();
        }
        EXPECT_EQ(card->step(), c.step) << c.name;
        EXPECT_EQ(run.setups, c.setups) << c.name;
        EXPECT_EQ(run.asks, c.asks) << c.name;
        EXPECT_EQ(run.dismissals, c.dismissals) << c.name;
        EXPECT_EQ(defaults->string(CaptureMethods::storageKey) == QStringLiteral("notetaker"), c.notetakerStored) << c.name;
    }
}

TEST(CompanionWelcomeCard, ButtonsAndStepTexts) {
    TempDefaults defaults;
    WelcomeRun run;
    auto setup = welcome(*defaults, run, false, false);
    EXPECT_EQ(button(setup.get(), "welcomeFirst")->text(), QStringLiteral("Set up call capture on this computer"));
    EXPECT_FALSE(button(setup.get(), "welcomeNotetaker"));
    EXPECT_TRUE(button(setup.get(), "welcomeAsk"));

    // Opened straight into the tour: step 1 of 3, no back button; the notetaker sentence only
    // after the notetaker choice.
    auto tour = welcome(*defaults, run, true, true, true);
    EXPECT_EQ(tour->step(), 0);
    EXPECT_EQ(labelText(tour.get(), "welcomeTitle"), QStringLiteral("Sample meeting · 1 of 3"));
    EXPECT_FALSE(button(tour.get(), "welcomeBack"));
    EXPECT_TRUE(labelText(tour.get(), "welcomeStepNote").startsWith(QStringLiteral("Open a meeting brief")));
    auto chosen = welcome(*defaults, run, true, true);
    button(chosen.get(), "welcomeNotetaker")->click();
    EXPECT_TRUE(labelText(chosen.get(), "welcomeStepNote").startsWith(QStringLiteral("Your preference is now Notetaker")));
    button(chosen.get(), "welcomeForward")->click();
    button(chosen.get(), "welcomeForward")->click();
    EXPECT_EQ(labelText(chosen.get(), "welcomeTitle"), QStringLiteral("Sample meeting · 3 of 3"));
    EXPECT_EQ(button(chosen.get(), "welcomeForward")->text(), QStringLiteral("Explore my day"));
}

// ---- Sign-in

TEST(SignInView, SignsInAndCancelsAgainstTheDevelopmentService) {
    dev::DevServiceTestHarness dev;
    MemorySecureStore store;
    AuthService auth(environmentFor(dev), store);
    runTask(auth.whenRestored());
    std::optional<QUrl> opened;
    auth.openBrowser = [&](const QUrl& authorize) {
        opened = authorize;
        return true;
    };
    auth.setSignedOutReason(QStringLiteral("Your session ended."));

    SignInView view(auth);
    view.show();
    EXPECT_EQ(view.shownError(), QStringLiteral("Your session ended."));
    ASSERT_TRUE(button(&view, "signInButton"));

    // Start, then cancel: the button comes back and the reason stays cleared.
    button(&view, "signInButton")->click();
    EXPECT_TRUE(view.isBusy());
    EXPECT_FALSE(button(&view, "signInButton"));
    EXPECT_EQ(view.shownError(), std::nullopt);
    ASSERT_TRUE(button(&view, "signInCancel"));
    button(&view, "signInCancel")->click();
    EXPECT_EQ(auth.state(), AuthState::signedOut());
    EXPECT_FALSE(view.isBusy());
    EXPECT_TRUE(button(&view, "signInButton"));

    // Start again and finish in the browser: the service signs in.
    opened.reset();
    button(&view, "signInButton")->click();
    ASSERT_TRUE(opened.has_value());
    const std::optional<QUrl> callback = followSignInPage(*opened);
    ASSERT_TRUE(callback.has_value());
    runTask(auth.handleCallback(*callback));
    EXPECT_TRUE(auth.state().isSignedIn()) << auth.state().message().toStdString();

    // A failure shows its message.
    auth.signOut(false);
    auth.openBrowser = [](const QUrl&) { return false; };
    button(&view, "signInButton")->click();
    EXPECT_EQ(auth.state().kind(), AuthState::Kind::Failed);
    EXPECT_EQ(view.shownError(), auth.state().message());
    EXPECT_TRUE(button(&view, "signInButton"));
}

// ---- Permissions

using Status = Permissions::Status;

struct PermissionsRig {
    PermissionsRig(Status mic, Status screen, Status notify) : permissions(*defaults) {
        permissions.readMicrophone = [this]() -> QCoro::Task<Status> { co_return micStatus; };
        permissions.readScreenRecording = [this] { return screenStatus; };
        permissions.readNotifications = [this]() -> QCoro::Task<Status> { co_return notifyStatus; };
        permissions.startDetached = [this](const QString&, const QStringList&) {
            ++relaunches;
            return true;
        };
        permissions.terminate = [] {};
        micStatus = mic;
        screenStatus = screen;
        notifyStatus = notify;
        permissions.refresh();
        runTask(permissions.whenRefreshed());
    }
    std::unique_ptr<PermissionsCard> card(PermissionsCard::System system = quietSystem()) {
        auto made = std::make_unique<PermissionsCard>(permissions, *defaults, false, [] {}, std::move(system));
        made->resize(372, 560);
        made->show();
        return made;
    }
    static PermissionsCard::System quietSystem() {
        PermissionsCard::System system;
        system.launchEnabled = [] { return false; };
        system.setLaunchEnabled = [](bool) -> std::expected<void, QString> { return {}; };
        system.canOpenSettings = [](SettingsPage) { return true; };
        return system;
    }

    TempDefaults defaults;
    Status micStatus{}, screenStatus{}, notifyStatus{};
    int relaunches = 0;
    Permissions permissions;
};

TEST(PermissionsCard, StepRowsFollowTheirStatus) {
    PermissionsCard::forgetRunForTesting();
    PermissionsRig rig(Status::Granted, Status::NotDetermined, Status::Denied);
    auto card = rig.card();
    QWidget* mic = card->findChild<QWidget*>(QStringLiteral("permissionsStep-mic"));
    QWidget* notify = card->findChild<QWidget*>(QStringLiteral("permissionsStep-notify"));
    ASSERT_TRUE(mic && notify);
    EXPECT_EQ(labelText(mic, "permissionsAllowed"), QStringLiteral("Allowed"));
    EXPECT_FALSE(button(mic, "permissionsRequest"));
    EXPECT_FALSE(mic->findChild<QLabel*>(QStringLiteral("permissionsWhy")));
    EXPECT_TRUE(notify->findChild<QWidget*>(QStringLiteral("permissionsDenied")));
    EXPECT_EQ(button(notify, "permissionsRequest")->text(), QStringLiteral("Open Settings"));

    // A desktop without a notifications page: the denied row offers nothing to open.
    PermissionsCard::System bare = PermissionsRig::quietSystem();
    bare.canOpenSettings = [](SettingsPage page) { return page != SettingsPage::notifications; };
    auto withoutPage = rig.card(bare);
    QWidget* bareNotify = withoutPage->findChild<QWidget*>(QStringLiteral("permissionsStep-notify"));
    ASSERT_TRUE(bareNotify);
    EXPECT_TRUE(bareNotify->findChild<QWidget*>(QStringLiteral("permissionsDenied")));
    EXPECT_FALSE(button(bareNotify, "permissionsRequest"));

    // Allowing the notifications reads them again and redraws the row.
    rig.notifyStatus = Status::Granted;
    rig.permissions.refresh();
    runTask(rig.permissions.whenRefreshed());
    notify = card->findChild<QWidget*>(QStringLiteral("permissionsStep-notify"));
    ASSERT_TRUE(notify);
    EXPECT_EQ(labelText(notify, "permissionsAllowed"), QStringLiteral("Allowed"));
}

// On the desktop itself: a denied permission's button starts the desktop's settings program on its
// page (a stand-in on PATH records what it was given); where no page opens there is no button.
TEST(PermissionsCard, ADeniedPermissionsButtonOpensTheDesktopsOwnPage) {
    ProgramStub stub({QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings")});
    ASSERT_TRUE(stub.isValid());
    PermissionsRig rig(Status::Denied, Status::Granted, Status::Denied);
    rig.permissions.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    PermissionsCard::System system = PermissionsRig::quietSystem();
    system.canOpenSettings = PermissionsCard::System::desktop().canOpenSettings;
    const struct {
        const char* desktop;
        const char* step;
        const char* program;
        const char* page;
    } rows[] = {
        {"GNOME", "mic", "gnome-control-center", "microphone"},
        {"ubuntu:GNOME", "notify", "gnome-control-center", "notifications"},
        {"KDE", "mic", "systemsettings", "kcm_pulseaudio"},
        {"KDE", "notify", "systemsettings", "kcm_notifications"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.desktop) + " " + row.step);
        stub.forget();
        stub.setDesktop(row.desktop);
        auto card = rig.card(system);
        QWidget* step = card->findChild<QWidget*>(QStringLiteral("permissionsStep-") + QLatin1String(row.step));
        ASSERT_TRUE(step);
        QAbstractButton* open = button(step, "permissionsRequest");
        ASSERT_TRUE(open);
        EXPECT_EQ(open->text(), QStringLiteral("Open Settings"));
        open->click();
        EXPECT_EQ(stub.waitForArguments(QString::fromLatin1(row.program)), QStringList{QString::fromLatin1(row.page)});
    }

    // Another desktop: neither denied row offers a button.
    stub.setDesktop("XFCE");
    auto card = rig.card(system);
    for (const char* step : {"mic", "notify"}) {
        QWidget* row = card->findChild<QWidget*>(QStringLiteral("permissionsStep-") + QLatin1String(step));
        ASSERT_TRUE(row) << step;
        EXPECT_TRUE(row->findChild<QWidget*>(QStringLiteral("permissionsDenied"))) << step;
        EXPECT_FALSE(button(row, "permissionsRequest")) << step;
    }
}

TEST(PermissionsCard, ScreenRequestEmphasisesAtOnceAndTheResetWaitsForALaterRun) {
    PermissionsCard::forgetRunForTesting();
    PermissionsRig rig(Status::Granted, Status::NotDetermined, Status::Granted);
    // Nothing grants it on request here; the controls must switch before any state is published.
    rig.permissions.readScreenRecording = [] { return Status::NotDetermined; };
    auto card = rig.card();
    EXPECT_FALSE(card->screenEmphasised());
    EXPECT_FALSE(button(card.get(), "permissionsRelaunch"));
    ASSERT_TRUE(button(card.get(), "permissionsScreenSettings"));
    button(card.get(), "permissionsScreenSettings")->click();
    EXPECT_TRUE(card->screenRequested());
    ASSERT_TRUE(button(card.get(), "permissionsRelaunch"));
    EXPECT_TRUE(button(card.get(), "permissionsScreenSettings"));
    EXPECT_EQ(rig.defaults->boolean(PermissionsCard::kScreenAskedKey), true);
    EXPECT_FALSE(button(card.get(), "permissionsReset")) << "not in the run that asked";

    button(card.get(), "permissionsRelaunch")->click();
    EXPECT_EQ(rig.relaunches, 1);
    EXPECT_EQ(rig.defaults->boolean(Permissions::kResumeSetupKey), true);

    // A later run, still not granted: the reset is offered.
    PermissionsCard::forgetRunForTesting();
    auto later = rig.card();
    EXPECT_TRUE(button(later.get(), "permissionsReset"));

    // Where nothing can grant it, the row keeps its plain form.
    PermissionsCard::forgetRunForTesting();
    PermissionsCard::System wayland = PermissionsRig::quietSystem();
    wayland.screenGrantable = false;
    auto fixed = rig.card(wayland);
    button(fixed.get(), "permissionsScreenSettings")->click();
    EXPECT_FALSE(button(fixed.get(), "permissionsRelaunch"));
    EXPECT_FALSE(button(fixed.get(), "permissionsReset"));
    // ... and without a settings page for it there is no button at all.
    PermissionsCard::forgetRunForTesting();
    wayland.canOpenSettings = [](SettingsPage) { return false; };
    auto pageless = rig.card(wayland);
    EXPECT_FALSE(button(pageless.get(), "permissionsScreenSettings"));

    // Shown while granted, the card forgets the request, so no later run offers the reset.
    rig.screenStatus = Status::Granted;
    rig.permissions.readScreenRecording = [] { return Status::Granted; };
    rig.permissions.refresh();
    auto granted = rig.card();
    EXPECT_FALSE(rig.defaults->contains(PermissionsCard::kScreenAskedKey));
}

TEST(PermissionsCard, ADeniedScreenRowBlamesASettingOnlyWhereOneCouldGrantIt) {
    PermissionsRig rig(Status::Granted, Status::Denied, Status::Granted);
    for (const bool grantable : {true, false}) {
        PermissionsCard::forgetRunForTesting();
        PermissionsCard::System system = PermissionsRig::quietSystem();
        system.screenGrantable = grantable;
        system.canOpenSettings = [](SettingsPage) { return false; };
        auto card = rig.card(system);
        QWidget* row = card->findChild<QWidget*>(QStringLiteral("permissionsStep-screen"));
        ASSERT_TRUE(row);
        EXPECT_EQ(bool(row->findChild<QWidget*>(QStringLiteral("permissionsDenied"))), grantable);
        EXPECT_EQ(bool(row->findChild<QWidget*>(QStringLiteral("permissionsScreenNote"))), grantable);
        QWidget* session = row->findChild<QWidget*>(QStringLiteral("permissionsSessionDenies"));
        EXPECT_EQ(bool(session), !grantable);
        if (session) {
            QStringList texts;
            for (QLabel* label : session->findChildren<QLabel*>()) texts << label->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("Screen context and meeting video need an X11 session."))) << texts.join('|').toStdString();
        }
    }
    // A denied screen no longer keeps a capture from starting.
    EXPECT_TRUE(rig.permissions.captureReady());
}

// Where a pick in the desktop's sharing dialog grants screen recording (Wayland), the row says what
// the pick is for and its button opens the dialog: a cancelled pick leaves the row, an allowed one
// turns it to allowed. No reopen or reset is offered for it.
TEST(PermissionsCard, AScreenPickedInTheDesktopsDialogGrantsTheScreenRow) {
    PermissionsCard::forgetRunForTesting();
    PermissionsRig rig(Status::Granted, Status::NotDetermined, Status::Granted);
    std::vector<Permissions::ScreenPick> answers{Permissions::ScreenPick::cancelled, Permissions::ScreenPick::allowed};
    int asked = 0;
    rig.permissions.pickScreen = [&]() -> QCoro::Task<Permissions::ScreenPick> { co_return answers.at(asked++); };
    PermissionsCard::System system = PermissionsRig::quietSystem();
    system.screenGrantable = false;
    system.screenPickable = true;
    auto card = rig.card(system);
    const auto row = [&] { return card->findChild<QWidget*>(QStringLiteral("permissionsStep-screen")); };
    ASSERT_TRUE(row());
    QWidget* pick = row()->findChild<QWidget*>(QStringLiteral("permissionsScreenPick"));
    ASSERT_TRUE(pick);
    QStringList texts;
    for (QLabel* label : pick->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral(
        "Screen context and meeting video see the window or screen you pick in your desktop's sharing dialog.")))
        << texts.join('|').toStdString();
    for (const char* absent : {"permissionsScreenSettings", "permissionsRelaunch", "permissionsReset", "permissionsScreenNote",
                               "permissionsSessionDenies"})
        EXPECT_FALSE(row()->findChild<QWidget*>(QString::fromLatin1(absent))) << absent;

    QAbstractButton* choose = button(card.get(), "permissionsScreenChoose");
    ASSERT_TRUE(choose);
    choose->click();
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    flushPosted();
    EXPECT_EQ(rig.permissions.screenRecording(), Status::NotDetermined);
    choose = button(card.get(), "permissionsScreenChoose");
    ASSERT_TRUE(choose);
    choose->click();
    ASSERT_TRUE(waitUntil([&] { return rig.permissions.screenRecording() == Status::Granted; }));
    ASSERT_TRUE(waitUntil([&] { return row() && row()->findChild<QWidget*>(QStringLiteral("permissionsAllowed")); }));
}

TEST(PermissionsCard, LaunchAtLoginWritesTheAutostartEntryAndPutsARefusalBack) {
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    PermissionsRig rig(Status::Granted, Status::Granted, Status::Granted);
    int calls = 0;
    PermissionsCard::System system = PermissionsCard::System::desktop();
    const auto real = system.setLaunchEnabled;
    system.setLaunchEnabled = [&calls, real](bool on) {
        ++calls;
        return real(on);
    };
    auto card = rig.card(system);
    SwitchToggle* toggle = card->launchSwitch();
    EXPECT_FALSE(toggle->isChecked());

    toggle->click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(LoginItem::isEnabled());
    EXPECT_TRUE(QFile::exists(LoginItem::path()));
    toggle->click();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(QFile::exists(LoginItem::path()));

    // A file where the autostart folder belongs: the desktop refuses.
    ASSERT_TRUE(QDir(config.path() + QStringLiteral("/autostart")).removeRecursively());
    QFile blocker(config.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    toggle->click();
    EXPECT_EQ(calls, 3) << "one call for the change, none for the put-back";
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(card->launchRefused());
    EXPECT_TRUE(card->findChild<QWidget*>(QStringLiteral("permissionsRefusal"))->isVisibleTo(card.get()));

    // The next change reaches the system again and, once allowed, hides the refusal.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    toggle->click();
    EXPECT_EQ(calls, 4);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(card->launchRefused());
    EXPECT_FALSE(card->findChild<QWidget*>(QStringLiteral("permissionsRefusal"))->isVisibleTo(card.get()));
    // A card built later starts from the entry.
    EXPECT_TRUE(rig.card(system)->launchAtLogin());

    if (before.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", before);
}

// ---- Focus card

TEST(FocusCard, AsksForTheBriefOncePerEvent) {
    InsightsHarness harness;
    TempDefaults defaults;
    MeetingCompanion companion(*harness.api, *defaults, harness.clock);
    QList<QString> asked;
    std::optional<CalendarEvent> shown = onboardingEvent(QStringLiteral("dev-event-meet"), 600, 1800);
    FocusCard::Actions actions;
    actions.loadPrep = [&](const QString& id, bool generate, bool force) {
        asked << id;
        companion.loadPrep(id, generate, force);
    };
    CalendarService calendar(*harness.api, harness.clock);
    FocusCard* card = FocusCard::bound([&] { return shown; }, calendar, companion, *defaults, [] { return PemmoUser{}; },
                                       [] { return true; }, [] { return true; }, [] { return kOnboardingNow; }, actions);
    std::unique_ptr<FocusCard> owner(card);
    EXPECT_TRUE(asked.isEmpty()) << "nothing before it is on screen";
    card->show();
    ASSERT_TRUE(waitUntil([&] { return !companion.prepLoading() && companion.prepEventId(); }));
    EXPECT_EQ(asked, QList<QString>{"dev-event-meet"});
    EXPECT_TRUE(card->shownLook().briefShown);
    EXPECT_EQ(card->shownLook().briefButton, QStringLiteral("Prepare with Oru"));

    // The companion publishing again (and the stored method changing) asks nothing more.
    Q_EMIT companion.changed();
    defaults->set(CaptureMethods::storageKey, QStringLiteral("notetaker"));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(card->shownLook().notetakerChosen);
    EXPECT_TRUE(harness.dev.waitForRequest(QStringLiteral("GET"), QStringLiteral("/calendar/events/{id}/prep-brief")));

    // Another event: asked once for it, and the earlier event's brief no longer shows.
    shown = onboardingEvent(QStringLiteral("dev-event-teams"), 3600, 1800);
    Q_EMIT calendar.changed();
    Q_EMIT calendar.changed();
    EXPECT_EQ(asked, (QList<QString>{"dev-event-meet", "dev-event-teams"}));
    ASSERT_TRUE(waitUntil([&] { return !companion.prepLoading() && companion.prepEventId() == QStringLiteral("dev-event-teams"); }));
    EXPECT_TRUE(card->shownLook().briefShown);

    // "Prepare with Oru" asks the service to write it.
    ASSERT_TRUE(button(card, "focusBriefButton"));
    button(card, "focusBriefButton")->click();
    EXPECT_EQ(asked.size(), 3);
    EXPECT_TRUE(harness.dev.waitForRequest(QStringLiteral("POST"), QStringLiteral("/calendar/events/{id}/prep-brief")));
}

TEST(FocusCard, PickerChangesTheCaptureAtOnce) {
    TempDefaults defaults;
    FocusCard::Input input;
    input.event = onboardingEvent(QStringLiteral("e1"), 600, 1800);
    input.notetakerAvailable = true;
    input.now = kOnboardingNow;
    QList<CaptureMethod> captured;
    QStringList stored;
    FocusCard::Actions actions;
    actions.onCapture = [&](CaptureMethod method) { captured << method; };
    actions.storeMethod = [&](const QString& raw) { stored << raw; };
    FocusCard card(input, actions);
    card.show();
    EXPECT_FALSE(button(&card, "focusAsk")) << "no ask action, no link";
    button(&card, "focusCapture")->click();
    auto* picker = card.findChild<CaptureMethodPicker*>();
    ASSERT_TRUE(picker);
    picker->segmented()->item(1)->click();
    EXPECT_EQ(stored, QStringList{"notetaker"});
    EXPECT_EQ(labelText(&card, "focusCaption"), QStringLiteral("Joins as a visible participant · let attendees know"));
    button(&card, "focusCapture")->click();
    EXPECT_EQ(captured, (QList<CaptureMethod>{CaptureMethod::mac, CaptureMethod::notetaker}));
}

// ---- Meeting row and today list

TEST(MeetingRow, CopyLinkReplacesTheClipboardAndAnnouncesIt) {
    QList<QString> announced;
    announcer::setScreenReaderActiveForTesting(true);
    announcer::setPosterForTesting([&](QObject*, const QString& text, int) { announced << text; });
    auto* held = new QMimeData;
    held->setText(QStringLiteral("old"));
    held->setHtml(QStringLiteral("<b>old</b>"));
    QGuiApplication::clipboard()->setMimeData(held);

    MeetingRow row({onboardingEvent(QStringLiteral("e1"), 600, 1800, QStringLiteral("https://meet.google.com/abc-defg-hij")),
                    false, false, true, true},
                   {}, kOnboardingNow);
    std::unique_ptr<QMenu> menu(row.makeContextMenu());
    QAction* copy = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Copy link")) copy = action;
    ASSERT_TRUE(copy);
    copy->trigger();
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(now->text(), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_FALSE(now->hasHtml());
    ASSERT_TRUE(waitUntil([&] { return !announced.isEmpty(); }));
    EXPECT_EQ(announced, QList<QString>{"Copied"});
    announcer::setPosterForTesting({});
    announcer::setScreenReaderActiveForTesting(std::nullopt);
}

TEST(MeetingRow, UnderWayTimeIsInTheDangerColour) {
    MeetingRow underWay({onboardingEvent(QStringLiteral("a"), -600, 1800), false, false, true, true}, {}, kOnboardingNow);
    MeetingRow upcoming({onboardingEvent(QStringLiteral("b"), 600, 1800), false, false, true, true}, {}, kOnboardingNow);
    const QColor danger = Color::danger().resolve(&underWay);
    EXPECT_EQ(underWay.timeColour().rgb(), danger.rgb());
    EXPECT_NE(upcoming.timeColour().rgb(), danger.rgb());
    // Time moves on: the upcoming one turns under way without new inputs.
    upcoming.setNow(kOnboardingNow.addSecs(601));
    EXPECT_EQ(upcoming.timeColour().rgb(), danger.rgb());
    EXPECT_TRUE(upcoming.currentLook().isNow);
}

TEST(TodayList, RowsActionsAndRetry) {
    TodayList::Input input;
    input.today = {onboardingEvent(QStringLiteral("over"), -7200, 1800), onboardingEvent(QStringLiteral("a"), 600, 1800),
                   onboardingEvent(QStringLiteral("b"), 1200, 1800), onboardingEvent(QStringLiteral("c"), 2400, 1800),
                   onboardingEvent(QStringLiteral("d"), 3600, 1800)};
    input.canSendNotetaker = true;
    input.now = kOnboardingNow;
    QStringList calls;
    int retries = 0;
    TodayList::Actions actions;
    actions.onListen = [&](const CalendarEvent& e) { calls << QStringLiteral("listen ") + e.eventId; };
    actions.onSendNotetaker = [&](const CalendarEvent& e) { calls << QStringLiteral("notetaker ") + e.eventId; };
    actions.onOpen = [&](const CalendarEvent& e) { calls << QStringLiteral("open ") + e.eventId; };
    actions.onAll = [&] { calls << QStringLiteral("all"); };
    actions.onRetry = [&] { ++retries; };
    TodayList list(input, actions);
    list.show();
    EXPECT_EQ(labelText(&list, "todayCount"), QStringLiteral("5 meetings"));
    ASSERT_EQ(list.rowWidgets().size(), 3);
    EXPECT_EQ(button(&list, "todayAll")->text(), QStringLiteral("All meetings · 5"));
    button(list.rowWidgets()[0], "meetingRowListen")->click();
    button(list.rowWidgets()[1], "meetingRowSendNotetaker")->click();
    button(list.rowWidgets()[2], "meetingRowMain")->click();
    button(&list, "todayAll")->click();
    EXPECT_EQ(calls, (QStringList{"listen a", "notetaker b", "open c", "all"}));

    // An error over the agenda: the card above the rows, its retry disabled while reloading.
    TodayList::Input failing = input;
    failing.lastError = QStringLiteral("offline");
    failing.lastRefreshed = kOnboardingNow.addSecs(-600);
    failing.isLoading = true;
    list.setInput(failing);
    auto* card = list.findChild<CalendarErrorCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->toolTip(), QStringLiteral("offline"));
    EXPECT_FALSE(card->retryButton()->isEnabled());
    EXPECT_EQ(list.rowWidgets().size(), 3);
    failing.isLoading = false;
    list.setInput(failing);
    list.findChild<CalendarErrorCard*>()->retryButton()->click();
    EXPECT_EQ(retries, 1);
}

} // namespace onboarding_cards_test
