#pragma once

#include <array>
#include <optional>
#include <string>

#include "analysis/fit_engine.h"
#include "analysis/instrumental_response.h"
#include "spectrum/kavro_spectrum.h"

// The options a user sets in a detailed fit before pressing FIT, for fitting without a window.
struct RegionFitOptions {
    int model = kModelDho;  // 1..4; 4 needs a response of more than 2 samples
    int subdivision = 1;    // as typed; 1 or less means none
    std::optional<double> zeroFrequency;
    // Index 1..4 = B, A, nu0, Gamma. A start value replaces the guess; a fixed parameter keeps
    // its start value (the guess when none is given).
    std::array<std::optional<double>, 5> start{};
    std::array<bool, 5> fixed{};
    int maxIterations = 20;
};

struct RegionFitResult {
    bool converged = false;
    std::string failure;  // why not, without the engine's prefix; empty when converged
    std::array<double, 5> parameters{};
    std::array<double, 5> errors{};
    double chisq = 0;
    double reducedChisq = 0;
    int iterations = 0;
    int points = 0;
    double firstFrequency = 0;  // GHz, the first and last channel of the region
    double lastFrequency = 0;
};

// Fits channels lower..higher (both included, clipped to the spectrum) as a detailed fit does:
// the initial pass that stores the guesses, the options applied, then one run. The numbers are
// those the detailed fit gives for the same spectrum, region and options.
RegionFitResult FitSpectrumRegion(const CKavroSpectrum& spectrum, int lower, int higher,
                                  const CInstrumentalResponseFunction* response,
                                  const RegionFitOptions& options);

// The channels whose frequency lies within lo..hi GHz (both included); nothing when none does.
std::optional<std::pair<int, int>> ChannelsWithin(const CKavroSpectrum& spectrum, double lo,
                                                  double hi);
