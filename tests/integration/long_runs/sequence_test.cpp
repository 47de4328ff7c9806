/*
 * Integration tests for automated measurement sequences. A dialog opened from the spectrum window
 * runs a given number of acquisitions of a given number of cycles, optionally waiting between
 * them, and saves each one as a numbered autoNNNN file in the base folder. Station builds the
 * window with or without the simulated controller and counts every run start through onRunStarted.
 * Each test fills in the dialog's fields, starts it, and pumps the event loop until it stops. It
 * then checks the files written, the activity text, the backup setting and the window's state.
 * Judging by these tests, the fields are measurements, cycles, wait seconds and start number, then
 * a flag for raw .TXT files and a flag that turns backups off during the sequence.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "simulator_on_pty.h"
#include "window/acquisition/auto_mode.h"
#include "window/acquisition/run_control.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

int argc = 1;
char arg0[] = "sequence_test";
char* argv[] = {arg0, nullptr};
// Single shared application object, built on first use so that several tests in one process never
// create a second one.
QCoreApplication& app() {
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Sequences with waits take longer than the shared default.
bool pumpSequence(const std::function<bool()>& done, int timeoutMs = 30000) {
    return pumpUntil(done, timeoutMs);
}

// A station on the simulated controller (none when `simulator` is empty), its base directory
// a temporary folder where the sequence writes its files.
struct Station {
    // An empty simulator string means no controller: no simulator is started and the window gets
    // an empty port. backup_step 1 writes a backup after every cycle whenever backups are on,
    // which is what makes BCK3 appear after a 3-cycle raw run.
    explicit Station(const std::string& simulator = "--time-scale 16 --pattern ramp") {
        app();
        if (!simulator.empty()) {
            sim = startSimulatorOnPty(simulator, &error);
            EXPECT_TRUE(sim) << error;
        }
        setup.SetFailsafeDefaults();
        setup.values().back_enable = 1;
        setup.values().backup_dir = base.path().toStdString();
        setup.values().backup_step = 1;
        WindowContext context;
        context.portOverride = sim ? sim->devicePath() : std::string();
        window = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, context);
        window->OnInitDialog();
        QCoreApplication::sendPostedEvents();
        view.setControlText(ctl::kMirrorSpacing, "6");
        // Counted on every run start, whatever its kind, so tests can tell how many measurements
        // actually began.
        window->state().onRunStarted([this](RunKind) { ++runs; });
    }
    ~Station() {
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    // Opening goes through the same menu command a user would send, and the sequence dialog it
    // creates is returned.
    CAutoModeWindow& open() {
        window->OnCommand(cmd::kAutomatedMode);
        EXPECT_TRUE(window->sequences().sequence());
        return *window->sequences().sequence();
    }
    // Absolute path under the temporary base folder, the folder the sequence saves into.
    std::string path(const char* name) const {
        return QDir(base.path()).filePath(name).toStdString();
    }
    bool exists(const char* name) const {
        return QFile::exists(QString::fromStdString(path(name)));
    }

    QTemporaryDir base;
    std::string error;
    std::unique_ptr<SimulatorOnPty> sim;
    MemoryProfileStore store;
    CRegistersetup setup{store, {base.path().toStdString(), base.path().toStdString(), "Kavro"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> window;
    int runs = 0;
};

// Reads the whole file and parses it with the given structure. A failed open is recorded and the
// spectrum is parsed from empty bytes.
CKavroSpectrum readBack(const std::string& path, const FileStructure& structure) {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    CKavroSpectrum s;
    s.ReadFromFile(file.readAll().toStdString(), structure);
    return s;
}

}  // namespace

// 3 measurements of 5 cycles with 1-second waits, numbered from 1, as .DAT files with backups off.
// While the sequence runs, back_enable reads 0, the close button says "abort" and the fields are
// locked. All three come back once the sequence completes.
TEST(Sequence, ThreeMeasurementsWithWaitsGiveThreeNumberedFiles) {
    Station st;
    CAutoModeWindow& seq = st.open();
    EXPECT_TRUE(st.window->flags().sequenceRunning);
    EXPECT_FALSE(st.view.isEnabled(ctl::kAcquisition));
    EXPECT_EQ(seq.activity(), "current activity : IDLE ");
    seq.fields() = {"3", "5", "1", "1", false, true};
    std::vector<std::string> activities;
    seq.changed = [&] { activities.push_back(seq.activity()); };
    seq.OnStart();
    EXPECT_TRUE(seq.running());
    EXPECT_STREQ(seq.closeCaption(), "abort");
    EXPECT_FALSE(seq.fieldsEnabled());
    EXPECT_EQ(st.setup.values().back_enable, 0) << "backups off during the sequence";
    ASSERT_TRUE(pumpSequence([&] { return !seq.running(); }));
    EXPECT_EQ(seq.activity(), "Sequence completed");
    EXPECT_STREQ(seq.closeCaption(), "close");
    EXPECT_TRUE(seq.fieldsEnabled());
    EXPECT_EQ(st.setup.values().back_enable, 1) << "restored";
    QCoreApplication::sendPostedEvents();  // the last save

    // Three run starts must give exactly auto0001 to auto0003, each holding 5 scans. No BCK5
    // appears, because backups were off during the runs.
    EXPECT_EQ(st.runs, 3);
    for (const char* name : {"auto0001.DAT", "auto0002.DAT", "auto0003.DAT"}) {
        ASSERT_TRUE(st.exists(name)) << name;
        EXPECT_EQ(readBack(st.path(name), st.setup.values().fileStructure).scanCount, 5) << name;
    }
    EXPECT_FALSE(st.exists("auto0004.DAT"));
    EXPECT_FALSE(st.exists("BCK5  .DAT")) << "no backup while disabled";
    EXPECT_EQ(st.window->state().spectrum().scanCount, 0) << "cleared after the last save";
    EXPECT_FALSE(st.window->state().modified());
    // Every change of the activity text is recorded. At least one entry starts with "Wait ", and
    // the 1-second wait appears exactly as "Wait 1 seconds out of 1".
    bool waited = false;
    for (const std::string& a : activities) {
        waited = waited || a.rfind("Wait ", 0) == 0;
    }
    EXPECT_TRUE(waited);
    EXPECT_NE(std::find(activities.begin(), activities.end(), "Wait 1 seconds out of 1"),
              activities.end());

    seq.OnCloseOrAbort();  // not running: the dialog closes
    QCoreApplication::processEvents();
    // Closing the idle dialog removes it, clears sequenceRunning and enables the acquisition
    // button again.
    EXPECT_FALSE(st.window->sequences().sequence());
    EXPECT_FALSE(st.window->flags().sequenceRunning);
    EXPECT_TRUE(st.view.isEnabled(ctl::kAcquisition));
}

// Waits run on the monotonic clock the part is given, never on the time of day: a wait ends
// when that clock has advanced W seconds, whatever the wall clock does meanwhile.
TEST(Sequence, WaitsCountOnTheMonotonicClock) {
    // The clock here counts in milliseconds. With a 10-second wait, an advance of 9'999 still
    // waits and shows 9 whole seconds, and one more tick ends the wait. The 1.5 s of real pumping
    // shows that the passing wall time alone ends nothing.
    Station st;
    std::int64_t now = 5'000'000;
    st.window->sequences().clock = [&] { return now; };
    CAutoModeWindow& seq = st.open();
    seq.fields() = {"2", "3", "10", "1", false, true};
    seq.OnStart();
    ASSERT_TRUE(pumpSequence([&] { return seq.waiting(); }));
    now += 9'999;
    pumpSequence([] { return false; }, 1500);
    EXPECT_TRUE(seq.waiting());
    EXPECT_EQ(seq.activity(), "Wait 9 seconds out of 10");
    EXPECT_EQ(st.runs, 1);
    now += 1;
    ASSERT_TRUE(pumpSequence([&] { return st.runs == 2; }, 3000));
    ASSERT_TRUE(pumpSequence([&] { return !seq.running(); }));
    EXPECT_EQ(seq.activity(), "Sequence completed");
}

TEST(Sequence, RawFilesStartAtTheStartNumberWithoutWaiting) {
    Station st;
    CAutoModeWindow& seq = st.open();
    seq.fields() = {"2", "3", "0", "42", true, false};
    seq.OnStart();
    ASSERT_TRUE(pumpSequence([&] { return !seq.running(); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(st.exists("auto0042.TXT"));
    EXPECT_TRUE(st.exists("auto0043.TXT"));
    EXPECT_TRUE(st.exists("BCK3  .DAT")) << "backups stay on when not disabled";
}

// No controller is needed, because every start here is refused before any acquisition. The
// measurement counts "0", "x" and empty are each rejected.
TEST(Sequence, WrongParametersAndExistingFilesStopTheStart) {
    Station st("");
    CAutoModeWindow& seq = st.open();
    for (const char* n : {"0", "x", ""}) {
        seq.fields().measurements = n;
        st.prompter.expect(CAutoModeWindow::kWrongParameters);
        seq.OnStart();
        EXPECT_FALSE(seq.running());
    }
    seq.fields() = {"3", "5", "1", "1", false, true};
    // One file of the planned three already exists. The question gives the count 1 and the first
    // clash in native separators, and answering No leaves the sequence stopped with no run
    // started.
    QFile existing(QString::fromStdString(st.path("auto0002.DAT")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    st.prompter.expect(
        "1 of the files this sequence will write already exists, the first one "
        "being\n" +
            QDir::toNativeSeparators(QString::fromStdString(st.path("auto0002.DAT")))
                .toStdString() +
            "\nDo you want to overwrite them ?",
        PromptAnswer::No);
    seq.OnStart();
    EXPECT_FALSE(seq.running());
    EXPECT_EQ(st.runs, 0);
}

// The first acquisition cannot start because no port is configured. The sequence ends with a
// message naming that acquisition instead of saving an empty spectrum. back_enable is back to 1
// even though the fields asked for backups off.
TEST(Sequence, ARefusedStartEndsTheSequenceInsteadOfSavingAnEmptySpectrum) {
    Station st("");  // no controller configured
    CAutoModeWindow& seq = st.open();
    seq.fields() = {"2", "5", "0", "1", false, true};
    st.prompter.expect(RunControl::kNoPortConfigured);
    seq.OnStart();
    ASSERT_TRUE(pumpSequence([&] { return !seq.running(); }, 5000));
    EXPECT_EQ(seq.activity(), "Sequence stopped : acquisition 1 could not be started");
    EXPECT_FALSE(st.exists("auto0001.DAT"));
    EXPECT_EQ(st.setup.values().back_enable, 1);
}

// Aborting during the 60-second wait stops the sequence at once and restores backups. Over the
// next 1.5 s no second run starts. The first measurement stays saved, and since only the running
// sequence was stopped, the dialog stays open.
TEST(Sequence, AbortDuringTheWaitStartsNothingMore) {
    Station st;
    CAutoModeWindow& seq = st.open();
    seq.fields() = {"3", "3", "60", "1", false, true};
    seq.OnStart();
    ASSERT_TRUE(pumpSequence([&] { return seq.waiting(); }));
    seq.OnCloseOrAbort();
    EXPECT_FALSE(seq.running());
    EXPECT_EQ(st.setup.values().back_enable, 1) << "restored after an abort too";
    pumpSequence([] { return false; }, 1500);
    EXPECT_EQ(st.runs, 1);
    EXPECT_FALSE(st.window->state().acquiring());
    EXPECT_TRUE(st.exists("auto0001.DAT"));
    EXPECT_FALSE(st.exists("auto0002.DAT"));
    EXPECT_TRUE(st.window->sequences().sequence()) << "the dialog stays open";
}

// With 100000 cycles the first measurement cannot finish by itself. The test waits until a few
// scans have come in and the activity shows the cycle progress, then aborts. The acquisition must
// stop, the button must be enabled again, and the partial spectrum must stay in the window.
TEST(Sequence, AbortDuringAMeasurementStopsTheAcquisition) {
    Station st;
    CAutoModeWindow& seq = st.open();
    seq.fields() = {"2", "100000", "0", "1", false, true};
    seq.OnStart();
    ASSERT_TRUE(pumpSequence([&] { return st.window->state().spectrum().scanCount > 2; }));
    ASSERT_TRUE(
        pumpSequence([&] { return seq.activity().rfind("status : performing cycle", 0) == 0; }));
    EXPECT_NE(seq.activity().find("of 100000, acquisition 1 of 2"), std::string::npos)
        << seq.activity();
    seq.OnCloseOrAbort();
    ASSERT_TRUE(pumpSequence([&] { return !st.window->state().acquiring(); }));
    EXPECT_TRUE(st.view.isEnabled(ctl::kAcquisition));
    EXPECT_GT(st.window->state().spectrum().scanCount, 0) << "the spectrum is kept";
}

// The folder counts as an existing file for the overwrite question, which is answered Yes. The
// save then fails with a message naming the path. The sequence stops after its single run, and the
// 3-scan spectrum is still in the window, still marked modified.
TEST(Sequence, AFailedSaveStopsWithTheFileNamedAndKeepsTheSpectrum) {
    Station st;
    CAutoModeWindow& seq = st.open();
    seq.fields() = {"2", "3", "0", "1", false, true};
    // A folder where the file should go: the save cannot replace it.
    ASSERT_TRUE(QDir(st.base.path()).mkdir("auto0001.DAT"));
    st.prompter.expect(
        "1 of the files this sequence will write already exists, the first one "
        "being\n" +
            st.path("auto0001.DAT") + "\nDo you want to overwrite them ?",
        PromptAnswer::Yes);
    st.prompter.expect("The measurement could not be saved in\n" + st.path("auto0001.DAT") +
                       "\nIt is a folder, not a file.\nThe sequence has been stopped; the "
                       "spectrum is kept in the window.");
    seq.OnStart();
    ASSERT_TRUE(pumpSequence([&] { return !seq.running() && st.prompter.done(); }));
    EXPECT_EQ(seq.activity(), "Sequence stopped : auto0001.DAT could not be saved");
    pumpSequence([] { return false; }, 1000);
    EXPECT_EQ(st.runs, 1) << "no second measurement";
    EXPECT_EQ(st.window->state().spectrum().scanCount, 3);
    EXPECT_TRUE(st.window->state().modified());
}

// The controller goes silent during the first measurement. The timeout message is expected, the
// sequence stops saying that acquisition 1 was interrupted, no file is saved, and the partial
// spectrum is kept and marked modified.
TEST(Sequence, AControllerThatStopsSendingEndsTheSequenceAndKeepsTheSpectrum) {
    Station st("--time-scale 16 --pattern ramp --silence-after 150:400");
    CAutoModeWindow& seq = st.open();
    seq.fields() = {"2", "1000", "0", "1", false, true};
    st.prompter.expect(RunControl::kTimeout);
    seq.OnStart();
    ASSERT_TRUE(pumpSequence([&] { return !seq.running(); }));
    EXPECT_EQ(seq.activity(),
              "Sequence stopped : acquisition 1 was interrupted, its spectrum is kept in the "
              "window");
    EXPECT_FALSE(st.exists("auto0001.DAT"));
    EXPECT_GT(st.window->state().spectrum().scanCount, 0);
    EXPECT_TRUE(st.window->state().modified());
}

// With network support on, the automated-mode shortcut shows its refusal and opens nothing. Once
// network support is off, the same shortcut opens the dialog.
TEST(Sequence, CtrlAInNetworkModeIsRefused) {
    Station st("");
    st.setup.values().enable_network = 1;
    st.prompter.expect(CSpectrumwnd::kAutomaticNotInNetworkMode);
    st.window->OnCommand(cmd::kAutomatedShortcut);
    EXPECT_FALSE(st.window->sequences().sequence());
    st.setup.values().enable_network = 0;
    st.window->OnCommand(cmd::kAutomatedShortcut);
    EXPECT_TRUE(st.window->sequences().sequence());
}
