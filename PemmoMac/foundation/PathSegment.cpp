#include "foundation/PathSegment.h"

#include <QUrl>

namespace pemmo {

QString pathSegment(const QString& text) {
    if (text == u"." || text == u"..") return QStringLiteral("%2E").repeated(text.size());
    // A lone surrogate has no UTF-8 form: the encoding cannot be made.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return {};
            ++i;
        } else if (c.isLowSurrogate()) {
            return {};
        }
    }
    // The default set kept by QUrl::toPercentEncoding is exactly the unreserved characters.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace pemmo
