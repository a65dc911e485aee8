#include "popover/MenuBarActivityRow.h"

#include <QHBoxLayout>

#include "companion/CompanionActivityStore.h"
#include "popover/MenuBarContext.h"
#include "popover/MenuBarKit.h"
#include "popover/MenuBarRules.h"
#include "foundation/Formatting.h"
#include "foundation/L10n.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "ui/ArmedButton.h"
#include "ui/IconButton.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

MenuBarActivityRow::MenuBarActivityRow(MenuBarContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("activityRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 8);
    row->setSpacing(8);
    title_ = new PopoverLabel(QString(), 13, FontWeight::Regular, Color::textPrimary(), this);
    title_->setObjectName(QStringLiteral("activityTitle"));
    title_->setElides(true);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    time_ = new PopoverLabel(QString(), 13, FontWeight::Regular, Color::textPrimary(), this);
    time_->setFont(Font::brand(13, FontWeight::Regular));
    row->addWidget(title_, 1);
    row->addWidget(time_);

    MenuBarServices& s = context_.services;
    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    pause_ = new IconButton(QStringLiteral("pause.fill"), Color::textPrimary(), std::nullopt, 28, QString(), [this] {
        RecordingCoordinator& recorder = context_.services.recorder;
        recorder.setPaused(!recorder.isPaused());
    }, this);
    pause_->setObjectName(QStringLiteral("pause"));
    cancel_ = new ArmedButton(L10n::string(QStringLiteral("Cancel")), L10n::string(QStringLiteral("Cancel now?")),
                              QStringLiteral("xmark"), L10n::string(QStringLiteral("Cancel notetaker")), 3,
                              [this] { context_.services.recorder.stop(); }, &s.clock, this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    // The panel's visibility is read when the toggle runs, not when it was drawn.
    panel_ = new IconButton(QStringLiteral("eye"), Color::textPrimary(), std::nullopt, 28, QString(), [this] {
        if (context_.services.hud.isVisible()) context_.services.hud.hideForMeeting();
        else call(context_.actions.showMeetingPanel);
    }, this);
    panel_->setObjectName(QStringLiteral("panel"));
    controls->addWidget(pause_);
    controls->addWidget(cancel_);
    controls->addWidget(panel_);
    row->addLayout(controls);
    rebuildEnd(false);

    connect(&s.activity, &CompanionActivityStore::changed, this, &MenuBarActivityRow::refresh);
    connect(&s.recorder, &RecordingCoordinator::changed, this, &MenuBarActivityRow::refresh);
    connect(&s.hud, &HUDController::changed, this, &MenuBarActivityRow::refresh);
    connect(&ViewEnvironment::of(this), &ViewEnvironment::changed, this, &MenuBarActivityRow::refresh);
    refresh();
}

void MenuBarActivityRow::rebuildEnd(bool notetaker) {
    auto* controls = static_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
    if (end_) {
        end_->hide();
        end_->deleteLater();
    }
    endForNotetaker_ = notetaker;
    const MenuBarRules::ActivityControls texts =
        MenuBarRules::activityControls(true, MenuBarRules::PhaseKind::live, notetaker);
    end_ = new ArmedButton(texts.endTitle, texts.endArmedTitle, QStringLiteral("stop.fill"), texts.endHelp, 3,
                           [this] { context_.services.recorder.stop(); }, &context_.services.clock, this);
    end_->setObjectName(QStringLiteral("end"));
    controls->insertWidget(1, end_);
}

void MenuBarActivityRow::refresh() {
    MenuBarServices& s = context_.services;
    const std::optional<CompanionActivity>& activity = s.activity.current();
    setVisible(activity.has_value());
    if (!activity) return;
    if (!symbol_ || symbolName_ != activity->symbol) {
        delete symbol_;
        symbolName_ = activity->symbol;
        symbol_ = new SymbolIcon(activity->symbol, 14, FontWeight::Medium, this);
        static_cast<QHBoxLayout*>(layout())->insertWidget(0, symbol_);
    }
    const bool warning = activity->phase == CompanionActivity::Phase::Warning;
    symbol_->setForeground(warning ? Color::warning() : Color::themeAccent());
    title_->setText(activity->title);
    time_->setVisible(activity->seconds.has_value());
    if (activity->seconds) time_->setText(formatDuration(*activity->seconds));

    const bool notetaker = s.recorder.method() == CaptureMethod::notetaker;
    const MenuBarRules::ActivityControls controls = MenuBarRules::activityControls(
        activity->kind == CompanionActivity::Kind::Meeting, s.recorder.phase().kind(), notetaker);
    if (notetaker != endForNotetaker_) rebuildEnd(notetaker);
    pause_->setVisible(controls.pause);
    pause_->setEnabled(!s.recorder.changingCapture());
    const bool paused = s.recorder.isPaused();
    pause_->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    const QString pauseHelp = L10n::string(paused ? QStringLiteral("Resume capture") : QStringLiteral("Pause audio and screen capture"));
    pause_->setToolTip(pauseHelp);
    KitAccessibility::setName(pause_, pauseHelp);
    end_->setVisible(controls.end);
    cancel_->setVisible(controls.cancel);
    const bool shown = s.hud.isVisible();
    panel_->setSymbol(shown ? QStringLiteral("eye.slash") : QStringLiteral("eye"));
    const QString panelHelp = L10n::string(shown ? QStringLiteral("Hide panel") : QStringLiteral("Show panel"));
    panel_->setToolTip(panelHelp);
    KitAccessibility::setName(panel_, panelHelp);
}

} // namespace pemmo
