/*
 * The main spectrum window: it builds the plot, a column of controls kept by numeric control id,
 * menus from the spectrum menu table and keyboard shortcuts, and turns each click, user edit, menu
 * action and shortcut into a command id sent to the attached CSpectrumwnd through OnCommand,
 * dropping them while no logic is attached. The logic drives the window back through the id-based
 * control accessors, progress, title and the show/run methods, which open modal dialogs with
 * exec() or modeless ones with show(). Menu texts and their enabled and checked states are pulled
 * from the logic's menuState each time a menu opens. A close is allowed only if endDialog has run
 * or the logic's CloseRequested agrees.
 */
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "platform/messages.h"
#include "shell/register_setup.h"
#include "ui/analysis_dialogs.h"
#include "ui/client_dialogs.h"
#include "ui/configuration_dialogs.h"
#include "ui/editing_dialogs.h"
#include "ui/fit_windows.h"
#include "ui/information_dialogs.h"
#include "ui/live_fit_widgets.h"
#include "ui/long_run_dialogs.h"
#include "ui/multiple_viewer_dialog.h"
#include "ui/network_dialogs.h"
#include "ui/plot_export_dialog.h"
#include "ui/plot_widget.h"
#include "ui/startup_dialogs.h"
#include "ui/sum_spectra_dialog.h"
#include "ui/tone_player.h"
#include "window/acquisition/menu_table.h"
#include "window/captions.h"
#include "window/placement.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// The keys other desktop programs use for these commands, shown in the menus. None collides
// with the marker keys A, D, J, L or with Ctrl+A and Ctrl+C.
std::optional<QKeySequence> standardKey(int command) {
    // Only these six commands have a key; every other id gives nullopt, so its menu item shows no
    // shortcut.
    switch (command) {
        case cmd::kLoadSpectrum:
            return QKeySequence(Qt::CTRL | Qt::Key_O);
        case cmd::kSaveOverwrite:
            return QKeySequence(Qt::CTRL | Qt::Key_S);
        case cmd::kSaveAs:
            return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        case cmd::kExit:
            return QKeySequence(Qt::CTRL | Qt::Key_Q);
        case cmd::kAbout:
            return QKeySequence(Qt::Key_F1);
        case cmd::kWholeScan:
            return QKeySequence(Qt::Key_Home);
        default:
            return std::nullopt;
    }
}

constexpr const char* kBaseText = "baseText";  // an item's text before the window runs

// The largest unsigned 32-bit value, used as the widest text the Cycles and Scale edits must show
// in full.
constexpr const char* kWidestCount = "4294967295";
// A line edit's frame and its fixed text margins on both sides, with room to spare.
constexpr int kLineEditPadding = 16;

// Holds exactly the six commands standardKey gives a key for; buildShortcuts dereferences
// standardKey's result for each entry unchecked, so an entry without a key there would be
// undefined behaviour.
constexpr int kStandardKeyCommands[] = {cmd::kLoadSpectrum, cmd::kSaveOverwrite, cmd::kSaveAs,
                                        cmd::kExit,         cmd::kAbout,         cmd::kWholeScan};

// Each text gets "&" before its first letter that no earlier text of the list has taken, so
// that every menu and item is reachable from the keyboard; a text with no free letter gets none.
QStringList withMnemonics(const QStringList& texts) {
    // taken keeps lowercase letters already used across the whole list; for {"File", "Fit"} the
    // first becomes "&File", taking f, and the second "F&it", since f is taken and i is free.
    QString taken;
    QStringList marked;
    for (QString text : texts) {
        // Literal ampersands are doubled first so Qt shows them as text and does not read them as
        // mnemonic marks.
        text.replace('&', "&&");
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i].toLower();
            // Only ASCII letters and digits are marked; since taken holds lowercase, F and f count
            // as the same letter.
            if (c.isLetterOrNumber() && c.unicode() < 128 && !taken.contains(c)) {
                taken += c;
                text.insert(i, '&');
                break;
            }
        }
        marked << text;
    }
    return marked;
}

}  // namespace

// Menus are built with no logic attached, so their texts come from the menu table until attach()
// supplies the logic.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("134");
    setWindowTitle("Spectrum window");
    buildControls();
    buildMenus();
    buildShortcuts();
}

// Plot and window share the same logic; until this runs, every command is dropped.
void MainWindow::attach(CSpectrumwnd* logic) {
    logic_ = logic;
    plot_->attach(logic);
}

