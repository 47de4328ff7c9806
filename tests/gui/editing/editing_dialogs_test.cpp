/*
 * Drives the editing dialogs of the main window through its real menu actions: resize, batch
 * conversion with its progress dialog, summing two spectra, and the multiple spectrum browser.
 * Modal dialogs are reached by whileOpen, which queues a zero-delay timer that runs inside the
 * dialog's own loop once trigger has fired the action. Widgets are found by object names equal to
 * their numeric ids, and scripted prompts and file choosers stand in for message boxes and file
 * pickers. Two tests use a dialog or helper directly without the window, and spectrum files for
 * the rest are written to temporary directories.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <memory>

#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/editing_dialogs.h"
#include "ui/main_window.h"
#include "window/spectrum/batch_conversion.h"
#include "window/spectrum/multiple_viewer.h"
#include "window/spectrum/spectrum_arithmetic.h"
#include "window/spectrum/spectrum_editing.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// Static storage, as QApplication keeps references to argc and argv.
int argc = 1;
char arg0[] = "editing_dialogs_test";
char* argv[] = {arg0, nullptr};

QApplication& app() {
    static QApplication* instance = new QApplication(argc, argv);  // outlives the tests
    return *instance;
}

template <typename W>
W* child(QWidget& parent, int id) {
    return parent.findChild<W*>(QString::number(id));
}

// The real main window on its logic, with scripted boxes and choosers.
class EditingDialogsTest : public ::testing::Test {
protected:
    EditingDialogsTest() {
        // Same start as the program without the splash screen: failsafe defaults, logic bound to
        // this window, shown and initialised.
        setup.SetFailsafeDefaults();
        setup.values().show_splashscreen = 0;
        logic = std::make_unique<CSpectrumwnd>(setup, prompter, choosers, window, WindowContext{});
        window.attach(logic.get());
        window.show();
        logic->OnInitDialog();
        QCoreApplication::processEvents();
    }
    // Detaches before the members go, since logic is destroyed before window.
    ~EditingDialogsTest() override { window.attach(nullptr); }

    // Runs `inDialog` on the modal dialog once the command has opened it.
    void whileOpen(const char* dialogName, std::function<void(QDialog&)> inDialog) {
        // Queued before the command runs, it fires once the command's modal dialog runs its event
        // loop and finds the dialog by name; an ASSERT failure returns only from this lambda.
        QTimer::singleShot(0, &window, [this, dialogName, inDialog] {
            auto* dialog = window.findChild<QDialog*>(dialogName);
            ASSERT_NE(dialog, nullptr);
            inDialog(*dialog);
        });
    }

    void trigger(int command) {
        // The action is found by an object name equal to its command id.
        QAction* action = window.findChild<QAction*>(QString::number(command));
        ASSERT_NE(action, nullptr);
        action->setEnabled(true);  // menus refresh their items only as they drop down
        action->trigger();
    }

    bool applicationMade = (app(), true);  // before the first widget
    MemoryProfileStore store;
    CRegistersetup setup{store, ProgramDirectories{}};
    ScriptedPrompter prompter;
    FakeFileDialogs choosers;
    MainWindow window;
    std::unique_ptr<CSpectrumwnd> logic;
};

TEST_F(EditingDialogsTest, ResizeDialogFromTheMenuRebinsTheSpectrum) {
    // Dialog 102 opens on the current 1024 channels, the last of the three offered counts.
    whileOpen("102", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Resize spectrum");
        EXPECT_EQ(child<QLabel>(dialog, 1401)->text(), "Actual channels number : 1024");
        EXPECT_EQ(child<QLabel>(dialog, 1404)->text(), "Resize to : ");
        QComboBox* combo = child<QComboBox>(dialog, 1354);
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), "256");
        EXPECT_EQ(combo->itemText(2), "1024");
        EXPECT_EQ(combo->currentIndex(), 2);
        // Index 1, between 256 and 1024; OK on 1377 then rebins to 512.
        combo->setCurrentIndex(1);
        child<QPushButton>(dialog, 1377)->click();
    });
    trigger(cmd::kResize);
    EXPECT_EQ(logic->state().spectrum().channels, 512);
    EXPECT_TRUE(logic->state().modified());
    EXPECT_EQ(window.controlText(ctl::kChannelsLabel), "Channels : 512");

    // Reopened on 512; choosing 256 and cancelling must leave 512.
    whileOpen("102", [](QDialog& dialog) {
        EXPECT_EQ(child<QLabel>(dialog, 1401)->text(), "Actual channels number : 512");
        child<QComboBox>(dialog, 1354)->setCurrentIndex(0);
        child<QPushButton>(dialog, 1378)->click();  // Cancel
    });
    trigger(cmd::kResize);
    EXPECT_EQ(logic->state().spectrum().channels, 512);
}

TEST(ResizeDialogTest, ACountNotOfferedShowsNoSelectionAndOkKeepsIt) {
    app();
    // 300 is not among the offered counts.
    ResizeChoice choice(300);
    CResizeSpectrumDialog dialog(choice, nullptr);
    dialog.show();
    // No item matches, so the combo shows no selection, and accepting keeps the original 300
    // rather than an item.
    EXPECT_EQ(dialog.combo()->currentIndex(), -1);
    dialog.accept();
    EXPECT_EQ(choice.chosen(), 300);
}

TEST(ProgressDialogTest, EventsRunBetweenStepsAndCancelStopsTheJob) {
    app();
    QWidget parent;
    parent.show();
    bool timerRan = false;
    bool timerRanBeforeThirdStep = false;
    // Posted before the job starts; it can only run if the job lets events through between steps.
    QTimer::singleShot(0, &parent, [&] { timerRan = true; });
    int steps = 0;
    std::vector<QString> labels;
    const bool finished = runUnderProgressDialog(
        &parent, "Converting files to raw format", 100,
        [&] { return "Converting f" + std::to_string(steps) + ".DAT"; },
        [&] {
            ++steps;
            if (steps == 3) {
                timerRanBeforeThirdStep = timerRan;
            }
            auto* dialog = parent.findChild<QProgressDialog*>("progress");
            EXPECT_NE(dialog, nullptr);
            if (dialog) {
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
                EXPECT_EQ(dialog->windowTitle(), "Converting files to raw format");
                // The bar shows the steps completed before this one: 0 in the first step, 9 in the
                // tenth.
                EXPECT_EQ(dialog->value(), steps - 1);
                labels.push_back(dialog->labelText());
                // Cancel is clicked inside the tenth step; every step returns true, so only the
                // cancel can stop the job before an eleventh.
                if (steps == 10) {
                    auto* cancel = dialog->findChild<QPushButton*>();
                    EXPECT_NE(cancel, nullptr);
                    if (cancel) {
                        cancel->click();
                    }
                }
            }
            return true;
        });
    // Returns false when cancelled, short of the 100 steps.
    EXPECT_FALSE(finished);
    EXPECT_EQ(steps, 10);  // the step after the cancel never ran
    EXPECT_TRUE(timerRanBeforeThirdStep);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "Converting f0.DAT");
}

TEST_F(EditingDialogsTest, LargeBatchFromTheMenuShowsTheProgressDialog) {
    QTemporaryDir dir;
    std::vector<std::string> files;
    // Twelve empty header lines, then 256 counts, one per line.
    std::string spectrum(12, '\n');
    for (int i = 0; i < 256; ++i) {
        spectrum += std::to_string(i) + "\n";
    }
    for (int i = 0; i < 30; ++i) {
        files.push_back(QDir(dir.path()).filePath(QString("s%1.DAT").arg(i)).toStdString());
        std::ofstream(files.back(), std::ios::binary) << spectrum;
    }
    choosers.fileLists.push_back(files);
    bool progressSeen = false;
    QTimer watch;
    // Polls on every loop pass while the batch runs, which only works because the progress dialog
    // lets events through.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* d = window.findChild<QProgressDialog*>("progress"); d && d->isVisible()) {
            progressSeen = true;
        }
    });
    watch.start(0);
    // Expected before the trigger, as the summary box appears while the action is running.
    prompter.expect("Successfully converted 30 files out of 30");
    trigger(cmd::kConvertToRaw);
    watch.stop();
    EXPECT_TRUE(progressSeen);
    // Each converted file is written beside its source with a .txt name.
    EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath("s29.txt")));
    // Converting files leaves the spectrum in the window unmodified.
    EXPECT_FALSE(logic->state().modified());
}

// Spectrum files in the failsafe layout: 12 header lines, the scan amplitude on line 9.
std::string spectrumBytes(int channels, std::uint32_t count, double amplitude = 50) {
    std::string text =
        "Sample : quartz\r\nScan number: 10\r\n\r\nWavelength: 514.5\r\n"
        "Polarization :  VH\r\nPower: 1\r\nMirror sp. : 6\r\nCh. duration : "
        "0.002\r\nScan amplitude : " +
        std::to_string(amplitude) + "\r\n\r\n\r\n\r\n";
    for (int i = 0; i < channels; ++i) {
        text += std::to_string(count) + "\r\n";
    }
    return text;
}

std::string placeFile(const QTemporaryDir& dir, const char* name, const std::string& bytes) {
    const std::string path = QDir(dir.path()).filePath(name).toStdString();
    // Binary mode keeps the CRLF endings as written.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST_F(EditingDialogsTest, SumDialogLoadsBothSpectraAndPutsTheSumOnTheWindow) {
    QTemporaryDir dir;
    // A has 512 channels of 10 and B 1024 channels of 3, so the sum at channel 100 is 13.
    const std::string a = placeFile(dir, "a.DAT", spectrumBytes(512, 10));
    const std::string b = placeFile(dir, "b.DAT", spectrumBytes(1024, 3));
    const std::string raw = QDir(dir.path()).filePath("sum.txt").toStdString();
    bool ran = false;
    whileOpen("199", [&](QDialog& dialog) {
        ran = true;
        EXPECT_EQ(dialog.windowTitle(), "Sum spectra");
        EXPECT_TRUE(dialog.isModal());
        auto* loadA = child<QPushButton>(dialog, 1132);
        auto* loadB = child<QPushButton>(dialog, 1133);
        auto* toggle = child<QPushButton>(dialog, 1373);
        EXPECT_EQ(loadA->text(), "<empty>");
        EXPECT_EQ(loadB->text(), "<empty>");
        EXPECT_EQ(toggle->text(), "+");
        // Defaults: the sum goes on the main window, 1342 is unchecked and radio 1274 is selected.
        EXPECT_TRUE(child<QCheckBox>(dialog, 1343)->isChecked());
        EXPECT_EQ(child<QCheckBox>(dialog, 1343)->text(), "Put the sum on the main window");
        EXPECT_FALSE(child<QCheckBox>(dialog, 1342)->isChecked());
        EXPECT_EQ(child<QCheckBox>(dialog, 1341)->text(), "Save sum as raw file.. ");
        EXPECT_TRUE(child<QRadioButton>(dialog, 1274)->isChecked());
        EXPECT_EQ(child<QRadioButton>(dialog, 1344)->text(), "spectrum B");

        choosers.answer(a);
        loadA->click();
        EXPECT_EQ(loadA->text(), "a.DAT");
        EXPECT_EQ(child<QLabel>(dialog, 1385)->text(), "512 chn, 50.0 GHz scan");
        // OK with only A loaded shows kNotTwo and the dialog stays open.
        prompter.expect(CSumspectra::kNotTwo);
        child<QPushButton>(dialog, 1)->click();  // OK with B missing: stays open
        EXPECT_TRUE(dialog.isVisible());

        choosers.answer(b);
        loadB->click();
        EXPECT_EQ(child<QLabel>(dialog, 1384)->text(), "1024 chn, 50.0 GHz scan");
        // The toggle flips between + and -; two clicks leave it on +, so the spectra are added.
        toggle->click();
        EXPECT_EQ(toggle->text(), "-");
        toggle->click();
        EXPECT_EQ(toggle->text(), "+");
        child<QCheckBox>(dialog, 1341)->click();
        child<QRadioButton>(dialog, 1275)->click();
        // The raw file path is answered just before OK and must exist once the dialog has closed.
        choosers.answer(raw);
        child<QPushButton>(dialog, 1)->click();
    });
    trigger(cmd::kSumSubtract);
    ASSERT_TRUE(ran);
    EXPECT_EQ(window.findChild<QDialog*>("199"), nullptr);  // closed and gone
    EXPECT_EQ(logic->state().spectrum().counts[100], 13u);
    // The sample name comes from the loaded files, quartz in both.
    EXPECT_EQ(logic->state().spectrum().sampleName, "quartz");
    EXPECT_TRUE(logic->state().modified());
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(raw)));
}

TEST_F(EditingDialogsTest, MultipleViewerDialogDrivesItsSlotsAndEndsTheViewerMode) {
    QTemporaryDir dir;
    const std::string file = placeFile(dir, "over.DAT", spectrumBytes(1024, 40));
    // The browser is modeless, so trigger returns with it open and the test drives it directly.
    trigger(cmd::kMultipleViewer);
    auto* dialog = window.findChild<QDialog*>("145");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Multiple spectrum browser");
    EXPECT_TRUE(logic->flags().viewerActive);
    // While the viewer runs, loading is disabled on the main window.
    EXPECT_FALSE(window.control(ctl::kLoad)->isEnabled());

    auto* enabled = child<QCheckBox>(*dialog, 1104);
    auto* autoscale = child<QPushButton>(*dialog, 1112);
    auto* coefficient = child<QLineEdit>(*dialog, 1101);
    // Slot controls stay disabled until a file is loaded into the slot.
    EXPECT_FALSE(enabled->isEnabled());
    EXPECT_FALSE(autoscale->isEnabled());
    EXPECT_EQ(coefficient->text(), "1");
    EXPECT_EQ(child<QCheckBox>(*dialog, 1364)->text(), "Show main spectrum as well");

    choosers.answer(file);
    child<QPushButton>(*dialog, 1108)->click();
    EXPECT_EQ(child<QPushButton>(*dialog, 1108)->text(), "over.DAT");
    EXPECT_TRUE(enabled->isEnabled());
    EXPECT_TRUE(enabled->isChecked());
    // The browser keeps four entries in the plot's extra spectra; the loaded file is entry 0.
    ASSERT_EQ(logic->plot().inputs().extraSpectra.size(), 4u);
    EXPECT_NE(logic->plot().inputs().extraSpectra[0].spectrum, nullptr);

    coefficient->selectAll();
    coefficient->insert("2");  // typed: taken at once
    EXPECT_DOUBLE_EQ(logic->plot().inputs().extraSpectra[0].factor, 2);
    child<QWidget>(*dialog, 1339)->findChild<QToolButton*>("up")->click();
    // The first step starts again from the base, the coefficient before the typing.
    EXPECT_DOUBLE_EQ(logic->plot().inputs().extraSpectra[0].factor, 1.01);
    EXPECT_EQ(coefficient->text(), "1.01");

    coefficient->selectAll();
    coefficient->insert("0");
    // The rejection names the first slot spectrum 2 and keeps the last valid coefficient.
    prompter.expect(
        "The scaling coefficient of spectrum 2 must be a positive number: \"0\" is not one.\nThe "
        "coefficient stays 1.01.");
    // Emitted by hand, since insert does not finish editing; the validation runs on
    // editingFinished.
    Q_EMIT coefficient->editingFinished();
    EXPECT_EQ(coefficient->text(), "1.01");

    choosers.answerColour(0x00FF00);
    child<QPushButton>(*dialog, 1068)->click();
    // The first slot's colour is stored at index 2 of the setup colours and shown in the button's
    // style sheet.
    EXPECT_EQ(setup.values().color[2], 0x00FF00);
    EXPECT_NE(child<QPushButton>(*dialog, 1068)->styleSheet().indexOf("#00ff00"), -1);
    // Unticking the slot clears its spectrum from the plot but keeps the entry.
    enabled->click();
    EXPECT_EQ(logic->plot().inputs().extraSpectra[0].spectrum, nullptr);
    child<QCheckBox>(*dialog, 1364)->click();
    EXPECT_FALSE(logic->plot().inputs().showMainSpectrum);

    QPointer<QDialog> guard(dialog);
    child<QPushButton>(*dialog, 1)->click();  // Exit
    // The dialog deletes itself later; the explicit send runs that deletion so the guard can be
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(logic->flags().viewerActive);
    EXPECT_TRUE(window.control(ctl::kLoad)->isEnabled());
    // Leaving the viewer clears all extra spectra.
    EXPECT_TRUE(logic->plot().inputs().extraSpectra.empty());

    // The close box ends the viewer as well.
    trigger(cmd::kMultipleViewer);
    dialog = window.findChild<QDialog*>("145");
    ASSERT_NE(dialog, nullptr);
    // Closing through the close box ends viewer mode at once, without a deletion flush.
    dialog->close();
    EXPECT_FALSE(logic->flags().viewerActive);
}

}  // namespace
