#include "foundation/PKCE.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace pemmo {

namespace {

QString base64URL(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString randomBase64URL(int byteCount) {
    if (byteCount <= 0) return {};
    // Whole 32-bit words from the system generator (getrandom), cut to the byte count. The
    // generator either fills every word or aborts; no value is made from unfilled bytes.
    QList<quint32> words((byteCount + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.constData()), byteCount);
    return base64URL(bytes);
}

QString codeChallenge(const QString& verifier) {
    return base64URL(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

} // namespace pemmo
