#include "app/RefreshPasses.h"

#include <QPointer>
#include <utility>

#include "app/AppState.h"
#include "companion/WorkspaceCompanion.h"
#include "foundation/AuthService.h"
#include "glance/DayService.h"
#include "glance/GlanceService.h"
#include "platform/Async.h"
#include "platform/Log.h"
#include "pulse/PulseService.h"
#include "tasks/TaskService.h"

namespace pemmo {

namespace {

// A step's failure is its service's to publish: the pass goes on with the next one.
QCoro::Task<void> refreshStep(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const Failure& failure) {
        pemmoDebug(logApp) << "refresh step failed:" << Public(failure.localizedDescription());
    }
}

} // namespace

RefreshPasses::RefreshPasses(AppState& app, QObject* parent) : QObject(parent), app_(app) {}

QCoro::Task<void> RefreshPasses::prepareCompanion() {
    QPointer<WorkspaceCompanion> companion(&app_.workspaceCompanion());
    if (companion->chatbotID()) co_return;
    WorkspaceCompanion::Work setup = [companion]() -> QCoro::Task<void> {
        if (!companion) throw Cancelled();
        co_await companion->setup();
    };
    QCoro::Task<void> job = refreshStep(companion->perform(QStringLiteral("setup"), std::move(setup)));
    co_await std::move(job);
    if (!companion) co_return;
    QCoro::Task<void> starters = companion->loadStarters();
    co_await std::move(starters);
}

QCoro::Task<void> RefreshPasses::refreshOnPopoverOpen() {
    auto guard = guardOf(this);
    // QCoro tasks start running when made: these three go out together.
    QCoro::Task<void> profile = refreshStep(app_.auth().refreshProfile());
    QCoro::Task<void> day = refreshStep(app_.day().refresh());
    QCoro::Task<void> feed = refreshStep(app_.pulse().load(true));
    QCoro::Task<void> setup = prepareCompanion();
    co_await std::move(setup);
    if (!guard) co_return;
    QCoro::Task<void> companion = refreshStep(app_.workspaceCompanion().refresh());
    if (!app_.workspaceCompanion().student()) {
        QCoro::Task<void> glance = refreshStep(app_.glance().refresh());
        co_await std::move(glance);
    }
    co_await std::move(profile);
    co_await std::move(day);
    co_await std::move(feed);
    co_await std::move(companion);
}

QCoro::Task<void> RefreshPasses::refreshAfterPageChange() {
    auto guard = guardOf(this);
    QCoro::Task<void> setup = prepareCompanion();
    co_await std::move(setup);
    if (!guard) co_return;
    QCoro::Task<void> companion = refreshStep(app_.workspaceCompanion().refresh());
    co_await std::move(companion);
    if (!guard) co_return;
    QCoro::Task<void> day = refreshStep(app_.day().refresh());
    co_await std::move(day);
    if (!guard) co_return;
    QCoro::Task<void> feed = refreshStep(app_.pulse().load(false));
    co_await std::move(feed);
    if (!guard) co_return;
    if (!app_.workspaceCompanion().student()) {
        QCoro::Task<void> glance = refreshStep(app_.glance().refresh());
        co_await std::move(glance);
        if (!guard) co_return;
    }
    if (const auto customer = app_.workspaceCompanion().customerRecord()) {
        QCoro::Task<void> timeline = refreshStep(app_.workspaceCompanion().openCustomer(*customer));
        co_await std::move(timeline);
        if (!guard) co_return;
    }
    if (const auto task = app_.tasks().selected()) {
        QCoro::Task<void> detail = refreshStep(app_.tasks().loadDetail(task->id));
        co_await std::move(detail);
    }
}

} // namespace pemmo
