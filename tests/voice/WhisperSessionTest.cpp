#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "assistant/OruThread.h"
#include "voice/OruWhisperSession.h"
#include "voice/PushToTalkMonitor.h"
#include "voice/WhisperPlayer.h"
#include "voice/WhisperRecognizer.h"
#include "capture/CaptureEngine.h"
#include "devservice/DevServiceTestHarness.h"
#include "devservice/modules/VoiceSpeech.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "platform/audio/PulseContext.h"
#include "platform/speech/FakeSpeechRecognizer.h"
#include "recording/RecordingHarness.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo {
namespace {

using namespace std::chrono_literals;
using Phase = OruWhisperSession::Phase;
using Kind = WhisperLane::Kind;
using RecorderPhase = RecordingCoordinator::Phase;

OruMessage whisperAnswer(const QString& text, std::optional<QString> savedID = QStringLiteral("msg-9")) {
    OruMessage message;
    message.role = QStringLiteral("assistant");
    message.text = text;
    message.savedID = std::move(savedID);
    return message;
}

// A signed-in coordinator on the development service, its meeting companion and the session on a
// manual clock with a scripted recognizer. The coordinator is put live by its phase setter: the
// session follows the phase, not the sound.
class WhisperSessionTest : public ::testing::Test {
protected:
    WhisperSessionTest()
        : harness(test::recordingEnvironment(dev.restBase(), dev.wsBase(), dev.webBase()), Clock::system(), spool.path(),
                  *defaults, true, true),
          companion(harness.auth->api(), *defaults, clock), noServer(QStringLiteral("unix:/nonexistent/pulse")) {
        L10n::setLanguage(QStringLiteral("en"));
        auto recognizer = std::make_unique<WhisperRecognizer>(speech, clock);
        session = std::make_unique<OruWhisperSession>(*harness.coordinator, companion, harness.auth->api(), *defaults,
                                                      clock, std::move(recognizer),
                                                      std::make_unique<WhisperPlayer>(noServer));
        session->spokenLocale = [] { return QLocale(QLocale::English, QLocale::UnitedStates); };
        connect();
    }

    void connect() {
        QObject::connect(session.get(), &OruWhisperSession::changed, [this] {
            if (session->phase() != lastPhase) phases.push_back(lastPhase = session->phase());
        });
    }

    void goLive() { harness.coordinator->setPhase(RecorderPhase::of(RecorderPhase::Kind::live)); }

    // Holds the key, says `text` (the recognizer's final result) and lets go.
    void ask(const QString& text) {
        session->begin();
        ASSERT_EQ(session->phase(), Phase::listening);
        session->end();
        ASSERT_EQ(session->phase(), Phase::thinking);
        speech.last()->deliver(SpeechResult{text, true, false});
    }

    int speechRequests() { return dev.service().requestCount(QStringLiteral("POST"), QStringLiteral("/oru/voice/speech")); }

