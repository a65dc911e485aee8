#include "app/QuitGate.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "foundation/AuthService.h"
#include "foundation/L10n.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "shell/Permissions.h"
#include "ui/LiteralText.h"

namespace pemmo {

namespace {

using QuitPhase = RecordingCoordinator::Phase::Kind;

// A recording on its way in or out (not yet live, or no longer).
bool quitGatePending(QuitPhase phase) {
    return AppRouting::isRecording(phase) && phase != QuitPhase::live;
}

} // namespace

bool runQuitGateAlert(const QuitGate::Alert& alert) {
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    // It blocks every window of ours, so none of them may come over it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Pemmo"));
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.message);
    box.setInformativeText(alert.informativeText);
    // The informative label has no format of its own to set through the box; it may name a meeting.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* cancel = box.addButton(literalText(alert.cancelTitle), QMessageBox::RejectRole);
    QPushButton* confirm = box.addButton(literalText(alert.confirmTitle), QMessageBox::DestructiveRole);
    // Return cancels.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return box.clickedButton() == confirm;
}

void exitEventLoops() {
    QCoreApplication::exit(0);
}

QuitGate::QuitGate(AppState& app, QObject* parent) : QObject(parent), app_(app) {
    ask = &runQuitGateAlert;
    terminate = &exitEventLoops;
    hangUp = [] { pemmoInfo(logApp) << "hang-up requested"; };
    finishFocus = [] {};
    // A relaunch ends this run through the quit's own path: a capture under way is confirmed,
    // stopped and saved first, as at any quit.
    QPointer<QuitGate> self(this);
    app.permissions().terminate = [self] {
        if (self) self->confirmQuit();
    };
}

QuitGate::~QuitGate() = default;

bool QuitGate::recordingUnfinished() const {
    const RecordingCoordinator& recorder = app_.recording();
    return AppRouting::isRecording(recorder.phase().kind()) || !recorder.retryingSaves().isEmpty();
}

QuitGate::Alert QuitGate::quitAlert(bool capturing) {
    if (capturing) {
        return {L10n::string(QStringLiteral("Stop capture and quit?")),
                L10n::string(QStringLiteral("Pemmo will finish capture and try to save. Unfinished uploads will be "
                                            "available to retry next time you open Pemmo.")),
                L10n::string(QStringLiteral("Cancel")), L10n::string(QStringLiteral("Stop & Quit"))};
    }
    return {L10n::string(QStringLiteral("End your call and quit?")),
            L10n::string(QStringLiteral("Quitting hangs up the call you are on.")), L10n::string(QStringLiteral("Cancel")),
            L10n::string(QStringLiteral("End call & Quit"))};
}

QuitGate::Alert QuitGate::signOutAlert(bool recording, bool callOrMeet) {
    QString informative;
    if (recording && callOrMeet) informative = QStringLiteral("This stops the recording on this Mac and ends your call.");
    else if (recording) informative = QStringLiteral("This stops the recording on this Mac. Pemmo saves what it has so far.");
    else informative = QStringLiteral("This ends the call you are on.");
    return {L10n::string(QStringLiteral("Sign out of Pemmo?")), L10n::string(informative),
            L10n::string(QStringLiteral("Cancel")), L10n::string(QStringLiteral("Sign out"))};
}

bool QuitGate::shouldTerminate() {
    if (terminationReady_) return true;
    if (recordingUnfinished()) {
        confirmQuit();
        return false;
    }
    AppRouting& routing = app_.routing();
    if (routing.onCall() || routing.inMeet()) {
        QPointer<QuitGate> self(this);
        postTo(this, [self] {
            if (self) self->confirmQuit();
        });
        return false;
    }
    return true;
}

void QuitGate::confirmQuit() {
    if (quitting_ || terminationReady_) {
        pemmoInfo(logApp) << "quit requested again; waiting for:" << Public(waitingFor());
        return;
    }
    AppRouting& routing = app_.routing();
    const bool capturing = routing.capturingHere();
    pemmoInfo(logApp) << "quit requested; capturing:" << capturing << "call:" << routing.onCall()
                      << "meet:" << routing.inMeet();
    if (routing.onCall() || routing.inMeet() || capturing) {
        const bool confirmed = ask && ask(quitAlert(capturing));
        // A termination signal during the question has taken over.
        if (!confirmed || quitting_ || terminationReady_) {
            pemmoInfo(logApp) << "quit" << (confirmed ? "taken over while asking" : "cancelled at the question");
            return;
        }
    }
    if (routing.onCall()) hangUp();
    finishFocus();
    stopAndWait();
}

void QuitGate::terminateWithoutAsking() {
    if (terminationReady_) {
        terminateNow();
        return;
    }
    if (quitting_) {
        pemmoInfo(logApp) << "termination requested again while saving";
        return;
    }
    pemmoInfo(logApp) << "termination requested — saving before exit";
    if (app_.routing().onCall()) hangUp();
    finishFocus();
    stopAndWait();
}

