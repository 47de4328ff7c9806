/*
 * Turns the two markers into a channel region, refuses regions that cannot be fitted, fills a DHO
 * fit request over the region, and, after the fit runs, builds the result window's texts and an
 * overlay spectrum. The counts vector filled by FillRequest is what the request points at, so it
 * must live as long as the request.
 */
#include "analysis/quick_fit.h"

#include <algorithm>
#include <cmath>

#include "analysis/fit_models.h"
#include "spectrum/formatted.h"

namespace quickfit {

namespace {

// The sign the result window shows between a value and its error (Latin-1, as the station's
// texts are).
constexpr const char* kPlusMinus = "\xB1";
// The intensity and baseline lines are cut to this many characters before being appended; a
// shorter text passes whole.
constexpr std::size_t kSecondPartLimit = 168;

}  // namespace

// Either marker order gives the same region: markers 40 and 12 both give channels 12..40.
Region RegionOf(std::uint16_t marker1, std::uint16_t marker2) {
    return {std::min(marker1, marker2), std::max(marker1, marker2)};
}

std::optional<std::string> RefusalFor(const CKavroSpectrum& spectrum, Region region) {
    // Taking the smaller of the declared channel count and the stored counts keeps every index
    // below in range once region.last is checked against it.
    const int channels = std::min<int>(spectrum.channels, static_cast<int>(spectrum.counts.size()));
    if (region.last >= channels) {
        return formatted(kMarkersOutside, channels);
    }
    // Written as !(width > 0) so that a NaN channel width is refused as well as a zero or negative
    // one.
    if (!(spectrum.ChannelWidth() > 0) || !std::isfinite(spectrum.scanAmplitude)) {
        return std::string(kNoScanAmplitude);
    }
    int withCounts = 0;
    for (int c = region.first; c <= region.last; ++c) {
        if (spectrum.counts[static_cast<std::size_t>(c)] != 0) {
            ++withCounts;
        }
    }
    // A region of fewer than four points skips this count and is left to the fit; ten channels
    // with one non-zero count are refused.
    if (region.points() >= 4 && withCounts < 2) {
        return std::string(kNoLine);
    }
    return std::nullopt;
}

void FillRequest(t_fit& request, const CKavroSpectrum& spectrum, Region region,
                 std::vector<std::uint32_t>& counts) {
    // The request's counts pointer aims into this vector, so the vector must not be resized or
    // freed while the request is in use.
    counts.assign(spectrum.counts.begin() + region.first,
                  spectrum.counts.begin() + region.last + 1);
    const double width = spectrum.ChannelWidth();
    request.model = kModelDho;
    request.maxIterations = kMaxIterations;
    request.B = request.A = request.nu0 = request.Gamma = 0;
    request.freeB = request.freeA = request.freeNu0 = request.freeGamma = 1;
    request.z = 0;
    request.convolution = 0;
    request.subdivision = 0;
    request.firstChannel = region.first;
    request.lastChannel = region.last;
    request.n = static_cast<std::uint16_t>(region.points());
    request.counts = counts.data();
    request.channelWidth = width;
    // The fit places channel c at c * width - range / 2; this range puts it at the channel's
    // own frequency (c - channels / 2) * width, where the plot draws it. The full scan
    // amplitude would shift every point by half a channel.
    request.range = 2.0 * (spectrum.channels / 2) * width;
}

// Values print with five significant digits in an eight-wide field and errors with two; the graph
// row lists centre, half width, intensity and baseline, each followed by its error.
Texts ResultTexts(const t_fit& r, int points) {
    Texts t;
    t.cycles = formatted("Performed %d cycles on %d channels", r.iterationsPerformed, points);
    t.chiSquare = formatted("Reduced chi sq. value: %.7g", r.reducedChisq);
    t.parameters = formatted("  Center: %8.5g  %s %.2g\n  Halfwidth %8.5g  %s %.2g\n", r.nu0,
                             kPlusMinus, r.sigmaNu0, r.Gamma, kPlusMinus, r.sigmaGamma);
    std::string second = formatted("  Intensity: %8.5g  %s %.2g\n  Baseline %8.5g  %s %.2g\n", r.A,
                                   kPlusMinus, r.sigmaA, r.B, kPlusMinus, r.sigmaB);
    if (second.size() > kSecondPartLimit) {
        second.resize(kSecondPartLimit);
    }
    t.parameters += second;
    t.graphRow = formatted("  %6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G \n", r.nu0, r.sigmaNu0,
                           r.Gamma, r.sigmaGamma, r.A, r.sigmaA, r.B, r.sigmaB);
    return t;
}

CKavroSpectrum Overlay(const CKavroSpectrum& spectrum, Region region, const t_fit& result) {
    CKavroSpectrum overlay;
    overlay = spectrum;
    constexpr double kHighest = 4294967295.0;
    for (int c = region.first; c <= region.last && c < static_cast<int>(overlay.counts.size());
         ++c) {
        const double f = overlay.ChannelFrequency(static_cast<std::uint16_t>(c));
        // Ceil rounds every fractional value up, so B = 2 with a shape of 3.2 gives 6; values at
        // or past the uint32 maximum saturate, and NaN fails both comparisons and stays 0.
        const double value = std::ceil(result.B + DhoShape(f, result.A, result.nu0, result.Gamma));
        std::uint32_t count = 0;
        if (value >= kHighest) {
            count = 0xFFFFFFFFu;
        } else if (value > 0) {  // NaN and negative values draw as 0
            count = static_cast<std::uint32_t>(value);
        }
        overlay.counts[static_cast<std::size_t>(c)] = count;
    }
    return overlay;
}

}  // namespace quickfit
