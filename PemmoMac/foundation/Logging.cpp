#include "foundation/Logging.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

namespace pemmo {
namespace {

QByteArray salt() {
    static const QByteArray value = []() -> QByteArray {
        QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (boot.open(QIODevice::ReadOnly)) {
            const QByteArray id = boot.readAll().trimmed();
            if (!id.isEmpty()) return id;
        }
        quint64 words[2];
        QRandomGenerator::system()->fillRange(words);
        return QByteArray(reinterpret_cast<const char*>(words), sizeof words);
    }();
    return value;
}

} // namespace

QString maskHash(const QString& text) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt());
    hash.addData(text.toUtf8());
    const QByteArray digest = hash.result().left(12).toBase64();
    return QStringLiteral("<mask.hash: '") + QString::fromLatin1(digest) + QStringLiteral("'>");
}

void logPublicForm(QDebug& d, const MaskHashValue& v) {
    QDebugStateSaver saver(d);
    d.noquote() << maskHash(v.text);
}

} // namespace pemmo
