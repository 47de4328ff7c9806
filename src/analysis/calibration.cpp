/*
 * Calibrates the frequency axis from two dips one free spectral range apart. FindFeatures inverts
 * the counts so dips become peaks, then finds the highest inverted channel near each marker.
 * FillFeatureRequest turns one found peak into a Lorentzian fit request over the inverted data.
 * Evaluate compares the raw and fitted peak distances and derives the channel width and full
 * range; Question words the result for confirmation, and ReadNumber checks numbers the user types.
 */
#include "analysis/calibration.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "analysis/fit_models.h"
#include "spectrum/formatted.h"

namespace calibration {

namespace {

// Search and fit windows in units of w = marker distance / 50.
constexpr int kMarkerDistancePerWidth = 50;
constexpr int kSearchWidths = 10;
constexpr int kFitWidths = 4;
// A fitted distance within ±1.5 % of the raw one counts as reliable.
constexpr double kReliableFraction = 0.015;

}  // namespace

Features FindFeatures(const CKavroSpectrum& spectrum, std::uint16_t marker1,
                      std::uint16_t marker2) {
    Features f;
    const int channels = std::min<int>(spectrum.channels, static_cast<int>(spectrum.counts.size()));
    f.inverted.assign(static_cast<std::size_t>(std::max(channels, 0)), 0);
    std::uint32_t highest = 0;
    // Channel 0 is skipped and stays 0 in the inverted copy.
    for (int c = 1; c < channels; ++c) {
        highest = std::max(highest, spectrum.counts[static_cast<std::size_t>(c)]);
    }
    if (highest == 0) {
        f.blank = true;
        return f;
    }
    for (int c = 1; c < channels; ++c) {
        f.inverted[static_cast<std::size_t>(c)] =
            highest - spectrum.counts[static_cast<std::size_t>(c)];
    }
    // Markers at 100 and 600 give w = 10: a search of ±100 channels and a fit of ±40 channels
    // about each peak. Markers closer than 50 channels give w = 0, an empty search and height 0.
    const int w =
        std::abs(static_cast<int>(marker1) - static_cast<int>(marker2)) / kMarkerDistancePerWidth;
    f.halfWidth = w;
    const int markers[2] = {marker1, marker2};
    for (int k = 0; k < 2; ++k) {
        const int from = std::max(markers[k] - kSearchWidths * w, 1);
        // Stopping w channels before the end leaves room for the fit window; ties keep the
        // earliest channel.
        const int to = std::min(markers[k] + kSearchWidths * w, channels - w);  // excluded
        std::uint32_t best = 0;
        for (int c = from; c < to; ++c) {
            if (f.inverted[static_cast<std::size_t>(c)] > best) {
                best = f.inverted[static_cast<std::size_t>(c)];
                f.peak[k] = c;
            }
        }
        f.height[k] = best;
    }
    return f;
}

void FillFeatureRequest(t_fit& request, const Features& f, int k, std::uint16_t channels) {
    const int w = f.halfWidth;
    const int p = f.peak[k];
    const int first = std::max(p - kFitWidths * w, 1);
    // The fit window is clamped to channels 1 .. C - 1.
    const int last = std::min(p + kFitWidths * w, static_cast<int>(channels) - 1);
    request.model = kModelLorentzian;
    request.maxIterations = kFeatureFitIterations;
    request.freeB = request.freeA = request.freeNu0 = request.freeGamma = 1;
    request.convolution = 0;
    request.subdivision = 0;
    request.centreOnMaximum = 0;
    request.z = 0;
    request.channelWidth = 1.0;
    request.range = channels;
    request.firstChannel = static_cast<std::uint16_t>(first);
    request.lastChannel = static_cast<std::uint16_t>(last);
    request.n = static_cast<std::uint16_t>(last - first);
    // The request points into f.inverted, so f must outlive the fit.
    request.counts = f.inverted.data() + first;
    // The smallest S' over channels 1 .. C - 1 is 0 (at the maximum), so B is guessed.
    std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t c = 1; c < f.inverted.size(); ++c) {
        lowest = std::min(lowest, f.inverted[c]);
    }
    const double baseline = f.inverted.size() > 1 ? lowest : 0.0;
    request.B = baseline;
    // The area guess is the height above the baseline over about 2w channels: w 10 and height 800
    // give 16000.
    request.A = 2.0 * w * (f.height[k] - baseline);
    // The centre is taken relative to the frame's middle: peak 300 of 1000 channels gives -200.
    request.nu0 = p - channels / 2.0;
    request.Gamma = w;
}

