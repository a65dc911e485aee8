#include "bench/support/HUDBenchSession.h"

#include "foundation/AuthService.h"
#include "foundation/LanguageService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "meetings/CalendarService.h"
#include "meetings/recording/RecordingCoordinator.h"
#include "panel/HUDController.h"
#include "platform/Clock.h"

namespace pemmo::bench {

HUDBenchSession::HUDBenchSession() {
    auth = std::make_unique<AuthService>(environment, store);
    calendar = std::make_unique<CalendarService>(auth->api());
    coordinator = std::make_unique<RecordingCoordinator>(*auth, *calendar);
    companion = std::make_unique<MeetingCompanion>(auth->api(), defaults, Clock::system());
    languages = std::make_unique<LanguageService>(&auth->api(), defaults);
    HUDController::Environment env;
    env.prefs = &prefs;
    env.layout = &layout;
    env.reading = &reading;
    env.view = &view;
    env.defaults = &defaults;
    env.theme = &theme;
    controller = std::make_unique<HUDController>(
        HUDController::Services{*coordinator, *companion, *languages, activity, {}}, env);
}

// The controller goes first: it reads every service below it.
HUDBenchSession::~HUDBenchSession() {
    controller.reset();
}

} // namespace pemmo::bench
