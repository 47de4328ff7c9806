/*
 * Tests the spectrum window's file commands: load, save, save-as, overwrite, raw load and save,
 * zone save, new spectrum, measurement information, and the default and command-line files read at
 * start-up. The fixture builds a CSpectrumwnd late, on a profile store held in memory, with a
 * scripted prompter, fake file dialogs and a fake view; files are written to a temporary folder.
 * Each test scripts dialog answers and prompt replies, sends commands, and checks the window
 * state, view texts, recorded dialogs and file bytes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#if defined(__unix__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "window/spectrum/file_commands.h"
#include "window/spectrum/measurement_information.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

namespace {

// QCoreApplication keeps references to argc and argv for its whole life, so they are kept at
// namespace scope rather than on the stack.
int argc = 1;
char arg0[] = "window_filecommands_test";
char* argv[] = {arg0, nullptr};
void app() {
    // Only one QCoreApplication may exist, so each fixture creates one only if none is there yet.
    if (!QCoreApplication::instance()) {
        new QCoreApplication(argc, argv);  // shared by the binary's tests
    }
}

// A spectrum file as the station writes it with the failsafe structure: 12 header lines.
std::string stationFile(int dataLines, std::uint32_t firstCount = 10) {
    // Twelve header lines with CRLF endings, two of them free remarks, then one count per line. A
    // power of 0 is what the summary shows as N/A.
    std::string text =
        "Sample : quartz crystal\r\n"
        "Scan number: 120\r\n"
        "first remark\r\n"
        "Wavelength: 514.5\r\n"
        "Polarization :  VH\r\n"
        "Power: 0\r\n"
        "Mirror sp. : 6.5\r\n"
        "Ch. duration : 0.002\r\n"
        "Scan amplitude : 30\r\n"
        "second remark\r\n"
        "\r\n"
        "\r\n";
    // Counts rise by one per line, so with 256 lines and firstCount 10 the last channel holds 265.
    for (int i = 0; i < dataLines; ++i) {
        text += std::to_string(firstCount + i) + "\r\n";
    }
    return text;
}

// Binary mode keeps the CRLF endings, so whole files can be compared byte for byte.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorting makes listings comparable whatever order the folder is walked in.
    std::sort(names.begin(), names.end());
    return names;
}

class FileCommandsTest : public ::testing::Test {
protected:
    // Failsafe defaults, with splash and summary off, so no extra box or view appears unless a
    // test turns the summary back on.
    FileCommandsTest() {
        app();
        setup.SetFailsafeDefaults();
        setup.values().show_splashscreen = 0;
        setup.values().show_summary = 0;
    }

    // The window is made late so that a test can place a default file or a command-line file.
    CSpectrumwnd& window(WindowContext context = {}) {
        // By default the executable folder is a "bin" subfolder that only the default-file test
        // creates, so other windows start without a default file.
        if (context.executableDirectory.empty()) {
            context.executableDirectory = exeDir();
        }
        // Replacing w destroys any earlier window before the new one is used.
        w = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, context);
        w->OnInitDialog();
        // Posted events run only here, so work the window queues during OnInitDialog, such as the
        // command-line load, has happened before a test looks.
        QCoreApplication::sendPostedEvents();
        return *w;
    }

    std::string path(const std::string& name) const {
        return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    std::string exeDir() const { return path("bin"); }

    std::string placeStationFile(const std::string& name, int dataLines = 256) {
        writeAll(path(name), stationFile(dataLines));
        return path(name);
    }

    void load(const std::string& file) {
        // The answer is queued first, because the Load control opens the file dialog and takes the
        // queued path.
        dialogs.answer(file);
        w->OnCommand(ctl::kLoad);
    }

    // store is declared before setup because setup is built on it, and w is declared last so the
    // window is destroyed before the prompter, dialogs and view it was given.
    QTemporaryDir dir;
    MemoryProfileStore store;
    CRegistersetup setup{store, ProgramDirectories{}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> w;
};

// Every file command is handled. Zone save needs markers, and the commands that replace or write
// the whole spectrum are off during an acquisition.
TEST_F(FileCommandsTest, EveryFileCommandIsHandledAndFollowsTheMenuRules) {
    CSpectrumwnd& win = window();
    for (int id : {cmd::kLoadSpectrum, ctl::kLoad, cmd::kSaveAs, ctl::kSave, cmd::kSaveOverwrite,
                   cmd::kLoadRaw, cmd::kSaveRaw, cmd::kSaveZone, cmd::kNewSpectrum, ctl::kDelete,
                   cmd::kMeasurementInformation, ctl::kInformation}) {
        EXPECT_TRUE(win.hasCommand(id)) << id;
    }
    EXPECT_TRUE(win.menuState(cmd::kLoadSpectrum).enabled);
    EXPECT_FALSE(win.menuState(cmd::kSaveZone).enabled);  // no markers placed
    win.state().runStarted(RunKind::Acquisition);
    for (int id : {cmd::kLoadSpectrum, cmd::kSaveAs, cmd::kSaveOverwrite, cmd::kNewSpectrum,
                   cmd::kLoadRaw, cmd::kSaveRaw, cmd::kMeasurementInformation}) {
        EXPECT_FALSE(win.menuState(id).enabled) << id;
    }
}

// A full round trip: load the station file, edit the measurement information, save to a second
// file, then load that file again over a blank spectrum. The header slot keeps only 30 characters
// of the sample name.
TEST_F(FileCommandsTest, StationFileEditedSavedUnderAnotherNameAndLoadedBack) {
    setup.values().show_summary = 1;
    CSpectrumwnd& win = window();
    const std::string original = placeStationFile("station.DAT");
    load(original);

    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].kind, "open");
    EXPECT_EQ(dialogs.opened[0].title, "Load data from KAVRO format");
    EXPECT_EQ(dialogs.opened[0].filter, "Spectrum files (*.DAT)|*.DAT|All files (*.*)|*.*||");
    EXPECT_EQ(dialogs.opened[0].defaultExtension, "DAT");

    EXPECT_EQ(win.state().fileName(), "station.DAT");
    EXPECT_EQ(win.state().filePath(), original);
    EXPECT_FALSE(win.state().modified());
    EXPECT_EQ(win.state().spectrum().channels, 256);
    EXPECT_EQ(win.state().displayedChannels(), 256);
    EXPECT_EQ(win.state().spectrum().counts[255], 265u);
    EXPECT_EQ(win.state().spectrum().sampleName, "quartz crystal");
    EXPECT_EQ(win.state().spectrum().polarization, "VH");
    EXPECT_DOUBLE_EQ(win.state().spectrum().scanAmplitude, 30);
    EXPECT_EQ(win.state().spectrum().extraComment1(), "first remark");
    EXPECT_EQ(view.title, "Spectrum window - station.DAT ");
    EXPECT_EQ(view.controlText(ctl::kChannelsLabel), "Channels : 256");
    EXPECT_EQ(view.controlText(ctl::kAcquisition), "Start acquisition");
    EXPECT_EQ(win.state().fileTime(),
              QFileInfo(QString::fromStdString(original)).lastModified().toSecsSinceEpoch());

    ASSERT_EQ(view.informationShown.size(), 1u);
    const SpectrumInformation& summary = view.informationShown[0];
    // The file gives a power of 0, which the summary shows as N/A.
    EXPECT_EQ(summary.text(info_ctl::kBeamPower), "Beam power : N/A");
    EXPECT_EQ(summary.text(info_ctl::kScans), "Acquisition scans : 120");
    EXPECT_EQ(summary.text(info_ctl::kFileTime),
              "File was last modified on " + formatFileTime(win.state().fileTime()));

    // A 40-character name is kept whole in memory and cut to 30 only by the save and reload.
    const std::string name40(40, 'n');
    view.onEditInformation = [&](MeasurementInformationEdit& edit) {
        edit.field(info_ctl::kEditSampleName) = name40;
        edit.field(info_ctl::kEditMirrorSpacing) = "7.25";
        edit.field(info_ctl::kBeamPower) = "2.5";
        edit.field(info_ctl::kExtraComment2) = "edited remark";
        return edit.Accept();
    };
    win.OnCommand(cmd::kMeasurementInformation);
    EXPECT_TRUE(win.state().modified());
    EXPECT_EQ(win.state().spectrum().sampleName, name40);  // stored whole
    EXPECT_EQ(view.controlText(ctl::kChannelsLabel), "Channels :   256");

    const std::string copy = path("copy.DAT");
    dialogs.answer(copy);
    // With a file already loaded, this control still opens a save dialog and then takes the new
    // name and path.
    win.OnCommand(ctl::kSave);
    EXPECT_EQ(dialogs.opened.back().kind, "save");
    EXPECT_EQ(dialogs.opened.back().title, "Save data to KAVRO file format");
    EXPECT_FALSE(win.state().modified());
    EXPECT_EQ(win.state().fileName(), "copy.DAT");
    EXPECT_EQ(win.state().filePath(), copy);
    EXPECT_EQ(readAll(original), stationFile(256));  // the original is untouched
    EXPECT_NE(readAll(copy).find("Power: 2.5\r\nMirror sp. : 7.25\r\n"), std::string::npos);

    editSpectrum(win.state(), [](CKavroSpectrum& s) {
        // The spectrum is reset so that every value checked after the reload must come from the
        // copy.
        s = CKavroSpectrum{};
        s.SetChannels(1024);
    });
    load(copy);
    EXPECT_EQ(win.state().spectrum().channels, 256);
    EXPECT_EQ(win.state().spectrum().sampleName, name40.substr(0, 30));  // what a header slot keeps
    EXPECT_DOUBLE_EQ(win.state().spectrum().mirrorSpacing, 7.25);
    EXPECT_DOUBLE_EQ(win.state().spectrum().beamPower, 2.5);
    EXPECT_EQ(win.state().spectrum().extraComment1(), "first remark");
    EXPECT_EQ(win.state().spectrum().extraComment2(), "edited remark");
    EXPECT_EQ(win.state().spectrum().counts[0], 10u);
    EXPECT_TRUE(prompter.done());
}

// Each question comes before any file dialog, with No as its default, and each refusal ends the
// command at that point.
TEST_F(FileCommandsTest, LoadQuestionsComeInOrderWithTheirExactTexts) {
    CSpectrumwnd& win = window();
    const std::string file = placeStationFile("a.DAT");

    // Modified: No to the discard question ends the command before any dialog.
    win.state().markModified();
    prompter.expect(FileCommands::kDiscard, PromptAnswer::No);
    load(file);
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Question);
    EXPECT_EQ(prompter.lastDefault(), PromptDefault::Negative);  // Enter keeps the spectrum
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_TRUE(win.state().fileName().empty());
    // The path queued by load was never used; clearing it keeps it from answering a later dialog.
    dialogs.paths.clear();

    // Calibrated, No: the loaded spectrum keeps the calibrated amplitude.
    win.state().saved();
    win.state().calibrationApplied(41.5);
    // Answering No still loads the file, but the calibrated amplitude 41.5 replaces the file's 30.
    prompter.expect(FileCommands::kDiscardCalibration, PromptAnswer::No);
    load(file);
    EXPECT_EQ(prompter.lastButtons(), PromptButtons::YesNo);
    EXPECT_EQ(prompter.lastDefault(), PromptDefault::Negative);
    EXPECT_TRUE(win.state().calibrated());
    EXPECT_DOUBLE_EQ(win.state().spectrum().scanAmplitude, 41.5);
    EXPECT_EQ(win.state().spectrum().sampleName, "quartz crystal");

    // Calibrated, Yes, then Cancel: the spectrum stays, the calibration is gone.
    editSpectrum(win.state(), [](CKavroSpectrum& s) { s.sampleName = "kept"; });
    // A Yes drops the calibration at once, even though the cancelled dialog then loads nothing.
    prompter.expect(FileCommands::kDiscardCalibration, PromptAnswer::Yes);
    win.OnCommand(cmd::kLoadSpectrum);  // no answer scripted: the dialog is cancelled
    EXPECT_FALSE(win.state().calibrated());
    EXPECT_EQ(win.state().spectrum().sampleName, "kept");

    // Raw load while modified has its own question; No ends it.
    win.state().markModified();
    prompter.expect(FileCommands::kDiscardBeforeRaw, PromptAnswer::No);
    const auto dialogsBefore = dialogs.opened.size();
    win.OnCommand(cmd::kLoadRaw);
    EXPECT_EQ(dialogs.opened.size(), dialogsBefore);
    EXPECT_EQ(prompter.lastDefault(), PromptDefault::Negative);

    // Delete while modified: No keeps everything.
    prompter.expect(FileCommands::kDiscard, PromptAnswer::No);
    win.OnCommand(ctl::kDelete);
    EXPECT_EQ(prompter.lastDefault(), PromptDefault::Negative);
    EXPECT_EQ(win.state().spectrum().sampleName, "kept");
    EXPECT_TRUE(win.state().modified());
    EXPECT_TRUE(prompter.done());
}

// Loading a spectrum with fewer channels than a marker's position resets both markers and closes
// the fit windows once; a load that keeps the markers inside leaves them and the fit windows
// alone.
TEST_F(FileCommandsTest, LoadWithFewerChannelsResetsMarkersAndClosesTheFitWindows) {
    CSpectrumwnd& win = window();
    int fitCloses = 0;
    // Counts how many times the markers are reset, which is when the fit windows close.
    win.plot().onMarkersReset([&] { ++fitCloses; });
    view.setControlChecked(ctl::kMark1, true);
    view.setControlChecked(ctl::kMark2, true);
    win.OnCommand(ctl::kMark1);
    // Sweeps clicks across the plot width until the marker lands on the wanted channel, and fails
    // if no x position reaches it.
    auto placeMarker = [&](int marker, std::uint16_t channel) {
        for (int x = 0; x < win.plot().width(); ++x) {
            win.plot().click(marker, x, 100);
            const OperatingFlags f = win.flags();
            if ((marker == 0 ? f.marker1Channel : f.marker2Channel) == channel) {
                return;
            }
        }
        FAIL() << "no click reaches channel " << channel;
    };
    placeMarker(0, 600);
    placeMarker(1, 400);

    // Zone save with markers at 600 and 400: channels 400 ... 600.
    const std::string zone = path("zone.txt");
    dialogs.answer(zone);
    win.OnCommand(cmd::kSaveZone);
    EXPECT_EQ(dialogs.opened.back().title, "Save data region to file");
    EXPECT_EQ(dialogs.opened.back().filter,
              "Raw spectrum data (*.txt)|*.TXT|All files (*.*)|*.*||");
    EXPECT_EQ(dialogs.opened.back().defaultExtension, "txt");
    const std::string zoneBytes = readAll(zone);
    // Channels 400 to 600 inclusive give 600 - 400 + 1 = 201 lines, each ending in a newline.
    EXPECT_EQ(std::count(zoneBytes.begin(), zoneBytes.end(), '\n'), 201);
    EXPECT_EQ(zoneBytes.substr(0, zoneBytes.find('\r')), "-5.4741 0");  // (400 - 512) * 50/1023

    // A load that keeps the markers inside the spectrum leaves them alone.
    load(placeStationFile("big.DAT", 1024));
    EXPECT_EQ(win.flags().marker1Channel, 600);
    EXPECT_EQ(fitCloses, 0);

    placeMarker(0, 700);
    // Both markers (700 and 400) lie outside 256 channels; both go to channel 128, half of 256,
    // and are hidden and unchecked.
    load(placeStationFile("small.DAT", 256));
    const OperatingFlags f = win.flags();
    EXPECT_EQ(f.marker1Channel, 128);
    EXPECT_EQ(f.marker2Channel, 128);
    EXPECT_FALSE(f.marker1Shown);
    EXPECT_FALSE(f.marker2Shown);
    EXPECT_FALSE(view.controlChecked(ctl::kMark1));
    EXPECT_FALSE(view.controlChecked(ctl::kMark2));
    EXPECT_EQ(fitCloses, 1);
}

// Overwrite needs a real path: it writes nothing right after start-up or after a new spectrum. New
// spectrum zeroes the counts, channel time and scan count but keeps the channel count, sample name
// and calibrated amplitude.
TEST_F(FileCommandsTest, DeleteKeepsAmplitudeAndCalibrationAndOverwriteNeedsAPath) {
    CSpectrumwnd& win = window();
    const auto before = filesIn(dir.path().toStdString());

    // Right after start there is no path: nothing written, nothing said.
    win.state().markModified();
    win.OnCommand(cmd::kSaveOverwrite);
    EXPECT_TRUE(win.state().modified());

    win.state().calibrationApplied(33.3);
    editSpectrum(win.state(), [](CKavroSpectrum& s) {
        s.counts.assign(1024, 7);
        s.channelTime = 0.5;
        s.scanCount = 9;
        s.sampleName = "stays";
    });
    // The new spectrum takes its mirror spacing from the setup's last value, 4.5.
    setup.values().last_mirror_spacing = 4.5;
    view.setProgress(40);
    prompter.expect(FileCommands::kDiscard, PromptAnswer::Yes);
    win.OnCommand(cmd::kNewSpectrum);

    EXPECT_FALSE(win.state().modified());
    EXPECT_TRUE(win.state().calibrated());
    EXPECT_DOUBLE_EQ(win.state().spectrum().scanAmplitude, 33.3);
    EXPECT_EQ(win.state().spectrum().sampleName, "stays");
    EXPECT_EQ(win.state().spectrum().channels, 1024);
    EXPECT_EQ(
        std::count(win.state().spectrum().counts.begin(), win.state().spectrum().counts.end(), 0u),
        1024);
    EXPECT_EQ(win.state().spectrum().channelTime, 0);
    EXPECT_EQ(win.state().spectrum().scanCount, 0);
    EXPECT_DOUBLE_EQ(win.state().spectrum().mirrorSpacing, 4.5);
    // "<NONAME>" becomes both the name and the path.
    EXPECT_EQ(win.state().fileName(), "<NONAME>");
    EXPECT_EQ(win.state().filePath(), "<NONAME>");
    EXPECT_EQ(view.title, "Spectrum window");
    EXPECT_EQ(view.progress, 0);

    // After Delete the path is "<NONAME>": still nothing written.
    win.state().markModified();
    win.OnCommand(cmd::kSaveOverwrite);
    EXPECT_TRUE(win.state().modified());
    EXPECT_EQ(filesIn(dir.path().toStdString()), before);
    // The placeholder path must not become a real file in the current folder.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("<NONAME>")));
    EXPECT_TRUE(prompter.done());
}

// A missing file and a folder both fail to load. The Yes to the calibration question does not take
// effect when the read fails: name, path, time, calibration and counts stay as set at the start of
// each pass.
TEST_F(FileCommandsTest, MissingOrUnreadableFileIsToldAndChangesNothing) {
    CSpectrumwnd& win = window();
    QDir(dir.path()).mkdir("folder.DAT");
    for (const std::string& bad : {path("missing.DAT"), path("folder.DAT")}) {
        SCOPED_TRACE(bad);
        // Resets the state on each pass with a known name, path and file time (77), so the checks
        // below can tell whether anything was replaced.
        win.state().fileLoaded(win.state().spectrum(), {"before.DAT", "/somewhere/before.DAT"}, 77,
                               SpectrumSource::File);
        win.state().calibrationApplied(12);
        const std::vector<std::uint32_t> counts = win.state().spectrum().counts;
        prompter.expect(FileCommands::kDiscardCalibration, PromptAnswer::Yes);
        prompter.expect(std::string("Cannot read the file\n") + bad + "\n" +
                        (bad == path("missing.DAT") ? "No such file or directory"
                                                    : "It is a folder, not a file.") +
                        "\nThe spectrum has not been changed.");
        load(bad);
        EXPECT_EQ(prompter.lastIcon(), PromptIcon::Exclamation);
        EXPECT_EQ(win.state().fileName(), "before.DAT");
        EXPECT_EQ(win.state().filePath(), "/somewhere/before.DAT");
        EXPECT_TRUE(win.state().calibrated());
        EXPECT_EQ(win.state().fileTime(), 77);
        EXPECT_DOUBLE_EQ(win.state().spectrum().scanAmplitude, 12);
        EXPECT_EQ(win.state().spectrum().counts, counts);
    }
    EXPECT_TRUE(prompter.done());
}

// Raw load asks no calibration question here; the only box is the refusal of a file whose first
// line is not a frequency and a count. A raw file that the window saved itself loads back with
// 1024 channels, and that load clears the calibration.
TEST_F(FileCommandsTest, RawFileTheReaderRefusesIsToldAndChangesNothing) {
    CSpectrumwnd& win = window();
    writeAll(path("words.txt"), "no numbers here\r\n1 2\r\n");
    // The calibration uses the current amplitude, so only the calibrated flag, not the amplitude,
    // can show a change.
    win.state().calibrationApplied(win.state().spectrum().scanAmplitude);
    win.state().saved({"before.DAT", "before.DAT"});
    prompter.expect("The file\n" + path("words.txt") +
                    "\ndoes not hold raw data: its first line is not a frequency and a count."
                    "\nThe spectrum has not been changed.");
    dialogs.answer(path("words.txt"));
    win.OnCommand(cmd::kLoadRaw);
    EXPECT_EQ(dialogs.opened.back().title, "Load data from raw file format");
    EXPECT_TRUE(win.state().calibrated());
    EXPECT_EQ(win.state().fileName(), "before.DAT");
    EXPECT_EQ(win.state().spectrum().channels, 1024);

    // A raw file saved by the window reads back; the calibration goes with the load.
    editSpectrum(win.state(), [](CKavroSpectrum& s) { s.counts.assign(1024, 3); });
    dialogs.answer(path("all.txt"));
    win.OnCommand(cmd::kSaveRaw);
    EXPECT_EQ(dialogs.opened.back().title, "Save data to raw file format");
    editSpectrum(win.state(), [](CKavroSpectrum& s) { s.SetChannels(256); });
    dialogs.answer(path("all.txt"));
    win.OnCommand(cmd::kLoadRaw);
    EXPECT_FALSE(win.state().calibrated());
    EXPECT_EQ(win.state().spectrum().channels, 1024);
    EXPECT_EQ(win.state().displayedChannels(), 1024);
    // The amplitude read back is near 50.049 rather than exactly 50, so the check allows 1e-3.
    EXPECT_NEAR(win.state().spectrum().scanAmplitude, 50.049, 1e-3);
    EXPECT_EQ(win.state().fileName(), "all.txt");
    EXPECT_EQ(view.title, "Spectrum window - all.txt");
    EXPECT_TRUE(prompter.done());
}

#if defined(__unix__)
// A save cut short (here: the file size limit, as a full disk would) keeps the old file.
TEST_F(FileCommandsTest, FailedSaveLeavesTheOldFileIntact) {
    // A save that fails partway keeps the old file and the modified flag, and leaves no extra file
    // in the folder. Save as starts with no proposed name until the spectrum has a file.
    CSpectrumwnd& win = window();
    const std::string target = path("kept.DAT");
    dialogs.answer(target);
    win.OnCommand(cmd::kSaveAs);
    EXPECT_EQ(dialogs.lastProposed, "") << "a spectrum never saved proposes no name";
    const std::string old = readAll(target);
    ASSERT_GT(old.size(), 1000u);
    win.OnCommand(cmd::kSaveAs);  // cancelled
    EXPECT_EQ(dialogs.lastProposed, target) << "Save as starts on the current file";

    editSpectrum(win.state(), [](CKavroSpectrum& s) { s.counts.assign(1024, 123456); });
    win.state().markModified();
    // SIGXFSZ would otherwise end the process when a write crosses the size limit; ignoring it
    // makes the write fail with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 512;
    // The process may write only 512 bytes per file from here on, far less than the old file's
    // size.
    setrlimit(RLIMIT_FSIZE, &small);
    prompter.expect("Cannot write the file\n" + target + "\nOnly 512 of " +
                    std::to_string(old.size() + 1024 * 5) + " bytes could be written." +
                    "\nNothing was saved; a file of that name was left as it was.");
    win.OnCommand(cmd::kSaveOverwrite);
    // The limit is restored right after the command, so nothing later in the test is cut short.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(readAll(target), old);
    EXPECT_TRUE(win.state().modified());
    // Only kept.DAT is in the folder, so the failed save left no partial or temporary file.
    EXPECT_EQ(filesIn(dir.path().toStdString()), std::vector<std::string>{"kept.DAT"});

    // A folder that cannot be written (root writes anyway, so only for other users).
    if (geteuid() != 0) {
        const auto dirPath = std::filesystem::path(dir.path().toStdString());
        // Removing write permission on the folder makes the save fail with "Permission denied".
        std::filesystem::permissions(dirPath, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        prompter.expect("Cannot write the file\n" + target + "\nPermission denied" +
                        "\nNothing was saved; a file of that name was left as it was.");
        win.OnCommand(cmd::kSaveOverwrite);
        // Write permission is given back so the file can be read and the temporary folder removed
        // afterwards.
        std::filesystem::permissions(dirPath, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        EXPECT_EQ(readAll(target), old);
        EXPECT_TRUE(win.state().modified());
    }

    // A folder that does not exist: told, nothing changes.
    const std::string nowhere = path("no/such/folder/x.DAT");
    prompter.expect("Cannot write the file\n" + nowhere + "\nNo such file or directory" +
                    "\nNothing was saved; a file of that name was left as it was.");
    dialogs.answer(nowhere);
    win.OnCommand(cmd::kSaveAs);
    // A failed save as keeps the earlier path.
    EXPECT_EQ(win.state().filePath(), target);
    EXPECT_TRUE(win.state().modified());
    EXPECT_TRUE(prompter.done());
}
#endif

// At start-up the window reads default.DAT from the executable folder and then replaces it with
// the command-line file. No summary is shown for either, even with the summary switched on.
TEST_F(FileCommandsTest, DefaultFileNextToTheProgramAndTheCommandLineFile) {
    QDir(dir.path()).mkdir("bin");
    writeAll(QDir(QString::fromStdString(exeDir())).filePath("default.DAT").toStdString(),
             stationFile(512));
    setup.values().show_summary = 1;
    WindowContext context;
    context.commandLineFile = placeStationFile("given.DAT", 256);
    CSpectrumwnd& win = window(context);

    // The default file made the initial spectrum before the command-line file replaced it.
    EXPECT_EQ(win.state().spectrum().channels, 256);
    EXPECT_EQ(win.state().fileName(), "given.DAT");
    EXPECT_EQ(win.state().filePath(), context.commandLineFile);
    EXPECT_TRUE(view.informationShown.empty());
    EXPECT_EQ(view.title, "Spectrum window - given.DAT ");

    // A second window with no command-line file keeps the 512-channel default spectrum without a
    // file name, and OpenCommandLineFile then returns -1.
    CSpectrumwnd& plain = window();
    EXPECT_EQ(plain.state().spectrum().channels, 512);
    EXPECT_EQ(plain.state().displayedChannels(), 512);
    EXPECT_EQ(plain.state().spectrum().sampleName, "quartz crystal");
    EXPECT_TRUE(plain.state().fileName().empty());
    EXPECT_EQ(view.controlText(ctl::kChannelsLabel), "Channels : 512");
    EXPECT_EQ(plain.fileCommands().OpenCommandLineFile(), -1);
}

// The command-line load is posted during OnInitDialog. Marking the spectrum modified before the
// posted events run stops it, so the 1024-channel start-up spectrum stays.
TEST_F(FileCommandsTest, CommandLineFileWaitsForAnUnmodifiedIdleWindow) {
    WindowContext context;
    context.commandLineFile = placeStationFile("given.DAT", 256);
    context.executableDirectory = exeDir();
    w = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, context);
    w->OnInitDialog();
    w->state().markModified();  // as a question at start-up would leave it
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(w->state().fileName().empty());
    EXPECT_EQ(w->state().spectrum().channels, 1024);
}

}  // namespace
