/*
 * Runs the live fit of the spectrum window. Every N accumulated cycles, dispatch copies the marked
 * channels into a job and posts it to a worker thread, whose LiveFitWorker fits it and posts the
 * outcome back as WM_LIVEFIT_RESULT. generation_ ties each job to the run, region and spectrum it
 * came from. stop, forgetRun and a run ended by a channel change increment it, so a result that
 * arrives afterwards is dropped. inFlight_ allows one job at a time, start_ carries the last
 * parameters into the next job, and converged results grow the history, the overlay and the panel.
 */
#include "window/analysis/live_fit_part.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "analysis/fit_models.h"
#include "analysis/quick_fit.h"
#include "platform/message_thread.h"
#include "platform/messages.h"
#include "spectrum/formatted.h"
#include "window/acquisition/operating_flags.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string channelsText(std::uint16_t first, std::uint16_t last) {
    return formatted("channels %u-%u", static_cast<unsigned>(first), static_cast<unsigned>(last));
}

}  // namespace

// Runs on the worker thread: other ids and messages without a Job payload are ignored, and the
// outcome goes back through the window's queue instead of being applied here.
void LiveFitWorker::onMessage(Message& message) {
    if (message.id != msg::WM_LIVEFIT_JOB) {
        return;
    }
    if (const livefit::Job* job = message.payloadAs<livefit::Job>()) {
        window_.post(makeMessage(msg::WM_LIVEFIT_RESULT, 0, 0, livefit::Fit(*job)));
    }
}

LiveFitPart::LiveFitPart(CSpectrumwnd& window) : w_(window) {
    w_.addCommand(cmd::kLiveFit, [this] { toggle(); });
    w_.addCommand(cmd::kLiveFitTrend,
                  [this] { w_.view().showLiveFitTrend(history_, historyModel_); });
    w_.addMessageHandler(msg::WM_LIVEFIT_RESULT, [this](Message& m) { onResult(m); });
    w_.state().onFrameAccumulated([this](const GatheredScan&) { cycleAccumulated(); });
    w_.state().onRunStarted([this](RunKind) { cyclesSinceFit_ = 0; });
    // Only a run that ended because the channels changed drops the job in flight; after any other
    // ending, a running fit is still shown.
    w_.state().onRunEnded([this](RunKind, RunEnd reason) {
        if (on_ && reason == RunEnd::ChannelsChanged) {
            ++generation_;
            inFlight_ = false;
            setStatus(livefit::Status::ChannelsChanged,
                      "the controller switched under the counts, the run stopped");
        }
    });
    // The history and the curve describe the counts they were fitted to.
    w_.state().onSpectrumReplaced([this](SpectrumSource source) {
        // Only a resize during a run sets the status and keeps a notice for the next result; any
        // replacement then forgets the history, the overlay and the job in flight.
        if (on_ && source == SpectrumSource::Resized && w_.state().running()) {
            setStatus(livefit::Status::ChannelsChanged,
                      formatted("fitting afresh on %u channels",
                                static_cast<unsigned>(w_.state().spectrum().channels)));
            notice_ = std::make_pair(status_, detail_);
        }
        forgetRun();
    });
    w_.state().onSaved([this](const SpectrumFileName& file) {
        if (!history_.empty() && !file.path.empty()) {
            writeHistory(file.path);
        }
    });
}

LiveFitPart::~LiveFitPart() {
    // The plot drops its pointer to extra_ before overlay_ and extra_ are destroyed.
    w_.plot().showLiveFitOverlay({});
    thread_.reset();  // waits for a fit still running; its result is not read
}

void LiveFitPart::toggle() {
    if (on_) {
        stop();
        return;
    }
    const bool responseLoaded = w_.response().commands().Response().GetCount() > 2;
    livefit::Options proposed = options_;
    // Each refused choice is reported and offered again as the dialog's proposal, so the operator
    // corrects it instead of retyping it; closing the dialog without a choice leaves live fit off.
    while (auto chosen = w_.view().chooseLiveFit(proposed, responseLoaded)) {
        if (auto refusal = livefit::OptionsRefusal(*chosen, responseLoaded)) {
            w_.prompter().tell(*refusal, PromptIcon::Exclamation, "Live fit");
            proposed = *chosen;
            continue;
        }
        start(*chosen);
        return;
    }
}

