/*
 * Tests the dialogs for automatic mode, reference monitor configuration and linearity results
 * against the logic objects behind them, finding controls by numeric object names. A Window
 * fixture builds the spectrum logic over an in-memory profile store, a scripted prompter, fake
 * file dialogs and a fake spectrum view, so these dialogs are built bare without a parent. The
 * last test uses the real main window instead, to check a keyboard shortcut. Each dialog can be
 * saved as a picture.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "platform/messages.h"
#include "scripted_prompter.h"
#include "ui/long_run_dialogs.h"
#include "ui/main_window.h"
#include "window/acquisition/auto_mode.h"
#include "window/acquisition/linearity.h"
#include "window/acquisition/reference_monitor.h"
#include "window/spectrum_window.h"

namespace {

// QApplication keeps these for its whole life, so they live at namespace scope.
int argc = 1;
char arg0[] = "long_run_dialogs_test";
char* argv[] = {arg0, nullptr};

QApplication& app() {
    // Never destroyed: QTest's input device must not outlive the application at exit.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

template <class T>
T* child(QWidget& parent, int id) {
    T* w = parent.findChild<T*>(QString::number(id));
    EXPECT_TRUE(w) << "control " << id;
    return w;
}

// With KAVRO_SCREENSHOT_DIR set, each dialog is kept as a picture to look at.
void screenshot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("KAVRO_SCREENSHOT_DIR");
    // Does nothing when the variable is unset or empty.
    if (!dir.isEmpty()) {
        w.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    }
}

struct Window {
    Window() {
        // Ensures the QApplication exists before the logic is built in the constructor body.
        app();
        setup.SetFailsafeDefaults();
        window = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, WindowContext{});
    }
    QTemporaryDir base;
    MemoryProfileStore store;
    // Both program directories point at the temporary folder.
    CRegistersetup setup{store, {base.path().toStdString(), base.path().toStdString(), "Kavro"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> window;
};

}  // namespace

TEST(AutoModeDialog, ShowsTheFieldsAndHandsClicksToTheSequence) {
    Window w;
    CAutoModeWindow sequence(*w.window, [] { return std::int64_t{0}; });
    AutoModeDialog dialog(sequence, nullptr);
    // The dialog lives on the stack, so it must not delete itself when closed.
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Automatic mode acquisition");
    EXPECT_EQ(child<QLineEdit>(dialog, 1355)->text(), "1");
    EXPECT_EQ(child<QLineEdit>(dialog, 1356)->text(), "1000");
    EXPECT_EQ(child<QLineEdit>(dialog, 1357)->text(), "10");
    EXPECT_EQ(child<QLineEdit>(dialog, 1361)->text(), "1");
    EXPECT_FALSE(child<QCheckBox>(dialog, 1371)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(dialog, 1372)->isChecked());
    EXPECT_EQ(child<QLabel>(dialog, 1362)->text(), "current activity : IDLE ");
    EXPECT_EQ(child<QPushButton>(dialog, 1133)->text(), "close");
    screenshot(dialog, "auto_mode.png");

    // A cycle count of 0 is refused with a prompt, yet the typed text is still copied into the
    // sequence's fields.
    child<QLineEdit>(dialog, 1356)->setText("0");
    w.prompter.expect(CAutoModeWindow::kWrongParameters);
    child<QPushButton>(dialog, 1132)->click();
    EXPECT_EQ(sequence.fields().cycles, "0");
    EXPECT_TRUE(w.prompter.done());

    bool closeAsked = false;
    // Close is handed to the sequence through this callback rather than closing the dialog itself.
    sequence.closeRequested = [&] { closeAsked = true; };
    child<QPushButton>(dialog, 1133)->click();
    EXPECT_TRUE(closeAsked);
    dialog.detach();
}

TEST(ReferenceMonitorDialog, StartChecksTheFieldsAndStaysOpenOnAWrongOne) {
    Window w;
    CReferenceMonitorConfig config(w.prompter, w.dialogs, "/data/refmon.txt", 10, true);
    ReferenceMonitorDialog dialog(config, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Reference intensity monitor configuration");
    EXPECT_EQ(child<QLabel>(dialog, 1383)->text(), "/data/refmon.txt");
    EXPECT_TRUE(child<QCheckBox>(dialog, 1373)->isChecked());
    EXPECT_EQ(child<QLineEdit>(dialog, 1382)->text(), "10");
    EXPECT_EQ(child<QLineEdit>(dialog, 1384)->text(), "0");
    screenshot(dialog, "reference_monitor.png");

    // The fake dialogs hand this path to the next browse, which the button triggers.
    w.dialogs.paths.push_back("/data/other.txt");
    child<QPushButton>(dialog, 1381)->click();
    EXPECT_EQ(child<QLabel>(dialog, 1383)->text(), "/data/other.txt");

    // 51 is outside the accepted 0 to 50.
    child<QLineEdit>(dialog, 1384)->setText("51");
    w.prompter.expect("Please enter an integer between 0 and 50.");
    dialog.accept();
    // The refused accept leaves the result Rejected and the dialog open.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.isVisible());
    child<QLineEdit>(dialog, 1384)->setText("3");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(config.channels(), 3u);
    EXPECT_EQ(config.saveInterval(), 10u);
    EXPECT_EQ(config.fields().fileName, "/data/other.txt");
}

TEST(LinearityDialog, ShowsPeaksCalibrationAndBars) {
    Window w;
    CLinearityAnalysisWindow results(*w.window, 266.0f, 1024);
    LinearityDialog dialog(results, nullptr);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.resize(520, 420);
    dialog.show();
    LinearityResult result;
    result.deviations = {-0.0099f, 0.003f, 0.0099f, 0.05f};
    result.meanSpacing = 100.0f;
    result.channels = 1024;
    // Posted as the worker would; sendPostedEvents delivers it at once, so the labels can be read
    // right after.
    results.post(makeMessage(msg::WM_LIN_RESULTS, 0, 0, result));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(child<QLabel>(dialog, 1368)->text(), "5");
    EXPECT_EQ(child<QLabel>(dialog, 1370)->text(), "2724");
    EXPECT_TRUE(child<QWidget>(dialog, 1389));
    screenshot(dialog, "linearity.png");
    dialog.detach();
}

// Ctrl+A from the Cycles edit opens the sequence dialog instead of selecting the edit's text.
TEST(AutoModeDialog, CtrlAOpensItEvenFromAnEdit) {
    app();
    QTemporaryDir base;
    MemoryProfileStore store;
    CRegistersetup setup{store, {base.path().toStdString(), base.path().toStdString(), "Kavro"}};
    setup.SetFailsafeDefaults();
    setup.values().show_splashscreen = 0;
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    MainWindow window;
    auto logic = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, window, WindowContext{});
    window.attach(logic.get());
    window.show();
    window.activateWindow();
    // The window must be active so the Ctrl+A shortcut reaches it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    logic->OnInitDialog();
    QCoreApplication::processEvents();
    auto* cycles = window.findChild<QLineEdit*>("1047");
    ASSERT_TRUE(cycles);
    cycles->setFocus();
    // Sent to the focused edit, where Ctrl+A would normally select its text.
    QTest::keyClick(cycles, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(logic->sequences().sequence());
    auto* dialog = window.findChild<AutoModeDialog*>("204");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    logic.reset();  // the window's end closes the dialog
    QCoreApplication::processEvents();
    window.attach(nullptr);
}
