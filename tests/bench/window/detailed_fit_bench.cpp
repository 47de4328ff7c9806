// A convolved detailed fit as the operator runs it: the real main window and the detailed fit
// window, n = 1024 points, a response of N = 500 samples, channel subdivision 5.
//
//   QT_QPA_PLATFORM=offscreen detailed_fit_bench [runs=10]
//
// For each run prints the time from FIT to the results shown in the window (fit, messages and
// the windows' updates) and the longest time the window thread went without serving its event
// loop meanwhile, measured by a 1 ms timer on that thread. Then the worst of each.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "analysis/fit_models.h"
#include "core/file_dialogs.h"
#include "core/profile_store.h"
#include "shell/register_setup.h"
#include "ui/main_window.h"
#include "window/analysis/detailed_fit_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// Runs a convolved detailed fit through the real main window and times each run. Spectrum builds
// Poisson-noised data, Replace hands it to the window as an edit, PlaceMarker moves a marker by
// clicking and then stepping, and ProcessUntil pumps the event loop until a condition holds or
// time runs out. The order matters: the response is selected while the elastic spectrum is shown
// with the markers on channels 262 and 761, and only then is the inelastic spectrum loaded and the
// markers widened to the whole range. Each run resets the parameters, starts FIT, and measures the
// time until the fit button is enabled again and the largest gap between 1 ms timer ticks.
constexpr int kChannels = 1024;
constexpr double kScan = 30.0;
// Inclusive, so 761 - 262 + 1 = 500 channels.
constexpr int kResponseFirst = 262;  // 500 samples around 0 GHz
constexpr int kResponseLast = 761;

