// Decode plus compose of one frame, as the window does for every measurement.
#include "display.h"
#include "protocol.h"

#include <benchmark/benchmark.h>

using namespace kv512;

static void DecodeAndCompose(benchmark::State& state)
{
    TFrame frame = ExampleFrame;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        if (IsValidFrame(frame)) {
            const TMeasurement m = DecodeFrame(frame);
            TReading r = ComposeReading(m.Frequency, m.Digits);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeAndCompose);

// The slowest path: seven digits after two unit changes.
static void ComposeSevenDigitsInHz(benchmark::State& state)
{
    float f = 0.000999f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f);
        TReading r = ComposeReading(f, 7);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(ComposeSevenDigitsInHz);

BENCHMARK_MAIN();
