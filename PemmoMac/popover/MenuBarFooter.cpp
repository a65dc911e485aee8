#include "popover/MenuBarFooter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

#include "companion/WorkspaceCompanion.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarKit.h"
#include "popover/MenuBarRules.h"
#include "foundation/L10n.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/UserChatClient.h"
#include "platform/Clock.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/PemmoButton.h"
#include "ui/SymbolIcon.h"
#include "ui/Theme.h"
#include "ui/ViewEnvironment.h"
#include "ui/LiteralText.h"

namespace pemmo {

MenuBarFooter::MenuBarFooter(MenuBarContext& context, Actions actions, QWidget* parent)
    : QWidget(parent), context_(context), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("footer"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 8, 4);
    row->setSpacing(8);
    warning_ = new SymbolIcon(QStringLiteral("wifi.exclamationmark"), 11, FontWeight::Regular, this);
    status_ = new PopoverLabel(QString(), 11, FontWeight::Regular, Color::labelSecondary(), this);
    status_->setObjectName(QStringLiteral("statusLine"));
    // One line beside the buttons: a text longer than the room left ends with an ellipsis.
    status_->setElides(true);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(warning_);
    row->addWidget(status_, 1);
    // Without a status line the buttons keep to the right.
    row->addStretch(0);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    const AdaptiveColor secondary = Color::labelSecondary();
    MenuBarActions& a = context_.actions;
    dialer_ = new IconButton(QStringLiteral("phone"), secondary, std::nullopt, 28, L10n::string(QStringLiteral("Open the dialer")),
                             [&a] { call(a.openPhone, QString(), std::optional<QString>(), MenuBarActions::Context{}); }, this);
    dialer_->setObjectName(QStringLiteral("dialer"));
    meet_ = new IconButton(QStringLiteral("video"), secondary, std::nullopt, 28,
                           L10n::string(QStringLiteral("Pemmo Meet: start or join a video meeting")), [&a] { call(a.openMeet); }, this);
    meet_->setObjectName(QStringLiteral("meet"));
    window_ = new IconButton(QStringLiteral("macwindow"), secondary, std::nullopt, 28, QString(), [this] { openWindowLink(); }, this);
    window_->setObjectName(QStringLiteral("window"));
    settings_ = new IconButton(QStringLiteral("gearshape"), secondary, std::nullopt, 28, L10n::string(QStringLiteral("Settings")),
                               [&a] { call(a.openSettings, std::optional<QString>()); }, this);
    settings_->setObjectName(QStringLiteral("settings"));
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("moreMenu"));
    connect(menu_, &QMenu::aboutToShow, this, &MenuBarFooter::rebuildMoreMenu);
    auto* moreIcon = new SymbolIcon(QStringLiteral("ellipsis.circle"), 13, FontWeight::Medium);
    moreIcon->setFixedSize(28, 28);
    more_ = new PemmoButton([this] { menu_->popup(more_->mapToGlobal(QPoint(0, more_->height()))); }, moreIcon, this);
    more_->setObjectName(QStringLiteral("more"));
    more_->setToolTip(L10n::string(QStringLiteral("More")));
    KitAccessibility::setName(more_, L10n::string(QStringLiteral("More")));
    more_->setFixedSize(28, 28);
    buttons->addWidget(dialer_);
    buttons->addWidget(meet_);
    buttons->addWidget(window_);
    buttons->addWidget(settings_);
    buttons->addWidget(more_);
    row->addLayout(buttons);
    rebuildMoreMenu();

    MenuBarServices& s = context_.services;
    connect(&s.workspace, &WorkspaceCompanion::changed, this, &MenuBarFooter::refreshIfShown);
    connect(&s.pulse, &PulseService::changed, this, &MenuBarFooter::refreshIfShown);
    connect(&s.tasks, &TaskService::changed, this, &MenuBarFooter::refreshIfShown);
    connect(&s.chat, &UserChatClient::changed, this, &MenuBarFooter::refreshIfShown);
    connect(&s.calendar, &CalendarService::changed, this, &MenuBarFooter::refreshIfShown);
    connect(&s.recorder, &RecordingCoordinator::changed, this, &MenuBarFooter::refreshIfShown);
    QList<QObject*> sources = a.otherSources;
    sources << a.stateSource << a.routingSource;
    for (QObject* source : std::as_const(sources))
        if (source) connect(source, SIGNAL(changed()), this, SLOT(refreshIfShown()));
    refresh();
}

