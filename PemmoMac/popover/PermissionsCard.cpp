#include "popover/PermissionsCard.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "popover/OnboardingKit.h"
#include "foundation/L10n.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "platform/LoginItem.h"
#include "platform/SettingsPages.h"
#include "platform/UserDefaults.h"
#include "platform/x11/ShareableContent.h"
#include "shell/Permissions.h"
#include "ui/AccentButton.h"
#include "ui/FlowLayout.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/PemmoButton.h"
#include "ui/SwitchToggle.h"

namespace pemmo {

namespace {

// The flag as this run first read it; kept for the rest of the run.
std::optional<bool>& screenAskedOfRun() {
    static std::optional<bool> value;
    return value;
}

QString statusKey(Permissions::Status status) {
    return QString::number(int(status));
}

} // namespace

PermissionsCard::System PermissionsCard::System::desktop() {
    System system;
    system.launchEnabled = [] { return LoginItem::isEnabled(); };
    system.setLaunchEnabled = [](bool on) { return LoginItem::setEnabled(on, QCoreApplication::applicationFilePath()); };
    system.screenGrantable = !ShareableContent::isWaylandSession();
    system.screenPickable = ShareableContent::isWaylandSession();
    system.canOpenSettings = [](SettingsPage page) { return canOpenSettingsPage(page); };
    return system;
}

std::optional<bool> PermissionsCard::screenAskedThisRun() {
    return screenAskedOfRun();
}

void PermissionsCard::forgetRunForTesting() {
    screenAskedOfRun().reset();
}

PermissionsCard::PermissionsCard(Permissions& permissions, UserDefaults& defaults, bool welcome,
                                 std::function<void()> onDismiss, System system, QWidget* parent)
    : PopoverCardSurface(Kind::Prompt, parent),
      permissions_(permissions),
      defaults_(defaults),
      welcome_(welcome),
      onDismiss_(std::move(onDismiss)),
      system_(std::move(system)) {
    setObjectName(QStringLiteral("permissionsCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    launchAtLogin_ = system_.launchEnabled && system_.launchEnabled();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(contentMargins(QMargins(12, 12, 12, 12)));
    column->setSpacing(12);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new onboarding::InkSymbol(QStringLiteral("lock.shield"), 14, FontWeight::Semibold, inktext::Ink::accent, this),
                   0, Qt::AlignTop);
    QLabel* title = onboarding::wrappedLabel(welcome_ ? L10n::tr("Welcome to your menu bar companion")
                                              : L10n::tr("Set up listening on this Mac"),
                                     14, FontWeight::Semibold, inktext::Ink::primary, this);
    title->setObjectName(QStringLiteral("permissionsTitle"));
    top->addWidget(title, 1, Qt::AlignTop);
    if (onDismiss_) {
        auto* close = new IconButton(QStringLiteral("xmark"), Color::ink().opacity(0.76), std::nullopt, 28,
                                     welcome_ ? L10n::tr("Don't show again") : L10n::tr("Not now"), onDismiss_, this);
        close->setObjectName(QStringLiteral("permissionsClose"));
        top->addWidget(close, 0, Qt::AlignTop);
    }
    header->addLayout(top);
    header->addWidget(onboarding::wrappedLabel(
        L10n::tr("Allow these so Pemmo can hear your calls and tell you when a meeting starts."), 12,
        FontWeight::Regular, inktext::Ink::secondary, this));
    column->addLayout(header);

    steps_ = new QVBoxLayout;
    steps_->setSpacing(12);
    column->addLayout(steps_);

    // Launch at login.
    auto* launch = new QHBoxLayout;
    launch->setSpacing(10);
    launch->addWidget(new onboarding::InkSymbol(QStringLiteral("power"), 18, FontWeight::Regular, inktext::Ink::secondary, this));
    QLabel* launchText = onboarding::wrappedLabel(L10n::tr("Launch Pemmo at login"), 13, FontWeight::Medium,
                                          inktext::Ink::primary, this);
    KitAccessibility::setName(launchText, QString()); // the switch carries the name
    launch->addWidget(launchText, 1);
    launch->addSpacing(8);
    switch_ = new SwitchToggle(QString(), std::nullopt, this);
    switch_->setObjectName(QStringLiteral("permissionsLaunch"));
    KitAccessibility::setName(switch_, L10n::tr("Launch Pemmo at login"));
    switch_->setChecked(launchAtLogin_);
    connect(switch_, &SwitchToggle::toggled, this, &PermissionsCard::launchChanged);
    launch->addWidget(switch_);
    column->addLayout(launch);

    refusal_ = onboarding::symbolLabel(
        QStringLiteral("exclamationmark.triangle.fill"),
        L10n::tr("macOS did not allow that. Add Pemmo under System Settings › General › Login Items."), 12,
        FontWeight::Regular, inktext::Ink::warning, true, this);
    refusal_->setObjectName(QStringLiteral("permissionsRefusal"));
    refusal_->hide();
    column->addWidget(refusal_);

    connect(&permissions_, &Permissions::changed, this, &PermissionsCard::rebuildSteps);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { inktext::restyle(this); });
    rebuildSteps();
}

void PermissionsCard::showEvent(QShowEvent* event) {
    PopoverCardSurface::showEvent(event);
    // A granted screen recording needs no relaunch: forget that one was asked for.
    if (permissions_.screenRecording() == Permissions::Status::Granted) defaults_.remove(QString::fromLatin1(kScreenAskedKey));
}

bool PermissionsCard::readScreenAsked() {
    std::optional<bool>& value = screenAskedOfRun();
    if (!value) value = defaults_.boolean(QString::fromLatin1(kScreenAskedKey)).value_or(false);
    return *value;
}

bool PermissionsCard::canOpenSettings(SettingsPage page) const {
    return system_.canOpenSettings && system_.canOpenSettings(page);
}

bool PermissionsCard::screenEmphasised() const {
    return system_.screenGrantable && (permissions_.screenRecordingStuck() || screenRequested_);
}

void PermissionsCard::rebuildSteps() {
    // Redraw only when something a row shows changed.
    QString key = QString::number(screenEmphasised());
    for (const Permissions::Step& step : permissions_.steps()) key += step.id + statusKey(step.status) + step.title + step.why;
    if (key == shownSteps_ && steps_->count() > 0) return;
    shownSteps_ = key;
    onboarding::clearSection(steps_);
    for (int i = 0; i < permissions_.steps().size(); ++i) steps_->addWidget(makeStepRow(i));
    inktext::restyle(this);
}

QWidget* PermissionsCard::makeStepRow(int index) {
    const Permissions::Step step = permissions_.steps().at(index);
    const bool granted = step.status == Permissions::Status::Granted;
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("permissionsStep-") + step.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* icon = new onboarding::InkSymbol(granted ? QStringLiteral("checkmark.circle.fill") : step.symbol, 18,
                                           FontWeight::Regular, granted ? inktext::Ink::accent : inktext::Ink::secondary, row);
    icon->setObjectName(QStringLiteral("permissionsIcon"));
    line->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(onboarding::wrappedLabel(step.title, 13, FontWeight::Medium, inktext::Ink::primary, row));
    if (!granted) {
        QLabel* why = onboarding::wrappedLabel(step.why, 12, FontWeight::Regular, inktext::Ink::secondary, row);
        why->setObjectName(QStringLiteral("permissionsWhy"));
        texts->addWidget(why);
        // Where nothing can grant screen recording no setting turned it off: the row says what is
        // missing without it, and the capture itself does not need it.
        const bool sessionDenies = step.id == QLatin1String("screen") && !system_.screenGrantable && !system_.screenPickable;
        if (step.id == QLatin1String("screen") && system_.screenPickable) {
            // Granted by a pick in the desktop's dialog: the row says what the pick is for.
            QWidget* pick = onboarding::symbolLabel(
                QStringLiteral("info.circle"),
                L10n::tr("Screen context and meeting video see the window or screen you pick in your desktop's sharing dialog."),
                12, FontWeight::Regular, inktext::Ink::secondary, true, row);
            pick->setObjectName(QStringLiteral("permissionsScreenPick"));
            texts->addWidget(pick);
        } else if (step.status == Permissions::Status::Denied && sessionDenies) {
            QWidget* off = onboarding::symbolLabel(QStringLiteral("info.circle"),
                                                   L10n::tr("Screen context and meeting video need an X11 session."), 12,
                                                   FontWeight::Regular, inktext::Ink::secondary, true, row);
            off->setObjectName(QStringLiteral("permissionsSessionDenies"));
            texts->addWidget(off);
        } else if (step.status == Permissions::Status::Denied) {
            QWidget* off = onboarding::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                                   L10n::tr("Turned off in System Settings"), 12,
                                                   FontWeight::Regular, inktext::Ink::warning, true, row);
            off->setObjectName(QStringLiteral("permissionsDenied"));
            texts->addWidget(off);
        }
        texts->addSpacing(2);
        if (step.id == QLatin1String("screen")) {
            texts->addWidget(makeScreenControls(row));
        } else if (step.status != Permissions::Status::Denied ||
                   canOpenSettings(step.id == QLatin1String("mic") ? SettingsPage::microphone : SettingsPage::notifications)) {
            // A denied permission is changed in the desktop's settings: without a page to open
            // there is nothing to offer.
            const bool denied = step.status == Permissions::Status::Denied;
            const QString id = step.id;
            PemmoButton* button = onboarding::softButton(
                denied ? L10n::tr("Open System Settings") : L10n::tr("Allow"),
                [this, id] {
                    spawn(this,
                          id == QLatin1String("mic") ? permissions_.requestMicrophone() : permissions_.requestNotifications(),
                          "permission request");
                },
                row);
            button->setObjectName(QStringLiteral("permissionsRequest"));
            auto* holder = new QHBoxLayout;
            holder->addWidget(button);
            holder->addStretch(1);
            texts->addLayout(holder);
        }
    }
    line->addLayout(texts, 1);
    if (granted) {
        QLabel* allowed = onboarding::wrappedLabel(L10n::tr("Allowed"), 11, FontWeight::Regular, inktext::Ink::secondary, row);
        allowed->setObjectName(QStringLiteral("permissionsAllowed"));
        allowed->setWordWrap(false);
        line->addWidget(allowed, 0, Qt::AlignTop);
    }
    return row;
}

