#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <functional>

#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "simulator_on_pty.h"
#include "window/acquisition/linearity.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

int argc = 1;
char arg0[] = "linearity_window_test";
char* argv[] = {arg0, nullptr};

// Where the simulator puts FP1's dips: channel i scans x = i + a i² / n, and the dips sit at
// x = (0.3 + k) n / 4.3.
std::vector<double> expectedDeviations(double a, double n) {
    std::vector<double> dips;
    for (int k = 0;; ++k) {
        const double x = (0.3 + k) * n / 4.3;
        const double i = a == 0 ? x : (-1 + std::sqrt(1 + 4 * a * x / n)) * n / (2 * a);
        if (i >= n - 3) {
            break;
        }
        dips.push_back(i);
    }
    const double mean = (dips.back() - dips.front()) / static_cast<double>(dips.size() - 1);
    std::vector<double> deviations;
    for (std::size_t k = 0; k + 1 < dips.size(); ++k) {
        deviations.push_back((dips[k + 1] - dips[k]) / mean - 1);
    }
    return deviations;
}

}  // namespace

TEST(LinearityWindow, ReportsTheNonLinearityOfTheSimulatedScan) {
    QCoreApplication app(argc, argv);
    for (const double a : {0.0, 0.04}) {
        std::string error;
        auto sim = startSimulatorOnPty(
            "--time-scale 8 --alignment --channels 1024 --nonlinearity " + std::to_string(a),
            &error);
        ASSERT_TRUE(sim) << error;
        MemoryProfileStore store;
        CRegistersetup setup{store, {"/tmp", "/tmp/backup", "Kavro"}};
        setup.SetFailsafeDefaults();
        ScriptedPrompter prompter;
        FakeFileDialogs dialogs;
        FakeSpectrumView view;
        WindowContext context;
        context.portOverride = sim->devicePath();
        CSpectrumwnd window(setup, prompter, dialogs, view, context);
        window.OnInitDialog();
        view.setControlText(ctl::kMirrorSpacing, "6");
        window.OnCommand(ctl::kObserve);
        ASSERT_TRUE(pumpUntil([&] { return window.state().lastScan() != nullptr; }));
        EXPECT_TRUE(window.menuState(cmd::kLinearity).enabled) << "observing in alignment mode";

        window.OnCommand(cmd::kLinearity);
        CLinearityAnalysisWindow* results = window.linearity().results();
        ASSERT_TRUE(results);
        // Photon noise moves a dip by a channel or so, and now and then splits one at its
        // edge: the frames that show every dip, averaged, must give the scan's own deviations.
        const std::vector<double> expected = expectedDeviations(a, 1024);
        std::vector<double> sum(expected.size());
        int complete = 0;
        results->changed = [&] {
            if (results->deviations().size() == expected.size()) {
                EXPECT_EQ(results->peaksText(), std::to_string(expected.size() + 1));
                for (std::size_t k = 0; k < expected.size(); ++k) {
                    sum[k] += results->deviations()[k];
                }
                ++complete;
            }
        };
        ASSERT_TRUE(pumpUntil([&] { return complete >= 10; })) << "a = " << a;
        for (std::size_t k = 0; k < expected.size(); ++k) {
            // The refinement's window of whole channels around the lowest one leaves up to half
            // a channel of its own in each position: 0.4 % of a 238-channel spacing.
            EXPECT_NEAR(sum[k] / complete, expected[k], 0.006) << "a = " << a << ", " << k;
        }
        if (a > 0) {
            // The scan runs faster towards its end: the spacing shrinks by well over 1 %.
            EXPECT_LT((sum.back() - sum.front()) / complete, -0.02);
        }
        // 4.3 orders of half a wavelength over the scan, read off the last frame alone: photon
        // noise moving its outer dips by a channel shifts it by about 0.4 %.
        EXPECT_NEAR(results->calibration(), 532.0 / 2 * 4.3, a == 0 ? 8 : 60);

        results->OnClose();
        ASSERT_TRUE(pumpUntil([&] { return !window.linearity().running(); }));
        window.OnCommand(ctl::kObserve);
    }
}
