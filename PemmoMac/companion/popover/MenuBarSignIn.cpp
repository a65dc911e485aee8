#include <QVBoxLayout>

#include "companion/popover/MenuBarContext.h"
#include "companion/popover/MenuBarKit.h"
#include "companion/popover/MenuBarSlots.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "ui/AccentButton.h"

namespace pemmo {

QWidget* makeSignInContent(MenuBarContext& context, bool busy) {
    AuthService& auth = context.services.auth;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("signIn"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    QString text = L10n::string(QStringLiteral("Sign in to Pemmo to capture your meetings."));
    if (auth.state().kind() == AuthState::Kind::Failed) text = auth.state().message();
    else if (auth.signedOutReason() && !auth.signedOutReason()->isEmpty()) text = *auth.signedOutReason();
    // A failure's detail or a sign-out reason may come from the service: shown as plain text.
    auto* label = new PopoverLabel(text, 13, FontWeight::Regular, Color::textPrimary(), content);
    label->setObjectName(QStringLiteral("signInText"));
    label->setWordWrap(true);
    column->addWidget(label);
    auto* button = new AccentButton(L10n::string(QStringLiteral("Sign in")), std::nullopt, false, false, busy, true,
                                    [&auth] { auth.signIn(); }, content);
    button->setObjectName(QStringLiteral("signInButton"));
    column->addWidget(button);
    return content;
}

} // namespace pemmo
