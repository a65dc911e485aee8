#include "app/ShellControls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "app/AppState.h"
#include "phone/PhoneController.h"
#include "app/AppRouting.h"
#include "app/AppUpdater.h"
#include "app/RealtimeChannels.h"
#include "notify/NotificationPoster.h"
#include "commandbar/QuickCompanion.h"
#include "shell/AppearancePreferences.h"
#include "workspace/CockpitDestination.h"
#include "workspace/CockpitWindowController.h"
#include "workspace/WorkspaceDestination.h"
#include "app/AccountBinding.h"
#include "app/DockPolicy.h"
#include "shell/HotKeys.h"
#include "app/StatusItemController.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "foundation/LanguageService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "ui/ViewEnvironment.h"
#include "ui/KeyboardWindow.h"
#include "ui/LiteralText.h"

#ifndef PEMMO_HELP_SITE
#define PEMMO_HELP_SITE "https://pemmo.app"
#endif
#ifndef PEMMO_SUPPORT_ADDRESS
#define PEMMO_SUPPORT_ADDRESS "support@pemmo.app"
#endif

namespace pemmo {

ShellControls::ShellControls(AppState& app, GlobalHotKeys& hotKeys, QObject* parent) : QObject(parent), app_(app) {
    appearance_ = std::make_unique<AppearancePreferences>(app_.defaults(), ViewEnvironment::application());
    updater_ = AppUpdater::forApplication(QCoreApplication::applicationVersion());
    if (FeedUpdateChecker* checker = updater_->controller()) {
        QPointer<FeedUpdateChecker> feed(checker);
        updateSchedule_ = std::make_unique<UpdateSchedule>(
            app_.clock(),
            [feed]() -> QCoro::Task<UpdateCheckOutcome> {
                if (!feed) co_return UpdateCheckOutcome{};
                co_return co_await feed->checkForUpdates();
            },
            [this](const UpdateFeedItem& item) { offerUpdate(item); });
        updateSchedule_->start();
    }
    dockPolicy_ = std::make_unique<DockPolicy>(app_.defaults(), app_.clock());
    companionShortcut_ = std::make_unique<CompanionShortcut>(hotKeys, app_.defaults(), app_.clock());
    captureHotKeys_ = std::make_unique<CaptureHotKeys>(hotKeys, app_.defaults(), app_.clock());
    mainMenu_ = std::make_unique<MainMenu>();
    wireHotKeys();
    wireMenus();
}

ShellControls::~ShellControls() = default;

void ShellControls::wireHotKeys() {
    QPointer<AppState> app(&app_);
    companionShortcut_->onOpen = [app] {
        if (app) app->quickCompanion().show(false, false);
    };
    captureHotKeys_->onPause = [app] {
        // setPaused itself ignores a recording that is not live or is changing its capture.
        if (app) app->recording().setPaused(!app->recording().isPaused());
    };
    captureHotKeys_->onBookmark = [app] {
        if (!app) return;
        RecordingCoordinator& recording = app->recording();
        if (recording.phase().kind() != RecordingCoordinator::Phase::Kind::live) return;
        recording.bookmark();
    };
}

MainMenu::Context ShellControls::menuContext() const {
    MainMenu::Context context;
    context.signedIn = app_.auth().state().isSignedIn();
    context.regular = dockPolicy_->policy() == DockPolicy::Policy::regular;
    // The workspace windows come with their own windows; until then none is ever in front.
    context.phoneAvailable = app_.dialerIfBuilt() && app_.dialerIfBuilt()->available();
    // Early menus ask before the workspace window exists.
    CockpitWindowController* workspace = app_.workspaceWindowIfBuilt();
    CockpitWindowController* active = workspace ? &workspace->activeController() : nullptr;
    context.workspaceFrontmost = active && active->window() && active->window()->window() == keyboardWindow();
    context.activePageIsMeet = active && active->pageMeet();
    return context;
}

void ShellControls::wireMenus() {
    mainMenu_->context = [this] { return menuContext(); };
    // The workspace's places a user sees. The student flag comes with the companion's set-up;
    // until then everyone sees the places of a non-student.
    mainMenu_->destinations = [this] {
        QList<MainMenu::Destination> offered;
        for (const WorkspaceDestination& destination : WorkspaceDestination::all(false, app_.binding().leadsVisible()))
            offered.append(MainMenu::Destination{destination.id, destination.title});
        return offered;
    };
    connect(&app_.binding(), &AccountBinding::changed, this, [this] {
        const bool leads = app_.binding().leadsVisible();
        if (goMenuLeads_ == leads) return;
        goMenuLeads_ = leads;
        mainMenu_->rebuildGoMenu();
    });
    mainMenu_->onCommand = [this](MainMenu::Command command) { perform(command); };
    mainMenu_->onOpenPage = [this](const QString& path) { app_.routing().openPage(path); };
    mainMenu_->rebuildGoMenu();
    connect(&app_.languages(), &LanguageService::changed, mainMenu_.get(), &MainMenu::languageChanged, Qt::QueuedConnection);
    connect(&app_.auth(), &AuthService::changed, mainMenu_.get(), &MainMenu::refresh);
    connect(dockPolicy_.get(), &DockPolicy::changed, mainMenu_.get(), &MainMenu::refresh);

    dockPolicy_->isSignedIn = [this] { return app_.auth().state().isSignedIn(); };
    dockPolicy_->showPopover = [this] {
        if (StatusItemController* item = app_.statusItem()) item->showPopover();
    };
    dockPolicy_->openMainWindow = [this] { app_.routing().openMainWindow(); };
    app_.routing().hooks.checkForUpdates = [this] { return startUpdateCheck(); };
    dockPolicy_->observeWindows();
}

void ShellControls::perform(MainMenu::Command command) {
    using Command = MainMenu::Command;
    switch (command) {
    case Command::about: {
        // Not modal: a nested event loop would hold up the coroutines waiting on this thread.
        auto* box = new QMessageBox(QMessageBox::NoIcon, L10n::string(QStringLiteral("About Pemmo")),
                                    QStringLiteral("Pemmo %1").arg(QCoreApplication::applicationVersion()), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->show();
        box->raise();
        box->activateWindow();
        break;
    }
    case Command::checkForUpdates: app_.checkForUpdates(); break;
    case Command::settings: app_.routing().openSettings(); break;
    case Command::hide: hideWindows(); break;
    case Command::quit: app_.quit(); break;
    case Command::openWindow: app_.routing().openMainWindow(); break;
    case Command::openPhone: app_.routing().openPhone(); break;
    case Command::openMeet: app_.routing().openMeet(); break;
    case Command::askOru: app_.quickCompanion().show(false, false); break;
    case Command::help: QDesktopServices::openUrl(helpPage()); break;
    case Command::contactSupport: QDesktopServices::openUrl(supportMail()); break;
    // The workspace window's own commands act on its active window.
    case Command::openNewWindow: app_.workspaceWindow().openNewWindow(); break;
    case Command::reload: app_.workspaceWindow().reloadFromMenu(); break;
    case Command::actualSize: app_.workspaceWindow().actualSizeFromMenu(); break;
    case Command::zoomIn: app_.workspaceWindow().zoomInFromMenu(); break;
    case Command::zoomOut: app_.workspaceWindow().zoomOutFromMenu(); break;
    case Command::back: app_.workspaceWindow().goBackFromMenu(); break;
    case Command::forward: app_.workspaceWindow().goForwardFromMenu(); break;
    default:
        pemmoInfo(logApp) << "menu command without a handler:" << Public(int(command));
        break;
    }
}

void ShellControls::hideWindows() {
    // The desktop has no "hide application": the ordinary windows are minimized instead.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (DockPolicy::isOrdinaryWindow(widget) && widget->isVisible()) widget->showMinimized();
    }
}

QUrl ShellControls::helpPage() {
    return webAppAddress(QUrl(QStringLiteral(PEMMO_HELP_SITE)), QStringLiteral("/docs"));
}

QUrl ShellControls::supportMail() {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QStringLiteral(PEMMO_SUPPORT_ADDRESS));
    return url;
}

