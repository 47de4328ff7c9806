/*
 * Runs one detailed fit as a message-driven worker: the main window's setup gives it a spectrum,
 * markers and an optional instrumental response, and the messages it receives drive a fixed
 * sequence. Prepare collects the points between the markers, runs the fit driver once with no
 * cycles to store starting guesses, and queues a Show. Each Run refills the points when the marker
 * span changed, arms the shared progress flags, runs the driver with a Progress observer and
 * queues a Show of the results. The views get publications and snapshots through the views sink;
 * after Close the worker ignores all further messages.
 */
#include "analysis/fit_worker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/prompter.h"

namespace {

// Markers 80 and 84 give five channels and are refused; 80 to 85 give six.
constexpr int kMinimumWorkerPoints = 6;  // a window of 5 or fewer is refused
// Applied after the guess-only pass in Prepare, until a Run brings its own count.
constexpr int kDefaultIterations = 20;

// The output is cut to 63 characters by snprintf when longer.
std::string Printed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Rounds by printing and reading back, so 1234.5678 becomes 1234.57 and the window holds exactly
// what it shows.
double SixSignificantDigits(double value) {
    return std::strtod(Printed("%.6g", value).c_str(), nullptr);
}

}  // namespace

// Progress reports and the abort request of the progress window, seen after every cycle.
class CGFIT_object::Progress : public FitObserver {
public:
    explicit Progress(CGFIT_object& worker) : worker_(worker) {}

    // Returning true asks the driver to stop. Before Prepare created the progress window, without
    // flags, or once inactive, it neither reports nor aborts.
    bool cycleDone(int cycle, int maxIterations) override {
        FitProgressFlags* flags = worker_.setup_.progress.get();
        if (!worker_.progressCreated_ || flags == nullptr || !flags->active) {
            return false;
        }
        char text[96];
        std::snprintf(text, sizeof text, "Performed %d of %d fitting cycles", cycle, maxIterations);
        worker_.ToViews(makeMessage(fitmsg::WM_FIT_PROGRESS_CYCLE,
                                    static_cast<std::uintptr_t>(cycle), maxIterations,
                                    std::string(text)));
        if (flags->abortRequested) {
            // Clearing active makes any later call return false without posting a report.
            flags->active = false;
            return true;
        }
        return false;
    }

    // Without a prompter the failure text is dropped.
    void fitFailed(const std::string& message) override {
        if (worker_.setup_.prompter != nullptr) {
            worker_.setup_.prompter->tell(message, PromptIcon::Stop);
        }
    }

private:
    CGFIT_object& worker_;
};

// The response is copied and then cleared in setup_, so the worker holds one copy; markers are
// sorted, so 120 and 80 give the span 80 to 120.
CGFIT_object::CGFIT_object(FitWorkerSetup setup) : setup_(std::move(setup)) {
    response_.CopyFrom(setup_.response);
    setup_.response.Clear();
    lower_ = std::min(setup_.lowerMarker, setup_.higherMarker);
    higher_ = std::max(setup_.lowerMarker, setup_.higherMarker);
}

void CGFIT_object::ToViews(Message message) {
    if (setup_.views != nullptr) {
        setup_.views->post(std::move(message));
    }
}

void CGFIT_object::ToMain(Message message) {
    if (setup_.mainWindow != nullptr) {
        setup_.mainWindow->post(std::move(message));
    }
}

