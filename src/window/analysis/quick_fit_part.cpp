/*
 * Runs the quick fit of the marked region and shows its results. QuickFitPart::run fits a copy of
 * the spectrum on a one-shot thread while the window waits, publishes a FitResult, draws the
 * fitted overlay and hands the texts to CQuickfit. CQuickfit lets the operator append one
 * GRAPH.TXT row per result, fit again or close. Closing posts WM_QUICKFIT_CLOSED back to
 * QuickFitPart, which removes the overlay.
 */
#include "window/analysis/quick_fit_part.h"

#include <QDir>

#include "analysis/fit_request.h"
#include "platform/message.h"
#include "platform/messages.h"
#include "spectrum/formatted.h"
#include "window/acquisition/operating_flags.h"
#include "window/analysis/append_confirmation.h"
#include "window/analysis/deferred_prompter.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

// A new result re-enables Add to graph; a view that is already open is only told of the change,
// otherwise it is opened.
void CQuickfit::show(const quickfit::Texts& texts) {
    texts_ = texts;
    addEnabled_ = true;
    if (open_) {
        if (changed) {
            changed();
        }
        return;
    }
    open_ = true;
    part_.window().view().showQuickFit(*this);
}

void CQuickfit::closeView() {
    open_ = false;
    if (closeWindow) {
        closeWindow();
    }
}

void CQuickfit::AddToGraph() {
    if (!addEnabled_) {
        return;
    }
    CSpectrumwnd& w = part_.window();
    CAppend confirm(GraphParameterFromFileName(w.state().fileName()));
    if (!w.view().confirmAppend(confirm)) {
        return;
    }
    const std::string line = formatted("%6G%s", confirm.value(), texts_.graphRow.c_str());
    const QString directory = QString::fromStdString(w.setup().directories().baseDirectory);
    const std::string path = QDir(directory).filePath(kGraphFileName).toStdString();
    // On failure Add to graph stays enabled so the operator can retry; only a written row disables
    // it until the next result.
    if (auto failure = AppendToGraphFile(path, line)) {
        w.prompter().tell(formatted(kNotSaved, kGraphFileName, failure->c_str()),
                          PromptIcon::Exclamation);
        return;
    }
    addEnabled_ = false;
    if (changed) {
        changed();
    }
    w.prompter().tell(formatted(kSaved, confirm.value()), PromptIcon::Information, kSavedCaption);
}

void CQuickfit::FitAnother() {
    if (!open_) {
        return;
    }
    CSpectrumwnd& w = part_.window();
    // Posted in this order so the old overlay is taken down before the next run draws a new one.
    w.post(makeMessage(msg::WM_QUICKFIT_CLOSED));
    w.post(makeMessage(msg::WM_QUICKFIT_AGAIN));
    closeView();
}

void CQuickfit::Close() {
    if (!open_) {
        return;
    }
    part_.window().post(makeMessage(msg::WM_QUICKFIT_CLOSED));
    closeView();
}

QuickFitPart::QuickFitPart(CSpectrumwnd& window) : w_(window), results_(*this) {
    w_.addCommand(cmd::kQuickFit, [this] { run(); });
    w_.addMessageHandler(msg::WM_QUICKFIT_AGAIN, [this](Message&) { run(); });
    w_.addMessageHandler(msg::WM_QUICKFIT_CLOSED, [this](Message&) { overlayClosed(); });
    // The results describe the counts they were fitted to: another spectrum closes them.
    w_.state().onSpectrumReplaced([this](SpectrumSource) { results_.Close(); });
}

QuickFitPart::~QuickFitPart() {
    w_.plot().showQuickFitOverlay({});
    if (results_.closeWindow) {
        results_.closeWindow();  // the widget lets go of the results before they go
    }
}

void QuickFitPart::run() {
    const OperatingFlags f = w_.flags();
    if (!f.bothMarkers()) {
        return;
    }
    Prompter& prompter = w_.prompter();
    // A copy, so the overlay is built from the same counts that were fitted.
    const CKavroSpectrum spectrum = w_.state().spectrum();
    const quickfit::Region region = quickfit::RegionOf(f.marker1Channel, f.marker2Channel);
    if (auto refusal = quickfit::RefusalFor(spectrum, region)) {
        prompter.tell(*refusal, PromptIcon::Exclamation, quickfit::kErrorCaption);
        return;
    }

    t_fit request;
    std::vector<std::uint32_t> counts;
    quickfit::FillRequest(request, spectrum, region, counts);
    // Message boxes raised on the fit thread are collected here and replayed on the window thread
    // afterwards.
    DeferredPrompter fitThreadBoxes;
    request.done.Reset();
    {
        // A region of the largest spectrum fits in milliseconds: the window waits.
        std::jthread fit = StartOneShotFit(request, &fitThreadBoxes);
        // Leaving the block destroys the std::jthread, which joins it, so the fit thread has ended
        // before request is read.
        request.done.Wait();
    }
    if (!fitThreadBoxes.empty()) {
        // A numeric failure: its message is the outcome, there is no line to show.
        fitThreadBoxes.replay(prompter);
        return;
    }
    if (request.errorFlag) {
        prompter.tell(request.errorText, PromptIcon::Exclamation, quickfit::kErrorCaption);
        return;
    }

    FitResult result;
    result.source = FitResult::Source::Quick;
    result.model = request.model;
    result.values = {request.B, request.A, request.nu0, request.Gamma};
    result.errors = {request.sigmaB, request.sigmaA, request.sigmaNu0, request.sigmaGamma};
    result.reducedChisq = request.reducedChisq;
    result.iterations = request.iterationsPerformed;
    result.points = region.points();
    result.fileName = w_.state().fileName();
    w_.state().fitFinished(std::move(result));

    // extra_ points into overlay_, and the plot keeps that pointer until overlayClosed or the
    // destructor clears it.
    overlay_ = std::make_unique<CKavroSpectrum>(quickfit::Overlay(spectrum, region, request));
    extra_ = ExtraSpectrum{overlay_.get(), 1.0, true, region.first, region.last};
    overlayShown_ = true;
    w_.plot().showQuickFitOverlay({&extra_, 1});
    w_.view().redraw();
    results_.show(quickfit::ResultTexts(request, region.points()));
}

void QuickFitPart::overlayClosed() {
    overlayShown_ = false;
    w_.plot().showQuickFitOverlay({});
    w_.view().redraw();
}
