// One animated frame of the strands mark at 48 px, as its timer draws it up to 60 times a second:
// the pose (108 points; while speaking three 18-step curve solutions; mid-morph the blend) and the
// stroking of three strands into a 48 × 1.3 px translucent image.
//   BM_StrandsFrame/<case>: 0 speaking bars, 1 think, 2 crm with the five-colour palette,
//     3 a morph in progress. The counter core_share_60hz is the share of one core that 60 such
//     frames a second cost (goal: under 0.02); the library prints it as a time, so "13.7ms"
//     reads 0.0137, 1.37 %.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "assistantcore/OruStrandsMark.h"
#include "assistantcore/StrandPose.h"

namespace {

using namespace pemmo;

void BM_StrandsFrame(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    QImage image(63, 63, QImage::Format_ARGB32_Premultiplied);
    OruStrandsMark::Style style;
    style.radius = 24;
    style.foreground = Qt::black;
    if (which == 2) style.palette = {QColor(0x84CC16), QColor(0xBEF264), QColor(0x0EA5E9), QColor(0xA855F7), QColor(0xF43F5E)};
    const StrandPose from = StrandPose::make(OruActivityForm::think, std::nullopt, 0.0);
    double t = 800000000.0;
    for (auto _ : state) {
        t += 1.0 / 60.0;
        StrandPose pose;
        switch (which) {
        case 0: pose = StrandPose::make(std::nullopt, StrandPose::speakingEnvelope(t), t); break;
        case 1: pose = StrandPose::make(OruActivityForm::think, std::nullopt, t); break;
        case 2: pose = StrandPose::make(OruActivityForm::crm, std::nullopt, t); break;
        default: pose = StrandPose::blend(from, StrandPose::make(OruActivityForm::web, std::nullopt, t), 0.5); break;
        }
        image.fill(Qt::transparent);
        QPainter painter(&image);
        OruStrandsMark::draw(painter, QPointF(31.5, 31.5), pose, style);
    }
    state.counters["core_share_60hz"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StrandsFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
