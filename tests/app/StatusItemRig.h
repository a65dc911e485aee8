#pragma once
// The application's state, launched offline, with its status item in place: what the desktop
// tests of the status item start from (a tray or panel already running on the test display).
#include <memory>

#include "app/AppState.h"
#include "app/StatusItemController.h"
#include "platform/SecureStore.h"
#include "support/ManualClock.h"
#include "support/TestSupport.h"

namespace pemmo::test {

struct StatusItemRig {
    TempDefaults defaults;
    ManualClock clock;
    MemorySecureStore store;
    AppState state{Environment::development(), store, *defaults, clock};
    std::unique_ptr<StatusItemController> item;

    StatusItemRig() {
        runTask(state.whenLaunched());
        item = std::make_unique<StatusItemController>(state);
        state.setStatusItem(item.get());
    }
    ~StatusItemRig() { state.setStatusItem(nullptr); }
    StatusItemRig(const StatusItemRig&) = delete;
    StatusItemRig& operator=(const StatusItemRig&) = delete;
};

} // namespace pemmo::test