void CGFIT_object::onMessage(Message& m) {
    // After Close every message, including ones already queued, is ignored.
    if (closed_) {
        return;
    }
    switch (m.id) {
        case msg::WM_FIT_PREPARE:
            Prepare();
            break;
        case msg::WM_FIT_SHOW:
            Show(static_cast<int>(m.wParam));
            break;
        case msg::WM_FIT_CLOSE:
            Close();
            break;
        case msg::WM_FIT_OPTION: {
            // The window's field comes as an optional double payload; without it the option
            // changes only its state.
            const double* field = m.payloadAs<double>();
            Option(static_cast<fitmsg::FitOption>(m.wParam), m.lParam,
                   field != nullptr ? std::optional<double>(*field) : std::nullopt);
            break;
        }
        case msg::WM_FIT_RUN:
            Run(static_cast<int>(m.wParam));
            break;
        case msg::WM_FIT_MARKER_KEY:
            ToMain(makeMessage(msg::WM_FIT_MARKER_KEY, m.wParam, m.lParam));
            break;
        case msg::WM_FIT_CLOSE_WINDOWS:
            // Closing the detailed window ends the detailed fit, as its Close button does.
            zoomOpen_ = false;
            ToViews(makeMessage(fitmsg::WM_FIT_CLOSE_VIEWS));
            // Posting instead of calling Close lets Close run as a later message of this worker.
            post(makeMessage(msg::WM_FIT_CLOSE));
            break;
        case msg::WM_FIT_REFRESH:
            RedrawZoom();
            break;
        case msg::WM_FIT_MARKERS:
            // The markers may arrive in either order. The data curve is not refilled here; Run
            // refills it when its count no longer matches the span.
            lower_ = static_cast<int>(std::min<std::intptr_t>(m.wParam, m.lParam));
            higher_ = static_cast<int>(std::max<std::intptr_t>(m.wParam, m.lParam));
            if (zoomOpen_) {
                ToViews(makeMessage(msg::WM_FIT_MARKERS, m.wParam, m.lParam));
            }
            break;
        case msg::WM_FIT_ZOOM:
            zoomOpen_ = true;
            // RedrawZoom sends fresh snapshots only while zoomOpen_ stays set.
            ToViews(makeMessage(fitmsg::WM_FIT_ZOOM_OPEN, 0, 0, Snapshot()));
            break;
        case msg::WM_FIT_ZOOM_CLOSED:
            zoomOpen_ = false;
            ToViews(makeMessage(fitmsg::WM_FIT_WINDOW_ENABLE, 1));
            break;
        case msg::WM_FIT_EXPORT:
            // The window stays disabled while the export dialog is open and is enabled again on
            // WM_FIT_EXPORT_CLOSED.
            ToViews(makeMessage(fitmsg::WM_FIT_WINDOW_ENABLE, 0));
            ToViews(makeMessage(fitmsg::WM_FIT_EXPORT_OPEN, 0, 0, Snapshot()));
            break;
        case msg::WM_FIT_EXPORT_CLOSED:
            ToViews(makeMessage(fitmsg::WM_FIT_WINDOW_ENABLE, 1));
            break;
        case msg::WM_FIT_SAVE:
            ToViews(makeMessage(fitmsg::WM_FIT_SAVE_REQUEST, 0, 0, Snapshot()));
            break;
        case fitmsg::WM_FIT_SET_RESPONSE:
            if (const auto* r = m.payloadAs<CInstrumentalResponseFunction>()) {
                SetResponse(*r);
            }
            break;
        default:
            break;
    }
}

// Collects (frequency, counts) for channels lower_ to higher_, clipped to the spectrum, so markers
// past the last channel give fewer points than the span.
void CGFIT_object::FillDataCurve() {
    dataCurve_.Clear();
    const int last = static_cast<int>(setup_.spectrum.elementCount()) - 1;
    for (int c = std::max(lower_, 0); c <= std::min(higher_, last); ++c) {
        dataCurve_.AddPoint(setup_.spectrum.ChannelFrequency(static_cast<std::uint16_t>(c)),
                            setup_.spectrum.counts[static_cast<std::size_t>(c)]);
    }
}

// The engine sees frequencies relative to z: with z at 5 GHz a channel at 7.2 GHz is fitted at
// 2.2.
void CGFIT_object::LoadEngineData() {
    std::vector<double> xs, ys;
    xs.reserve(static_cast<std::size_t>(dataCurve_.GetCount()));
    ys.reserve(static_cast<std::size_t>(dataCurve_.GetCount()));
    for (const PointData& p : dataCurve_.points()) {
        xs.push_back(p.x - engine_.z);
        ys.push_back(p.value);
    }
    engine_.SetPoints(xs, ys);
}

