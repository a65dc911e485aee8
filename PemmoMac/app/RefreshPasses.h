#pragma once
// The two moments that refresh the signed-in user's data services together: the status popover
// opening, and a workspace page reporting that data changed.
//
// The popover's pass starts the profile, the day, the feed and (after the companion's set-up when
// its assistant is not known yet) the companion together, refreshes the glance meanwhile, then
// awaits the four in that order. The page's pass runs one step after the other and ends with the
// open customer and the selected task, so what the user looks at reloads last. A student
// workspace never loads the glance.
//
// Neither pass reports anything: every service publishes its own error. A pass does not wait for
// or cancel an earlier one; each service guards its own loads. Main thread only; owned by the
// application state, whose services outlive it.
#include <QObject>
#include <QCoroTask>

namespace pemmo {

class AppState;

class RefreshPasses final : public QObject {
    Q_OBJECT

public:
    explicit RefreshPasses(AppState& app, QObject* parent = nullptr);

    QCoro::Task<void> refreshOnPopoverOpen();
    QCoro::Task<void> refreshAfterPageChange();

    // The companion's set-up job and its quick actions, when its assistant is not known yet.
    QCoro::Task<void> prepareCompanion();

private:
    AppState& app_;
};

} // namespace pemmo
