#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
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
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/fit_windows.h"
#include "ui/main_window.h"
#include "window/analysis/detailed_fit_part.h"
#include "window/analysis/graph_file.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

namespace {

int argc = 1;
char arg0[] = "fit_windows_test";
char* argv[] = {arg0, nullptr};

QApplication& app() {
    static QApplication* instance = new QApplication(argc, argv);  // outlives the tests
    return *instance;
}

constexpr double kScan = 30.0;  // GHz over 1024 channels
constexpr double kShift = 5.0;
constexpr double kWidth = 0.3;
constexpr double kArea = 3000;
constexpr double kBaseline = 100;

// A DHO doublet with Poisson noise, the truth known.
CKavroSpectrum Doublet() {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = kScan;
    std::mt19937 random(7);
    for (int c = 0; c < 1024; ++c) {
        const double x = s.ChannelFrequency(static_cast<std::uint16_t>(c));
        std::poisson_distribution<int> counts(kBaseline + DhoShape(x, kArea, kShift, kWidth));
        s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts(random));
    }
    return s;
}

int Channel(double frequency) {
    return 512 + static_cast<int>(std::lround(frequency * 1023 / kScan));
}

template <typename W>
W* child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Saves a window as a PNG when KAVRO_SCREENSHOTS names a folder, for looking at it.
void Screenshot(QWidget* widget, const char* name) {
    const QByteArray dir = qgetenv("KAVRO_SCREENSHOTS");
    if (!dir.isEmpty() && widget != nullptr) {
        widget->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }
}

// The real main window on its logic, a doublet loaded as sample_25.5K.txt, the base
// directory a temporary folder.
class DetailedFitWindowTest : public ::testing::Test {
protected:
    DetailedFitWindowTest() {
        setup.SetFailsafeDefaults();
        setup.values().show_splashscreen = 0;
        logic = std::make_unique<CSpectrumwnd>(setup, prompter, choosers, window, WindowContext{});
        window.attach(logic.get());
        window.resize(900, 600);
        window.show();
        logic->OnInitDialog();
        QCoreApplication::processEvents();
        editSpectrum(logic->state(), [](CKavroSpectrum& s) { s = Doublet(); });
        logic->state().saved(SpectrumFileName{"sample_25.5K.txt", "sample_25.5K.txt"});
    }
    ~DetailedFitWindowTest() override {
        logic.reset();
        window.attach(nullptr);
    }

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
        EXPECT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<DetailedFitDialog*>();
            return dialog != nullptr && dialog->isVisible();
        }));
        return dialog;
    }

    CDetailed_fit& Fit() { return *logic->detailedFit().window(); }

    bool WaitForResults() {
        return QTest::qWaitFor([&] { return Fit().fitEnabled(); }, 20000);
    }

    QString Text(QWidget* dialog, const char* name) {
        if (auto* edit = dialog->findChild<QLineEdit*>(name)) {
            return edit->text();
        }
        auto* label = child<QLabel>(dialog, name);
        return label != nullptr ? label->text() : QString();
    }

    void Type(QWidget* dialog, const char* name, const QString& text) {
        auto* edit = child<QLineEdit>(dialog, name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);  // leaves the field
    }

    // Closes the window and waits for the worker to end.
    void CloseFit(DetailedFitDialog* dialog) {
        QTest::mouseClick(child<QPushButton>(dialog, fitctl::kClose), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !logic->detailedFit().isOpen(); }));
    }

    bool applicationMade = (app(), true);  // before the first widget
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
    DetailedFitDialog* dialog = Open(Channel(3.0), Channel(7.5));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Detailed fit window for sample_25.5K.txt");
    EXPECT_EQ(Text(dialog, fitctl::kChiSquare), "Red. chisq: N/A");
    EXPECT_TRUE(logic->flags().detailedFitOpen);
    EXPECT_FALSE(logic->menuState(cmd::kDetailedFit).enabled);
    EXPECT_FALSE(child<QPushButton>(dialog, fitctl::kSave)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog, fitctl::kExport)->isEnabled());
    EXPECT_EQ(Text(dialog, fitctl::kIterations), "20");
    Screenshot(dialog, "detailed_fit_guesses.png");

    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    const FitResult result = logic->state().lastFit().value();
    EXPECT_EQ(result.source, FitResult::Source::Detailed);
    EXPECT_NEAR(result.values[2], kShift, 3 * result.errors[2]);
    EXPECT_NEAR(result.values[3], kWidth, 3 * result.errors[3]);
    EXPECT_NEAR(Text(dialog, fitctl::kValue[2]).toDouble(), kShift, 0.05);
    EXPECT_TRUE(Text(dialog, fitctl::kError[2]).startsWith("± "));
    EXPECT_TRUE(Text(dialog, fitctl::kChiSquare).startsWith("Red. chisq: "));
    EXPECT_TRUE(child<QPushButton>(dialog, fitctl::kSave)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog, fitctl::kExport)->isEnabled());
    Screenshot(dialog, "detailed_fit_results.png");

    // Fixing the width by typing keeps it exactly through the next fit, with error 0.
    Type(dialog, fitctl::kValue[3], "0.25");
    EXPECT_TRUE(child<QCheckBox>(dialog, fitctl::kFixed[3])->isChecked());
    EXPECT_EQ(Text(dialog, fitctl::kError[2]), "");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    ASSERT_TRUE(WaitForResults());
    EXPECT_EQ(Text(dialog, fitctl::kValue[3]), "0.25");
    EXPECT_EQ(logic->state().lastFit()->errors[3], 0.0);

    CloseFit(dialog);
    EXPECT_FALSE(logic->flags().detailedFitOpen);
    EXPECT_TRUE(prompter.done());
}

