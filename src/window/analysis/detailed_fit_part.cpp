/*
 * Runs the detailed fit on a worker thread and shows its results on the window thread. Start
 * checks the markers and the spectrum, then builds a MessageThread around CGFIT_object with a
 * fresh set of shared progress flags and posts the prepare message. The worker posts back through
 * Views, and FromWorker opens or updates the fit window, progress window, zoom and export dialog,
 * each owned as a model plus a widget view. A closing dialog drops its view at once, and its model
 * is discarded later through a message posted to itself, because the model's own call is still
 * running. WM_FIT_CLOSE leads to Ended, which tears everything down and gives back the main
 * controls.
 */
#include "window/analysis/detailed_fit_part.h"

#include <QDir>
#include <algorithm>
#include <cstdio>

#include "analysis/fit_worker.h"
#include "platform/message_thread.h"
#include "platform/messages.h"
#include "platform/window_thread_prompter.h"
#include "window/acquisition/operating_flags.h"
#include "window/analysis/fit_window_factory.h"
#include "window/analysis/graph_file.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// snprintf truncates output longer than 1023 characters and always ends the buffer with a
// terminator.
template <typename... Args>
std::string formatted(const char* format, Args... args) {
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

}  // namespace

// The window thread's end of the worker's posts.
class DetailedFitPart::Views final : public MessageReceiver {
public:
    explicit Views(DetailedFitPart& part) : part_(part) {}

protected:
    // Every message is forwarded, so FromWorker decides what each id means.
    void onMessage(Message& message) override { part_.FromWorker(message); }

private:
    DetailedFitPart& part_;
};

DetailedFitPart::DetailedFitPart(CSpectrumwnd& window)
    : w_(window),
      workerPrompter_(std::make_unique<WindowThreadPrompter>(window.prompter())),
      views_(std::make_unique<Views>(*this)) {
    w_.addCommand(cmd::kDetailedFit, [this] { Start(); });
    // The worker's close message is handled by the window itself and leads to Ended.
    w_.addMessageHandler(msg::WM_FIT_CLOSE, [this](Message&) { Ended(); });
    // Resetting the plot markers asks a running worker to close its fit windows.
    w_.plot().onMarkersReset([this] { closeFitWindows(); });
    // A new response function reaches the worker only while one exists; otherwise the hand-over is
    // dropped.
    w_.response().commands().SetHandOver([this](const CInstrumentalResponseFunction& response) {
        if (worker_) {
            HandOverResponse(*worker_, response);
        }
    });
}

DetailedFitPart::~DetailedFitPart() {
    // flags_ is shared with the worker through setup.progress, so the worker sees the abort
    // request.
    if (flags_) {
        flags_->abortRequested = true;  // a running fit ends after its cycle
    }
    // window_ was built from *worker_, so the views and models go before the worker, and views_,
    // which the worker was given as its receiver, goes last.
    CloseViews();
    worker_.reset();
    views_.reset();
}

MessageSink* DetailedFitPart::worker() {
    return worker_.get();
}

void DetailedFitPart::fillFlags(OperatingFlags& flags) const {
    flags.detailedFitOpen = isOpen();
}

FitWindowFactory* DetailedFitPart::factory() {
    return w_.view().fitWindows();
}

