// The live fit end to end: the simulated controller on a pty drives a line whose shift drifts,
// the window accumulates and fits it on the worker while the run goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <fstream>
#include <sstream>

#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "frame_generator.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "simulator_on_pty.h"
#include "simulator_options.h"
#include "window/acquisition/run_control.h"
#include "window/analysis/live_fit_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

namespace {

int argc = 1;
char arg0[] = "live_fit_test";
char* argv[] = {arg0, nullptr};
QCoreApplication& app() {
    static QCoreApplication instance(argc, argv);
    return instance;
}

constexpr double kSweepPeriod = 0.512 + 0.128;  // instrument seconds from sweep to sweep

struct LiveStation {
    explicit LiveStation(const std::string& simulatorText) {
        app();
        std::string error;
        options = *parseSimulatorOptions(splitOptionString(simulatorText), &error);
        sim = startSimulatorOnPty(simulatorText, &error);
        EXPECT_TRUE(sim) << error;
        setup.SetFailsafeDefaults();
        WindowContext context;
        context.portOverride = sim ? sim->devicePath() : std::string();
        window = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, context);
        window->OnInitDialog();
        QCoreApplication::sendPostedEvents();
        view.setControlText(ctl::kCycles, "0");
        view.setControlText(ctl::kMirrorSpacing, "6");
        // The station's axis as the simulator's scan: 0 GHz at the middle channel.
        editSpectrum(window->state(),
                     [&](CKavroSpectrum& s) { s.scanAmplitude = ScanAmplitudeGHz(options); });
        // The simulator sweeps from its start on: which of its sweeps each cycle was. Its count
        // moves once a sweep's pacing ends, after the station already has that sweep.
        window->state().onFrameAccumulated(
            [this](const GatheredScan&) { sweepOfCycle.push_back(sim->framesSent() + 1); });
    }
    ~LiveStation() {
        window.reset();
        QCoreApplication::sendPostedEvents();
    }

    std::uint16_t channelAt(double ghz) const {
        return static_cast<std::uint16_t>(
            std::lround(512 + ghz * 1023 / ScanAmplitudeGHz(options)));
    }
    void placeMarkers(double fromGHz, double toGHz) {
        window->plot().resize(2200, 300);
        view.setControlChecked(ctl::kMark1, true);
        view.setControlChecked(ctl::kMark2, true);
        window->OnCommand(ctl::kMark1);
        place(0, channelAt(fromGHz));
        place(1, channelAt(toGHz));
    }
    void place(int marker, std::uint16_t channel) {
        for (int x = 0; x < window->plot().width(); ++x) {
            window->plot().click(marker, x, 100);
            const OperatingFlags f = window->flags();
            if ((marker == 0 ? f.marker1Channel : f.marker2Channel) == channel) {
                return;
            }
        }
        FAIL() << "no click reaches channel " << channel;
    }

