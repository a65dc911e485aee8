// The cards of the Privacy tab: screen context, screen sharing and the permissions.
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Async.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsPageRules.h"
#include "settings/SettingsView.h"
#include "settings/blocks/SettingsBlocks.h"
#include "ui/KitAccessibility.h"
#include "ui/KitDrawing.h"
#include "ui/SymbolIcon.h"

namespace pemmo {

using SettingsParts::text;
namespace Rules = SettingsPageRules;

QWidget* SettingsView::screenContextCard() {
    auto* card = new SettingsCard(text("Screen context"));
    RecordingCoordinator* recorder = context_.recorder;
    CalendarService* calendar = context_.calendar;
    UserDefaults* defaults = context_.defaults;
    SettingsToggle* glance = nullptr;
    if (recorder) {
        // A locked switch keeps showing the coordinator's value; the lock only disables it.
        glance = new SettingsToggle(text("Let Oru glance at the meeting window"),
                                    Binding<bool>{[recorder] { return recorder->screenContextEnabled(); },
                                                  [recorder](const bool& on) { recorder->setScreenContextEnabled(on); }});
        glance->setObjectName(QStringLiteral("screenContext"));
        card->addWidget(glance);
    }
    const QString blurKey = QString::fromLatin1(kBlurKey);
    const std::vector<SettingsParts::MenuItem> items{{text("Smart — hide camera tiles and moving areas"), QStringLiteral("smart")},
                                                     {text("Full frame"), QStringLiteral("full")}};
    QComboBox* blur = SettingsParts::menuPicker(text("Privacy blur"), items, defaults->string(blurKey).value_or(QStringLiteral("smart")),
                                                [defaults, blurKey](const QString& tag) { defaults->set(blurKey, tag); });
    blur->setObjectName(QStringLiteral("privacyBlur"));
    card->addWidget(new SettingsRow(text("Privacy blur"), true, blur));
    card->addWidget(new SettingsNote(text("Frames are hashed locally and only uploaded when the content settles on something new (slides, a doc, a demo). "
                                          "Never video, never audio.")));
    auto* lock = new SettingsNote(text("Turned off by your workspace admin."), QStringLiteral("lock.fill"), Color::warning());
    lock->setObjectName(QStringLiteral("screenContextLock"));
    card->addWidget(lock);
    onRefresh([glance, blur, lock, recorder, calendar, defaults, blurKey] {
        const bool locked = calendar && Rules::screenContextLocked(calendar->readiness());
        if (glance) {
            glance->refresh();
            glance->control()->setEnabled(!locked);
        }
        SettingsParts::selectTag(blur, defaults->string(blurKey).value_or(QStringLiteral("smart")));
        blur->setEnabled(recorder && recorder->screenContextEnabled());
        lock->setVisible(locked);
    });
    return card;
}

QWidget* SettingsView::screenSharingCard() {
    auto* card = new SettingsCard(text("While you share your screen"));
    // No window can keep itself out of another program's capture on this desktop, so there is no
    // switch that would promise it: the note says the panels show in what is shared.
    auto* shows = new SettingsNote(text("Pemmo asks macOS to leave its panels out of what others see. Some capture tools ignore that request, so check the share preview the first time you present."));
    shows->setObjectName(QStringLiteral("sharedPanelsNote"));
    card->addWidget(shows);
    HUDPrefs* hud = &hud_;
    auto* privateMode = new SettingsToggle(text("Hide private meeting details"),
                                           Binding<bool>{[hud] { return hud->privateMode(); }, [hud](const bool& on) { hud->setPrivateMode(on); }});
    privateMode->setObjectName(QStringLiteral("privateMode"));
    card->addWidget(privateMode);
    onRefresh([privateMode] { privateMode->refresh(); });
    return card;
}

QWidget* SettingsView::permissionRow(const Permissions::Step& step) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("permission-") + step.id);
    row->setMinimumHeight(28);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const bool granted = step.status == Permissions::Status::Granted;
    auto* icon = new SymbolIcon(granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 14, FontWeight::Regular, row);
    icon->setForeground(granted ? Color::success() : Color::labelSecondary());
    icon->setObjectName(QStringLiteral("status"));
    KitAccessibility::setName(icon, granted ? QStringLiteral("granted") : QStringLiteral("not granted"));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(SettingsText::label(step.title, 13, FontWeight::Regular, SettingsText::Tone::primary, this), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    if (const auto title = Rules::permissionButtonTitle(step.status)) {
        const QString id = step.id;
        auto* button = SettingsParts::softButton(*title, [this, id] { grantPermission(id); });
        button->setObjectName(QStringLiteral("grant"));
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* SettingsView::permissionsCard() {
    auto* card = new SettingsCard(text("Permissions"));
    Permissions* permissions = context_.permissions;
    if (!permissions) return card;
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("permissionRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    card->addWidget(rows);
    // A pick in the desktop's sharing dialog that granted nothing says what happened; the row's
    // button asks again.
    auto* pickProblem = new SettingsNote(QString(), QStringLiteral("exclamationmark.triangle.fill"), Color::warning());
    pickProblem->setObjectName(QStringLiteral("screenPickProblem"));
    card->addWidget(pickProblem);
    // On Wayland screen recording is granted by a pick in the desktop's sharing dialog (the row's
    // button opens it): the note says what the pick is for, and no reopen helps.
    if (QWidget* note = SettingsParts::sessionNote(
            "Screen context and meeting video see the window or screen you pick in your desktop's sharing dialog.",
            "screenPermissionSession", {}))
        card->addWidget(note);

    auto* relaunch = new QWidget;
    relaunch->setObjectName(QStringLiteral("relaunchBlock"));
    auto* block = new QVBoxLayout(relaunch);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(10);
    block->addWidget(new SettingsNote(text("macOS applies Screen & System Audio Recording only after Pemmo reopens.")));
    auto* button = SettingsParts::accentButton(text("Relaunch Pemmo"), [permissions] { permissions->relaunch(); });
    button->setObjectName(QStringLiteral("relaunch"));
    block->addWidget(button, 0, Qt::AlignLeft);
    // No permission tool resets a desktop decision here, so there is no reset link.
    card->addWidget(relaunch);

    auto shown = std::make_shared<QList<Permissions::Step>>();
    onRefresh([this, permissions, column, relaunch, shown, pickProblem] {
        const std::optional<QString>& problem = permissions->screenPickProblem();
        pickProblem->setVisible(problem.has_value());
        if (problem && pickProblem->text() != *problem) pickProblem->setText(*problem);
        const QList<Permissions::Step> steps = permissions->steps();
        if (steps != *shown) {
            *shown = steps;
            while (QLayoutItem* item = column->takeAt(0)) {
                if (QWidget* widget = item->widget()) widget->deleteLater();
                delete item;
            }
            for (const Permissions::Step& step : steps) column->addWidget(permissionRow(step));
        }
        relaunch->setVisible(SettingsParts::sessionAllows() &&
                             Rules::showsRelaunch(permissions->screenRecording(), permissions->screenRecordingStuck()));
    });
    return card;
}

void SettingsView::grantPermission(const QString& stepId) {
    Permissions* permissions = context_.permissions;
    if (!permissions) return;
    // The rows follow the statuses the permissions publish once the platform answered.
    if (stepId == QLatin1String("mic")) spawn(permissions, permissions->requestMicrophone(), "microphone request");
    else if (stepId == QLatin1String("screen")) permissions->requestScreenRecording();
    else spawn(permissions, permissions->requestNotifications(), "notification request");
}

} // namespace pemmo
