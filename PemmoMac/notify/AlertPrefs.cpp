#include "notify/AlertPrefs.h"

#include "platform/UserDefaults.h"

namespace pemmo {

AlertPrefs::AlertPrefs(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), level_(levelFromRaw(defaults.string(levelKey).value_or(QString()))),
      quietWhileRecording_(readSwitch(quietWhileRecordingKey)), autoDoNotDisturb_(readSwitch(autoDoNotDisturbKey)),
      ringForMeets_(readSwitch(ringForMeetsKey)) {}

AlertPrefs& AlertPrefs::shared() {
    static AlertPrefs* instance = new AlertPrefs(UserDefaults::standard());
    return *instance;
}

QString AlertPrefs::rawValue(Level level) {
    switch (level) {
    case Level::Important: return QStringLiteral("important");
    case Level::Off: return QStringLiteral("off");
    case Level::All: break;
    }
    return QStringLiteral("all");
}

AlertPrefs::Level AlertPrefs::levelFromRaw(const QString& raw) {
    if (raw == QLatin1String("important")) return Level::Important;
    if (raw == QLatin1String("off")) return Level::Off;
    return Level::All;
}

// The settings file keeps a flag as the text "true" or "false", so those texts are the flag; any
// other stored value counts as missing and reads as on.
bool AlertPrefs::readSwitch(const QString& key) const {
    const QString stored = defaults_.string(key).value_or(QString());
    if (stored == QLatin1String("false")) return false;
    return true;
}

void AlertPrefs::setLevel(Level level) {
    level_ = level;
    Q_EMIT changed();
    defaults_.set(levelKey, rawValue(level));
}

void AlertPrefs::writeSwitch(bool& field, bool on, const QString& key) {
    field = on;
    Q_EMIT changed();
    defaults_.set(key, on);
}

void AlertPrefs::setQuietWhileRecording(bool on) {
    writeSwitch(quietWhileRecording_, on, quietWhileRecordingKey);
}

void AlertPrefs::setAutoDoNotDisturb(bool on) {
    writeSwitch(autoDoNotDisturb_, on, autoDoNotDisturbKey);
}

void AlertPrefs::setRingForMeets(bool on) {
    writeSwitch(ringForMeets_, on, ringForMeetsKey);
}

} // namespace pemmo
