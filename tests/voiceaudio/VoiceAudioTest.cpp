#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <numbers>

#include "AudioTestSupport.h"
#include "voice/OruDictation.h"
#include "voice/WhisperPlayer.h"
#include "voice/WhisperRecognizer.h"
#include "foundation/L10n.h"
#include "platform/Clock.h"
#include "platform/audio/PulseContext.h"
#include "platform/speech/PocketSphinxRecognizer.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

const bool voicePulseInstalled = [] {
    test::installPulseEnvironment();
    return true;
}();

const QLocale kEnglishUS(QLocale::English, QLocale::UnitedStates);

QByteArray voiceTone(double seconds, int rate = 24000, double frequency = 440) {
    const int frames = int(seconds * rate);
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(std::lround(0.4 * 32767 * std::sin(2 * std::numbers::pi * frequency * i / rate))),
                                pcm.data() + 2 * i);
    return pcm;
}

// espeak-ng saying `text`, as a WAV file and as 16 kHz mono samples.
struct SpokenText {
    QTemporaryDir dir;
    QString wav;
    std::vector<qint16> samples;
    bool ok = false;

    explicit SpokenText(const QString& text) {
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty()) return;
        wav = dir.filePath(QStringLiteral("spoken.wav"));
        const QString raw = dir.filePath(QStringLiteral("spoken.raw"));
        if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) != 0) return;
        if (QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                                         QStringLiteral("-i"), wav, QStringLiteral("-ar"), QStringLiteral("16000"),
                                                         QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-f"),
                                                         QStringLiteral("s16le"), raw}) != 0)
            return;
        QFile file(raw);
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray bytes = file.readAll();
        samples.resize(size_t(bytes.size() / 2));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        ok = !samples.empty();
    }
};

// Records a sink's monitor at 16 kHz mono with parec until stopped.
struct MonitorRecording {
    QProcess process;
    explicit MonitorRecording(const QString& sink) {
        process.start(QStringLiteral("parec"), {QStringLiteral("-d"), sink + QStringLiteral(".monitor"), QStringLiteral("--raw"),
                                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                                QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
        process.waitForStarted();
        // Recording once the first samples come (the monitor's silence): a started program may not
        // have connected yet, and on a busy machine a short tone is over by then.
        connected = test::waitUntil([this] { return process.bytesAvailable() > 0 || process.state() != QProcess::Running; }) &&
                    process.bytesAvailable() > 0;
    }
    bool connected = false;
    // Drops the silence heard so far: the tone's share is of what was heard from here on.
    void startHere() { process.readAllStandardOutput(); }
    std::vector<qint16> stop() {
        process.terminate();
        process.waitForFinished();
        const QByteArray bytes = process.readAllStandardOutput();
        std::vector<qint16> samples(size_t(bytes.size() / 2));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }
};

// Whether the decoder's module is mapped into this process: it and its libraries leave with the
// decoder.
bool decoderModuleMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libpemmo_speech_decoder.so");
}

TEST(VoiceRecognition, PocketSphinxHearsAnEnglishQuestion) {
    SpokenText spoken(QStringLiteral("what is the price"));
    if (!spoken.ok) GTEST_SKIP() << "espeak-ng or ffmpeg missing";
    // No grace: the decoder goes as soon as nothing needs it.
    PocketSphinxRecognizer speech({}, 0ms);
    // As when a recording goes live: the model loads ahead of the question and stays while held.
    SpeechRecognizer::Hold hold = speech.prepare();
    ASSERT_TRUE(test::waitUntil([&] { return speech.isPrepared(); }));
    EXPECT_TRUE(decoderModuleMapped());
    // The recognizer's own wait for the final transcript never runs out here: on a busy machine
    // decoding takes longer than that wait, and the test is about what the recognizer heard.
    test::ManualClock clock;
    WhisperRecognizer recognizer(speech, clock);
    EXPECT_FALSE(recognizer.start(QLocale(QLocale::German, QLocale::Germany)));

    ASSERT_TRUE(recognizer.start(kEnglishUS));
    const std::span<const qint16> all(spoken.samples);
    for (size_t at = 0; at < all.size(); at += 2400) recognizer.append(all.subspan(at, std::min<size_t>(2400, all.size() - at)));
    const QString text = test::runTask(recognizer.finish());
    EXPECT_TRUE(text.contains(QStringLiteral("what"))) << text.toStdString();

    ASSERT_TRUE(recognizer.start(kEnglishUS));
    const std::vector<qint16> silence(16000, 0);
    recognizer.append(silence);
    EXPECT_EQ(test::runTask(recognizer.finish()), QString());
    EXPECT_EQ(speech.loadCount(), 1) << "let go between two held questions";

    // Nothing holds it: it goes; the next question loads it by itself, and it goes after that one.
    hold.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !speech.isPrepared(); }));
    EXPECT_FALSE(decoderModuleMapped()) << "the decoder's module outlived its decoder";
    ASSERT_TRUE(recognizer.start(kEnglishUS));
    for (size_t at = 0; at < all.size(); at += 2400) recognizer.append(all.subspan(at, std::min<size_t>(2400, all.size() - at)));
    const QString again = test::runTask(recognizer.finish());
    EXPECT_TRUE(again.contains(QStringLiteral("what"))) << again.toStdString();
    EXPECT_EQ(speech.loadCount(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return !speech.isPrepared(); })) << "kept after its last question";
}