void CGFIT_object::Prepare() {
    // Starts from the plain DHO with all four parameters free and zero cycles, so the driver only
    // computes guesses.
    engine_.model = kModelDho;
    engine_.z = 0;
    engine_.subdivision = 1;
    engine_.maxIterations = 0;
    engine_.parameters = {0, 0, 0, 0, 0};
    engine_.freeFlags = {0, 1, 1, 1, 1};
    FillDataCurve();

    const int n = response_.GetCount();
    // Two response samples enable convolution for the guesses; Run asks for more than two.
    engine_.convolution = n >= 2 ? 1 : 0;
    if (engine_.convolution) {
        std::vector<double> samples;
        for (const PointData& p : response_.points()) {
            samples.push_back(p.value);
        }
        engine_.SetResponse(samples);
        engine_.centreOnMaximum = response_.centreOnMaximum;
        engine_.responseCentreIndex = static_cast<std::uint16_t>(response_.ZeroIndex() + 1);
    }
    LoadEngineData();
    engine_.errorFlag = false;
    engine_.errorText = "NO ERROR";
    RunFitDriver(engine_);  // stops at MAIN #7 with the guesses stored
    engine_.maxIterations = kDefaultIterations;
    // The flags are made active once for the worker's life; each Run re-arms them.
    if (!progressCreated_) {
        progressCreated_ = true;
        if (setup_.progress) {
            setup_.progress->active = true;
        }
    }
    // The guesses are shown as a before-fit publication.
    post(makeMessage(msg::WM_FIT_SHOW, 0));
}

void CGFIT_object::Show(int afterFit) {
    FitPublication p;
    p.area = SixSignificantDigits(engine_.parameters[2]);
    p.baseline = SixSignificantDigits(engine_.parameters[1]);
    p.frequency = SixSignificantDigits(engine_.parameters[3]);
    p.halfWidth = SixSignificantDigits(engine_.parameters[4]);
    p.maxIterations = engine_.maxIterations;
    if (dataCurve_.GetCount() > 0) {
        char text[128];
        std::snprintf(text, sizeof text, "Fitting data from %.1lf GHz to %.1lf GHz",
                      dataCurve_[0].x, dataCurve_[dataCurve_.GetCount() - 1].x);
        p.rangeText = text;
    }
    // Before any fit only the rounded guesses appear, with the chi-square shown as N/A.
    if (afterFit) {
        // Baseline, area, frequency, half width; the window shows the sign as the UI's own.
        const int order[] = {1, 2, 3, 4};
        for (int i = 0; i < 4; ++i) {
            p.errorTexts[static_cast<std::size_t>(i)] =
                Printed("\xC2\xB1 %.3G", engine_.errors[static_cast<std::size_t>(order[i])]);
        }
        p.chiSquareText = Printed("Red. chisq: %7G", engine_.reducedChisq);
        if (engine_.errorFlag) {
            // The window gets the engine's error text without the kFitErrorPrefix part.
            p.failureText = engine_.errorText.substr(std::string(kFitErrorPrefix).size());
        }
        // Results count as valid only when the last Run's driver returned 0.
        p.resultsValid = lastRunEnded_;
        p.parameters = engine_.parameters;
        p.errors = engine_.errors;
        p.reducedChisq = engine_.reducedChisq;
        p.iterations = engine_.iterationsPerformed;
        p.points = static_cast<int>(engine_.pointCount());
        p.model = engine_.model;
    } else {
        p.chiSquareText = "Red. chisq: N/A";
    }
    // wParam tells the window whether a response is present; lParam says whether this follows a
    // fit.
    ToViews(makeMessage(msg::WM_FIT_SHOW, ResponsePresent() ? 1 : 0, afterFit, std::move(p)));
    RedrawZoom();
}

