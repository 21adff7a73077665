// How long the microphone takes from asking to the first buffer, and to list its devices. Needs a sound
// server: run it inside scripts/desktop.

#include "base/Clock.h"
#include "linux/pulse/PulseMicrophone.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace {

using namespace tolva;

void BM_OpenToFirstBuffer(benchmark::State& state)
{
    PulseMicrophone microphone;
    for (auto _ : state) {
        std::atomic_bool heard = false;
        auto capture = microphone.open(std::nullopt, {[&](const AudioBuffer&) { heard = true; }, {}});
        if (!capture) {
            state.SkipWithError(capture.error().message.toUtf8().constData());
            return;
        }
        while (!heard)
            std::this_thread::yield();
        (*capture)->stop();
    }
}

void BM_ListDevices(benchmark::State& state)
{
    PulseMicrophone microphone;
    for (auto _ : state)
        benchmark::DoNotOptimize(microphone.devices());
}

BENCHMARK(BM_OpenToFirstBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
