/*
 * Declares the Qt dialogs for the detailed fit, fit progress, zoom on the fit and export of fit
 * data, plus the factory that opens them for the spectrum window. Each dialog stores the address
 * of the object it presents in p_ and offers refresh() and detach(). Three dialogs define detach()
 * inline as setting p_ to null, so afterwards they no longer point at that object. The fitctl
 * strings are the object names given to the dialogs' controls. QtFitWindowFactory fills in
 * FitWindowFactory's open functions and its append confirmation for the parent widget given to its
 * constructor.
 */
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>

#include "window/analysis/fit_window_factory.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;

// Object names of the fit windows' controls, for tests and scripts.
namespace fitctl {
// The five per-parameter arrays share one order, baseline, area, frequency and half-width, so
// index k in each of them names a control of the same parameter.
inline constexpr std::array<const char*, 4> kValue{"baselineEdit", "areaEdit", "frequencyEdit",
                                                   "halfWidthEdit"};
inline constexpr std::array<const char*, 4> kFixed{"baselineFixed", "areaFixed", "frequencyFixed",
                                                   "halfWidthFixed"};
inline constexpr std::array<const char*, 4> kError{"baselineError", "areaError", "frequencyError",
                                                   "halfWidthError"};
inline constexpr std::array<const char*, 4> kSpinUp{"baselineUp", "areaUp", "frequencyUp",
                                                    "halfWidthUp"};
inline constexpr std::array<const char*, 4> kSpinDown{"baselineDown", "areaDown", "frequencyDown",
                                                      "halfWidthDown"};
// Each remaining name labels a single control rather than one control per parameter.
inline constexpr const char* kModel = "model";
inline constexpr const char* kConvolution = "convolution";
inline constexpr const char* kSubdivision = "subdivision";
inline constexpr const char* kZeroOn = "zeroFrequencyOn";
inline constexpr const char* kZero = "zeroFrequency";
inline constexpr const char* kIterations = "maxIterations";
inline constexpr const char* kRange = "fittingRange";
inline constexpr const char* kChiSquare = "chiSquare";
inline constexpr const char* kFailure = "failure";
inline constexpr const char* kFit = "fit";
inline constexpr const char* kSave = "saveToDataFile";
inline constexpr const char* kExport = "export";
inline constexpr const char* kZoom = "zoomOnFit";
inline constexpr const char* kClose = "close";
inline constexpr const char* kProgressBar = "progressBar";
inline constexpr const char* kProgressText = "progressText";
inline constexpr const char* kAbort = "abort";
inline constexpr const char* kZoomIn = "zoomIn";
inline constexpr const char* kZoomOut = "zoomOut";
inline constexpr const char* kZoomPlot = "zoomPlot";
inline constexpr const char* kFrom = "from";
inline constexpr const char* kTo = "to";
inline constexpr const char* kInterval = "fittingInterval";
inline constexpr const char* kFull = "fullSpectrum";
inline constexpr const char* kCustom = "customRange";
inline constexpr const char* kOversampled = "oversampled";
inline constexpr const char* kIncludeParameters = "includeParameters";
inline constexpr const char* kAppendValue = "appendParameter";
}  // namespace fitctl

// Dialog 183: shows a CDetailed_fit and forwards what the user does.
class DetailedFitDialog final : public QDialog {
    Q_OBJECT
public:
    // Stores the address of window in p_, which detach() sets to null, so any use of p_ after
    // detach() has to allow for null.
    DetailedFitDialog(CDetailed_fit& window, QWidget* parent);
    void refresh();
    void detach() { p_ = nullptr; }

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    void reject() override;

private:
    // Holds the controls of one fit parameter: its fixed check box, value edit, up and down
    // buttons and error label. Every pointer starts null.
    struct Row {
        QCheckBox* fixed = nullptr;
        QLineEdit* value = nullptr;
        QToolButton* up = nullptr;
        QToolButton* down = nullptr;
        QLabel* error = nullptr;
    };
    CDetailed_fit* p_;
    // One Row per fit parameter, four in all, matching the length of each per-parameter name array
    // in fitctl.
    std::array<Row, 4> rows_{};
    QLabel* range_ = nullptr;
    QLabel* chiSquare_ = nullptr;
    QLabel* failure_ = nullptr;
    QComboBox* model_ = nullptr;
    QCheckBox* convolution_ = nullptr;
    QLineEdit* subdivision_ = nullptr;
    QCheckBox* zeroOn_ = nullptr;
    QLineEdit* zero_ = nullptr;
    QLineEdit* iterations_ = nullptr;
    QPushButton* fit_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* zoom_ = nullptr;
    QPushButton* close_ = nullptr;
};

// Dialog 196 "FIT IN PROGRESS".
class FitProgressDialog final : public QDialog {
    Q_OBJECT
public:
    FitProgressDialog(FitProgressWindow& window, QWidget* parent);
    void refresh();
    void detach() { p_ = nullptr; }

protected:
    void reject() override;  // Esc and the close box ask for the abort, as the button does

private:
    FitProgressWindow* p_;
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* abort_ = nullptr;
};

// Dialog 186 "Zoom on fit window".
class ZoomOnFitDialog final : public QDialog {
    Q_OBJECT
public:
    ZoomOnFitDialog(CZoom_on_fit& window, QWidget* parent);
    void refresh();
    // Declared here but, unlike the other dialogs' detach(), not defined inline.
    void detach();

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    void reject() override;

private:
    CZoom_on_fit* p_;
    // Plot is only forward-declared, so the header can hold plot_ by pointer without needing
    // Plot's definition.
    class Plot;
    Plot* plot_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    QPushButton* zoomIn_ = nullptr;
    QPushButton* zoomOut_ = nullptr;
    bool updating_ = false;
};

// Dialog 202 "Export curve data to file ".
class ExportFitDataDialog final : public QDialog {
    Q_OBJECT
public:
    ExportFitDataDialog(CExportFitDataDialog& dialog, QWidget* parent);
    void refresh();
    void detach() { p_ = nullptr; }

protected:
    void accept() override;
    void reject() override;

private:
    CExportFitDataDialog* p_;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QRadioButton* interval_ = nullptr;
    QRadioButton* full_ = nullptr;
    QRadioButton* custom_ = nullptr;
    QLineEdit* oversampled_ = nullptr;
    QCheckBox* include_ = nullptr;
};

// The fit windows of the spectrum window, parented to it.
class QtFitWindowFactory final : public FitWindowFactory {
public:
    // parent_ is kept as a raw pointer and is not owned by the factory, so the parent widget has
    // to outlive any call that uses it.
    explicit QtFitWindowFactory(QWidget* parent) : parent_(parent) {}
    // Each open function hands ownership of the new view to the caller through std::unique_ptr.
    std::unique_ptr<DetailedFitView> openDetailedFit(CDetailed_fit& window) override;
    std::unique_ptr<FitProgressView> openProgress(FitProgressWindow& window) override;
    std::unique_ptr<ZoomOnFitView> openZoom(CZoom_on_fit& window) override;
    std::unique_ptr<ExportFitDataView> openExport(CExportFitDataDialog& dialog) override;
    std::optional<std::string> confirmAppend(const std::string& text,
                                             const std::string& value) override;

private:
    QWidget* parent_;
};
