// The chimes as a listener hears them: played on a private sound server's null sink and recorded
// from its monitor with parec. The focus chime's two notes in order, the ring chime louder by its
// gain, overlapping plays both heard, finished sounds dropped at the next play, the stream's
// properties, and silence without a server.
#include <gtest/gtest.h>

#include <QProcess>
#include <QtEndian>
#include <cmath>
#include <span>
#include <vector>

#include "../capture/audio/AudioTestSupport.h"
#include "platform/audio/PulseContext.h"
#include "platform/audio/SoundPlayer.h"
#include "support/TestSupport.h"
#include "ui/PemmoChime.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
constexpr int kChimeRate = 44100;

// The private server with one null sink, the default output of this process's shared connection.
test::PrivateServer& chimeServer() {
    static test::PrivateServer server({QStringLiteral("module-null-sink sink_name=pemmo_chime_sink rate=44100 channels=1")});
    return server;
}

class ChimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(chimeServer().isReady());
        qputenv("PULSE_SERVER", chimeServer().address().toUtf8());
        ASSERT_TRUE(test::runTask(PulseContext::shared().waitUntilSynced(test::scaled(test::kSafetyNet))));
    }
};
const auto* const chimeEnvironment = ::testing::AddGlobalTestEnvironment(new ChimeEnvironment);

// The samples from the first audible one on (a 10 ms attack crosses 0.003 within a millisecond).
std::vector<double> chimeFromOnset(const std::vector<double>& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(s[i]) > 0.003) return std::vector<double>(s.begin() + std::ptrdiff_t(i), s.end());
    return {};
}

// The null sink's monitor as mono 16-bit samples at 44.1 kHz, recorded while the object lives.
class ChimeRecorder {
public:
    ChimeRecorder() {
        process_.start(QStringLiteral("parec"),
                       {QStringLiteral("-s"), chimeServer().address(), QStringLiteral("-d"),
                        QStringLiteral("pemmo_chime_sink.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10")});
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { data_ += process_.readAllStandardOutput(); });
    }
    ~ChimeRecorder() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    // Waits until something audible has arrived since `from`.
    bool waitForOnset(qsizetype from) {
        return test::waitUntil([&] { return !chimeFromOnset(since(from)).empty(); });
    }
    // Waits until the recording is running: a tenth of a second has arrived.
    bool waitUntilRecording() { return waitForSeconds(0.1); }
    qsizetype samples() const { return data_.size() / 2; }
    // Waits until `seconds` more have arrived since `from` (in samples; default: now).
    bool waitForSeconds(double seconds, std::optional<qsizetype> from = std::nullopt) {
        const qsizetype target = from.value_or(samples()) + qsizetype(seconds * kChimeRate);
        return test::waitUntil([&] { return samples() >= target; });
    }
    std::vector<double> since(qsizetype from) const {
        std::vector<double> out;
        for (qsizetype i = from; i < samples(); ++i)
            out.push_back(qFromLittleEndian<qint16>(data_.constData() + 2 * i) / 32767.0);
        return out;
    }

private:
    QProcess process_;
    QByteArray data_;
};

