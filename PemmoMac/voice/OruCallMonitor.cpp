#include "voice/OruCallMonitor.h"

#include <QUrl>
#include <utility>

#include "foundation/Formatting.h"
#include "foundation/JSONValue.h"
#include "platform/Clock.h"

namespace pemmo {

namespace {

// A string member that is present and not empty.
std::optional<QString> callFrameText(const JSONValue& frame, const char* key) {
    const QString* text = frame[key].asString();
    if (!text || text->isEmpty()) return std::nullopt;
    return *text;
}

} // namespace

std::optional<OruCallState> oruCallStateFromRaw(const QString& raw) {
    if (raw == QLatin1String("connected")) return OruCallState::connected;
    if (raw == QLatin1String("listening")) return OruCallState::listening;
    if (raw == QLatin1String("thinking")) return OruCallState::thinking;
    if (raw == QLatin1String("speaking")) return OruCallState::speaking;
    if (raw == QLatin1String("ended")) return OruCallState::ended;
    return std::nullopt;
}

OruCallMonitor::OruCallMonitor(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

OruCallMonitor::OruCallMonitor(QObject* parent) : OruCallMonitor(Clock::system(), parent) {}

OruCallMonitor::~OruCallMonitor() {
    cancelClear();
}

void OruCallMonitor::cancelClear() {
    if (clearTask_) clearTask_->cancel();
    clearTask_.reset();
}

void OruCallMonitor::setCurrent(std::optional<OruLiveCall> call) {
    cancelClear();
    current_ = std::move(call);
    Q_EMIT changed();
}

void OruCallMonitor::bind(const std::optional<QString>& workspaceID) {
    if (workspaceID_ && workspaceID && *workspaceID_ == *workspaceID) return;
    workspaceID_ = workspaceID;
    cancelClear();
    if (!current_) return;
    setCurrent(std::nullopt);
}

void OruCallMonitor::handleFrame(const JSONValue& frame) {
    if (workspaceID_ && frame.isObject()) {
        const std::optional<QString> workspace = callFrameText(frame, "workspace_id");
        if (workspace && *workspace != *workspaceID_) return;
    }
    std::optional<OruLiveCall> next = reduce(frame, current_, clock_.now());
    if (!next || next == current_) return;
    setCurrent(std::move(next));
    if (current_->state != OruCallState::ended) return;
    // The ended call leaves after the linger unless something changed it meanwhile.
    CancellationToken token;
    clearTask_ = token;
    fireAfter(this, clock_, kEndedLinger, token, [this, sid = current_->callSid] {
        if (!current_ || current_->callSid != sid || current_->state != OruCallState::ended) return;
        clearTask_.reset();
        current_.reset();
        Q_EMIT changed();
    }, "ended call linger");
}

std::optional<OruLiveCall> OruCallMonitor::reduce(const JSONValue& frame, const std::optional<OruLiveCall>& current,
                                                  const QDateTime& now) {
    if (!frame.isObject()) return std::nullopt;
    const std::optional<QString> sid = callFrameText(frame, "call_sid");
    if (!sid) return std::nullopt;
    const QString* rawState = frame["state"].asString();
    const std::optional<OruCallState> state = rawState ? oruCallStateFromRaw(*rawState) : std::nullopt;
    if (!state) return std::nullopt;
    const QString* atText = frame["at"].asString();
    const QDateTime at = (atText ? parseISODate(*atText) : std::nullopt).value_or(now);

    OruLiveCall call;
    if (!current || current->callSid != *sid) {
        // A late end of an earlier call must not hide the call that runs now.
        if (current && current->isLive() && *state == OruCallState::ended) return std::nullopt;
        call.callSid = *sid;
        call.startedAt = at;
    } else {
        // An ended call never comes back to life.
        if (!current->isLive() && *state != OruCallState::ended) return current;
        call = *current;
    }
    if (auto conversation = callFrameText(frame, "conversation_id")) call.conversationId = std::move(conversation);
    if (auto workspace = callFrameText(frame, "workspace_id")) call.workspaceId = std::move(workspace);
    if (auto direction = callFrameText(frame, "direction")) call.direction = *direction;
    call.state = *state;
    if (*state == OruCallState::ended && !call.endedAt) call.endedAt = at;

    const JSONValue& caption = frame["caption"];
    if (caption.isObject()) {
        if (const QString* text = caption["text"].asString()) {
            const QString trimmed = text->trimmed();
            if (!trimmed.isEmpty()) {
                const QString* role = caption["role"].asString();
                OruCallCaption::Role captionRole = *state == OruCallState::speaking ? OruCallCaption::Role::oru
                                                                                    : OruCallCaption::Role::user;
                if (role && *role == QLatin1String("user")) captionRole = OruCallCaption::Role::user;
                else if (role && *role == QLatin1String("oru")) captionRole = OruCallCaption::Role::oru;
                call.captions.append(OruCallCaption{captionRole, trimmed, at});
                while (call.captions.size() > OruLiveCall::kMaxCaptions) call.captions.removeFirst();
            }
        }
    }
    return call;
}

QString OruCallMonitor::conversationURL(const OruLiveCall& call) {
    if (!call.conversationId || call.conversationId->isEmpty()) return QStringLiteral("/oru-chat");
    return QStringLiteral("/oru-chat?conversation=") + QString::fromLatin1(QUrl::toPercentEncoding(*call.conversationId));
}

} // namespace pemmo
