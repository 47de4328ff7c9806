/*
 * Implements SpectrumView with Qt widgets: a plot, a column of buttons, menus and shortcuts.
 * attach hands it the CSpectrumwnd logic that its clicks go to. The logic then drives the window
 * through the overrides, by control id for simple controls and by dialog or result objects for
 * larger tasks. Modeless windows (auto mode, linearity, chats, live-fit trend) are held by
 * QPointer, which becomes null once the widget is deleted, so later calls can tell whether one is
 * still open. The fit-window factory is owned outright through a unique_ptr.
 */
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "window/analysis/fit_window_factory.h"
#include "window/spectrum_view.h"

// Forward declarations are enough because this header uses these types only by pointer or
// reference.
class CSpectrumwnd;
class QMenu;
class QProgressBar;
class PlotWidget;
class AutoModeDialog;
class LinearityDialog;
class TonePlayer;
class ChatDialog;
class LiveFitPanel;
class LiveFitTrendWindow;

// The spectrum window's widgets: plot, control column, menus and shortcuts. Every click goes
// to the window logic (CSpectrumwnd); this class only shows what it is told.
class MainWindow final : public QMainWindow, public SpectrumView {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
    // Until this is called, logic_ stays null.
    void attach(CSpectrumwnd* logic);

    // The integer ids here match the ids addButton registers, and control(id) looks them up.
    void setControlEnabled(int id, bool enabled) override;
    void setControlText(int id, const std::string& text) override;
    std::string controlText(int id) const override;
    void setControlChecked(int id, bool checked) override;
    bool controlChecked(int id) const override;
    bool savePlotImage(const std::string& path, const PlotExport& options) override;
    // An empty result means no export was chosen. Otherwise the options to use are returned.
    std::optional<PlotExport> choosePlotExport(const PlotExport& proposed) override;
    void setTitle(const std::string& title) override;
    void setProgressRange(int low, int high) override;
    void setProgress(int value) override;
    void redraw() override;
    void showSplash() override;
    void placeInWorkArea() override;
    void maximise() override;
    void showAbout() override;
    void showFileStructure(CFilestrdlg& dialog) override;
    void showGeneralSetup(CGeneral_setup& dialog) override;
    void showVisualisation(CVisualization& dialog) override;
    void endDialog(bool ok) override;
    void beep() override;
    void tone(int frequencyHz, int durationMs) override;
    bool showChat(CChatWindow& chat) override;
    void runServerStatus(CServerStatusWindow& status) override;
    void showInformation(const SpectrumInformation& information) override;
    bool editInformation(MeasurementInformationEdit& edit) override;
    bool chooseResize(ResizeChoice& choice) override;
    void runSum(CSumspectra& dialog) override;
    void showMultipleViewer(MultipleSV& viewer) override;
    bool configureReferenceMonitor(CReferenceMonitorConfig& config) override;
    void showAutoMode(CAutoModeWindow& sequence) override;
    void closeAutoMode() override;
    void showLinearity(CLinearityAnalysisWindow& results) override;
    void closeLinearity() override;
    // The bool result reports how the run ended.
    bool runWithProgress(const std::string& title, int steps,
                         const std::function<std::string()>& label,
                         const std::function<bool()>& step) override;
    void showQuickFit(CQuickfit& results) override;
    bool confirmAppend(CAppend& dialog) override;
    bool runQuickCalibration(CQuickCalibration& dialog) override;
    bool runClientConnection(ClientConnectionDialog& dialog) override;

    // Returns the factory held by fitWindows_, so the pointer lives as long as this window.
    FitWindowFactory* fitWindows() override;

    std::optional<livefit::Options> chooseLiveFit(const livefit::Options& proposed,
                                                  bool responseLoaded) override;
    void showLiveFit(const livefit::PanelTexts& texts) override;
    void showLiveFitTrend(const std::vector<livefit::Point>& history, int model) override;
    void liveFitHistoryChanged(const std::vector<livefit::Point>& history, int model) override;
    // This can be null when no trend window exists, since liveFitTrend_ is a QPointer.
    LiveFitTrendWindow* liveFitTrend() const;

    QWidget* control(int id) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildShortcuts();
    void updateMenu(QMenu* menu);
    // The items' texts under the window's rules, each with a keyboard mnemonic.
    void setMenuTexts(QMenu* menu);
    // A standard shortcut: the command runs when its menu item would be enabled.
    void runMenuCommand(int id);
    // Buttons are plain unless checkable is passed as true.
    void addButton(class QBoxLayout* column, int id, const QString& text, bool checkable = false);

    CSpectrumwnd* logic_ = nullptr;
    PlotWidget* plot_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::map<int, QWidget*> controls_;
    bool ended_ = false;
    // These QPointers clear themselves when their dialog is deleted, so the close calls can check
    // them first.
    QPointer<AutoModeDialog> autoMode_;
    QPointer<LinearityDialog> linearity_;
    std::unique_ptr<FitWindowFactory> fitWindows_;
    TonePlayer* tones_ = nullptr;
    // Top-level windows of their own (see showChat), so this window cleans them up.
    std::vector<QPointer<ChatDialog>> chats_;
    LiveFitPanel* liveFitPanel_ = nullptr;
    QPointer<LiveFitTrendWindow> liveFitTrend_;
};
