// bench_voice: WhisperRecognizer::append of a 150 ms block, and decoding 10 s of speech with the
// pocketsphinx recognizer; the goals are in CMakeLists.txt. The speech is espeak-ng's when it is
// installed, otherwise a tone with noise (which decodes about as fast).
#include <memory>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <vector>

#include "voice/WhisperRecognizer.h"
#include "platform/Clock.h"
#include "platform/speech/PocketSphinxRecognizer.h"

using namespace pemmo;

namespace {

constexpr int kVoiceBlock = 2400; // 150 ms at 16 kHz

std::vector<qint16> benchSpeech(double seconds) {
    const size_t wanted = size_t(seconds * SpeechRecognizer::kSampleRate);
    std::vector<qint16> samples;
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("s.wav")), raw = dir.filePath(QStringLiteral("s.raw"));
    const QString text = QStringLiteral("what is the price of the enterprise plan and when can we start the pilot with the team");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}) == 0
        && QProcess::execute(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                                        QStringLiteral("-i"), wav, QStringLiteral("-ar"), QStringLiteral("16000"),
                                                        QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-f"),
                                                        QStringLiteral("s16le"), raw}) == 0) {
        QFile file(raw);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            const auto* data = reinterpret_cast<const qint16*>(bytes.constData());
            const size_t n = size_t(bytes.size() / 2);
            while (n && samples.size() < wanted) samples.insert(samples.end(), data, data + std::min(n, wanted - samples.size()));
        }
    }
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 800);
    for (size_t i = samples.size(); i < wanted; ++i)
        samples.push_back(qint16(4000 * std::sin(2 * M_PI * 220 * double(i) / 16000) + noise(random)));
    return samples;
}

// Made on first use and ended by main(): its decoding queue's thread must stop before the
// application goes, which a static destroyed after main() returns would wait for forever.
std::unique_ptr<PocketSphinxRecognizer>& benchRecognizerSlot() {
    static std::unique_ptr<PocketSphinxRecognizer> recognizer;
    return recognizer;
}

PocketSphinxRecognizer& benchRecognizer() {
    // Loaded once for every case: the decoder is kept for a day without a hold.
    if (!benchRecognizerSlot()) benchRecognizerSlot() = std::make_unique<PocketSphinxRecognizer>(QString(), std::chrono::hours(24));
    PocketSphinxRecognizer& recognizer = *benchRecognizerSlot();
    const SpeechRecognizer::Hold hold = recognizer.prepare();
    while (!recognizer.isPrepared()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return recognizer;
}

void BM_RecognizerAppend(benchmark::State& state) {
    PocketSphinxRecognizer& speech = benchRecognizer();
    WhisperRecognizer recognizer(speech, Clock::system());
    recognizer.start(QLocale(QLocale::English));
    const std::vector<qint16> block = benchSpeech(0.15);
    for (auto _ : state) recognizer.append(block);
    recognizer.cancel();
}
// Each block is decoded in the background: a bounded number keeps the backlog small.
BENCHMARK(BM_RecognizerAppend)->Iterations(400)->Unit(benchmark::kMicrosecond);

void BM_Decode10Seconds(benchmark::State& state) {
    PocketSphinxRecognizer& speech = benchRecognizer();
    const std::vector<qint16> samples = benchSpeech(10);
    for (auto _ : state) {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        auto utterance = speech.begin([&](const SpeechResult& result) { done = result.isFinal || result.failed; });
        for (size_t at = 0; at < samples.size(); at += kVoiceBlock)
            utterance->append(std::span<const qint16>(samples).subspan(at, std::min<size_t>(kVoiceBlock, samples.size() - at)));
        utterance->endAudio();
        // Asleep until the result comes: a busy wait here would take a core from the decoding.
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_Decode10Seconds)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchRecognizerSlot().reset();
    return 0;
}
