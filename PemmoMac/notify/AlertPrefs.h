#pragma once
// The user's choices about being interrupted: how many inbox notifications are shown, whether they
// stay quiet during a capture, automatic do-not-disturb and whether Meet invitations ring. Read
// from the defaults once, when made; every setter publishes and writes its key at once.
#include <QObject>
#include <QString>

namespace pemmo {

class UserDefaults;

class AlertPrefs final : public QObject {
    Q_OBJECT

public:
    enum class Level { All, Important, Off };

    static inline const QString levelKey = QStringLiteral("pemmo.alerts.level");
    static inline const QString quietWhileRecordingKey = QStringLiteral("pemmo.alerts.quietWhileRecording");
    static inline const QString autoDoNotDisturbKey = QStringLiteral("pemmo.presence.autoDnd");
    static inline const QString ringForMeetsKey = QStringLiteral("pemmo.alerts.meets");

    explicit AlertPrefs(UserDefaults& defaults, QObject* parent = nullptr);

    // The application's instance, on the standard defaults.
    static AlertPrefs& shared();

    static QString rawValue(Level level);
    // "all", "important", "off"; any other text (other letter case included) reads as All.
    static Level levelFromRaw(const QString& raw);

    Level level() const { return level_; }
    bool quietWhileRecording() const { return quietWhileRecording_; }
    bool autoDoNotDisturb() const { return autoDoNotDisturb_; }
    bool ringForMeets() const { return ringForMeets_; }

    void setLevel(Level level);
    void setQuietWhileRecording(bool on);
    void setAutoDoNotDisturb(bool on);
    void setRingForMeets(bool on);

Q_SIGNALS:
    void changed();

private:
    bool readSwitch(const QString& key) const;
    void writeSwitch(bool& field, bool on, const QString& key);

    UserDefaults& defaults_;
    Level level_ = Level::All;
    bool quietWhileRecording_ = true;
    bool autoDoNotDisturb_ = true;
    bool ringForMeets_ = true;
};

} // namespace pemmo
