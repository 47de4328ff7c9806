// The live fit at its heaviest while the station acquires at the instrument's pace: the real
// main window, the simulated controller on a pty, a refit after every cycle with the DHO
// convolved with a response, 1024 channels, 500 channels between the markers, subdivision 5.
//
//   live_fit_bench [seconds=60] [on|off] [more simulator options]
//   ("off": the same run without the live fit; e.g. "--drift 9:11:60" for a moving line)
//
// Prints the frames sent, accumulated, rejected and dropped on the line, the longest gap
// between two accumulated frames, the window thread's longest stall (a 1 ms timer's worst
// lateness), and the delay from a cycle's accumulation to its result shown, with the fits done
// and skipped.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/profile_store.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "simulator_on_pty.h"
#include "ui/live_fit_widgets.h"
#include "ui/main_window.h"
#include "ui/qt_file_dialogs.h"
#include "window/acquisition/run_control.h"
#include "window/analysis/live_fit_part.h"
#include "window/display/plot_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

constexpr double kScanAmplitude = 40;  // GHz: one elastic order in the scan
// 500 channels, 0.4 .. 20 GHz; the shutter keeps the elastic line out of them, as on the
// instrument.
constexpr std::uint16_t kRegionFirst = 524;
constexpr std::uint16_t kRegionLast = 1023;

bool place(CSpectrumwnd& logic, int marker, std::uint16_t channel) {
    for (int x = 0; x < logic.plot().width(); ++x) {
        logic.plot().click(marker, x, logic.plot().height() / 2);
        const OperatingFlags f = logic.flags();
        if ((marker == 0 ? f.marker1Channel : f.marker2Channel) == channel) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Times every event the window thread delivers, so a stall can be traced to its handler.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (++depth_ > 1) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const char* cls = receiver->metaObject()->className();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        if (ns > longestNs) {
            longestNs = ns;
            longestType = type;
            longestReceiver = cls;
        }
        --depth_;
        return handled;
    }
    qint64 longestNs = 0;
    int longestType = 0;
    std::string longestReceiver;

private:
    int depth_ = 0;
};

