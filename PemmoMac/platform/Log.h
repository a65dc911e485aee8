#pragma once
// Log categories under "app.pemmo.mac", and the privacy markers for values in log lines.
// A value written through Private() prints as <private>; Public() prints it. Numbers and booleans
// may be streamed directly (they are public). Tokens and URLs that carry one never go to a log.
#include <QDebug>
#include <QLoggingCategory>

namespace pemmo {

Q_DECLARE_LOGGING_CATEGORY(logApp)      // app.pemmo.mac.app
Q_DECLARE_LOGGING_CATEGORY(logAuth)     // app.pemmo.mac.auth
Q_DECLARE_LOGGING_CATEGORY(logCalendar) // app.pemmo.mac.calendar
Q_DECLARE_LOGGING_CATEGORY(logCapture)  // app.pemmo.mac.capture
Q_DECLARE_LOGGING_CATEGORY(logLive)     // app.pemmo.mac.live
Q_DECLARE_LOGGING_CATEGORY(logUpload)   // app.pemmo.mac.upload
Q_DECLARE_LOGGING_CATEGORY(logScreen)   // app.pemmo.mac.screen

template <typename T>
struct PrivateValue {
    const T& value;
};
template <typename T>
struct PublicValue {
    const T& value;
};

template <typename T>
PrivateValue<T> Private(const T& v) {
    return {v};
}
template <typename T>
PublicValue<T> Public(const T& v) {
    return {v};
}

template <typename T>
QDebug operator<<(QDebug d, const PrivateValue<T>&) {
    QDebugStateSaver saver(d);
    d.noquote() << "<private>";
    return d;
}
template <typename T>
QDebug operator<<(QDebug d, const PublicValue<T>& v) {
    return d << v.value;
}

} // namespace pemmo
