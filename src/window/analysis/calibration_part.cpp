/*
 * Computes a scan amplitude two ways and hands it to the window state. CQuickCalibration holds
 * mirror spacing d_, scan a_ and wavelength lambda_. Field edits and up-down positions keep those
 * values within limits, range() derives the result from them, and Accept checks all three texts
 * before storing them. CalibrationPart registers both commands. Calibrate checks the markers and
 * the spectrum, runs two feature fits on threads while the window waits, evaluates them and
 * applies the result if the user agrees. QuickCalibration runs the dialog and applies its range.
 */
#include "window/analysis/calibration_part.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "analysis/calibration.h"
#include "analysis/fit_request.h"
#include "spectrum/formatted.h"
#include "window/acquisition/operating_flags.h"
#include "window/analysis/deferred_prompter.h"
#include "window/field_rules.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

CQuickCalibration::CQuickCalibration(double mirrorSpacing, double wavelength)
    : d_(mirrorSpacing), lambda_(wavelength) {}

double CQuickCalibration::range() const {
    // Written as !(x > 0) so NaN is refused as well as zero and negatives; a_ is not checked, so a
    // zero scan yields a range of 0 rather than NaN.
    if (!(d_ > 0) || !(lambda_ > 0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return a_ / lambda_ * (calibration::kQuickSpeedOfLight / d_);
}

std::string CQuickCalibration::resultText() const {
    const double r = range();
    // NaN or infinity shows the "N/A" text instead of a number formatted with two decimals.
    return std::isfinite(r) ? formatted(kResult, r) : std::string(kNoResult);
}

namespace {

// A value that does not parse, is not above 0 or exceeds the limit leaves target unchanged, so a
// half-typed field keeps the last valid value.
void take(const std::string& text, double limit, double& target) {
    double v = 0;
    if (calibration::ReadNumber(text, v) && v > 0 && v <= limit) {
        target = v;
    }
}

int position(double value, double step, int highest) {
    // The 1e-9 keeps floating error from dropping a step: 0.3 / 0.1 is 2.9999999999999996, which
    // floors to 3 only with it. The result is clamped, so d_ = 45 with step 0.1 gives 450, which
    // becomes 400.
    const int p = static_cast<int>(std::floor(value / step + 1e-9));
    return std::clamp(p, 0, highest);
}

}  // namespace

void CQuickCalibration::mirrorSpacingEdited(const std::string& text) {
    take(text, kSpacingLimit, d_);
}

void CQuickCalibration::scanEdited(const std::string& text) {
    take(text, kLengthLimit, a_);
}

void CQuickCalibration::wavelengthEdited(const std::string& text) {
    take(text, kLengthLimit, lambda_);
}

int CQuickCalibration::mirrorSpacingPosition() const {
    return position(d_, kSpacingStep, kSpacingPositions);
}

int CQuickCalibration::scanPosition() const {
    return position(a_, kScanStep, kScanPositions);
}

void CQuickCalibration::setMirrorSpacingPosition(int p) {
    // A position becomes a value by multiplying with the step, e.g. 255 gives 25.5; positions
    // outside 0..400 are clamped first.
    d_ = std::clamp(p, 0, kSpacingPositions) * kSpacingStep;
}

void CQuickCalibration::setScanPosition(int p) {
    a_ = std::clamp(p, 0, kScanPositions) * kScanStep;
}

bool CQuickCalibration::Accept(Prompter& prompter, const std::string& spacingText,
                               const std::string& scanText, const std::string& wavelengthText) {
    // Each text is read against the range 0..limit; the reader records which control failed and
    // has already told the user why.
    FieldReader reader(prompter);
    const double d = reader.number(kMirrorSpacingField, spacingText, 0, kSpacingLimit);
    const double a = reader.number(kScanField, scanText, 0, kLengthLimit);
    const double lambda = reader.number(kWavelengthField, wavelengthText, 0, kLengthLimit);
    if (!reader.ok()) {
        failedField_ = reader.failedControl();
        return false;
    }
    // Zero passes the reader's range but leaves nothing to divide by; the chained test picks the
    // first zero field in the order spacing, scan, wavelength.
    if (!(d > 0) || !(a > 0) || !(lambda > 0)) {
        prompter.tell(kCannotCompute, PromptIcon::Exclamation);
        failedField_ = !(d > 0) ? kMirrorSpacingField : !(a > 0) ? kScanField : kWavelengthField;
        return false;
    }
    // The members change only once all three values have passed, so a refused OK leaves the
    // previous values in place.
    failedField_ = 0;
    d_ = d;
    a_ = a;
    lambda_ = lambda;
    return true;
}

CalibrationPart::CalibrationPart(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(cmd::kCalibrate, [this] { Calibrate(); });
    w_.addCommand(cmd::kQuickCalibration, [this] { QuickCalibration(); });
}

void CalibrationPart::Calibrate() {
    using namespace calibration;
    const OperatingFlags f = w_.flags();
    // Without both markers the command does nothing and shows no message.
    if (!f.bothMarkers()) {
        return;
    }
    Prompter& prompter = w_.prompter();
    const CKavroSpectrum& spectrum = w_.state().spectrum();
    // The smaller of the declared channel count and the stored counts bounds the markers, so
    // neither can index past the data; e.g. 1024 channels refuses a marker at 1024.
    const int channels = std::min<int>(spectrum.channels, static_cast<int>(spectrum.counts.size()));
    if (std::max(f.marker1Channel, f.marker2Channel) >= channels) {
        prompter.tell(formatted(calibration::kMarkersOutside, channels), PromptIcon::Exclamation);
        return;
    }
    const double d = spectrum.mirrorSpacing;
    // NaN fails d > 0 and infinity fails isfinite, so only a positive finite spacing reaches the
    // fits.
    if (!(d > 0) || !std::isfinite(d)) {
        prompter.tell(kNoMirrorSpacing, PromptIcon::Exclamation);
        return;
    }
    if (!prompter.askYesNo(kSafeOnlyOnCalibration, PromptIcon::Question, kWarningCaption)) {
        return;
    }
    const Features features = FindFeatures(spectrum, f.marker1Channel, f.marker2Channel);
    if (features.blank) {
        prompter.tell(kBlank, PromptIcon::Exclamation, kErrorCaption);
        return;
    }
    if (!features.found()) {
        prompter.tell(kBadPeaks, PromptIcon::Exclamation);
        return;
    }

    const auto c = static_cast<std::uint16_t>(channels);
    t_fit first;
    t_fit second;
    FillFeatureRequest(first, features, 0, c);
    FillFeatureRequest(second, features, 1, c);
    // The window thread blocks below, so boxes from the fit threads are collected here rather than
    // shown.
    DeferredPrompter fitThreadBoxes;
    // Cleared before the threads start so that Wait cannot return on a signal left from an earlier
    // use.
    first.done.Reset();
    second.done.Reset();
    {
        // Two short fits of some 160 channels each: the window waits for both.
        std::jthread one = StartOneShotFit(first, &fitThreadBoxes);
        std::jthread two = StartOneShotFit(second, &fitThreadBoxes);
        // Both waits finish before the block ends, where the two jthreads are joined; the results
        // are read only after both threads are gone.
        first.done.Wait();
        second.done.Wait();
    }
    // Collected boxes are shown in their order only now, when no fit thread is still running.
    fitThreadBoxes.replay(prompter);
    if (first.errorFlag) {
        prompter.tell(first.errorText, PromptIcon::Exclamation, kFirstFitCaption);
    }
    if (second.errorFlag) {
        prompter.tell(second.errorText, PromptIcon::Exclamation, kSecondFitCaption);
    }
    // Either failed fit ends the command without asking and without switching off the markers.
    if (first.errorFlag || second.errorFlag) {
        return;
    }

    // The distance between the detected peaks is compared with the distance between the fitted
    // centres nu0.
    const double rawDistance = std::abs(features.peak[0] - features.peak[1]);
    const double fittedDistance = std::fabs(second.nu0 - first.nu0);
    const Result result = Evaluate(rawDistance, fittedDistance, d, c);
    if (prompter.askYesNo(Question(result, d, spectrum.wavelength))) {
        apply(result.fullRange);
    }
    // Reached whether or not the user applied the result; the earlier returns leave the markers
    // on.
    w_.plot().switchOffMarkers();  // which relabels their buttons
    w_.view().redraw();
}

void CalibrationPart::QuickCalibration() {
    const CKavroSpectrum& spectrum = w_.state().spectrum();
    CQuickCalibration dialog(spectrum.mirrorSpacing, spectrum.wavelength);
    // Applied only when the dialog ends with OK, which by then has stored the accepted values used
    // by range().
    if (w_.view().runQuickCalibration(dialog)) {
        apply(dialog.range());
    }
}

void CalibrationPart::apply(double scanAmplitude) {
    // The state records the amplitude as a calibration before the view is redrawn with it.
    w_.state().calibrationApplied(scanAmplitude);
    w_.view().redraw();
}
