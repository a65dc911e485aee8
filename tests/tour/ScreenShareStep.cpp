#include "ScreenShareStep.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "../screencast/ScreenCastDesk.h"
#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/SettingsWindow.h"
#include "foundation/L10n.h"
#include "platform/UserDefaults.h"
#include "platform/screencast/ScreenCast.h"
#include "shell/Permissions.h"
#include "support/TestSupport.h"

namespace pemmo::test {

namespace {

// The shown row of `id` in the open Settings window (the card rebuilds its rows as the statuses
// change, so it is looked up afresh each time).
QWidget* permissionRow(AppState& app, const QString& id) {
    SettingsWindow* window = app.routing().settingsWindow();
    if (!window || !window->isVisible()) return nullptr;
    for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("permission-") + id))
        if (row->isVisible()) return row;
    return nullptr;
}

bool rowReadsGranted(QWidget* row) {
    QWidget* status = row ? row->findChild<QWidget*>(QStringLiteral("status")) : nullptr;
    return status && status->accessibleName() == QLatin1String("granted") && !row->findChild<QWidget*>(QStringLiteral("grant"));
}

} // namespace

TourScreenShare::TourScreenShare() {
    UserDefaults::standard().remove(ScreenCast::kRestoreTokenKey);
    desk_ = std::make_unique<ScreenCastDesk>();
}

TourScreenShare::~TourScreenShare() = default;

std::optional<QString> TourScreenShare::grant(AppState& app, const std::function<void(const QString&)>& look) {
    if (!desk_->isRunning()) return desk_->failure();
    app.routing().openSettings(QStringLiteral("privacy"));
    QWidget* row = nullptr;
    if (!waitUntil([&] { return (row = permissionRow(app, QStringLiteral("screen"))) != nullptr; }))
        return QStringLiteral("the Privacy page shows no screen row");
    if (app.permissions().screenRecording() != Permissions::Status::NotDetermined)
        return QStringLiteral("screen recording was not undecided before the pick");
    SettingsWindow* window = app.routing().settingsWindow();
    auto* note = window->findChild<QWidget*>(QStringLiteral("screenPermissionSession"));
    if (!note || !note->isVisible()) return QStringLiteral("the Permissions card has no note on the sharing dialog");
    auto* allow = row->findChild<QAbstractButton*>(QStringLiteral("grant"));
    if (!allow || !allow->isVisible() || allow->text() != L10n::string(QStringLiteral("Allow")))
        return QStringLiteral("the screen row offers no \"Allow\"");
    look(QStringLiteral("share-before"));

    // As a person presses it; the stand-in dialog picks the test screen at once.
    allow = permissionRow(app, QStringLiteral("screen"))->findChild<QAbstractButton*>(QStringLiteral("grant"));
    QTest::mouseClick(allow, Qt::LeftButton, {}, allow->rect().center());
    if (!waitUntil([&] { return app.permissions().screenRecording() == Permissions::Status::Granted; }))
        return QStringLiteral("the pick never granted screen recording");
    if (desk_->portal().dialogsShown != 1)
        return QStringLiteral("the sharing dialog was shown %1 times").arg(desk_->portal().dialogsShown);
    if (!waitUntil([&] { return rowReadsGranted(permissionRow(app, QStringLiteral("screen"))); }))
        return QStringLiteral("the screen row does not read granted");
    look(QStringLiteral("share-after"));
    return std::nullopt;
}

} // namespace pemmo::test
