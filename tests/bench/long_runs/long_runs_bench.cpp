// The window thread's cost of a backup (copy and post; the write is the backup thread's), and
// the linearity analysis of one alignment-mode frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cmath>

#include "acquisition/linearity_analysis.h"
#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "frame_generator.h"
#include "scripted_prompter.h"
#include "window/acquisition/backup.h"
#include "window/spectrum_window.h"

namespace {

// Kept at namespace scope because QCoreApplication requires argc and argv to stay valid for as
// long as it exists.
int argc = 1;
char arg0[] = "long_runs_bench";
char* argv[] = {arg0, nullptr};

void BM_BackupOnTheWindowThread(benchmark::State& state) {
    // The function-local static creates the application once, however many times the benchmark
    // runs.
    static QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    MemoryProfileStore store;
    CRegistersetup setup{store, {dir.path().toStdString(), dir.path().toStdString(), "Kavro"}};
    setup.SetFailsafeDefaults();
    setup.values().backup_dir = dir.path().toStdString();
    setup.values().backup_step = 1;
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    CSpectrumwnd window(setup, prompter, dialogs, view, WindowContext{});
    window.OnInitDialog();
    GatheredScan frame;
    frame.scan.SetChannels(1024);
    for (std::size_t i = 0; i < 1024; ++i) {
        // Counts cycle through 700 to 712 across the channels.
        frame.scan.counts[i] = static_cast<std::uint32_t>(700 + i % 13);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Backups are off while the scan is added, so frameAccumulated does no backup work. They
        // are turned back on so that only BackupCheck falls inside the timed part.
        setup.values().back_enable = 0;
        window.state().frameAccumulated(frame);  // one more scan, no backup yet
        setup.values().back_enable = 1;
        state.ResumeTiming();
        window.backup().BackupCheck();
        state.PauseTiming();
        // Let the write finish untimed, so the queue stays short.
        const QString name = QString::fromStdString(BackupFileName(
            "BCK", static_cast<std::uint32_t>(window.state().spectrum().scanCount), "DAT"));
        QElapsedTimer waited;
        waited.start();
        // Polls for the file named after the current scan count, pumping events for up to 1 ms per
        // pass. It gives up after 5 s, so a file that never appears cannot hang the run.
        while (!QDir(dir.path()).exists(name) && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackupOnTheWindowThread)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_LinearityAnalysisPerFrame(benchmark::State& state) {
    const auto channels = static_cast<unsigned>(state.range(0));
    const std::vector<double> means = FrameGenerator::alignmentMeans(channels, 0.03);
    std::vector<std::uint32_t> counts(channels);
    for (unsigned i = 0; i < channels; ++i) {
        counts[i] = static_cast<std::uint32_t>(std::lround(means[i]));
    }
    for (auto _ : state) {
        // Passing the result to DoNotOptimize stops the analysis from being optimised away.
        auto result = AnalyseLinearity(counts, static_cast<std::uint16_t>(channels));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_LinearityAnalysisPerFrame)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