// Checkable buttons become check boxes; each button is stored under its id, so the logic can reach
// it through control(id).
void MainWindow::addButton(QBoxLayout* column, int id, const QString& text, bool checkable) {
    QAbstractButton* button =
        checkable ? static_cast<QAbstractButton*>(new QCheckBox(text)) : new QPushButton(text);
    button->setObjectName(QString::number(id));
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        if (logic_) {
            logic_->OnCommand(id);
        }
    });
    column->addWidget(button);
    controls_[id] = button;
}

void MainWindow::buildControls() {
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    plot_ = new PlotWidget(central);
    row->addWidget(plot_, 1);

    auto* column = new QVBoxLayout;
    addButton(column, ctl::kAcquisition, caption::kStartAcquisition);
    addButton(column, ctl::kObserve, caption::kObserveSignal);

    auto* fields = new QFormLayout;
    auto addEdit = [&](int id, const QString& label, const QString& value) {
        auto* edit = new QLineEdit(value);
        edit->setObjectName(QString::number(id));
        // The filter lets eventFilter see Ctrl+A before the edit would take it to select its text.
        edit->installEventFilter(this);
        fields->addRow(label, edit);
        controls_[id] = edit;
    };
    addEdit(ctl::kCycles, "Cycles", "0");
    addEdit(ctl::kScale, "Scale", "1000");
    for (int id : {ctl::kCycles, ctl::kScale}) {
        // Wide enough for the largest count either field takes, so no value shows cut.
        auto* edit = static_cast<QLineEdit*>(controls_[id]);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(kWidestCount) +
                              kLineEditPadding);
    }
    addEdit(ctl::kMirrorSpacing, "Actual mirror spacing (mm) : ", "6");
    // Scale and mirror spacing send their command on every user keystroke; textEdited does not
    // fire for setControlText, so the logic's own writes cause no command. Cycles sends none and
    // is only read.
    for (int id : {ctl::kScale, ctl::kMirrorSpacing}) {
        connect(static_cast<QLineEdit*>(controls_[id]), &QLineEdit::textEdited, this, [this, id] {
            if (logic_) {
                logic_->OnCommand(id);
            }
        });
    }
    column->addLayout(fields);

    auto addLabel = [&](int id, const QString& text) {
        auto* label = new QLabel(text);
        label->setObjectName(QString::number(id));
        column->addWidget(label);
        controls_[id] = label;
    };
    addLabel(ctl::kChannelsLabel, "Channels : 1024");
    addLabel(ctl::kRejectedLabel, "");

    progress_ = new QProgressBar;
    progress_->setTextVisible(false);
    progress_->setValue(0);
    column->addWidget(progress_);

    addButton(column, ctl::kDelete, "Delete spectrum ");
    addButton(column, ctl::kInformation, "Measurement information ... ");
    addButton(column, ctl::kLoad, "Load spectrum ");
    addButton(column, ctl::kSave, "Save spectrum ");
    addButton(column, ctl::kMark1, "Mark1", true);
    addButton(column, ctl::kMark2, "Mark2", true);
    addButton(column, ctl::kZoomIn, "Zoom in");
    addButton(column, ctl::kZoomOut, "Zoom out");
    addLabel(ctl::kMarkerSpan, "");
    // The two-line read-outs keep their room while empty, so the window's smallest size
    // already holds them and nothing below is pushed out when they fill during a run.
    for (int id : {ctl::kRejectedLabel, ctl::kMarkerSpan}) {
        controls_[id]->setMinimumHeight(2 * controls_[id]->fontMetrics().lineSpacing());
    }
    auto addChoice = [&](int first, const QString& firstText, int second,
                         const QString& secondText) {
        // The group makes each pair exclusive, so picking log unchecks lin; it is owned by the
        // central widget.
        auto* group = new QButtonGroup(central);
        auto* line = new QHBoxLayout;
        for (auto [id, text] : {std::pair{first, firstText}, std::pair{second, secondText}}) {
            auto* radio = new QRadioButton(text);
            radio->setObjectName(QString::number(id));
            group->addButton(radio);
            line->addWidget(radio);
            controls_[id] = radio;
            connect(radio, &QAbstractButton::clicked, this, [this, id] {
                if (logic_) {
                    logic_->OnCommand(id);
                }
            });
        }
        column->addLayout(line);
    };
    addChoice(ctl::kLinear, "lin", ctl::kLogarithmic, "log");
    addChoice(ctl::kLineStyle, "line", ctl::kDotsStyle, "dots");
    liveFitPanel_ = new LiveFitPanel(central);
    // The live-fit panel sends its trend request through the same command path as the menu.
    liveFitPanel_->trendRequested = [this] {
        if (logic_) {
            logic_->OnCommand(cmd::kLiveFitTrend);
        }
    };
    column->addWidget(liveFitPanel_);
    column->addStretch(1);
    addButton(column, ctl::kExit, "Exit");
    row->addLayout(column);
    setCentralWidget(central);

    // Each id listed here was registered in controls_ above, so the lookups below reach real
    // widgets.
    const std::pair<int, const char*> tips[] = {
        {ctl::kAcquisition, "Start or stop accumulating sweeps into the spectrum"},
        {ctl::kObserve, "Show each sweep as it arrives, without accumulating it"},
        {ctl::kCycles, "Sweeps to accumulate; 0 runs until stopped"},
        {ctl::kScale, "Top of the count axis"},
        {ctl::kMirrorSpacing, "Mirror spacing of the interferometer in mm, for the calibration"},
        {ctl::kChannelsLabel, "Channels of the spectrum"},
        {ctl::kDelete, "Clear the spectrum"},
        {ctl::kInformation, "Sample, comments and measurement values of the spectrum"},
        {ctl::kLoad, "Open a spectrum file (Ctrl+O)"},
        {ctl::kSave, "Save the spectrum in a file"},
        {ctl::kMark1, "Mark1: the left button on the plot places it, A and D move it"},
        {ctl::kMark2, "Mark2: the right button on the plot places it, J and L move it"},
        {ctl::kZoomIn, "Lower the top of the count axis"},
        {ctl::kZoomOut, "Raise the top of the count axis"},
        {ctl::kLinear, "Linear count axis"},
        {ctl::kLogarithmic, "Logarithmic count axis"},
        {ctl::kLineStyle, "Draw the spectrum as a line"},
        {ctl::kDotsStyle, "Draw the spectrum as dots"},
        {ctl::kExit, "Close the station (Ctrl+Q)"},
    };
    for (const auto& [id, tip] : tips) {
        controls_[id]->setToolTip(tip);
    }
    progress_->setToolTip("Progress of the run");
}

