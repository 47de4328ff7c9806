// How long the window waits for a quick DHO fit and for a calibration's two feature fits: the
// one-shot fits run on their own threads while the window waits for them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/fit_models.h"
#include "analysis/quick_fit.h"

namespace {

// A Brillouin doublet with Poisson noise on a 60 GHz scan of 1024 channels.
CKavroSpectrum Doublet() {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = 60;
    std::mt19937 random(3);
    for (std::uint16_t c = 0; c < 1024; ++c) {
        const double mean = 30 + DhoShape(s.ChannelFrequency(c), 3000, 7.5, 0.35);
        s.counts[c] = static_cast<std::uint32_t>(std::poisson_distribution<long>(mean)(random));
    }
    return s;
}

// The quick fit as the window runs it: request, thread, wait. The region spans `range(0)`
// channels around the anti-Stokes line, up to every channel but the first.
void BM_QuickFit(benchmark::State& state) {
    const CKavroSpectrum s = Doublet();
    const int points = static_cast<int>(state.range(0));
    const int first = std::clamp(640 - points / 2, 1, 1024 - points);
    const quickfit::Region region{static_cast<std::uint16_t>(first),
                                  static_cast<std::uint16_t>(first + points - 1)};
    int cycles = 0;
    for (auto _ : state) {
        t_fit request;
        std::vector<std::uint32_t> counts;
        quickfit::FillRequest(request, s, region, counts);
        request.done.Reset();
        {
            std::jthread fit = StartOneShotFit(request, nullptr);
            request.done.Wait();
        }
        cycles = request.iterationsPerformed;
        benchmark::DoNotOptimize(request.nu0);
    }
    state.counters["points"] = region.points();
    state.counters["cycles"] = cycles;
}
BENCHMARK(BM_QuickFit)->Arg(100)->Arg(300)->Arg(1023)->Unit(benchmark::kMillisecond);

void BM_CalibrationFits(benchmark::State& state) {
    CKavroSpectrum s;
    s.SetChannels(1024);
    std::mt19937 random(5);
    for (std::uint16_t c = 0; c < 1024; ++c) {
        const double mean =
            2000 - LorentzianShape(c, 6000, 255.6, 4) - LorentzianShape(c, 6000, 766.8, 4);
        s.counts[c] = static_cast<std::uint32_t>(std::poisson_distribution<long>(mean)(random));
    }
    // Markers 1000 channels apart: the widest windows, w = 20.
    const calibration::Features f = calibration::FindFeatures(s, 12, 1012);
    for (auto _ : state) {
        t_fit one;
        t_fit two;
        calibration::FillFeatureRequest(one, f, 0, 1024);
        calibration::FillFeatureRequest(two, f, 1, 1024);
        one.done.Reset();
        two.done.Reset();
        {
            std::jthread a = StartOneShotFit(one, nullptr);
            std::jthread b = StartOneShotFit(two, nullptr);
            one.done.Wait();
            two.done.Wait();
        }
        benchmark::DoNotOptimize(one.nu0 + two.nu0);
    }
}
BENCHMARK(BM_CalibrationFits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