    dev::DevServiceTestHarness dev;
    QTemporaryDir spool;
    test::TempDefaults defaults;
    test::ManualClock clock;
    test::RecordingHarness harness;
    MeetingCompanion companion;
    PulseContext noServer;
    FakeSpeechRecognizer speech;
    std::unique_ptr<OruWhisperSession> session;
    Phase lastPhase = Phase::idle;
    std::vector<Phase> phases;
};

TEST_F(WhisperSessionTest, HoldOutsideALiveUnpausedRecordingDoesNothing) {
    ASSERT_TRUE(harness.signedIn());
    session->begin();
    EXPECT_EQ(session->phase(), Phase::idle);
    EXPECT_FALSE(session->lane());

    goLive();
    harness.capture->setPaused(true);
    session->begin();
    EXPECT_EQ(session->phase(), Phase::idle);
    EXPECT_TRUE(speech.utterances.empty()) << "the recognizer was never attached";
    harness.capture->setPaused(false);
}

TEST_F(WhisperSessionTest, LanesOfAQuestionAnsweredWithoutAnOutputDevice) {
    ASSERT_TRUE(harness.signedIn());
    goLive();
    // The first live phase shows the hint once.
    ASSERT_TRUE(session->lane());
    EXPECT_EQ(session->lane()->kind, Kind::hint);
    EXPECT_EQ(session->lane()->text, QStringLiteral("Hold the right Alt key to ask Oru privately"));

    std::vector<QString> questions;
    session->askSpoken = [&](QString question) -> QCoro::Task<std::optional<OruMessage>> {
        questions.push_back(question);
        co_return whisperAnswer(QStringLiteral("Forty dollars a seat."));
    };
    session->begin();
    EXPECT_EQ(session->lane()->kind, Kind::listening);
    EXPECT_EQ(session->lane()->text, QStringLiteral("Listening to you…"));
    EXPECT_FALSE(session->lane()->until);
    session->end();
    EXPECT_EQ(session->lane()->kind, Kind::thinking);
    EXPECT_EQ(session->lane()->text, QStringLiteral("Oru is thinking…"));
    speech.last()->deliver(SpeechResult{QStringLiteral("  what is the price \n"), true, false});
    ASSERT_TRUE(test::waitUntil([&] { return session->lane() && session->lane()->kind == Kind::answer; }));
    EXPECT_EQ(questions, std::vector<QString>{QStringLiteral("what is the price")});
    EXPECT_EQ(session->lane()->text, QStringLiteral("Forty dollars a seat."));
    EXPECT_EQ(session->phase(), Phase::idle);
    ASSERT_TRUE(session->lastReply());
    EXPECT_EQ(speechRequests(), 0) << "no output device: the answer is not spoken";

    clock.advance(11s);
    EXPECT_TRUE(session->lane());
    clock.advance(1s);
    EXPECT_FALSE(session->lane());

    // Silence, and no answer: a notice each, for 3 s.
    ask(QString());
    ASSERT_TRUE(test::waitUntil([&] { return session->phase() == Phase::idle; }));
    EXPECT_EQ(session->lane()->text, QStringLiteral("Didn’t catch that. Hold the right Alt key and try again."));
    clock.advance(3s);
    EXPECT_FALSE(session->lane());
    session->askSpoken = nullptr;
    ask(QStringLiteral("anything"));
    ASSERT_TRUE(test::waitUntil([&] { return session->phase() == Phase::idle; }));
    EXPECT_EQ(session->lane()->text, QStringLiteral("Oru didn’t answer. Try again."));

    // An interrupted hold is dropped without a word; the recording ending clears the lane.
    session->begin();
    session->holdCancelled();
    EXPECT_EQ(session->phase(), Phase::idle);
    EXPECT_FALSE(session->lane());
    harness.coordinator->setPhase(RecorderPhase::idle());
    goLive();
    EXPECT_FALSE(session->lane()) << "the hint shows once per installation";
}

TEST_F(WhisperSessionTest, TheModelIsHeldWhileALiveRecordingHasTheHoldKeyOn) {
    ASSERT_TRUE(harness.signedIn());
    EXPECT_EQ(speech.holds(), 0);
    goLive();
    EXPECT_EQ(speech.holds(), 1);
    ask(QStringLiteral("anything"));
    ASSERT_TRUE(test::waitUntil([&] { return session->phase() == Phase::idle; }));
    EXPECT_EQ(speech.holds(), 1) << "kept between questions of the recording";
    harness.coordinator->setPhase(RecorderPhase::of(RecorderPhase::Kind::connecting)); // a reconnect
    EXPECT_EQ(speech.holds(), 1);
    goLive();
    EXPECT_EQ(speech.holds(), 1);
    // Stopped: the recording rests in its summary until it is dismissed, the model goes now.
    harness.coordinator->setPhase(RecorderPhase::of(RecorderPhase::Kind::stopping));
    EXPECT_EQ(speech.holds(), 0) << "kept after the recording";
    harness.coordinator->setPhase(RecorderPhase::idle());

    // Without the hold key nothing is loaded ahead.
    defaults->set(PushToTalkMonitor::kEnabledKey, false);
    goLive();
    EXPECT_EQ(speech.holds(), 0);
    harness.coordinator->setPhase(RecorderPhase::idle());
}

TEST_F(WhisperSessionTest, ALateAnswerLeavesTheNewerQuestionAlone) {
    ASSERT_TRUE(harness.signedIn());
    goLive();
    auto release = std::make_shared<AsyncEvent>();
    session->askSpoken = [release](QString) -> QCoro::Task<std::optional<OruMessage>> {
        co_await *release;
        co_return whisperAnswer(QStringLiteral("old answer"));
    };
    ask(QStringLiteral("first question"));
    // The recording stops and starts again; a new question is being heard when the old answer lands.
    harness.coordinator->setPhase(RecorderPhase::idle());
    goLive();
    session->begin();
    ASSERT_EQ(session->phase(), Phase::listening);
    release->set();
    QCoreApplication::processEvents();
    EXPECT_EQ(session->phase(), Phase::listening);
    EXPECT_EQ(session->lane()->kind, Kind::listening);
}

TEST_F(WhisperSessionTest, OlderSpeechIsDroppedOnceANewerQuestionWasAnswered) {
    ASSERT_TRUE(harness.signedIn());
    goLive();
    defaults->set(OruWhisperSession::kOutputDeviceKey, QStringLiteral("headset"));
    companion.thread().load(QStringLiteral("conv-1"), {});
    int asked = 0;
    session->askSpoken = [&](QString) -> QCoro::Task<std::optional<OruMessage>> {
        ++asked;
        co_return whisperAnswer(QStringLiteral("answer %1").arg(asked));
    };
    // The first answer's speech is held back; a second question is asked and answered meanwhile.
    const int firstSpeech = dev.service().injectFault(QStringLiteral("POST"), QStringLiteral("/oru/voice/speech"), dev::Fault::hold());
    ask(QStringLiteral("first"));
    ASSERT_TRUE(test::waitUntil([&] { return speechRequests() == 1; }));
    ask(QStringLiteral("second"));
    ASSERT_TRUE(test::waitUntil([&] { return speechRequests() == 2; }));
    ASSERT_TRUE(test::waitUntil([&] { return std::ranges::count(phases, Phase::speaking) == 1 && session->phase() == Phase::idle; }));
    // The first speech arrives after the second was played: it is not played.
    ASSERT_EQ(dev.service().heldReplies(firstSpeech), 1);
    dev.service().release(firstSpeech);
    test::roundTrip(harness.auth->api());
    EXPECT_EQ(std::ranges::count(phases, Phase::speaking), 1);
    EXPECT_EQ(session->lane()->text, QStringLiteral("answer 2"));

    const QJsonObject body = dev.service().request(QStringLiteral("POST"), QStringLiteral("/oru/voice/speech"))->jsonObject();
    EXPECT_EQ(body.value(QStringLiteral("conversation_id")).toString(), QStringLiteral("conv-1"));
    EXPECT_EQ(body.value(QStringLiteral("message_id")).toString(), QStringLiteral("msg-9"));
    EXPECT_EQ(body.value(QStringLiteral("chunk_index")).toInt(-1), 0);
    EXPECT_EQ(body.value(QStringLiteral("whisper")).toBool(), true);
}

} // namespace
} // namespace pemmo
