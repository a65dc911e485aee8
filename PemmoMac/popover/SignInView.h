#pragma once
// What the popover shows instead of its signed-in content while the user is not signed in: the
// brand tile, the product's headline, why the user was signed out or why the last attempt failed,
// and the button that starts (or, while the browser is open, cancels) the browser sign-in of the
// sign-in service.
//
// The view observes the sign-in service and redraws on its changed(); it keeps no state of its
// own. Busy is exactly "signing in". Main thread only.
#include <QWidget>
#include <optional>

#include "foundation/AuthService.h"

class QLabel;
class QVBoxLayout;

namespace pemmo {

class SignInView final : public QWidget {
    Q_OBJECT

public:
    // The failure's message while the state is failed, else the sign-out reason when set.
    static std::optional<QString> errorLine(const AuthState& state, const std::optional<QString>& signedOutReason);

    explicit SignInView(AuthService& auth, QWidget* parent = nullptr);

    bool isBusy() const { return busy_; }
    // The error line shown now, if any.
    std::optional<QString> shownError() const { return error_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* lead_ = nullptr;
    void refresh();
    void rebuild();

    AuthService& auth_;
    bool busy_ = false;
    std::optional<QString> error_;
    bool built_ = false;
    QVBoxLayout* actions_ = nullptr;
    QWidget* errorRow_ = nullptr;
};

} // namespace pemmo
