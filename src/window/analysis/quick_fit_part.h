#pragma once

#include <functional>
#include <memory>

#include "analysis/quick_fit.h"
#include "display/spectrum_plot.h"
#include "spectrum/kavro_spectrum.h"

class CSpectrumwnd;
class QuickFitPart;

// Dialog 185 "Quick DHO fit results", modeless: the last quick fit's texts and its three
// buttons. One for the window's life; it is open or closed.
class CQuickfit {
public:
    static constexpr int kDialogId = 185;
    static constexpr const char* kTitle = "Quick DHO fit results";
    static constexpr int kCycles = 1255;
    static constexpr int kChiSquare = 1256;
    static constexpr int kParameters = 1257;
    static constexpr int kAddToGraph = 1258;
    static constexpr int kFitAnother = 1259;
    static constexpr int kClose = 2;
    static constexpr const char* kSaved = "Data saved with parameter=%G";
    static constexpr const char* kSavedCaption = "INFO";
    static constexpr const char* kNotSaved =
        "The fit results could not be added to %s:\n%s\nThe file is unchanged.";

    explicit CQuickfit(QuickFitPart& part) : part_(part) {}

    const quickfit::Texts& texts() const { return texts_; }
    bool addEnabled() const { return addEnabled_; }
    bool isOpen() const { return open_; }

    // "Add to graph.txt": asks for the parameter, appends the row, then the button is off.
    void AddToGraph();
    // "Fit another": the window closes and the fit runs again over the markers as they are.
    void FitAnother();
    // "Close", Escape and the close box.
    void Close();

    // The widget's side: refresh its texts, close itself. Set while it is shown.
    std::function<void()> changed;
    std::function<void()> closeWindow;

private:
    friend class QuickFitPart;
    void show(const quickfit::Texts& texts);
    void closeView();

    QuickFitPart& part_;
    quickfit::Texts texts_;
    bool addEnabled_ = true;
    bool open_ = false;
};

// "DHO quick fit ...": the one-shot DHO fit of the marked channels, its result window and the
// fitted curve drawn over the spectrum.
class QuickFitPart {
public:
    explicit QuickFitPart(CSpectrumwnd& window);
    ~QuickFitPart();

    void run();
    bool overlayShown() const { return overlayShown_; }
    const CKavroSpectrum* overlay() const { return overlay_.get(); }
    CQuickfit& results() { return results_; }
    CSpectrumwnd& window() { return w_; }

private:
    void overlayClosed();

    CSpectrumwnd& w_;
    CQuickfit results_;
    std::unique_ptr<CKavroSpectrum> overlay_;
    ExtraSpectrum extra_;
    bool overlayShown_ = false;
};
