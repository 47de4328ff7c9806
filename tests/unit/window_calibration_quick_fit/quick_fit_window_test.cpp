/*
 * Tests the quick fit on a noiseless DHO doublet. It covers the fit between the markers and the
 * result window, which the fake view exposes as quickFitShown. It also covers the fitted curve
 * drawn over the spectrum as one extra spectrum, rows appended to GRAPH.TXT under one header, and
 * refusals of regions with no line. Closing the window and Fit another both work through posted
 * messages, so tests call deliver before checking what follows from them.
 */
#include "analysis/fit_models.h"
#include "analysis_fixture.h"
#include "window/analysis/append_confirmation.h"

namespace {

constexpr double kAmplitude = 50.0;

// A DHO doublet at 7.5 GHz on a baseline of 40, noiseless.
CKavroSpectrum Doublet() {
    // 50 GHz over 1023 steps; rounding the noiseless model gives whole counts on a baseline of 40.
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = kAmplitude;
    for (std::uint16_t c = 0; c < 1024; ++c) {
        s.counts[c] = static_cast<std::uint32_t>(
            std::lround(40 + DhoShape(s.ChannelFrequency(c), 20000, 7.5, 0.4)));
    }
    return s;
}

class QuickFitWindow : public AnalysisWindow {
protected:
    QuickFitWindow() { setSpectrum(Doublet()); }

    // Places the markers, runs the command and returns the result window the fake view received.
    CQuickfit& fit(std::uint16_t from, std::uint16_t to) {
        placeMarkers(from, to);
        w->OnCommand(cmd::kQuickFit);
        EXPECT_NE(view.quickFitShown, nullptr);
        return *view.quickFitShown;
    }
    // The first extra spectrum the plot is asked to draw, or null when none is drawn.
    const CKavroSpectrum* drawnOverlay() const {
        const PlotInputs in = w->plot().inputs();
        return in.extraSpectra.empty() ? nullptr : in.extraSpectra[0].spectrum;
    }
};

}  // namespace

TEST_F(QuickFitWindow, ShowsTheResultsAndDrawsTheCurveOverTheSpectrum) {
    EXPECT_FALSE(w->menuState(cmd::kQuickFit).enabled) << "no markers";
    EXPECT_FALSE(w->state().lastFit().has_value());
    CQuickfit& r = fit(620, 800);
    EXPECT_TRUE(r.isOpen());
    ASSERT_TRUE(w->state().lastFit().has_value()) << "what the console reports";
    EXPECT_EQ(w->state().lastFit()->source, FitResult::Source::Quick);
    EXPECT_NEAR(w->state().lastFit()->values[2], 7.5, 1e-3);
    // Markers at 620 and 800 enclose 181 channels, both ends included.
    EXPECT_EQ(w->state().lastFit()->points, 181);
    EXPECT_EQ(r.texts().cycles.substr(0, 10), "Performed ");
    EXPECT_NE(r.texts().cycles.find(" cycles on 181 channels"), std::string::npos);
    EXPECT_EQ(r.texts().parameters.substr(0, 20), "  Center:      7.5  ");
    EXPECT_TRUE(r.addEnabled());

    const CKavroSpectrum* overlay = drawnOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(w->plot().inputs().mode, PlotMode::ExtraSpectra);
    const CKavroSpectrum& spectrum = w->state().spectrum();
    // On noiseless data the curve stays within one count of the spectrum. Outside the region the
    // overlay simply repeats the spectrum.
    for (std::uint16_t c : {620, 650, 664, 700, 800}) {
        EXPECT_NEAR(overlay->counts[c], spectrum.counts[c], 1.0) << c;
    }
    EXPECT_EQ(overlay->counts[500], spectrum.counts[500]) << "outside the region: the spectrum";

    r.Close();
    EXPECT_FALSE(r.isOpen());
    EXPECT_NE(drawnOverlay(), nullptr) << "the closed message is posted";
    deliver();
    EXPECT_EQ(drawnOverlay(), nullptr);
    // The quick fit part keeps its curve after the window closes; the plot drops it only once the
    // posted close message has run.
    EXPECT_TRUE(w->quickFit().overlay() != nullptr) << "kept until the next quick fit";
}

