#include "shell/AppearancePreferences.h"

#include <QList>

#include "platform/UserDefaults.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {

AppearancePreferences::AppearancePreferences(UserDefaults& defaults, ViewEnvironment& environment, QObject* parent)
    : QObject(parent), defaults_(defaults), environment_(environment) {
    matchWorkspace_ = defaults_.boolean(QString::fromLatin1(kMatchWorkspaceKey)).value_or(true);
    mode_ = modeFromRaw(defaults_.string(QString::fromLatin1(kModeKey)));
    apply();
}

QString AppearancePreferences::rawValue(Mode mode) {
    switch (mode) {
    case Mode::light: return QStringLiteral("light");
    case Mode::dark: return QStringLiteral("dark");
    case Mode::system: break;
    }
    return QStringLiteral("system");
}

AppearancePreferences::Mode AppearancePreferences::modeFromRaw(const std::optional<QString>& raw) {
    if (raw == QLatin1String("light")) return Mode::light;
    if (raw == QLatin1String("dark")) return Mode::dark;
    return Mode::system;
}

void AppearancePreferences::setMode(Mode mode) {
    mode_ = mode;
    Q_EMIT changed();
    defaults_.set(QString::fromLatin1(kModeKey), rawValue(mode));
    apply();
}

void AppearancePreferences::setMatchWorkspace(bool match) {
    matchWorkspace_ = match;
    Q_EMIT changed();
    defaults_.set(QString::fromLatin1(kMatchWorkspaceKey), match);
}

void AppearancePreferences::apply() {
    switch (mode_) {
    case Mode::system: environment_.setPreferredAppearance(std::nullopt); break;
    case Mode::light: environment_.setPreferredAppearance(Appearance::Light); break;
    case Mode::dark: environment_.setPreferredAppearance(Appearance::Dark); break;
    }
}

std::optional<QString> AppearancePreferences::resolvedMode() const {
    if (!matchWorkspace_) return std::nullopt;
    if (mode_ != Mode::system) return rawValue(mode_);
    return environment_.isDark() ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace pemmo
