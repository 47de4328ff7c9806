/*
 * Runs one live-fit job at a time: it checks the user's options, fits the DHO, plain or convolved
 * with the response, over the counts between the markers, and turns the engine's outcome into a
 * history point and fitted curve. The remaining functions render that state: status and panel
 * texts, a CSV of the point history, and the history file's path beside the spectrum.
 */
#include "analysis/live_fit.h"

#include <algorithm>
#include <cmath>

#include "analysis/fit_engine.h"
#include "spectrum/formatted.h"

namespace livefit {

namespace {

// Never asks the driver to stop; it keeps the last failure text, which Fit prefers over the
// engine's.
class FailureCatcher : public FitObserver {
public:
    bool cycleDone(int, int) override { return false; }
    void fitFailed(const std::string& message) override { text = message; }
    std::string text;
};

// The prefix is removed only where the text starts with it; other text is returned unchanged.
std::string withoutPrefix(const std::string& text) {
    const std::string prefix = kFitErrorPrefix;
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

}  // namespace

// Rules are checked in order and the first broken one's text is returned; nullopt means the
// options are acceptable. The subdivision matters only for the convolved model, and the target
// test is written so NaN is refused too.
std::optional<std::string> OptionsRefusal(const Options& options, bool responseLoaded) {
    if (options.every < kMinEvery || options.every > kMaxEvery) {
        return formatted("Refresh every %d to %d cycles.", kMinEvery, kMaxEvery);
    }
    if (options.model != kModelDho && options.model != kModelConvolvedDho) {
        return std::string("The live fit uses the DHO, alone or convolved with the response.");
    }
    if (options.model == kModelConvolvedDho && !responseLoaded) {
        return std::string(
            "No instrumental response is loaded: load or select one for the convolved model, or "
            "choose the plain DHO.");
    }
    if (options.model == kModelConvolvedDho &&
        (options.subdivision < 1 || options.subdivision > 99)) {
        return std::string("The subdivision runs from 1 to 99.");
    }
    if (options.targetShiftError && !(*options.targetShiftError > 0)) {
        return std::string("The target error of the shift must be above 0 GHz.");
    }
    return std::nullopt;
}

Outcome Fit(const Job& job) {
    // Bookkeeping is copied before any check, so even a rejected outcome identifies its job.
    Outcome out;
    out.generation = job.generation;
    out.queuedAtNs = job.queuedAtNs;
    out.point.cycle = job.cycle;
    out.point.seconds = job.seconds;
    out.point.firstChannel = job.firstChannel;
    out.point.lastChannel = job.lastChannel;
    // Empty counts give a peak of 0 and end as too few counts before the frequencies are read.
    const double peak =
        job.counts.empty() ? 0.0 : *std::max_element(job.counts.begin(), job.counts.end());
    if (peak < kMinPeakCounts || static_cast<int>(job.counts.size()) < kMinPoints) {
        out.tooFewCounts = true;
        return out;
    }

    FitEngineState engine;
    engine.model = job.model;
    // A subdivision of 1 is stored as 0, as the worker does.
    engine.subdivision = job.subdivision <= 1 ? 0 : job.subdivision;
    engine.maxIterations = kMaxIterations;
    engine.parameters = job.start;
    engine.freeFlags = {0, 1, 1, 1, 1};
    // A convolved request with two or fewer response samples runs as the plain DHO.
    engine.convolution = job.model == kModelConvolvedDho && job.response.size() > 2 ? 1 : 0;
    if (engine.convolution) {
        engine.SetResponse(job.response);
        engine.centreOnMaximum = job.centreOnMaximum ? 1 : 0;
        engine.responseCentreIndex = job.centreOnMaximum ? 0 : job.responseCentreIndex;
    } else {
        engine.model = kModelDho;
    }
    engine.SetPoints(job.frequencies, job.counts);
    FailureCatcher catcher;
    const int result = RunFitDriver(engine, &catcher);

    out.iterations = engine.iterationsPerformed;
    // Without an observer message, an engine error gives its own text and a nonzero driver result
    // alone gives "no convergence".
    if (!catcher.text.empty()) {
        out.failure = catcher.text;
    } else if (engine.errorFlag || result != 0) {
        out.failure = engine.errorFlag ? withoutPrefix(engine.errorText) : "no convergence";
        // Only a fit whose cycles ran out reached values worth going on from.
        out.unfinished = engine.errorText.find("Not converged") != std::string::npos;
    }
    out.converged = out.failure.empty();
    const auto& p = engine.parameters;
    const auto& e = engine.errors;
    out.parameters = p;
    // E.g. over 10 to 14 GHz the span is 4, so the shift error must stay below 2 GHz; NaN fails as
    // well. The outcome then keeps the parameters but yields no point.
    const double span = std::fabs(job.frequencies.back() - job.frequencies.front());
    if (out.converged && !(e[3] < span / 2)) {
        // A line as uncertain as the region is wide is noise yet, and no start for the next.
        out.converged = false;
        out.tooFewCounts = true;
        return out;
    }
    if (out.converged) {
        out.point.shift = p[3];
        out.point.shiftError = e[3];
        out.point.width = p[4];
        out.point.widthError = e[4];
        out.point.reducedChisq = engine.reducedChisq;
        out.curve.reserve(static_cast<std::size_t>(engine.fittedCurve.GetCount()));
        // Only the model values are kept, in the fitted curve's order.
        for (const PointData& point : engine.fittedCurve.points()) {
            out.curve.push_back(point.value);
        }
    }
    return out;
}

std::string StatusText(Status status, const std::string& detail) {
    switch (status) {
        case Status::Off:
            return "Live fit off";
        case Status::Waiting:
            return "Waiting for the first fit";
        case Status::Fitted:
            return "Fitted";
        case Status::TooFewCounts:
            return "Too few counts yet between the markers";
        case Status::Failed:
            return "Fit failed: " + detail;
        case Status::MarkersMoved:
            return "Markers moved: fitting afresh over " + detail;
        case Status::ChannelsChanged:
            return "Channel count changed: " + detail;
        case Status::NoMarkers:
            return "Place both markers around the line to fit";
        case Status::NoFrequencyAxis:
            return "The spectrum has no scan amplitude: no frequency to fit";
        case Status::NoResponse:
            return "No instrumental response loaded for the convolved model";
        case Status::TargetReached:
            return "Target reached: " + detail;
    }
    return {};
}

PanelTexts Panel(Status status, const std::string& detail, const std::optional<Point>& last,
                 int fits, int skipped) {
    PanelTexts t;
    t.shown = status != Status::Off;
    // Without a last point the panel shows dashes and only the fit counts.
    if (last) {
        t.shift = formatted("Shift: %.4f \xC2\xB1 %.4f GHz", last->shift, last->shiftError);
        t.width = formatted("Width: %.4f \xC2\xB1 %.4f GHz", last->width, last->widthError);
        t.cycle = formatted("Cycle %u (%.0f s), %d fits, %d skipped", last->cycle, last->seconds,
                            fits, skipped);
    } else {
        t.shift = "Shift: -";
        t.width = "Width: -";
        t.cycle = formatted("%d fits, %d skipped", fits, skipped);
    }
    t.status = StatusText(status, detail);
    // Every status other than these four is flagged as a problem.
    t.statusIsProblem = status != Status::Fitted && status != Status::Waiting &&
                        status != Status::TargetReached && status != Status::Off;
    return t;
}

const char* ModelName(int model) {
    return model == kModelConvolvedDho ? "DHO convolved with the instrumental response" : "DHO";
}

std::string HistoryCsv(const std::vector<Point>& points, int model) {
    // The header, then one row per point, each tagged with the same model.
    std::string out = kCsvHeader;
    out += '\n';
    for (const Point& p : points) {
        out +=
            formatted("%u,%.3f,%.9g,%.9g,%.9g,%.9g,%.9g,%u,%u,%s\n", p.cycle, p.seconds, p.shift,
                      p.shiftError, p.width, p.widthError, p.reducedChisq,
                      static_cast<unsigned>(p.firstChannel), static_cast<unsigned>(p.lastChannel),
                      model == kModelConvolvedDho ? "dho-conv" : "dho");
    }
    return out;
}

// A dot before the last slash is no extension: "data.v2/scan" gives "data.v2/scan.livefit.csv",
// "C:\data\scan.dat" gives "C:\data\scan.livefit.csv".
std::string HistoryPathFor(const std::string& spectrumPath) {
    const std::size_t slash = spectrumPath.find_last_of("/\\");
    const std::size_t dot = spectrumPath.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? spectrumPath.substr(0, dot) : spectrumPath) + ".livefit.csv";
}

}  // namespace livefit
