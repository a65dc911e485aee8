// The global shortcut on a hidden bar: QuickCompanion::show of the bar that was shown and closed
// before (the panel and its content are reused), on the main thread, offscreen, through to the
// presented panel. Goal: under 30 ms (the key press should feel instant); the close between two
// showings is outside the measurement.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "palette/CommandPalette.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionPanel.h"
#include "companion/WorkspaceCompanion.h"
#include "devservice/DevService.h"
#include "devservice/modules/Auth.h"
#include "foundation/APIClient.h"
#include "foundation/Environment.h"
#include "foundation/HTTPSession.h"
#include "foundation/L10n.h"
#include "panelmodel/HUDPrefs.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "ui/PanelLayout.h"
#include "ui/ViewEnvironment.h"

namespace {

using namespace pemmo;

void BM_ReshowHiddenBar(benchmark::State& state) {
    L10n::setLanguage(QStringLiteral("en"));
    dev::DevServiceOptions options;
    options.logLimit = 16;
    dev::DevService service(options);
    (void)service.start();
    const QString token = dev::AuthModule::of(service)->issueAccessToken();
    Environment environment = Environment::development();
    environment.apiBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(service.restPort()));
    APIClient api(
        environment, HTTPSession::forService(),
        [token]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(token); },
        []() -> QCoro::Task<bool> { co_return false; });
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    WorkspaceCompanion companion(api, defaults, Clock::system());
    CommandPalette palette(api);
    HUDPrefs prefs(defaults);
    PanelLayoutPreferences layout(defaults);
    ViewEnvironment view;
    view.setReduceMotion(true);
    QuickCompanion::Environment env{&prefs, &layout, &defaults, &view, &Clock::system()};
    QuickCompanion bar(companion, palette, env);
    bar.isSignedIn = [] { return true; };
    bar.show(false, false);
    bar.dismiss(false, false);
    QCoreApplication::processEvents();

    for (auto _ : state) {
        bar.show(false, false);
        benchmark::DoNotOptimize(bar.panel()->isVisible());
        state.PauseTiming();
        bar.dismiss(false, false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["goal_ms"] = 30;
}
BENCHMARK(BM_ReshowHiddenBar)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
