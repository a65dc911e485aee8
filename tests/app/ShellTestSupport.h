#pragma once
// Shared by the routing, event and quit tests: an application state that reaches no service (or
// a development service), its status item, permissions as the test sets them, and every routing
// hook recorded as one line ("start zoom-ev", "reveal", ...).
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/AppRouting.h"
#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "foundation/Environment.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

// A meeting on Zoom (its link in the meeting URL).
CalendarEvent shellZoomEvent(const QString& id = QStringLiteral("ev-1"));

class ShellHarness {
public:
    // No environment: nothing answers.
    explicit ShellHarness(std::optional<Environment> environment = std::nullopt, Clock* clock = nullptr);
    ~ShellHarness();

    // Microphone and screen recording both granted, or both refused.
    void setCaptureReady(bool ready);
    // The log lines since the last call.
    QStringList take();

    TempDefaults defaults;
    ManualClock manualClock;
    MemorySecureStore store;
    std::unique_ptr<AppState> state;
    std::unique_ptr<StatusItemController> item;
    QStringList log;
    // What the phone and the companion report.
    QString callState = QStringLiteral("idle");
    bool hasActivity = true;
    std::optional<CaptureMethod> method;
    // The recording phases in order, without repeats.
    QStringList phases;

    AppRouting& routing() { return state->routing(); }
};

} // namespace pemmo::test
