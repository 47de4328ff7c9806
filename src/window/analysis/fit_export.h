#pragma once

#include <functional>
#include <string>

#include "analysis/fit_worker_messages.h"

class FileDialogs;
class Prompter;

class ExportFitDataView {
public:
    virtual ~ExportFitDataView() = default;
    virtual void refresh() = 0;
};

// The bytes of an exported curve: header, channel rows with their oversampled model rows from
// `from` on, and the parameter block when asked. Lines end in CR LF.
std::string ExportFitDataBytes(const FitSnapshot& snapshot, double from, double to, int oversampled,
                               bool includeParameters);

// Dialog 202 "Export curve data to file ": range, oversampling and parameter block of an
// exported fitted curve. Modeless; the detailed fit window is disabled while it is open.
class CExportFitDataDialog {
public:
    static constexpr int kDialogId = 202;
    static constexpr const char* kTitle = "Export curve data to file ";
    static constexpr const char* kInvalid = "Invalid parameters, please check!";
    static constexpr const char* kFileTitle = "Choose file to save fit data";
    static constexpr const char* kFileFilter = "Text files (*.txt)|*.txt|All files (*.*)|*.*||";
    static constexpr const char* kFileExtension = "txt";
    static constexpr const char* kWriteFailed =
        "The curve data could not be written to %s: %s\nChoose another file or folder.";
    static constexpr int kOversampledLimit = 50;

    enum class Range { FittingInterval, FullSpectrum, Custom };

    CExportFitDataDialog(FitSnapshot snapshot, Prompter& prompter, FileDialogs& dialogs);

    void setView(ExportFitDataView* view) { view_ = view; }
    // Runs once when the dialog closes (OK or Cancel).
    void onClosed(std::function<void()> listener) { closed_ = std::move(listener); }

    Range range() const { return range_; }
    bool intervalAvailable() const { return snapshot_.fittedCurve.GetCount() > 0; }
    bool limitsEditable() const { return range_ == Range::Custom; }
    const std::string& fromText() const { return fromText_; }
    const std::string& toText() const { return toText_; }
    const std::string& oversampledText() const { return oversampledText_; }
    bool includeParameters() const { return includeParameters_; }

    void SetRange(Range range);
    void TypeFrom(const std::string& text) { fromText_ = text; }
    void TypeTo(const std::string& text) { toText_ = text; }
    void TypeOversampled(const std::string& text) { oversampledText_ = text; }
    void SetIncludeParameters(bool on) { includeParameters_ = on; }
    // Validates, asks for the file and writes it. False while the dialog stays open.
    bool OK();
    void Cancel();

private:
    double ChannelFrequency(int channel) const;
    void Close();
    void Refresh();

    FitSnapshot snapshot_;
    Prompter& prompter_;
    FileDialogs& dialogs_;
    ExportFitDataView* view_ = nullptr;
    std::function<void()> closed_;
    Range range_ = Range::FullSpectrum;
    std::string fromText_;
    std::string toText_;
    std::string oversampledText_ = "0";
    bool includeParameters_ = false;
    bool closedOnce_ = false;
};
