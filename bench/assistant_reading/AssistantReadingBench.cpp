// A 200-message conversation in the reading scroll, each row an answer's markdown (user rows a
// plain question). BM_OpenAtEnd: the scroll made, given the messages, shown and laid out at its end
// (goal: under 300 ms). BM_StreamDelta: a few characters more in the last answer, the scroll told,
// laid out again (goal: under 8 ms; the rows above the turn are not laid out again).
// BM_OpenAtEndGrowth: the same opening with 10, 200 and 2,000 messages (goal: 2,000 under 100 ms;
// only what the view shows is laid out, the rest as the reader scrolls up to it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

#include "assistant/views/OruMarkdownView.h"
#include "assistant/views/OruReadingScroll.h"
#include "ui/Tokens.h"

namespace {

pemmo::OruMarkdownStyle readingStyle() {
    using namespace pemmo;
    return OruMarkdownStyle{14, Color::textPrimary(), Color::ink(), Color::themeAccent(), Color::ink().opacity(0.76)};
}

std::vector<pemmo::OruMessage> readingConversation(int count) {
    std::vector<pemmo::OruMessage> list;
    for (int i = 0; i < count; ++i) {
        pemmo::OruMessage m;
        m.id = QUuid::createUuid();
        m.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
        m.text = i % 2 ? QStringLiteral("Acme's renewal is **at risk**: usage fell *18 percent* since March.\n\n- Book a call\n"
                                        "- Share the ROI deck\n- Confirm the budget line (%1)")
                             .arg(i)
                       : QStringLiteral("What changed for account %1 this week?").arg(i);
        list.push_back(m);
    }
    return list;
}

struct ReadingHost {
    QHash<QUuid, pemmo::OruMarkdownView*> answers;
    std::unique_ptr<pemmo::OruReadingScroll> scroll;

    void open(const std::vector<pemmo::OruMessage>& messages) {
        scroll = std::make_unique<pemmo::OruReadingScroll>(
            10, QMargins(14, 14, 14, 14), [] { return new QWidget; },
            [this](const pemmo::OruMessage& m) -> QWidget* {
                if (m.isUser()) return new QLabel(m.text);
                auto* view = new pemmo::OruMarkdownView(readingStyle());
                view->setText(m.text);
                answers.insert(m.id, view);
                return view;
            },
            [] { return new QWidget; });
        scroll->resize(460, 640);
        scroll->setMessages(messages, false);
        scroll->show();
        layOut();
    }
    void layOut() {
        QCoreApplication::sendPostedEvents(); // layout requests, as the event loop would
        QCoreApplication::sendPostedEvents();
    }
};

void BM_OpenAtEnd(benchmark::State& state) {
    const auto messages = readingConversation(200);
    for (auto _ : state) {
        ReadingHost host;
        host.open(messages);
        benchmark::DoNotOptimize(host.scroll->scrollArea()->verticalScrollBar()->value());
        state.PauseTiming(); // closing the conversation is not part of opening it
        host.scroll.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAtEnd)->Unit(benchmark::kMillisecond);

// How opening grows with the conversation: 10, 200 and 2,000 messages (goal: 2,000 under 100 ms).
void BM_OpenAtEndGrowth(benchmark::State& state) {
    const auto messages = readingConversation(int(state.range(0)));
    for (auto _ : state) {
        ReadingHost host;
        host.open(messages);
        benchmark::DoNotOptimize(host.scroll->scrollArea()->verticalScrollBar()->value());
        state.PauseTiming();
        host.scroll.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenAtEndGrowth)->Arg(10)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_StreamDelta(benchmark::State& state) {
    auto messages = readingConversation(200);
    ReadingHost host;
    host.open(messages);
    pemmo::OruMarkdownView* last = host.answers.value(messages.back().id);
    QString text = messages.back().text;
    for (auto _ : state) {
        if (text.size() > 4000) {
            state.PauseTiming();
            text = messages.back().text;
            state.ResumeTiming();
        }
        text += QStringLiteral(" and more");
        messages.back().text = text;
        last->setText(text);
        host.scroll->setMessages(messages, true);
        host.layOut();
    }
}
BENCHMARK(BM_StreamDelta)->Unit(benchmark::kMillisecond);

// The same delta with the answer's own view alone laid out: what the row costs without the scroll.
void BM_AnswerDeltaAlone(benchmark::State& state) {
    auto messages = readingConversation(2);
    pemmo::OruMarkdownView view(readingStyle());
    QString text = messages.back().text;
    view.setText(text);
    view.resize(432, 400);
    view.show();
    for (auto _ : state) {
        if (text.size() > 4000) {
            state.PauseTiming();
            text = messages.back().text;
            state.ResumeTiming();
        }
        text += QStringLiteral(" and more");
        view.setText(text);
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(view.heightForWidth(432));
    }
}
BENCHMARK(BM_AnswerDeltaAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
