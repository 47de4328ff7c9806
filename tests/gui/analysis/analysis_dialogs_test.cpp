/*
 * Drives the analysis dialogs through the real main window and its CSpectrumwnd logic: the quick
 * DHO fit results window, refitting over new markers, quick calibration, and the live fit dialog,
 * panel and trend window. The fixture builds a seeded synthetic spectrum, and the tests place
 * markers by clicking the plot, so the expected channel counts and fitted values are fixed
 * numbers. Modal dialogs are handled by zero-delay timers that run inside the dialog's own event
 * loop, while scripted prompts and file choosers answer message boxes and file requests. Deferred
 * deletions are flushed explicitly wherever a test checks that a closed window is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <random>

#include "analysis/fit_models.h"
#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/analysis_dialogs.h"
#include "ui/live_fit_widgets.h"
#include "ui/main_window.h"
#include "window/analysis/calibration_part.h"
#include "window/analysis/live_fit_part.h"
#include "window/analysis/quick_fit_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

namespace {

// QApplication keeps references to argc and argv, so they live at namespace scope for the whole
// process.
int argc = 1;
char arg0[] = "analysis_dialogs_test";
char* argv[] = {arg0, nullptr};

QApplication& app() {
    // Created on the first call and never deleted, so every test in the process shares one
    // application object.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// With KAVRO_GRAB_DIR set, the windows are also saved there as pictures to look at.
void grab(QWidget* widget, const char* name) {
    // An unset or empty variable skips the save, so normal runs write no pictures.
    const QByteArray dir = qgetenv("KAVRO_GRAB_DIR");
    if (!dir.isEmpty()) {
        widget->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }
}

template <typename Dialog>
Dialog* openDialog() {
    // Returns the first visible top-level widget of the requested type, or nullptr when none is
    // showing; hidden ones, such as a dialog waiting for deletion, are skipped.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) {
            return d;
        }
    }
    return nullptr;
}

QPushButton* button(QWidget* parent, int id) {
    // Buttons are looked up by an object name equal to their numeric id.
    return parent->findChild<QPushButton*>(QString::number(id));
}

// The real main window on its logic, a DHO doublet loaded and marked.
class AnalysisDialogs : public ::testing::Test {
protected:
    AnalysisDialogs() {
        // Failsafe defaults with the splash screen off; the logic is then built against this
        // window, attached, shown and initialised before its spectrum is replaced.
        setup.SetFailsafeDefaults();
        setup.values().show_splashscreen = 0;
        logic = std::make_unique<CSpectrumwnd>(setup, prompter, choosers, window, WindowContext{});
        window.attach(logic.get());
        window.resize(1100, 650);
        window.show();
        logic->OnInitDialog();
        QCoreApplication::processEvents();
        editSpectrum(logic->state(), [](CKavroSpectrum& s) {
            s.SetChannels(1024);
            s.scanAmplitude = 50;
            s.mirrorSpacing = 5;
            s.wavelength = 532;
            // Fixed seed: the Poisson counts are the same on every run, which the exact channel
            // counts and text checks in the tests rely on.
            std::mt19937 random(1);
            for (std::uint16_t c = 0; c < 1024; ++c) {
                // The mean per channel is a flat 40 plus a DHO term and 200 times a Lorentzian
                // term; the fit checks expect the 7.5 given to DhoShape back as the centre and
                // shift.
                const double mean = 40 + DhoShape(s.ChannelFrequency(c), 2000, 7.5, 0.4) +
                                    200 * LorentzianShape(s.ChannelFrequency(c), 1, 0, 0.2);
                s.counts[c] =
                    static_cast<std::uint32_t>(std::poisson_distribution<long>(mean)(random));
            }
        });
        logic->plot().setScale(1000);
        window.redraw();
    }
    ~AnalysisDialogs() override {
        // Closes any quick fit windows still open and lets their close events run before the
        // window is detached.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QuickFitDialog*>(w)) {
                w->close();
            }
        }
        QCoreApplication::processEvents();
        // The body runs before members are destroyed, and logic goes before window, so the window
        // stops pointing at the logic first.
        window.attach(nullptr);
    }

    // Markers at two channels through the plot's own clicks.
    void mark(std::uint16_t first, std::uint16_t second) {
        // A plot wider than the 1024 channels gives the pixel sweep more positions than there are
        // channels to search for each target.
        logic->plot().resize(2200, 300);
        window.setControlChecked(ctl::kMark1, true);
        window.setControlChecked(ctl::kMark2, true);
        logic->OnCommand(ctl::kMark1);
        // Each marker is clicked pixel by pixel from the left until the flags report its target
        // channel; if no pixel hits it, the marker stays where the last click put it.
        for (int marker = 0; marker < 2; ++marker) {
            const std::uint16_t target = marker == 0 ? first : second;
            for (int x = 0; x < logic->plot().width(); ++x) {
                logic->plot().click(marker, x, 100);
                const OperatingFlags f = logic->flags();
                if ((marker == 0 ? f.marker1Channel : f.marker2Channel) == target) {
                    break;
                }
            }
        }
        window.resize(window.size() + QSize(1, 0));  // the plot takes its real size again
        QCoreApplication::processEvents();
    }

    // Initialised first, since members are built in declaration order, so the QApplication exists
    // before MainWindow or any other widget.
    bool applicationMade = (app(), true);
    QTemporaryDir base;
    MemoryProfileStore store;
    // Program directories point at the temporary dir, which is where GRAPH.TXT is looked for
    // later.
    CRegistersetup setup{store, ProgramDirectories{base.path().toStdString(), {}, "Kavro"}};
    ScriptedPrompter prompter;
    FakeFileDialogs choosers;
    MainWindow window;
    std::unique_ptr<CSpectrumwnd> logic;
};

}  // namespace

TEST_F(AnalysisDialogs, QuickFitWindowShowsTheResultsAndItsButtonsWork) {
    // Markers at channels 600 and 730 span 730 - 600 + 1 = 131 channels, the count the results
    // label must report.
    mark(600, 730);
    logic->OnCommand(cmd::kQuickFit);
    QCoreApplication::processEvents();
    auto* dialog = openDialog<QuickFitDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Quick DHO fit results");
    auto* cycles = dialog->findChild<QLabel*>(QString::number(CQuickfit::kCycles));
    auto* parameters = dialog->findChild<QLabel*>(QString::number(CQuickfit::kParameters));
    ASSERT_NE(cycles, nullptr);
    EXPECT_TRUE(cycles->text().endsWith(" cycles on 131 channels")) << cycles->text().toStdString();
    EXPECT_TRUE(parameters->text().startsWith(QString::fromUtf8("  Center:   7.5")) &&
                parameters->text().contains(QString::fromUtf8("\u00b1")))
        << parameters->text().toStdString();
    // The fitted curve is drawn as an extra spectrum while the results window is open.
    EXPECT_FALSE(logic->plot().inputs().extraSpectra.empty());
    grab(dialog, "quick_fit_results.png");
    grab(&window, "quick_fit_overlay.png");

    // Add to graph.txt: the parameter dialog, then the button stays off.
    QTimer::singleShot(0, [] {
        // Runs inside the append dialog's modal loop, which the click below starts; an ASSERT
        // failure here returns only from this lambda.
        auto* confirm = qobject_cast<AppendDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->windowTitle(), "Please confirm");
        EXPECT_EQ(confirm->field()->text(), "0");
        grab(confirm, "append_dialog.png");
        confirm->field()->setText("12.5");
        confirm->accept();
    });
    // Scripted before the click, because the info box appears while the click is still being
    // handled.
    prompter.expect("Data saved with parameter=12.5", PromptAnswer::Ok, "INFO");
    QTest::mouseClick(button(dialog, CQuickfit::kAddToGraph), Qt::LeftButton);
    EXPECT_FALSE(button(dialog, CQuickfit::kAddToGraph)->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(QDir(base.path()).filePath("GRAPH.TXT")));

    // Close: the window goes and the overlay with it.
    QPointer<QuickFitDialog> watched(dialog);
    // Escape closes the dialog, which is deleted later; processEvents alone does not deliver
    // deferred deletes, hence the explicit send before the pointer is checked.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(logic->plot().inputs().extraSpectra.empty());
}

TEST_F(AnalysisDialogs, FitAnotherReopensOverTheNewMarkers) {
    mark(600, 730);
    logic->OnCommand(cmd::kQuickFit);
    QCoreApplication::processEvents();
    auto* dialog = openDialog<QuickFitDialog>();
    ASSERT_NE(dialog, nullptr);
    // The new markers 610 and 700 span 700 - 610 + 1 = 91 channels, so the reopened window must
    // report 91 rather than 131.
    mark(610, 700);
    // Fit another replaces the open dialog; the old one is removed by deferred deletion before the
    // new one is looked up.
    QTest::mouseClick(button(dialog, CQuickfit::kFitAnother), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    auto* again = openDialog<QuickFitDialog>();
    ASSERT_NE(again, nullptr);
    auto* cycles = again->findChild<QLabel*>(QString::number(CQuickfit::kCycles));
    EXPECT_TRUE(cycles->text().endsWith(" on 91 channels")) << cycles->text().toStdString();
    EXPECT_FALSE(logic->plot().inputs().extraSpectra.empty());
}

TEST_F(AnalysisDialogs, QuickCalibrationArrowsFieldsAndOk) {
    bool checked = false;
    // Runs in the calibration dialog's modal loop; if the ASSERT fails, checked stays false and
    // the check after the command reports it.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QuickCalibrationDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Quick calibration");
        // 50.72 matches 450 / 532 * 299.7924 / 5, a scan field of 450 (one step below the 460
        // reached later) with wavelength 532 and spacing 5.
        EXPECT_EQ(d->result()->text(), "New scan amplitude would be : 50.72 GHz");
        grab(d, "quick_calibration.png");
        QLineEdit* spacing = d->field(CQuickCalibration::kMirrorSpacingField);
        spacing->selectAll();
        // Each keystroke recomputes the result: spacing 4 gives 450 / 532 * 299.7924 / 4 = 63.40
        // GHz, and 45, outside the range, leaves that value standing.
        QTest::keyClicks(spacing, "45");
        // "4" is taken on the way, "45" is not.
        EXPECT_EQ(d->result()->text(), "New scan amplitude would be : 63.40 GHz");
        prompter.expect("Please enter a number between 0 and 40.", PromptAnswer::Ok);
        // Accepting with 45 raises the range message and keeps the dialog open.
        d->accept();
        EXPECT_TRUE(d->isVisible());
        spacing->selectAll();
        QTest::keyClicks(spacing, "5");
        UpDown* scan = d->upDown(CQuickCalibration::kScanSpin);
        QTest::mouseClick(scan->findChild<QToolButton*>("up"), Qt::LeftButton);
        // One click of the up arrow moves the scan field from 450 to 460, giving 460 / 532 *
        // 299.7924 / 5 = 51.84 GHz.
        EXPECT_EQ(d->field(CQuickCalibration::kScanField)->text(), "460");
        EXPECT_EQ(d->result()->text(), "New scan amplitude would be : 51.84 GHz");
        checked = true;
        d->accept();
    });
    // Returns only after the dialog closes, so the lambda has run by the checks below.
    logic->OnCommand(cmd::kQuickCalibration);
    EXPECT_TRUE(checked);
    // The accepted values become the spectrum's scan amplitude by the same formula as the preview.
    EXPECT_NEAR(logic->state().spectrum().scanAmplitude, 460 / 532.0 * 299.7924 / 5, 1e-9);
    EXPECT_TRUE(logic->state().calibrated());
}

TEST_F(AnalysisDialogs, LiveFitDialogPanelAndTrendWindow) {
    // The dialog: what it proposes, what it gives back; the convolved model needs a response.
    {
        // Options proposed as DHO, every 7, then 5 and 0.02; with false as the second argument,
        // item 1 of the model list is disabled, the case without a response.
        LiveFitDialog dialog({kModelDho, 7, 5, 0.02}, false);
        auto* model = dialog.findChild<QComboBox*>("liveFitModel");
        auto* every = dialog.findChild<QSpinBox*>("liveFitEvery");
        auto* useTarget = dialog.findChild<QCheckBox*>("liveFitUseTarget");
        ASSERT_TRUE(model && every && useTarget);
        EXPECT_EQ(every->value(), 7);
        EXPECT_EQ(every->minimum(), 1);
        EXPECT_EQ(every->maximum(), 1000);
        // Starts checked with 0.02 passed as the last option.
        EXPECT_TRUE(useTarget->isChecked());
        auto* items = qobject_cast<QStandardItemModel*>(model->model());
        EXPECT_FALSE(items->item(1)->isEnabled()) << "no response loaded";
        every->setValue(3);
        useTarget->setChecked(false);
        // options() reads the edited widgets back, so the new spin value and the cleared box show
        // up in the result.
        const livefit::Options o = dialog.options();
        EXPECT_EQ(o.model, kModelDho);
        EXPECT_EQ(o.every, 3);
        EXPECT_FALSE(o.targetShiftError);
        grab(&dialog, "live_fit_dialog.png");
    }

    // The panel during a run: each status in its label, the fitted values beside the plot.
    mark(560, 800);
    auto* panel = window.findChild<QGroupBox*>("liveFitPanel");
    ASSERT_NE(panel, nullptr);
    // The panel stays hidden until a live fit is started.
    EXPECT_FALSE(panel->isVisible());
    // Started with every = 1 and no target, so each accumulated frame is fitted and none is
    // skipped.
    logic->liveFit().start({kModelDho, 1, 5, std::nullopt});
    EXPECT_TRUE(panel->isVisible());
    auto* status = panel->findChild<QLabel*>("liveFitStatus");
    EXPECT_EQ(status->text(), "Waiting for the first fit");
    const CKavroSpectrum once = logic->state().spectrum();
    logic->state().runStarted(RunKind::Acquisition);
    GatheredScan frame;
    frame.scan = once;
    // Three identical frames; after each one the test pumps events until the fit count passes k,
    // within the pumpUntil limit of 10000.
    for (int k = 0; k < 3; ++k) {
        logic->state().frameAccumulated(frame);
        ASSERT_TRUE(pumpUntil([&] { return logic->liveFit().fits() > k; }, 10000));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(status->text(), "Fitted");
    EXPECT_TRUE(panel->findChild<QLabel*>("liveFitShift")->text().startsWith("Shift: 7."));
    EXPECT_TRUE(panel->findChild<QLabel*>("liveFitWidth")->text().contains("±"));
    EXPECT_TRUE(panel->findChild<QLabel*>("liveFitCycle")->text().endsWith("3 fits, 0 skipped"))
        << panel->findChild<QLabel*>("liveFitCycle")->text().toStdString();
    EXPECT_EQ(logic->plot().inputs().extraSpectra.size(), 1u) << "the curve drawn while acquiring";
    grab(&window, "live_fit_panel.png");
    // Each status is pushed to the panel directly, with the last history entry and the counts 3
    // and 0, so only the label text is under test.
    for (const livefit::Status st :
         {livefit::Status::TooFewCounts, livefit::Status::NoMarkers, livefit::Status::NoResponse,
          livefit::Status::NoFrequencyAxis}) {
        static_cast<SpectrumView&>(window).showLiveFit(
            livefit::Panel(st, "", logic->liveFit().history().back(), 3, 0));
        EXPECT_EQ(status->text().toStdString(), livefit::StatusText(st));
    }

    // The trend window from the panel's button; saved as PNG and as CSV.
    QTest::mouseClick(panel->findChild<QPushButton*>("liveFitTrendButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    LiveFitTrendWindow* trend = window.liveFitTrend();
    ASSERT_NE(trend, nullptr);
    EXPECT_TRUE(trend->isVisible());
    trend->resize(700, 480);
    QCoreApplication::processEvents();
    // A move at the middle of the plot, a third of the way down, should make the read-out report a
    // cycle.
    const QPoint middle(trend->plot()->width() / 2, trend->plot()->height() / 3);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle),
                     trend->plot()->mapToGlobal(QPointF(middle)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(trend->plot(), &move);
    QCoreApplication::processEvents();
    EXPECT_TRUE(trend->findChild<QLabel*>("liveFitReadOut")->text().startsWith("Cycle "));
    const std::string png = QDir(base.path()).filePath("trend.png").toStdString();
    const std::string csv = QDir(base.path()).filePath("trend.csv").toStdString();
    // Both saves are expected to return false while writing their files, as the checks on the
    // files below show.
    EXPECT_FALSE(trend->savePng(png));
    EXPECT_FALSE(trend->saveCsv(csv));
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(png)));
    EXPECT_EQ(image.size(), trend->plot()->size());
    QFile file(QString::fromStdString(csv));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // Header plus one row per fit: three fits give four non-empty lines.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].toStdString(), livefit::kCsvHeader);
    const QStringList first = lines[1].split(',');
    ASSERT_EQ(first.size(), 10);
    bool ok = false;
    // Column 2 of the first row holds the shift of the first fit.
    EXPECT_NEAR(first[2].toDouble(&ok), logic->liveFit().history()[0].shift, 1e-6);
    EXPECT_TRUE(ok);
    // The buttons: the window's file chooser, and a failure said in the window's own box.
    const std::string chosen = QDir(base.path()).filePath("chosen.csv").toStdString();
    choosers.answer(chosen);
    auto buttons = trend->findChildren<QPushButton*>();
    // The CSV button is found by its text; the dereference needs such a button to exist.
    auto* saveCsv = *std::find_if(buttons.begin(), buttons.end(),
                                  [](QPushButton* b) { return b->text().contains("CSV"); });
    QTest::mouseClick(saveCsv, Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(chosen)));
    // A path inside a missing folder makes the save fail, and the failure is expected as a box
    // titled Live fit trend.
    const std::string nowhere = QDir(base.path()).filePath("no-folder/t.csv").toStdString();
    choosers.answer(nowhere);
    prompter.expectStartingWith("The trend could not be saved to " + nowhere, PromptAnswer::Ok,
                                "Live fit trend");
    QTest::mouseClick(saveCsv, Qt::LeftButton);
    grab(trend, "live_fit_trend.png");
    // The run is ended and the live fit stopped before the window closes.
    logic->state().runEnded(RunEnd::Stopped);
    logic->liveFit().stop();
    trend->close();
}