void MenuBarFooter::refreshIfShown() {
    if (!deferred_.deferWhileHidden()) refresh();
}

void MenuBarFooter::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    deferred_.shown(); // after the refresh, which owes nothing any more
}

void MenuBarFooter::refresh() {
    deferred_.begin();
    MenuBarServices& s = context_.services;
    MenuBarActions& a = context_.actions;
    MenuBarRules::StatusInputs in;
    in.tab = s.workspace.tab();
    in.pulseRefreshing = s.pulse.busy().contains(QStringLiteral("refresh"));
    in.pulseLastRefreshAt = s.pulse.lastRefreshAt();
    in.tasksLoading = s.tasks.isLoading();
    in.tasksLoaded = s.tasks.hasLoaded();
    in.tasksError = s.tasks.listError();
    in.tasksLastRefreshed = s.tasks.lastRefreshed();
    in.chatConnected = s.chat.isConnected();
    in.calendarError = s.calendar.lastError();
    in.calendarLastRefreshed = s.calendar.lastRefreshed();
    in.now = s.clock.now();
    const std::optional<MenuBarRules::StatusLine> line = MenuBarRules::statusLine(in);
    status_->setVisible(line.has_value());
    warning_->setVisible(line && line->warning);
    if (line) {
        status_->setText(line->text);
        status_->setColor(line->warning ? Color::warning() : Color::labelSecondary());
        warning_->setForeground(Color::warning());
    }

    dialer_->setVisible(call(a.dialerAvailable));
    const bool onCall = call(a.callActive);
    dialer_->setSymbol(onCall ? QStringLiteral("phone.fill") : QStringLiteral("phone"));
    dialer_->setTint(onCall ? Color::callGreen() : Color::labelSecondary());
    const bool inMeet = call(a.meetActive);
    meet_->setSymbol(inMeet ? QStringLiteral("video.fill") : QStringLiteral("video"));
    meet_->setTint(inMeet ? Color::themeAccent() : Color::labelSecondary());
    const QString windowTitle = MenuBarRules::windowLink(in.tab, s.recorder.phase().kind()).title;
    window_->setToolTip(windowTitle);
    KitAccessibility::setName(window_, windowTitle);
}

void MenuBarFooter::openWindowLink() {
    const MenuBarRules::WindowLink link =
        MenuBarRules::windowLink(context_.services.workspace.tab(), context_.services.recorder.phase().kind());
    if (link.page) call(context_.actions.openPage, *link.page, MenuBarActions::Context{});
    else call(context_.actions.openMainWindow);
}

void MenuBarFooter::rebuildMoreMenu() {
    menu_->clear();
    for (const MenuBarRules::MoreItem item : MenuBarRules::moreItems(context_.services.recorder.phase().kind())) {
        using Item = MenuBarRules::MoreItem;
        if (item == Item::Divider) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(literalText(MenuBarRules::moreItemTitle(item)));
        connect(action, &QAction::triggered, this, [this, item] {
            MenuBarActions& a = context_.actions;
            switch (item) {
            case Item::QuickRecording:
                if (actions_.startQuickRecording) actions_.startQuickRecording();
                break;
            case Item::SampleTour:
                if (actions_.startTour) actions_.startTour();
                break;
            case Item::OpenInBrowser:
                if (a.appBase) call(a.openInBrowser, a.appBase());
                break;
            case Item::SignOut:
                call(a.signOut);
                break;
            case Item::Quit:
                call(a.quit);
                break;
            case Item::Divider:
                break;
            }
        });
    }
}

void MenuBarFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const ViewEnvironment& environment = ViewEnvironment::of(this);
    p.fillRect(rect(), popoverBackground(ThemePalette::current().primaryHex, environment.isDark()));
    p.fillRect(QRect(0, 0, width(), 1), Color::tintedPanel(environment).resolve(environment));
}

} // namespace pemmo
