// The command bar in the application state: made on first use by the assistant shortcut, shown
// only while signed in, and toggled by the shortcut once it has wrapped its handler.
#include <gtest/gtest.h>

#include <QTest>

#include "AppTestSupport.h"
#include "assistant/OruThread.h"
#include "assistant/views/OruActionCard.h"
#include "assistant/views/OruMessageRow.h"
#include "commandbar/QuickCompanionBar.h"
#include "popover/SignInView.h"
#include "foundation/LanguageService.h"
#include "companion/WorkspaceCompanion.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDController.h"
#include "panel/HUDViewModel.h"
#include "tasks/TaskService.h"
#include "ui/PemmoButton.h"
#include "app/AppState.h"
#include "app/ShellControls.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionPanel.h"
#include "companionviews/CompanionPane.h"
#include "app/AppRouting.h"
#include "devservice/DevServiceTestHarness.h"
#include "foundation/L10n.h"
#include "foundation/auth/AuthTestSupport.h"
#include "platform/Clock.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "shell/HotKeys.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

TEST(QuickCompanionWiring, TheShortcutMakesShowsAndTogglesTheBar) {
    L10n::setLanguage(QStringLiteral("en"));
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    CompanionShortcut& shortcut = app->controls().companionShortcut();

    // Signed out: the bar is made but not shown.
    shortcut.onOpen();
    QuickCompanion& bar = app->quickCompanion();
    EXPECT_FALSE(bar.panel() && bar.panel()->isVisible());

    ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
    QCoreApplication::processEvents(); // the shortcut's handler is wrapped on the next turn
    shortcut.onOpen();
    ASSERT_TRUE(bar.panel());
    EXPECT_TRUE(bar.panel()->isVisible());
    EXPECT_TRUE(bar.occupiesDock());
    EXPECT_EQ(&app->quickCompanion(), &bar); // one for the run
    // Its top section holds the sign-in card for a sign-out; its dictation listens in the
    // user's spoken language.
    ASSERT_TRUE(bar.bar());
    EXPECT_TRUE(bar.bar()->findChild<SignInView*>());
    LanguagePreferences spoken = app->languages().preferences();
    spoken.spokenLanguage = QStringLiteral("it-IT");
    app->languages().setPreferences(spoken);
    ASSERT_TRUE(bar.barHooks.spokenLanguage);
    EXPECT_EQ(bar.barHooks.spokenLanguage(), QStringLiteral("it-IT"));

    // Offscreen the shown bar is the active window: the shortcut closes it.
    if (bar.panel()->isActiveWindow()) {
        shortcut.onOpen();
        EXPECT_TRUE(bar.dismissing() || !bar.panel()->isVisible());
    }
    bar.dismiss(false, false);
    app.reset();
}


// An answer proposing a task, as the service sends it, in `thread`.
OruMessage proposingAnswer(const QString& title) {
    OruMessage m;
    m.id = QUuid::createUuid();
    m.role = QStringLiteral("assistant");
    m.text = QStringLiteral("Shall I note it?");
    m.timestamp = QDateTime::currentDateTimeUtc();
    const JSONValue raw = JSONValue::object({{QStringLiteral("type"), QStringLiteral("create_task")},
                                             {QStringLiteral("title"), title}});
    m.actions.push_back(*OruClientAction::parse(raw, QUrl(QStringLiteral("http://127.0.0.1"))));
    return m;
}

// Clicks "Create task" on the card under `root` and waits for the service to store the task.
void createThroughCard(QWidget* root, dev::DevServiceTestHarness& dev, const QString& title) {
    OruActionCard* card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        card = root->findChild<OruActionCard*>();
        return card != nullptr;
    }));
    PemmoButton* create = card->button(QStringLiteral("Create task"));
    ASSERT_TRUE(create && create->isEnabled());
    const qsizetype before = dev->requests(QStringLiteral("POST"), QStringLiteral("/tasks/create")).size();
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    ASSERT_TRUE(test::waitUntil([&] {
        return dev->requests(QStringLiteral("POST"), QStringLiteral("/tasks/create")).size() > before;
    }));
    EXPECT_EQ(dev->requests(QStringLiteral("POST"), QStringLiteral("/tasks/create")).last().json()->toObject()
                  .value(QStringLiteral("title")).toString(),
              title);
    ASSERT_TRUE(test::waitUntil([&] {
        OruActionCard* now = root->findChild<OruActionCard*>();
        return now && now->texts().contains(QStringLiteral("Task created"));
    }));
}

// A task the assistant proposes is created through the application's own conversations: the
// workspace conversation in the command bar, and the meeting conversation with the actions the
// meeting panel hands its rows.
TEST(QuickCompanionWiring, ProposedTasksAreCreatedFromTheApplicationsConversations) {
    L10n::setLanguage(QStringLiteral("en"));
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    ASSERT_TRUE(test::signInThroughBrowser(app->auth()));
    QCoreApplication::processEvents();

    OruThread& workspace = app->workspaceCompanion().thread();
    workspace.load(QStringLiteral("conv-1"), {proposingAnswer(QStringLiteral("Send the deck to Acme"))});
    app->controls().companionShortcut().onOpen();
    QuickCompanion& bar = app->quickCompanion();
    ASSERT_TRUE(bar.bar());
    createThroughCard(bar.bar(), dev, QStringLiteral("Send the deck to Acme"));
    bar.dismiss(false, false);

    OruThread& meeting = app->meetingCompanion().thread();
    const OruMessage answer = proposingAnswer(QStringLiteral("Book the follow-up"));
    meeting.load(std::nullopt, {answer});
    OruThreadActions actions;
    actions.tasks = app->meetingPanelController().viewModel().tasks();
    OruMessageRow row(&meeting, answer, 14, actions, 10);
    row.resize(500, 400);
    row.show();
    createThroughCard(&row, dev, QStringLiteral("Book the follow-up"));
    app.reset();
}

TEST(QuickCompanionWiring, ThePanesLinksLeaveOnlyAsWebOrMailAddresses) {
    dev::DevServiceTestHarness dev;
    test::TempDefaults defaults;
    MemorySecureStore store;
    auto app = std::make_unique<AppState>(test::environmentFor(dev), store, *defaults, Clock::system());
    QStringList opened;
    app->routing().hooks.openInBrowser = [&](const QUrl& url) { opened << url.toString(); };
    app->controls().companionShortcut().onOpen();
    QuickCompanion& bar = app->quickCompanion();
    ASSERT_TRUE(bar.barHooks.companionPane);
    std::unique_ptr<QWidget> pane(bar.barHooks.companionPane(false));
    auto* companion = qobject_cast<CompanionPane*>(pane.get());
    ASSERT_TRUE(companion);
    for (const char* link : {"https://crm.example/deal/1", "mailto:a@example.com", "file:///etc/passwd",
                             "x-scheme://run?cmd=1", "javascript:alert(1)", "smb://host/share"})
        companion->callbacks().openURL(QUrl(QString::fromUtf8(link)));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://crm.example/deal/1"), QStringLiteral("mailto:a@example.com")}));
    pane.reset();
    app.reset();
}

} // namespace
} // namespace pemmo