TEST(VoicePlayer, AnswersAreHeardOnlyOnTheChosenOutput) {
    test::LoadedModule chosen(QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=voice_headset sink_properties=device.description=VoiceHeadset"));
    test::LoadedModule other(QStringLiteral("module-null-sink"),
                             QStringLiteral("sink_name=voice_speakers sink_properties=device.description=VoiceSpeakers"));
    ASSERT_TRUE(chosen.ok() && other.ok());
    PulseContext context;
    ASSERT_TRUE(test::runTask(context.waitUntilSynced(test::scaled(test::kSafetyNet))));
    ASSERT_TRUE(test::waitUntil([&] { return audioOutputDevice(context, QStringLiteral("voice_speakers")).has_value(); }));
    const auto headset = audioOutputDevice(context, QStringLiteral("voice_headset"));
    ASSERT_TRUE(headset);
    EXPECT_EQ(headset->name, QStringLiteral("VoiceHeadset"));
    EXPECT_EQ(audioOutputDevice(context, headset->deviceID), headset);
    EXPECT_FALSE(audioOutputDevice(context, QString()));

    WhisperPlayer player(context);
    // Unknown or missing outputs: nothing plays, the call returns at once.
    test::runTask(player.play(voiceTone(1), 24000, QStringLiteral("no_such_sink")));
    test::runTask(player.play(voiceTone(1), 24000, std::nullopt));
    test::runTask(player.play(voiceTone(1), 0, QStringLiteral("voice_headset")));
    EXPECT_FALSE(player.isPlaying());

    MonitorRecording onHeadset(QStringLiteral("voice_headset"));
    MonitorRecording onSpeakers(QStringLiteral("voice_speakers"));
    ASSERT_TRUE(onHeadset.connected && onSpeakers.connected);
    onHeadset.startHere();
    onSpeakers.startHere();
    test::runTask(player.play(voiceTone(1), 24000, QStringLiteral("voice_headset")));
    const std::vector<qint16> headsetHeard = onHeadset.stop();
    const std::vector<qint16> speakersHeard = onSpeakers.stop();
    EXPECT_GT(test::tonePowerShare(headsetHeard, 440), 0.5);
    EXPECT_LT(test::tonePowerShare(speakersHeard, 440), 0.1);
}

TEST(VoicePlayer, ASecondPlayCutsTheFirstAndIsHeardToItsEnd) {
    test::LoadedModule sink(QStringLiteral("module-null-sink"),
                            QStringLiteral("sink_name=voice_twice sink_properties=device.description=VoiceTwice"));
    ASSERT_TRUE(sink.ok());
    PulseContext context;
    ASSERT_TRUE(test::waitUntil([&] { return audioOutputDevice(context, QStringLiteral("voice_twice")).has_value(); }));
    WhisperPlayer player(context);
    bool firstDone = false, secondDone = false;
    auto first = [](WhisperPlayer& p, bool& done) -> QCoro::Task<void> {
        co_await p.play(voiceTone(3), 24000, QStringLiteral("voice_twice"));
        done = true;
    };
    first(player, firstDone);
    ASSERT_TRUE(test::waitUntil([&] { return player.isPlaying(); }));
    QElapsedTimer timer;
    timer.start();
    first(player, secondDone);
    ASSERT_TRUE(test::waitUntil([&] { return firstDone; }));
    EXPECT_FALSE(secondDone);
    ASSERT_TRUE(test::waitUntil([&] { return secondDone; })) << "the second play never returned";
    // Its 3 s were played out, not cut by the first one's late end.
    EXPECT_GE(timer.elapsed(), 2500);
    EXPECT_FALSE(player.isPlaying());

    // A headset unplugged during an answer ends it; the answer never moves to another output.
    bool thirdDone = false;
    first(player, thirdDone);
    ASSERT_TRUE(test::waitUntil([&] { return player.isPlaying(); }));
    sink.unload();
    ASSERT_TRUE(test::waitUntil([&] { return thirdDone; }));
}

TEST(VoiceDictation, DictatesFromTheDefaultInput) {
    SpokenText spoken(QStringLiteral("what is the price"));
    if (!spoken.ok) GTEST_SKIP() << "espeak-ng or ffmpeg missing";
    L10n::setLanguage(QStringLiteral("en"));
    test::LoadedModule sink(QStringLiteral("module-null-sink"),
                            QStringLiteral("sink_name=voice_room sink_properties=device.description=VoiceRoom"));
    ASSERT_TRUE(sink.ok());
    const std::optional<QString> previous = test::pactl({QStringLiteral("get-default-source")});
    ASSERT_TRUE(test::pactl({QStringLiteral("set-default-source"), QStringLiteral("voice_room.monitor")}));
    PulseContext context;
    ASSERT_TRUE(test::waitUntil([&] { return context.state()->defaultSource == QStringLiteral("voice_room.monitor"); }));

    test::ManualClock clock;
    PocketSphinxRecognizer speech;
    const SpeechRecognizer::Hold hold = speech.prepare();
    ASSERT_TRUE(test::waitUntil([&] { return speech.isPrepared(); }));
    OruDictation dictation(OruDictation::defaultAuthorizeSpeech(),
                           []() -> QCoro::Task<bool> { co_return true; }, speech, clock, context);
    QStringList texts;
    test::runTask(dictation.start(QStringLiteral("Note:"), kEnglishUS, [&](const QString& text) { texts.append(text); }));
    ASSERT_EQ(dictation.phase(), OruDictation::Phase::listening) << dictation.error().value_or(QString()).toStdString();
    EXPECT_EQ(test::runTask([](OruDictation& d) -> QCoro::Task<int> {
        co_await d.start(QString(), QLocale(), {});
        co_return int(d.phase());
    }(dictation)), int(OruDictation::Phase::listening)) << "a start while listening changes nothing";

    QProcess paplay;
    paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=voice_room"), spoken.wav});
    ASSERT_TRUE(test::waitUntil([&] { return paplay.state() == QProcess::NotRunning; }));
    ASSERT_TRUE(test::waitUntil([&] { return !texts.isEmpty(); })) << "no partial result";
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("Note: ")));

    // The 60 s limit closes the microphone as finish() would; the final result ends the run.
    clock.advance(60s);
    EXPECT_EQ(dictation.phase(), OruDictation::Phase::finishing);
    ASSERT_TRUE(test::waitUntil([&] { return dictation.phase() == OruDictation::Phase::idle; }));
    EXPECT_FALSE(dictation.error());
    // Through the sink's resampling the words come out rougher than straight from the file: the
    // draft and some transcript are what counts here.
    EXPECT_GT(texts.last().size(), QStringLiteral("Note: ").size()) << texts.last().toStdString();

    if (previous) test::pactl({QStringLiteral("set-default-source"), previous->trimmed()});
}

} // namespace
} // namespace pemmo
