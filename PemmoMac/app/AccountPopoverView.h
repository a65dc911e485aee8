#pragma once
// The popover's content for now: the account and its one action. Signed out, the reason the last
// sign-in failed or ended and a Sign in button (its only control); while the browser sign-in runs,
// a line saying so and Cancel; signed in, the e-mail and Sign out.
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;

namespace pemmo {

class AppState;
class AuthState;
class IconButton;

struct AccountPopoverContent {
    enum class Action { SignIn, CancelSignIn, SignOut };
    QString text;
    QString button;
    Action action = Action::SignIn;
    bool operator==(const AccountPopoverContent&) const = default;
};

AccountPopoverContent accountPopoverContent(const AuthState& state, const std::optional<QString>& signedOutReason,
                                            const QString& email);

class AccountPopoverView final : public QWidget {
    Q_OBJECT

public:
    AccountPopoverView(AppState& app, int height, QWidget* parent = nullptr);

    int builtHeight() const { return height_; }
    QPushButton* button() const { return button_; }
    QLabel* label() const { return label_; }
    // Opens the phone's dial pad; hidden while the workspace cannot phone.
    IconButton* dialerButton() const { return dialerButton_; }

private:
    void refreshContent();
    void refreshDialer();

    AppState& app_;
    int height_;
    QLabel* label_;
    QPushButton* button_;
    IconButton* dialerButton_ = nullptr;
    AccountPopoverContent content_;
};

} // namespace pemmo
