// The synthesised alert sounds as files: the WAVE header and sizes, the first sample, clipping,
// the cases that render nothing, and ffprobe reading the file as the format it claims.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>

#include "platform/audio/SoundPlayer.h"
#include "ui/PemmoChime.h"

namespace pemmo {
namespace {

using PemmoChime::Note;

quint32 chimeU32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 chimeU16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
qint16 chimeSample(const QByteArray& b, int index) { return qFromLittleEndian<qint16>(b.constData() + 44 + 2 * index); }

TEST(ChimeSynthesisTest, BothChimesHaveTheExpectedFile) {
    for (const auto* notes : {&PemmoChime::focusChime(), &PemmoChime::ringChime()}) {
        const auto wave = PemmoChime::synthesize(*notes, 44100);
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->size(), 55610);
        EXPECT_EQ(wave->left(4), "RIFF");
        EXPECT_EQ(chimeU32(*wave, 4), 55602u);
        EXPECT_EQ(wave->mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(chimeU32(*wave, 16), 16u);
        EXPECT_EQ(chimeU16(*wave, 20), 1);
        EXPECT_EQ(chimeU16(*wave, 22), 1);
        EXPECT_EQ(chimeU32(*wave, 24), 44100u);
        EXPECT_EQ(chimeU32(*wave, 28), 88200u);
        EXPECT_EQ(chimeU16(*wave, 32), 2);
        EXPECT_EQ(chimeU16(*wave, 34), 16);
        EXPECT_EQ(wave->mid(36, 4), "data");
        EXPECT_EQ(chimeU32(*wave, 40), 55566u);
        EXPECT_EQ(chimeSample(*wave, 0), 0);
        // The tail after the last note is silent.
        EXPECT_EQ(chimeSample(*wave, 27782), 0);
    }
    // The ring chime is the focus chime, louder by 0.14 / 0.09.
    const auto focus = *PemmoChime::synthesize(PemmoChime::focusChime(), 44100);
    const auto ring = *PemmoChime::synthesize(PemmoChime::ringChime(), 44100);
    double focusSum = 0;
    double ringSum = 0;
    for (int i = 0; i < 27783; ++i) {
        focusSum += std::abs(chimeSample(focus, i));
        ringSum += std::abs(chimeSample(ring, i));
    }
    EXPECT_NEAR(ringSum / focusSum, 0.14 / 0.09, 0.001);
}

TEST(ChimeSynthesisTest, NothingToRenderGivesNothing) {
    EXPECT_FALSE(PemmoChime::synthesize({}, 44100));
    EXPECT_FALSE(PemmoChime::synthesize({Note{440, 0, 0, 0.5}}, 44100));
    EXPECT_FALSE(PemmoChime::synthesize({Note{440, 0, 0.1, 0.5}}, 0));
    EXPECT_FALSE(PemmoChime::synthesize({Note{440, 0, 0.1, 0.5}}, -44100));
    // A note starting before 0 loses what lies before the start; nothing runs off the buffer.
    const auto early = PemmoChime::synthesize({Note{440, -0.05, 0.1, 0.5}}, 1000);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->size(), 44 + 2 * 100);
}

TEST(ChimeSynthesisTest, LateNotesSoundInFullAndLoudMixesClip) {
    // The later note sets the length: 0.5 + 0.2 + 0.05 s at 1 kHz.
    const auto late = PemmoChime::synthesize({Note{100, 0, 0.1, 0.5}, Note{100, 0.5, 0.2, 0.5}}, 1000);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->size(), 44 + 2 * 750);
    EXPECT_GT(chimeSample(*late, 502), 1000); // 2 ms into the late note

    // Two in-phase notes of gain 0.9 sum above 1 at the sine's peak: clipped to 32767, and the
    // negative peak to −32767.
    const std::vector<Note> loud{{250, 0, 1, 0.9}, {250, 0, 1, 0.9}};
    const auto wave = PemmoChime::synthesize(loud, 1000);
    ASSERT_TRUE(wave);
    EXPECT_EQ(chimeSample(*wave, 21), 32767);  // t = 0.021: a quarter period past 0.02
    EXPECT_EQ(chimeSample(*wave, 23), -32767); // three quarters
}

TEST(ChimeSynthesisTest, WaveReaderTakesTheChimeAndRefusesOtherFiles) {
    const auto wave = *PemmoChime::synthesize(PemmoChime::focusChime(), 44100);
    const auto pcm = readWave(wave);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->rate, 44100u);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_EQ(pcm->samples.size(), 55566);

    QByteArray eightBit = wave;
    qToLittleEndian<quint16>(8, eightBit.data() + 34);
    QByteArray truncated = wave.left(1000);
    for (const QByteArray& bad : {QByteArray(), QByteArray("RIFF"), QByteArray(wave).replace(8, 4, "AVI "), eightBit})
        EXPECT_FALSE(readWave(bad));
    // A data chunk that claims more than the file holds plays what is there.
    const auto cut = readWave(truncated);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples.size(), 1000 - 44);
}

TEST(ChimeSynthesisTest, FfprobeReadsTheChimeAsMonoPcmOf063Seconds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chime.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*PemmoChime::synthesize(PemmoChime::focusChime(), 44100));
    file.close();

    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                            QStringLiteral("-of"), QStringLiteral("json"), path});
    ASSERT_TRUE(probe.waitForFinished(20000));
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QJsonObject stream = QJsonDocument::fromJson(probe.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray()
                                   .at(0)
                                   .toObject();
    EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("pcm_s16le"));
    EXPECT_EQ(stream.value(QStringLiteral("channels")).toInt(), 1);
    EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
    EXPECT_NEAR(stream.value(QStringLiteral("duration")).toString().toDouble(), 0.63, 0.0005);
}

} // namespace
} // namespace pemmo
