// The status light's cost: one frame of the paint function at the two sizes the application
// uses, and the CPU share of a light on screen that turns its ring or pulses, over 30 s.
//
//   bench_StatusLight                 paint time per frame (Google Benchmark)
//   bench_StatusLight --cpu [seconds] CPU share of a turning and of a pulsing light
#include "ReduceMotion.h"
#include "StatusLight.h"

#include <benchmark/benchmark.h>

#include "BenchSmoke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

void BM_PaintFrame(benchmark::State &state)
{
    const qreal d = qreal(state.range(0));
    StatusLight::Face face;
    face.systemImage = QStringLiteral("icloud.and.arrow.up");
    face.state = state.range(1) == 0 ? StatusLightState::busy : StatusLightState::problem;
    face.badge = 120;
    face.alert = 3;
    const QMarginsF m = StatusLight::margins(d, face.style, face.badge);
    const qreal dpr = qreal(state.range(2)); // 1 an ordinary screen, 2 a high-density one
    QImage img(int((m.left() + d + m.right()) * dpr), int((m.top() + d + m.bottom()) * dpr),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    double t = StatusLight::wallSeconds();
    for (auto _ : state) {
        img.fill(Qt::transparent);
        QPainter p(&img);
        StatusLight::paint(&p, QRectF(m.left(), m.top(), d, d), face, t);
        p.end();
        t += 1.0 / 60;
        benchmark::DoNotOptimize(img.constBits());
    }
}
// Arguments: diameter; 0 busy with the turning ring, 1 problem with the pulse (both with a "99+"
// pill and an alert); device pixel ratio.
BENCHMARK(BM_PaintFrame)->ArgsProduct({{22, 38}, {0, 1}, {1, 2}})->Unit(benchmark::kMicrosecond);

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A light shown in a window for `seconds`, in the given state; returns the CPU share of one core.
double cpuShare(StatusLightState st, int seconds)
{
    QWidget window;
    auto *light = new StatusLight(QStringLiteral("icloud.and.arrow.up"), st, 22, &window);
    light->setBadge(4);
    window.resize(80, 80);
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const double cpu0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = processCpuSeconds() - cpu0;
    std::printf("  frame timer %d ms\n", light->frameInterval());
    return cpu / (wall.elapsed() / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchSmoke::take(argc, argv);
    QApplication app(argc, argv);
    ReduceMotion::setEnabled(false);
    // Under --smoke both measures run, the CPU share for a second each.
    if ((argc > 1 && std::strcmp(argv[1], "--cpu") == 0) || BenchSmoke::enabled()) {
        const int seconds = BenchSmoke::enabled() ? 1 : argc > 2 ? std::atoi(argv[2]) : 30;
        std::printf("CPU share of one core over %d s (offscreen raster)\n", seconds);
        const double ring = cpuShare(StatusLightState::busy, seconds);
        std::printf("busy, ring turning: %.2f %%\n", ring * 100);
        const double pulse = cpuShare(StatusLightState::problem, seconds);
        std::printf("problem, pulsing:   %.2f %%\n", pulse * 100);
        const double steady = cpuShare(StatusLightState::ready, seconds);
        std::printf("ready, steady:      %.2f %%\n", steady * 100);
        if (!BenchSmoke::enabled())
            return 0;
    }
    return BenchSmoke::runBenchmarks(argc, argv);
}
