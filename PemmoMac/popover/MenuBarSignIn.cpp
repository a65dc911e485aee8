#include "popover/MenuBarContext.h"
#include "popover/MenuBarSlots.h"
#include "popover/SignInView.h"

namespace pemmo {

// The sign-in card follows the sign-in service itself: busy exactly while the browser sign-in runs.
QWidget* makeSignInContent(MenuBarContext& context, bool) {
    auto* content = new SignInView(context.services.auth);
    content->setObjectName(QStringLiteral("signIn"));
    return content;
}

} // namespace pemmo
