/*
 * Finds the dips of an alignment frame below half its maximum, refines each to a depth-weighted
 * centre and measures how evenly they are spaced. LinearityCalibration then turns the mean spacing
 * into a scan amplitude.
 */
#include "acquisition/linearity_analysis.h"

#include <algorithm>
#include <cmath>

std::optional<LinearityResult> AnalyseLinearity(const std::vector<std::uint32_t>& counts,
                                                std::uint16_t channels) {
    const std::size_t n = std::min<std::size_t>(channels, counts.size());
    if (n < 2) {
        return std::nullopt;
    }
    // Channel 0 carries no count of the scan.
    const std::uint32_t maximum = *std::max_element(counts.begin() + 1, counts.begin() + n);
    if (maximum < kLinearityMinimumMaximum) {
        return std::nullopt;
    }
    // A maximum of 1000 counts sets the threshold at 500.
    const std::uint32_t threshold = maximum / 2;

    std::vector<std::size_t> minima;
    bool inDip = false;
    std::size_t lowest = 0;
    // A run of channels below the threshold is one dip, marked at its lowest channel (the earliest
    // on ties). A dip still open at the last channel is not recorded.
    for (std::size_t i = 0; i < n; ++i) {
        if (counts[i] < threshold) {
            if (!inDip || counts[i] < counts[lowest]) {
                lowest = i;
            }
            inDip = true;
        } else if (inDip) {
            minima.push_back(lowest);
            inDip = false;
        }
    }
    if (minima.size() < 3) {
        return std::nullopt;
    }

    LinearityResult result;
    result.channels = static_cast<std::uint16_t>(n);
    // With 1000 channels w is 5, so a dip at 300 averages channels 295..304. Below 200 channels w
    // is 0, the window is empty and the raw minimum is kept.
    const std::size_t w = n / 200;
    for (const std::size_t p : minima) {
        const std::size_t from = p >= w ? p - w : 0;
        const std::size_t to = std::min(p + w, n);
        float weighted = 0, total = 0;
        for (std::size_t i = from; i < to; ++i) {
            // Channel 0 may stand above the maximum: it adds no depth instead of a wrapped one.
            const auto depth = static_cast<float>(counts[i] < maximum ? maximum - counts[i] : 0);
            weighted += static_cast<float>(i) * depth;
            total += depth;
        }
        result.dips.push_back(total > 0 ? weighted / total : static_cast<float>(p));
    }
    const std::size_t d = result.dips.size() - 1;
    float sum = 0;
    for (std::size_t k = 0; k < d; ++k) {
        sum += result.dips[k + 1] - result.dips[k];
    }
    result.meanSpacing = sum / static_cast<float>(d);
    for (std::size_t k = 0; k < d; ++k) {
        // Dips at 10, 30 and 52 give spacings 20 and 22, a mean of 21, and deviations of about
        // -0.048 and +0.048.
        result.deviations.push_back((result.dips[k + 1] - result.dips[k]) / result.meanSpacing -
                                    1.0f);
    }
    return result;
}

int LinearityCalibration(float halfWavelength, float meanSpacing, unsigned channels) {
    // Rounds to the nearest integer: 266 × 1000 / 100 gives 2660.
    return static_cast<int>(
        std::floor(halfWavelength / meanSpacing * static_cast<float>(channels) + 0.5f));
}
