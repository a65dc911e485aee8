#include "foundation/Multipart.h"

#include <QRandomGenerator>

namespace pemmo {
namespace {
bool hasLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}
} // namespace

QString makeMultipartBoundary() {
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QStringLiteral("pemmo-") + QString::number(words[0], 16).rightJustified(16, u'0') +
           QString::number(words[1], 16).rightJustified(16, u'0');
}

bool appendMultipartField(QByteArray& body, const QString& boundary, const QString& name, const QString& value) {
    if (boundary.isEmpty() || hasLineBreak(boundary)) return false;
    if (hasLineBreak(name) || name.contains(u'"')) return false;
    if (hasLineBreak(value) || value.contains(boundary)) return false;
    body += "--";
    body += boundary.toUtf8();
    body += "\r\nContent-Disposition: form-data; name=\"";
    body += name.toUtf8();
    body += "\"\r\n\r\n";
    body += value.toUtf8();
    body += "\r\n";
    return true;
}

} // namespace pemmo
