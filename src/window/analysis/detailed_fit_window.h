#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "analysis/fit_worker_messages.h"

class MessageSink;
class Prompter;

// The rows of the window, top to bottom.
enum class FitParameter { Baseline, Area, Frequency, HalfWidth };
inline constexpr std::array<FitParameter, 4> kFitParameters{
    FitParameter::Baseline, FitParameter::Area, FitParameter::Frequency, FitParameter::HalfWidth};

// The widgets of the detailed fit window: they show what the window holds and forward clicks.
class DetailedFitView {
public:
    virtual ~DetailedFitView() = default;
    // Every field, text and enabled state is read again from the window.
    virtual void refresh() = 0;
};

// Dialog 183 "Detailed fit window": the user's side of a detailed fit. It keeps the fields the
// user edits, validates them and posts the worker what changed; it never touches the fit data.
// Runs on the window thread.
class CDetailed_fit {
public:
    static constexpr int kDialogId = 183;
    static constexpr const char* kTitleFormat = "Detailed fit window for %s";
    static constexpr std::array<const char*, 3> kModels{"Lorentzian", "DHO", "Gaussian"};
    static constexpr int kLorentzianIndex = 0;
    static constexpr int kDhoIndex = 1;
    static constexpr int kGaussianIndex = 2;
    static constexpr std::array<const char*, 4> kLabels{
        "Baseline : ", "Area : ", "Frequency:", "HWHM: "};
    static constexpr int kSpinLimit = 100;
    static constexpr int kMaxIterationsLimit = 1000;
    static constexpr double kZeroFrequencyLimit = 30.0;
    static constexpr int kSubdivisionLimit = 100;

    static constexpr const char* kNotANumber =
        "\"%s\" is not a number the fit can use for %s; the field keeps %s.";
    static constexpr const char* kBadIterations =
        "Max iterations must be a whole number from 0 to 1000.";
    static constexpr const char* kBadZeroFrequency =
        "Zero frequency position must be a number from -30 to 30 GHz.";
    static constexpr const char* kBadSubdivision =
        "Ch. subdivision must be a whole number from 0 to 100.";

    // `fitResult` hears every fit run that ended at a line of the window.
    CDetailed_fit(MessageSink& worker, Prompter& prompter, std::string fileName);

    void setView(DetailedFitView* view) { view_ = view; }
    void onResult(std::function<void(const FitPublication&)> listener) {
        resultListener_ = std::move(listener);
    }
    // Runs when the window is gone (Close, or the worker closed it).
    void onClosed(std::function<void()> listener) { closedListener_ = std::move(listener); }

    // What the widgets show.
    std::string title() const;
    const std::string& parameterText(FitParameter p) const { return row(p).text; }
    bool fixed(FitParameter p) const { return row(p).fixed; }
    const std::string& errorText(FitParameter p) const { return row(p).errorText; }
    int spinPosition(FitParameter p) const { return row(p).spinPosition; }
    const std::string& rangeText() const { return rangeText_; }
    const std::string& chiSquareText() const { return chiSquareText_; }
    const std::string& failureText() const { return failureText_; }
    int modelIndex() const { return modelIndex_; }
    bool convolution() const { return convolution_; }
    bool convolutionEnabled() const { return modelIndex_ == kDhoIndex && responsePresent_; }
    bool subdivisionEnabled() const { return modelIndex_ == kDhoIndex; }
    const std::string& subdivisionText() const { return subdivisionText_; }
    bool zeroFrequencyOn() const { return zeroOn_; }
    const std::string& zeroFrequencyText() const { return zeroText_; }
    const std::string& maxIterationsText() const { return maxIterationsText_; }
    bool fitEnabled() const { return fitEnabled_; }
    bool closeEnabled() const { return closeEnabled_; }
    bool saveEnabled() const { return saveEnabled_; }
    bool exportEnabled() const { return exportEnabled_; }
    bool zoomEnabled() const { return zoomEnabled_; }
    bool windowEnabled() const { return windowEnabled_; }
    bool fitRunning() const { return !fitEnabled_; }

    // From the worker.
    void Published(const FitPublication& publication, bool responsePresent, bool resultsPresent);
    void ResponseReplaced(bool present);
    void ConvolutionCleared();
    void SetWindowEnabled(bool enabled);
    void ZoomClosed();

    // From the user.
    void ChooseModel(int index);
    void ClickConvolution(bool on);
    void ClickFixed(FitParameter p, bool fixed);
    // Typing ticks the box; the value reaches the worker when it reads as a number.
    void TypeParameter(FitParameter p, const std::string& text);
    // The edit was left: a text that is no finite number is refused and the old value comes
    // back. Returns whether the text was taken.
    bool LeaveParameter(FitParameter p);
    void Spin(FitParameter p, int delta);
    void TypeSubdivision(const std::string& text);
    void ClickZeroFrequency(bool on);
    void TypeZeroFrequency(const std::string& text) { zeroText_ = text; }
    bool LeaveZeroFrequency();
    void TypeMaxIterations(const std::string& text) { maxIterationsText_ = text; }
    // Validates every field; false (with a message) leaves the window as it was.
    bool Fit();
    void Save();
    void Export();
    void Zoom();
    void Close();
    // a/A, d/D, j/J, l/L move the markers; false for any other key.
    bool MarkerKey(char key);

private:
    struct Row {
        std::string text = "0";
        double value = 0;
        double committed = 0;  // what a refused text falls back to
        bool fixed = false;
        std::string errorText;
        int spinPosition = 0;
        double spinBase = 0;
    };
    Row& row(FitParameter p) { return rows_[static_cast<std::size_t>(p)]; }
    const Row& row(FitParameter p) const { return rows_[static_cast<std::size_t>(p)]; }
    void PostParameter(FitParameter p, bool fixed);
    void PostZeroFrequency();
    void ClearResults();
    void Refresh();
    void Post(Message message);

    MessageSink& worker_;
    Prompter& prompter_;
    std::string fileName_;
    DetailedFitView* view_ = nullptr;
    std::function<void(const FitPublication&)> resultListener_;
    std::function<void()> closedListener_;

    std::array<Row, 4> rows_{};
    std::string rangeText_;
    std::string chiSquareText_;
    std::string failureText_;
    int modelIndex_ = kDhoIndex;
    bool convolution_ = false;
    bool responsePresent_ = false;
    std::string subdivisionText_ = "1";
    bool zeroOn_ = false;
    std::string zeroText_ = "0";
    double zeroValue_ = 0;
    std::string maxIterationsText_ = "20";
    bool fitEnabled_ = true;
    bool closeEnabled_ = true;
    bool saveEnabled_ = false;
    bool exportEnabled_ = false;
    bool zoomEnabled_ = true;
    bool windowEnabled_ = true;
    bool closed_ = false;
};

// Shows a double the way the fields show it.
std::string FitFieldText(double value);
// A finite number and nothing else (blanks around it allowed).
bool ReadFiniteNumber(const std::string& text, double& value);
bool ReadWholeNumber(const std::string& text, long low, long high, long& value);
