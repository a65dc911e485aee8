#pragma once
// Quitting and signing out must not silently cut a capture on this computer, an unsaved recording,
// a phone call or a Meet.
//
// Quit: every quit command goes through confirmQuit(). A capture on this computer, a call or a
// Meet is confirmed first; an unfinished recording (live, pending, or saves being retried) is
// stopped, the status item says "Saving…", and the program ends once the recording has been saved
// (at most 30 s, longer only while it has not finished stopping, and never beyond
// kStopWaitLimit: a stop that hangs must not keep the program alive). What the quit waits for is
// logged when the wait starts, every few seconds while it lasts and when it ends. The program's
// end is the event loop's exit, which no window can refuse. A notetaker session is left, not
// waited for. The desktop's termination requests: the session manager's request at log-out is
// answered by shouldTerminate() (which may refuse and ask); SIGTERM cannot be refused, so
// terminateWithoutAsking() stops and saves without a question, then ends the program.
//
// Sign-out: confirmSignOut() asks first while a recording, a call or a Meet runs.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

#include <QCoroTask>

namespace pemmo {

class AppState;

class QuitGate final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kSaveWaitLimit{30};
    static constexpr std::chrono::milliseconds kSavePoll{250};
    // The outer bound of the wait, also for a recording that has not finished stopping.
    static constexpr std::chrono::seconds kStopWaitLimit{120};
    static constexpr std::chrono::seconds kWaitReport{5};

    struct Alert {
        QString message;
        QString informativeText;
        QString cancelTitle;
        QString confirmTitle; // the destructive second button
        bool operator==(const Alert&) const = default;
    };

    explicit QuitGate(AppState& app, QObject* parent = nullptr);
    ~QuitGate() override;

    // A quit was confirmed and waits for the recording to be saved.
    bool quitting() const { return quitting_; }
    // The program may end without asking again.
    bool terminationReady() const { return terminationReady_; }
    // The recording is live or pending, or saves are being retried.
    bool recordingUnfinished() const;

    // A termination request that may be refused: true to end now. False when a question or the
    // save comes first (the quit then follows by itself).
    bool shouldTerminate();
    // The quit gate of every quit command.
    void confirmQuit();
    // A termination that cannot be refused (SIGTERM): no question; an unfinished recording is
    // stopped and saved first.
    void terminateWithoutAsking();
    // Signs out, after asking while something runs that the sign-out would end.
    void confirmSignOut();

    // The quit's and the sign-out's alert for the given situation.
    static Alert quitAlert(bool capturing);
    static Alert signOutAlert(bool recording, bool callOrMeet);

    // ---- Replaceable at wiring time and in tests.
    // Shows the alert modally (the application raised first, "Cancel" the default button); true
    // when the destructive button was chosen.
    std::function<bool(const Alert&)> ask;
    // Ends the program's event loop (every loop, nested ones included; no window is asked).
    std::function<void()> terminate;
    // Hangs up the phone's call ("hangup"), fire and forget.
    std::function<void()> hangUp;
    // Ends a running focus session without its notification (the day service's, installed by the
    // application's wiring; nothing by default).
    std::function<void()> finishFocus;

Q_SIGNALS:
    void changed();

private:
    void stopAndWait();
    void terminateNow();
    QCoro::Task<void> saveWait();
    bool waitingForPhase() const;
    // What the quit still waits for, for the log.
    QString waitingFor() const;
    // What became of the recordings when the quit stops waiting: saved, kept for a Retry, or not
    // saved (one log line).
    QString outcome() const;

    AppState& app_;
    bool quitting_ = false;
    bool terminationReady_ = false;
};

// The application-modal alert of the quit and sign-out questions.
bool runQuitGateAlert(const QuitGate::Alert& alert);
// Ends the program's event loops. QCoreApplication::quit() first asks every window to close and
// is cancelled by one that refuses (the workspace and Meet windows only hide on close), which
// would leave the program running without windows.
void exitEventLoops();

} // namespace pemmo
