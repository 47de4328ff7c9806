/*
 * Fits a marked channel range the way the detailed fit window does, but without a window.
 * FitSpectrumRegion copies the clipped region's channel frequencies and counts into a
 * FitEngineState. It then runs a zero-iteration pass that leaves guessed parameters in the engine,
 * lays the options over those guesses, and runs the driver once with a FailureCatcher to collect
 * any message. ChannelsWithin maps a GHz range onto the first and last channels inside it.
 */
#include "analysis/region_fit.h"

#include <algorithm>

namespace {

constexpr int kMinimumPoints = 6;  // the detailed fit refuses a window of 5 or fewer

// Keeps the last message passed to fitFailed; cycleDone answers false on every cycle.
class FailureCatcher : public FitObserver {
public:
    bool cycleDone(int, int) override { return false; }
    void fitFailed(const std::string& message) override { text = message; }
    std::string text;
};

// The response's point values in their stored order, as the engine takes them.
std::vector<double> ResponseSamples(const CInstrumentalResponseFunction& response) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(response.GetCount()));
    for (const PointData& p : response.points()) {
        samples.push_back(p.value);
    }
    return samples;
}

}  // namespace

std::optional<std::pair<int, int>> ChannelsWithin(const CKavroSpectrum& spectrum, double lo,
                                                  double hi) {
    CKavroSpectrum copy(spectrum);
    int first = -1;
    int last = -1;
    // Every channel is scanned, so on a non-monotonic frequency axis the pair runs from the first
    // match to the last and includes any channels between them that fall outside.
    for (int c = 0; c < static_cast<int>(copy.channels); ++c) {
        const double f = copy.ChannelFrequency(static_cast<std::uint16_t>(c));
        if (f >= lo && f <= hi) {
            if (first < 0) {
                first = c;
            }
            last = c;
        }
    }
    if (first < 0) {
        return std::nullopt;
    }
    return std::make_pair(first, last);
}

RegionFitResult FitSpectrumRegion(const CKavroSpectrum& spectrum, int lower, int higher,
                                  const CInstrumentalResponseFunction* response,
                                  const RegionFitOptions& options) {
    RegionFitResult result;
    CKavroSpectrum s(spectrum);
    // Swaps reversed bounds and clips to 0..elementCount-1; a range wholly outside the spectrum
    // leaves no points and is refused below.
    const int lo = std::max(std::min(lower, higher), 0);
    const int hi = std::min(std::max(lower, higher), static_cast<int>(s.elementCount()) - 1);
    std::vector<double> frequencies;
    std::vector<double> counts;
    for (int c = lo; c <= hi; ++c) {
        frequencies.push_back(s.ChannelFrequency(static_cast<std::uint16_t>(c)));
        counts.push_back(s.counts[static_cast<std::size_t>(c)]);
    }
    result.points = static_cast<int>(frequencies.size());
    if (!frequencies.empty()) {
        result.firstFrequency = frequencies.front();
        result.lastFrequency = frequencies.back();
    }
    const bool haveResponse = response != nullptr && response->GetCount() > 0;

    FitEngineState engine;
    // The initial pass: DHO, no zero offset, every parameter free and guessed.
    engine.model = kModelDho;
    engine.z = 0;
    engine.subdivision = 1;
    // Zero iterations: the pass only stores its guesses in engine.parameters, and every parameter
    // without a start value keeps that guess for the run.
    engine.maxIterations = 0;
    engine.parameters = {0, 0, 0, 0, 0};
    engine.freeFlags = {0, 1, 1, 1, 1};
    engine.convolution = haveResponse && response->GetCount() >= 2 ? 1 : 0;
    if (engine.convolution) {
        engine.SetResponse(ResponseSamples(*response));
        engine.centreOnMaximum = response->centreOnMaximum;
        engine.responseCentreIndex = static_cast<std::uint16_t>(response->ZeroIndex() + 1);
    }
    engine.SetPoints(frequencies, counts);
    RunFitDriver(engine);

    // The options, as the window sends them.
    engine.model = options.model;
    engine.subdivision = options.subdivision <= 1 ? 0 : options.subdivision;
    engine.z = options.zeroFrequency.value_or(0.0);
    for (std::size_t k = 1; k <= 4; ++k) {
        if (options.start[k]) {
            engine.parameters[k] = *options.start[k];
        }
        engine.freeFlags[k] = options.fixed[k] ? 0 : 1;
    }

    // The run.
    engine.maxIterations = static_cast<std::uint16_t>(std::clamp(options.maxIterations, 0, 65535));
    engine.chisq = 0;
    // This needs more than two response samples, while the first pass convolved with two or more,
    // so a two-sample response convolves there but the run falls back to plain DHO.
    if (engine.model == kModelConvolvedDho && haveResponse && response->GetCount() > 2) {
        engine.convolution = 1;
    } else {
        if (engine.model == kModelConvolvedDho) {
            engine.model = kModelDho;
        }
        engine.convolution = 0;
    }
    engine.iterationsPerformed = 0;
    engine.errorFlag = false;
    engine.errorText.clear();
    engine.errors = {0, 0, 0, 0, 0};
    // A refused region still returns the guesses and start values in parameters, with errors and
    // chisq left at zero.
    if (result.points < kMinimumPoints) {
        result.failure = "Fitting is not possible with so few points";
        result.parameters = engine.parameters;
        return result;
    }
    if (engine.convolution) {
        engine.SetResponse(ResponseSamples(*response));
        engine.centreOnMaximum = response->centreOnMaximum;
        // Unlike the first pass, a response centred on its maximum sends index 0 here; otherwise
        // the zero index goes in 1-based.
        engine.responseCentreIndex =
            response->centreOnMaximum ? 0 : static_cast<std::uint16_t>(response->ZeroIndex() + 1);
    }
    // The fit sees frequencies relative to z: with z = 5 GHz, a channel at 5.2 enters as 0.2,
    // while firstFrequency and lastFrequency stay unshifted.
    if (engine.z != 0) {
        for (double& f : frequencies) {
            f -= engine.z;
        }
    }
    engine.SetPoints(frequencies, counts);
    FailureCatcher catcher;
    const int outcome = RunFitDriver(engine, &catcher);

    result.parameters = engine.parameters;
    result.errors = engine.errors;
    result.chisq = engine.chisq;
    result.reducedChisq = engine.reducedChisq;
    result.iterations = engine.iterationsPerformed;
    // The observer's message wins over the engine's error text, which loses kFitErrorPrefix when
    // it starts with it; a non-zero driver result with neither gets a generic text.
    if (!catcher.text.empty()) {
        result.failure = catcher.text;
    } else if (engine.errorFlag) {
        const std::string prefix = kFitErrorPrefix;
        result.failure = engine.errorText.starts_with(prefix)
                             ? engine.errorText.substr(prefix.size())
                             : engine.errorText;
    } else if (outcome != 0) {
        result.failure = "The fit did not converge.";
    }
    // Converged means only that no failure text was set.
    result.converged = result.failure.empty();
    return result;
}
