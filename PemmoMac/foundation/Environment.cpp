#include "foundation/Environment.h"

#include <QSysInfo>

#include "platform/Log.h"
#include "platform/UserDefaults.h"

#ifndef PEMMO_FOUNDATION_VERSION
#define PEMMO_FOUNDATION_VERSION ""
#endif
#ifndef PEMMO_PROD_API_HOST
#error "PEMMO_PROD_API_HOST must be set by the build"
#endif

namespace pemmo {
namespace {

QUrl baseUrl(const char* scheme, const QString& host, int port = -1) {
    QUrl url;
    url.setScheme(QString::fromLatin1(scheme));
    url.setHost(host);
    url.setPort(port);
    return url;
}

// The development server runs on this computer.
QString developmentHost() {
    return QStringLiteral("localhost");
}

} // namespace

const Environment& Environment::production() {
    static const Environment env{
        QStringLiteral("production"),
        baseUrl("https", QStringLiteral(PEMMO_PROD_API_HOST)),
        baseUrl("wss", QStringLiteral(PEMMO_PROD_WS_HOST)),
        baseUrl("https", QStringLiteral(PEMMO_PROD_APP_HOST)),
    };
    return env;
}

const Environment& Environment::development() {
    static const Environment env{
        QStringLiteral("development"),
        baseUrl("http", developmentHost(), 8000),
        baseUrl("ws", developmentHost(), 8001),
        baseUrl("http", developmentHost(), 5173),
    };
    return env;
}

Environment Environment::current(const UserDefaults& defaults) {
    const QVariant value = defaults.value(QString::fromLatin1(kEnvironmentDefaultsKey));
    if (const auto aside = defaults.damagedFileKeptAs(); aside && !value.isValid()) {
        // The damaged file may have named another environment: say which one runs, and why.
        pemmoWarning(logApp) << "the environment could not be read from the damaged settings file (kept as"
                             << Private(*aside) << "); the production environment is used";
    }
    if (value.metaType().id() == QMetaType::QString && value.toString() == u"development") return development();
    return production();
}

const QString& appVersion() {
    static const QString version = []() -> QString {
        const QString fromBuild = QStringLiteral(PEMMO_FOUNDATION_VERSION);
        return fromBuild.isEmpty() ? QStringLiteral("dev") : fromBuild;
    }();
    return version;
}

const QString& userAgent() {
    static const QString agent = []() -> QString {
        // The system's human-readable name and version ("Debian GNU/Linux 12 (bookworm)"), on one
        // line: it goes into a header.
        QString system = QSysInfo::prettyProductName().simplified();
        if (system.isEmpty()) system = QString(QSysInfo::productType() + u' ' + QSysInfo::productVersion()).simplified();
        return QStringLiteral("PemmoMac/") + appVersion() + QStringLiteral(" (Linux; ") + system + u')';
    }();
    return agent;
}

} // namespace pemmo
