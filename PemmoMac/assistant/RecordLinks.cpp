#include "assistant/RecordLinks.h"

#include <QByteArray>

#include "foundation/L10n.h"

namespace pemmo {

std::optional<QString> alphanumericPercentEncoded(const QString& text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One code point: a single unit, or a high and a low surrogate.
        qsizetype units = 1;
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        } else if (QChar::isSurrogate(c)) {
            return std::nullopt; // an unpaired surrogate has no UTF-8 form
        }
        const QStringView unit = QStringView(text).mid(i, units);
        i += units - 1;
        if (QChar::isLetterOrNumber(c)) {
            out += unit;
            continue;
        }
        const QByteArray utf8 = unit.toUtf8();
        for (const char byte : utf8) {
            const auto b = static_cast<unsigned char>(byte);
            out += QLatin1Char('%');
            out += QLatin1Char(hexDigits[b >> 4]);
            out += QLatin1Char(hexDigits[b & 0xF]);
        }
    }
    return out;
}

std::optional<QString> recordWebPath(const std::optional<QString>& type, const std::optional<QString>& id) {
    const std::optional<QString> encoded = id ? alphanumericPercentEncoded(*id) : std::nullopt;
    const QString idQuery = encoded ? QStringLiteral("?id=") + *encoded : QString();
    const QString t = type.value_or(QString());
    if (t == u"account") return QStringLiteral("/accounts") + idQuery;
    if (t == u"contact") return QStringLiteral("/contacts") + idQuery;
    if (t == u"opportunity" || t == u"deal") return QStringLiteral("/sales-pipeline") + idQuery;
    if (t == u"task") return QStringLiteral("/tasks") + idQuery;
    if (t == u"order") return QStringLiteral("/orders");
    if (t == u"report") return id ? QStringLiteral("/reports?report=") + encoded.value_or(QString()) : QStringLiteral("/reports");
    if (t == u"file") return id ? QStringLiteral("/files?file=") + encoded.value_or(QString()) : QStringLiteral("/files");
    if (t == u"whiteboard")
        return id ? QStringLiteral("/whiteboard/") + encoded.value_or(QString()) : QStringLiteral("/whiteboards");
    if (t == u"project") return QStringLiteral("/projects") + idQuery;
    return std::nullopt;
}

QString recordTypeLabel(const std::optional<QString>& type) {
    const QString t = type.value_or(QString());
    if (t == u"account") return L10n::string(QStringLiteral("Account"));
    if (t == u"contact") return L10n::string(QStringLiteral("Contact"));
    if (t == u"task") return L10n::string(QStringLiteral("Task"));
    if (t == u"meeting" || t == u"event") return L10n::string(QStringLiteral("Meeting"));
    if (t == u"opportunity" || t == u"deal") return L10n::string(QStringLiteral("Deal"));
    return L10n::string(QStringLiteral("Record"));
}

bool isWebApplicationPath(QStringView path) {
    if (!path.startsWith(u'/')) return false;
    if (path.size() > 1 && (path[1] == u'/' || path[1] == u'\\')) return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    const QUrl url(path.toString());
    return url.isValid() && url.scheme().isEmpty() && url.host().isEmpty() && url.userInfo().isEmpty();
}

bool hasWebApplicationOrigin(const QString& url, const QUrl& appBase) {
    const QUrl parsed(url);
    if (!parsed.isValid() || parsed.isRelative() || !appBase.isValid()) return false;
    if (!parsed.userInfo().isEmpty() || parsed.authority(QUrl::FullyEncoded).contains(u'@')) return false;
    // An explicit default port names the same origin as none.
    const int defaultPort = appBase.scheme() == u"https" ? 443 : appBase.scheme() == u"http" ? 80 : -1;
    return parsed.scheme() == appBase.scheme() && !parsed.host().isEmpty() && parsed.host() == appBase.host() &&
           parsed.port(defaultPort) == appBase.port(defaultPort);
}

std::optional<QString> webApplicationLink(const QString& url, const QUrl& appBase) {
    if (!hasWebApplicationOrigin(url, appBase)) return std::nullopt;
    return QUrl(url).toString(QUrl::FullyEncoded);
}

} // namespace pemmo
