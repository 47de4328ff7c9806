/*
 * Tests the spectrum window's calibration commands on a synthetic calibration spectrum. Calibrate
 * treats the two marker regions as one free spectral range apart and asks the scripted prompter
 * twice, first a safety warning and then the result. On Yes it sets the scan amplitude, marks the
 * state calibrated and turns the markers off. Each refusal leaves the amplitude and the markers as
 * they were. Quick calibration computes an amplitude from mirror spacing, mirror scan and
 * wavelength in a dialog, which the fake view hands to the test through onQuickCalibration.
 * Accepting that dialog calibrates the spectrum; cancelling it changes nothing.
 */
#include "analysis/calibration.h"
#include "analysis/fit_models.h"
#include "analysis_fixture.h"
#include "window/analysis/calibration_part.h"

namespace {

// A calibration spectrum: a level of 1000 with two dips one FSR (511.15 channels) apart.
CKavroSpectrum CalibrationSpectrum(double mirrorSpacing = 5.0) {
    // The model is in channel units and seed 7 fixes the noise. The claimed amplitude of 30 GHz is
    // what calibration must replace. The dips sit at channels 256.4 and 767.55, inside markers
    // placed at 250 and 770.
    CKavroSpectrum s = Synthetic(
        30.0,
        [](double c) {
            return 1000 - LorentzianShape(c, 3000, 256.4, 4) -
                   LorentzianShape(c, 3000, 256.4 + 511.15, 4);
        },
        7, true);
    s.mirrorSpacing = mirrorSpacing;
    s.wavelength = 532;
    return s;
}

class CalibrationWindow : public AnalysisWindow {
protected:
    // Every test starts from this spectrum with a mirror spacing of 5.
    CalibrationWindow() { setSpectrum(CalibrationSpectrum()); }
};

}  // namespace

TEST_F(CalibrationWindow, CalibrateSetsTheAmplitudeLocksItAndRemovesTheMarkers) {
    placeMarkers(250, 770);
    EXPECT_TRUE(w->menuState(cmd::kCalibrate).enabled);
    prompter.expect(calibration::kSafeOnlyOnCalibration, PromptAnswer::Yes, "WARNING..");
    prompter.expectStartingWith("Results : distance between peaks : ", PromptAnswer::Yes);
    w->OnCommand(cmd::kCalibrate);
    EXPECT_TRUE(w->state().calibrated());
    // For a 5 mm spacing one FSR is 299.792458 / 10 = 29.979 GHz. Spread over 511.15 channels,
    // that gives 0.05865 GHz per channel, so 1023 steps come to about 60.00 GHz. The tolerance is
    // 2e-4 of that, about 0.012 GHz.
    const double step = 29.9792458 / 511.15;
    EXPECT_NEAR(w->state().spectrum().scanAmplitude, 1023 * step, 1023 * step * 2e-4);
    // Calibration turns both markers off, unchecks Mark1 and leaves Mark2 with its plain label.
    // The Calibrate menu item is disabled afterwards.
    EXPECT_FALSE(w->flags().bothMarkers());
    EXPECT_FALSE(view.controlChecked(ctl::kMark1));
    EXPECT_EQ(view.controlText(ctl::kMark2), "Mark2");
    EXPECT_FALSE(w->menuState(cmd::kCalibrate).enabled);

    // The measurement information shows the amplitude locked.
    view.onEditInformation = [](MeasurementInformationEdit& edit) {
        EXPECT_TRUE(edit.locked());
        EXPECT_FALSE(edit.amplitudeEnabled());
        return false;
    };
    // Returning false from the callback leaves the information dialog cancelled; the test only
    // checks that it opened once with the amplitude locked.
    w->OnCommand(cmd::kMeasurementInformation);
    EXPECT_EQ(view.informationEdits, 1);
}

// Answering No to the result leaves the amplitude and the uncalibrated state alone, but the
// markers are still removed.
TEST_F(CalibrationWindow, NoAnswerLeavesTheSpectrumButRemovesTheMarkers) {
    placeMarkers(250, 770);
    const double before = w->state().spectrum().scanAmplitude;
    prompter.expect(calibration::kSafeOnlyOnCalibration, PromptAnswer::Yes, "WARNING..");
    prompter.expectStartingWith("Results : ", PromptAnswer::No);
    w->OnCommand(cmd::kCalibrate);
    EXPECT_EQ(w->state().spectrum().scanAmplitude, before);
    EXPECT_FALSE(w->state().calibrated());
    EXPECT_FALSE(w->flags().bothMarkers());
}

