#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analysis/live_fit.h"
#include "display/plot_style.h"

class CFilestrdlg;
class CGeneral_setup;
class CVisualization;

struct SpectrumInformation;
class MeasurementInformationEdit;
class ResizeChoice;
class CSumspectra;
class MultipleSV;
class CReferenceMonitorConfig;
class CAutoModeWindow;
class CLinearityAnalysisWindow;
class FitWindowFactory;
class CQuickfit;
class CAppend;
class CQuickCalibration;
class CChatWindow;
class CServerStatusWindow;
class ClientConnectionDialog;

// What the spectrum window's logic needs from its widgets. The Qt main window implements it;
// tests use a recording fake.
class SpectrumView {
public:
    virtual ~SpectrumView() = default;

    virtual void setControlEnabled(int id, bool enabled) = 0;
    virtual void setControlText(int id, const std::string& text) = 0;
    virtual std::string controlText(int id) const = 0;
    // Check buttons and radio buttons.
    virtual void setControlChecked(int id, bool checked) = 0;
    virtual bool controlChecked(int id) const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void setProgressRange(int low, int high) = 0;
    virtual void setProgress(int value) = 0;
    virtual void redraw() = 0;
    // The plot at its size on screen into a PNG, SVG or PDF file, by the path's extension.
    virtual bool savePlotImage(const std::string& path, const PlotExport& options) = 0;
    // Asks how to draw the exported figure; nothing when the user cancelled.
    virtual std::optional<PlotExport> choosePlotExport(const PlotExport& proposed) = 0;

    virtual void showSplash() = 0;
    virtual void placeInWorkArea() = 0;  // the initial 80 % placement
    virtual void maximise() = 0;
    virtual void showAbout() = 0;
    // The Setup menu's modeless configuration dialogs; each posts its closed message.
    virtual void showFileStructure(CFilestrdlg& dialog) = 0;
    virtual void showGeneralSetup(CGeneral_setup& dialog) = 0;
    virtual void showVisualisation(CVisualization& dialog) = 0;
    virtual void endDialog(bool ok) = 0;  // ends the window's run; ok: the normal exit
    virtual void beep() {}                // the completion signal, one tone
    // A tone of that pitch and length where the machine can play one, else the beep.
    virtual void tone(int /*frequencyHz*/, int /*durationMs*/) { beep(); }

    // The measurement information dialogs, modal: the summary after a load, and the editor,
    // true when it closed with OK.
    virtual void showInformation(const SpectrumInformation& information) = 0;
    virtual bool editInformation(MeasurementInformationEdit& edit) = 0;

    // Dialog 102 "Resize spectrum", modal; true when it closed with OK.
    virtual bool chooseResize(ResizeChoice& choice) = 0;
    // Dialog 199 "Sum spectra", modal; it closes when OnOK says so or on Cancel.
    virtual void runSum(CSumspectra& dialog) = 0;
    // Dialog 145 "Multiple spectrum browser", modeless; its Exit, Cancel and close box call
    // the viewer's Exit.
    virtual void showMultipleViewer(MultipleSV& viewer) = 0;
    // A long job of `steps` units under a progress dialog with Cancel, the window kept
    // responsive between units. step() does the next unit and returns whether any are left;
    // label() is the text to show before it. False when the operator cancelled.
    // Dialog 209, modal; true when it closed with Start. A view without it starts nothing.
    virtual bool configureReferenceMonitor(CReferenceMonitorConfig&) { return false; }
    // Dialog 204, modeless, until closeAutoMode. A view without it shows nothing.
    virtual void showAutoMode(CAutoModeWindow&) {}
    virtual void closeAutoMode() {}
    // Dialog 207, modeless, until closeLinearity. A view without it shows nothing.
    virtual void showLinearity(CLinearityAnalysisWindow&) {}
    virtual void closeLinearity() {}
    virtual bool runWithProgress(const std::string& title, int steps,
                                 const std::function<std::string()>& label,
                                 const std::function<bool()>& step) = 0;
    // Dialog 195, modeless, until it closes itself or CChatWindow::closeWindow is called;
    // false: this view has no windows (headless) and shows none.
    virtual bool showChat(CChatWindow&) { return false; }
    // Dialog 180, modal. A view without it shows nothing.
    virtual void runServerStatus(CServerStatusWindow&) {}
    // The windows of a detailed fit; none without widgets (the fit then runs unseen).
    virtual FitWindowFactory* fitWindows() { return nullptr; }

    // Dialog 185 "Quick DHO fit results", modeless: shows the results' texts until they close
    // it (CQuickfit::closeWindow) or its buttons do.
    virtual void showQuickFit(CQuickfit& results) = 0;
    // Dialog 174 "Please confirm", modal: the GRAPH.TXT parameter; true when OK accepted it.
    virtual bool confirmAppend(CAppend& dialog) = 0;
    // Dialog 208 "Quick calibration", modal; true when OK accepted the fields.
    virtual bool runQuickCalibration(CQuickCalibration& dialog) = 0;
    // Dialog 169, the client connection dialog, modal; true when Connect accepted the fields.
    // A view without it connects nowhere.
    virtual bool runClientConnection(ClientConnectionDialog&) { return false; }

    // The "Live fit" dialog, modal: the options chosen, nothing when cancelled.
    virtual std::optional<livefit::Options> chooseLiveFit(const livefit::Options&, bool) {
        return std::nullopt;
    }
    // The live panel beside the plot; hidden when the texts say so.
    virtual void showLiveFit(const livefit::PanelTexts&) {}
    // The trend window: opened (or raised) on the history, and kept up to date while open.
    // `model` is the fits' model code, for the saved CSV.
    virtual void showLiveFitTrend(const std::vector<livefit::Point>&, int /*model*/) {}
    virtual void liveFitHistoryChanged(const std::vector<livefit::Point>&, int /*model*/) {}
};
