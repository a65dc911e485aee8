// The cards of the General and Appearance tabs.
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>

#include "foundation/AuthService.h"
#include "foundation/Environment.h"
#include "foundation/L10n.h"
#include "foundation/LanguagePreferences.h"
#include "foundation/LanguageService.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsView.h"
#include "settings/blocks/SettingsBlocks.h"
#include "settings/blocks/SettingsRows.h"
#include "shell/AppearancePreferences.h"
#include "shell/HotKeys.h"
#include "ui/KitAccessibility.h"
#include "ui/PanelLayout.h"
#include "ui/PemmoButton.h"
#include "ui/ReadingPreferences.h"
#include "workspace/WorkspaceGlass.h"

namespace pemmo {

namespace {

QString tr10n(const char* key) {
    return L10n::string(QString::fromUtf8(key));
}

// A compact soft button without tint, at its natural width.
PemmoButton* softButton(const QString& text, std::function<void()> action) {
    auto* button = new PemmoButton(std::move(action), text);
    PemmoSoftButtonStyle style;
    style.compact = true;
    button->setButtonStyle(style);
    KitAccessibility::setName(button, text);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

AdaptiveColor warningTint() {
    return Color::warning();
}

} // namespace

// ---- General

QWidget* SettingsView::accountCard() {
    auto* card = new SettingsCard(tr10n("Account (user)"));
    const std::optional<QString> email = context_.signedInEmail ? context_.signedInEmail() : std::nullopt;
    if (email) {
        card->addWidget(new SettingsValueRow(tr10n("Signed in as"), *email, false));
        // Shown as written.
        auto* signOut = softButton(L10n::string(QStringLiteral("Sign out")), [this] {
            if (context_.confirmSignOut) context_.confirmSignOut();
        });
        signOut->setObjectName(QStringLiteral("signOut"));
        card->addWidget(signOut);
    }
    return card;
}

QWidget* SettingsView::languageCard() {
    auto* card = new SettingsCard(tr10n("Language"));
    const QString code = context_.languages ? context_.languages->preferences().uiLanguage : L10n::language();
    card->addWidget(new SettingsValueRow(tr10n("Interface"), PemmoLanguages::label(code), false));
    card->addWidget(new SettingsNote(tr10n("Pemmo for Mac follows the interface language saved on your account; dates and times follow this Mac.")));
    auto* button = softButton(L10n::string(QStringLiteral("Account language settings…")), [this] {
        if (context_.openPage) context_.openPage(QStringLiteral("/settings"), {{QStringLiteral("tab"), QStringLiteral("account")}});
    });
    button->setObjectName(QStringLiteral("accountLanguage"));
    card->addWidget(button);
    return card;
}

QWidget* SettingsView::shortcutCard() {
    auto* card = new SettingsCard(tr10n("Ask Oru anywhere"));
    UserDefaults* defaults = context_.defaults;
    CompanionShortcut* shortcut = context_.shortcut;
    Binding<QString> choice{
        [shortcut, defaults] {
            if (shortcut) return shortcut->choice();
            return defaults->string(QString::fromLatin1(CompanionShortcut::kChoiceKey)).value_or(QString::fromLatin1(CompanionShortcut::kDefaultChoice));
        },
        [shortcut, defaults](const QString& value) {
            if (shortcut) shortcut->setChoice(value);
            else defaults->set(QString::fromLatin1(CompanionShortcut::kChoiceKey), value);
        }};
    const std::vector<QString> options{QStringLiteral("controlOptionV"), QStringLiteral("optionSpace"), QStringLiteral("commandShift"),
                                       QStringLiteral("commandOption"), QStringLiteral("off")};
    // The choice in use is named by the keys the desktop assigned to it, where it assigned others.
    auto* picker = new SettingsChoice<QString>(tr10n("Keyboard shortcut"), options, choice, true, [shortcut](const QString& value) {
        if (value == QLatin1String("off")) return tr10n("Off");
        if (shortcut && value == shortcut->choice() && shortcut->isRegistered()) return shortcut->shownLabel();
        return CompanionShortcut::label(value);
    });
    picker->setObjectName(QStringLiteral("shortcutChoice"));
    card->addWidget(picker);
    if (shortcut && !shortcut->error().isEmpty()) {
        auto* error = new SettingsNote(shortcut->error(), std::nullopt, warningTint());
        error->setObjectName(QStringLiteral("shortcutError"));
        card->addWidget(error);
    }
    // The promise holds only where the keys work from any app (through the portal: the desktop
    // bound them); the error above says how to have them otherwise.
    // A Wayland session offers no selected text (no program reads another's selection there).
    if (!shortcut || shortcut->worksFromAnyApp())
        card->addWidget(new SettingsNote(SettingsParts::sessionAllows()
                                             ? tr10n("Opens the Oru bar from any app. Selected text is only read when you choose Use selected text, and only sent with your question.")
                                             : tr10n("Opens the Oru bar from any app.")));
    return card;
}

QWidget* SettingsView::generalCard() {
    auto* card = new SettingsCard(tr10n("General"));
    auto* login = new SettingsToggle(tr10n("Launch Pemmo at login"), Binding<bool>{[this] { return launchAtLogin_; },
                                                                                     [this](const bool& on) { setLaunchAtLogin(on); }});
    login->setObjectName(QStringLiteral("launchAtLogin"));
    card->addWidget(login);
    auto* refused = new SettingsNote(tr10n("macOS did not allow that. Add Pemmo under System Settings › General › Login Items."),
                                     QStringLiteral("exclamationmark.triangle.fill"), warningTint());
    refused->setObjectName(QStringLiteral("launchRefused"));
    refused->setVisible(launchRefused_);
    card->addWidget(refused);

    UserDefaults* defaults = context_.defaults;
    auto* dock = new SettingsToggle(tr10n("Show Pemmo in the Dock while a window is open"),
                                    Binding<bool>{[defaults] { return defaults->boolean(QStringLiteral("pemmo.dock.whileWindowOpen")).value_or(true); },
                                                  [this, defaults](const bool& on) {
                                                      defaults->set(QStringLiteral("pemmo.dock.whileWindowOpen"), on);
                                                      if (context_.updateDockPolicy) context_.updateDockPolicy();
                                                  }});
    dock->setObjectName(QStringLiteral("dockPresence"));
    card->addWidget(dock);
    card->addWidget(new SettingsNote(tr10n("With a window open, Pemmo joins the Dock and ⌘Tab like any app. It goes back to the menu bar when the last window closes.")));
    if (QWidget* note = SettingsParts::sessionNote("On Wayland Pemmo's windows always show in the taskbar.", "dockPresenceSession", {dock}))
        card->addWidget(note);

    if (storedEnvironment() != QLatin1String("production")) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("environmentNotice"));
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(new SettingsNote(tr10n("This Mac is pointed at a development server."), QStringLiteral("exclamationmark.triangle.fill"),
                                           warningTint()));
        auto* production = softButton(tr10n("Use production"), [this] { useProduction(); });
        production->setObjectName(QStringLiteral("useProduction"));
        column->addWidget(production);
        column->addWidget(new SettingsNote(tr10n("Changing environment takes effect after relaunch.")));
        card->addWidget(block);
    }
    card->addWidget(new SettingsValueRow(tr10n("Version"), appVersion(), false));
    auto* updates = softButton(tr10n("Check for updates…"), [this] {
        if (context_.checkForUpdates) context_.checkForUpdates();
    });
    updates->setObjectName(QStringLiteral("checkForUpdates"));
    card->addWidget(updates);
    return card;
}

