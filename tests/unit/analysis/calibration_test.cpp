/*
 * Checks calibration::Evaluate, which turns the distance between two calibration peaks into a free
 * spectral range, a channel width and a full range, together with the operator question that
 * Question builds from its Result. FindFeatures and FillFeatureRequest are tested on a synthetic
 * dip spectrum, followed by a one-shot fit that refines the first dip's position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/calibration.h"
#include "analysis/fit_models.h"

using namespace calibration;

TEST(Calibration, ExampleOfTheFittedDistance) {
    // At d = 5 mm the FSR is 299.792458 / 10 = 29.979 GHz. Divided by the fitted 500 channels it
    // gives 0.05996 GHz per channel, and 1023 of those make the 61.3375 GHz full range. A non-zero
    // last argument to Question adds the scan-length clause; zero leaves it out.
    const Result r = Evaluate(502, 500, 5.0, 1024);
    EXPECT_TRUE(r.reliable);
    EXPECT_NEAR(r.fsr, 29.9792458, 1e-12);
    EXPECT_NEAR(r.channelWidth, 0.0599584916, 1e-10);
    // The scan amplitude spans 1023 steps: the stored step R / (C - 1) is the fitted width.
    EXPECT_NEAR(r.fullRange / 1023, r.channelWidth, 1e-15);
    EXPECT_EQ(Question(r, 5.0, 532),
              "Results : distance between peaks : 502 channels, fitted distance : 500 "
              "channels.\nFSR : 29.9792 Ghz ( mirrors at d=5 mm ).\nChannel width : 0.0599585 "
              "Ghz/chn\nFull spectrum range : 61.3375 Ghz ( full scan is 544 nm ).\n\nCalibrate "
              "with these ?");
    EXPECT_EQ(Question(r, 5.0, 0),
              "Results : distance between peaks : 502 channels, fitted distance : 500 "
              "channels.\nFSR : 29.9792 Ghz ( mirrors at d=5 mm ).\nChannel width : 0.0599585 "
              "Ghz/chn\nFull spectrum range : 61.3375 Ghz.\n\nCalibrate with these ?");
}

TEST(Calibration, FittedDistanceTrustedWithinOnePointFivePercent) {
    struct Case {
        double fitted;
        bool reliable;
    };
    // The fitted distance is reliable only within 1.5% of the peak distance. For 500 channels that
    // means strictly between 492.5 and 507.5, and a fit of 0 is never trusted.
    for (const Case c : {Case{492.5, false}, Case{492.6, true}, Case{507.4, true},
                         Case{507.5, false}, Case{0, false}}) {
        EXPECT_EQ(Evaluate(500, c.fitted, 5.0, 1024).reliable, c.reliable) << c.fitted;
    }
    const Result raw = Evaluate(500, 492.5, 5.0, 1024);
    // An unreliable result falls back to the peak distance, giving 29.979 / 500 GHz per channel.
    EXPECT_NEAR(raw.channelWidth, 29.9792458 / 500, 1e-12);
    EXPECT_EQ(Question(raw, 5.0, 532),
              "Calibration fit results appear not reliable. Distance between peaks is : 500 "
              "channels.\n FSR is 29.9792 GHz ( mirrors at d=5 mm ).\nAdopting the distance "
              "between maxima as an extimate, resolution would be 0.0599585 Ghz/chn, full "
              "spectrum range would be 61.3375 Ghz.\nPlease try moving the markers or fitting "
              "peaks manually to obtain better results. If you want to calibrate with these "
              "estimates, choose yes below");
}

namespace {

// A calibration spectrum: a flat level with Lorentzian dips one FSR apart.
CKavroSpectrum DipSpectrum(double dip1, double dip2) {
    CKavroSpectrum s;
    s.SetChannels(1024);
    for (std::uint16_t c = 0; c < 1024; ++c) {
        // Two Lorentzian dips of area 3000 and width 4 are subtracted from a level of 1000 and
        // rounded to whole counts.
        const double depth = LorentzianShape(c, 3000, dip1, 4) + LorentzianShape(c, 3000, dip2, 4);
        s.counts[c] = static_cast<std::uint32_t>(std::lround(1000 - depth));
    }
    return s;
}

}  // namespace

TEST(Calibration, FeaturesAreTheLowestPointsNearTheMarkers) {
    const CKavroSpectrum s = DipSpectrum(250.3, 750.6);
    const Features f = FindFeatures(s, 240, 760);  // w = 10: search 100 channels either side
    ASSERT_TRUE(f.found());
    EXPECT_EQ(f.halfWidth, 10);
    // The dip at 250.3 lands on channel 250 and the one at 750.6 on channel 751.
    EXPECT_EQ(f.peak[0], 250);
    EXPECT_EQ(f.peak[1], 751);

    t_fit one;
    // The request spans 40 channels either side of the peak, here four times the half-width of 10,
    // and puts nu0 relative to channel 512 of the 1024.
    FillFeatureRequest(one, f, 0, 1024);
    EXPECT_EQ(one.firstChannel, 210);
    EXPECT_EQ(one.lastChannel, 290);
    EXPECT_EQ(one.n, 80);
    EXPECT_EQ(one.nu0, 250.0 - 512.0);
    EXPECT_EQ(one.Gamma, 10);
    RunOneShotFit(one, nullptr);
    ASSERT_EQ(one.errorFlag, 0) << one.errorText;
    // The fit recovers the sub-channel position 250.3 that the whole-channel peak search could not
    // give.
    EXPECT_NEAR(one.nu0 + 512, 250.3, 0.05);

    EXPECT_FALSE(FindFeatures(s, 240, 289).found()) << "49 channels apart: w = 0";
    CKavroSpectrum blank;
    blank.SetChannels(1024);
    // An all-zero spectrum is reported as blank, not merely as not found.
    EXPECT_TRUE(FindFeatures(blank, 240, 760).blank);
}