TEST_F(QuickFitWindow, FitAnotherRefitsTheMovedMarkersInOneWindow) {
    CQuickfit& r = fit(620, 800);
    const CKavroSpectrum* first = w->quickFit().overlay();
    placeMarkers(600, 700);
    // Fit another closes the window and posts the refit; after deliver the same window object is
    // open again on 600 to 700, that is 101 channels.
    r.FitAnother();
    EXPECT_FALSE(r.isOpen());
    deliver();
    EXPECT_TRUE(r.isOpen());
    EXPECT_EQ(view.quickFitWindows, 2);
    EXPECT_NE(r.texts().cycles.find(" on 101 channels"), std::string::npos);
    ASSERT_NE(drawnOverlay(), nullptr);
    EXPECT_EQ(w->plot().inputs().extraSpectra.size(), 1u) << "one overlay, the second";
    EXPECT_NE(w->quickFit().overlay(), first);

    // Another fit from the menu while the window is open refreshes that window.
    int refreshed = 0;
    // A fit from the menu while the window is open refreshes that window through changed instead
    // of opening a third one.
    r.changed = [&] { ++refreshed; };
    w->OnCommand(cmd::kQuickFit);
    EXPECT_EQ(view.quickFitWindows, 2);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(QuickFitWindow, AnotherSpectrumClosesTheResultsAndTheirCurve) {
    CQuickfit& r = fit(620, 800);
    // Deleting the spectrum closes the results at once; the curve leaves the plot after the posted
    // message runs.
    w->OnCommand(ctl::kDelete);
    EXPECT_FALSE(r.isOpen());
    deliver();
    EXPECT_TRUE(w->plot().inputs().extraSpectra.empty());
}

TEST_F(QuickFitWindow, AddToGraphAppendsRowsUnderOneHeader) {
    CQuickfit& r = fit(620, 800);
    int proposals = 0;
    std::string typed = "10";
    // The proposal is "0" because the file name holds no number; the typed value replaces it.
    view.onConfirmAppend = [&](CAppend& dialog) {
        ++proposals;
        EXPECT_EQ(dialog.text(), "0") << "no number in the file name";
        dialog.setText(typed);
        return dialog.accept([](const char*) { ADD_FAILURE() << "refused"; });
    };
    prompter.expect("Data saved with parameter=10", PromptAnswer::Ok, "INFO");
    r.AddToGraph();
    EXPECT_FALSE(r.addEnabled());
    const std::string row = r.texts().graphRow;  // "  %6G ... \n"
    // %6G of 10 is "    10". It is followed by graphRow without its newline and then CR LF, all
    // under a header written once.
    std::string expected =
        "PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    Baseline     Baseerr  "
        "\r\n    10" +
        row.substr(0, row.size() - 1) + "\r\n";
    EXPECT_EQ(readAll(graphPath()), expected);

    // The second row, with 20, goes under the same header; adding is enabled again for the refit.
    r.FitAnother();
    deliver();
    typed = "20";
    prompter.expect("Data saved with parameter=20", PromptAnswer::Ok, "INFO");
    r.AddToGraph();
    expected += "    20" + r.texts().graphRow.substr(0, r.texts().graphRow.size() - 1) + "\r\n";
    EXPECT_EQ(readAll(graphPath()), expected);
    EXPECT_EQ(proposals, 2);
}

TEST_F(QuickFitWindow, AnUnwritableGraphFileStaysAsItWas) {
    CQuickfit& r = fit(620, 800);
    ASSERT_TRUE(QDir(folder.path()).mkdir("GRAPH.TXT"));  // a folder where the file would go
    view.onConfirmAppend = [](CAppend&) { return true; };
    prompter.expectStartingWith("The fit results could not be added to GRAPH.TXT:\n",
                                PromptAnswer::Ok);
    r.AddToGraph();
    // A failed write leaves Add enabled and the folder named GRAPH.TXT untouched.
    EXPECT_TRUE(r.addEnabled()) << "the operator may try again";
    EXPECT_TRUE(QFileInfo(QString::fromStdString(graphPath())).isDir());

    // With no callback the confirmation counts as cancelled, and Add stays enabled.
    view.onConfirmAppend = nullptr;  // Cancel
    r.AddToGraph();
    EXPECT_TRUE(r.addEnabled());
}

TEST_F(QuickFitWindow, BadRegionsAreRefusedAndChangeNothing) {
    CKavroSpectrum s = Doublet();
    // Channels 100 to 199 are zeroed except 150, so any region inside them has a single channel
    // with counts.
    std::fill(s.counts.begin() + 100, s.counts.begin() + 200, 0u);
    s.counts[150] = 1;
    setSpectrum(s);
    struct Case {
        std::uint16_t from, to;
        const char* message;
    };
    // Both low regions have one counted channel. The fitter itself refuses the three channels 700
    // to 702. No case marks the state modified.
    const Case cases[] = {
        {110, 190,
         "The channels between the markers hold counts in fewer than two channels: there is no "
         "line to fit.\nMove the markers over a line and retry."},
        {120, 140,
         "The channels between the markers hold counts in fewer than two channels: there is no "
         "line to fit.\nMove the markers over a line and retry."},
        {700, 702, "GFIT ERROR:\nToo many or too few points for analysis (MAIN #1)"},
    };
    for (const Case& c : cases) {
        placeMarkers(c.from, c.to);
        prompter.expect(c.message, PromptAnswer::Ok, "Error during FIT");
        w->OnCommand(cmd::kQuickFit);
        EXPECT_EQ(view.quickFitShown, nullptr) << c.from;
        EXPECT_EQ(w->quickFit().overlay(), nullptr) << c.from;
        EXPECT_FALSE(w->state().modified());
    }
    // A zero scan amplitude is refused with kNoScanAmplitude even over the line.
    s.scanAmplitude = 0;
    setSpectrum(s);
    placeMarkers(620, 800);
    prompter.expect(quickfit::kNoScanAmplitude, PromptAnswer::Ok, "Error during FIT");
    w->OnCommand(cmd::kQuickFit);
    EXPECT_EQ(view.quickFitShown, nullptr);
}

TEST_F(QuickFitWindow, NoLineInsideTheRegionIsAnErrorNotAResult) {
    // A falling tail with no peak: the centre lands outside the region.
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = kAmplitude;
    for (std::uint16_t c = 0; c < 1024; ++c) {
        // The counts fall from 5000 to 908 with no peak, so the fitted centre leaves the region
        // and the fit reports an error without drawing a curve.
        s.counts[c] = 5000u - 4u * c;
    }
    setSpectrum(s);
    placeMarkers(700, 900);
    prompter.expectStartingWith("GFIT ERROR:\nERROR: ", PromptAnswer::Ok, "Error during FIT");
    w->OnCommand(cmd::kQuickFit);
    EXPECT_EQ(view.quickFitShown, nullptr);
    EXPECT_EQ(w->plot().inputs().extraSpectra.size(), 0u);
}
