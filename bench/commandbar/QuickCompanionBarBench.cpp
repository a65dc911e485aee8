// One keystroke in the shown bar: the composer's line changes, the palette updates, the bar
// rebuilds the result rows and its pieces, and the layout settles, on the main thread, offscreen.
// Lines alternate so every keystroke changes the rows. Goal: under 8 ms with 16 rows, so typing
// keeps 60 frames a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLayout>
#include <QTemporaryDir>

#include "palette/CommandPalette.h"
#include "commandbar/QuickCompanion.h"
#include "commandbar/QuickCompanionBar.h"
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

void BM_BarKeystroke(benchmark::State& state) {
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
    QuickCompanion controller(companion, palette, QuickCompanion::Environment{&prefs, &layout, &defaults, &view,
                                                                               &Clock::system()});
    controller.isSignedIn = [] { return true; };
    controller.show(false, false);
    QCoreApplication::processEvents();
    QuickCompanionBar* bar = controller.bar();

    // A live transcript with 15 matching lines under the transcript command's own row: 16 rows.
    palette.transcriptSearch = [](const QString& query) {
        QList<CommandPalette::TranscriptHit> hits;
        for (int i = 0; i < 15; ++i)
            hits.append({QStringLiteral("line-%1-%2").arg(query.size()).arg(i), QStringLiteral("Dana"),
                         QStringLiteral("We talked about %1 for the renewal, line %2").arg(query).arg(i),
                         QStringLiteral("12:%1").arg(i, 2, 10, QLatin1Char('0'))});
        return hits;
    };
    const QString lines[] = {QStringLiteral("/find pric"), QStringLiteral("/find prici")};
    int turn = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        companion.setQuestion(lines[turn++ % 2]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        bar->layout()->activate();
        rows = palette.rows().size();
        benchmark::DoNotOptimize(bar->sizeHint());
    }
    state.counters["rows"] = double(rows);
    state.counters["goal_ms"] = 8;
    controller.dismiss(false, false);
}
BENCHMARK(BM_BarKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
