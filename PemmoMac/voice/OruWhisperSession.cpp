#include "voice/OruWhisperSession.h"

#include <QPointer>

#include "assistant/OruThread.h"
#include "voice/PushToTalkMonitor.h"
#include "voice/WhisperPlayer.h"
#include "voice/WhisperRecognizer.h"
#include "capture/CaptureEngine.h"
#include "foundation/APIClient.h"
#include "foundation/JSONValue.h"
#include "foundation/L10n.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace pemmo {

namespace {
using namespace std::chrono_literals;
using RecorderKind = RecordingCoordinator::Phase::Kind;
} // namespace

OruWhisperSession::OruWhisperSession(RecordingCoordinator& recorder, MeetingCompanion& companion, APIClient& api,
                                     UserDefaults& defaults, Clock& clock, QObject* parent)
    : OruWhisperSession(recorder, companion, api, defaults, clock, std::make_unique<WhisperRecognizer>(),
                        std::make_unique<WhisperPlayer>(), parent) {}

OruWhisperSession::OruWhisperSession(RecordingCoordinator& recorder, MeetingCompanion& companion, APIClient& api,
                                     UserDefaults& defaults, Clock& clock,
                                     std::unique_ptr<WhisperRecognizer> recognizer,
                                     std::unique_ptr<WhisperPlayer> player, QObject* parent)
    : QObject(parent), recorder_(recorder), companion_(companion), api_(api), defaults_(defaults), clock_(clock),
      recognizer_(std::move(recognizer)), player_(std::move(player)) {
    spokenLocale = [] { return QLocale(); };
    recorderKind_ = recorder_.phase().kind();
    connect(&recorder_, &RecordingCoordinator::changed, this, &OruWhisperSession::recorderChanged);
    connect(&recorder_.capture(), &CaptureEngine::changed, this, &OruWhisperSession::levelChanged);
    connect(player_.get(), &WhisperPlayer::changed, this, &OruWhisperSession::changed);
}

OruWhisperSession::~OruWhisperSession() {
    recorder_.capture().setMicTap(nullptr);
    laneTimer_.cancel();
}

bool OruWhisperSession::recordingLive() const {
    return recorder_.phase().kind() == RecorderKind::live;
}

void OruWhisperSession::recorderChanged() {
    // Only the phase turning live or idle matters, not every change the coordinator publishes.
    const RecorderKind kind = recorder_.phase().kind();
    if (kind == recorderKind_) return;
    recorderKind_ = kind;
    if (kind == RecorderKind::live) {
        // The first question should not wait for the recognizer's model, which takes memory: it
        // loads ahead only while the hold key is on (otherwise at the first question), and is
        // kept for as long as the recording stays live.
        if (PushToTalkMonitor::savedEnabled(defaults_)) modelHold_ = recognizer_->prepare();
        showHintOnce();
    }
    else {
        // Once the recording ends no question can be asked, and the model may go; it stays
        // through a reconnect. (A stopped recording rests in "done" until it is dismissed.)
        if (kind != RecorderKind::connecting && kind != RecorderKind::waiting) modelHold_.reset();
        if (kind == RecorderKind::idle) reset();
    }
}

void OruWhisperSession::levelChanged() {
    if (recorder_.capture().micLevel() < kVoiceThreshold) return;
    recentVoice_ = clock_.monotonic();
    // The answer stops as soon as the user talks.
    if (phase_ == Phase::speaking) player_->cutShort();
}

void OruWhisperSession::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    Q_EMIT changed();
}

void OruWhisperSession::showLane(WhisperLane::Kind kind, const QString& text, std::optional<std::chrono::seconds> lifetime) {
    laneTimer_.cancel();
    WhisperLane lane{kind, text, std::nullopt};
    if (lifetime) lane.until = clock_.now().addSecs(lifetime->count());
    lane_ = lane;
    Q_EMIT changed();
    if (!lifetime) return;
    laneTimer_ = CancellationToken();
    spawn(this, [](QPointer<OruWhisperSession> self, Clock* clock, CancellationToken token,
                   std::chrono::seconds lifetime) -> QCoro::Task<void> {
        co_await clock->sleep(lifetime, token);
        if (!self || token.isCancelled()) co_return;
        self->lane_.reset();
        Q_EMIT self->changed();
    }(this, &clock_, laneTimer_, *lifetime), "whisper lane timer");
}

QString OruWhisperSession::holdKeyText(const QString& rightAlt, const QString& named) const {
    const QString trigger = holdKeyTrigger ? holdKeyTrigger() : QString();
    if (trigger.isEmpty()) return L10n::string(rightAlt);
    return L10n::format(L10n::string(named), {trigger});
}

void OruWhisperSession::showHintOnce() {
    if (!PushToTalkMonitor::savedEnabled(defaults_)) return;
    // Kept for a session where the key works from the meeting's window.
    if (holdKeyHeardEverywhere && !holdKeyHeardEverywhere()) return;
    if (defaults_.boolean(kHintShownKey).value_or(false)) return;
    defaults_.set(kHintShownKey, true);
    showLane(WhisperLane::Kind::hint,
             holdKeyText(QStringLiteral("Hold the right ⌥ key to ask Oru privately"), QStringLiteral("Hold %@ to ask Oru privately")), 6s);
}

