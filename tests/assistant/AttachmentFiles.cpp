#include "AttachmentFiles.h"

#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <cstring>

namespace pemmo::test {

AttachmentFiles::AttachmentFiles() = default;

bool AttachmentFiles::run(const QString& program, const QStringList& arguments, const QByteArray& input) const {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted()) return false;
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QUrl AttachmentFiles::write(const QString& name, const QByteArray& bytes) const {
    QFile file(path(name));
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return url(name);
}

QUrl AttachmentFiles::filled(const QString& name, qint64 size, const QByteArray& prefix) const {
    QByteArray bytes(size, '\0');
    std::memcpy(bytes.data(), prefix.constData(), size_t(std::min<qint64>(prefix.size(), size)));
    return write(name, bytes);
}

QUrl AttachmentFiles::image(const QString& name, const QImage& image, const char* format, int quality) const {
    QImageWriter writer(path(name), format);
    if (quality >= 0) writer.setQuality(quality);
    writer.write(image);
    return url(name);
}

bool AttachmentFiles::ffmpeg(const QString& name, const QStringList& arguments) const {
    return run(QStringLiteral("ffmpeg"),
               QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments + QStringList{path(name)});
}

bool AttachmentFiles::orient(const QString& name, int orientation) const {
    return run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                            QStringLiteral("-Orientation=%1").arg(orientation), path(name)});
}

QByteArray AttachmentFiles::zip(const QStringList& entries, const QByteArray& comment) const {
    return zips({entries}, comment).value(0);
}

QList<QByteArray> AttachmentFiles::zips(const QList<QStringList>& archives, const QByteArray& comment) const {
    // One archive per input line: entry names separated by tabs.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "for i, line in enumerate(sys.stdin.read().split('\\n')[:-1]):\n"
        "    with zipfile.ZipFile('%1/archive%d.zip' % i, 'w') as z:\n"
        "        for n in [n for n in line.split('\\t') if n]: z.writestr(n, b'')\n"
        "        z.comment = bytes.fromhex(sys.argv[1])\n").arg(dir_.path());
    QByteArray input;
    for (const QStringList& entries : archives) input += entries.join(QLatin1Char('\t')).toUtf8() + '\n';
    QList<QByteArray> out;
    if (!run(QStringLiteral("python3"), {QStringLiteral("-c"), script, QString::fromLatin1(comment.toHex())}, input))
        return out;
    for (qsizetype i = 0; i < archives.size(); ++i) {
        QFile file(path(QStringLiteral("archive%1.zip").arg(i)));
        out << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return out;
}

QString AttachmentFiles::presentation(const QString& name, const QByteArray& preview, bool deflated) const {
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "mode = zipfile.ZIP_DEFLATED if sys.argv[2] == '1' else zipfile.ZIP_STORED\n"
        "data = sys.stdin.buffer.read()\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', mode) as z:\n"
        "    z.writestr('ppt/slides/slide1.xml', b'<slide/>')\n"
        "    if data: z.writestr('docProps/thumbnail.jpeg', data)\n");
    if (!run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path(name), deflated ? QStringLiteral("1") : QStringLiteral("0")},
             preview))
        return QString();
    return path(name);
}

QImage AttachmentFiles::noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        QRandomGenerator::global()->fillRange(line, width);
    }
    return image;
}

QUrl AttachmentFiles::hugePng(const QString& name, int width, int height) const {
    const QString script = QStringLiteral(
        "import sys, zlib, struct\n"
        "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "c = zlib.compressobj(9)\n"
        "row = b'\\0' + b'\\x80' * w\n"
        "data = b''.join(c.compress(row) for _ in range(h)) + c.flush()\n"
        "ihdr = struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0)\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data) + chunk(b'IEND', b''))\n");
    run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path(name), QString::number(width), QString::number(height)});
    return url(name);
}

} // namespace pemmo::test
