// The live fit's window side on fakes: frames handed to the state as the run control does,
// the fits on the real worker thread.
#include <cmath>

#include "analysis/fit_models.h"
#include "analysis_fixture.h"
#include "pump_events.h"
#include "window/analysis/live_fit_part.h"
#include "window/network/console_host.h"

namespace {

// The frequency span across channels 0 to 1023.
constexpr double kAmplitude = 60;  // GHz over 1023 steps
constexpr double kShift = 7.5;

class LiveFit : public AnalysisWindow {
protected:
    // The spectrum starts empty, since a zero mean gives zero counts. It is inside an acquisition
    // run so that frames are accumulated; the destructor ends the run as stopped.
    LiveFit() {
        setSpectrum(Synthetic(
            kAmplitude, [](double) { return 0.0; }, 1));
        w->state().runStarted(RunKind::Acquisition);
    }
    ~LiveFit() override { w->state().runEnded(RunEnd::Stopped); }

    std::uint16_t channelAt(double ghz) const {
        // 4 GHz maps to 512 + 68.2 → 580 and 11 GHz to 512 + 187.55 → 700.
        return static_cast<std::uint16_t>(std::lround(512 + ghz * 1023 / kAmplitude));
    }
    // One sweep of a line at `shift` with `peak` counts at its top over a background of 2.
    void sweep(double peak, double shift = kShift) {
        GatheredScan frame;
        frame.scan.SetChannels(1024);
        frame.scan.scanAmplitude = kAmplitude;
        for (std::uint16_t c = 0; c < 1024; ++c) {
            const double f = frame.scan.ChannelFrequency(c);
            // Dividing by the shape's value at its centre puts about peak counts above the
            // background of 2 at the line's top.
            const double shape = DhoShape(f, 1, shift, 0.3) / DhoShape(shift, 1, shift, 0.3);
            frame.scan.counts[c] = static_cast<std::uint32_t>(std::lround(2 + peak * shape));
        }
        w->state().frameAccumulated(frame);
    }
    // The options are queued as the fake dialog's answer, and the command switches the live fit
    // on.
    void turnOn(livefit::Options options) {
        view.liveFitChoices.push_back(options);
        w->OnCommand(cmd::kLiveFit);
        ASSERT_TRUE(w->liveFit().on());
    }
    // Returns false if the count of fits is not reached within the limit.
    bool waitForFits(int fits) {
        return pumpUntil([&] { return w->liveFit().fits() >= fits; }, 10000);
    }
    LiveFitPart& live() { return w->liveFit(); }
};

}  // namespace

TEST_F(LiveFit, RefitsFromThePreviousResultEveryNCyclesAndSkipsAFitStillRunning) {
    placeMarkers(channelAt(4), channelAt(11));
    // The second value is the number of cycles between fits, here 2: a fit falls due on cycles 2,
    // 4 and 6.
    turnOn({kModelDho, 2, 5, std::nullopt});
    EXPECT_EQ(view.livePanel.status, "Waiting for the first fit");
    sweep(100);
    EXPECT_FALSE(live().panel().cycle.empty());
    sweep(100);  // due: posted
    sweep(100);
    sweep(100);  // due again before the window ran the first result: skipped, not queued
    // Cycle 4 came due while the cycle-2 fit was still pending, so it was counted as skipped.
    EXPECT_EQ(live().skipped(), 1);
    ASSERT_TRUE(waitForFits(1));
    // With a predicate that is never true this just pumps events for a while, giving any wrongly
    // queued fit time to appear.
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(live().fits(), 1) << "the skipped fit never ran";
    EXPECT_EQ(live().history()[0].cycle, 2u);
    EXPECT_NEAR(live().history()[0].shift, kShift, 0.01);
    EXPECT_EQ(view.livePanel.status, "Fitted");
    EXPECT_EQ(view.livePanel.shift.rfind("Shift: 7.5", 0), 0u) << view.livePanel.shift;
    EXPECT_EQ(w->state().spectrum().scanCount, 4) << "every frame accumulated";

    sweep(100);
    sweep(100);
    ASSERT_TRUE(waitForFits(2));
    EXPECT_EQ(live().history()[1].cycle, 6u);
    // The cycle-6 fit sees three times the counts of the cycle-2 fit, so its shift error is
    // smaller.
    EXPECT_LT(live().history()[1].shiftError, live().history()[0].shiftError);
    EXPECT_NE(live().overlay(), nullptr) << "the curve over the spectrum";
    EXPECT_EQ(w->plot().inputs().extraSpectra.size(), 1u);

    // Markers moved: a fresh start over the new region, said with its result.
    placeMarkers(channelAt(5), channelAt(10));
    sweep(100);
    sweep(100);
    // The new markers take effect at the next due cycle, 8, and that fit covers the new region.
    EXPECT_EQ(live().status(), livefit::Status::MarkersMoved);
    ASSERT_TRUE(waitForFits(3));
    EXPECT_EQ(view.livePanel.status.rfind("Markers moved: fitting afresh over channels ", 0), 0u)
        << view.livePanel.status;
    EXPECT_EQ(live().history()[2].firstChannel, channelAt(5));

    // Off: nothing more is fitted, the curve goes, the menu item is unchecked.
    w->OnCommand(cmd::kLiveFit);
    // The second command switches the live fit off and unchecks the menu item.
    EXPECT_FALSE(w->menuState(cmd::kLiveFit).checked);
    EXPECT_FALSE(view.livePanel.shown);
    EXPECT_TRUE(w->plot().inputs().extraSpectra.empty());
    sweep(100);
    sweep(100);
    pumpUntil([] { return false; }, 100);
    EXPECT_EQ(live().fits(), 3);
}

