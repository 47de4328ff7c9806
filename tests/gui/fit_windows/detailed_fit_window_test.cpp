/*
 * Drives the real main window and its spectrum logic through the detailed fit window with QTest
 * clicks and typing. The spectrum is a synthetic DHO doublet whose true shift, width, area and
 * baseline are the constants below. The fixture builds the logic over an in-memory profile store,
 * a scripted prompter and fake file choosers, then loads the doublet. Its helpers place both
 * markers, open the fit window and wait, by polling, for the fit worker, which runs off the window
 * thread. Each test queues every prompt it will provoke and usually checks at its end that all of
 * them were used. Written files land in the fixture's temporary base folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "analysis/fit_models.h"
#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/fit_windows.h"
#include "ui/main_window.h"
#include "window/analysis/detailed_fit_part.h"
#include "window/analysis/graph_file.h"
#include "window/network/console_host.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

namespace {

// QApplication holds on to argc and argv for its whole life, so both live at namespace scope
// rather than in a stack frame.
int argc = 1;
char arg0[] = "fit_windows_test";
char* argv[] = {arg0, nullptr};

// Creates the one QApplication on the first call; later calls return the same instance, so every
// fixture can call it freely.
QApplication& app() {
    static QApplication* instance = new QApplication(argc, argv);  // outlives the tests
    return *instance;
}

constexpr double kScan = 30.0;  // GHz over 1024 channels
// The doublet's truth, used by Doublet; the tests compare fit values[2] with kShift and values[3]
// with kWidth.
constexpr double kShift = 5.0;
constexpr double kWidth = 0.3;
constexpr double kArea = 3000;
constexpr double kBaseline = 100;

// A DHO doublet with Poisson noise, the truth known.
CKavroSpectrum Doublet() {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = kScan;
    // A fixed seed makes the noise the same on every run, so the tolerance checks are repeatable.
    std::mt19937 random(7);
    for (int c = 0; c < 1024; ++c) {
        const double x = s.ChannelFrequency(static_cast<std::uint16_t>(c));
        // Each channel's mean is the baseline plus the DHO shape at that channel's frequency;
        // Poisson sampling spreads the counts by about the square root of that mean.
        std::poisson_distribution<int> counts(kBaseline + DhoShape(x, kArea, kShift, kWidth));
        s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts(random));
    }
    return s;
}

// Maps a frequency to its nearest channel, with channel 512 at zero and 1023/kScan channels per
// GHz: Channel(3.0) = 512 + lround(102.3) = 614, Channel(7.5) = 512 + lround(255.75) = 768.
int Channel(double frequency) {
    return 512 + static_cast<int>(std::lround(frequency * 1023 / kScan));
}

template <typename W>
W* child(QWidget* parent, const char* name) {
    // EXPECT rather than ASSERT, so a missing widget is reported by name while the null pointer
    // still goes back to the caller.
    W* w = parent->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Saves a window as a PNG when KAVRO_SCREENSHOTS names a folder, for looking at it.
void Screenshot(QWidget* widget, const char* name) {
    const QByteArray dir = qgetenv("KAVRO_SCREENSHOTS");
    // Does nothing when the variable is unset or empty, or when there is no widget.
    if (!dir.isEmpty() && widget != nullptr) {
        widget->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }
}

// The real main window on its logic, a doublet loaded as sample_25.5K.txt, the base
// directory a temporary folder.
class DetailedFitWindowTest : public ::testing::Test {
protected:
    DetailedFitWindowTest() {
        // Failsafe defaults and no splash screen must be in the setup before the logic is built
        // from it.
        setup.SetFailsafeDefaults();
        setup.values().show_splashscreen = 0;
        logic = std::make_unique<CSpectrumwnd>(setup, prompter, choosers, window, WindowContext{});
        // The window is attached before OnInitDialog; processEvents then lets the show and layout
        // events run before the spectrum is replaced.
        window.attach(logic.get());
        window.resize(900, 600);
        window.show();
        logic->OnInitDialog();
        QCoreApplication::processEvents();
        editSpectrum(logic->state(), [](CKavroSpectrum& s) { s = Doublet(); });
        // Marking the doublet as saved under this name is what the fit window's title is later
        // built from.
        logic->state().saved(SpectrumFileName{"sample_25.5K.txt", "sample_25.5K.txt"});
    }
    ~DetailedFitWindowTest() override {
        // The logic is destroyed while the window is still attached to it; only then is the window
        // detached.
        logic.reset();
        window.attach(nullptr);
    }

    // Arms the marker's button, clicks the plot at the channel's x position, then steps the marker
    // with forward or back commands, at most 20 times, until it sits exactly on the channel. This
    // covers a click pixel that lands on a neighbouring channel. The ASSERT only ends this helper,
    // not the calling test.
    void PlaceMarker(int marker, int channel) {
        const int button = marker == 0 ? ctl::kMark1 : ctl::kMark2;
        window.setControlChecked(button, true);
        logic->OnCommand(button);
        PlotPart& plot = logic->plot();
        plot.click(marker, plot.geometry().x(static_cast<std::uint32_t>(channel)), 50);
        const int back = marker == 0 ? cmd::kMarker1Back : cmd::kMarker2Back;
        const int forward = marker == 0 ? cmd::kMarker1Forward : cmd::kMarker2Forward;
        for (int i = 0; i < 20 && plot.markers().marker(marker).channel != channel; ++i) {
            logic->OnCommand(plot.markers().marker(marker).channel < channel ? forward : back);
        }
        ASSERT_EQ(plot.markers().marker(marker).channel, channel);
    }

    // Opens the detailed fit over the channels and waits for its window.
    DetailedFitDialog* Open(int first, int second) {
        PlaceMarker(0, first);
        PlaceMarker(1, second);
        logic->OnCommand(cmd::kDetailedFit);
        DetailedFitDialog* dialog = nullptr;
        // qWaitFor uses its default timeout here; on timeout the dialog may be null or hidden, and
        // callers assert it is non-null.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<DetailedFitDialog*>();
            return dialog != nullptr && dialog->isVisible();
        }));
        return dialog;
    }

    // Dereferences without a check, so it is only valid while the fit window is open.
    CDetailed_fit& Fit() { return *logic->detailedFit().window(); }

    bool WaitForResults() {
        // The fit controls are enabled again when a run ends, whether it converged, failed or was
        // aborted; up to 20 seconds are allowed.
        return QTest::qWaitFor([&] { return Fit().fitEnabled(); }, 20000);
    }

    QString Text(QWidget* dialog, const char* name) {
        // An edit's text is preferred; otherwise a label of that name is read, and an empty string
        // is returned if neither exists.
        if (auto* edit = dialog->findChild<QLineEdit*>(name)) {
            return edit->text();
        }
        auto* label = child<QLabel>(dialog, name);
        return label != nullptr ? label->text() : QString();
    }

    void Type(QWidget* dialog, const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(dialog, name);
        // Focus and a full selection make the typed keys replace the old text rather than append
        // to it.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);  // done with the field
    }

    // Closes the window and waits for the worker to end.
    void CloseFit(DetailedFitDialog* dialog) {
        // Close goes through the button, as a user would; the wait ends only when the logic
        // reports the fit as closed.
        QTest::mouseClick(child<QPushButton>(dialog, fitctl::kClose), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logic->detailedFit().isOpen(); }));
    }

    // Members are built in declaration order, so this runs app() before MainWindow, declared
    // below, creates any widget.
    bool applicationMade = (app(), true);  // before the first widget
    // Removed with the fixture; the setup roots its program directories here, so GRAPH.TXT and
    // exports land in it.
    QTemporaryDir base;
    MemoryProfileStore store;
    CRegistersetup setup{store, ProgramDirectories{base.path().toStdString(), "", "Kavro"}};
    ScriptedPrompter prompter;
    FakeFileDialogs choosers;
    MainWindow window;
    std::unique_ptr<CSpectrumwnd> logic;
};

}  // namespace

TEST_F(DetailedFitWindowTest, FitFromTheWindowFindsTheTruthAndShowsItsErrors) {
    // Markers at channels 614 and 768 bracket the line at kShift, near channel 683.
    DetailedFitDialog* dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Detailed fit window for sample_25.5K.txt");
    // Before any fit there is no chi-square; Save and Export stay disabled, and the menu item
    // cannot open a second fit window.
    EXPECT_EQ(Text(dialog, fitctl::kChiSquare), "Red. chisq: N/A");
    EXPECT_TRUE(logic->flags().detailedFitOpen);
    EXPECT_FALSE(logic->menuState(cmd::kDetailedFit).enabled);
    EXPECT_FALSE(child<QPushButton>(dialog, fitctl::kSave)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, fitctl::kExport)->isEnabled());
    EXPECT_EQ(Text(dialog, fitctl::kIterations), "20");
    Screenshot(dialog, "detailed_fit_guesses.png");

    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    // Results are read back from the spectrum state, the same place the console report below reads
    // from.
    const FitResult result = logic->state().lastFit().value();
    EXPECT_EQ(result.source, FitResult::Source::Detailed);
    // The fitted shift and width must lie within three of their own error bars of the truth.
    EXPECT_NEAR(result.values[2], kShift, 3 * result.errors[2]);
    EXPECT_NEAR(result.values[3], kWidth, 3 * result.errors[3]);
    // The console's GET_FIT reads the same result.
    EXPECT_EQ(ConsoleFitReport(logic->consoleHost().lastFit()).substr(0, 57),
              "LAST FIT : detailed fit, DHO, file sample_25.5K.txt\r\nBase");
    // The dialog's value field agrees with the truth to 0.05 GHz.
    EXPECT_NEAR(Text(dialog, fitctl::kValue[2]).toDouble(), kShift, 0.05);
    EXPECT_TRUE(Text(dialog, fitctl::kError[2]).startsWith("± "));
    EXPECT_TRUE(Text(dialog, fitctl::kChiSquare).startsWith("Red. chisq: "));
    EXPECT_TRUE(child<QPushButton>(dialog, fitctl::kSave)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog, fitctl::kExport)->isEnabled());
    Screenshot(dialog, "detailed_fit_results.png");

    // Fixing the width by typing keeps it exactly through the next fit, with error 0.
    Type(dialog, fitctl::kValue[3], "0.25");
    // Typing a value ticks its Fixed box.
    EXPECT_TRUE(child<QCheckBox>(dialog, fitctl::kFixed[3])->isChecked());
    EXPECT_EQ(Text(dialog, fitctl::kError[2]), "");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    EXPECT_EQ(Text(dialog, fitctl::kValue[3]), "0.25");
    // A fixed parameter gets an error of exactly zero in the stored result.
    EXPECT_EQ(logic->state().lastFit()->errors[3], 0.0);

    CloseFit(dialog);
    EXPECT_FALSE(logic->flags().detailedFitOpen);
    EXPECT_TRUE(prompter.done());
}

TEST_F(DetailedFitWindowTest, AbortStopsARunningFitAfterItsCycleAndTheWindowStaysLive) {
    // A long response and a fine subdivision make every cycle slow enough to press Abort in.
    prompter.expect(
        "401 points saved as convolution base.\nThey can now be used for convoluted "
        "fitting.\nDo you want the curve to be automatically centered ?",
        PromptAnswer::Yes, "KAVRO");
    PlaceMarker(0, 300);
    PlaceMarker(1, 700);
    logic->OnCommand(cmd::kSelectResponse);
    ASSERT_TRUE(logic->response().commands().IsPresent());

    // The fit region moves to 450 through 1020 once the response is stored.
    DetailedFitDialog* dialog = Open(450, 1020);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(child<QCheckBox>(dialog, fitctl::kConvolution)->isEnabled());
    QTest::mouseClick(child<QCheckBox>(dialog, fitctl::kConvolution), Qt::LeftButton);
    Type(dialog, fitctl::kSubdivision, "99");
    Type(dialog, fitctl::kIterations, "1000");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    // Close is disabled while a run is in progress.
    EXPECT_FALSE(child<QPushButton>(dialog, fitctl::kClose)->isEnabled());

    FitProgressDialog* progress = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        progress = window.findChild<FitProgressDialog*>();
        return progress != nullptr && progress->isVisible();
    }));
    EXPECT_EQ(progress->windowTitle(), "FIT IN PROGRESS");
    auto* bar = child<QProgressBar>(progress, fitctl::kProgressBar);
    // The progress bar's range follows the iteration count typed above.
    EXPECT_EQ(bar->maximum(), 1000);
    Screenshot(progress, "fit_progress.png");
    // The window thread is free while the worker fits: the Abort button answers at once.
    QTest::mouseClick(child<QPushButton>(progress, fitctl::kAbort), Qt::LeftButton);
    // Abort disables itself after the first click.
    EXPECT_FALSE(child<QPushButton>(progress, fitctl::kAbort)->isEnabled());
    ASSERT_TRUE(WaitForResults());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(Text(dialog, fitctl::kFailure), "Fit stopped: ERROR: USER ABORT");
    // (That it ends within the cycle the Abort came in is the worker's own test.)
    EXPECT_TRUE(child<QPushButton>(dialog, fitctl::kClose)->isEnabled());

    // The next run starts afresh, not aborted.
    Type(dialog, fitctl::kIterations, "1");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    EXPECT_EQ(Text(dialog, fitctl::kFailure),
              "Fit stopped: ERROR: Not converged in 1 fitting cycles");
    CloseFit(dialog);
    EXPECT_TRUE(prompter.done());
}

namespace {

// Answers the next `CAppend` with `value` (OK), or cancels it, once it is up; the timer polls
// from inside the dialog's own loop.
void AnswerAppend(std::optional<QString> value) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, value] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog->objectName() != "174") {
            return;
        }
        timer->stop();
        timer->deleteLater();
        EXPECT_EQ(dialog->windowTitle(), "Please confirm");
        Screenshot(dialog, "append_confirm.png");
        auto* edit = dialog->findChild<QLineEdit*>(fitctl::kAppendValue);
        EXPECT_EQ(edit->text(), "25.5");
        if (value) {
            edit->setText(*value);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
    timer->start();
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(DetailedFitWindowTest, ResultsGoToGraphTxtAndTheCurveExportsAndReadsBack) {
    DetailedFitDialog* dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    const FitResult fit = logic->state().lastFit().value();
    auto* save = child<QPushButton>(dialog, fitctl::kSave);

    const QString graph = QDir(base.path()).filePath("GRAPH.TXT");
    // The prompt is queued and the timer armed before the click, because the click blocks inside
    // the modal dialog's own loop until it is answered.
    prompter.expect("Data saved with parameter = 10", PromptAnswer::Ok, "KAVRO");
    AnswerAppend(QString("10"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompter.done(); }));
    // Save is disabled after one row until a new fit produces results.
    EXPECT_FALSE(save->isEnabled());  // until the next results

    // Another fit, another row: one header, two rows, CR LF.
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    const FitResult second = logic->state().lastFit().value();
    prompter.expect("Data saved with parameter = 20", PromptAnswer::Ok, "KAVRO");
    AnswerAppend(QString("20"));
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompter.done(); }));
    char row1[256], row2[256];
    // Column order follows the header: parameter, frequency (index 2), width (3), intensity (1),
    // baseline (0), each with its error, formatted %6G and ending in CR LF.
    std::snprintf(row1, sizeof row1, "%6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G \r\n", 10.0,
                  fit.values[2], fit.errors[2], fit.values[3], fit.errors[3], fit.values[1],
                  fit.errors[1], fit.values[0], fit.errors[0]);
    std::snprintf(row2, sizeof row2, "%6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G \r\n", 20.0,
                  second.values[2], second.errors[2], second.values[3], second.errors[3],
                  second.values[1], second.errors[1], second.values[0], second.errors[0]);
    EXPECT_EQ(FileBytes(graph).toStdString(),
              std::string("PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    "
                          "Baseline     Baseerr  \r\n") +
                  row1 + row2);

    // Cancel writes nothing; a parameter that is no number is refused and asked again.
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    AnswerAppend(std::nullopt);
    QTest::mouseClick(save, Qt::LeftButton);
    // Content after the cancelled save; the export below must leave it as it is.
    const QByteArray before = FileBytes(graph);

    // Export with three oversampled points and the parameters; the window waits meanwhile.
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kExport), Qt::LeftButton);
    ExportFitDataDialog* exporter = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        exporter = window.findChild<ExportFitDataDialog*>();
        // The wait also requires the fit window to be disabled while the exporter is up.
        return exporter != nullptr && exporter->isVisible() && !dialog->isEnabled();
    }));
    EXPECT_TRUE(child<QRadioButton>(exporter, fitctl::kInterval)->isChecked());
    EXPECT_TRUE(child<QLineEdit>(exporter, fitctl::kFrom)->isReadOnly());
    Screenshot(exporter, "export_dialog.png");
    // Clearing first makes the typed 3 replace the default.
    child<QLineEdit>(exporter, fitctl::kOversampled)->clear();
    QTest::keyClicks(child<QLineEdit>(exporter, fitctl::kOversampled), "3");
    child<QCheckBox>(exporter, fitctl::kIncludeParameters)->click();
    const QString exported = QDir(base.path()).filePath("curve.txt");
    // The fake chooser hands this path to the next save-file prompt.
    choosers.answer(exported.toStdString());
    // Invoked by name because accept is a slot; this runs the dialog's own accept path.
    QMetaObject::invokeMethod(exporter, "accept");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isEnabled(); }));
    EXPECT_EQ(choosers.opened.back().title, "Choose file to save fit data");

    // Read as Latin-1 and split on CR LF, so lines[0] is the header and lines[2] the first channel
    // row.
    const QStringList lines = QString::fromLatin1(FileBytes(exported)).split("\r\n");
    ASSERT_GT(lines.size(), 10);
    EXPECT_EQ(lines[0], "  freq                 model            experimental");
    // Channel rows carry three columns, the three model rows after each carry two.
    const QStringList first = lines[2].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(first.size(), 3);
    EXPECT_NEAR(first[0].toDouble(), 3.0, 0.03);
    EXPECT_EQ(lines[3].split(' ', Qt::SkipEmptyParts).size(), 2);
    EXPECT_EQ(lines[6].split(' ', Qt::SkipEmptyParts).size(), 3);
    // With 3 oversampled points, each channel step is divided into 4: 30 / 1023 / 4 ≈ 0.00733 GHz
    // from a channel row to the next model row.
    EXPECT_NEAR(lines[3].split(' ', Qt::SkipEmptyParts)[0].toDouble() - first[0].toDouble(),
                kScan / 1023 / 4, 1e-4);
    // The model near the peak follows the counts.
    int peakRows = 0;
    for (const QString& line : lines) {
        const QStringList row = line.split(' ', Qt::SkipEmptyParts);
        if (row.size() == 3 && std::fabs(row[0].toDouble() - kShift) < 0.05) {
            ++peakRows;
            // Within five Poisson standard deviations, the square root of the measured counts.
            EXPECT_NEAR(row[1].toDouble(), row[2].toDouble(), 5 * std::sqrt(row[2].toDouble()));
        }
    }
    EXPECT_GE(peakRows, 3);
    EXPECT_TRUE(lines.contains("Final fit parameters :"));
    EXPECT_TRUE(FileBytes(exported).contains("frequency : 5.00"));
    EXPECT_TRUE(FileBytes(exported).contains("\xB1"));
    // Export did not touch GRAPH.TXT.
    EXPECT_EQ(FileBytes(graph), before);
    CloseFit(dialog);
    EXPECT_TRUE(prompter.done());
}

TEST_F(DetailedFitWindowTest, BadInputGetsAMessageAndChangesNothing) {
    // Markers on one channel, and a region without a line.
    PlaceMarker(0, 700);
    PlaceMarker(1, 700);
    prompter.expect(DetailedFitPart::kSameChannel);
    logic->OnCommand(cmd::kDetailedFit);
    // Channels 600 through 799 become empty except for one count at 650, so the marked region
    // holds no line.
    editSpectrum(logic->state(), [](CKavroSpectrum& s) {
        std::fill(s.counts.begin() + 600, s.counts.begin() + 800, 0u);
        s.counts[650] = 1;
    });
    PlaceMarker(0, 600);
    PlaceMarker(1, 799);
    prompter.expect(DetailedFitPart::kNoLine);
    logic->OnCommand(cmd::kDetailedFit);
    EXPECT_FALSE(logic->detailedFit().isOpen());
    ASSERT_TRUE(prompter.done());
    // The doublet is restored for the rest of the test.
    editSpectrum(logic->state(), [](CKavroSpectrum& s) { s = Doublet(); });

    // A value that is no number is refused when the field is left, and the old one comes back.
    DetailedFitDialog* dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    const QString frequency = Text(dialog, fitctl::kValue[2]);
    // Each entry is refused: a NaN, an infinity, a value that overflows a double, a comma decimal
    // and plain letters.
    for (const char* typed : {"nan", "inf", "1e999", "5,2", "abc"}) {
        prompter.expect(std::string("\"") + typed +
                        "\" is not a number the fit can use for the frequency; the field keeps " +
                        frequency.toStdString() + ".");
        Type(dialog, fitctl::kValue[2], typed);
        EXPECT_EQ(Text(dialog, fitctl::kValue[2]), frequency) << typed;
    }
    // Limits of the fields are checked at FIT, which then posts nothing.
    Type(dialog, fitctl::kIterations, "1001");
    prompter.expect(CDetailed_fit::kBadIterations);
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    // Fit controls stay enabled because the bad iteration count stopped the run from being posted.
    EXPECT_TRUE(Fit().fitEnabled());
    Type(dialog, fitctl::kIterations, "20");
    QTest::mouseClick(child<QCheckBox>(dialog, fitctl::kZeroOn), Qt::LeftButton);
    // 31 lies beyond the 30 GHz scan; the field falls back to "0".
    prompter.expect(CDetailed_fit::kBadZeroFrequency);
    Type(dialog, fitctl::kZero, "31");
    EXPECT_EQ(Text(dialog, fitctl::kZero), "0");

    // The fit runs with the value as it was, fixed by the typing.
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    EXPECT_EQ(logic->state().lastFit()->values[2], frequency.toDouble());

    // A GRAPH.TXT that cannot be written (here a folder of that name): said so, nothing else.
    const QString graph = QDir(base.path()).filePath("GRAPH.TXT");
    // A folder at the file's path makes any write to it fail.
    ASSERT_TRUE(QDir().mkpath(graph));
    // The writer is called directly to get the exact reason text that the prompt is expected to
    // carry.
    const std::string why = AppendToGraphFile(graph.toStdString(), "row\n").value_or("");
    ASSERT_FALSE(why.empty());
    prompter.expect("The fit results could not be written to " + graph.toStdString() + ": " + why +
                    "\nThe file is as it was before.");
    AnswerAppend(QString("25.5"));
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kSave), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return prompter.done(); }));
    // The folder is still there, so the failed save removed or replaced nothing.
    EXPECT_TRUE(QFileInfo(graph).isDir());
    CloseFit(dialog);
}

TEST_F(DetailedFitWindowTest, ZoomFollowsModelParametersAndMarkers) {
    DetailedFitDialog* dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kZoom), Qt::LeftButton);
    ZoomOnFitDialog* zoom = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        zoom = window.findChild<ZoomOnFitDialog*>();
        return zoom != nullptr && zoom->isVisible();
    }));
    // Zoom is disabled while its window is open.
    EXPECT_FALSE(child<QPushButton>(dialog, fitctl::kZoom)->isEnabled());
    CZoom_on_fit& view = *logic->detailedFit().zoom();
    EXPECT_EQ(view.lowerMarker(), Channel(3.0));
    // The zoom curve at the peak must lie within 40 counts of the true model.
    EXPECT_NEAR(view.CurveValue(kShift), kBaseline + DhoShape(kShift, kArea, kShift, kWidth), 40);
    // A short wait lets the zoom window paint before it is grabbed.
    QTest::qWait(50);
    Screenshot(zoom, "zoom_on_fit.png");

    // A typed width reaches the zoom's curve; so do the model and the markers.
    Type(dialog, fitctl::kValue[3], "0.6");
    // Doubling the width from 0.3 to 0.6 lowers the curve at the peak below 2000.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.CurveValue(kShift) < 2000; }));
    auto* model = child<QComboBox>(dialog, fitctl::kModel);
    model->setCurrentIndex(CDetailed_fit::kGaussianIndex);
    // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the signal
    // is emitted by hand.
    Q_EMIT model->activated(CDetailed_fit::kGaussianIndex);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.model() == kModelGaussian; }));
    logic->OnCommand(cmd::kMarker1Forward);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.lowerMarker() == Channel(3.0) + 1; }));

    // Six clicks reach the top level, and six ZoomOut calls bring it back to 1.
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(child<QPushButton>(zoom, fitctl::kZoomIn), Qt::LeftButton);
    }
    EXPECT_EQ(view.level(), CZoom_on_fit::kMaxLevel);
    for (int i = 0; i < 6; ++i) {
        view.ZoomOut();
    }
    EXPECT_EQ(view.level(), 1);

    // Closed while the worker still reports changes, then opened again at once: the new
    // window gets its widgets and the old one draws nothing.
    zoom->close();
    Type(dialog, fitctl::kValue[3], "0.5");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kZoom), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // All zoom windows are searched, since the closed one may still be a child of the main
        // window.
        auto zooms = window.findChildren<ZoomOnFitDialog*>();
        return std::any_of(zooms.begin(), zooms.end(),
                           [](ZoomOnFitDialog* z) { return z->isVisible(); });
    }));
    ASSERT_NE(logic->detailedFit().zoom(), nullptr);
    logic->detailedFit().zoom()->Close();
    // After Close, the Zoom button comes back and the part no longer holds a zoom window.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return child<QPushButton>(dialog, fitctl::kZoom)->isEnabled() &&
               logic->detailedFit().zoom() == nullptr;
    }));
    CloseFit(dialog);
}

TEST_F(DetailedFitWindowTest, LoadingASmallerSpectrumDuringAFitClosesTheFitSafely) {
    DetailedFitDialog* dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    // 1000 iterations keep the worker busy while the new spectrum arrives.
    Type(dialog, fitctl::kIterations, "1000");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    CKavroSpectrum small;
    small.SetChannels(256);
    small.scanAmplitude = kScan;
    // 256 channels, while the fit's markers sit at 614 and 768, beyond the new end.
    logic->state().fileLoaded(small, SpectrumFileName{"small.DAT", "small.DAT"}, 0,
                              SpectrumSource::File);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logic->detailedFit().isOpen(); }));
    EXPECT_EQ(window.findChild<DetailedFitDialog*>(), nullptr);
    // Both markers are cleared, so the detailed fit cannot be started again until new ones are
    // placed.
    EXPECT_FALSE(logic->flags().bothMarkers());
    EXPECT_TRUE(logic->menuState(cmd::kDetailedFit).enabled == false);

    // A new spectrum, new markers, a new fit.
    editSpectrum(logic->state(), [](CKavroSpectrum& s) { s = Doublet(); });
    dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    CloseFit(dialog);
}

TEST_F(DetailedFitWindowTest, ConvolvedFitRecoversTheLineUnderAMeasuredResponse) {
    // The response: an elastic line of the instrument (Gaussian, sigma 0.1 GHz) as measured.
    constexpr double kSigma = 0.1;
    // A second fixed seed, shared by both spectra below.
    std::mt19937 random(3);
    editSpectrum(logic->state(), [&](CKavroSpectrum& s) {
        for (int c = 0; c < 1024; ++c) {
            const double x = s.ChannelFrequency(static_cast<std::uint16_t>(c));
            std::poisson_distribution<int> counts(
                2 + 50000 * std::exp(-0.5 * x * x / (kSigma * kSigma)));
            s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts(random));
        }
    });
    prompter.expect(
        "41 points saved as convolution base.\nThey can now be used for convoluted "
        "fitting.\nDo you want the curve to be automatically centered ?",
        PromptAnswer::Yes, "KAVRO");
    // Channels 492 through 532 are 41 points, ±20 channels around zero, about ±0.587 GHz or ±5.9
    // sigma.
    PlaceMarker(0, 492);
    PlaceMarker(1, 532);
    logic->OnCommand(cmd::kSelectResponse);

    // The doublet as the instrument shows it: the DHO smeared by that Gaussian.
    editSpectrum(logic->state(), [&](CKavroSpectrum& s) {
        for (int c = 0; c < 1024; ++c) {
            const double x = s.ChannelFrequency(static_cast<std::uint16_t>(c));
            double smeared = 0, weight = 0;
            // Steps of 0.001 GHz over ±0.4 GHz, ±4 sigma, with the Gaussian weights normalised by
            // their sum.
            for (int k = -400; k <= 400; ++k) {
                const double u = k * kSigma / 100;
                const double g = std::exp(-0.5 * u * u / (kSigma * kSigma));
                smeared += g * DhoShape(x - u, kArea, kShift, kWidth);
                weight += g;
            }
            std::poisson_distribution<int> counts(kBaseline + smeared / weight);
            s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts(random));
        }
    });
    DetailedFitDialog* dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(child<QCheckBox>(dialog, fitctl::kConvolution), Qt::LeftButton);
    Type(dialog, fitctl::kSubdivision, "5");
    Type(dialog, fitctl::kIterations, "100");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    const FitResult fit = logic->state().lastFit().value();
    // With the convolution box ticked, the stored model is the convolved DHO.
    EXPECT_EQ(fit.model, kModelConvolvedDho);
    EXPECT_NEAR(fit.values[2], kShift, 3 * fit.errors[2]);
    EXPECT_NEAR(fit.values[3], kWidth, 3 * fit.errors[3]);
    CloseFit(dialog);
    EXPECT_TRUE(prompter.done());
}