// The amplitude of `frequency` in samples [from, to) (a Goertzel filter).
double chimeAmplitude(const std::vector<double>& s, double frequency, double fromSeconds, double toSeconds) {
    const auto from = std::size_t(std::max(0.0, fromSeconds * kChimeRate));
    const auto to = std::min(s.size(), std::size_t(toSeconds * kChimeRate));
    if (to <= from) return 0;
    const double w = 2 * M_PI * frequency / kChimeRate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s0 = s[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / double(to - from);
}

double chimeRms(const std::vector<double>& s, double fromSeconds, double toSeconds) {
    const auto from = std::size_t(fromSeconds * kChimeRate);
    const auto to = std::min(s.size(), std::size_t(toSeconds * kChimeRate));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += s[i] * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
}

// Records `play` and returns what was heard from its onset: everything until the server has
// played the sounds to their end, and a little silence after.
std::vector<double> chimeHeard(const std::function<void(ChimeRecorder&, qsizetype mark)>& play) {
    ChimeRecorder recorder;
    EXPECT_TRUE(recorder.waitUntilRecording());
    const qsizetype mark = recorder.samples();
    play(recorder, mark);
    EXPECT_TRUE(recorder.waitForSeconds(1.0, mark));
    EXPECT_TRUE(test::waitUntil([] { return PemmoChime::players().playingCount() == 0; }));
    EXPECT_TRUE(recorder.waitForSeconds(0.4));
    auto heard = chimeFromOnset(recorder.since(mark));
    EXPECT_GT(heard.size(), std::size_t(0.7 * kChimeRate)) << "nothing heard";
    return heard;
}

std::vector<double> chimeHeard(const std::function<void()>& play) {
    return chimeHeard([&](ChimeRecorder&, qsizetype) { play(); });
}

TEST(ChimePlaybackTest, FocusChimePlaysE5ThenA5) {
    const auto heard = chimeHeard([] { PemmoChime::play(PemmoChime::focusChime()); });
    ASSERT_FALSE(heard.empty());
    EXPECT_GT(chimeAmplitude(heard, 659.25, 0.02, 0.14), 5 * chimeAmplitude(heard, 880, 0.02, 0.14));
    EXPECT_GT(chimeAmplitude(heard, 880, 0.25, 0.45), 5 * chimeAmplitude(heard, 659.25, 0.25, 0.45));
    // The second note starts about 0.16 s after the first: the first 5 ms window where 880 Hz
    // reaches half its strongest.
    double strongest = 0;
    for (double t = 0; t < 0.6; t += 0.005) strongest = std::max(strongest, chimeAmplitude(heard, 880, t, t + 0.005));
    double start = -1;
    for (double t = 0; t < 0.6 && start < 0; t += 0.005)
        if (chimeAmplitude(heard, 880, t, t + 0.005) > 0.5 * strongest) start = t;
    EXPECT_NEAR(start, 0.16, 0.02);
    // And the sound is over after 0.63 s.
    EXPECT_LT(chimeRms(heard, 0.7, 1.0), 0.0005);
}

TEST(ChimePlaybackTest, RingChimeIsLouderByItsGain) {
    const auto focus = chimeHeard([] { PemmoChime::play(PemmoChime::focusChime()); });
    const auto ring = chimeHeard([] { PemmoChime::play(PemmoChime::ringChime()); });
    const double decibels = 20 * std::log10(chimeRms(ring, 0, 0.6) / chimeRms(focus, 0, 0.6));
    EXPECT_NEAR(decibels, 20 * std::log10(0.14 / 0.09), 1.0);
}

// Where the sound of `s` ends, in seconds: after its last audible sample.
double chimeEnd(const std::vector<double>& s) {
    for (std::size_t i = s.size(); i > 0; --i)
        if (std::abs(s[i - 1]) > 0.003) return double(i) / kChimeRate;
    return 0;
}

TEST(ChimePlaybackTest, OverlappingPlaysBothSound) {
    const auto single = chimeHeard([] { PemmoChime::play(PemmoChime::focusChime()); });
    const auto twice = chimeHeard([](ChimeRecorder& recorder, qsizetype mark) {
        PemmoChime::play(PemmoChime::focusChime());
        // The second play starts once the server has played 0.15 s of the first. The server may mix
        // a new stream into what it rendered ahead and the recording has not yet delivered, so the
        // second chime can be heard some tens of milliseconds before the moment it was asked for.
        ASSERT_TRUE(recorder.waitForOnset(mark));
        const qsizetype heard = recorder.samples();
        ASSERT_TRUE(recorder.waitForSeconds(0.15, heard));
        PemmoChime::play(PemmoChime::focusChime());
        EXPECT_EQ(PemmoChime::players().playingCount(), 2);
    });
    // The second chime starts `offset` after the first: its end is that much later.
    const double offset = chimeEnd(twice) - chimeEnd(single);
    EXPECT_GT(offset, 0.09);
    EXPECT_LT(offset, 0.6) << "the second chime started after the first one ended";
    // The second chime's first note is fresh where the first one's has nearly died away, its
    // second note follows it, and the sound lasts `offset` longer.
    EXPECT_GT(chimeAmplitude(twice, 659.25, offset + 0.02, offset + 0.12),
              3 * chimeAmplitude(single, 659.25, offset + 0.02, offset + 0.12));
    EXPECT_GT(chimeAmplitude(twice, 880, offset + 0.25, offset + 0.45), 5 * chimeAmplitude(twice, 659.25, offset + 0.25, offset + 0.45));
    EXPECT_GT(chimeRms(twice, 0.66, 0.6 + offset), 3 * chimeRms(single, 0.66, 0.6 + offset));
}

TEST(ChimePlaybackTest, FinishedSoundsAreDroppedAtTheNextPlay) {
    SoundPlayer& players = PemmoChime::players();
    PemmoChime::play(PemmoChime::focusChime());
    ASSERT_TRUE(test::waitUntil([&] { return players.playingCount() == 0; }));
    EXPECT_GE(players.listedCount(), 1); // still listed until the next play
    PemmoChime::play(PemmoChime::ringChime());
    EXPECT_EQ(players.listedCount(), 1);
    // An "event" sound of "Pemmo" on the server while it plays.
    const auto inputs = chimeServer().pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")});
    ASSERT_TRUE(inputs);
    EXPECT_TRUE(inputs->contains(QStringLiteral("media.role = \"event\""))) << inputs->toStdString();
    EXPECT_TRUE(inputs->contains(QStringLiteral("application.name = \"Pemmo\"")));
    ASSERT_TRUE(test::waitUntil([&] { return players.playingCount() == 0; }));
}

TEST(ChimePlaybackTest, WithoutAServerNothingPlaysAndNothingWaits) {
    PulseContext nowhere(QStringLiteral("unix:/nonexistent/pemmo/native"));
    SoundPlayer player(nowhere);
    EXPECT_FALSE(player.play(*PemmoChime::synthesize(PemmoChime::focusChime(), 44100)));
    EXPECT_EQ(player.listedCount(), 0);
    // A file the player cannot read is silence too.
    SoundPlayer real(PulseContext::shared());
    EXPECT_FALSE(real.play(QByteArray("RIFF....WAVEjunk")));
}

} // namespace
} // namespace pemmo