// Also serves as a restart after stop: the cadence, target and region tracking are reset, but the
// history is kept unless the model differs. The worker thread is created on the first start and
// kept across stop and start.
void LiveFitPart::start(const livefit::Options& options) {
    options_ = options;
    on_ = true;
    targetSpent_ = false;
    cyclesSinceFit_ = 0;
    start_ = {};
    lastRegion_.reset();
    notice_.reset();
    if (!history_.empty() && historyModel_ != options_.model) {
        forgetRun();  // one history holds one model
    }
    historyModel_ = options_.model;
    if (!thread_) {
        thread_ = std::make_unique<MessageThread>(std::make_unique<LiveFitWorker>(w_));
        thread_->start();
    }
    setStatus(livefit::Status::Waiting);
}

void LiveFitPart::stop() {
    on_ = false;
    ++generation_;  // a fit still running is not shown
    inFlight_ = false;
    setStatus(livefit::Status::Off);
    clearOverlay();
}

void LiveFitPart::fillFlags(OperatingFlags& flags) const {
    flags.liveFitOn = on_;
    flags.liveFitHistory = !history_.empty();
}

// Incrementing generation_ keeps a job already posted from adding a point to the cleared history;
// the view gets the empty history, and the panel is shown only while live fit is on.
void LiveFitPart::forgetRun() {
    ++generation_;
    inFlight_ = false;
    history_.clear();
    fits_ = 0;
    skipped_ = 0;
    start_ = {};
    lastRegion_.reset();
    lastChannels_ = 0;
    clearOverlay();
    w_.view().liveFitHistoryChanged(history_, historyModel_);
    if (on_) {
        showPanel();
    }
}

// With every = 3, the first two cycles return and the third dispatches; the counter is reset
// before the in-flight check, so after a skip the next try is again a full N cycles away.
void LiveFitPart::cycleAccumulated() {
    if (!on_ || ++cyclesSinceFit_ < options_.every) {
        return;
    }
    cyclesSinceFit_ = 0;
    if (inFlight_) {
        ++skipped_;  // never queued: the next one starts from a newer spectrum anyway
        showPanel();
        return;
    }
    const std::int64_t begin = nowNs();
    dispatch();
    noteWindowTime(begin);
}

// Both dispatching and result handling count here, so worstWindowMs is the longest single turn
// either took on the window thread.
void LiveFitPart::noteWindowTime(std::int64_t beginNs) {
    timings_.worstWindowMs =
        std::max(timings_.worstWindowMs, static_cast<double>(nowNs() - beginNs) * 1e-6);
}

