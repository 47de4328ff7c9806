/*
 * Checks that FitSpectrumRegion, the direct region fit, returns exactly the parameters, errors and
 * reduced chi-square that the fit worker produces when driven through its messages, and that it
 * refuses a region with too few points. DetailedFit replays on a MessageThread the sequence a fit
 * window posts to a CGFIT_object: prepare, options, run, save. SnapshotSink catches the
 * FitSnapshot that the save sends to the views sink. Both paths read one seeded noisy spectrum and
 * are compared with EXPECT_EQ on doubles, so the two fits must follow the same arithmetic step for
 * step, not merely agree closely.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>

#include "analysis/fit_worker.h"
#include "analysis/region_fit.h"
#include "platform/message_thread.h"
#include "scripted_prompter.h"

namespace {

// QCoreApplication keeps references to argc and argv for as long as it lives, so they sit at
// namespace scope rather than on DetailedFit's stack.
int argc = 1;
char arg0[] = "region_fit_test";
char* argv[] = {arg0, nullptr};

// Keeps the snapshot the worker hands out for GRAPH.TXT: the exact numbers of its last fit.
class SnapshotSink : public MessageSink {
public:
    // Runs on the worker's thread, hence the lock; only a FitSnapshot payload under the
    // save-request id is kept, other messages are dropped, and a later snapshot replaces an
    // earlier one.
    void post(Message m) override {
        std::lock_guard lock(mutex_);
        if (const auto* s = m.payloadAs<FitSnapshot>(); s && m.id == fitmsg::WM_FIT_SAVE_REQUEST) {
            snapshot_ = *s;
            changed_.notify_all();
        }
    }
    // Waits up to 30 seconds and then returns whatever it has, possibly empty, so a worker that
    // never saves fails the caller's EXPECT_TRUE instead of hanging the run.
    std::optional<FitSnapshot> wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return snapshot_.has_value(); });
        return snapshot_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<FitSnapshot> snapshot_;
};

// Swallows what the worker sends to the main window; only the views sink is read.
class NullSink : public MessageSink {
public:
    void post(Message) override {}
};

// A noisy 1024-channel spectrum of 30 GHz with a DHO line at 5 GHz.
CKavroSpectrum NoisySpectrum() {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = 30;
    // Seed 7 makes the Poisson noise repeatable, so within one case both fits see identical
    // counts; each channel's mean is a flat 100 plus the line shape at that channel's frequency.
    std::mt19937 random(7);
    for (int c = 0; c < 1024; ++c) {
        const double x = s.ChannelFrequency(static_cast<std::uint16_t>(c));
        // A new distribution per channel, because its mean changes with the channel's frequency.
        std::poisson_distribution<int> counts(100 + DhoShape(x, 3000, 5.0, 0.3));
        s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts(random));
    }
    return s;
}

// Twenty-five points spaced 30 / 1023 apart with a Gaussian height of variance 4 in i over a floor
// of 1: the peak at i = 0 is 501 and the ends at i = ±12 come to about 1.
CInstrumentalResponseFunction Response() {
    CInstrumentalResponseFunction r;
    for (int i = -12; i <= 12; ++i) {
        r.AddPoint(i * 30.0 / 1023, std::exp(-0.5 * i * i / 4.0) * 500 + 1);
    }
    r.UpdateSampleStep();
    return r;
}

// The detailed fit: the worker driven by the messages its window sends.
FitSnapshot DetailedFit(const CKavroSpectrum& spectrum, int lower, int higher,
                        const CInstrumentalResponseFunction* response, const RegionFitOptions& o) {
    // Built once on the first call and reused by later calls, since Qt allows a single
    // QCoreApplication per process.
    static QCoreApplication app(argc, argv);
    SnapshotSink views;
    NullSink main;
    ScriptedPrompter prompter;
    FitWorkerSetup setup;
    setup.mainWindow = &main;
    setup.views = &views;
    setup.prompter = &prompter;
    setup.progress = std::make_shared<FitProgressFlags>();
    setup.spectrum = spectrum;
    setup.lowerMarker = lower;
    setup.higherMarker = higher;
    // Only the convolved case passes a response; for the others setup.response is left as
    // constructed.
    if (response != nullptr) {
        setup.response.CopyFrom(*response);
    }
    // setup is moved into the worker here, so every field has to be filled in before this line.
    MessageThread thread(std::make_unique<CGFIT_object>(std::move(setup)));
    thread.start();
    thread.post(makeMessage(msg::WM_FIT_PREPARE));
    using fitmsg::FitOption;
    // The convolved model is chosen through the convolution switch; every other model number goes
    // through FitOption::Model.
    if (o.model == kModelConvolvedDho) {
        thread.post(fitmsg::MakeFitOptionMessage(FitOption::Convolution, 1, std::nullopt));
    } else {
        thread.post(fitmsg::MakeFitOptionMessage(FitOption::Model, o.model, std::nullopt));
    }
    thread.post(fitmsg::MakeFitOptionMessage(FitOption::Subdivision, o.subdivision, std::nullopt));
    // Sent only when a zero frequency is set, with its value in the message's optional slot.
    if (o.zeroFrequency) {
        thread.post(fitmsg::MakeFitOptionMessage(FitOption::ZeroFrequency, 1, *o.zeroFrequency));
    }
    // Indexed by parameter number, so entries 1 to 4 line up with RegionFitOptions' start and
    // fixed arrays as the loop reads them; entry 0 is never read.
    const FitOption items[] = {FitOption::Baseline, FitOption::Baseline, FitOption::Area,
                               FitOption::Frequency, FitOption::HalfWidth};
    for (std::size_t k = 1; k <= 4; ++k) {
        // A parameter with neither a start value nor a fixed flag sends nothing and keeps the
        // worker's own guess; a fixed one without a start sends flag 1 with an empty value.
        if (o.start[k] || o.fixed[k]) {
            thread.post(fitmsg::MakeFitOptionMessage(items[k], o.fixed[k] ? 1 : 0, o.start[k]));
        }
    }
    thread.post(makeMessage(msg::WM_FIT_RUN, o.maxIterations));
    // The save is posted after the run, so the snapshot it produces carries the finished fit's
    // numbers.
    thread.post(makeMessage(msg::WM_FIT_SAVE));
    const std::optional<FitSnapshot> snapshot = views.wait();
    EXPECT_TRUE(snapshot.has_value());
    // On timeout a default snapshot comes back, so the comparisons still run and report every
    // mismatch.
    return snapshot.value_or(FitSnapshot{});
}

}  // namespace

// Six option sets, each fitted both ways over channels 620 to 760; every number must match
// exactly.
TEST(RegionFit, GivesTheDetailedFitsNumbers) {
    const CKavroSpectrum spectrum = NoisySpectrum();
    const CInstrumentalResponseFunction response = Response();
    // fixedAt and startNu0 are empty when the fit should use its own starting guess.
    struct Case {
        const char* name;
        int model;
        int subdivision;
        std::optional<double> zero;
        std::size_t fixed;  // 0: none
        std::optional<double> fixedAt;
        std::optional<double> startNu0;
    };
    const Case cases[] = {
        {"dho", kModelDho, 1, {}, 0, {}, {}},
        {"lorentzian", kModelLorentzian, 1, {}, 0, {}, {}},
        {"gaussian", kModelGaussian, 1, {}, 0, {}, 5.2},
        {"dho, B fixed at 100", kModelDho, 1, {}, 1, 100.0, {}},
        {"dho, width fixed at its guess, zero offset", kModelDho, 1, 0.05, 4, {}, {}},
        {"convolved, subdivision 3", kModelConvolvedDho, 3, {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionFitOptions o;
        o.model = c.model;
        o.subdivision = c.subdivision;
        o.zeroFrequency = c.zero;
        if (c.fixed != 0) {
            o.fixed[c.fixed] = true;
            o.start[c.fixed] = c.fixedAt;
        }
        // Assigned in every case, empty except for the gaussian one, whose start of 5.2 lies near
        // the line at 5.0.
        o.start[3] = c.startNu0;
        // Only the convolved model gets the response; the others pass null to both fits.
        const CInstrumentalResponseFunction* r =
            c.model == kModelConvolvedDho ? &response : nullptr;
        const RegionFitResult mine = FitSpectrumRegion(spectrum, 620, 760, r, o);
        const FitSnapshot detailed = DetailedFit(spectrum, 620, 760, r, o);
        EXPECT_TRUE(mine.converged) << mine.failure;
        for (std::size_t k = 1; k <= 4; ++k) {
            EXPECT_EQ(mine.parameters[k], detailed.parameters[k]) << "parameter " << k;
            EXPECT_EQ(mine.errors[k], detailed.errors[k]) << "error " << k;
        }
        EXPECT_EQ(mine.reducedChisq, detailed.reducedChisq);
        // A parameter fixed at a given value must come back at exactly that value.
        if (c.fixed != 0 && c.fixedAt) {
            EXPECT_EQ(mine.parameters[c.fixed], *c.fixedAt);
        }
    }
}

// Too small a region is reported through converged and failure rather than by throwing.
TEST(RegionFit, RefusesFewPointsAndFindsChannelsByFrequency) {
    const CKavroSpectrum spectrum = NoisySpectrum();
    const RegionFitResult few = FitSpectrumRegion(spectrum, 600, 604, nullptr, {});
    EXPECT_FALSE(few.converged);
    EXPECT_EQ(few.failure, "Fitting is not possible with so few points");

    // The checks on first - 1 and second + 1 prove the range is the widest run of channels whose
    // frequencies lie within 3 to 7.
    const auto region = ChannelsWithin(spectrum, 3.0, 7.0);
    ASSERT_TRUE(region);
    CKavroSpectrum s = spectrum;
    EXPECT_GE(s.ChannelFrequency(static_cast<std::uint16_t>(region->first)), 3.0);
    EXPECT_LT(s.ChannelFrequency(static_cast<std::uint16_t>(region->first - 1)), 3.0);
    EXPECT_LE(s.ChannelFrequency(static_cast<std::uint16_t>(region->second)), 7.0);
    EXPECT_GT(s.ChannelFrequency(static_cast<std::uint16_t>(region->second + 1)), 7.0);
    // A band wholly outside the scan gives an empty result.
    EXPECT_FALSE(ChannelsWithin(spectrum, 40.0, 50.0));
}
