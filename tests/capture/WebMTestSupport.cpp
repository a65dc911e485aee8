#include "WebMTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace pemmo::test {

namespace {

std::optional<std::pair<quint64, int>> readVarint(const QByteArray& bytes, qint64 offset, bool keepMarker) {
    if (offset >= bytes.size()) return std::nullopt;
    const quint8 first = quint8(bytes[offset]);
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8 || offset + length > bytes.size()) return std::nullopt;
    quint64 value = keepMarker ? first : (first & (0xFF >> length));
    for (int i = 1; i < length; ++i) value = (value << 8) | quint8(bytes[offset + i]);
    return std::pair{value, length};
}

} // namespace

std::optional<EbmlElement> readElement(const QByteArray& bytes, qint64 offset) {
    auto id = readVarint(bytes, offset, true);
    if (!id || id->second > 4) return std::nullopt;
    auto size = readVarint(bytes, offset + id->second, false);
    if (!size) return std::nullopt;
    EbmlElement e;
    e.id = quint32(id->first);
    e.offset = offset;
    e.dataOffset = offset + id->second + size->second;
    const quint64 allOnes = (quint64(1) << (7 * size->second)) - 1;
    if (size->first != allOnes) e.size = size->first;
    const qint64 available = bytes.size() - e.dataOffset;
    const qint64 length = e.size ? std::min<qint64>(qint64(*e.size), available) : available;
    if (e.size && qint64(*e.size) > available) return std::nullopt;
    e.payload = bytes.mid(e.dataOffset, length);
    return e;
}

std::vector<EbmlElement> readElements(const QByteArray& bytes) {
    std::vector<EbmlElement> out;
    qint64 offset = 0;
    while (offset < bytes.size()) {
        auto e = readElement(bytes, offset);
        if (!e) break;
        offset = e->dataOffset + e->payload.size();
        out.push_back(std::move(*e));
    }
    return out;
}

quint64 readUnsigned(const QByteArray& payload) {
    quint64 v = 0;
    for (char c : payload) v = (v << 8) | quint8(c);
    return v;
}

std::vector<ParsedCluster> parseClusters(const QByteArray& bytes) {
    std::vector<ParsedCluster> clusters;
    std::vector<EbmlElement> top = readElements(bytes);
    std::vector<EbmlElement> candidates;
    for (auto& e : top) {
        if (e.id == 0x18538067) { // Segment: look inside
            for (auto& c : readElements(e.payload)) candidates.push_back(std::move(c));
        } else {
            candidates.push_back(std::move(e));
        }
    }
    for (const auto& e : candidates) {
        if (e.id != 0x1F43B675) continue;
        ParsedCluster cluster;
        for (const auto& child : readElements(e.payload)) {
            if (child.id == 0xE7) cluster.timecode = readUnsigned(child.payload);
            if (child.id == 0xA3) {
                ParsedBlock block;
                block.relativeTimecode = qint16((quint8(child.payload[1]) << 8) | quint8(child.payload[2]));
                block.flags = quint8(child.payload[3]);
                block.packet = child.payload.mid(4);
                cluster.blocks.push_back(std::move(block));
            }
        }
        clusters.push_back(std::move(cluster));
    }
    return clusters;
}

bool haveTool(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments, QByteArray* errors) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return std::nullopt;
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) return std::nullopt;
    if (errors) *errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace pemmo::test