// Every box answered with its affirmative button; the texts are printed.
class AnsweringPrompter final : public Prompter {
public:
    PromptAnswer ask(const std::string& text, const std::string&, PromptButtons buttons, PromptIcon,
                     PromptDefault) override {
        // Only boxes other than Yes/No print their text; Yes/No boxes get Yes and every other box
        // gets Ok.
        if (buttons != PromptButtons::YesNo) {
            std::printf("message: %s\n", text.c_str());
        }
        return buttons == PromptButtons::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
};

// Every dialog reports a cancel, so nothing is read or written and no colour changes.
class NoFileDialogs final : public FileDialogs {
public:
    std::optional<std::string> openFile(const std::string&, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFile(const std::string&, const std::string&, const std::string&,
                                        const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseDirectory(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<int> chooseColour(int) override { return std::nullopt; }
};

CKavroSpectrum Spectrum(bool elastic) {
    CKavroSpectrum s;
    s.SetChannels(kChannels);
    s.scanAmplitude = kScan;
    // A fixed seed gives the same noise on every call, so runs can be compared.
    std::mt19937 random(11);
    for (int c = 0; c < kChannels; ++c) {
        const double x = s.ChannelFrequency(static_cast<std::uint16_t>(c));
        // Elastic: a Gaussian 0.15 GHz wide and 20000 counts high on a background of 5; otherwise
        // a background of 100 plus DhoShape. Each channel's count is drawn from a Poisson
        // distribution with that mean.
        const double mean = elastic ? 5 + 20000 * std::exp(-0.5 * x * x / (0.15 * 0.15))
                                    : 100 + DhoShape(x, 3000, 5.0, 0.3);
        std::poisson_distribution<int> counts(mean);
        s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts(random));
    }
    return s;
}

void Replace(CSpectrumwnd& w, const CKavroSpectrum& s) {
    w.state().edited(s);
}

void PlaceMarker(CSpectrumwnd& w, MainWindow& view, int marker, int channel) {
    // The marker's button is checked and its command sent before the plot is clicked.
    const int button = marker == 0 ? ctl::kMark1 : ctl::kMark2;
    view.setControlChecked(button, true);
    w.OnCommand(button);
    PlotPart& plot = w.plot();
    plot.click(marker, plot.geometry().x(static_cast<std::uint32_t>(channel)), 50);
    const int back = marker == 0 ? cmd::kMarker1Back : cmd::kMarker2Back;
    const int forward = marker == 0 ? cmd::kMarker1Forward : cmd::kMarker2Forward;
    // A click lands on a pixel, which may map to a neighbouring channel, so up to 40 back or
    // forward commands step the marker towards the target; after 40 it stays wherever it is.
    for (int i = 0; i < 40 && plot.markers().marker(marker).channel != channel; ++i) {
        w.OnCommand(plot.markers().marker(marker).channel < channel ? forward : back);
    }
}

template <typename Condition>
bool ProcessUntil(Condition done, int milliseconds = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Gives up with false once the limit has passed with the condition still false; each pass
        // waits at most 5 ms for events.
        if (clock.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A missing argument gives 10 runs; 0, a negative or a non-numeric argument gives 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir base;
    MemoryProfileStore store;
    CRegistersetup setup(store, ProgramDirectories{base.path().toStdString(), "", "Kavro"});
    setup.SetFailsafeDefaults();
    setup.values().show_splashscreen = 0;
    AnsweringPrompter prompter;
    NoFileDialogs dialogs;
    MainWindow window;
    CSpectrumwnd logic(setup, prompter, dialogs, window, WindowContext{});
    window.attach(&logic);
    window.resize(1000, 700);
    window.show();
    logic.OnInitDialog();
    QCoreApplication::processEvents();

    Replace(logic, Spectrum(true));
    PlaceMarker(logic, window, 0, kResponseFirst);
    PlaceMarker(logic, window, 1, kResponseLast);
    logic.OnCommand(cmd::kSelectResponse);
    std::printf("response: %d samples\n", logic.response().commands().Response().GetCount());
    Replace(logic, Spectrum(false));
    PlaceMarker(logic, window, 0, 0);
    PlaceMarker(logic, window, 1, kChannels - 1);

    logic.OnCommand(cmd::kDetailedFit);
    DetailedFitPart& part = logic.detailedFit();
    // The detailed fit window appears only after events are processed; the default wait is 60 s.
    if (!ProcessUntil([&] { return part.window() != nullptr; })) {
        std::printf("the detailed fit window did not open\n");
        return 1;
    }
    CDetailed_fit& fit = *part.window();
    fit.ClickConvolution(true);
    fit.TypeSubdivision("5");

    // The window thread's heartbeat: the longest gap between two ticks is its longest stall.
    QElapsedTimer heartbeat;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = heartbeat.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    double worstTotal = 0, worstStall = 0;
    for (int run = 1; run <= runs; ++run) {
        // Each run starts from the guesses: free parameters at 0 are guessed again.
        for (FitParameter p : kFitParameters) {
            fit.TypeParameter(p, "0");
            fit.ClickFixed(p, false);
        }
        ProcessUntil([] { return true; }, 0);
        // Pending events from the typing above are handled before the clocks start, so they are
        // not counted in the run.
        QCoreApplication::processEvents();
        heartbeat.start();
        lastTick = 0;
        longestGap = 0;
        ticker.start();
        QElapsedTimer total;
        total.start();
        fit.Fit();
        // The fit button being enabled again marks the end of the fit and its window updates.
        if (!ProcessUntil([&] { return fit.fitEnabled(); })) {
            std::printf("run %d did not finish\n", run);
            return 1;
        }
        const double seconds = total.nsecsElapsed() * 1e-9;
        ticker.stop();
        // The time since the last tick is also taken, so a stall at the very end, after which no
        // tick came, still counts; nanoseconds times 1e-6 gives milliseconds.
        const double stall = std::max(longestGap, heartbeat.nsecsElapsed() - lastTick) * 1e-6;
        const auto& result = logic.state().lastFit();
        // Without a result, model 0, cycles -1 and zero frequencies are printed.
        std::printf(
            "run %2d: fit with window updates %.3f s, longest window-thread stall "
            "%.1f ms, model %d, %d cycles, nu0 %.4f GHz, hwhm %.4f GHz%s\n",
            run, seconds, stall, result ? result->model : 0, result ? result->iterations : -1,
            result ? result->values[2] : 0.0, result ? result->values[3] : 0.0,
            fit.failureText().empty() ? "" : (" (" + fit.failureText() + ")").c_str());
        worstTotal = std::max(worstTotal, seconds);
        worstStall = std::max(worstStall, stall);
    }
    std::printf(
        "worst of %d runs: whole fit %.3f s (target < 0.25 s), longest stall %.1f ms "
        "(target < 50 ms)\n",
        runs, worstTotal, worstStall);
    fit.Close();
    // Waits until the fit window has closed before the main window is detached.
    ProcessUntil([&] { return !part.isOpen(); });
    // Locals are destroyed in reverse order, so logic goes before window; the window stops
    // referring to it first.
    window.attach(nullptr);
    return 0;
}