// A missing mirror spacing is refused before the safety warning, while the blank spectrum and
// badly placed markers are refused after it. Every refusal keeps the amplitude at 30 and both
// markers on.
TEST_F(CalibrationWindow, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        CKavroSpectrum spectrum;
        std::uint16_t m1, m2;
        bool asksFirst;
        const char* message;
        const char* caption;
    };
    // No counts are filled in, so there are no dips to find.
    CKavroSpectrum blank;
    blank.SetChannels(1024);
    blank.mirrorSpacing = 5;
    blank.scanAmplitude = 30;
    // Markers at 250 and 299 are 49 channels apart, far from the 511.15 channels of one FSR.
    const Case cases[] = {
        {"no mirror spacing", CalibrationSpectrum(0), 250, 770, false,
         calibration::kNoMirrorSpacing, "KAVRO"},
        {"blank", blank, 250, 770, true, calibration::kBlank, "ERROR"},
        {"markers 49 apart", CalibrationSpectrum(), 250, 299, true, calibration::kBadPeaks,
         "KAVRO"},
    };
    for (const Case& c : cases) {
        setSpectrum(c.spectrum);
        placeMarkers(c.m1, c.m2);
        if (c.asksFirst) {
            prompter.expect(calibration::kSafeOnlyOnCalibration, PromptAnswer::Yes, "WARNING..");
        }
        prompter.expect(c.message, PromptAnswer::Ok, c.caption);
        w->OnCommand(cmd::kCalibrate);
        EXPECT_FALSE(w->state().calibrated()) << c.what;
        EXPECT_EQ(w->state().spectrum().scanAmplitude, 30) << c.what;
        EXPECT_TRUE(w->flags().bothMarkers()) << c.what;
    }
    // Declining the safety warning ends the command at once; done confirms that every queued
    // prompt was used.
    prompter.expect(calibration::kSafeOnlyOnCalibration, PromptAnswer::No, "WARNING..");
    w->OnCommand(cmd::kCalibrate);
    EXPECT_TRUE(prompter.done());
}

// The expected numbers fit amplitude = FSR × 2 × scan / wavelength with FSR = 299.792458 / (2 ×
// spacing). Here that is 29.979 × 900 / 532 = 50.72 GHz.
TEST_F(CalibrationWindow, QuickCalibrationSetsTheRangeFromTheMirrorScan) {
    EXPECT_TRUE(w->menuState(cmd::kQuickCalibration).enabled);
    view.onQuickCalibration = [&](CQuickCalibration& d) {
        EXPECT_EQ(d.mirrorSpacing(), 5.0);
        EXPECT_EQ(d.wavelength(), 532.0);
        EXPECT_EQ(d.scan(), 450.0);
        EXPECT_EQ(d.resultText(), "New scan amplitude would be : 50.72 GHz");
        // Edits out of range, such as a spacing above 40 or a scan of 0, are ignored while typing.
        // Accept checks again and names the field that failed.
        d.mirrorSpacingEdited("45");
        EXPECT_EQ(d.mirrorSpacing(), 5.0) << "above 40 is not taken";
        d.scanEdited("0");
        EXPECT_EQ(d.scan(), 450.0);
        prompter.expect("Please enter a number between 0 and 40.", PromptAnswer::Ok);
        EXPECT_FALSE(d.Accept(prompter, "45", "450", "532"));
        EXPECT_EQ(d.failedField(), CQuickCalibration::kMirrorSpacingField);
        // The valid values are accepted, and the result of Accept tells the window to apply the
        // new amplitude.
        return d.Accept(prompter, "5", "450", "532");
    };
    w->OnCommand(cmd::kQuickCalibration);
    EXPECT_NEAR(w->state().spectrum().scanAmplitude, 50.7168, 5e-5);
    EXPECT_TRUE(w->state().calibrated());
    EXPECT_EQ(w->state().spectrum().mirrorSpacing, 5.0) << "d is not written back";
}

// Zero spacing and zero wavelength give no result text, and Accept refuses with kCannotCompute on
// the spacing field.
TEST_F(CalibrationWindow, QuickCalibrationRefusesZerosAndCancelChangesNothing) {
    CKavroSpectrum s = CalibrationSpectrum(0);
    s.wavelength = 0;
    setSpectrum(s);
    view.onQuickCalibration = [&](CQuickCalibration& d) {
        EXPECT_EQ(d.resultText(), CQuickCalibration::kNoResult);
        prompter.expect(CQuickCalibration::kCannotCompute, PromptAnswer::Ok);
        EXPECT_FALSE(d.Accept(prompter, "0", "450", "0"));
        EXPECT_EQ(d.failedField(), CQuickCalibration::kMirrorSpacingField);
        // Three position steps up from 0 give 0.3, and one step down from 450 gives 440. With
        // 514.5 nm that gives 499.654 × 880 / 514.5 = 854.61 GHz.
        d.setMirrorSpacingPosition(d.mirrorSpacingPosition() + 3);
        EXPECT_DOUBLE_EQ(d.mirrorSpacing(), 0.3);
        d.setScanPosition(d.scanPosition() - 1);
        EXPECT_DOUBLE_EQ(d.scan(), 440);
        d.wavelengthEdited("514.5");
        EXPECT_EQ(d.resultText(), "New scan amplitude would be : 854.61 GHz");
        return false;  // Cancel
    };
    w->OnCommand(cmd::kQuickCalibration);
    EXPECT_EQ(w->state().spectrum().scanAmplitude, 30.0);
    EXPECT_FALSE(w->state().calibrated());
}