// A refusal only sets the status and posts nothing, leaving inFlight_ false so the next due cycle
// tries again; markers beyond the channel count, or counts shorter than it, are refused before any
// index is used.
void LiveFitPart::dispatch() {
    const OperatingFlags f = w_.flags();
    const CKavroSpectrum& spectrum = w_.state().spectrum();
    if (!f.bothMarkers() || f.marker1Channel >= spectrum.channels ||
        f.marker2Channel >= spectrum.channels || spectrum.counts.size() < spectrum.channels) {
        setStatus(livefit::Status::NoMarkers);
        return;
    }
    if (!(spectrum.scanAmplitude > 0)) {
        setStatus(livefit::Status::NoFrequencyAxis);
        return;
    }
    const CInstrumentalResponseFunction& response = w_.response().commands().Response();
    if (options_.model == kModelConvolvedDho && response.GetCount() <= 2) {
        setStatus(livefit::Status::NoResponse);
        return;
    }
    const quickfit::Region region = quickfit::RegionOf(f.marker1Channel, f.marker2Channel);
    const auto regionNow = std::make_pair(region.first, region.last);
    // lastChannels_ of 0 means no job yet since the last forget. A channel-count change takes
    // precedence over moved markers; either one zeroes start_ so the worker guesses afresh, and
    // keeps the message in notice_ for the next result.
    if (lastChannels_ != 0 && lastChannels_ != spectrum.channels) {
        start_ = {};
        setStatus(
            livefit::Status::ChannelsChanged,
            formatted("fitting afresh on %u channels", static_cast<unsigned>(spectrum.channels)));
        notice_ = std::make_pair(status_, detail_);
    } else if (lastRegion_ && *lastRegion_ != regionNow) {
        start_ = {};
        setStatus(livefit::Status::MarkersMoved, channelsText(region.first, region.last));
        notice_ = std::make_pair(status_, detail_);
    }
    lastRegion_ = regionNow;
    lastChannels_ = spectrum.channels;

    livefit::Job job;
    job.generation = generation_;
    job.cycle = static_cast<std::uint32_t>(std::max(spectrum.scanCount, 0));
    if (history_.empty() && fits_ == 0) {
        historyStartNs_ = nowNs();
    }
    job.queuedAtNs = nowNs();
    job.seconds = static_cast<double>(job.queuedAtNs - historyStartNs_) * 1e-9;
    job.firstChannel = region.first;
    job.lastChannel = region.last;
    const double width = spectrum.ChannelWidth();
    const int centre = spectrum.channels / 2;
    job.frequencies.reserve(static_cast<std::size_t>(region.points()));
    job.counts.reserve(static_cast<std::size_t>(region.points()));
    for (int c = region.first; c <= region.last; ++c) {
        // Frequencies are offsets from the middle channel: with 512 channels and width 0.1,
        // channel 250 gets (250 − 256) × 0.1 = −0.6.
        job.frequencies.push_back(static_cast<double>(c - centre) * width);
        job.counts.push_back(spectrum.counts[static_cast<std::size_t>(c)]);
    }
    job.model = options_.model;
    job.subdivision = options_.subdivision;
    if (options_.model == kModelConvolvedDho) {
        job.response.reserve(response.points().size());
        for (const PointData& p : response.points()) {
            job.response.push_back(p.value);
        }
        job.centreOnMaximum = response.centreOnMaximum != 0;
        job.responseCentreIndex = static_cast<std::uint16_t>(response.ZeroIndex() + 1);
    }
    job.start = start_;
    inFlight_ = true;
    // inFlight_ stays true until a result of the current generation arrives or the generation is
    // incremented.
    thread_->post(makeMessage(msg::WM_LIVEFIT_JOB, 0, 0, std::move(job)));
}

void LiveFitPart::onResult(Message& m) {
    const std::int64_t begin = nowNs();
    handleResult(m);
    noteWindowTime(begin);
}

void LiveFitPart::handleResult(Message& m) {
    livefit::Outcome* outcome = m.payloadAs<livefit::Outcome>();
    if (!outcome || outcome->generation != generation_) {
        return;  // of a run, region or spectrum that is gone
    }
    inFlight_ = false;
    if (!on_) {
        return;
    }
    // Too few counts and unconverged fits add no point and leave the history and overlay as they
    // were; only the status and the next start change.
    if (outcome->tooFewCounts) {
        start_ = {};
        setStatus(livefit::Status::TooFewCounts);
        return;
    }
    if (!outcome->converged) {
        // An unfinished fit's values are a better start than the guess; a failed one's are not.
        start_ = outcome->unfinished ? outcome->parameters : std::array<double, 5>{};
        setStatus(livefit::Status::Failed, outcome->failure);
        return;
    }
    start_ = outcome->parameters;
    ++fits_;
    history_.push_back(outcome->point);
    showOverlay(*outcome);
    // A pending notice replaces the plain Fitted status for exactly one converged result.
    if (notice_) {
        setStatus(notice_->first, notice_->second);
        notice_.reset();
    } else {
        setStatus(livefit::Status::Fitted);
    }
    const auto& target = options_.targetShiftError;
    // The target stops acquisition at most once per start and only while acquiring; targetSpent_
    // is cleared only by start.
    if (target && !targetSpent_ && outcome->point.shiftError < *target && w_.state().acquiring()) {
        targetSpent_ = true;  // a resumed run goes on until the operator stops it
        setStatus(livefit::Status::TargetReached,
                  formatted("shift error %.4f GHz below %.4f GHz, run stopped",
                            outcome->point.shiftError, *target));
        w_.OnCommand(ctl::kAcquisition);  // as the Stop button does
    }
    w_.view().liveFitHistoryChanged(history_, historyModel_);
    w_.view().redraw();
    // Measured from queuing the job to here, so it includes the time the result waited in the
    // window's queue; totalDelayMs divided by results gives the mean.
    const double delay = static_cast<double>(nowNs() - outcome->queuedAtNs) * 1e-6;
    timings_.lastDelayMs = delay;
    timings_.worstDelayMs = std::max(timings_.worstDelayMs, delay);
    timings_.totalDelayMs += delay;
    ++timings_.results;
}