void MainWindow::buildMenus() {
    // All titles get their mnemonics in one pass, so no two menus on the bar share a letter; the
    // table is then walked again in the same order, with index pairing each menu with its marked
    // title.
    QStringList titles;
    for (const Menu& m : spectrumMenus()) {
        titles << QString::fromLatin1(m.title);
    }
    titles = withMnemonics(titles);
    int index = 0;
    for (const Menu& m : spectrumMenus()) {
        QMenu* menu = menuBar()->addMenu(titles[index++]);
        for (const MenuItem& item : m.items) {
            // An item with id 0 in the table is a separator.
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromLatin1(item.text));
            // The id is kept in the action's data; setMenuTexts and updateMenu read it back to ask
            // the logic for that item's state.
            action->setData(item.id);
            action->setObjectName(QString::number(item.id));
            action->setProperty(kBaseText, QString::fromLatin1(item.text));
            if (const auto key = standardKey(item.id)) {
                // Shown in the menu; the window's own shortcut runs it under the menu's rules.
                action->setShortcut(*key);
                action->setShortcutContext(Qt::WidgetShortcut);
            }
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] {
                if (logic_) {
                    logic_->OnCommand(id);
                }
            });
        }
        setMenuTexts(menu);
        // States are fetched only when the menu opens, so they reflect the logic at that moment
        // and need no pushing.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    }
}

// Separators are skipped in both lists, so items and texts stay paired by index; mnemonics are
// unique within one menu only.
void MainWindow::setMenuTexts(QMenu* menu) {
    QList<QAction*> items;
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items << action;
            const int id = action->data().toInt();
            texts << (logic_ ? QString::fromLatin1(logic_->menuState(id).text.c_str())
                             : action->property(kBaseText).toString());
        }
    }
    texts = withMnemonics(texts);
    for (qsizetype i = 0; i < items.size(); ++i) {
        items[i]->setText(texts[i]);
    }
}

