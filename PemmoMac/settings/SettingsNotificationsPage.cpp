// The cards of the Notifications tab: the notifications-off warning, which alerts reach the user,
// automatic Do not disturb and the phone dialer's readiness. Also where the page keeps its
// controls in step with the services it shows.
#include <QVBoxLayout>

#include "voice/PushToTalkMonitor.h"
#include "capture/CaptureEngine.h"
#include "meetings/CalendarService.h"
#include "meetings/MeetingDetector.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "notify/AlertPrefs.h"
#include "panelmodel/HUDPrefs.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsPageRules.h"
#include "settings/SettingsView.h"
#include "settings/blocks/SettingsBlocks.h"
#include "shell/HotKeys.h"
#include "ui/PanelLayout.h"

namespace pemmo {

using SettingsParts::text;
namespace Rules = SettingsPageRules;

// ---- Keeping the page in step

void SettingsView::onRefresh(std::function<void()> refresher) {
    // First run when the page is complete (rebuildPage).
    refreshers_.push_back(std::move(refresher));
}

void SettingsView::refreshPage() {
    // A refresher may change what the next one reads (a choice stores its value): run a copy.
    const auto refreshers = refreshers_;
    for (const auto& refresher : refreshers) refresher();
}

void SettingsView::watchServices() {
    outputDevices_ = context_.outputDevices ? context_.outputDevices() : audioOutputDevices();
    const auto watch = [this](QObject* service) {
        if (service) connect(service, SIGNAL(changed()), this, SLOT(refreshPageSlot()));
    };
    watch(context_.calendar);
    watch(context_.detector);
    watch(context_.recorder);
    if (context_.recorder) watch(&context_.recorder->capture());
    watch(&alerts_);
    watch(context_.captureHotKeys);
    watch(context_.pushToTalk);
    watch(context_.phone);
    watch(context_.permissions);
    watch(context_.languages);
    watch(&hud_);
    watch(&layout_);
}

void SettingsView::refreshPageSlot() {
    refreshPage();
}

// ---- Cards

QWidget* SettingsView::notificationsOffCard() {
    auto* card = new SettingsCard(text("Permission"));
    card->addWidget(new SettingsNote(text("Notifications are off for Pemmo. Meeting prompts, reminders and call alerts cannot reach you until they are on."),
                                     QStringLiteral("bell.slash"), Color::warning()));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(notificationsButton());
    layout->addStretch(1);
    card->addWidget(row);
    return card;
}

QWidget* SettingsView::alertsCard() {
    auto* card = new SettingsCard(text("Alerts on this Mac"));
    AlertPrefs* alerts = &alerts_;
    using Level = AlertPrefs::Level;
    auto* level = new SettingsChoice<Level>(
        text("Notify me about"), {Level::All, Level::Important, Level::Off},
        Binding<Level>{[alerts] { return alerts->level(); }, [alerts](const Level& value) { alerts->setLevel(value); }}, true,
        [](const Level& value) {
            switch (value) {
            case Level::All: return text("Everything");
            case Level::Important: return text("Important only");
            case Level::Off: return text("Off");
            }
            return QString();
        });
    level->setObjectName(QStringLiteral("alertLevel"));
    card->addWidget(level);
    card->addWidget(new SettingsNote(text("Mentions, assignments, approvals and calls count as important. Your Pemmo quiet hours and Do not disturb status always apply.")));
    auto* quiet = new SettingsToggle(text("Stay quiet while this Mac is recording"),
                                     Binding<bool>{[alerts] { return alerts->quietWhileRecording(); },
                                                   [alerts](const bool& on) { alerts->setQuietWhileRecording(on); }});
    quiet->setObjectName(QStringLiteral("quietWhileRecording"));
    card->addWidget(quiet);
    auto* ring = new SettingsToggle(text("Ring for Pemmo Meets"), Binding<bool>{[alerts] { return alerts->ringForMeets(); },
                                                                                 [alerts](const bool& on) { alerts->setRingForMeets(on); }});
    ring->setObjectName(QStringLiteral("ringForMeets"));
    card->addWidget(ring);
    onRefresh([level, quiet, ring] {
        level->refresh();
        quiet->refresh();
        ring->refresh();
    });
    return card;
}

QWidget* SettingsView::presenceCard() {
    auto* card = new SettingsCard(text("Presence"));
    AlertPrefs* alerts = &alerts_;
    auto* dnd = new SettingsToggle(text("Set Do not disturb while recording or focusing"),
                                   Binding<bool>{[alerts] { return alerts->autoDoNotDisturb(); },
                                                 [alerts](const bool& on) { alerts->setAutoDoNotDisturb(on); }});
    dnd->setObjectName(QStringLiteral("autoDoNotDisturb"));
    card->addWidget(dnd);
    card->addWidget(new SettingsNote(text("Teammates see you are busy in chat; your previous status comes back when you finish.")));
    onRefresh([dnd] { dnd->refresh(); });
    return card;
}

QWidget* SettingsView::phoneCard() {
    auto* card = new SettingsCard(text("Phone"));
    auto* notSetUp = new SettingsNote(text("Calling is not set up for your workspace. Admins turn it on under Phone & calling in Pemmo."));
    notSetUp->setObjectName(QStringLiteral("callingNotSetUp"));
    card->addWidget(notSetUp);
    auto* ready = new QWidget;
    ready->setObjectName(QStringLiteral("dialerReady"));
    auto* column = new QVBoxLayout(ready);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = new SettingsValueRow(text("Dialer"), QString(), false);
    line->setObjectName(QStringLiteral("dialerLine"));
    column->addWidget(line);
    auto* open = SettingsParts::softButton(text("Open the dialer"), [this] { openDialer(); });
    open->setObjectName(QStringLiteral("openDialer"));
    column->addWidget(open, 0, Qt::AlignLeft);
    card->addWidget(ready);
    card->addWidget(new SettingsNote(text("Phone numbers anywhere on your Mac can open in Pemmo: choose Pemmo in System Settings → Default apps for phone calls. "
                                          "The number waits on the pad until you press Call.")));
    const auto available = context_.phoneAvailable;
    const auto ringsForMe = context_.phoneRingsForMe;
    onRefresh([notSetUp, ready, line, available, ringsForMe] {
        const bool on = available && available();
        notSetUp->setVisible(!on);
        ready->setVisible(on);
        line->valueLabel()->setText(Rules::dialerLine(ringsForMe && ringsForMe()));
    });
    return card;
}

void SettingsView::openDialer() {
    if (context_.openPhone) context_.openPhone();
}

} // namespace pemmo