void LiveFitPart::setStatus(livefit::Status status, std::string detail) {
    status_ = status;
    detail_ = std::move(detail);
    showPanel();
}

livefit::PanelTexts LiveFitPart::panel() const {
    std::optional<livefit::Point> last;
    if (!history_.empty()) {
        last = history_.back();
    }
    return livefit::Panel(status_, detail_, last, fits_, skipped_);
}

void LiveFitPart::showPanel() {
    w_.view().showLiveFit(panel());
}

std::optional<livefit::Snapshot> LiveFitPart::snapshot() const {
    if (!on_) {
        return std::nullopt;
    }
    livefit::Snapshot s;
    s.options = options_;
    s.status = livefit::StatusText(status_, detail_);
    if (!history_.empty()) {
        s.last = history_.back();
    }
    s.fits = fits_;
    s.skipped = skipped_;
    s.cycle = static_cast<std::uint32_t>(std::max(w_.state().spectrum().scanCount, 0));
    return s;
}

void LiveFitPart::showOverlay(const livefit::Outcome& outcome) {
    const CKavroSpectrum& spectrum = w_.state().spectrum();
    // The overlay is a copy of the whole current spectrum with the fitted channels overwritten;
    // extra_ limits what is drawn to the fitted range.
    overlay_ = std::make_unique<CKavroSpectrum>(spectrum);
    const std::uint16_t first = outcome.point.firstChannel;
    for (std::size_t k = 0; k < outcome.curve.size(); ++k) {
        const std::size_t c = first + k;
        if (c < overlay_->counts.size()) {
            // Each model value is rounded up and clamped to fit std::uint32_t: 12.3 gives 13, −2
            // gives 0, and anything above 4e9 gives 4000000000. Indexes past the copied counts are
            // skipped.
            const double v = std::ceil(outcome.curve[k]);
            overlay_->counts[c] = v > 0 ? static_cast<std::uint32_t>(std::min(v, 4.0e9)) : 0;
        }
    }
    extra_ = ExtraSpectrum{overlay_.get(), 1.0, true, first, outcome.point.lastChannel};
    // The plot keeps a pointer to extra_, which points into overlay_, so both must stay alive
    // until clearOverlay or the destructor hides the overlay.
    w_.plot().showLiveFitOverlay({&extra_, 1});
}

void LiveFitPart::clearOverlay() {
    if (!overlay_) {
        return;
    }
    w_.plot().showLiveFitOverlay({});
    overlay_.reset();
    w_.view().redraw();
}

void LiveFitPart::writeHistory(const std::string& spectrumPath) {
    const std::string path = livefit::HistoryPathFor(spectrumPath);
    // A failure is only reported: the history stays in memory and is written again with the next
    // save.
    if (auto failure = writeFileAtomically(path, livefit::HistoryCsv(history_, historyModel_))) {
        w_.prompter().tell(formatted(kHistoryNotWritten, path.c_str(), failure->c_str()),
                           PromptIcon::Exclamation);
    }
}