void DetailedFitPart::Start() {
    const OperatingFlags f = w_.flags();
    // Only one worker at a time, and both markers are needed; either failing returns silently.
    if (worker_ || !f.bothMarkers()) {
        return;
    }
    const CKavroSpectrum& spectrum = w_.state().spectrum();
    const int channels = static_cast<int>(spectrum.elementCount());
    const int lower = std::min(f.marker1Channel, f.marker2Channel);
    const int higher = std::max(f.marker1Channel, f.marker2Channel);
    Prompter& prompter = w_.prompter();
    // The markers are ordered first, so one test covers both; with 1000 elements a marker at 1000
    // is refused.
    if (higher >= channels) {
        prompter.tell(formatted(kOutsideSpectrum, lower, higher, channels), PromptIcon::Stop);
        return;
    }
    if (lower == higher) {
        prompter.tell(kSameChannel, PromptIcon::Stop);
        return;
    }
    // At least six channels are needed: markers 10 and 15 give 6 points and pass, while 10 and 14
    // give 5 and are refused.
    if (higher - lower + 1 <= 5) {
        prompter.tell(kTooFewPoints, PromptIcon::Stop);
        return;
    }
    // Refuses zero, negative and NaN amplitudes, since there would be no frequency scale to fit
    // on.
    if (!(spectrum.scanAmplitude > 0)) {
        prompter.tell(formatted(kNoFrequencyScale, spectrum.scanAmplitude), PromptIcon::Stop);
        return;
    }
    const auto first = spectrum.counts.begin() + lower;
    const auto withCounts =
        std::count_if(first, first + (higher - lower + 1), [](std::uint32_t c) { return c > 0; });
    // The line must have counts in at least two channels between the markers, both included.
    if (withCounts < 2) {
        prompter.tell(kNoLine, PromptIcon::Stop);
        return;
    }

    // A new set of flags for each run, later also given to the progress window.
    flags_ = std::make_shared<FitProgressFlags>();
    // The file name is kept from the start, so later results and the fit window name the fitted
    // file even if the window loads another.
    fileName_ = w_.state().fileName();
    FitWorkerSetup setup;
    setup.mainWindow = &w_;
    setup.views = views_.get();
    setup.prompter = workerPrompter_.get();
    setup.progress = flags_;
    setup.fileName = fileName_;
    setup.spectrum = spectrum;
    setup.lowerMarker = lower;
    setup.higherMarker = higher;
    // The response is copied only when one is present; otherwise setup.response stays as
    // constructed.
    if (w_.response().commands().IsPresent()) {
        setup.response.CopyFrom(w_.response().commands().Response());
    }
    worker_ = std::make_unique<MessageThread>(std::make_unique<CGFIT_object>(std::move(setup)));
    worker_->start();
    worker_->post(makeMessage(msg::WM_FIT_PREPARE));
    // The plot is given the worker so it can address it while the fit runs; Ended takes it back.
    w_.plot().setFitWorker(worker_.get());
    // The acquisition and observe controls are disabled for as long as the worker exists.
    SetMainControls(false);
    w_.view().redraw();
}

void DetailedFitPart::Ended() {
    // Views and models go before the worker they were built from, and the flags go after it.
    CloseViews();
    worker_.reset();
    flags_.reset();
    w_.plot().setFitWorker(nullptr);
    SetMainControls(true);
    w_.view().redraw();
}

void DetailedFitPart::closeFitWindows() {
    if (worker_) {
        worker_->post(makeMessage(msg::WM_FIT_CLOSE_WINDOWS));
    }
}

void DetailedFitPart::SetMainControls(bool enabled) {
    // A console holding control keeps the run buttons, and a run a console started keeps its
    // control set; the release or the end of that run gives them back.
    if (enabled && w_.state().running()) {
        return;
    }
    // Controls come back only for a primary context that is not remote controlled.
    const bool allowed = enabled && !w_.state().remoteControlled() && w_.context().primary;
    w_.view().setControlEnabled(ctl::kAcquisition, allowed);
    w_.view().setControlEnabled(ctl::kObserve, allowed);
}

// The widgets go; the window stays until its own call has returned, and draws nothing meanwhile.
void DetailedFitPart::DropZoomView() {
    if (zoom_) {
        // The model is detached before its view is destroyed, so it never draws into a freed view.
        zoom_->setView(nullptr);
    }
    zoomView_.reset();
}

void DetailedFitPart::DropExportView() {
    if (export_) {
        export_->setView(nullptr);
    }
    exportView_.reset();
}

void DetailedFitPart::CloseViews() {
    // Each view is reset before its model, the reverse of how they are opened.
    exportView_.reset();
    export_.reset();
    zoomView_.reset();
    zoom_.reset();
    progressView_.reset();
    progress_.reset();
    windowView_.reset();
    window_.reset();
}

