#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The dips of FP1 in an alignment-mode frame and how evenly they are spaced.
struct LinearityResult {
    std::vector<float> dips;        // refined dip positions, channels
    std::vector<float> deviations;  // spacing k / mean spacing - 1, one per spacing
    float meanSpacing = 1.0f;       // channels
    std::uint16_t channels = 0;     // of the frame analysed
};

inline constexpr std::uint32_t kLinearityMinimumMaximum = 70;  // counts; below: too weak

// Nothing when the frame is too weak (maximum below 70 counts) or shows fewer than 3 dips.
std::optional<LinearityResult> AnalyseLinearity(const std::vector<std::uint32_t>& counts,
                                                std::uint16_t channels);

// The scan amplitude in nm the mean spacing gives: one FP1 order is half a wavelength.
int LinearityCalibration(float halfWavelength, float meanSpacing, unsigned channels);
