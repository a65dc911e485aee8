#pragma once
// The command bar's controller on the development service: a signed-in companion and palette, a
// manual clock for the delayed close, temporary defaults and preferences of its own, and the
// status item's popover as a stand-in that keeps the after-close action.
#include <memory>

#include "palette/CommandPalette.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionUI.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "panelmodel/HUDPrefs.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"
#include "ui/PanelLayout.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {

struct QuickCompanionRig {
    QuickCompanionRig() {
        L10n::setLanguage(QStringLiteral("en"));
        token = dev::AuthModule::of(dev.service())->issueAccessToken();
        Environment environment{QStringLiteral("development"), dev.restBase(), dev.wsBase(), dev.webBase()};
        api = std::make_unique<APIClient>(
            environment, HTTPSession::forService(),
            [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
            []() -> QCoro::Task<bool> { co_return false; });
        companion = std::make_unique<WorkspaceCompanion>(*api, *defaults, clock);
        palette = std::make_unique<CommandPalette>(*api, clock);
        prefs = std::make_unique<HUDPrefs>(*defaults);
        layout = std::make_unique<PanelLayoutPreferences>(*defaults);
        QuickCompanion::Environment env;
        env.prefs = prefs.get();
        env.layout = layout.get();
        env.defaults = defaults.get();
        env.view = &view;
        env.clock = &clock;
        bar = std::make_unique<QuickCompanion>(*companion, *palette, env);
        bar->isSignedIn = [this] { return signedIn; };
        bar->showPopover = [this] { popoverOpened += 1; };
        bar->isPopoverShown = [this] { return popoverShown; };
        bar->closePopover = [this] { popoverShown = false; };
        bar->setPopoverAfterClose = [this](std::function<void()> action) { afterClose = std::move(action); };
        bar->updateCommandDock = [this](const std::optional<QRectF>& frame) { dock = frame; };
        bar->cameraHousing = [this](QScreen*) { return housing; };
    }
    ~QuickCompanionRig() { bar.reset(); }

    // Lets the delayed close of an animated dismissal run.
    void finishFade() { clock.advance(std::chrono::milliseconds(QuickCompanion::kDockedCloseMs + 50)); }

    dev::DevServiceTestHarness dev;
    QString token;
    TempDefaults defaults;
    ManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(10, 0), Qt::UTC)};
    ViewEnvironment view;
    std::unique_ptr<APIClient> api;
    std::unique_ptr<WorkspaceCompanion> companion;
    std::unique_ptr<CommandPalette> palette;
    std::unique_ptr<HUDPrefs> prefs;
    std::unique_ptr<PanelLayoutPreferences> layout;
    std::unique_ptr<QuickCompanion> bar;
    bool signedIn = true;
    bool popoverShown = false;
    int popoverOpened = 0;
    std::function<void()> afterClose;
    std::optional<QRectF> dock;
    std::optional<QRectF> housing; // none: every screen floats
};

} // namespace pemmo::test
