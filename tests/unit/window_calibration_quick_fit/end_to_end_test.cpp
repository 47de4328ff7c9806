// From spectrum files with known truth to the numbers in GRAPH.TXT: a calibration spectrum
// sets the scan amplitude, then the quick fit of a Brillouin doublet measured on it.
#include <cstdio>

#include "analysis/fit_models.h"
#include "analysis_fixture.h"
#include "spectrum/formatted.h"
#include "window/analysis/graph_file.h"
#include "window/spectrum/file_commands.h"

namespace {

constexpr double kMirrorSpacing = 5.0;                      // mm
// The speed of light in mm·GHz over twice the spacing: 299.792458 / 10 = 29.979 GHz.
constexpr double kFsr = 299.792458 / (2 * kMirrorSpacing);  // GHz
constexpr double kTrueAmplitude = 60.0;                     // GHz over 1023 steps
// 60 / 1023 ≈ 0.05865 GHz per channel.
constexpr double kTrueStep = kTrueAmplitude / 1023;
constexpr double kShift = 7.5;   // GHz
constexpr double kWidth = 0.35;  // GHz, half width
constexpr double kArea = 3000;
constexpr double kBaseline = 30;

class EndToEnd : public AnalysisWindow {
protected:
    // Serialises with the window's current file structure setting into the temporary folder and
    // returns the path for load.
    std::string write(const std::string& name, CKavroSpectrum s) {
        std::string bytes;
        s.WriteToFile(bytes, w->settings().fileStructure);
        const std::string path = file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The fake open dialog answers with this path when the load command asks for a file.
    void load(const std::string& path) {
        dialogs.answer(path);
        w->OnCommand(cmd::kLoadSpectrum);
    }
};

}  // namespace

TEST_F(EndToEnd, CalibrateThenQuickFitFindsTheShiftAndWidth) {
    // Two dips one FSR apart, on the true channel scale, with the counts of a calibration
    // run: its error stays well below the line's own.
    const double fsrChannels = kFsr / kTrueStep;
    // fsrChannels = 29.979 / 0.05865 ≈ 511.15, so the dips land at about 255.6 and 766.75, inside
    // markers placed at 250 and 770.
    CKavroSpectrum calibrationSpectrum = Synthetic(
        45.0,  // what the file claims before calibration
        [&](double c) {
            return 50000 - LorentzianShape(c, 150000, 255.6, 4) -
                   LorentzianShape(c, 150000, 255.6 + fsrChannels, 4);
        },
        11, true);
    calibrationSpectrum.mirrorSpacing = kMirrorSpacing;
    calibrationSpectrum.wavelength = 532;
    // The doublet is made with the true amplitude, so its channels carry the true frequencies, and
    // is then labelled 45 like a raw measurement.
    CKavroSpectrum doublet = Synthetic(
        kTrueAmplitude, [](double f) { return kBaseline + DhoShape(f, kArea, kShift, kWidth); },
        12);
    doublet.scanAmplitude = 45.0;  // uncalibrated, as measured
    doublet.mirrorSpacing = kMirrorSpacing;

    load(write("fsr.dat", calibrationSpectrum));
    EXPECT_EQ(w->state().spectrum().scanAmplitude, 45.0);
    placeMarkers(250, 770);
    prompter.expect(
        "This operation is safe only on a calibration spectrum. Are you sure this "
        "is the case ?",
        PromptAnswer::Yes, "WARNING..");
    prompter.expectStartingWith("Results : distance between peaks : ", PromptAnswer::Yes);
    w->OnCommand(cmd::kCalibrate);
    ASSERT_TRUE(w->state().calibrated());
    const double calibrated = w->state().spectrum().scanAmplitude;
    EXPECT_NEAR(calibrated, kTrueAmplitude, kTrueAmplitude * 2e-4);

    // Loading over a calibrated spectrum asks whether to discard the calibration; No keeps the
    // calibrated amplitude.
    prompter.expect(FileCommands::kDiscardCalibration, PromptAnswer::No);
    load(write("quartz_25.5K.dat", doublet));
    ASSERT_EQ(w->state().fileName(), "quartz_25.5K.dat");
    EXPECT_EQ(w->state().spectrum().scanAmplitude, calibrated) << "the calibration is kept";

    // The anti-Stokes line, 7.5 +- 3 GHz.
    const auto channelAt = [](double f) {
        // Zero frequency is at channel 512. Here 4.5 GHz maps to 4.5 / 0.05865 + 512 ≈ 589 and
        // 10.5 GHz to about 691.
        return static_cast<std::uint16_t>(std::lround(f / kTrueStep + 512));
    };
    placeMarkers(channelAt(kShift - 3), channelAt(kShift + 3));
    w->OnCommand(cmd::kQuickFit);
    ASSERT_NE(view.quickFitShown, nullptr);
    CQuickfit& result = *view.quickFitShown;
    // The proposed parameter comes from the number in the file name quartz_25.5K.dat.
    view.onConfirmAppend = [](CAppend& d) {
        EXPECT_EQ(d.text(), "25.5");
        return true;
    };
    prompter.expect("Data saved with parameter=25.5", PromptAnswer::Ok, "INFO");
    result.AddToGraph();

    const std::string bytes = readAll(graphPath());
    const std::string header =
        "PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    Baseline     "
        "Baseerr  \r\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    const std::string row = bytes.substr(header.size());
    ASSERT_EQ(row.substr(0, 6), "  25.5");
    ASSERT_EQ(row.substr(row.size() - 3), " \r\n");
    // Nine numbers: the parameter, then value and error for frequency, half width, Izero and
    // baseline.
    double v[9];
    ASSERT_EQ(std::sscanf(row.c_str(), "%lG %lG %lG %lG %lG %lG %lG %lG %lG", &v[0], &v[1], &v[2],
                          &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
              9);
    EXPECT_EQ(v[0], 25.5);
    // The stored row is the parameter in %6G followed by the result window's graphRow, with its
    // trailing newline turned into CR LF.
    EXPECT_EQ(row, formatted("%6G", 25.5) +
                       result.texts().graphRow.substr(0, result.texts().graphRow.size() - 1) +
                       "\r\n");
    const double shift = v[1], shiftError = v[2], width = v[3], widthError = v[4];
    // Each fitted value must lie within three of its own reported errors of the truth.
    EXPECT_GT(shiftError, 0);
    EXPECT_LT(shiftError, 0.02);
    EXPECT_NEAR(shift, kShift, 3 * shiftError);
    EXPECT_NEAR(width, kWidth, 3 * widthError);
    EXPECT_NEAR(v[5], kArea, 3 * v[6]);
    EXPECT_NEAR(v[7], kBaseline, 3 * v[8]);
}