void CGFIT_object::Option(fitmsg::FitOption option, std::intptr_t state,
                          std::optional<double> field) {
    using fitmsg::FitOption;
    // A parameter option takes the window's value; a checked box fixes the parameter.
    auto parameter = [&](std::size_t k) {
        // A given field overwrites the start value, so fixing the baseline at 12.5 with its box
        // checked keeps 12.5 through the fit.
        if (field) {
            engine_.parameters[k] = *field;
        }
        engine_.freeFlags[k] = state == 0 ? 1 : 0;
    };
    switch (option) {
        case FitOption::Model:
            engine_.model = static_cast<int>(state);
            break;
        case FitOption::Convolution:
            // Only DHO and convolved DHO are swapped; other model codes stay as they are.
            engine_.convolution = state != 0 ? 1 : 0;
            if (engine_.convolution && engine_.model == kModelDho) {
                engine_.model = kModelConvolvedDho;
            } else if (!engine_.convolution && engine_.model == kModelConvolvedDho) {
                engine_.model = kModelDho;
            }
            break;
        case FitOption::Baseline:
            parameter(1);
            break;
        case FitOption::Area:
            parameter(2);
            break;
        case FitOption::Frequency:
            parameter(3);
            break;
        case FitOption::HalfWidth:
            parameter(4);
            break;
        case FitOption::Subdivision:
            // States 0 and 1 are stored as 0; 4 is stored as 4.
            engine_.subdivision = state <= 1 ? 0 : static_cast<int>(state);
            break;
        case FitOption::ZeroFrequency:
            // Zero frequency needs both the checked box and a field, else it is 0; it reaches the
            // data at the next LoadEngineData, in Run.
            engine_.z = state != 0 && field ? *field : 0.0;
            break;
        default:
            // Unknown options leave the engine and the zoom view untouched.
            return;
    }
    RedrawZoom();
}

void CGFIT_object::Run(int maxIterations) {
    // The engine's cycle count is 16-bit, so 70000 becomes 65535 and a negative count 0.
    engine_.maxIterations = static_cast<std::uint16_t>(std::clamp(maxIterations, 0, 65535));
    engine_.chisq = 0;
    // The convolved model needs more than two response samples; otherwise the fit falls back to
    // the plain DHO and the views clear their convolution box. Every other model runs unconvolved.
    if (engine_.model == kModelConvolvedDho) {
        if (response_.GetCount() > 2) {
            engine_.convolution = 1;
        } else {
            if (setup_.prompter != nullptr) {
                setup_.prompter->tell(
                    "Convolution data not present, or too few points for convoution. Normal "
                    "fitting will be performed.",
                    PromptIcon::Exclamation);
            }
            engine_.model = kModelDho;
            engine_.convolution = 0;
            ToViews(makeMessage(fitmsg::WM_FIT_CONVOLUTION_CLEARED));
        }
    } else {
        engine_.convolution = 0;
    }
    engine_.iterationsPerformed = 0;
    engine_.errorFlag = false;
    engine_.errorText.clear();
    engine_.errors = {0, 0, 0, 0, 0};

    // A changed span means the markers moved since the data were taken; the points are refilled
    // and the parameters reset to zero.
    if (dataCurve_.GetCount() != higher_ - lower_ + 1) {
        FillDataCurve();
        engine_.parameters = {0, 0, 0, 0, 0};
    }
    if (dataCurve_.GetCount() < kMinimumWorkerPoints) {
        if (setup_.prompter != nullptr) {
            setup_.prompter->tell("Fitting is not possible with so few points", PromptIcon::Stop);
        }
        // The window disabled FIT and Close when it asked; give them back.
        lastRunEnded_ = false;
        post(makeMessage(msg::WM_FIT_SHOW, 0));
        return;
    }
    // A response longer than the data is refused, e.g. 60 samples over 41 points.
    if (engine_.convolution && response_.GetCount() > dataCurve_.GetCount()) {
        if (setup_.prompter != nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, kResponseLongerThanRegion, response_.GetCount(),
                          dataCurve_.GetCount());
            setup_.prompter->tell(text, PromptIcon::Stop);
        }
        lastRunEnded_ = false;
        post(makeMessage(msg::WM_FIT_SHOW, 0));
        return;
    }
    if (setup_.progress) {
        // A new run starts with a live progress window, whatever an earlier abort left.
        setup_.progress->abortRequested = false;
        setup_.progress->active = true;
    }
    ToViews(makeMessage(fitmsg::WM_FIT_PROGRESS_START, engine_.maxIterations));

    if (engine_.convolution) {
        std::vector<double> samples;
        for (const PointData& p : response_.points()) {
            samples.push_back(p.value);
        }
        engine_.SetResponse(samples);
        engine_.centreOnMaximum = response_.centreOnMaximum;
        // The response may have been replaced since the initial pass; its centre follows it.
        engine_.responseCentreIndex =
            response_.centreOnMaximum ? 0 : static_cast<std::uint16_t>(response_.ZeroIndex() + 1);
    }
    LoadEngineData();
    Progress progress(*this);
    // An abort through Progress or a failed fit leaves lastRunEnded_ false.
    lastRunEnded_ = RunFitDriver(engine_, &progress) == 0;

    ToViews(makeMessage(fitmsg::WM_FIT_PROGRESS_HIDE));
    // The results are published through the queue, after the progress window is hidden.
    post(makeMessage(msg::WM_FIT_SHOW, 1));
    RedrawZoom();
}

