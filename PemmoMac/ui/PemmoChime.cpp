#include "ui/PemmoChime.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "platform/audio/PulseContext.h"
#include "platform/audio/SoundPlayer.h"

namespace pemmo::PemmoChime {

const std::vector<Note>& focusChime() {
    static const std::vector<Note> notes{{659.25, 0.0, 0.28, 0.09}, {880.0, 0.16, 0.42, 0.09}};
    return notes;
}

const std::vector<Note>& ringChime() {
    static const std::vector<Note> notes{{659.25, 0.0, 0.28, 0.14}, {880.0, 0.16, 0.42, 0.14}};
    return notes;
}

namespace {
template <typename T>
void chimeAppend(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}
} // namespace

std::optional<QByteArray> synthesize(const std::vector<Note>& notes, double rate) {
    if (notes.empty() || !(rate > 0) || !std::isfinite(rate)) return std::nullopt;
    double end = -INFINITY;
    for (const Note& note : notes) end = std::max(end, note.start + note.duration);
    if (!(end > 0) || !std::isfinite(end)) return std::nullopt;

    const auto n = qsizetype((end + 0.05) * rate);
    std::vector<double> buffer(std::size_t(n), 0.0);
    for (const Note& note : notes) {
        const auto first = qint64(note.start * rate);
        const auto count = qint64(rate * note.duration);
        const double omega = note.frequency * 2 * M_PI;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 index = first + i;
            if (index >= n) break; // a note never lengthens the sound
            if (index < 0) continue;
            const double t = double(i) / rate;
            const double attack = std::min(t / 0.01, 1.0);
            const double envelope = std::exp(-4.5 * t / note.duration);
            buffer[std::size_t(index)] += envelope * (std::sin(omega * t) * note.gain * attack);
        }
    }

    const auto dataBytes = quint32(n * 2);
    QByteArray out;
    out.reserve(44 + qsizetype(dataBytes));
    out.append("RIFF");
    chimeAppend<quint32>(out, dataBytes + 36);
    out.append("WAVE");
    out.append("fmt ");
    chimeAppend<quint32>(out, 16);
    chimeAppend<quint16>(out, 1);
    chimeAppend<quint16>(out, 1);
    chimeAppend<quint32>(out, quint32(rate));
    chimeAppend<quint32>(out, quint32(rate * 2));
    chimeAppend<quint16>(out, 2);
    chimeAppend<quint16>(out, 16);
    out.append("data");
    chimeAppend<quint32>(out, dataBytes);
    for (const double x : buffer) {
        const qint16 sample = x >= 1 ? qint16(32767) : qint16(std::max(x, -1.0) * 32767);
        chimeAppend<qint16>(out, sample);
    }
    return out;
}

SoundPlayer& players() {
    // Never destroyed, like the context it plays on: nothing runs after main() returns.
    static SoundPlayer* player = new SoundPlayer(PulseContext::shared());
    return *player;
}

void play(const std::vector<Note>& notes) {
    const std::optional<QByteArray> wave = synthesize(notes, kPlaybackRate);
    if (!wave) return;
    players().play(*wave, QStringLiteral("Pemmo chime"));
}

} // namespace pemmo::PemmoChime
