#include <gtest/gtest.h>

#include "voice/OruDictation.h"
#include "voice/WhisperRecognizer.h"
#include "foundation/L10n.h"
#include "platform/audio/PulseContext.h"
#include "platform/speech/FakeSpeechRecognizer.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;

// A finish() running in the background: its text once it has returned.
struct PendingFinish {
    std::shared_ptr<std::optional<QString>> text = std::make_shared<std::optional<QString>>();
    explicit PendingFinish(WhisperRecognizer& recognizer) {
        [](WhisperRecognizer& r, std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<void> {
            *out = co_await r.finish();
        }(recognizer, text);
    }
};

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

TEST(WhisperRecognizer, WaitsForTheFinalResultAtMostTwoSeconds) {
    test::ManualClock clock;
    FakeSpeechRecognizer speech;
    WhisperRecognizer recognizer(speech, clock);

    EXPECT_EQ(test::runTask(recognizer.finish()), QString()) << "no question: empty at once";
    EXPECT_FALSE(recognizer.start(QLocale(QLocale::German, QLocale::Germany)));
    EXPECT_TRUE(speech.utterances.empty());

    // A final result half a second after the end of the audio is returned then.
    ASSERT_TRUE(recognizer.start(kEnglish));
    const qint16 block[160] = {};
    recognizer.append(block);
    recognizer.append(std::span<const qint16>());
    EXPECT_EQ(speech.last()->blocks, 1);
    PendingFinish first(recognizer);
    EXPECT_TRUE(speech.last()->ended);
    clock.advance(500ms);
    speech.last()->deliver({QStringLiteral("what is the price"), true, false});
    ASSERT_TRUE(test::waitUntil([&] { return first.text->has_value(); }));
    EXPECT_EQ(**first.text, QStringLiteral("what is the price"));
    recognizer.append(block);
    EXPECT_EQ(speech.last()->blocks, 1) << "no question runs: samples are dropped";

    // No final result: the last partial one after 2 s.
    ASSERT_TRUE(recognizer.start(kEnglish));
    speech.last()->deliver({QStringLiteral("what is"), false, false});
    PendingFinish second(recognizer);
    clock.advance(1999ms);
    EXPECT_FALSE(second.text->has_value());
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return second.text->has_value(); }));
    EXPECT_EQ(**second.text, QStringLiteral("what is"));
}

TEST(WhisperRecognizer, CancelAndANewQuestionEndTheOldWaitEmpty) {
    test::ManualClock clock;
    FakeSpeechRecognizer speech;
    WhisperRecognizer recognizer(speech, clock);

    ASSERT_TRUE(recognizer.start(kEnglish));
    speech.last()->deliver({QStringLiteral("hello"), false, false});
    PendingFinish cancelled(recognizer);
    recognizer.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return cancelled.text->has_value(); }));
    EXPECT_EQ(**cancelled.text, QString());

    ASSERT_TRUE(recognizer.start(kEnglish));
    auto old = speech.last();
    PendingFinish overtaken(recognizer);
    ASSERT_TRUE(recognizer.start(kEnglish));
    ASSERT_TRUE(test::waitUntil([&] { return overtaken.text->has_value(); }));
    EXPECT_EQ(**overtaken.text, QString());
    EXPECT_TRUE(old->cancelled);
    // A late result of the old question does not reach the new one.
    old->cancelled = false;
    old->deliver({QStringLiteral("stale"), true, false});
    speech.last()->deliver({QStringLiteral("fresh"), false, false});
    PendingFinish current(recognizer);
    clock.advance(2s);
    ASSERT_TRUE(test::waitUntil([&] { return current.text->has_value(); }));
    EXPECT_EQ(**current.text, QStringLiteral("fresh"));
}

