#pragma once
// A small reader of the WebM bytes our writer produces, for checking the structure in tests, and
// helpers that run the real ffprobe / ffmpeg / mkvinfo on a stream.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace pemmo::test {

struct EbmlElement {
    quint32 id = 0;
    qint64 offset = 0;      // of the ID
    qint64 dataOffset = 0;  // of the payload
    std::optional<quint64> size; // absent: unknown size
    QByteArray payload;     // the payload bytes present in the buffer
};

// Reads one element at `offset`; absent when the bytes there do not form one.
std::optional<EbmlElement> readElement(const QByteArray& bytes, qint64 offset);
// The consecutive elements of `bytes` (an unknown-size element's payload runs to the end).
std::vector<EbmlElement> readElements(const QByteArray& bytes);
quint64 readUnsigned(const QByteArray& payload);

struct ParsedBlock {
    qint16 relativeTimecode = 0;
    quint8 flags = 0;
    QByteArray packet;
};
struct ParsedCluster {
    quint64 timecode = 0;
    std::vector<ParsedBlock> blocks;
};
// The Clusters of a whole stream or of concatenated Cluster elements.
std::vector<ParsedCluster> parseClusters(const QByteArray& bytes);

// Runs a program to completion; absent when it cannot be started or fails.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments, QByteArray* errors = nullptr);
bool haveTool(const QString& program);

} // namespace pemmo::test
