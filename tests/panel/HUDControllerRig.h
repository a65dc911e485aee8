#pragma once
// A real meeting panel controller with everything it reads: a recording coordinator against its
// own development service, a meeting companion, a language service, a companion activity store,
// and preferences on temporary defaults. Shared by the panel's tests, its desktop driver and its
// benchmark.
#include <QString>
#include <memory>

#include "companion/CompanionActivityStore.h"
#include "foundation/LanguageService.h"
#include "meetingcompanion/MeetingCompanion.h"
#include "panel/HUDController.h"
#include "panel/HUDPanel.h"
#include "panel/HUDViewModel.h"
#include "panelmodel/HUDPrefs.h"
#include "recording/NotetakerLives.h"
#include "ui/PanelLayout.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace pemmo::test {

class HUDControllerRig {
public:
    HUDControllerRig();
    ~HUDControllerRig();

    // A fresh value of an activity of `kind` ("meeting", "call", "meet", "focus", "work",
    // "upcoming"); `tick` changes its clock, so that equal identifiers still make a new value.
    static std::optional<CompanionActivity> activity(const QString& kind, const QString& id, qint64 tick = 0);
    void publish(const std::optional<CompanionActivity>& activity);
    // Runs the event loop until `done`; false after 5 s.
    static bool settle(const std::function<bool()>& done);

    NotetakerLives lives;
    std::unique_ptr<MeetingCompanion> companion;
    std::unique_ptr<LanguageService> languages;
    CompanionActivityStore store;
    HUDPrefs prefs;
    PanelLayoutPreferences layout;
    ReadingPreferences reading;
    ViewEnvironment view;
    ThemeStore theme;
    std::unique_ptr<HUDController> controller;
    int cockpitOpened = 0;
};

} // namespace pemmo::test
