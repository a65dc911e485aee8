#include "phone/views/CallNotesSender.h"

#include "foundation/JSONValue.h"
#include "phone/PhoneController.h"
#include "phone/PhoneEngine.h"
#include "platform/Clock.h"

namespace pemmo {

namespace {

// Whether the engine's current call is `callId` (none when there is no call).
bool engineCallMatches(PhoneController& controller, const std::optional<QString>& callId) {
    const PhoneSnapshot& now = controller.engine().snapshot();
    if (!now.call) return !callId.has_value();
    return now.call->callId == callId;
}

} // namespace

void CallNotesSender::edited(PhoneController* controller, const QString& text, const std::optional<QString>& callId,
                             const QString& stored) {
    pending_.cancel();
    if (!controller) return;
    controller->editNotes(text, callId);
    if (text == stored) return;
    pending_ = CancellationToken();
    spawn(owner_, sendLater(controller, text, callId, pending_), "call notes");
}

QCoro::Task<void> CallNotesSender::sendLater(QPointer<PhoneController> controller, QString text,
                                             std::optional<QString> callId, CancellationToken token) {
    try {
        co_await controller->clock().sleep(delay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (token.isCancelled() || !controller) co_return;
    if (engineCallMatches(*controller, callId)) controller->engine().send(QStringLiteral("notes"), JSONValue(text));
}

void CallNotesSender::leave(PhoneController* controller, const std::optional<QString>& callId) {
    pending_.cancel();
    if (!controller) return;
    if (engineCallMatches(*controller, callId) && controller->callNotes().dirty)
        controller->engine().send(QStringLiteral("notes"), JSONValue(controller->callNotes().text));
}

} // namespace pemmo