bool ShellControls::startUpdateCheck() {
    FeedUpdateChecker* checker = updater_->controller();
    if (!checker) return false;
    spawn(this, [](QPointer<ShellControls> self, QPointer<FeedUpdateChecker> checker) -> QCoro::Task<void> {
        const UpdateCheckOutcome outcome = co_await checker->checkForUpdates();
        if (self) self->showUpdateOutcome(outcome);
    }(this, checker), "update check");
    return true;
}

void ShellControls::offerUpdate(const UpdateFeedItem& item) {
    // A click opens the same page the menu's check offers (ApplicationEvents, kind "update").
    NotificationRequest request;
    request.identifier = QStringLiteral("update");
    request.title = L10n::format(L10n::string(QStringLiteral("Pemmo %@ is available.")), {item.version});
    request.body = L10n::string(QStringLiteral("Open Download Page"));
    request.userInfo.insert(QStringLiteral("kind"), QStringLiteral("update"));
    request.userInfo.insert(QStringLiteral("page"), item.page.toString());
    app_.realtime().poster().post(request.identifier, request);
}

void ShellControls::showUpdateOutcome(const UpdateCheckOutcome& outcome) {
    updateOutcomeBox(outcome)->show();
}

QMessageBox* ShellControls::updateOutcomeBox(const UpdateCheckOutcome& outcome) {
    auto* box = new QMessageBox(QMessageBox::Information, L10n::string(QStringLiteral("Check for Updates…")), QString());
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The version and a failure's detail come from the update feed.
    box->setTextFormat(Qt::PlainText);
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::upToDate:
        box->setText(L10n::string(QStringLiteral("Pemmo is up to date.")));
        box->addButton(QMessageBox::Ok);
        break;
    case UpdateCheckOutcome::Kind::available: {
        box->setText(L10n::format(L10n::string(QStringLiteral("Pemmo %@ is available.")), {outcome.item.version}));
        QPushButton* open = box->addButton(literalText(L10n::string(QStringLiteral("Open Download Page"))), QMessageBox::AcceptRole);
        box->addButton(QMessageBox::Cancel);
        const QUrl page = outcome.item.page;
        connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
        break;
    }
    case UpdateCheckOutcome::Kind::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(outcome.message);
        box->addButton(QMessageBox::Ok);
        break;
    }
    return box;
}

} // namespace pemmo
