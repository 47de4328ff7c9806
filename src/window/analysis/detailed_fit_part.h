#pragma once

#include <memory>
#include <string>

#include "analysis/fit_worker_messages.h"
#include "window/analysis/detailed_fit_window.h"
#include "window/analysis/fit_export.h"
#include "window/analysis/fit_progress_window.h"
#include "window/analysis/zoom_on_fit.h"

class CSpectrumwnd;
class FitWindowFactory;
class MessageThread;
class WindowThreadPrompter;
struct OperatingFlags;

// "Detailed data fit ...": the fit worker on its own thread and, on the window thread, the
// windows of the fit (detailed fit window, progress window, zoom, export, GRAPH.TXT). The two
// sides only post messages: the fit and its data stay on the worker, so a fit never blocks the
// window and the window never reads the worker's data while it fits.
class DetailedFitPart {
public:
    static constexpr const char* kSameChannel =
        "Markers are both on the same channel, please position them correctly.";
    static constexpr const char* kOutsideSpectrum =
        "The markers lie outside the spectrum (channels %d and %d of %d): place them on the "
        "spectrum before fitting.";
    static constexpr const char* kTooFewPoints = "Fitting is not possible with so few points";
    static constexpr const char* kNoLine =
        "The channels between the markers hold counts on fewer than two channels: there is no "
        "line to fit.";
    static constexpr const char* kNoFrequencyScale =
        "The spectrum has no frequency scale (scan amplitude %G GHz): set or calibrate it "
        "before fitting.";

    explicit DetailedFitPart(CSpectrumwnd& window);
    ~DetailedFitPart();

    void fillFlags(OperatingFlags& flags) const;
    bool isOpen() const { return worker_ != nullptr; }
    // The windows of the fit close and the worker ends (a load reset the markers).
    void closeFitWindows();

    // The windows as they stand; null when not open.
    CDetailed_fit* window() { return window_.get(); }
    FitProgressWindow* progress() { return progress_.get(); }
    CZoom_on_fit* zoom() { return zoom_.get(); }
    CExportFitDataDialog* exportDialog() { return export_.get(); }
    MessageSink* worker();

private:
    class Views;

    void Start();
    void Ended();
    void FromWorker(Message& message);
    void OpenWindow();
    void AppendToGraph(const FitSnapshot& snapshot);
    void OpenZoom(const FitSnapshot& snapshot);
    void OpenExport(const FitSnapshot& snapshot);
    void CloseViews();
    void DropZoomView();
    void DropExportView();
    void RecordResult(const FitPublication& publication);
    void SetMainControls(bool enabled);
    FitWindowFactory* factory();

    CSpectrumwnd& w_;
    std::unique_ptr<WindowThreadPrompter> workerPrompter_;
    std::shared_ptr<FitProgressFlags> flags_;
    std::string fileName_;
    // Declared before the worker: it receives the worker's posts until the worker has ended.
    std::unique_ptr<Views> views_;
    std::unique_ptr<MessageThread> worker_;

    std::unique_ptr<CDetailed_fit> window_;
    std::unique_ptr<DetailedFitView> windowView_;
    std::unique_ptr<FitProgressWindow> progress_;
    std::unique_ptr<FitProgressView> progressView_;
    std::unique_ptr<CZoom_on_fit> zoom_;
    std::unique_ptr<ZoomOnFitView> zoomView_;
    std::unique_ptr<CExportFitDataDialog> export_;
    std::unique_ptr<ExportFitDataView> exportView_;
};