    SimulatorOptions options;
    std::unique_ptr<SimulatorOnPty> sim;
    MemoryProfileStore store;
    QTemporaryDir folder;
    CRegistersetup setup{store, {folder.path().toStdString(), "/tmp/backup", "Kavro ver. 1.2"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> window;
    std::vector<std::uint64_t> sweepOfCycle;
};

// What a fit of the accumulated spectrum sees: the drift averaged over the sweeps so far.
double meanShiftOverCycles(const LiveStation& st, std::uint32_t cycles) {
    double sum = 0;
    for (std::uint32_t k = 0; k < cycles; ++k) {
        sum += DriftShiftAt(st.options, static_cast<double>(st.sweepOfCycle[k] - 1) * kSweepPeriod);
    }
    return sum / cycles;
}

}  // namespace

TEST(LiveFit, TrendFollowsTheDriftingLineWithinItsErrorsAndTheHistoryIsSavedBesideTheSpectrum) {
    // 5 -> 6.5 GHz over 240 instrument seconds, 375 sweeps: the run watches the rising half.
    LiveStation st("--time-scale 8 --channels 1024 --intensity 60 --lines 5:0.3 --drift 5:6.5:480");
    // A loaded machine hands the window a sweep a little after the simulator counted the next
    // ones, which the count read at accumulation cannot see: a few sweeps' drift of slack.
    const double slack = 4 * 1.5 / (240 / kSweepPeriod);
    st.placeMarkers(3.5, 8.0);
    st.view.liveFitChoices.push_back({1, 4, 5, std::nullopt});
    st.window->OnCommand(cmd::kLiveFit);
    ASSERT_TRUE(st.window->liveFit().on());
    EXPECT_TRUE(st.window->menuState(cmd::kLiveFit).checked);
    EXPECT_TRUE(st.view.livePanel.shown);

    st.view.setControlText(ctl::kCycles, "60");
    st.window->OnCommand(ctl::kAcquisition);
    ASSERT_TRUE(pumpUntil([&] { return !st.window->state().acquiring(); }, 60000));
    ASSERT_TRUE(pumpUntil([&] { return st.window->liveFit().history().size() >= 10; }));

    const auto& history = st.window->liveFit().history();
    EXPECT_EQ(st.window->state().spectrum().scanCount, 60) << "every frame accumulated";
    for (const livefit::Point& p : history) {
        const double expected = meanShiftOverCycles(st, p.cycle);
        EXPECT_NEAR(p.shift, expected, 3 * p.shiftError + slack) << "cycle " << p.cycle;
        EXPECT_GT(p.shiftError, 0);
        EXPECT_LT(p.shiftError, 0.1);
    }
    const double programmedRise = meanShiftOverCycles(st, history.back().cycle) -
                                  meanShiftOverCycles(st, history.front().cycle);
    EXPECT_GT(programmedRise, 0.07);
    EXPECT_NEAR(history.back().shift - history.front().shift, programmedRise,
                3 * std::hypot(history.back().shiftError, history.front().shiftError) + slack)
        << "the trend rises with the line";
    EXPECT_EQ(st.view.trend.size(), history.size());
    EXPECT_NE(st.view.livePanel.shift.find("GHz"), std::string::npos);
    EXPECT_EQ(st.view.livePanel.status, "Fitted");

    // Saving the run's spectrum writes the history beside it.
    const std::string path = st.folder.filePath("drift.DAT").toStdString();
    st.dialogs.answer(path);
    st.window->OnCommand(cmd::kSaveAs);
    std::ifstream csv(st.folder.filePath("drift.livefit.csv").toStdString());
    ASSERT_TRUE(csv.good());
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, livefit::kCsvHeader);
    std::size_t rows = 0;
    while (std::getline(csv, line)) {
        std::stringstream fields(line);
        std::string cycle, seconds, shift;
        std::getline(fields, cycle, ',');
        std::getline(fields, seconds, ',');
        std::getline(fields, shift, ',');
        EXPECT_EQ(std::stoul(cycle), history[rows].cycle);
        EXPECT_NEAR(std::stod(shift), history[rows].shift, 1e-6);
        ++rows;
    }
    EXPECT_EQ(rows, history.size());
}

TEST(LiveFit, TargetOnTheShiftErrorStopsTheRunAsTheStopButtonDoes) {
    LiveStation st("--time-scale 8 --channels 1024 --intensity 60 --lines 5:0.3");
    st.placeMarkers(3.5, 7.0);
    st.view.liveFitChoices.push_back({1, 2, 5, 0.003});
    st.window->OnCommand(cmd::kLiveFit);
    st.window->OnCommand(ctl::kAcquisition);  // no cycle limit: only the target ends it
    ASSERT_TRUE(pumpUntil([&] { return !st.window->state().acquiring(); }, 60000));

    EXPECT_EQ(st.window->liveFit().status(), livefit::Status::TargetReached);
    ASSERT_FALSE(st.window->liveFit().history().empty());
    EXPECT_LT(st.window->liveFit().history().back().shiftError, 0.003);
    EXPECT_GE(st.window->liveFit().history().front().shiftError, 0.003)
        << "the first fits were not yet good enough";
    EXPECT_EQ(st.view.controlText(ctl::kAcquisition), "Resume acquisition");
    EXPECT_EQ(st.view.livePanel.status.rfind("Target reached: shift error", 0), 0u);
    EXPECT_NEAR(st.window->liveFit().history().back().shift, 5.0, 0.05);

    // The operator resumes: the target is met already and does not stop the run again.
    const int fits = st.window->liveFit().fits();
    st.window->OnCommand(ctl::kAcquisition);
    ASSERT_TRUE(pumpUntil([&] { return st.window->liveFit().fits() >= fits + 3; }));
    EXPECT_TRUE(st.window->state().acquiring());
    st.window->OnCommand(ctl::kAcquisition);
}
