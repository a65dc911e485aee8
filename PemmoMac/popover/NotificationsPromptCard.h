#pragma once
// The status area's small card that asks to let Pemmo post notifications, which the reminders
// before meetings and the prompts when one starts depend on. One button asks the desktop (or,
// once the user refused, points to its settings), a link opens the application's own
// notification settings, and the close button hides the prompt for good.
//
// When its controls do not fit side by side, they stack, leading aligned. The card follows the
// notification status it is given (setStatus, or the Permissions it watches); whether it shows at
// all is the Meetings column's decision. Main thread only.
#include <QString>
#include <functional>

#include "popover/PopoverCardSurface.h"
#include "shell/Permissions.h"

class QBoxLayout;
class QLabel;

namespace pemmo {

class IconButton;
class PemmoButton;
class SymbolIcon;

class NotificationsPromptCard final : public PopoverCardSurface {
    Q_OBJECT

public:
    // `onDismiss` empty: no close button.
    NotificationsPromptCard(Permissions::Status status, std::function<void()> onRequest,
                            std::function<void()> onOpenSettings, std::function<void()> onDismiss,
                            QWidget* parent = nullptr);
    // Follows `permissions`; the request asks it for notifications.
    NotificationsPromptCard(Permissions& permissions, std::function<void()> onOpenSettings,
                            std::function<void()> onDismiss, QWidget* parent = nullptr);

    Permissions::Status status() const { return status_; }
    void setStatus(Permissions::Status status);

    // What is shown, for checks.
    QString messageText() const;
    PemmoButton* requestButton() const { return request_; }
    PemmoButton* settingsButton() const { return settings_; }
    IconButton* dismissButton() const { return dismiss_; }
    // The controls stand under each other.
    bool controlsStacked() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyStatus();
    void restyle();
    void fitControls();

    Permissions::Status status_;
    SymbolIcon* bell_ = nullptr;
    QWidget* texts_ = nullptr;
    QLabel* message_ = nullptr;
    QBoxLayout* controls_ = nullptr;
    PemmoButton* request_ = nullptr;
    PemmoButton* settings_ = nullptr;
    IconButton* dismiss_ = nullptr;
};

} // namespace pemmo
