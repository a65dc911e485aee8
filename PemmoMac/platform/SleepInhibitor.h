#pragma once
// Sleep and wake from logind (org.freedesktop.login1 on the system bus): a delay inhibitor taken
// at start gives the program a few seconds (logind's InhibitDelayMaxSec, 5 s by default) to park
// its work before the machine sleeps. willSleep() is logind's PrepareForSleep(true); the program
// releases the inhibitor once it is ready, and logind then suspends. didWake() is
// PrepareForSleep(false), after which a new inhibitor is taken.
//
// The system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, when set. Without logind the program
// runs on without sleep notice, and says so once in the log.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace pemmo {

class SleepInhibitor final : public QObject {
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.login1");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/login1");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

    explicit SleepInhibitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~SleepInhibitor() override;

    // Asks logind for a delay inhibitor, unless one is held or asked for already.
    void acquire();
    // Lets the machine sleep: the inhibitor's descriptor is closed.
    void release();
    bool isHeld() const { return fd_.isValid(); }
    // Whether PrepareForSleep(true) came and no PrepareForSleep(false) since.
    bool isSleeping() const { return sleeping_; }

Q_SIGNALS:
    void willSleep();
    void didWake();

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    QDBusConnection bus_;
    QDBusUnixFileDescriptor fd_;
    bool asking_ = false;
    bool sleeping_ = false;
    bool reportedMissing_ = false;
};

} // namespace pemmo
