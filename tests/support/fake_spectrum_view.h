/*
 * Records each call the window logic makes on SpectrumView in public fields the test reads back,
 * and steers dialogs through std::function hooks and preset values. Controls are kept in maps
 * keyed by id: an id never set reads as empty text, unchecked and, through isEnabled, enabled.
 * When a hook is unset, its dialog answers false or nullopt, so an unscripted dialog acts as
 * cancelled, while its counter still goes up. Dialog objects passed by reference are kept only as
 * raw pointers, which are valid only while the caller keeps those objects alive.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "window/acquisition/reference_monitor.h"
#include "window/analysis/append_confirmation.h"
#include "window/analysis/calibration_part.h"
#include "window/analysis/quick_fit_part.h"
#include "window/network/client_connection.h"
#include "window/spectrum/measurement_information.h"
#include "window/spectrum/multiple_viewer.h"
#include "window/spectrum/spectrum_arithmetic.h"
#include "window/spectrum/spectrum_editing.h"
#include "window/spectrum_view.h"

// Remembers what the window logic told its widgets.
class FakeSpectrumView final : public SpectrumView {
public:
    void setControlEnabled(int id, bool enabled) override { enabledById[id] = enabled; }
    void setControlText(int id, const std::string& text) override { texts[id] = text; }
    // An id that was never set reads as the empty string.
    std::string controlText(int id) const override {
        auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void setControlChecked(int id, bool checked) override { checkedById[id] = checked; }
    // An id that was never set reads as unchecked.
    bool controlChecked(int id) const override {
        auto it = checkedById.find(id);
        return it != checkedById.end() && it->second;
    }
    void setTitle(const std::string& t) override { title = t; }
    void setProgressRange(int low, int high) override {
        progressLow = low;
        progressHigh = high;
    }
    void setProgress(int value) override { progress = value; }
    void redraw() override { ++redraws; }
    // Path and options are recorded even when saveImageSucceeds makes the save report failure.
    bool savePlotImage(const std::string& path, const PlotExport& options) override {
        savedImages.push_back(path);
        savedImageOptions.push_back(options);
        return saveImageSucceeds;
    }
    // cancelExport wins over exportChoice; with neither set, the proposed options come back
    // unchanged.
    std::optional<PlotExport> choosePlotExport(const PlotExport& proposed) override {
        if (cancelExport) {
            return std::nullopt;
        }
        return exportChoice.value_or(proposed);
    }
    void showSplash() override { ++splashes; }
    void placeInWorkArea() override { ++placements; }
    void maximise() override { maximised = true; }
    void showAbout() override { ++abouts; }
    // Holds only the address, which dangles once the caller's dialog is destroyed.
    void showFileStructure(CFilestrdlg& d) override { fileStructureShown = &d; }
    void showGeneralSetup(CGeneral_setup& d) override { generalSetupShown = &d; }
    void showVisualisation(CVisualization& d) override { visualisationShown = &d; }
    void endDialog(bool ok) override {
        ended = true;
        endedOk = ok;
    }
    void showInformation(const SpectrumInformation& information) override {
        informationShown.push_back(information);
    }
    // The editor answers through the script: it may change fields, lock, and accept.
    bool editInformation(MeasurementInformationEdit& edit) override {
        ++informationEdits;
        return onEditInformation ? onEditInformation(edit) : false;
    }

    // The resize dialog answers through the script: it may select an entry and accept.
    bool chooseResize(ResizeChoice& choice) override {
        ++resizeDialogs;
        return onChooseResize ? onChooseResize(choice) : false;
    }
    // The sum dialog runs through the script: it may load, choose and press OK, as often as
    // the dialog stays open.
    void runSum(CSumspectra& dialog) override {
        ++sumDialogs;
        if (onSum) {
            onSum(dialog);
        }
    }
    void showMultipleViewer(MultipleSV& viewer) override { viewerShown = &viewer; }
    // The reference monitor dialog answers through the script: it may change fields and
    // press Start (its OnOK decides) or cancel.
    bool configureReferenceMonitor(CReferenceMonitorConfig& config) override {
        ++referenceMonitorDialogs;
        return onConfigureReferenceMonitor ? onConfigureReferenceMonitor(config) : false;
    }
    std::function<bool(CReferenceMonitorConfig&)> onConfigureReferenceMonitor;
    int referenceMonitorDialogs = 0;

    // Runs the job as the dialog would; cancels before step number cancelAfterSteps + 1.
    bool runWithProgress(const std::string& jobTitle, int steps,
                         const std::function<std::string()>& label,
                         const std::function<bool()>& step) override {
        progressTitles.push_back(jobTitle);
        progressSteps = steps;
        for (int done = 0;; ++done) {
            if (cancelAfterSteps >= 0 && done >= cancelAfterSteps) {
                return false;
            }
            // The label is read before each step, so progressLabels gets one entry per step
            // started.
            progressLabels.push_back(label());
            if (!step()) {
                return true;
            }
        }
    }

    void showQuickFit(CQuickfit& results) override {
        ++quickFitWindows;
        quickFitShown = &results;
    }
    // Without a script the confirmation is cancelled.
    bool confirmAppend(CAppend& dialog) override {
        ++appendDialogs;
        return onConfirmAppend ? onConfirmAppend(dialog) : false;
    }
    bool runQuickCalibration(CQuickCalibration& dialog) override {
        ++quickCalibrations;
        return onQuickCalibration ? onQuickCalibration(dialog) : false;
    }
    // The live fit dialog answers the scripted choices in order, then cancels.
    std::optional<livefit::Options> chooseLiveFit(const livefit::Options& proposed,
                                                  bool responseLoaded) override {
        liveFitProposed = proposed;
        liveFitResponseLoaded = responseLoaded;
        if (liveFitChoices.empty()) {
            return std::nullopt;
        }
        livefit::Options chosen = liveFitChoices.front();
        liveFitChoices.erase(liveFitChoices.begin());
        return chosen;
    }
    void showLiveFit(const livefit::PanelTexts& panel) override { livePanel = panel; }
    // The int argument is ignored; every call replaces the history and counts as one showing.
    void showLiveFitTrend(const std::vector<livefit::Point>& history, int) override {
        ++trendsShown;
        trend = history;
    }
    // Replaces the history without touching trendsShown, so tests can tell an update from a fresh
    // showing.
    void liveFitHistoryChanged(const std::vector<livefit::Point>& history, int) override {
        trend = history;
    }

    // Without a script the connection dialog is aborted.
    bool runClientConnection(ClientConnectionDialog& dialog) override {
        return onClientConnection ? onClientConnection(dialog) : false;
    }

    // An id that was never disabled counts as enabled.
    bool isEnabled(int id) const {
        auto it = enabledById.find(id);
        return it == enabledById.end() || it->second;  // controls start enabled
    }

    std::map<int, bool> enabledById;
    std::map<int, std::string> texts;
    std::map<int, bool> checkedById;
    std::vector<std::string> savedImages;
    std::vector<PlotExport> savedImageOptions;
    bool cancelExport = false;
    // Ignored while cancelExport is set.
    std::optional<PlotExport> exportChoice;  // else the proposed options are taken
    bool saveImageSucceeds = true;
    std::string title;
    int progressLow = 0, progressHigh = 100, progress = 0;
    int redraws = 0, splashes = 0, placements = 0, abouts = 0;
    bool maximised = false, ended = false, endedOk = false;
    // Each pointer is overwritten by the next dialog of its kind.
    CFilestrdlg* fileStructureShown = nullptr;  // the last dialog shown of each kind
    CGeneral_setup* generalSetupShown = nullptr;
    CVisualization* visualisationShown = nullptr;
    std::vector<SpectrumInformation> informationShown;
    std::function<bool(MeasurementInformationEdit&)> onEditInformation;
    int informationEdits = 0;
    std::function<bool(ResizeChoice&)> onChooseResize;
    int resizeDialogs = 0;
    std::function<void(CSumspectra&)> onSum;
    int sumDialogs = 0;
    MultipleSV* viewerShown = nullptr;
    std::vector<std::string> progressTitles;
    std::vector<std::string> progressLabels;
    int progressSteps = 0;
    // Any negative value turns off the cancel check in runWithProgress.
    int cancelAfterSteps = -1;  // never
    CQuickfit* quickFitShown = nullptr;
    int quickFitWindows = 0;
    std::function<bool(CAppend&)> onConfirmAppend;
    int appendDialogs = 0;
    std::function<bool(CQuickCalibration&)> onQuickCalibration;
    int quickCalibrations = 0;
    std::function<bool(ClientConnectionDialog&)> onClientConnection;

    std::vector<livefit::Options> liveFitChoices;
    std::optional<livefit::Options> liveFitProposed;
    bool liveFitResponseLoaded = false;
    livefit::PanelTexts livePanel;
    std::vector<livefit::Point> trend;
    int trendsShown = 0;
};
