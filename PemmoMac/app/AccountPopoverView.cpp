#include "app/AccountPopoverView.h"

#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "phone/PhoneController.h"
#include "ui/IconButton.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "ui/Tokens.h"

namespace pemmo {

AccountPopoverContent accountPopoverContent(const AuthState& state, const std::optional<QString>& signedOutReason,
                                            const QString& email) {
    using Action = AccountPopoverContent::Action;
    switch (state.kind()) {
    case AuthState::Kind::SignedIn:
        return {email, L10n::string(QStringLiteral("Sign out")), Action::SignOut};
    case AuthState::Kind::SigningIn:
        return {L10n::string(QStringLiteral("Finish signing in in your browser…")), L10n::string(QStringLiteral("Cancel")),
                Action::CancelSignIn};
    case AuthState::Kind::Failed:
        return {state.message(), L10n::string(QStringLiteral("Sign in")), Action::SignIn};
    case AuthState::Kind::SignedOut:
        break;
    }
    const QString text = signedOutReason && !signedOutReason->isEmpty()
                             ? *signedOutReason
                             : L10n::string(QStringLiteral("Sign in to Pemmo to capture your meetings."));
    return {text, L10n::string(QStringLiteral("Sign in")), Action::SignIn};
}

AccountPopoverView::AccountPopoverView(AppState& app, int height, QWidget* parent)
    : QWidget(parent), app_(app), height_(height) {
    setObjectName(QStringLiteral("AccountPopoverView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    // The text may be the user's e-mail address or a sign-in failure's detail from the service.
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(Font::brandBody());
    button_ = new QPushButton(this);
    button_->setFont(Font::brand(13, FontWeight::Medium));
    layout->addWidget(label_);
    layout->addWidget(button_);
    layout->addStretch(1);
    // The footer's dialer button: shown while the workspace can phone; filled and green while a
    // call rings or runs.
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    dialerButton_ = new IconButton(QStringLiteral("phone"), Color::ink().opacity(0.76), std::nullopt, 28,
                                   L10n::string(QStringLiteral("Open the dialer")), [this] { app_.routing().openPhone(); }, this);
    dialerButton_->setObjectName(QStringLiteral("dialerButton"));
    footer->addWidget(dialerButton_);
    layout->addLayout(footer);
    if (PhoneController* dialer = app_.dialerIfBuilt()) {
        connect(dialer, &PhoneController::changed, this, &AccountPopoverView::refreshDialer);
        connect(&dialer->engine(), &PhoneEngine::changed, this, &AccountPopoverView::refreshDialer);
    }
    refreshDialer();
    connect(button_, &QPushButton::clicked, this, [this] {
        switch (content_.action) {
        case AccountPopoverContent::Action::SignIn:
            app_.auth().signIn();
            break;
        case AccountPopoverContent::Action::CancelSignIn:
            app_.auth().cancelSignIn();
            break;
        case AccountPopoverContent::Action::SignOut:
            app_.confirmSignOut();
            break;
        }
    });
    connect(&app_.auth(), &AuthService::changed, this, &AccountPopoverView::refreshContent);
    refreshContent();
}

void AccountPopoverView::refreshDialer() {
    PhoneController* dialer = app_.dialerIfBuilt();
    dialerButton_->setVisible(dialer && dialer->available());
    if (!dialer) return;
    const bool live = dialer->engine().call().isActive();
    dialerButton_->setSymbol(live ? QStringLiteral("phone.fill") : QStringLiteral("phone"));
    dialerButton_->setTint(live ? Color::callGreen() : Color::ink().opacity(0.76));
}

void AccountPopoverView::refreshContent() {
    const AuthService& auth = app_.auth();
    const QString email = auth.session() ? auth.session()->user.email : QString();
    content_ = accountPopoverContent(auth.state(), auth.signedOutReason(), email);
    label_->setText(content_.text);
    button_->setText(content_.button);
}

} // namespace pemmo
