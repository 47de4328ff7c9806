#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/fit_request.h"
#include "spectrum/kavro_spectrum.h"

// The quick DHO fit of the channels between the two markers: the request, the refusals of a
// region that holds no line, the result texts and the curve drawn over the spectrum.
namespace quickfit {

inline constexpr int kMaxIterations = 200;

inline constexpr const char* kErrorCaption = "Error during FIT";
inline constexpr const char* kNoScanAmplitude =
    "The spectrum has no scan amplitude, so its channels have no frequency to fit.\nSet the "
    "scan amplitude (Calibrate, Quick calibration or Measurement information) and retry.";
inline constexpr const char* kMarkersOutside =
    "The markers lie outside the spectrum's %d channels.\nPlace both markers on the spectrum "
    "and retry.";
inline constexpr const char* kNoLine =
    "The channels between the markers hold counts in fewer than two channels: there is no line "
    "to fit.\nMove the markers over a line and retry.";

// The channels from the lower to the higher marker, both included.
struct Region {
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    int points() const { return last - first + 1; }
};

Region RegionOf(std::uint16_t marker1, std::uint16_t marker2);

// Why the region cannot be fitted, checked before any fit: no frequency axis, markers past the
// spectrum, no line in the counts. A region too short for a fit is left to the fit's own check.
std::optional<std::string> RefusalFor(const CKavroSpectrum& spectrum, Region region);

// Fills the request over the region: DHO, everything free and guessed. x is each channel's own
// frequency, as the plot and the overlay place it. `counts` keeps the region's counts for the
// request and must outlive it.
void FillRequest(t_fit& request, const CKavroSpectrum& spectrum, Region region,
                 std::vector<std::uint32_t>& counts);

// What the result window shows, filled from a finished request.
struct Texts {
    std::string cycles;      // "Performed %d cycles on %d channels"
    std::string chiSquare;   // "Reduced chi sq. value: %.7g"
    std::string parameters;  // centre, half width, intensity, baseline with their errors
    std::string graphRow;    // the nine columns of GRAPH.TXT after the parameter value
};

Texts ResultTexts(const t_fit& request, int points);

// The spectrum with the fitted curve in place of the region's counts: the DHO at each
// channel's frequency, rounded up, never negative.
CKavroSpectrum Overlay(const CKavroSpectrum& spectrum, Region region, const t_fit& result);

}  // namespace quickfit