int main(int argc, char** argv) {
    TimedApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;

    std::string error;
    const std::string more = argc > 3 ? std::string(" ") + argv[3] : std::string();
    auto simulator = startSimulatorOnPty(
        "--channels 1024 --mirror-spacing 3 --scan-amplitude 40 --lines 10:0.5 --intensity 20 "
        "--shutter 464-560" +
            more,
        &error);
    if (!simulator) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return 1;
    }
    MemoryProfileStore store;
    CRegistersetup setup(store, {"/tmp", "/tmp/backup", "Kavro ver. 1.2"});
    setup.SetFailsafeDefaults();
    setup.values().show_splashscreen = 0;
    setup.values().back_enable = 0;
    ScriptedPrompter prompter;
    QtFileDialogs dialogs;
    MainWindow window;
    window.resize(1600, 900);
    WindowContext context;
    context.portOverride = simulator->devicePath();
    CSpectrumwnd logic(setup, prompter, dialogs, window, context);
    window.attach(&logic);
    window.show();
    logic.OnInitDialog();
    QApplication::processEvents();

    // A response of 41 samples, a line 0.1 GHz wide on the data's own step.
    CKavroSpectrum spectrum = logic.state().spectrum();
    spectrum.scanAmplitude = kScanAmplitude;
    std::fill(spectrum.counts.begin(), spectrum.counts.end(), 0u);
    const double step = kScanAmplitude / 1023;
    for (int c = 492; c <= 532; ++c) {
        const double f = (c - 512) * step;
        spectrum.counts[static_cast<std::size_t>(c)] =
            static_cast<std::uint32_t>(std::lround(1000 * std::exp(-f * f / (2 * 0.1 * 0.1))));
    }
    prompter.expectStartingWith("41 points saved as convolution base.", PromptAnswer::Yes);
    logic.response().commands().Select(spectrum, true, 492, 532);
    std::fill(spectrum.counts.begin(), spectrum.counts.end(), 0u);
    logic.state().edited(spectrum);

    window.setControlChecked(ctl::kMark1, true);
    window.setControlChecked(ctl::kMark2, true);
    logic.OnCommand(ctl::kMark1);
    if (!place(logic, 0, kRegionFirst) || !place(logic, 1, kRegionLast)) {
        std::fprintf(stderr, "the markers cannot reach channels %d..%d\n", kRegionFirst,
                     kRegionLast);
        return 1;
    }
    livefit::Options options;
    options.model = 4;
    options.every = 1;
    options.subdivision = 5;
    const bool liveFit = !(argc > 2 && std::string(argv[2]) == "off");
    if (liveFit) {
        logic.liveFit().start(options);
    }

    // The window thread's stalls: how late a 1 ms timer fires.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 worstStallNs = 0;
    qint64 worstStallAtNs = 0;  // start-up paints and steady running are told apart by it
    qint64 worstSteadyNs = 0;   // after the first 5 s
    std::vector<qint64> stalls;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick != 0) {
            const qint64 late = now - lastTick - 1000000;
            if (late > worstStallNs) {
                worstStallNs = late;
                worstStallAtNs = now;
            }
            if (now > 5'000'000'000) {
                worstSteadyNs = std::max(worstSteadyNs, late);
            }
            stalls.push_back(late);
        }
        lastTick = now;
    });

    qint64 lastFrameNs = 0;
    qint64 worstFrameGapNs = 0;
    std::uint64_t firstSweep = 0;
    std::uint64_t lastSweep = 0;
    logic.state().onFrameAccumulated([&](const GatheredScan&) {
        // The sweeps the controller sent from the first accumulated to this one.
        lastSweep = simulator->framesSent();
        if (firstSweep == 0) {
            firstSweep = lastSweep;
        }
        const qint64 now = clock.nsecsElapsed();
        if (lastFrameNs != 0) {
            worstFrameGapNs = std::max(worstFrameGapNs, now - lastFrameNs);
        }
        lastFrameNs = now;
    });

    QTimer::singleShot(0, [&] {
        logic.OnCommand(ctl::kAcquisition);
        app.longestNs = 0;
        probe.start();
    });
    QTimer::singleShot(seconds * 1000, [&] {
        probe.stop();
        // With KAVRO_GRAB_DIR set, the window and the trend during the run, to look at.
        const QByteArray grabDir = qgetenv("KAVRO_GRAB_DIR");
        if (!grabDir.isEmpty()) {
            const QDir dir(QString::fromLocal8Bit(grabDir));
            window.grab().save(dir.filePath("live_fit_run.png"));
            logic.OnCommand(cmd::kLiveFitTrend);
            if (LiveFitTrendWindow* trend = window.liveFitTrend()) {
                trend->resize(760, 520);
                QApplication::processEvents();
                trend->grab().save(dir.filePath("live_fit_run_trend.png"));
            }
        }
        logic.OnCommand(ctl::kAcquisition);
        const std::uint64_t sent = lastSweep - firstSweep + 1;
        const int accumulated = logic.state().spectrum().scanCount;
        std::sort(stalls.begin(), stalls.end());
        const auto percentile = [&](double q) {
            return stalls.empty() ? 0.0
                                  : static_cast<double>(stalls[static_cast<std::size_t>(
                                        q * static_cast<double>(stalls.size() - 1))]) *
                                        1e-6;
        };
        const LiveFitTimings& t = logic.liveFit().timings();
        std::printf(
            "run: %d s at the instrument's pace, 1024 channels, region %d..%d (500 "
            "channels), DHO convolved with a 41-sample response, subdivision 5, every "
            "cycle\n",
            seconds, kRegionFirst, kRegionLast);
        std::printf(
            "sweeps sent from the first accumulated to the last: %llu, accumulated: %d, "
            "rejected: %d, bytes "
            "dropped on the line: %llu\n",
            static_cast<unsigned long long>(sent), accumulated, logic.runControl().rejectedFrames(),
            static_cast<unsigned long long>(simulator->bytesDropped()));
        std::printf("longest gap between accumulated frames: %.1f ms (sweep period 640 ms)\n",
                    static_cast<double>(worstFrameGapNs) * 1e-6);
        std::printf(
            "window thread stall (1 ms timer lateness): worst %.2f ms (%.1f s into the run), "
            "worst after the first 5 s %.2f ms, 99.9%% %.2f ms, median %.3f ms\n",
            static_cast<double>(worstStallNs) * 1e-6, static_cast<double>(worstStallAtNs) * 1e-9,
            static_cast<double>(worstSteadyNs) * 1e-6, percentile(0.999), percentile(0.5));
        std::printf("longest single event on the window thread: %.2f ms (event type %d to %s)\n",
                    static_cast<double>(app.longestNs) * 1e-6, app.longestType,
                    app.longestReceiver.c_str());
        std::printf(
            "live fit %s; fits shown: %d, skipped: %d; cycle to result shown: mean %.1f "
            "ms, worst %.1f ms; the live fit's longest turn on the window thread: %.2f "
            "ms\n",
            liveFit ? "on" : "off", logic.liveFit().fits(), logic.liveFit().skipped(),
            t.results ? t.totalDelayMs / t.results : 0.0, t.worstDelayMs, t.worstWindowMs);
        if (!logic.liveFit().history().empty()) {
            const auto& p = logic.liveFit().history().back();
            std::printf("last result: shift %.4f +- %.4f GHz, width %.4f +- %.4f GHz at cycle %u\n",
                        p.shift, p.shiftError, p.width, p.widthError, p.cycle);
        }
        std::printf("status: %s\n", logic.liveFit().panel().status.c_str());
        std::fflush(stdout);
        prompter.expect(CSpectrumwnd::kDiscardAndClose, PromptAnswer::Yes);
        QApplication::quit();
    });
    return app.exec();
}