// Each case starts the fit directly with every equal to its sweep count, so exactly one fit falls
// due on the last sweep. The case then waits for the status to leave Waiting. Markers from one
// case stay for the next, which is why the no-markers case comes first.
TEST_F(LiveFit, EachBadCaseShowsItsStatusAndTheRunGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int model;
        double peak;
        int sweeps;
        livefit::Status expected;
    };
    const Case cases[] = {
        {"no markers", [] {}, kModelDho, 100, 1, livefit::Status::NoMarkers},
        {"no scan amplitude",
         [this] {
             // The amplitude is zeroed after the markers are placed, so the markers exist but the
             // channels have no frequency axis.
             placeMarkers(channelAt(4), channelAt(11));
             editSpectrum(w->state(), [](CKavroSpectrum& s) { s.scanAmplitude = 0; });
         },
         kModelDho, 100, 1, livefit::Status::NoFrequencyAxis},
        {"convolved without a response", [this] { placeMarkers(channelAt(4), channelAt(11)); },
         kModelConvolvedDho, 100, 1, livefit::Status::NoResponse},
        {"too few counts", [this] { placeMarkers(channelAt(4), channelAt(11)); }, kModelDho, 3, 1,
         livefit::Status::TooFewCounts},
        {"no line in the region", [this] { placeMarkers(channelAt(-2), channelAt(0.3)); },
         kModelDho, 100, 8, livefit::Status::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        live().start({c.model, c.sweeps, 5, std::nullopt});
        for (int k = 0; k < c.sweeps; ++k) {
            sweep(c.peak);
        }
        pumpUntil([&] { return live().status() != livefit::Status::Waiting; }, 10000);
        pumpUntil([] { return false; }, 50);
        EXPECT_EQ(live().status(), c.expected);
        EXPECT_EQ(view.livePanel.status.rfind(livefit::StatusText(c.expected), 0), 0u)
            << view.livePanel.status;
        EXPECT_TRUE(view.livePanel.statusIsProblem);
        EXPECT_TRUE(w->state().acquiring()) << "the run goes on";
        // Stops the fit and restores an empty spectrum before the next case.
        live().stop();
        setSpectrum(Synthetic(
            kAmplitude, [](double) { return 0.0; }, 1));
    }
}

TEST_F(LiveFit, TheDialogRefusesTheConvolvedModelWithoutAResponseAndAsksAgain) {
    view.liveFitChoices.push_back({kModelConvolvedDho, 5, 5, std::nullopt});
    view.liveFitChoices.push_back({kModelDho, 1000, 5, 0.01});
    // The refusal is shown under the caption "Live fit", then the dialog is asked again and takes
    // the second queued choice.
    prompter.expect(*livefit::OptionsRefusal({kModelConvolvedDho, 5, 5, std::nullopt}, false),
                    PromptAnswer::Ok, "Live fit");
    w->OnCommand(cmd::kLiveFit);
    EXPECT_FALSE(view.liveFitResponseLoaded);
    ASSERT_TRUE(live().on());
    EXPECT_EQ(live().options().every, 1000);
    ASSERT_TRUE(live().options().targetShiftError);
    // The console host sees the same options as the live fit part.
    EXPECT_EQ(w->consoleHost().liveFit()->options.every, 1000);
}

