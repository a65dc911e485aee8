#include "ui/PrivacyPane.h"

#include "platform/SettingsPages.h"

namespace pemmo {

namespace {
SettingsPage pageOf(PrivacyPane::Kind pane) {
    return pane == PrivacyPane::Kind::microphone ? SettingsPage::microphone : SettingsPage::camera;
}
} // namespace

bool PrivacyPane::canOpen(Kind pane) { return canOpenSettingsPage(pageOf(pane)); }

void PrivacyPane::open(Kind pane) { openSettingsPage(pageOf(pane)); }

} // namespace pemmo