// Ctrl+S on a spectrum with no file, or named FileCommands::kNoName, runs Save As instead; the
// final check keeps a key from running a command its menu item shows disabled.
void MainWindow::runMenuCommand(int id) {
    if (!logic_) {
        return;
    }
    // A spectrum that has no file yet is saved under a new name.
    const std::string& file = logic_->state().filePath();
    if (id == cmd::kSaveOverwrite &&
        (!logic_->menuState(id).enabled || file.empty() || file == FileCommands::kNoName)) {
        id = cmd::kSaveAs;
    }
    if (logic_->menuState(id).enabled) {
        logic_->OnCommand(id);
    }
}

void MainWindow::updateMenu(QMenu* menu) {
    if (!logic_) {
        return;
    }
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const MenuItemState state = logic_->menuState(action->data().toInt());
        action->setEnabled(state.enabled);
        // Only checked items are made checkable, so unchecked items show no empty check mark.
        action->setCheckable(state.checked);
        action->setChecked(state.checked);
    }
    setMenuTexts(menu);
}

void MainWindow::buildShortcuts() {
    struct Key {
        QKeySequence sequence;
        int command;
    };
    // The marker keys are plain letters; the window-wide QShortcut takes them only when the
    // focused widget does not claim the key, which a line edit does for typed letters.
    const Key keys[] = {{Qt::Key_A, cmd::kMarker1Back},
                        {Qt::Key_D, cmd::kMarker1Forward},
                        {Qt::Key_J, cmd::kMarker2Back},
                        {Qt::Key_L, cmd::kMarker2Forward},
                        {QKeySequence(Qt::CTRL | Qt::Key_C), cmd::kChatShortcut},
                        {QKeySequence(Qt::CTRL | Qt::Key_A), cmd::kAutomatedShortcut}};
    for (const Key& k : keys) {
        auto* shortcut = new QShortcut(k.sequence, this);
        const int command = k.command;
        connect(shortcut, &QShortcut::activated, this, [this, command] {
            if (logic_) {
                logic_->OnCommand(command);
            }
        });
    }
    // These run through runMenuCommand, so they follow the same enabled state and Save fallback as
    // their menu items.
    for (int command : kStandardKeyCommands) {
        auto* shortcut = new QShortcut(*standardKey(command), this);
        connect(shortcut, &QShortcut::activated, this,
                [this, command] { runMenuCommand(command); });
    }
}

// Built on first use and owned by the window through the unique_ptr.
FitWindowFactory* MainWindow::fitWindows() {
    if (!fitWindows_) {
        fitWindows_ = std::make_unique<QtFitWindowFactory>(this);
    }
    return fitWindows_.get();
}

// Unknown ids give nullptr, so the setters below do nothing and the getters return empty or false.
QWidget* MainWindow::control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void MainWindow::setControlEnabled(int id, bool enabled) {
    if (QWidget* w = control(id)) {
        // Qt would hand the focus of a control that goes off to the next field (the Scale
        // edit at a run's start), where it takes the marker keys; the plot gets it instead.
        // The window's focus widget counts even while another window is active.
        const bool hadFocus = w->window()->focusWidget() == w;
        w->setEnabled(enabled);
        if (hadFocus && !enabled) {
            plot_->setFocus(Qt::OtherFocusReason);
        }
    }
}

// Text crosses as Latin-1 in both directions; controlText drops characters Latin-1 cannot hold,
// and widget types other than button, label and edit are ignored.
void MainWindow::setControlText(int id, const std::string& text) {
    const QString t = QString::fromLatin1(text.c_str());
    QWidget* w = control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(t);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(t);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(t);
    }
}

std::string MainWindow::controlText(int id) const {
    QWidget* w = control(id);
    QString t;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        t = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        t = label->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        t = edit->text();
    }
    return t.toLatin1().toStdString();
}

void MainWindow::setControlChecked(int id, bool checked) {
    if (auto* button = qobject_cast<QAbstractButton*>(control(id))) {
        button->setChecked(checked);
    }
}

bool MainWindow::controlChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button && button->isChecked();
}

bool MainWindow::savePlotImage(const std::string& path, const PlotExport& options) {
    return plot_->saveImage(QString::fromStdString(path), options);
}

std::optional<PlotExport> MainWindow::choosePlotExport(const PlotExport& proposed) {
    PlotExportDialog dialog(proposed, this);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice();
}

void MainWindow::setTitle(const std::string& title) {
    setWindowTitle(QString::fromLatin1(title.c_str()));
}

