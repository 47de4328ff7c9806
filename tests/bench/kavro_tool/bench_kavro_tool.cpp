// kavro-tool fit as a user runs it after a measurement day: 1000 station spectrum files of 1024
// channels in one folder, one line fitted in a 300-channel region of each. Every iteration is a
// whole run of the program (start, reading every file, fitting, the results written), timed on
// the wall clock. Arguments: the number of worker threads (-j).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "analysis/fit_models.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr int kChannels = 1024;
constexpr double kSpan = 30.0;

// The failsafe layout's 12 header lines, then a Brillouin spectrum: background, a DHO doublet
// whose frequency drifts from file to file, Poisson noise.
std::string stationFile(int index, std::mt19937& random) {
    std::string text =
        "Sample : silica " + std::to_string(index) +
        "\r\nScan number: 4000\r\n\r\nWavelength: 532\r\nPolarization :  VV\r\n"
        "Power: 20\r\nMirror sp. : 4.5\r\nCh. duration : 0.0005\r\nScan amplitude : 30"
        "\r\n\r\n\r\n\r\n";
    const double nu0 = 4.5 + 0.001 * index;
    for (int c = 0; c < kChannels; ++c) {
        const double x = (c - kChannels / 2) * kSpan / (kChannels - 1);
        std::poisson_distribution<int> counts(150 + DhoShape(x, 4000, nu0, 0.25));
        text += std::to_string(counts(random)) + "\r\n";
    }
    return text;
}

struct Folder {
    Folder() {
        dir = fs::temp_directory_path() /
              ("kavro_tool_bench_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir / "spectra");
        fs::create_directories(dir / "settings");
        std::mt19937 random(1);
        for (int i = 0; i < kFiles; ++i) {
            std::ofstream(dir / "spectra" / ("run" + std::to_string(i) + ".DAT"), std::ios::binary)
                << stationFile(i, random);
        }
        // A measured response: a narrow line sampled at the data spacing.
        std::ofstream response(dir / "response.txt", std::ios::binary);
        response << "21\r\n";
        for (int k = -10; k <= 10; ++k) {
            char line[64];
            std::snprintf(
                line, sizeof line, "%f %lu\r\n", k * kSpan / (kChannels - 1),
                static_cast<unsigned long>(std::lround(1000 * std::exp(-0.5 * k * k / 4.0))) + 1);
            response << line;
        }
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

Folder& folder() {
    static Folder f;
    return f;
}

// 300 channels centred on the line at about 4.5 GHz: 4.5 +- 150 channel steps.
void run(benchmark::State& state, const std::string& model) {
    const Folder& f = folder();
    const std::string command = std::string("\"") + KAVRO_TOOL + "\" fit --ghz 0.1:8.9 " + model +
                                " -j " + std::to_string(state.range(0)) + " --settings-dir \"" +
                                (f.dir / "settings").string() + "\" \"" +
                                (f.dir / "spectra").string() + "\" > \"" +
                                (f.dir / "results.csv").string() + "\"";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("kavro-tool fit failed");
            return;
        }
    }
    state.counters["spectra/s"] =
        benchmark::Counter(static_cast<double>(kFiles) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_FitDho(benchmark::State& state) {
    run(state, "--model dho");
}

void BM_FitConvolvedDho(benchmark::State& state) {
    run(state, "--model dho-conv --response \"" + (folder().dir / "response.txt").string() +
                   "\" --subdivision 3");
}

}  // namespace

BENCHMARK(BM_FitDho)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_FitConvolvedDho)
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

BENCHMARK_MAIN();
