#pragma once
// A telephone call with the assistant, as the service reports it on the user-chat channel
// ("oru_call" frames), folded into one current call for the capsule's hosts (the meeting panel,
// the status popover).
//
// The monitor only watches: it sends nothing and cannot answer, place or end a call. An ended call
// stays for a linger of 4 s after its last change, then `current` becomes none. Frames of another
// workspace than the bound one are ignored; binding another workspace (or none) clears the call
// at once.
//
// Threads: main thread only. The linger is one cancellable wait on the clock, tied to the monitor;
// every change of `current` cancels it first, so at most one is pending.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "platform/Async.h"

namespace pemmo {

class Clock;
class JSONValue;

enum class OruCallState { connected, listening, thinking, speaking, ended };
// The state for its raw value ("connected", …); none for any other text.
std::optional<OruCallState> oruCallStateFromRaw(const QString& raw);

struct OruCallCaption {
    enum class Role { user, oru };
    Role role = Role::user;
    QString text; // trimmed, never empty
    QDateTime at;
    bool operator==(const OruCallCaption&) const = default;
};

struct OruLiveCall {
    static constexpr int kMaxCaptions = 6;

    QString callSid; // never empty
    std::optional<QString> conversationId;
    std::optional<QString> workspaceId;
    QString direction = QStringLiteral("inbound"); // "outbound": the assistant rings the user
    OruCallState state = OruCallState::connected;
    QList<OruCallCaption> captions; // oldest first, at most kMaxCaptions
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;

    bool isLive() const { return state != OruCallState::ended; }
    bool operator==(const OruLiveCall&) const = default;
};

class OruCallMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kEndedLinger{4000};

    explicit OruCallMonitor(Clock& clock, QObject* parent = nullptr);
    explicit OruCallMonitor(QObject* parent = nullptr);
    ~OruCallMonitor() override;

    // The call shown now; none when no call is known.
    const std::optional<OruLiveCall>& current() const { return current_; }
    const std::optional<QString>& workspaceID() const { return workspaceID_; }

    // The signed-in user's workspace, none after sign-out. Another value than the bound one
    // clears the call.
    void bind(const std::optional<QString>& workspaceID);
    // One whole "oru_call" frame from the user-chat channel.
    void handleFrame(const JSONValue& frame);

    // `frame` folded into `current` at `now`; none when the frame is to be ignored.
    static std::optional<OruLiveCall> reduce(const JSONValue& frame, const std::optional<OruLiveCall>& current,
                                             const QDateTime& now);
    // The web application's path of the call's assistant conversation: "/oru-chat", with the
    // query "conversation" when the call has one.
    static QString conversationURL(const OruLiveCall& call);

Q_SIGNALS:
    void changed();

private:
    void setCurrent(std::optional<OruLiveCall> call);
    void cancelClear();

    Clock& clock_;
    std::optional<OruLiveCall> current_;
    std::optional<QString> workspaceID_;
    std::optional<CancellationToken> clearTask_;
};

} // namespace pemmo