void CGFIT_object::SetResponse(const CInstrumentalResponseFunction& response) {
    // An empty response clears the worker's one; either way the views learn whether convolution
    // can be offered.
    if (response.GetCount() > 0) {
        response_.CopyFrom(response);
    } else {
        response_.Clear();
    }
    ToViews(makeMessage(msg::WM_FIT_RESPONSE_PRESENT, ResponsePresent() ? 1 : 0));
}

void CGFIT_object::Close() {
    // The main window learns the fit is over before the views close; closed_ then stops all later
    // messages.
    ToMain(makeMessage(msg::WM_FIT_CLOSE));
    ToViews(makeMessage(fitmsg::WM_FIT_CLOSE_VIEWS));
    zoomOpen_ = false;
    closed_ = true;
}

// Copies the spectrum, both curves and the results for the views. The model provider is built from
// parameters 1 to 4, z and subdivision; a present response is also copied into its own shared
// object, otherwise response stays null.
FitSnapshot CGFIT_object::Snapshot() const {
    FitSnapshot s;
    s.fileName = setup_.fileName;
    s.spectrum = setup_.spectrum;
    s.dataCurve = dataCurve_;
    s.fittedCurve = engine_.fittedCurve;
    s.parameters = engine_.parameters;
    s.errors = engine_.errors;
    s.reducedChisq = engine_.reducedChisq;
    s.model = engine_.model;
    s.z = engine_.z;
    s.subdivision = engine_.subdivision;
    s.lowerMarker = lower_;
    s.higherMarker = higher_;
    s.modelProvider = std::make_shared<CFitModelProvider>(
        engine_.parameters[1], engine_.parameters[2], engine_.parameters[3], engine_.parameters[4],
        engine_.z, engine_.subdivision, ResponsePresent() ? &response_ : nullptr);
    if (ResponsePresent()) {
        auto copy = std::make_shared<CInstrumentalResponseFunction>();
        copy->CopyFrom(response_);
        s.response = std::move(copy);
    }
    return s;
}

void CGFIT_object::RedrawZoom() {
    // Does nothing while the zoom window is closed.
    if (zoomOpen_) {
        ToViews(makeMessage(fitmsg::WM_FIT_ZOOM_REDRAW, 0, 0, Snapshot()));
    }
}

void HandOverResponse(MessageSink& worker, const CInstrumentalResponseFunction& response) {
    // The posted message carries its own copy, which the worker applies through SetResponse when
    // it handles it.
    CInstrumentalResponseFunction copy;
    copy.CopyFrom(response);
    worker.post(makeMessage(fitmsg::WM_FIT_SET_RESPONSE, 0, 0, std::move(copy)));
}
