#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/fit_request.h"
#include "spectrum/kavro_spectrum.h"

// Frequency calibration: two features of a calibration spectrum one free spectral range apart
// fix the channel width; or the mirror's scan in nm and the wavelength give the scan range.
namespace calibration {

inline constexpr double kSpeedOfLight = 299.792458;     // mm GHz, Calibrate
inline constexpr double kQuickSpeedOfLight = 299.7924;  // mm GHz, quick calibration
inline constexpr int kFeatureFitIterations = 40;

inline constexpr const char* kSafeOnlyOnCalibration =
    "This operation is safe only on a calibration spectrum. Are you sure this is the case ?";
inline constexpr const char* kWarningCaption = "WARNING..";
inline constexpr const char* kBlank =
    "I can't find a maximum for the spectrum - perhaps it's a blank one ?";
inline constexpr const char* kErrorCaption = "ERROR";
inline constexpr const char* kBadPeaks =
    "Error: bad peak definition. Please check or calibrate manually.";
inline constexpr const char* kFirstFitCaption = "Error during fit of the first peak";
inline constexpr const char* kSecondFitCaption = "Error during fit of the second peak";
inline constexpr const char* kNoMirrorSpacing =
    "The spectrum has no mirror spacing, so the free spectral range is unknown.\nEnter the "
    "mirror spacing in the measurement information and retry.";
inline constexpr const char* kMarkersOutside =
    "The markers lie outside the spectrum's %d channels.\nPlace both markers on the spectrum "
    "and retry.";

// The two features nearest the markers: maxima of the inverted spectrum S'[c] = M - counts[c].
struct Features {
    std::vector<std::uint32_t> inverted;  // S'[0 .. C - 1], S'[0] = 0
    int halfWidth = 0;                    // w = |m1 - m2| / 50 channels
    int peak[2] = {0, 0};                 // p1, p2; 0: none found
    std::uint32_t height[2] = {0, 0};     // v1, v2
    bool blank = false;                   // no count above 0 in channels 1 .. C - 1
    bool found() const { return !blank && peak[0] != 0 && peak[1] != 0; }
};

Features FindFeatures(const CKavroSpectrum& spectrum, std::uint16_t marker1, std::uint16_t marker2);

// The Lorentzian fit of feature k (0 or 1), in channels: x = channel - C / 2.
void FillFeatureRequest(t_fit& request, const Features& features, int k, std::uint16_t channels);

struct Result {
    bool reliable = false;
    double rawDistance = 0;     // D_max, channels
    double fittedDistance = 0;  // D_fit, channels
    double fsr = 0;             // GHz
    double channelWidth = 0;    // GHz per channel
    double fullRange = 0;       // GHz: (channels - 1) x channel width
};

// Steps 10 to 12: the fitted distance is trusted within 1.5 % of the raw one.
Result Evaluate(double rawDistance, double fittedDistance, double mirrorSpacing,
                std::uint16_t channels);
// The question that offers the result.
std::string Question(const Result& result, double mirrorSpacing, double wavelength);

// The field texts read as numbers in the classic locale; nothing for other text.
bool ReadNumber(const std::string& text, double& value);

}  // namespace calibration
