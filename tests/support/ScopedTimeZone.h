#pragma once
// The process's time zone, set for one object's life (TZ and tzset, which the local-time
// conversions read each time).
#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>
#include <ctime>

namespace pemmo::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray& zone) : old_(qgetenv("TZ")), hadOld_(qEnvironmentVariableIsSet("TZ")) {
        set(zone);
    }
    ~ScopedTimeZone() {
        if (hadOld_) qputenv("TZ", old_);
        else qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    static void set(const QByteArray& zone) {
        qputenv("TZ", zone);
        tzset();
    }

    // A fixed zone in which it is about noon now: a test whose meetings lie a few hours either
    // side of now keeps them all on today's calendar, whatever the hour it runs at.
    static QByteArray middayNow() {
        int east = 12 - QDateTime::currentDateTimeUtc().time().hour();
        if (east < -11) east += 24;
        // POSIX counts the offset westward: "MID-3" is three hours east of UTC.
        return QByteArray("MID") + QByteArray::number(-east);
    }

private:
    QByteArray old_;
    bool hadOld_;
};

} // namespace pemmo::test
