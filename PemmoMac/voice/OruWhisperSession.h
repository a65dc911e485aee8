#pragma once
// A private spoken question to Oru during a live, recorded meeting. The user holds the push-to-talk
// key (or the panel's hold button): `begin` attaches the recognizer to the capture engine's
// microphone tap, `end` detaches it, finishes the transcript and asks the meeting companion for an
// answer meant to be heard (`askSpoken`, set at wiring). The answer shows in the one-line
// `WhisperLane`; with an output chosen under "pemmo.whisper.outputDevice", the session fetches the
// answer's speech from the service and plays it there once the user has been quiet for 0.6 s
// (waiting at most 3 s). Answers are never spoken on an output the user did not choose.
//
// Every `begin` numbers its question: a transcript, answer or speech of an older question never
// changes the phase or lane of a newer one, and older speech is dropped.
//
// The session follows the recording: the phase turning live shows the one-time hint; turning idle
// resets everything. The microphone level interrupts a spoken answer as soon as the user talks.
//
// Main thread only; the question task and the lane timer hold the session weakly.
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "assistant/OruMessage.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"

namespace pemmo {

class APIClient;
class Clock;
class MeetingCompanion;
class UserDefaults;
class WhisperPlayer;
class WhisperRecognizer;

struct WhisperLane {
    enum class Kind { hint, listening, thinking, answer, notice };
    Kind kind = Kind::notice;
    QString text;
    std::optional<QDateTime> until;
    bool operator==(const WhisperLane&) const = default;
};

class OruWhisperSession final : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, listening, thinking, speaking };
    using AskSpoken = std::function<QCoro::Task<std::optional<OruMessage>>(QString question)>;

    static inline const QString kOutputDeviceKey = QStringLiteral("pemmo.whisper.outputDevice");
    static inline const QString kHintShownKey = QStringLiteral("pemmo.whisper.hintShown");
    static constexpr float kVoiceThreshold = 0.35f;
    static constexpr auto kQuietGap = std::chrono::milliseconds(600);
    static constexpr auto kQuietWaitLimit = std::chrono::seconds(3);
    static constexpr auto kQuietCheck = std::chrono::milliseconds(100);

    // Creates its own recognizer and player.
    OruWhisperSession(RecordingCoordinator& recorder, MeetingCompanion& companion, APIClient& api,
                      UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);
    // With the recognizer and player given (tests).
    OruWhisperSession(RecordingCoordinator& recorder, MeetingCompanion& companion, APIClient& api,
                      UserDefaults& defaults, Clock& clock, std::unique_ptr<WhisperRecognizer> recognizer,
                      std::unique_ptr<WhisperPlayer> player, QObject* parent = nullptr);
    ~OruWhisperSession() override;

    Phase phase() const { return phase_; }
    const std::optional<WhisperLane>& lane() const { return lane_; }
    const std::optional<OruMessage>& lastReply() const { return lastReply_; }
    WhisperPlayer& player() { return *player_; }

    // The language to recognise; the current locale until the owner sets the user's spoken one.
    std::function<QLocale()> spokenLocale;
    // Whether the push-to-talk key is heard while another program is in front (set at wiring;
    // unset counts as yes). The one-time hint names the key only where it is: a Wayland desktop
    // without global shortcuts gives Pemmo its keys only while a Pemmo window has the focus.
    std::function<bool()> holdKeyHeardEverywhere;
    // The desktop's name for the hold key where it assigned one of its own (empty or unset: the
    // right Alt key), for the texts that tell the person which key to hold.
    std::function<QString()> holdKeyTrigger;
    // Asks the meeting companion for an answer for the ear; unset, questions go unanswered.
    AskSpoken askSpoken;

    void begin();
    void end();
    // An armed hold was interrupted: a question being heard is discarded silently.
    void holdCancelled();
    void reset();
    // Takes the lane down now, with the timer that would have taken it down later.
    void clearLane();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> answer(quint64 question);
    QCoro::Task<void> speak(OruMessage reply, quint64 question);
    void showLane(WhisperLane::Kind kind, const QString& text, std::optional<std::chrono::seconds> lifetime);
    void setPhase(Phase phase);
    void showHintOnce();
    // `rightAlt` as it stands, or `named` with the desktop's name for the hold key where it has one.
    QString holdKeyText(const QString& rightAlt, const QString& named) const;
    void recorderChanged();
    void levelChanged();
    bool recordingLive() const;

    RecordingCoordinator& recorder_;
    MeetingCompanion& companion_;
    APIClient& api_;
    UserDefaults& defaults_;
    Clock& clock_;
    std::unique_ptr<WhisperRecognizer> recognizer_;
    std::shared_ptr<void> modelHold_; // while a recording is live with the hold key on
    std::unique_ptr<WhisperPlayer> player_;
    Phase phase_ = Phase::idle;
    std::optional<WhisperLane> lane_;
    std::optional<OruMessage> lastReply_;
    CancellationToken laneTimer_ = CancellationToken::none();
    std::optional<std::chrono::milliseconds> recentVoice_;
    RecordingCoordinator::Phase::Kind recorderKind_ = RecordingCoordinator::Phase::Kind::idle;
    quint64 question_ = 0;
};

} // namespace pemmo
