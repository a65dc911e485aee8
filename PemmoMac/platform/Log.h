#pragma once
// Log categories under "app.pemmo.mac", and the lines written to them.
//
// Values are private unless the line marks them public. A line is written with pemmoDebug,
// pemmoInfo, pemmoWarning or pemmoCritical (the levels debug, info, error and fault), used as
// qCDebug and its kin are:
//
//     pemmoWarning(logAuth) << "refresh rejected:" << status << Public(reason) << detail;
//
// prints the line's own text (string literals), numbers, booleans and enumeration values (as
// their number) as they are, a value wrapped in Public() in full, and every other value (texts,
// URLs, byte arrays, a const char* that is not a literal) as <private>. Private() says so
// explicitly.
// Tokens and URLs that carry one are never written, not even as Public().
#include <QDebug>
#include <QLoggingCategory>
#include <QString>
#include <cstddef>
#include <type_traits>
#include <utility>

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

// What a private value prints as.
inline constexpr auto kLogPrivateMark = "<private>";

// Why something failed, for the log: a failure's description printed in the clear, with what in
// it may be the person's masked as <private>: a path under the home folder, an e-mail address, a
// UUID or another long run of letters and digits (an identifier, a token) and a URL's query.
//
//     pemmoWarning(logCapture) << "video writer not created:" << Reason(failure.localizedDescription());
struct ReasonValue {
    QString text;
};
inline ReasonValue Reason(const QString& text) {
    return {text};
}
// The text a Reason prints.
QString logSafeReason(const QString& text);
void logPublicForm(QDebug& d, const ReasonValue& v);

namespace detail {
template <typename T>
struct IsPublicValue : std::false_type {};
template <typename T>
struct IsPublicValue<PublicValue<T>> : std::true_type {};

// A type whose values print a form of their own that is safe to store (a salted hash, say)
// declares `void logPublicForm(QDebug&, const T&)` beside itself; the line finds it by ADL.
template <typename T>
concept HasLogPublicForm = requires(QDebug& d, const T& v) { logPublicForm(d, v); };

// Begins a line; the macros below put it after the category's stream, so `.noquote()` and
// `.nospace()` written after a macro land here and are handed on to the line.
struct LogLineStart {
    bool quote = true;
    bool space = true;
    LogLineStart noquote() const { return {false, space}; }
    LogLineStart nospace() const { return {quote, false}; }
};
} // namespace detail

// One line under way; made by the pemmo* macros below, never by hand.
class LogLine {
public:
    explicit LogLine(QDebug debug) : debug_(std::move(debug)) {}

    LogLine& noquote() {
        debug_.noquote();
        return *this;
    }
    LogLine& quote() {
        debug_.quote();
        return *this;
    }
    LogLine& nospace() {
        debug_.nospace();
        return *this;
    }
    LogLine& space() {
        debug_.space();
        return *this;
    }

    // The line's own text.
    template <std::size_t N>
    LogLine& operator<<(const char (&text)[N]) {
        debug_ << text;
        return *this;
    }

    template <typename T>
    LogLine& operator<<(const T& value) {
        using V = std::remove_cvref_t<T>;
        if constexpr (std::is_arithmetic_v<V>) {
            debug_ << value;
        } else if constexpr (std::is_enum_v<V>) {
            debug_ << static_cast<std::underlying_type_t<V>>(value);
        } else if constexpr (detail::IsPublicValue<V>::value) {
            debug_ << value.value;
        } else if constexpr (detail::HasLogPublicForm<V>) {
            logPublicForm(debug_, value);
        } else {
            QDebugStateSaver saver(debug_);
            debug_.noquote() << kLogPrivateMark;
        }
        return *this;
    }

private:
    QDebug debug_;
};

namespace detail {
// Beside LogLineStart, so that lines written outside namespace pemmo find it too.
inline LogLine operator<<(QDebug debug, LogLineStart start) {
    LogLine line(std::move(debug));
    if (!start.quote) line.noquote();
    if (!start.space) line.nospace();
    return line;
}
} // namespace detail

} // namespace pemmo

#define pemmoDebug(category) qCDebug(category) << ::pemmo::detail::LogLineStart{}
#define pemmoInfo(category) qCInfo(category) << ::pemmo::detail::LogLineStart{}
#define pemmoWarning(category) qCWarning(category) << ::pemmo::detail::LogLineStart{}
#define pemmoCritical(category) qCCritical(category) << ::pemmo::detail::LogLineStart{}
