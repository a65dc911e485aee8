#include "platform/Log.h"

#include <QDir>
#include <QRegularExpression>

namespace pemmo {

Q_LOGGING_CATEGORY(logApp, "app.pemmo.mac.app")
Q_LOGGING_CATEGORY(logAuth, "app.pemmo.mac.auth")
Q_LOGGING_CATEGORY(logCalendar, "app.pemmo.mac.calendar")
Q_LOGGING_CATEGORY(logCapture, "app.pemmo.mac.capture")
Q_LOGGING_CATEGORY(logLive, "app.pemmo.mac.live")
Q_LOGGING_CATEGORY(logUpload, "app.pemmo.mac.upload")
Q_LOGGING_CATEGORY(logScreen, "app.pemmo.mac.screen")

QString logSafeReason(const QString& text) {
    QString safe = text;
    const QString mark = QString::fromLatin1(kLogPrivateMark);
    // A URL keeps its scheme, host and path (identifiers in it are masked below), never its query.
    static const QRegularExpression query(QStringLiteral(R"((\b[a-z][a-z0-9+.-]*://[^\s?#"']*)[?#][^\s"']*)"),
                                          QRegularExpression::CaseInsensitiveOption);
    safe.replace(query, QStringLiteral("\\1?") + mark);
    const QString home = QDir::homePath();
    if (home.size() > 1) {
        // The home folder and everything under it, up to the end of the path.
        const QRegularExpression underHome(QRegularExpression::escape(home) + QStringLiteral(R"((?=/|\b|$)[^\s"':;,)]*)"));
        safe.replace(underHome, mark);
    }
    static const QRegularExpression email(QStringLiteral(R"([^\s@<>"'(),;:]+@[^\s@<>"'(),;:]+\.[a-z]{2,})"),
                                          QRegularExpression::CaseInsensitiveOption);
    safe.replace(email, mark);
    static const QRegularExpression uuid(
        QStringLiteral(R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)"),
        QRegularExpression::CaseInsensitiveOption);
    safe.replace(uuid, mark);
    // Words of a language are letters; an identifier or a token mixes in digits.
    static const QRegularExpression longRun(QStringLiteral(R"(\b(?=[A-Za-z_\-]*[0-9])[A-Za-z0-9_\-]{16,}\b)"));
    safe.replace(longRun, mark);
    return safe;
}

void logPublicForm(QDebug& d, const ReasonValue& v) {
    QDebugStateSaver saver(d);
    d << logSafeReason(v.text);
}

} // namespace pemmo
