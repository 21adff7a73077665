#include "ink/SessionMarks.h"
#include "ink/WindowUnder.h"
#include "linux/ocr/TesseractText.h"
#include "linux/screen/XScreenCapture.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace tolva;

namespace {

// The work of one stroke off the main thread: both stills of a whole 1920 × 1080 screen with every window on it.
void stillsOfAScreen(benchmark::State& state)
{
    XScreenCapture screen;
    std::vector<uint32_t> ids;
    for (const ScreenWindow& w : screen.onScreen().value_or(std::vector<ScreenWindow>{}))
        ids.push_back(w.id);
    for (auto _ : state) {
        auto stills = screen.stills({0, 0, 1920, 1080}, 1920, 1080, ids, {});
        benchmark::DoNotOptimize(stills);
    }
    state.counters["windows"] = double(ids.size());
}
BENCHMARK(stillsOfAScreen)->Unit(benchmark::kMillisecond);

// The work on the main thread at the end of a stroke: reading the window list and finding the windows under it.
void windowsUnderAStroke(benchmark::State& state)
{
    XScreenCapture screen;
    std::vector<Point> points;
    for (int i = 0; i < 200; ++i)
        points.push_back({100.0 + i * 3, 500.0 + (i % 20)});
    for (auto _ : state)
        benchmark::DoNotOptimize(WindowUnder::windows(points, screen, 1080, {}));
}
BENCHMARK(windowsUnderAStroke)->Unit(benchmark::kMillisecond);

// The text under one mark: a 400 × 120 pixel cut with two lines of screen text.
void textUnderAMark(benchmark::State& state)
{
    QImage image(400, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(14);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(10, 40, QStringLiteral("QUARTERLY BUDGET"));
        p.drawText(10, 70, QStringLiteral("Invoices are late"));
    }
    TesseractText text;
    for (auto _ : state)
        benchmark::DoNotOptimize(text.recognize(image));
}
BENCHMARK(textUnderAMark)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