TEST_F(DetailedFitWindowTest, AbortStopsARunningFitAfterItsCycleAndTheWindowStaysLive) {
    // A long response and a fine subdivision make every cycle slow enough to press Abort in.
    prompter.expect("401 points saved as convolution base.\nThey can now be used for convoluted "
                    "fitting.\nDo you want the curve to be automatically centered ?",
                    PromptAnswer::Yes, "KAVRO");
    PlaceMarker(0, 300);
    PlaceMarker(1, 700);
    logic->OnCommand(cmd::kSelectResponse);
    ASSERT_TRUE(logic->response().commands().IsPresent());

    DetailedFitDialog* dialog = Open(450, 1020);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(child<QCheckBox>(dialog, fitctl::kConvolution)->isEnabled());
    QTest::mouseClick(child<QCheckBox>(dialog, fitctl::kConvolution), Qt::LeftButton);
    Type(dialog, fitctl::kSubdivision, "99");
    Type(dialog, fitctl::kIterations, "1000");
    QTest::mouseClick(child<QPushButton>(dialog, fitctl::kFit), Qt::LeftButton);
    EXPECT_FALSE(child<QPushButton>(dialog, fitctl::kClose)->isEnabled());

    FitProgressDialog* progress = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        progress = window.findChild<FitProgressDialog*>();
        return progress != nullptr && progress->isVisible();
    }));
    EXPECT_EQ(progress->windowTitle(), "FIT IN PROGRESS");
    auto* bar = child<QProgressBar>(progress, fitctl::kProgressBar);
    EXPECT_EQ(bar->maximum(), 1000);
    Screenshot(progress, "fit_progress.png");
    // The window thread is free while the worker fits: the Abort button answers at once.
    QTest::mouseClick(child<QPushButton>(progress, fitctl::kAbort), Qt::LeftButton);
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
    EXPECT_EQ(Text(dialog, fitctl::kFailure), "Fit stopped: ERROR: Not converged in 1 fitting cycles");
    CloseFit(dialog);
    EXPECT_TRUE(prompter.done());
}
