#pragma once
// The meeting panel's controller with the services it reads, signed out, against an address
// nothing answers, on temporary settings: what the panel benchmarks measure. Main thread only.
#include <QTemporaryDir>
#include <memory>

#include "companion/CompanionActivityStore.h"
#include "foundation/Environment.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/SecureStore.h"
#include "platform/UserDefaults.h"
#include "ui/PanelLayout.h"
#include "ui/ReadingPreferences.h"
#include "ui/ThemeStore.h"
#include "ui/ViewEnvironment.h"

namespace pemmo {
class AuthService;
class CalendarService;
class HUDController;
class LanguageService;
class MeetingCompanion;
class RecordingCoordinator;
} // namespace pemmo

namespace pemmo::bench {

struct HUDBenchSession {
    HUDBenchSession();
    ~HUDBenchSession();

    QTemporaryDir dir;
    MemorySecureStore store;
    UserDefaults defaults{dir.filePath(QStringLiteral("bench.ini"))};
    Environment environment{QStringLiteral("development"), QUrl(QStringLiteral("http://127.0.0.1:9")),
                            QUrl(QStringLiteral("ws://127.0.0.1:9")), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<CalendarService> calendar;
    std::unique_ptr<RecordingCoordinator> coordinator;
    std::unique_ptr<MeetingCompanion> companion;
    std::unique_ptr<LanguageService> languages;
    CompanionActivityStore activity;
    HUDPrefs prefs{defaults};
    PanelLayoutPreferences layout{defaults};
    ReadingPreferences reading{defaults};
    ViewEnvironment view;
    ThemeStore theme{defaults};
    std::unique_ptr<HUDController> controller;
};

} // namespace pemmo::bench