// For example (0, 0) becomes 0..1, so value 0 shows an empty bar, while (0, 50) stays as given.
void MainWindow::setProgressRange(int low, int high) {
    // An empty range would make Qt's bar an endlessly animated busy indicator; an unlimited
    // run shows an empty bar instead.
    progress_->setRange(low, high > low ? high : low + 1);
}

void MainWindow::setProgress(int value) {
    progress_->setValue(value);
}

void MainWindow::redraw() {
    plot_->refresh();
}

// Without logic the fallback description is shown; the splash is parented to this window and shown
// modelessly.
void MainWindow::showSplash() {
    const QString description =
        logic_ ? QString::fromStdString(logic_->programDescription()) : QString("KAVRO");
    (new SplashScreen(description, this))->show();
}

// QRect's right() and bottom() are inclusive, hence the +1 to pass the work area's outer edges;
// placement works on the frame, but resize() sets the client size, so the frame's extra width and
// height are taken off: a 1000 wide frame around 984 of client placed at 1200 gets resize 1184.
void MainWindow::placeInWorkArea() {
    QScreen* s = screen();
    if (!s) {
        return;
    }
    const QRect work = s->availableGeometry();
    const QRect frame = frameGeometry();
    const WindowRect current{frame.x(), frame.y(), frame.width(), frame.height()};
    if (auto placed = initialPlacement(current, work.right() + 1, work.bottom() + 1)) {
        move(placed->x, placed->y);
        resize(placed->width - (frame.width() - width()),
               placed->height - (frame.height() - height()));
    }
}

void MainWindow::maximise() {
    showMaximized();
}

void MainWindow::showAbout() {
    const QString description =
        logic_ ? QString::fromStdString(logic_->programDescription()) : QString("KAVRO");
    // Modeless and owned by this window; its build number comes from the register setup.
    auto* about = new CAboutDlg(description, CRegistersetup::kBuildNumber, this);
    if (logic_) {
        // Tied to the window logic: a box still open when the logic ends posts nothing.
        connect(about, &QObject::destroyed, logic_,
                [logic = logic_] { logic->post(makeMessage(msg::WM_ABOUT_CLOSED)); });
    }
    about->show();
}

// These three dereference logic_ and so need an attached logic.
void MainWindow::showFileStructure(CFilestrdlg& dialog) {
    (new FileStructureDialog(dialog, *logic_, this))->show();
}

void MainWindow::showGeneralSetup(CGeneral_setup& dialog) {
    (new GeneralSetupDialog(dialog, *logic_, this))->show();
}

void MainWindow::showVisualisation(CVisualization& dialog) {
    (new VisualizationDialog(dialog, *logic_, this))->show();
}

// The platform's own alert sound: Qt gives no control over pitch and length.
void MainWindow::beep() {
    QApplication::beep();
}