Result Evaluate(double rawDistance, double fittedDistance, double mirrorSpacing,
                std::uint16_t channels) {
    Result r;
    r.rawDistance = rawDistance;
    r.fittedDistance = fittedDistance;
    r.fsr = kSpeedOfLight / (2.0 * mirrorSpacing);
    // A raw distance of 500 channels accepts a fitted distance between 492.5 and 507.5.
    r.reliable = (1.0 - kReliableFraction) * rawDistance < fittedDistance &&
                 fittedDistance < (1.0 + kReliableFraction) * rawDistance;
    // An unreliable fit falls back to the raw distance.
    r.channelWidth = r.fsr / (r.reliable ? fittedDistance : rawDistance);
    // The scan amplitude spans the C - 1 steps between the first and the last channel's
    // frequency; C steps would make every calibrated frequency 1/(C - 1) too high.
    r.fullRange = (channels - 1) * r.channelWidth;
    return r;
}

std::string Question(const Result& r, double d, double wavelength) {
    if (!r.reliable) {
        return formatted(
            "Calibration fit results appear not reliable. Distance between peaks is : %lG "
            "channels.\n FSR is %lG GHz ( mirrors at d=%lG mm ).\nAdopting the distance between "
            "maxima as an extimate, resolution would be %lG Ghz/chn, full spectrum range would "
            "be %lG Ghz.\nPlease try moving the markers or fitting peaks manually to obtain "
            "better results. If you want to calibrate with these estimates, choose yes below",
            r.rawDistance, r.fsr, d, r.channelWidth, r.fullRange);
    }
    if (wavelength > 0) {
        // The full range is counted in free spectral ranges, each worth half a wavelength of scan:
        // 2 ranges at 532 nm give 532 nm.
        const double scanNm = (r.fullRange / r.fsr) * wavelength / 2.0;
        return formatted(
            "Results : distance between peaks : %lG channels, fitted distance : %lG "
            "channels.\nFSR : %lG Ghz ( mirrors at d=%lG mm ).\nChannel width : %lG "
            "Ghz/chn\nFull spectrum range : %lG Ghz ( full scan is %.0lf nm ).\n\nCalibrate with "
            "these ?",
            r.rawDistance, r.fittedDistance, r.fsr, d, r.channelWidth, r.fullRange, scanNm);
    }
    return formatted(
        "Results : distance between peaks : %lG channels, fitted distance : %lG channels.\nFSR "
        ": %lG Ghz ( mirrors at d=%lG mm ).\nChannel width : %lG Ghz/chn\nFull spectrum range : "
        "%lG Ghz.\n\nCalibrate with these ?",
        r.rawDistance, r.fittedDistance, r.fsr, d, r.channelWidth, r.fullRange);
}

bool ReadNumber(const std::string& text, double& value) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Rejects text without a number, values strtod reports as out of range, and infinities or NaN.
    if (end == text.c_str() || errno != 0 || !std::isfinite(v)) {
        return false;
    }
    // Only whitespace may follow the number: "1.5 " is accepted and "1.5x" is not; strtod already
    // skips leading whitespace.
    while (*end != '\0') {
        if (!std::isspace(static_cast<unsigned char>(*end))) {
            return false;
        }
        ++end;
    }
    value = v;
    return true;
}

}  // namespace calibration