TEST(OruDictation, JoinsTheDraftAndTheTranscript) {
    const struct {
        const char* draft;
        const char* transcript;
        const char* joined;
    } cases[] = {
        {"Send", "the deck", "Send the deck"},
        {"Send ", "the deck", "Send the deck"},
        {"Send\n", "the deck", "Send\nthe deck"},
        {"", "the deck", "the deck"},
        {"Send", "", "Send"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OruDictation::joinDraft(QString::fromUtf8(c.draft), QString::fromUtf8(c.transcript)), QString::fromUtf8(c.joined))
            << c.draft << "|" << c.transcript;
}

// Permission answers from the test, the scripted recognizer and a sound server that is not there.
struct DictationRig {
    test::ManualClock clock;
    FakeSpeechRecognizer speech;
    PulseContext noServer{QStringLiteral("unix:/nonexistent/pulse")};
    SpeechAuthorization speechAnswer = SpeechAuthorization::authorized;
    bool microphoneAnswer = true;
    int microphoneAsked = 0;
    std::shared_ptr<AsyncEvent> holdSpeech;
    OruDictation dictation{
        [this]() -> QCoro::Task<SpeechAuthorization> {
            if (auto hold = holdSpeech) co_await *hold;
            co_return speechAnswer;
        },
        [this]() -> QCoro::Task<bool> {
            ++microphoneAsked;
            co_return microphoneAnswer;
        },
        speech, clock, noServer};
};

TEST(OruDictation, EachFailureEndsIdleWithItsText) {
    L10n::setLanguage(QStringLiteral("en"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto onText = [](const QString&) { ADD_FAILURE() << "a failure never hands text back"; };

    DictationRig denied;
    denied.speechAnswer = SpeechAuthorization::denied;
    test::runTask(denied.dictation.start(QStringLiteral("draft"), english, onText));
    EXPECT_EQ(denied.dictation.phase(), OruDictation::Phase::idle);
    EXPECT_EQ(denied.dictation.error(),
              QStringLiteral("Allow Speech Recognition for Pemmo in your desktop’s settings → Privacy & Security."));
    EXPECT_EQ(denied.microphoneAsked, 0);

    DictationRig refused;
    refused.microphoneAnswer = false;
    test::runTask(refused.dictation.start(QString(), english, onText));
    EXPECT_EQ(refused.dictation.error(),
              QStringLiteral("Allow Microphone access for Pemmo in your desktop’s settings → Privacy & Security."));

    DictationRig german;
    test::runTask(german.dictation.start(QString(), QLocale(QLocale::German, QLocale::Germany), onText));
    EXPECT_EQ(german.dictation.error(),
              QStringLiteral("Dictation is unavailable for this language right now. Try again when you’re online."));

    DictationRig noSource;
    test::runTask(noSource.dictation.start(QString(), english, onText));
    EXPECT_EQ(noSource.dictation.error(), QStringLiteral("No microphone is available for dictation."));
    EXPECT_TRUE(noSource.speech.utterances.empty());
    for (const DictationRig* rig : {&denied, &refused, &german, &noSource})
        EXPECT_EQ(rig->speech.holds(), 0) << "a failed dictation keeps the speech model loaded";

    // A new start clears the last failure; a cancel while the permission is asked wins over its answer.
    DictationRig late;
    late.dictation.setError(QStringLiteral("old"));
    late.holdSpeech = std::make_shared<AsyncEvent>();
    late.speechAnswer = SpeechAuthorization::denied;
    late.dictation.start(QString(), english, onText);
    EXPECT_EQ(late.dictation.phase(), OruDictation::Phase::authorizing);
    EXPECT_FALSE(late.dictation.error());
    EXPECT_EQ(late.speech.holds(), 1) << "the model loads while the permissions are asked";
    late.dictation.cancel();
    EXPECT_EQ(late.speech.holds(), 0);
    late.holdSpeech->set();
    QCoreApplication::processEvents();
    EXPECT_EQ(late.dictation.phase(), OruDictation::Phase::idle);
    EXPECT_FALSE(late.dictation.error());
}

} // namespace
} // namespace pemmo
