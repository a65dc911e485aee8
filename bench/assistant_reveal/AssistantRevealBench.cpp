// A 20,000-character answer with headings, lists, a table and code revealed through the paced
// text into the markdown view. BM_RevealTick: one tick of the reveal while the stream is still
// arriving, with the view laid out at 560 points (goal: under 8 ms). BM_FinalLayout: the whole
// answer shown and laid out at once, as when the reveal ends or a past conversation opens (goal:
// under 30 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "assistant/views/OruMarkdownView.h"
#include "assistant/views/OruPacer.h"
#include "ui/Tokens.h"

namespace {

QString revealAnswer() {
    QString text;
    int section = 0;
    while (text.size() < 20000) {
        ++section;
        text += QStringLiteral("## Account review %1\n\n").arg(section);
        text += QStringLiteral("Acme's renewal is **at risk**: usage fell *18%* since March, the champion "
                               "`Dana Lee` moved teams and legal wants a [security review](https://app.pemmo.ai/x). "
                               "We should act this week.\n\n");
        text += QStringLiteral("- Book a call with the new owner\n- Share the updated ROI deck\n  - include Q3\n"
                               "- Confirm the budget line\n\n");
        text += QStringLiteral("| Stage | Owner | Due |\n|---|---|---|\n| Review | Dana | Fri |\n"
                               "| Legal | Sam | Mon |\n| Close | Alex | 30th |\n\n");
        text += QStringLiteral("```sql\nselect name, stage from deals where stage = 'renewal';\n```\n\n");
    }
    return text;
}

pemmo::OruMarkdownStyle revealStyle() {
    using namespace pemmo;
    return OruMarkdownStyle{14, Color::textPrimary(), Color::ink(), Color::themeAccent(), Color::ink().opacity(0.76)};
}

// A host column like the message row's: the paced text with the markdown view inside.
struct RevealHost {
    QWidget host;
    pemmo::OruPacedText* paced;
    pemmo::OruMarkdownView* markdown;

    RevealHost() {
        auto* layout = new QVBoxLayout(&host);
        paced = new pemmo::OruPacedText(8);
        markdown = new pemmo::OruMarkdownView(revealStyle());
        paced->stack()->addWidget(markdown);
        layout->addWidget(paced);
        paced->pacer().setTimerEnabled(false);
        paced->setContent([this](const QString& visible, std::optional<int> ink, bool) { markdown->setText(visible, ink); });
        host.resize(560, 800);
        host.show();
    }
    void layOut() {
        QCoreApplication::sendPostedEvents(); // children shown, layouts requested, as the event loop would
        host.layout()->activate();
        benchmark::DoNotOptimize(host.layout()->heightForWidth(560));
    }
};

void BM_RevealTick(benchmark::State& state) {
    const QString answer = revealAnswer();
    RevealHost host;
    host.paced->setText(answer, true);
    // Start with most of the answer revealed: the costliest ticks are the late ones.
    while (host.paced->pacer().shown() < host.paced->pacer().count() * 3 / 4) host.paced->pacer().advance();
    host.layOut();
    for (auto _ : state) {
        if (host.paced->pacer().shown() >= host.paced->pacer().count()) {
            state.PauseTiming();
            host.paced->setText(answer.left(answer.size() / 2), true);
            host.paced->pacer().advance();
            host.paced->setText(answer, true);
            host.layOut();
            state.ResumeTiming();
        }
        host.paced->pacer().advance();
        host.layOut();
    }
    state.counters["chars"] = answer.size();
}
BENCHMARK(BM_RevealTick)->Unit(benchmark::kMillisecond);

void BM_FinalLayout(benchmark::State& state) {
    const QString answer = revealAnswer();
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<RevealHost>();
        state.ResumeTiming();
        host->paced->setText(answer, false);
        host->layOut();
        state.PauseTiming(); // closing the conversation is not part of showing it
        host.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinalLayout)->Unit(benchmark::kMillisecond);

// The parse alone, which every tick repeats on the revealed prefix.
void BM_Parse(benchmark::State& state) {
    const QString answer = revealAnswer();
    for (auto _ : state) benchmark::DoNotOptimize(pemmo::OruMarkdown::parse(answer));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

// The blocks made without a window to lay them out in.
void BM_BuildBlocks(benchmark::State& state) {
    const QString answer = revealAnswer();
    for (auto _ : state) {
        auto view = std::make_unique<pemmo::OruMarkdownView>(revealStyle());
        view->setText(answer);
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildBlocks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