void SettingsView::setLaunchAtLogin(bool on) {
    if (revertingLaunch_) {
        revertingLaunch_ = false;
        return;
    }
    launchAtLogin_ = on;
    const auto result = context_.setLaunchAtLogin(on);
    if (result) {
        launchRefused_ = false;
    } else {
        launchRefused_ = true;
        revertingLaunch_ = true;
        // The toggle springs back; the change this causes only ends the revert.
        launchAtLogin_ = !on;
        setLaunchAtLogin(!on);
    }
    if (auto* refused = page_ ? page_->findChild<QWidget*>(QStringLiteral("launchRefused")) : nullptr) refused->setVisible(launchRefused_);
    if (auto* toggle = page_ ? page_->findChild<SettingsToggle*>(QStringLiteral("launchAtLogin")) : nullptr) toggle->refresh();
}

void SettingsView::useProduction() {
    context_.defaults->set(QString::fromLatin1(kEnvironmentKey), QStringLiteral("production"));
    rebuildPage(true);
}

// ---- Appearance

QWidget* SettingsView::readingCard() {
    auto* card = new SettingsCard(tr10n("Reading"));
    ReadingPreferences* reading = &reading_;
    using TextSize = ReadingPreferences::TextSize;
    using Density = ReadingPreferences::Density;
    auto* size = new SettingsChoice<TextSize>(
        tr10n("Text size"), {TextSize::Standard, TextSize::Larger, TextSize::Largest},
        Binding<TextSize>{[reading] { return reading->textSize(); }, [reading](const TextSize& value) { reading->setTextSize(value); }}, true,
        [](const TextSize& value) {
            switch (value) {
            case TextSize::Standard: return tr10n("Standard");
            case TextSize::Larger: return tr10n("Larger");
            case TextSize::Largest: return tr10n("Largest");
            }
            return QString();
        });
    size->setObjectName(QStringLiteral("textSize"));
    card->addWidget(size);
    auto* density = new SettingsChoice<Density>(
        tr10n("Density"), {Density::Comfortable, Density::Compact},
        Binding<Density>{[reading] { return reading->density(); }, [reading](const Density& value) { reading->setDensity(value); }}, true,
        [](const Density& value) { return value == Density::Compact ? tr10n("Compact") : tr10n("Comfortable"); });
    density->setObjectName(QStringLiteral("density"));
    card->addWidget(density);
    card->addWidget(SettingsText::label(tr10n("A clearer view of what matters."), 15, FontWeight::Medium, SettingsText::Tone::primary, this));
    card->addWidget(new SettingsNote(tr10n("Text size applies across Pemmo on this Mac. Density changes spacing independently. Your drafts stay in place.")));
    return card;
}

