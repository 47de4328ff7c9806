/*
 * Drives the real main window, attached to its spectrum logic, through the habits a desktop user
 * expects: message-box defaults, menu mnemonics and shortcuts, keys held back by the run state,
 * where focus goes when a control is disabled, wheel and mouse zoom on the plot, and field widths
 * at the smallest window size. Boxes are either scripted through a ScriptedPrompter or answered by
 * key presses fired from a zero-delay timer, and file choosers are faked. The one QApplication is
 * made on first use and shared by every test. Widgets and actions are looked up by object names
 * that are the decimal text of their control or command ids.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/main_window.h"
#include "ui/message_box_prompter.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// QApplication keeps references to argc and argv for its whole life, so they live at file scope
// rather than in a stack frame.
int argc = 1;
char arg0[] = "desktop_habits_test";
char* argv[] = {arg0, nullptr};

QApplication& app() {
    // Made on the first call and never deleted; every later call, from any test, returns this same
    // instance.
    static QApplication* instance = new QApplication(argc, argv);  // outlives the tests
    return *instance;
}

// Presses a key on whatever modal box is up once the event loop runs, and remembers which
// button that box had as its default.
struct BoxWatcher {
    QString defaultButton;
    QString text;
    // Must be called before the code that opens the box: the zero-delay timer only fires once the
    // box's own modal event loop is running, and by then the box is the active modal widget.
    void pressOnNextBox(Qt::Key key) {
        QTimer::singleShot(0, [this, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            // A box with no default button records an empty string.
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, key);
        });
    }
};

TEST(MessageBoxDefaults, EnterKeepsTheDataWhereYesWouldDiscardIt) {
    app();
    MessageBoxPrompter boxes;
    BoxWatcher watcher;

    watcher.pressOnNextBox(Qt::Key_Return);
    EXPECT_FALSE(boxes.confirmDiscard(CSpectrumwnd::kDiscardAndClose));
    // remove strips the mnemonic ampersand in place, so "&No" compares equal to "No".
    EXPECT_EQ(watcher.defaultButton.remove('&'), "No");

    watcher.pressOnNextBox(Qt::Key_Return);
    // With PromptDefault::Negative on an OK/Cancel box, Return picks Cancel.
    EXPECT_EQ(boxes.ask("Deleted and resized?", kDefaultCaption, PromptButtons::OkCancel,
                        PromptIcon::Exclamation, PromptDefault::Negative),
              PromptAnswer::Cancel);

    // Questions that discard nothing keep the affirmative default.
    watcher.pressOnNextBox(Qt::Key_Return);
    EXPECT_TRUE(boxes.askYesNo("Save as default?"));
    EXPECT_EQ(watcher.defaultButton.remove('&'), "Yes");
}

// The real main window on its logic, with scripted boxes and choosers.
class DesktopHabitsTest : public ::testing::Test {
protected:
    // The window is shown and confirmed active before OnInitDialog, so the key clicks and focus
    // checks in the tests have an active window to land in.
    DesktopHabitsTest() {
        setup.SetFailsafeDefaults();
        // Setup values are changed before the logic is built from them.
        setup.values().show_splashscreen = 0;
        logic = std::make_unique<CSpectrumwnd>(setup, prompter, choosers, window, WindowContext{});
        window.attach(logic.get());
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        logic->OnInitDialog();
        QCoreApplication::processEvents();
    }
    // Detaching first leaves the window with no pointer to the logic, which is declared last and
    // so is destroyed before the window.
    ~DesktopHabitsTest() override { window.attach(nullptr); }

    // Members initialise in declaration order, so this runs app() ahead of the MainWindow member;
    // Qt aborts if a widget is made before a QApplication exists.
    bool applicationMade = (app(), true);  // before the first widget
    MemoryProfileStore store;
    CRegistersetup setup{store, ProgramDirectories{}};
    ScriptedPrompter prompter;
    FakeFileDialogs choosers;
    MainWindow window;
    std::unique_ptr<CSpectrumwnd> logic;
};

TEST_F(DesktopHabitsTest, MenusHaveMnemonicsAndShowTheStandardShortcuts) {
    QStringList titles;
    for (QAction* menu : window.menuBar()->actions()) {
        titles << menu->text();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Spectrum", "&View", "&Analysis", "S&etup"}));

    // Each action carries its command id as its object name, which is what findChild matches.
    QAction* load = window.findChild<QAction*>(QString::number(cmd::kLoadSpectrum));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(load->text(), "&Load spectrum ...");
    QAction* saveAs = window.findChild<QAction*>(QString::number(cmd::kSaveAs));
    EXPECT_EQ(saveAs->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(window.findChild<QAction*>(QString::number(cmd::kAbout))->shortcut(),
              QKeySequence("F1"));
}

TEST_F(DesktopHabitsTest, StandardKeysRunTheirCommandsUnderTheMenuRules) {
    QTemporaryDir dir;
    const std::string target = QDir(dir.path()).filePath("first.DAT").toStdString();

    // Ctrl+S on a spectrum without a file: saved under a new name.
    choosers.answer(target);
    // With no file path yet, Ctrl+S goes through the save chooser; it takes the queued answer, and
    // that answer becomes the spectrum's path.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(choosers.opened.size(), 1u);
    EXPECT_EQ(choosers.opened.back().kind, "save");
    EXPECT_EQ(logic->state().filePath(), target);

    // Ctrl+Shift+S proposes that file; Ctrl+O opens the load chooser.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(choosers.lastProposed, target);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(choosers.opened.back().kind, "open");

    // During a run the menu rules hold the file keys, and the close box says why it stays.
    logic->state().runStarted(RunKind::Acquisition);
    // Counting the choosers before the press shows that Ctrl+O, held back during the run, opened
    // none.
    const auto opened = choosers.opened.size();
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(choosers.opened.size(), opened);
    prompter.expect(CSpectrumwnd::kCannotCloseWhileRunning);
    // close() returns false when the close event is ignored.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(prompter.done());
    logic->state().runEnded(RunEnd::Stopped);
}

TEST_F(DesktopHabitsTest, AControlThatGoesOffHandsTheFocusToThePlotNotToTheScaleField) {
    QWidget* cycles = window.control(ctl::kCycles);
    cycles->setFocus();
    ASSERT_TRUE(cycles->hasFocus());
    window.setControlEnabled(ctl::kCycles, false);
    // Qt's own hand-off would pass focus along the tab chain; the check is that it lands on the
    // plot area instead.
    EXPECT_FALSE(window.control(ctl::kScale)->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(),
              window.findChild<QWidget*>(QString::number(ctl::kPlotArea)));
    window.setControlEnabled(ctl::kCycles, true);

    // The same while another window is the active one: the window's own focus widget counts.
    cycles->setFocus();
    // With another window active, QApplication::focusWidget points into that window, so the checks
    // below use the main window's own focusWidget.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(window.focusWidget(), cycles);
    window.setControlEnabled(ctl::kCycles, false);
    EXPECT_EQ(window.focusWidget(), window.findChild<QWidget*>(QString::number(ctl::kPlotArea)));
    window.setControlEnabled(ctl::kCycles, true);
}

}  // namespace

namespace {

TEST_F(DesktopHabitsTest, WheelZoomsTheFrequencyAxisAndHomeOrADoubleClickOnTheAxisReset) {
    QWidget* plot = window.findChild<QWidget*>(QString::number(ctl::kPlotArea));
    ASSERT_NE(plot, nullptr);
    const QPoint middle(plot->width() / 2, plot->height() / 2);
    // An angle delta of 120 is one standard wheel notch, aimed at the plot's centre.
    QWheelEvent notch(middle, plot->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(plot, &notch);
    EXPECT_TRUE(logic->plot().view().zoomed());

    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_FALSE(logic->plot().view().zoomed());

    QCoreApplication::sendEvent(plot, &notch);
    ASSERT_TRUE(logic->plot().view().zoomed());
    const PlotGeometry g = logic->plot().geometry();
    // Middle-button drag pans; the markers stay off.
    QTest::mousePress(plot, Qt::MiddleButton, Qt::NoModifier, middle);
    // QTest has no move with a held button, so the move is built by hand with the middle button in
    // its buttons state; dragging 30 pixels to the right pulls the view toward lower channels, so
    // the first shown channel drops.
    QMouseEvent move(QEvent::MouseMove, QPointF(middle + QPoint(30, 0)),
                     QPointF(plot->mapToGlobal(middle + QPoint(30, 0))), Qt::NoButton,
                     Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::MiddleButton, Qt::NoModifier, middle + QPoint(30, 0));
    EXPECT_LT(logic->plot().geometry().first, g.first);
    EXPECT_FALSE(logic->plot().markers().marker(0).enabled);

    // Five pixels below the baseline lies on the frequency axis, where a double click resets the
    // zoom.
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, QPoint(g.width / 2, g.baseline + 5));
    EXPECT_FALSE(logic->plot().view().zoomed());
    EXPECT_FALSE(plot->toolTip().isEmpty());
    for (int id : {ctl::kAcquisition, ctl::kScale, ctl::kMark1, ctl::kExit}) {
        EXPECT_FALSE(window.control(id)->toolTip().isEmpty()) << id;
    }
}

TEST_F(DesktopHabitsTest, AtTheSmallestSizeTheFieldsShowTheirLargestValuesWhole) {
    // Qt clamps the size to the layout's minimum, so this gives the smallest window.
    window.resize(1, 1);  // the layout's minimum
    QCoreApplication::processEvents();
    for (int id : {ctl::kCycles, ctl::kScale}) {
        auto* edit = qobject_cast<QLineEdit*>(window.control(id));
        ASSERT_NE(edit, nullptr);
        // 4294967295 is the largest 32-bit unsigned value, the widest number either field is given
        // here.
        edit->setText("4294967295");
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        const QMargins margins = edit->textMargins();
        // The usable text width is the widget width less the style frame on both sides, two pixels
        // of inner spacing per side and any text margins.
        const int room = edit->width() - 2 * frame - 2 * 2 - margins.left() - margins.right();
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), room) << id;
    }
    // The run's two-line read-outs fill without making the window need more room.
    const QSize smallest = window.minimumSizeHint();
    window.setControlText(ctl::kRejectedLabel, "rejected :\n0 / 35");
    window.setControlText(ctl::kMarkerSpan, "markers span:\n\r11.09 GHz");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumSizeHint(), smallest);
}

}  // namespace
