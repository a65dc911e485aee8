#pragma once
// Notes typed for a call reach the phone engine 350 ms after the last edit, and at once when the
// pane that edits them leaves with text the engine has not had; text typed for one call never
// reaches another. Each pane that edits a call's notes (the call pane, the wrap-up) owns one.
// Main thread only; the pending send belongs to the owner and ends with it.
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

#include <QCoroTask>

#include "platform/Async.h"

namespace pemmo {

class PhoneController;

class CallNotesSender {
public:
    static constexpr std::chrono::milliseconds delay{350};

    explicit CallNotesSender(QObject* owner) : owner_(owner) {}
    ~CallNotesSender() { cancel(); }
    CallNotesSender(const CallNotesSender&) = delete;
    CallNotesSender& operator=(const CallNotesSender&) = delete;

    // The text of call `callId` was edited; `stored` is what the engine last reported.
    void edited(PhoneController* controller, const QString& text, const std::optional<QString>& callId,
                const QString& stored);
    // The pane leaves: a pending send is dropped, and unsent notes go at once.
    void leave(PhoneController* controller, const std::optional<QString>& callId);
    void cancel() { pending_.cancel(); }

private:
    QCoro::Task<void> sendLater(QPointer<PhoneController> controller, QString text, std::optional<QString> callId,
                                CancellationToken token);

    QObject* owner_;
    CancellationToken pending_;
};

} // namespace pemmo
