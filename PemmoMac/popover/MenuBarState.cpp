#include "popover/MenuBarState.h"

#include "platform/UserDefaults.h"

namespace pemmo {

namespace {
QString stateKey(const char* key) { return QString::fromLatin1(key); }
} // namespace

MenuBarState::MenuBarState(UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    connect(&defaults_, &UserDefaults::valueChanged, this, [this](const QString& key) {
        if (key == stateKey(kInboxModeKey) || key == stateKey(kWelcomeDismissedKey) ||
            key == stateKey(kNotificationsPromptDismissedKey))
            Q_EMIT changed();
    });
}

QString MenuBarState::inboxMode() const {
    return defaults_.string(stateKey(kInboxModeKey)).value_or(stateKey(kInboxModeDefault));
}

void MenuBarState::setInboxMode(const QString& mode) {
    if (mode == inboxMode() && defaults_.contains(stateKey(kInboxModeKey))) return;
    defaults_.set(stateKey(kInboxModeKey), mode);
}

bool MenuBarState::welcomeDismissed() const {
    return defaults_.boolean(stateKey(kWelcomeDismissedKey)).value_or(false);
}

void MenuBarState::setWelcomeDismissed(bool dismissed) {
    defaults_.set(stateKey(kWelcomeDismissedKey), dismissed);
}

bool MenuBarState::notificationsPromptDismissed() const {
    return defaults_.boolean(stateKey(kNotificationsPromptDismissedKey)).value_or(false);
}

void MenuBarState::setNotificationsPromptDismissed(bool dismissed) {
    defaults_.set(stateKey(kNotificationsPromptDismissedKey), dismissed);
}

} // namespace pemmo