QWidget* PermissionsCard::makeScreenControls(QWidget* parent) {
    const bool emphasised = screenEmphasised();
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("permissionsScreenControls"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Only a grant the display server gives takes effect after a reopen.
    if (system_.screenGrantable) {
        QLabel* note = onboarding::wrappedLabel(L10n::tr("macOS applies this after you quit and reopen Pemmo."), 12,
                                                emphasised ? FontWeight::Medium : FontWeight::Regular,
                                                emphasised ? inktext::Ink::primary : inktext::Ink::secondary, box);
        note->setObjectName(QStringLiteral("permissionsScreenNote"));
        column->addWidget(note);
    }

    const auto openSettings = [this] {
        screenRequested_ = true;
        defaults_.set(QString::fromLatin1(kScreenAskedKey), true);
        permissions_.requestScreenRecording();
        // The emphasised form shows at once, whatever the request published.
        rebuildSteps();
    };
    auto* buttons = new QWidget(box);
    auto* flow = new FlowLayout(emphasised ? 8 : 6, buttons);
    flow->setContentsMargins(0, 0, 0, 0);
    if (emphasised) {
        auto* relaunch = new AccentButton(L10n::tr("Relaunch Pemmo"), QStringLiteral("arrow.clockwise"), false, true,
                                          false, false,
                                          [this] {
                                              defaults_.set(QString::fromLatin1(kScreenAskedKey), true);
                                              permissions_.relaunch();
                                          },
                                          buttons);
        relaunch->setObjectName(QStringLiteral("permissionsRelaunch"));
        flow->addWidget(relaunch);
    }
    // The desktop's sharing dialog grants it by a pick: the button opens the dialog.
    if (system_.screenPickable) {
        PemmoButton* pick = onboarding::softButton(L10n::tr("Choose What to Share"),
                                                   [this] { permissions_.requestScreenRecording(); }, buttons);
        pick->setObjectName(QStringLiteral("permissionsScreenChoose"));
        flow->addWidget(pick);
    }
    // Where the display server can grant it the button asks again; elsewhere only a settings page
    // of the desktop's could.
    else if (system_.screenGrantable || canOpenSettings(SettingsPage::screenRecording)) {
        PemmoButton* settings = onboarding::softButton(L10n::tr("Open System Settings"), openSettings, buttons);
        settings->setObjectName(QStringLiteral("permissionsScreenSettings"));
        flow->addWidget(settings);
    }
    column->addWidget(buttons);

    if (system_.screenGrantable && readScreenAsked()) {
        PemmoButton* reset = onboarding::textLink(L10n::tr("Already on in Settings? Reset and reopen Pemmo"), 12,
                                                  FontWeight::Medium, inktext::Ink::accent,
                                                  [this] { permissions_.resetScreenRecording(); }, box);
        reset->setObjectName(QStringLiteral("permissionsReset"));
        reset->setToolTip(L10n::tr(
            "Clears the saved Screen Recording permission so macOS asks again for this version of Pemmo"));
        column->addWidget(reset, 0, Qt::AlignLeft);
    }
    return box;
}

void PermissionsCard::launchChanged(bool on) {
    std::expected<void, QString> done = std::unexpected(QStringLiteral("no login item"));
    if (system_.setLaunchEnabled) done = system_.setLaunchEnabled(on);
    if (done) {
        launchAtLogin_ = on;
        launchRefused_ = false;
    } else {
        pemmoWarning(logApp) << "launch at login was refused:" << done.error();
        launchRefused_ = true;
        launchAtLogin_ = !on;
        // The put-back is the card's own: it must not reach the system as a change of its own.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(launchAtLogin_);
    }
    refusal_->setVisible(launchRefused_);
}

} // namespace pemmo
