/*
 * Integration tests for the backup files written while acquiring: how backup names are built and
 * recognised, erasing them, writing one every backup_step cycles, and what happens when a write
 * cannot be done. The naming and erase tests call the free functions directly on a temporary
 * folder. The other tests build a Station, a full spectrum window on the simulated controller with
 * backups going into a temporary folder, start runs through window commands and pump the event
 * loop until the expected files appear. Station also keeps a copy of the counts after each
 * accumulated frame, so each backup can be compared with the spectrum of its moment.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

#if defined(__unix__)
#include <sys/resource.h>
#endif

#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "simulator_on_pty.h"
#include "window/acquisition/backup.h"
#include "window/acquisition/run_control.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

int argc = 1;
char arg0[] = "backup_test";
char* argv[] = {arg0, nullptr};
// A single application object for the whole test binary, built on first use. Each Station calls
// this before it builds its window, and the function-local static keeps a second QCoreApplication
// from being created when several tests run in one process.
QCoreApplication& app() {
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Writes a one-byte file. Only the name matters to the name matching and erasing under test. The
// ASSERT returns from this helper only, not from the calling test.
void touch(const QDir& dir, const std::string& name) {
    QFile file(dir.filePath(QString::fromStdString(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// QDir::Files leaves out directories. A sorted set lets tests compare the exact contents of the
// folder whatever order the listing comes in.
std::set<std::string> filesIn(const QDir& dir) {
    std::set<std::string> names;
    for (const QString& name : dir.entryList(QDir::Files)) {
        names.insert(name.toStdString());
    }
    return names;
}

// A station on the simulated controller, backups into a temporary folder.
struct Station {
    // The simulator is started first so that its pty path can be passed as portOverride. If it
    // fails to start, the failure is recorded and the port is left empty. All settings are filled
    // in before the window is built from them.
    Station() {
        app();
        sim = startSimulatorOnPty("--time-scale 16 --pattern ramp --channels 1024", &error);
        EXPECT_TRUE(sim) << error;
        setup.SetFailsafeDefaults();
        Settings& s = setup.values();
        s.back_enable = 1;
        s.backup_dir = backups.path().toStdString();
        s.backup_step = 2;
        WindowContext context;
        context.portOverride = sim ? sim->devicePath() : std::string();
        window = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, context);
        window->OnInitDialog();
        QCoreApplication::sendPostedEvents();
        // Copies the whole counts vector after each accumulated frame, so sums[k - 1] is the
        // spectrum after cycle k. That is the reference against which backup BCKk is checked.
        window->state().onFrameAccumulated(
            [this](const GatheredScan&) { sums.push_back(window->state().spectrum().counts); });
        view.setControlText(ctl::kMirrorSpacing, "6");
    }
    // Resetting the window in the body, and then flushing the events it posted, ends its life
    // while the setup, prompter, dialogs, view and simulator it was given are all still alive.
    ~Station() {
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    // Returns once the acquisition has stopped. Backups may still be on their way to disk at that
    // point, so callers pump again until the files they expect are present.
    void acquire(std::uint32_t cycles) {
        view.setControlText(ctl::kCycles, std::to_string(cycles));
        window->OnCommand(ctl::kAcquisition);
        ASSERT_TRUE(pumpUntil([&] { return !window->state().acquiring(); }));
    }
    QDir dir() const { return QDir(backups.path()); }

    QTemporaryDir backups;
    std::string error;
    std::unique_ptr<SimulatorOnPty> sim;
    MemoryProfileStore store;
    CRegistersetup setup{store, {"/tmp", "/tmp/backup", "Kavro ver. 1.2"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> window;
    std::vector<std::vector<std::uint32_t>> sums;  // the counts after each accumulated frame
};

}  // namespace

// The count is written left-aligned and padded with spaces to three characters. A longer count is
// not cut: 5 gives "BCK5  .DAT", 50 gives "BCK50 .DAT" and 5000 gives "BCK5000.DAT". Every name
// built here must also be recognised as a backup name.
TEST(BackupNames, CountIsLeftAlignedInThreePlaces) {
    struct Case {
        std::uint32_t scans;
        const char* name;
    } cases[] = {{5, "BCK5  .DAT"}, {50, "BCK50 .DAT"}, {500, "BCK500.DAT"}, {5000, "BCK5000.DAT"}};
    for (const Case& c : cases) {
        EXPECT_EQ(BackupFileName("BCK", c.scans, "DAT"), c.name);
        EXPECT_TRUE(IsBackupFileName(c.name, "BCK", "DAT")) << c.name;
    }
    // The directory already ends with a separator, so none is added. The Unix-style case comes out
    // in the platform's native separators.
    EXPECT_EQ(BackupFilePath("C:\\", "BCK", 50, "DAT"), "C:\\BCK50 .DAT");
    EXPECT_EQ(BackupFilePath("/data/b", "BCK", 50, "DAT"),
              QDir::toNativeSeparators("/data/b/BCK50 .DAT").toStdString());
}

// Each rejected name breaks one rule: no padding, a leading zero, another extension or prefix,
// letters for the count, a trailing suffix, too much padding, no digits, a space inside the
// digits, a lowercase prefix, or no prefix at all.
TEST(BackupNames, OnlyExactBackupNamesMatch) {
    const char* others[] = {"BCK1.DAT",     "BCK01 .DAT",     "BCK1  .TXT",  "XYZ1  .DAT",
                            "BCKnotes.DAT", "BCK1  .DAT.bak", "BCK1   .DAT", "BCK.DAT",
                            "BCK1 2 .DAT",  "bck1  .DAT",     "1  .DAT"};
    for (const char* name : others) {
        EXPECT_FALSE(IsBackupFileName(name, "BCK", "DAT")) << name;
    }
    // An empty or all-blank prefix matches no name, so loose files such as "1  .DAT" are never
    // taken for backups.
    EXPECT_FALSE(IsBackupFileName("1  .DAT", "", "DAT"));
    EXPECT_FALSE(IsBackupFileName("  1  .DAT", "  ", "DAT"));
}

// With a blank or empty prefix the erase returns nullopt and deletes nothing. With "BCK" it
// returns the number of files removed, here 4, and leaves every near miss such as "BCK1.DAT" and
// "1  .DAT" in place.
TEST(BackupErase, DeletesBackupsOnlyAndRefusesABlankPrefix) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const std::set<std::string> backups{"BCK1  .DAT", "BCK20 .DAT", "BCK500.DAT", "BCK5000.DAT"};
    const std::set<std::string> others{"BCK1  .TXT", "XYZ1  .DAT", "BCKnotes.DAT", "BCK1.DAT",
                                       "sample.DAT", "100.DAT",    "1  .DAT"};
    for (const auto& n : backups) {
        touch(dir, n);
    }
    for (const auto& n : others) {
        touch(dir, n);
    }
    EXPECT_EQ(EraseBackupFiles(tmp.path().toStdString(), "   ", "DAT"), std::nullopt);
    EXPECT_EQ(EraseBackupFiles(tmp.path().toStdString(), "", "DAT"), std::nullopt);
    EXPECT_EQ(filesIn(dir).size(), backups.size() + others.size());
    EXPECT_EQ(EraseBackupFiles(tmp.path().toStdString(), "BCK", "DAT"), 4);
    EXPECT_EQ(filesIn(dir), others);
}

// With backup_step 2, a run of 6 cycles leaves BCK2, BCK4 and BCK6. Backup k must hold the
// spectrum right after cycle k. For k = 4 that means scanCount 4, channelTime 0.512 / 1024 × 4 and
// counts equal to sums[3].
TEST(Backup, WritesEveryStepCyclesWithTheSpectrumOfThatMoment) {
    Station st;
    st.acquire(6);
    const std::set<std::string> expected{"BCK2  .DAT", "BCK4  .DAT", "BCK6  .DAT"};
    ASSERT_TRUE(pumpUntil([&] { return filesIn(st.dir()) == expected; }))
        << filesIn(st.dir()).size();
    // One entry per accumulated frame, so a 6-cycle run gives exactly 6.
    ASSERT_EQ(st.sums.size(), 6u);
    for (int k : {2, 4, 6}) {
        QFile file(st.dir().filePath(QString::fromStdString(BackupFileName("BCK", k, "DAT"))));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        CKavroSpectrum read;
        read.ReadFromFile(file.readAll().toStdString(), st.setup.values().fileStructure);
        EXPECT_EQ(read.scanCount, k);
        EXPECT_NEAR(read.channelTime, 0.512 / 1024 * k, 1e-9);
        EXPECT_EQ(read.counts, st.sums[static_cast<std::size_t>(k - 1)]) << k;
    }
    EXPECT_EQ(st.window->runControl().lastBackupName(), "BCK6  .DAT");
    EXPECT_EQ(st.window->runControl().cyclesAtLastBackup(), 6u);

    // A resumed acquisition continues the series; a new start clears old ones when asked to.
    st.setup.values().clean_back_anytime = 1;
    // keep.DAT is not a backup name, so the clearing must leave it alone. The 2 extra cycles on
    // top of 6 bring the count to 8, hence BCK8.
    touch(st.dir(), "keep.DAT");
    st.acquire(2);
    EXPECT_TRUE(pumpUntil([&] {
        return filesIn(st.dir()) == std::set<std::string>{"BCK8  .DAT", "keep.DAT"};
    }));
}

// With backup_step 1, all 5 cycles try to write into a folder that does not exist. The failure is
// reported once, and back_enable is turned off both in the live settings and in the profile store.
// The spectrum still reaches 5 scans.
TEST(Backup, AMissingDirectorySaysSoOnceAndSwitchesBackupsOffWhileTheRunGoesOn) {
    Station st;
    st.setup.values().backup_dir = st.backups.path().toStdString() + "/gone";
    st.setup.values().backup_step = 1;
    st.prompter.expect(BackupPart::kBackupFailed);
    st.acquire(5);
    ASSERT_TRUE(pumpUntil([&] { return st.prompter.done(); }));
    EXPECT_EQ(st.setup.values().back_enable, 0);
    EXPECT_EQ(st.store.readInt("back_enable", -1), 0) << "saved as off";
    EXPECT_EQ(st.window->state().spectrum().scanCount, 5) << "no frame was lost";
    // Gives any later backup attempt 300 ms to show a message, with the scripted prompter
    // expecting nothing more.
    pumpUntil([] { return false; }, 300);  // the later failures stay silent
}

#if defined(__unix__)
// A backup cut short (here by the file size limit, as a full disk would) leaves the earlier
// backup of that name as it was, says so once, and loses no frame.
TEST(Backup, AFullDiskKeepsThePreviousBackupWhole) {
    // The first run writes BCK2, and its bytes are kept to check later that the failed rewrite
    // leaves them untouched.
    Station st;
    st.acquire(2);
    const std::set<std::string> names{"BCK2  .DAT"};
    ASSERT_TRUE(pumpUntil([&] { return filesIn(st.dir()) == names; }));
    QFile first(st.dir().filePath("BCK2  .DAT"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();

    st.window->state().cleared(6);  // the next run writes the same names again
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process. The limit applies to the whole process, so it is restored straight after the pump
    // and before the ASSERT, so that a failed assertion cannot leave it in place.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    st.prompter.expect(BackupPart::kBackupFailed);
    // The failure of this run's first backup is reported once and switches backups off, so the run
    // still completes all 4 cycles and BCK4 never appears.
    st.acquire(4);
    const bool told = pumpUntil([&] { return st.prompter.done(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(told);
    EXPECT_EQ(st.window->state().spectrum().scanCount, 4);
    EXPECT_EQ(st.setup.values().back_enable, 0);
    pumpUntil([] { return false; }, 300);
    // The folder must hold only the earlier BCK2, with no temporary or partial file, and its bytes
    // must be unchanged.
    EXPECT_EQ(filesIn(st.dir()), names) << "no part of a file under a backup name";
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), before);
}
#endif

// The question names the current backup directory. Answering No leaves both files. Answering Yes
// removes only the name that matches a backup and keeps other.DAT.
TEST(Backup, EraseAllAsksFirstAndTellsWhyABlankPrefixErasesNothing) {
    Station st;
    touch(st.dir(), "BCK2  .DAT");
    touch(st.dir(), "other.DAT");
    const std::string question =
        "This will delete all the backup files in your current backup directory, namely :\n" +
        st.backups.path().toStdString() + "\nAre you sure ?";
    st.prompter.expect(question, PromptAnswer::No);
    st.window->OnCommand(cmd::kEraseBackups);
    EXPECT_EQ(filesIn(st.dir()).size(), 2u);
    st.prompter.expect(question, PromptAnswer::Yes);
    st.window->OnCommand(cmd::kEraseBackups);
    EXPECT_EQ(filesIn(st.dir()), std::set<std::string>{"other.DAT"});

    st.setup.values().backup_extension = "";
    // With backup_extension emptied, a Yes is followed by the blank-prefix message and nothing is
    // deleted.
    st.prompter.expect(question, PromptAnswer::Yes).expect(BackupPart::kBlankPrefix);
    st.window->OnCommand(cmd::kEraseBackups);
    EXPECT_EQ(filesIn(st.dir()), std::set<std::string>{"other.DAT"});
}
