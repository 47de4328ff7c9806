#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "analysis/fit_worker_messages.h"
#include "display/plot_style.h"
#include "spectrum/kavro_spectrum.h"

class Canvas;

class ZoomOnFitView {
public:
    virtual ~ZoomOnFitView() = default;
    // Redraw the plot and set the scroll bars from the window.
    virtual void refresh() = 0;
};

// Dialog 186 "Zoom on fit window": the spectrum between the markers, enlarged, with the
// current model drawn over it. It follows every change the worker reports (parameters,
// options, markers) and draws through a Canvas.
class CZoom_on_fit {
public:
    static constexpr int kDialogId = 186;
    static constexpr const char* kTitle = "Zoom on fit window";
    static constexpr int kMaxLevel = 5;
    static constexpr double kCountScrollLine = 5;
    static constexpr int kScrollRange = 32000;  // scroll bar units above this are scaled

    // Plot margins in pixels: the labels sit in them.
    static constexpr int kLeftMargin = 64;
    static constexpr int kRightMargin = 14;
    static constexpr int kTopMargin = 12;
    static constexpr int kBottomMargin = 34;

    CZoom_on_fit(const FitSnapshot& snapshot, PlotStyle style);

    void setView(ZoomOnFitView* view) { view_ = view; }
    void onClosed(std::function<void()> listener) { closed_ = std::move(listener); }
    // The detailed window's marker keys work here too.
    void onMarkerKey(std::function<bool(char)> listener) { markerKey_ = std::move(listener); }
    bool MarkerKey(char key) { return markerKey_ && markerKey_(key); }

    // New parameters, options or data from the worker; the zoom level and position stay
    // unless the markers moved.
    void Update(const FitSnapshot& snapshot);
    void SetMarkers(int first, int second);
    void Redraw();
    void ZoomIn();
    void ZoomOut();
    // Scroll bars: the first visible channel, the lowest visible count.
    void ScrollChannelsTo(int first);
    void ScrollChannelsBy(int lines);
    void ScrollCountsTo(double low);
    void ScrollCountsBy(int lines);
    void Close();

    int level() const { return level_; }
    int firstChannel() const { return firstChannel_; }
    int channelSpan() const { return channelSpan_; }
    double lowCount() const { return lowCount_; }
    double countSpan() const { return countSpan_; }
    double fullCountTop() const { return fullCountTop_; }
    int channels() const { return static_cast<int>(spectrum_.elementCount()); }
    int lowerMarker() const { return lower_; }
    int higherMarker() const { return higher_; }
    int model() const { return model_; }
    const std::vector<double>& kernel() const { return kernel_; }

    // The model at frequency f of the spectrum's axis (z not yet subtracted).
    double CurveValue(double frequency) const;
    void Draw(Canvas& canvas, int width, int height) const;

private:
    void BuildKernel(const CInstrumentalResponseFunction* response);
    void FullView();
    void Refresh();

    ZoomOnFitView* view_ = nullptr;
    std::function<void()> closed_;
    std::function<bool(char)> markerKey_;
    PlotStyle style_;
    CKavroSpectrum spectrum_;
    int model_ = kModelDho;
    std::array<double, 5> parameters_{};
    double z_ = 0;
    int halfCount_ = 0;           // h: sub-points per response sample are 2h + 1
    std::vector<double> kernel_;  // 3N entries, the centre sample at index N
    int responseCount_ = 0;
    double responseStep_ = 0;
    int lower_ = 0, higher_ = 0;
    int level_ = 1;
    int firstChannel_ = 0;
    int channelSpan_ = 1;
    double lowCount_ = 1;
    double countSpan_ = 1;
    double fullCountTop_ = 1;
    double fullCountSpan_ = 1;
    int fullChannelSpan_ = 1;
    bool closedOnce_ = false;
};