void OruWhisperSession::begin() {
    if (!recordingLive() || recorder_.isPaused()) return;
    if (phase_ != Phase::idle && phase_ != Phase::speaking) return;
    player_->cutShort();
    ++question_;
    if (!recognizer_->start(spokenLocale ? spokenLocale() : QLocale())) {
        showLane(WhisperLane::Kind::notice, L10n::string(QStringLiteral("Speech recognition isn’t available right now.")), 3s);
        return;
    }
    WhisperRecognizer* recognizer = recognizer_.get();
    // The recognizer outlives the tap: the session clears it before the recognizer goes.
    recorder_.capture().setMicTap([recognizer](std::span<const qint16> samples) { recognizer->append(samples); });
    setPhase(Phase::listening);
    showLane(WhisperLane::Kind::listening, L10n::string(QStringLiteral("Listening to you…")), std::nullopt);
}

void OruWhisperSession::end() {
    if (phase_ != Phase::listening) return;
    recorder_.capture().setMicTap(nullptr);
    setPhase(Phase::thinking);
    showLane(WhisperLane::Kind::thinking, L10n::string(QStringLiteral("Oru is thinking…")), std::nullopt);
    spawn(this, answer(question_), "whisper question");
}

void OruWhisperSession::holdCancelled() {
    if (phase_ == Phase::listening) reset();
}

void OruWhisperSession::reset() {
    recorder_.capture().setMicTap(nullptr);
    recognizer_->cancel();
    player_->cutShort();
    setPhase(Phase::idle);
    laneTimer_.cancel();
    if (lane_) {
        lane_.reset();
        Q_EMIT changed();
    }
}

QCoro::Task<void> OruWhisperSession::answer(quint64 question) {
    auto guard = guardOf(this);
    const QString text = (co_await recognizer_->finish()).trimmed();
    if (!guard || question != question_ || phase_ != Phase::thinking) co_return;
    if (text.isEmpty()) {
        setPhase(Phase::idle);
        showLane(WhisperLane::Kind::notice,
                 holdKeyText(QStringLiteral("Didn’t catch that. Hold the right ⌥ key and try again."),
                             QStringLiteral("Didn’t catch that. Hold %@ and try again.")),
                 3s);
        co_return;
    }
    pemmoInfo(logLive) << "Whisper question:" << text;
    std::optional<OruMessage> reply;
    if (askSpoken) {
        try {
            reply = co_await askSpoken(text);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            reply.reset();
        }
    }
    if (!guard) co_return;
    // A newer question has begun meanwhile: its phase and lane are left alone.
    if (question != question_) co_return;
    if (!reply) {
        setPhase(Phase::idle);
        showLane(WhisperLane::Kind::notice, L10n::string(QStringLiteral("Oru didn’t answer. Try again.")), 3s);
        co_return;
    }
    lastReply_ = reply;
    pemmoInfo(logLive) << "Whisper answer:" << reply->text;
    showLane(WhisperLane::Kind::answer, reply->notice.value_or(reply->text), 12s);
    setPhase(Phase::idle);
    co_await speak(*reply, question);
}

QCoro::Task<void> OruWhisperSession::speak(OruMessage reply, quint64 question) {
    auto guard = guardOf(this);
    const QString device = defaults_.string(kOutputDeviceKey).value_or(QString());
    const std::optional<QString> conversation = companion_.thread().conversationID();
    if (device.isEmpty() || reply.notice || reply.text.isEmpty() || !reply.savedID || !conversation) co_return;

    JSONValue body = JSONValue::object({{QStringLiteral("conversation_id"), *conversation},
                                        {QStringLiteral("message_id"), *reply.savedID},
                                        {QStringLiteral("chunk_index"), 0},
                                        {QStringLiteral("whisper"), true}});
    JSONValue result;
    try {
        result = co_await api_.sendJSON(QStringLiteral("/oru/voice/speech"), std::move(body), QStringLiteral("POST"));
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return;
    }
    if (!guard) co_return;
    if (!result.isObject()) co_return;
    const std::optional<QString> audioText = result[QStringLiteral("audio")].stringValue();
    if (!audioText) co_return;
    const auto decoded = QByteArray::fromBase64Encoding(audioText->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) co_return;
    const JSONValue& rateValue = result[QStringLiteral("sample_rate")];
    std::optional<double> rate = rateValue.asNumber();
    if (!rate && rateValue.isString()) {
        bool ok = false;
        const double parsed = rateValue.asString()->trimmed().toDouble(&ok);
        if (ok) rate = parsed;
    }
    if (!rate) co_return;

    // Wait until the user has been quiet for a moment, but not for ever.
    const auto deadline = clock_.monotonic() + std::chrono::duration_cast<std::chrono::milliseconds>(kQuietWaitLimit);
    while (recentVoice_ && clock_.monotonic() - *recentVoice_ < kQuietGap && clock_.monotonic() < deadline) {
        try {
            co_await clock_.sleep(kQuietCheck);
        } catch (const Cancelled&) {
        }
        if (!guard) co_return;
    }
    // A newer question, or the end of the recording, drops this speech.
    if (question != question_ || phase_ != Phase::idle || !recordingLive()) co_return;
    setPhase(Phase::speaking);
    co_await player_->play(*decoded, *rate, device);
    if (!guard) co_return;
    if (phase_ == Phase::speaking) setPhase(Phase::idle);
}

void OruWhisperSession::clearLane() {
    laneTimer_.cancel();
    laneTimer_ = CancellationToken::none();
    if (!lane_) return;
    lane_.reset();
    Q_EMIT changed();
}

} // namespace pemmo