TEST_F(LiveFit, ChannelCountChangeAndANewSpectrumStartAfresh) {
    placeMarkers(channelAt(4), channelAt(11));
    turnOn({kModelDho, 1, 5, std::nullopt});
    sweep(100);
    ASSERT_TRUE(waitForFits(1));
    // With a fit done, the trend window can be shown and holds one point.
    EXPECT_TRUE(w->menuState(cmd::kLiveFitTrend).enabled);
    w->OnCommand(cmd::kLiveFitTrend);
    EXPECT_EQ(view.trendsShown, 1);
    EXPECT_EQ(view.trend.size(), 1u);

    sweep(100);  // a fit in flight when the controller switches: its result is dropped
    // Switching to 512 channels clears the history and trend. It also drops the result of the fit
    // posted by the sweep above, so fits stays 0.
    w->state().followControllerChannels(512);
    EXPECT_EQ(view.livePanel.status, "Channel count changed: fitting afresh on 512 channels");
    EXPECT_TRUE(live().history().empty()) << "the history described the other spectrum";
    EXPECT_TRUE(view.trend.empty());
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(live().fits(), 0);
}

TEST_F(LiveFit, HistoryIsWrittenBesideASavedSpectrumAndAFailureSaysSo) {
    placeMarkers(channelAt(4), channelAt(11));
    turnOn({kModelDho, 1, 5, std::nullopt});
    sweep(100);
    sweep(100);
    ASSERT_TRUE(waitForFits(1));
    // Saving a spectrum writes the history beside it, with the extension replaced by .livefit.csv.
    w->state().saved({"run1.DAT", file("run1.DAT")});
    const std::string csv = readAll(file("run1.livefit.csv"));
    EXPECT_EQ(csv.rfind(std::string(livefit::kCsvHeader) + "\n", 0), 0u);
    EXPECT_NE(csv.find(",dho\n"), std::string::npos);

    // The folder does not exist, so the history cannot be written and the prompt names the CSV
    // path.
    const std::string blocked = file("missing-folder/run2.DAT");
    prompter.expectStartingWith(
        "The live-fit history could not be written to " + file("missing-folder/run2.livefit.csv"),
        PromptAnswer::Ok);
    w->state().saved({"run2.DAT", blocked});
}

TEST(LiveFitTexts, PanelAndFileNames) {
    livefit::Point p;
    p.cycle = 120;
    p.seconds = 61.4;
    p.shift = 5.01234;
    p.shiftError = 0.00312;
    p.width = 0.25;
    p.widthError = 0.01;
    const auto t = livefit::Panel(livefit::Status::Fitted, "", p, 24, 3);
    // Values are shown to four decimals with a UTF-8 plus-minus sign, and the 61.4 seconds show as
    // 61.
    EXPECT_EQ(t.shift, "Shift: 5.0123 \xC2\xB1 0.0031 GHz");
    EXPECT_EQ(t.width, "Width: 0.2500 \xC2\xB1 0.0100 GHz");
    EXPECT_EQ(t.cycle, "Cycle 120 (61 s), 24 fits, 3 skipped");
    EXPECT_FALSE(t.statusIsProblem);
    EXPECT_EQ(livefit::Panel(livefit::Status::Failed, "why", std::nullopt, 0, 0).status,
              "Fit failed: why");
    // Only the last extension is replaced, dots in folder names are kept, the suffix is added when
    // there is no extension, and backslash paths work too.
    EXPECT_EQ(livefit::HistoryPathFor("/data/run.1/spec.DAT"), "/data/run.1/spec.livefit.csv");
    EXPECT_EQ(livefit::HistoryPathFor("/data/run.1/spec"), "/data/run.1/spec.livefit.csv");
    EXPECT_EQ(livefit::HistoryPathFor("C:\\data\\a.dat"), "C:\\data\\a.livefit.csv");
    // OptionsRefusal gives a message for every = 0, every = 1001 and a target error of 0. With the
    // second argument true, the convolved model is accepted.
    EXPECT_TRUE(livefit::OptionsRefusal({kModelDho, 0, 5, std::nullopt}, true));
    EXPECT_TRUE(livefit::OptionsRefusal({kModelDho, 1001, 5, std::nullopt}, true));
    EXPECT_TRUE(livefit::OptionsRefusal({kModelDho, 10, 5, 0.0}, true));
    EXPECT_FALSE(livefit::OptionsRefusal({kModelConvolvedDho, 10, 5, 0.01}, true));
}