void DetailedFitPart::FromWorker(Message& m) {
    // Posts that arrive after Ended has released the worker are ignored.
    if (!worker_) {
        return;
    }
    switch (m.id) {
        case fitmsg::WM_FIT_ZOOM_DISCARD:
            if (!zoomView_) {
                zoom_.reset();  // a zoom reopened since then has its view
            }
            break;
        case fitmsg::WM_FIT_EXPORT_DISCARD:
            // The same rule as for the zoom: an export reopened since then keeps its model.
            if (!exportView_) {
                export_.reset();
            }
            break;
        case msg::WM_FIT_SHOW:
            // The fit window is opened on the first publication; wParam and lParam carry two flags
            // for it.
            if (const auto* p = m.payloadAs<FitPublication>()) {
                if (!window_) {
                    OpenWindow();
                }
                window_->Published(*p, m.wParam != 0, m.lParam != 0);
            }
            break;
        case msg::WM_FIT_RESPONSE_PRESENT:
            if (window_) {
                window_->ResponseReplaced(m.wParam != 0);
            }
            break;
        case fitmsg::WM_FIT_PROGRESS_START:
            // The progress window is created on the first start; with no factory it gets a null
            // view.
            if (!progress_) {
                progress_ = std::make_unique<FitProgressWindow>(flags_);
                if (FitWindowFactory* f = factory()) {
                    progressView_ = f->openProgress(*progress_);
                }
                progress_->setView(progressView_.get());
            }
            progress_->Start(static_cast<int>(m.wParam));
            break;
        case fitmsg::WM_FIT_PROGRESS_CYCLE:
            if (progress_) {
                const auto* text = m.payloadAs<std::string>();
                // A cycle without a text payload shows an empty string.
                progress_->Cycle(text != nullptr ? *text : std::string());
            }
            break;
        case fitmsg::WM_FIT_PROGRESS_HIDE:
            if (progress_) {
                progress_->Hide();
            }
            break;
        case fitmsg::WM_FIT_CONVOLUTION_CLEARED:
            if (window_) {
                window_->ConvolutionCleared();
            }
            break;
        case fitmsg::WM_FIT_WINDOW_ENABLE:
            if (window_) {
                window_->SetWindowEnabled(m.wParam != 0);
            }
            break;
        case fitmsg::WM_FIT_CLOSE_VIEWS:
            // Closes every view and model while the worker keeps running.
            CloseViews();
            break;
        case fitmsg::WM_FIT_ZOOM_OPEN:
            if (const auto* s = m.payloadAs<FitSnapshot>()) {
                OpenZoom(*s);
            }
            break;
        case fitmsg::WM_FIT_ZOOM_REDRAW:
            // A redraw without a snapshot or without an open zoom is ignored.
            if (const auto* s = m.payloadAs<FitSnapshot>(); s != nullptr && zoom_) {
                zoom_->Update(*s);
            }
            break;
        case msg::WM_FIT_MARKERS:
            if (zoom_) {
                zoom_->SetMarkers(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
            }
            break;
        case fitmsg::WM_FIT_EXPORT_OPEN:
            if (const auto* s = m.payloadAs<FitSnapshot>()) {
                OpenExport(*s);
            }
            break;
        case fitmsg::WM_FIT_SAVE_REQUEST:
            if (const auto* s = m.payloadAs<FitSnapshot>()) {
                AppendToGraph(*s);
            }
            break;
        default:
            break;
    }
}

void DetailedFitPart::OpenWindow() {
    window_ = std::make_unique<CDetailed_fit>(*worker_, w_.prompter(), fileName_);
    window_->onResult([this](const FitPublication& p) { RecordResult(p); });
    // The widgets go at once; the window itself stays until the worker has ended.
    window_->onClosed([this] {
        DropZoomView();
        DropExportView();
        window_->setView(nullptr);
        windowView_.reset();
    });
    if (FitWindowFactory* f = factory()) {
        windowView_ = f->openDetailedFit(*window_);
    }
    window_->setView(windowView_.get());
}

void DetailedFitPart::OpenZoom(const FitSnapshot& snapshot) {
    // An open zoom with its view is updated in place instead of replaced.
    if (zoom_ && zoomView_) {
        zoom_->Update(snapshot);
        return;
    }
    // A zoom closed just before is replaced: its own call returned long ago.
    zoom_ = std::make_unique<CZoom_on_fit>(snapshot, w_.plot().style());
    zoom_->onClosed([this] {
        if (worker_) {
            // The worker is told first, then the fit window, before the widgets go.
            worker_->post(makeMessage(msg::WM_FIT_ZOOM_CLOSED));
        }
        if (window_) {
            window_->ZoomClosed();
        }
        DropZoomView();
        // The window's own call is still running: it goes once that has returned.
        views_->post(makeMessage(fitmsg::WM_FIT_ZOOM_DISCARD));
    });
    // Marker keys go to the fit window only while it exists; otherwise the key is reported as not
    // handled.
    zoom_->onMarkerKey([this](char key) { return window_ && window_->MarkerKey(key); });
    if (FitWindowFactory* f = factory()) {
        zoomView_ = f->openZoom(*zoom_);
    }
    zoom_->setView(zoomView_.get());
}

void DetailedFitPart::OpenExport(const FitSnapshot& snapshot) {
    // Each open builds a new dialog, replacing any earlier export model.
    export_ = std::make_unique<CExportFitDataDialog>(snapshot, w_.prompter(), w_.dialogs());
    export_->onClosed([this] {
        if (worker_) {
            worker_->post(makeMessage(msg::WM_FIT_EXPORT_CLOSED));
        }
        DropExportView();
        // The model is discarded through a posted message, as with the zoom, once its own call has
        // returned.
        views_->post(makeMessage(fitmsg::WM_FIT_EXPORT_DISCARD));
    });
    if (FitWindowFactory* f = factory()) {
        exportView_ = f->openExport(*export_);
    }
    export_->setView(exportView_.get());
}

void DetailedFitPart::AppendToGraph(const FitSnapshot& snapshot) {
    Prompter& prompter = w_.prompter();
    // The proposed parameter comes from the snapshot's file name.
    std::string text = FitFieldText(GraphParameterFromFileName(snapshot.fileName));
    double parameter = 0;
    // With a factory the user confirms or edits the text each round and may cancel; a text that is
    // not a finite number is reported and asked again. Without a factory the proposed text is
    // tried once and a failure ends the save.
    for (;;) {
        if (FitWindowFactory* f = factory()) {
            const auto answer = f->confirmAppend(kAppendText, text);
            if (!answer) {
                return;
            }
            text = *answer;
        }
        if (ReadFiniteNumber(text, parameter)) {
            break;
        }
        prompter.tell(formatted(kAppendNotANumber, text.c_str()), PromptIcon::Exclamation);
        if (factory() == nullptr) {
            return;
        }
    }
    // The graph file lies in the setup's base directory.
    const std::string path = QDir(QString::fromStdString(w_.setup().directories().baseDirectory))
                                 .filePath(kGraphFileName)
                                 .toStdString();
    const std::string row = DetailedGraphRow(parameter, snapshot.parameters, snapshot.errors);
    // A set failure description means nothing was appended, and the path and reason are shown.
    if (const auto failure = AppendToGraphFile(path, row)) {
        prompter.tell(formatted(kAppendFailed, path.c_str(), failure->c_str()), PromptIcon::Stop);
        return;
    }
    prompter.tell(formatted(kAppendSaved, parameter), PromptIcon::Information);
}

void DetailedFitPart::RecordResult(const FitPublication& p) {
    FitResult r;
    r.source = FitResult::Source::Detailed;
    r.model = p.model;
    // The four values are parameters[1] to [4], so k = 0 takes parameters[1]; parameters[0] is not
    // recorded.
    for (std::size_t k = 0; k < 4; ++k) {
        r.values[k] = p.parameters[k + 1];
        r.errors[k] = p.errors[k + 1];
    }
    r.reducedChisq = p.reducedChisq;
    r.iterations = p.iterations;
    r.points = p.points;
    r.fileName = fileName_;
    w_.state().fitFinished(std::move(r));
}
