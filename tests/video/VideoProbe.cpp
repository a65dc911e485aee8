#include "VideoProbe.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "capture/VideoFrameConverter.h"

namespace pemmo::test {

namespace {

QByteArray probeRun(const QString& program, const QStringList& arguments, int* exitCode = nullptr, QByteArray* errors = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode) *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errors) *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

} // namespace

std::optional<ProbedStream> ProbedFile::stream(const QString& codec) const {
    for (const auto& s : streams)
        if (s.codec == codec) return s;
    return std::nullopt;
}

std::optional<ProbedFile> probeVideoFile(const QString& path) {
    int code = 0;
    const QByteArray out = probeRun(QStringLiteral("ffprobe"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json"),
                                     QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
                                     QStringLiteral("-show_packets"), path},
                                    &code);
    if (code != 0) return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    ProbedFile file;
    file.seconds = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    std::vector<int> indexKinds; // 0 video, 1 audio
    for (const auto& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = value.toObject();
        ProbedStream stream;
        stream.codec = s.value(QStringLiteral("codec_name")).toString();
        stream.profile = s.value(QStringLiteral("profile")).toString();
        stream.hasBFrames = s.value(QStringLiteral("has_b_frames")).toInt(-1);
        stream.sampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        stream.channels = s.value(QStringLiteral("channels")).toInt();
        stream.width = s.value(QStringLiteral("width")).toInt();
        stream.height = s.value(QStringLiteral("height")).toInt();
        const QStringList tb = s.value(QStringLiteral("time_base")).toString().split(u'/');
        stream.timeBase = tb.size() == 2 ? tb[0].toDouble() / tb[1].toDouble() : 0;
        indexKinds.push_back(s.value(QStringLiteral("codec_type")).toString() == QLatin1String("video") ? 0 : 1);
        file.streams.push_back(stream);
    }
    std::vector<qint64> ends(file.streams.size(), 0);
    std::vector<qint64> starts(file.streams.size(), std::numeric_limits<qint64>::max());
    for (const auto& value : root.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject p = value.toObject();
        const int index = p.value(QStringLiteral("stream_index")).toInt();
        if (index < 0 || size_t(index) >= file.streams.size()) continue;
        ProbedPacket packet;
        packet.pts = p.value(QStringLiteral("pts")).toVariant().toLongLong();
        packet.size = p.value(QStringLiteral("size")).toString().toLongLong();
        packet.key = p.value(QStringLiteral("flags")).toString().contains(u'K');
        const qint64 duration = p.value(QStringLiteral("duration")).toVariant().toLongLong();
        ends[size_t(index)] = std::max(ends[size_t(index)], packet.pts + duration);
        starts[size_t(index)] = std::min(starts[size_t(index)], packet.pts);
        (indexKinds[size_t(index)] == 0 ? file.video : file.audio).push_back(packet);
    }
    for (size_t i = 0; i < file.streams.size(); ++i)
        if (starts[i] != std::numeric_limits<qint64>::max())
            file.streams[i].duration = double(ends[i] - std::max<qint64>(0, starts[i])) * file.streams[i].timeBase;
    return file;
}

std::vector<double> ProbedFile::videoTimes() const {
    std::vector<double> times;
    double timeBase = 0;
    for (const auto& s : streams)
        if (s.width > 0) {
            timeBase = s.timeBase;
            break;
        }
    for (const ProbedPacket& packet : video) times.push_back(double(packet.pts) * timeBase);
    std::sort(times.begin(), times.end());
    return times;
}

bool decodesCleanly(const QString& path, int* frames) {
    int code = 0;
    QByteArray errors;
    const QByteArray out = probeRun(QStringLiteral("ffprobe"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                     QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                     QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                                    &code, &errors);
    if (frames) *frames = out.trimmed().toInt();
    int decodeCode = 0;
    QByteArray decodeErrors;
    probeRun(QStringLiteral("ffmpeg"),
             // Frame times as written: the video's frames may lie closer than its nominal rate.
             {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-fps_mode"),
              QStringLiteral("passthrough"), QStringLiteral("-enc_time_base"), QStringLiteral("-1"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
             &decodeCode, &decodeErrors);
    return code == 0 && decodeCode == 0 && errors.trimmed().isEmpty() && decodeErrors.trimmed().isEmpty();
}

QByteArray firstLuma(const QString& path) {
    return probeRun(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                     QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                     QStringLiteral("gray"), QStringLiteral("-")});
}

std::vector<qint64> topLevelBoxes(const QString& path, const QByteArray& type) {
    std::vector<qint64> offsets;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return offsets;
    qint64 at = 0;
    const qint64 total = file.size();
    while (at + 8 <= total) {
        file.seek(at);
        const QByteArray head = file.read(16);
        if (head.size() < 8) break;
        qint64 size = qFromBigEndian<quint32>(head.constData());
        if (size == 1 && head.size() >= 16) size = qint64(qFromBigEndian<quint64>(head.constData() + 8));
        if (size == 0) size = total - at;
        if (head.mid(4, 4) == type) offsets.push_back(at);
        if (size < 8) break;
        at += size;
    }
    return offsets;
}

bool indexComesFirst(const QString& path) {
    const std::vector<qint64> index = topLevelBoxes(path, "moov");
    if (index.empty()) return false;
    for (const QByteArray& media : {QByteArray("mdat"), QByteArray("moof")}) {
        const std::vector<qint64> boxes = topLevelBoxes(path, media);
        if (!boxes.empty() && boxes.front() < index.front()) return false;
    }
    return true;
}

QImage colourBars(int width, int height, int frameNumber) {
    QImage image(width, height, QImage::Format_RGB32);
    static const QRgb bars[] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x202020};
    QPainter painter(&image);
    for (int i = 0; i < 8; ++i)
        painter.fillRect(QRect(i * width / 8, 0, width / 8 + 1, height), QColor::fromRgb(bars[i]));
    // A block that moves every frame, and the counter's bits as cells along the bottom.
    const int block = std::max(8, height / 8);
    painter.fillRect(QRect((frameNumber * 7) % std::max(1, width - block), height / 2 - block / 2, block, block), Qt::black);
    const int cell = std::max(4, width / 32);
    for (int bit = 0; bit < 16; ++bit)
        painter.fillRect(QRect(bit * cell, height - cell, cell, cell), (frameNumber >> bit) & 1 ? Qt::white : Qt::black);
    return image;
}

VideoFrameRef colourBarsFrame(int width, int height, int frameNumber) {
    // One converter per size and thread would do; the tests make few frames.
    VideoFrameConverter converter(width, height);
    const QImage image = colourBars(width, height, frameNumber);
    return converter.convert(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()));
}

std::vector<qint16> toneChunk(int chunkNumber) {
    std::vector<qint16> samples(2400);
    const qint64 start = qint64(chunkNumber) * 2400;
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(8000 * std::sin(2 * std::numbers::pi * 440.0 * double(start + qint64(i)) / 16000.0));
    return samples;
}

} // namespace pemmo::test
