#pragma once
// Ties meeting awareness to the sign-in state: the calendar service and the two push channels
// of "/ws/calendar" and "/ws/session". A signed-in state starts the calendar's refresh and both
// channels (after clearing the calendar when the account or workspace changed); any other state
// clears the calendar and stops both. Calendar news refreshes the calendar (a ready prep brief
// excepted), and a session the service revoked is handed to the owner.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/AuthService.h"
#include "foundation/RealtimeTransport.h"
#include "platform/Clock.h"

namespace pemmo {

class APIClient;
class CalendarPushClient;
class CalendarService;
class SessionWatch;

class CalendarBinding final : public QObject {
    Q_OBJECT

public:
    CalendarBinding(APIClient& api, std::unique_ptr<RealtimeTransport> calendarChannel,
                    std::unique_ptr<RealtimeTransport> sessionChannel, Clock& clock = Clock::system(),
                    QObject* parent = nullptr);
    ~CalendarBinding() override;

    CalendarService& calendar() { return *calendar_; }
    CalendarPushClient& calendarPush() { return *push_; }
    SessionWatch& sessionWatch() { return *watch_; }

    // The service ended the session for good; the owner signs out.
    std::function<void()> onRevoked;

    // Each published sign-in state; a state equal to the last one changes nothing.
    void applySignInState(const AuthState& state);

Q_SIGNALS:
    // The calendar or the push channel's connection changed.
    void changed();

private:
    std::unique_ptr<CalendarService> calendar_;
    std::unique_ptr<CalendarPushClient> push_;
    std::unique_ptr<SessionWatch> watch_;
    std::optional<AuthState> lastState_;
    // The (user, workspace) the calendar holds data of.
    std::optional<std::pair<QString, std::optional<QString>>> account_;
};

} // namespace pemmo
