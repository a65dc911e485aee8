#include "ui/PrivacyPane.h"

#include "platform/Log.h"

namespace pemmo {

void PrivacyPane::open(Kind pane) {
    pemmoInfo(logApp) << "no privacy settings page to open for"
                      << Public(pane == Kind::microphone ? QStringLiteral("microphone") : QStringLiteral("camera"));
}

} // namespace pemmo