// ended_ lets closeEvent accept without asking the logic; the close is queued with a zero timer so
// it happens after the current call returns to the event loop.
void MainWindow::endDialog(bool) {
    ended_ = true;
    QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::showInformation(const SpectrumInformation& information) {
    CInformation dialog(information, this);
    dialog.exec();
}

bool MainWindow::editInformation(MeasurementInformationEdit& edit) {
    CEditcom dialog(edit, this);
    return dialog.exec() == QDialog::Accepted;
}

bool MainWindow::chooseResize(ResizeChoice& choice) {
    CResizeSpectrumDialog dialog(choice, this);
    return dialog.exec() == QDialog::Accepted;
}

void MainWindow::runSum(CSumspectra& presenter) {
    CSumspectraDialog dialog(presenter, this);
    dialog.exec();
}

void MainWindow::showMultipleViewer(MultipleSV& viewer) {
    auto* dialog = new MultipleViewerDialog(viewer, *logic_, this);
    dialog->show();
}

bool MainWindow::configureReferenceMonitor(CReferenceMonitorConfig& config) {
    ReferenceMonitorDialog dialog(config, this);
    return dialog.exec() == QDialog::Accepted;
}

void MainWindow::showAutoMode(CAutoModeWindow& sequence) {
    // Only the latest dialog is kept; closeAutoMode detaches that one.
    autoMode_ = new AutoModeDialog(sequence, this);
    autoMode_->show();
}

void MainWindow::closeAutoMode() {
    if (autoMode_) {
        autoMode_->detach();
    }
}

void MainWindow::showLinearity(CLinearityAnalysisWindow& results) {
    linearity_ = new LinearityDialog(results, this);
    linearity_->show();
}

void MainWindow::closeLinearity() {
    if (linearity_) {
        linearity_->detach();
    }
}

// Blocks until runUnderProgressDialog returns and passes on its result.
bool MainWindow::runWithProgress(const std::string& title, int steps,
                                 const std::function<std::string()>& label,
                                 const std::function<bool()>& step) {
    return runUnderProgressDialog(this, title, steps, label, step);
}

// Ctrl+A starts a sequence even from an edit, which would otherwise keep the key for
// selecting its text: the window's shortcuts come first, as its accelerators always did.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Installed only on the edits of buildControls; returning true consumes the override event, so
    // the edit never claims Ctrl+A and the window's shortcut fires.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_A)) {
            return true;  // not accepted: the shortcut runs
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// The player is created on first use as a child of this window and then reused.
void MainWindow::tone(int frequencyHz, int durationMs) {
    if (!tones_) {
        tones_ = new TonePlayer(this);
    }
    tones_->play(frequencyHz, durationMs);
}

// Chat dialogs have no parent, so the window deletes them itself; those already gone read as null
// through QPointer, and deleting null does nothing.
MainWindow::~MainWindow() {
    for (const QPointer<ChatDialog>& chat : chats_) {
        delete chat.data();
    }
}

// Dead entries are dropped before adding, so the list only grows with open chats; closing a chat
// does not count toward quitting, and the call always reports success.
bool MainWindow::showChat(CChatWindow& chat) {
    // Without a parent the chat stays usable while the status window blocks this one.
    auto* dialog = new ChatDialog(chat, nullptr);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    std::erase_if(chats_, [](const QPointer<ChatDialog>& c) { return c.isNull(); });
    chats_.emplace_back(dialog);
    dialog->show();
    return true;
}

void MainWindow::runServerStatus(CServerStatusWindow& status) {
    ServerStatusDialog dialog(status, this);
    dialog.exec();
}

std::optional<livefit::Options> MainWindow::chooseLiveFit(const livefit::Options& proposed,
                                                          bool responseLoaded) {
    LiveFitDialog dialog(proposed, responseLoaded, this);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.options();
}

void MainWindow::showLiveFit(const livefit::PanelTexts& texts) {
    liveFitPanel_->show(texts);
}

// Built once with the logic's file dialogs and prompter, then reused while it exists;
// WA_DeleteOnClose deletes it when the user closes it. Each call replaces its history and brings
// it to the front.
void MainWindow::showLiveFitTrend(const std::vector<livefit::Point>& history, int model) {
    if (!liveFitTrend_) {
        liveFitTrend_ = new LiveFitTrendWindow(logic_->dialogs(), logic_->prompter(), this);
        liveFitTrend_->setAttribute(Qt::WA_DeleteOnClose);
    }
    liveFitTrend_->setHistory(history, model);
    liveFitTrend_->show();
    liveFitTrend_->raise();
    liveFitTrend_->activateWindow();
}

LiveFitTrendWindow* MainWindow::liveFitTrend() const {
    return liveFitTrend_.data();
}

// Updates an open trend window only; unlike showLiveFitTrend it never opens one.
void MainWindow::liveFitHistoryChanged(const std::vector<livefit::Point>& history, int model) {
    if (liveFitTrend_) {
        liveFitTrend_->setHistory(history, model);
    }
}

void MainWindow::showQuickFit(CQuickfit& results) {
    auto* dialog = new QuickFitDialog(results, this);
    dialog->show();
}

bool MainWindow::confirmAppend(CAppend& append) {
    AppendDialog dialog(append, logic_->prompter(), this);
    return dialog.exec() == QDialog::Accepted;
}

bool MainWindow::runQuickCalibration(CQuickCalibration& calibration) {
    QuickCalibrationDialog dialog(calibration, logic_->prompter(), this);
    return dialog.exec() == QDialog::Accepted;
}

bool MainWindow::runClientConnection(ClientConnectionDialog& connection) {
    ClientConnectionWidget dialog(connection, this);
    return dialog.exec() == QDialog::Accepted;
}

// With no logic or after endDialog the close goes through; otherwise the logic decides, and an
// ignored event keeps the window open.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (ended_ || !logic_ || logic_->CloseRequested()) {
        event->accept();
    } else {
        event->ignore();
    }
}
