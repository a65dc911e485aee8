#pragma once
// Real files for the attachment tests, made in a temporary folder: images written by Qt, by
// ffmpeg (WebP, TIFF, GIF) and tagged by exiftool; archives written by Python's zipfile.
#include <QByteArray>
#include <QList>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace pemmo::test {

class AttachmentFiles {
public:
    AttachmentFiles();
    QString path(const QString& name) const { return dir_.filePath(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }

    // Writes `bytes` as `name`; returns its URL.
    QUrl write(const QString& name, const QByteArray& bytes) const;
    // `size` bytes beginning with `prefix`, the rest zeros.
    QUrl filled(const QString& name, qint64 size, const QByteArray& prefix = {}) const;
    // `image` written by Qt in `format` ("png", "jpeg").
    QUrl image(const QString& name, const QImage& image, const char* format, int quality = -1) const;
    // Runs ffmpeg with `arguments` then the output path; false when it fails.
    bool ffmpeg(const QString& name, const QStringList& arguments) const;
    // Sets the EXIF orientation tag of a JPEG.
    bool orient(const QString& name, int orientation) const;
    // A ZIP archive with empty entries of these names and an archive comment.
    QByteArray zip(const QStringList& entries, const QByteArray& comment = {}) const;
    // Several archives from one run of Python.
    QList<QByteArray> zips(const QList<QStringList>& archives, const QByteArray& comment = {}) const;
    // A one-slide presentation written by Python's zipfile, carrying `preview` as its preview
    // picture ("docProps/thumbnail.jpeg", deflated or stored) unless it is empty; its path.
    QString presentation(const QString& name, const QByteArray& preview, bool deflated = true) const;

    // Random RGB noise, which no encoder can squeeze much.
    static QImage noise(int width, int height);
    // A grey PNG of any size without holding its pixels (rows of one value, compressed).
    QUrl hugePng(const QString& name, int width, int height) const;

private:
    bool run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) const;
    QTemporaryDir dir_;
};

} // namespace pemmo::test
