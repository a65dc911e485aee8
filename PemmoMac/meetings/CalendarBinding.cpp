#include "meetings/CalendarBinding.h"

#include <QPointer>

#include "meetings/CalendarPushClient.h"
#include "meetings/CalendarService.h"
#include "meetings/SessionWatch.h"

namespace pemmo {

CalendarBinding::CalendarBinding(APIClient& api, std::unique_ptr<RealtimeTransport> calendarChannel,
                                 std::unique_ptr<RealtimeTransport> sessionChannel, Clock& clock, QObject* parent)
    : QObject(parent),
      calendar_(std::make_unique<CalendarService>(api, clock)),
      push_(std::make_unique<CalendarPushClient>(std::move(calendarChannel))),
      watch_(std::make_unique<SessionWatch>(std::move(sessionChannel))) {
    connect(calendar_.get(), &CalendarService::changed, this, &CalendarBinding::changed);
    connect(push_.get(), &CalendarPushClient::changed, this, &CalendarBinding::changed);
    QPointer<CalendarBinding> self(this);
    push_->onEvent = [self](const CalendarPushClient::Event& event) {
        if (self && event.kind != CalendarPushClient::Event::Kind::prepBriefReady) self->calendar_->refresh();
    };
    watch_->onRevoked = [self] {
        if (self && self->onRevoked) self->onRevoked();
    };
}

CalendarBinding::~CalendarBinding() = default;

void CalendarBinding::applySignInState(const AuthState& state) {
    // Every signed-in state asks both sockets to connect again (a refreshed session or workspace
    // is then the one they use); the calendar only follows real changes.
    if (lastState_ == state) {
        if (state.isSignedIn() && state.user()) {
            push_->start();
            watch_->start();
        }
        return;
    }
    lastState_ = state;
    if (state.isSignedIn() && state.user()) {
        const PemmoUser& user = *state.user();
        auto account = std::make_pair(user.userId, user.currentWorkspaceId);
        if (account_ != account) {
            calendar_->reset();
            account_ = std::move(account);
        }
        calendar_->startAutoRefresh();
        push_->start();
        watch_->start();
        return;
    }
    calendar_->reset();
    push_->stop();
    watch_->stop();
}

} // namespace pemmo
