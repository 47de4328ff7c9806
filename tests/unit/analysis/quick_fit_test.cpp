/*
 * Checks the quick fit of a single DHO line between two markers. quickfit::RegionOf orders the
 * markers, and RefusalFor screens a region before any fit. FillRequest turns the region into a
 * t_fit request that RunOneShotFit runs, and ResultTexts and Overlay turn the fitted t_fit into
 * display text and into a spectrum with the fitted curve in place of the data. The spectra are
 * noiseless DHO lines with rounded counts, so a fit must return the values they were built from.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/fit_models.h"
#include "analysis/quick_fit.h"

namespace {

// A noiseless DHO line on a flat baseline at each channel's own frequency.
CKavroSpectrum DhoSpectrum(double amplitude, double nu0, double gamma, double area,
                           double baseline) {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = amplitude;
    for (std::uint16_t c = 0; c < 1024; ++c) {
        const double f = s.ChannelFrequency(c);
        // Each count is the baseline plus the DHO at the channel's own frequency, rounded to the
        // nearest integer.
        s.counts[c] =
            static_cast<std::uint32_t>(std::lround(baseline + DhoShape(f, area, nu0, gamma)));
    }
    return s;
}

void Fit(t_fit& request, const CKavroSpectrum& s, quickfit::Region region) {
    // The counts vector is filled by FillRequest and stays alive until the fit has returned.
    std::vector<std::uint32_t> counts;
    quickfit::FillRequest(request, s, region, counts);
    RunOneShotFit(request, nullptr);
}

}  // namespace

TEST(QuickFit, FitsEachChannelAtTheFrequencyThePlotGivesIt) {
    // 50 GHz over 1023 steps: half a channel is 0.024 GHz, far above the fit's error here.
    const CKavroSpectrum s = DhoSpectrum(50.0, 7.5, 0.4, 20000, 50);
    // RegionOf puts the lower marker first, whichever order the markers come in.
    const quickfit::Region region = quickfit::RegionOf(800, 620);
    EXPECT_EQ(region.first, 620);
    EXPECT_EQ(region.last, 800);
    t_fit r;
    Fit(r, s, region);
    ASSERT_EQ(r.errorFlag, 0) << r.errorText;
    EXPECT_NEAR(r.nu0, 7.5, 0.002);
    EXPECT_NEAR(r.Gamma, 0.4, 0.004);
    EXPECT_NEAR(r.B, 50, 1);
    EXPECT_LE(r.iterationsPerformed, quickfit::kMaxIterations);
    EXPECT_EQ(r.n, 181) << "both marker channels belong to the region";
}

TEST(QuickFit, RefusesRegionsThatHoldNoLine) {
    CKavroSpectrum s = DhoSpectrum(50.0, 7.5, 0.4, 20000, 50);
    // Channels 100–199 become zero except for one count at 150, giving regions that hold no line.
    std::fill(s.counts.begin() + 100, s.counts.begin() + 200, 0u);
    s.counts[150] = 1;
    CKavroSpectrum flat = s;
    flat.scanAmplitude = 0;
    struct Case {
        const char* what;
        const CKavroSpectrum* spectrum;
        quickfit::Region region;
        bool refused;
    };
    // Region 900–1024 reaches past channel 1023. Zero scan amplitude refuses even a region that
    // holds a line. Three channels pass this screening and are left to the fit's own point check.
    const Case cases[] = {
        {"a line", &s, {620, 800}, false},
        {"past the last channel", &s, {900, 1024}, true},
        {"only zeros", &s, {100, 140}, true},
        {"a single count", &s, {120, 180}, true},
        {"no scan amplitude", &flat, {620, 800}, true},
        {"three channels: the fit's own check", &s, {700, 702}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quickfit::RefusalFor(*c.spectrum, c.region).has_value(), c.refused) << c.what;
    }
    EXPECT_EQ(*quickfit::RefusalFor(s, {900, 1024}),
              "The markers lie outside the spectrum's 1024 channels.\nPlace both markers on the "
              "spectrum and retry.");
    // The fit itself rejects three points, with a GFIT error text.
    t_fit tooShort;
    Fit(tooShort, s, {700, 702});
    EXPECT_EQ(tooShort.errorText, "GFIT ERROR:\nToo many or too few points for analysis (MAIN #1)");
}

TEST(QuickFit, ResultTextsAndGraphRow) {
    t_fit r;
    r.iterationsPerformed = 7;
    r.reducedChisq = 1.0234567891;
    r.nu0 = 7.51234;
    r.sigmaNu0 = 0.00123;
    r.Gamma = 0.4012;
    r.sigmaGamma = 0.0045;
    r.A = 20012.5;
    r.sigmaA = 150.2;
    r.B = 49.8;
    r.sigmaB = 0.31;
    // Center and halfwidth print with four decimals and the intensity as an integer. The intensity
    // error prints as 1.5e+02 and the chi-square with six decimals. The plus-minus sign is the
    // single byte 0xB1, and the graph row lists all eight values with their full digits.
    const quickfit::Texts t = quickfit::ResultTexts(r, 181);
    EXPECT_EQ(t.cycles, "Performed 7 cycles on 181 channels");
    EXPECT_EQ(t.chiSquare, "Reduced chi sq. value: 1.023457");
    EXPECT_EQ(t.parameters,
              "  Center:   7.5123  \xB1 0.0012\n  Halfwidth   0.4012  \xB1 0.0045\n"
              "  Intensity:    20012  \xB1 1.5e+02\n  Baseline     49.8  \xB1 0.31\n");
    EXPECT_EQ(t.graphRow, "  7.51234  0.00123  0.4012  0.0045  20012.5   150.2    49.8    0.31 \n");
}

TEST(QuickFit, OverlayReplacesTheRegionWithTheCurveNeverNegative) {
    const CKavroSpectrum s = DhoSpectrum(50.0, 7.5, 0.4, 20000, 50);
    t_fit r;
    r.nu0 = 7.5;
    r.Gamma = 0.4;
    r.A = 20000;
    r.B = -400;  // the tails go below zero
    const CKavroSpectrum overlay = quickfit::Overlay(s, {540, 800}, r);
    // Channels just outside the region keep their data.
    EXPECT_EQ(overlay.counts[539], s.counts[539]);
    EXPECT_EQ(overlay.counts[801], s.counts[801]);
    CKavroSpectrum copy = s;
    // Inside 540–800 each count is the curve rounded up and clamped at zero. Far from the line the
    // negative baseline wins, so channel 540 is 0, while the peak stays positive.
    for (std::uint16_t c = 540; c <= 800; ++c) {
        const double f = copy.ChannelFrequency(c);
        const double v = std::ceil(-400 + DhoShape(f, 20000, 7.5, 0.4));
        EXPECT_EQ(overlay.counts[c], v > 0 ? static_cast<std::uint32_t>(v) : 0u) << c;
    }
    EXPECT_EQ(overlay.counts[540], 0u);
    EXPECT_GT(overlay.counts[s.PeakChannel(540, 800)], 0u);
}
