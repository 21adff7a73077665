// One lumo frame's paint time in each mode and at scales 1 and 2, and whether a parked or hidden lumo still runs
// any timer. Run: build/bin/tolva-lumo-bench (it uses the offscreen platform when there is no display).
#include "settings/SettingsStore.h"
#include "ui/kit/PalettePanel.h"
#include "ui/lumo/ParticleField.h"
#include "ui/lumo/VoiceSphere.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace tolva;

namespace {

ParticleField fieldFor(ParticleField::Kind kind)
{
    ParticleField field;
    field.kind = kind;
    field.level = 0.7;
    // Let the blend, the strings and the sweep reach their running state.
    for (int i = 0; i < 120; ++i)
        field.advance(1.0 / 60);
    return field;
}

void paintFrame(benchmark::State& state, ParticleField::Kind kind, QSize size)
{
    const double scale = static_cast<double>(state.range(0));
    ParticleField field = fieldFor(kind);
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        field.paint(painter, QSizeF(size));
        painter.end();
        field.advance(1.0 / 60);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void restFrame(benchmark::State& state) { paintFrame(state, ParticleField::Kind::rest, {40, 40}); }
void speakFrame(benchmark::State& state) { paintFrame(state, ParticleField::Kind::speak, {140, 38}); }
void processFrame(benchmark::State& state) { paintFrame(state, ParticleField::Kind::process, {140, 38}); }
void chooserFrame(benchmark::State& state) { paintFrame(state, ParticleField::Kind::chooser, {108, 38}); }

BENCHMARK(restFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(speakFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(processFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(chooserFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

/// Waits for `ms` with the event loop running.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

/// The lumo's timers in each quiet state, printed as figures.
void reportTimers()
{
    VoiceSphere sphere;
    sphere.present();
    spin(200);
    std::printf("timers: resting and shown: %s\n", sphere.anyTimerRuns() ? "running" : "none");
    sphere.speaking();
    spin(300);
    sphere.rest();
    sphere.setParked(true, QStringLiteral("bench"));
    spin(1200);
    std::printf("timers: parked at rest, 1.2 s after a capture: %s (panel %s)\n",
                sphere.anyTimerRuns() ? "running" : "none", sphere.parkedOut() ? "out" : "shown");
    sphere.setParked(false, QStringLiteral("bench"));
    spin(100);
    sphere.panel()->hide();
    spin(200);
    std::printf("timers: hidden panel: %s\n", sphere.anyTimerRuns() ? "running" : "none");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    SettingsStore store(settings.filePath(QStringLiteral("settings.json")));
    SettingsStore::overrideStandard(&store);
    QApplication app(argc, argv);
    reportTimers();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SettingsStore::overrideStandard(nullptr);
    return 0;
}