// Steps shared by a confirmed quit and a termination: the notetaker is left, an unfinished
// recording is stopped and saved, then the program ends.
void QuitGate::stopAndWait() {
    RecordingCoordinator& recorder = app_.recording();
    if (app_.routing().captureMethod() == CaptureMethod::notetaker && app_.routing().recording()) recorder.abandon();
    if (!recordingUnfinished()) {
        terminateNow();
        return;
    }
    quitting_ = true;
    Q_EMIT changed();
    recorder.stop();
    if (StatusItemController* item = app_.statusItem()) item->setNotice(L10n::string(QStringLiteral("Saving…")));
    pemmoInfo(logApp) << "quit waits for the save:" << Public(waitingFor());
    spawn(this, saveWait(), "save before quitting");
}

bool QuitGate::waitingForPhase() const {
    const QuitPhase phase = app_.recording().phase().kind();
    return quitGatePending(phase) && phase != QuitPhase::finalizing;
}

QString QuitGate::waitingFor() const {
    const RecordingCoordinator& recorder = app_.recording();
    QStringList parts;
    if (AppRouting::isRecording(recorder.phase().kind())) parts << QStringLiteral("recording ") + recorder.phase().name();
    if (!recorder.retryingSaves().isEmpty())
        parts << QString::number(recorder.retryingSaves().size()) + QStringLiteral(" saves being retried");
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
}

QString QuitGate::outcome() const {
    const RecordingCoordinator& recorder = app_.recording();
    const RecordingCoordinator::Phase& phase = recorder.phase();
    const QStringList kept = recorder.pendingRecordings();
    QStringList parts;
    // A save that failed keeps its upload for a Retry (the next start offers it); only a
    // confirmed one is saved.
    if (phase.kind() == QuitPhase::done && phase.summary()) {
        const RecordingSummary& summary = *phase.summary();
        if (summary.isSaved()) parts << QStringLiteral("the recording is saved");
        else if (kept.contains(summary.id)) parts << QStringLiteral("the recording is not saved; it is kept for a Retry");
        else parts << QStringLiteral("the recording is not saved");
    } else if (phase.kind() == QuitPhase::failed) {
        parts << QStringLiteral("the recording failed");
    } else if (quitGatePending(phase.kind()) || phase.kind() == QuitPhase::live) {
        parts << QStringLiteral("the recording is still ") + phase.name() +
                     QStringLiteral("; what reached the spool is kept for the next start");
    }
    const QString current = phase.summary() ? phase.summary()->id : QString();
    const qsizetype others = std::count_if(kept.begin(), kept.end(), [&](const QString& id) { return id != current; });
    if (others > 0) parts << QString::number(others) + QStringLiteral(" earlier recording(s) kept for a Retry");
    return parts.isEmpty() ? QStringLiteral("nothing to save") : parts.join(QStringLiteral("; "));
}

QCoro::Task<void> QuitGate::saveWait() {
    auto guard = guardOf(this);
    Clock& clock = app_.clock();
    const auto start = clock.monotonic();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::milliseconds>(kSaveWaitLimit);
    const auto limit = start + std::chrono::duration_cast<std::chrono::milliseconds>(kStopWaitLimit);
    auto nextReport = start + std::chrono::duration_cast<std::chrono::milliseconds>(kWaitReport);
    for (;;) {
        const RecordingCoordinator& recorder = app_.recording();
        if (!quitGatePending(recorder.phase().kind()) && recorder.retryingSaves().isEmpty()) {
            pemmoInfo(logApp).noquote() << "quit:" << Public(outcome());
            break;
        }
        const auto now = clock.monotonic();
        // Uploading and retried saves are given up at the deadline; a recording that has not
        // finished stopping (its audio not yet in the spool) is waited for beyond it, up to the
        // outer limit, so that a stop that never ends cannot keep the program alive.
        if (now >= deadline && !waitingForPhase()) {
            pemmoWarning(logApp) << "quit: gave up waiting after 30 s for:" << Public(waitingFor());
            pemmoWarning(logApp).noquote() << "quit:" << Public(outcome());
            break;
        }
        if (now >= limit) {
            pemmoWarning(logApp) << "quit: the stop did not end in time; quitting while waiting for:"
                                 << Public(waitingFor());
            pemmoWarning(logApp).noquote() << "quit:" << Public(outcome());
            break;
        }
        if (now >= nextReport) {
            pemmoInfo(logApp) << "quit still waits for:" << Public(waitingFor());
            nextReport = now + std::chrono::duration_cast<std::chrono::milliseconds>(kWaitReport);
        }
        try {
            co_await clock.sleep(kSavePoll);
        } catch (...) {
        }
        if (!guard) co_return;
    }
    terminateNow();
}

void QuitGate::terminateNow() {
    pemmoInfo(logApp) << "quitting";
    app_.recording().prepareForTermination();
    terminationReady_ = true;
    Q_EMIT changed();
    terminate();
}

void QuitGate::confirmSignOut() {
    AppRouting& routing = app_.routing();
    const bool recording = routing.recording();
    const bool callOrMeet = routing.onCall() || routing.inMeet();
    if (recording || callOrMeet) {
        routing.closePopover();
        if (!ask || !ask(signOutAlert(recording, callOrMeet))) return;
    }
    app_.auth().signOut(true);
}

} // namespace pemmo