QWidget* SettingsView::appearanceCard() {
    auto* card = new SettingsCard(tr10n("Appearance"));
    AppearancePreferences* appearance = context_.appearance;
    if (appearance) {
        using Mode = AppearancePreferences::Mode;
        auto* mode = new SettingsChoice<Mode>(
            tr10n("Appearance"), {Mode::system, Mode::light, Mode::dark},
            Binding<Mode>{[appearance] { return appearance->mode(); }, [appearance](const Mode& value) { appearance->setMode(value); }}, false,
            [](const Mode& value) {
                switch (value) {
                case Mode::system: return tr10n("System");
                case Mode::light: return tr10n("Light");
                case Mode::dark: return tr10n("Dark");
                }
                return QString();
            });
        mode->setObjectName(QStringLiteral("appearanceMode"));
        card->addWidget(mode);
        auto* match = new SettingsToggle(tr10n("Match appearance in the workspace"),
                                         Binding<bool>{[appearance] { return appearance->matchWorkspace(); },
                                                       [appearance](const bool& on) { appearance->setMatchWorkspace(on); }});
        match->setObjectName(QStringLiteral("matchWorkspace"));
        card->addWidget(match);
    }
    card->addWidget(new SettingsNote(tr10n("System follows your Mac. The workspace can share the same appearance while keeping its own saved preference.")));

    const QDateTime now = context_.clock ? context_.clock->now() : QDateTime::currentDateTimeUtc();
    const int month = now.toLocalTime().date().month();
    const char* seasonal = month == 10 ? "Bats in the menu bar panel" : month == 12 ? "Let it snow in the menu bar panel" : nullptr;
    if (seasonal) {
        UserDefaults* defaults = context_.defaults;
        auto* toggle = new SettingsToggle(tr10n(seasonal), Binding<bool>{[defaults] { return defaults->boolean(QString::fromLatin1(kSeasonalKey)).value_or(false); },
                                                                          [defaults](const bool& on) { defaults->set(QString::fromLatin1(kSeasonalKey), on); }});
        toggle->setObjectName(QStringLiteral("seasonal"));
        card->addWidget(toggle);
    }
    return card;
}

QWidget* SettingsView::windowTransparencyCard() {
    auto* card = new SettingsCard(tr10n("Transparency"));
    WorkspaceGlass* glass = &glass_;
    auto* window = new OpacitySliderRow(tr10n("Pemmo window"),
                                        Binding<double>{[glass] { return glass->opacity(); }, [glass](const double& value) { glass->setOpacity(value); }},
                                        WorkspaceGlass::kMinOpacity);
    window->setObjectName(QStringLiteral("windowOpacity"));
    connect(glass, &WorkspaceGlass::changed, window, &OpacitySliderRow::refresh);
    card->addWidget(window);
    UserDefaults* defaults = context_.defaults;
    auto* oru = new OpacitySliderRow(tr10n("Oru bar"),
                                     Binding<double>{[defaults] { return defaults->number(QString::fromLatin1(kOruOpacityKey)).value_or(kDefaultOruOpacity); },
                                                     [defaults](const double& value) { defaults->set(QString::fromLatin1(kOruOpacityKey), value); }},
                                     0.2);
    oru->setObjectName(QStringLiteral("oruOpacity"));
    card->addWidget(oru);
    if (QWidget* note = SettingsParts::sessionNote(SettingsParts::kSolidOnWayland, "transparencySession", {window, oru})) card->addWidget(note);
    card->addWidget(new SettingsNote(tr10n("Below 100% the desktop shows through. The Pemmo window blurs what is behind it, and text and cards stay solid. Reduce Transparency in macOS makes every surface solid.")));
    QLabel* more = SettingsText::label(tr10n("The window’s More menu also contains opacity controls. The meeting panel has its own setting under Meeting panel."), 12,
                                       FontWeight::Regular, SettingsText::Tone::secondary, this);
    auto* details = new SettingsDetails(tr10n("More about transparency"), more);
    details->setObjectName(QStringLiteral("transparencyDetails"));
    card->addWidget(details);
    return card;
}

QWidget* SettingsView::windowLayoutCard() {
    auto* card = new SettingsCard(tr10n("Window layout"));
    auto* size = new PanelSizeChoice(tr10n("Oru bar"), PanelLayout::Surface::Oru, layout_);
    size->setObjectName(QStringLiteral("oruSize"));
    card->addWidget(size);
    card->addWidget(new SettingsNote(tr10n("Use the expand button or drag the bottom-right corner. Each window remembers its size.")));
    return card;
}

} // namespace pemmo
