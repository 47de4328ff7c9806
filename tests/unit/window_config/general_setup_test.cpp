#include <gtest/gtest.h>

#include <filesystem>

#include "config_test_support.h"
#include "fake_file_dialogs.h"
#include "platform/messages.h"
#include "scripted_prompter.h"
#include "window/setup/general_setup.h"

namespace {

// The dialog is declared last because members are built in declaration order, and it takes
// references to settings.setup, prompter, choosers and windows, which must already exist.
class GeneralSetup : public ::testing::Test {
protected:
    // Re-running OnInitDialog starts a fresh edit from stored values; a default DetectedPorts
    // means no ports were found.
    void open(const DetectedPorts& ports = {}) { dialog.OnInitDialog(ports); }
    // The live Settings that a successful OK updates; tests copy it beforehand to prove a refused
    // OK changed nothing.
    Settings& values() { return settings.setup.values(); }
    CGeneral_setup::Fields& fields() { return dialog.fields(); }

    StoredSettings settings;
    ScriptedPrompter prompter;
    FakeFileDialogs choosers;
    RecordingSink windows;
    CGeneral_setup dialog{settings.setup, prompter, choosers, windows};
};

// A missing backup directory refuses the whole OK, so the splash edit made alongside it is not
// kept either.
TEST_F(GeneralSetup, MissingBackupDirectoryAtOkShowsTheMessageAndStoresNothing) {
    open();
    fields().backupActive = true;
    fields().backupDirectory = "/nonexistent/kavro/backup";
    fields().splash = false;
    const Settings before = values();
    // The scripted prompter fails the test unless the next prompt shows exactly this message.
    prompter.expect(CGeneral_setup::kMissingBackupDirectory);
    EXPECT_FALSE(dialog.OnOK());
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Exclamation);
    EXPECT_EQ(values(), before);
    EXPECT_TRUE(settings.store.writeLog.empty());
    EXPECT_TRUE(windows.ids.empty());
}

TEST_F(GeneralSetup, ExistingBackupDirectoryIsAcceptedAndStored) {
    // A real directory is needed because the dialog checks existence on the filesystem.
    const auto dir = std::filesystem::temp_directory_path() / "kavro-general-setup-backup";
    std::filesystem::create_directories(dir);
    open();
    fields().backupActive = true;
    fields().backupDirectory = dir.string();
    EXPECT_TRUE(dialog.OnOK());
    // The active backup checkbox is stored as the integer 1.
    EXPECT_EQ(settings.store.readInt("back_enable", -1), 1);
    EXPECT_EQ(settings.store.readString("backup_dir", ""), dir.string());
    // Moves the working directory to the temp folder, out of dir, before dir is removed.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
}

TEST_F(GeneralSetup, ABlankBackupPrefixIsRefusedAndNothingStored) {
    // Both the empty and the whitespace-only prefix count as blank; reopening each round restarts
    // from stored values.
    for (const char* prefix : {"", "   "}) {
        open();
        fields().backupPrefix = prefix;
        const Settings before = values();
        prompter.expect(CGeneral_setup::kBlankBackupPrefix);
        EXPECT_FALSE(dialog.OnOK());
        // failedControl names the control the refused OK points back to.
        EXPECT_EQ(dialog.failedControl(), CGeneral_setup::kBackupPrefix);
        EXPECT_EQ(values(), before);
        EXPECT_TRUE(settings.store.writeLog.empty());
    }
}

// Three rounds: a changed delay announces only its own message, a changed wavelength only its own,
// and an OK with no edits announces nothing.
TEST_F(GeneralSetup, OnlyTheChangedValueIsAnnounced) {
    open();
    fields().shutterDelay = 3;
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(windows.ids, std::vector<std::uint32_t>{msg::WM_SHUTTER_DELAY_CHANGED});
    EXPECT_EQ(settings.store.readInt("shutterDelay", -1), 3);

    windows.ids.clear();
    open();
    fields().wavelength = "514.5";
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(windows.ids, std::vector<std::uint32_t>{msg::WM_WAVELENGTH_CHANGED});
    // The wavelength is stored as text with six decimals, so "514.5" becomes "514.500000".
    EXPECT_EQ(settings.store.readString("laser_wavelength", ""), "514.500000");

    windows.ids.clear();
    open();
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_TRUE(windows.ids.empty());
}

TEST_F(GeneralSetup, ResetLeavesTheFailsafeValuesAndNoCrashGuard) {
    values().com_port = "COM3:";
    values().laser_wavelength = 632.8;
    values().fileStructure.defaultExt = "TXT";
    settings.setup.SaveAll();
    // Writes two keys that are not part of the settings, so the test can show that reset deletes
    // them.
    settings.store.writeInt("closed_ok", -1);
    settings.store.writeString("client_IP_list", "10.0.0.1\n\n\n\n");
    open();

    // Reset first asks; answering Ok proceeds and is followed by a done message with the
    // information icon.
    prompter.expect(CGeneral_setup::kResetQuestion, PromptAnswer::Ok)
        .expect(CGeneral_setup::kResetDone);
    EXPECT_TRUE(dialog.OnReset());
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Information);

    // A freshly built StoredSettings holds the failsafe reference, both as values and as store
    // entries.
    StoredSettings fresh;
    EXPECT_EQ(values(), fresh.setup.values());
    EXPECT_EQ(settings.store.values.count("closed_ok"), 0u);
    EXPECT_EQ(settings.store.values.count("client_IP_list"), 0u);
    // An equal entry count plus a matching text for every fresh key means no extra key survives.
    EXPECT_EQ(settings.store.values.size(), fresh.store.values.size());
    for (const auto& [key, value] : fresh.store.values) {
        // Integer entries are compared through their decimal text, since readString returns that
        // for them.
        EXPECT_EQ(settings.store.readString(key, "?"),
                  value.isInt ? std::to_string(value.number) : value.text)
            << key;
    }
    // The gathering keeps its own wavelength; it hears of the one the reset brought back.
    EXPECT_EQ(windows.ids, std::vector<std::uint32_t>{msg::WM_WAVELENGTH_CHANGED});
}

TEST_F(GeneralSetup, ResetAnsweredCancelChangesNothing) {
    open();
    prompter.expect(CGeneral_setup::kResetQuestion, PromptAnswer::Cancel);
    EXPECT_FALSE(dialog.OnReset());
    // The reset question defaults to the negative button, so a plain Enter does not reset.
    EXPECT_EQ(prompter.lastDefault(), PromptDefault::Negative);
    EXPECT_TRUE(settings.store.writeLog.empty());
}

// A stored 0 opens with the splash box unchecked, and OK writes 0 back to both the store and the
// live values.
TEST_F(GeneralSetup, SplashScreenOffRoundTrips) {
    settings.store.writeInt("show_splashscreen", 0);
    open();  // re-reads the store
    EXPECT_FALSE(fields().splash);
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(settings.store.readInt("show_splashscreen", -1), 0);
    EXPECT_EQ(values().show_splashscreen, 0);
}

// Opening discards in-memory values that were never stored; "DAT" is the stored extension.
TEST_F(GeneralSetup, OpeningReturnsUnstoredChangesToTheStoredValues) {
    values().fileStructure.defaultExt = "TMP";  // a file structure applied with OK only
    open();
    EXPECT_EQ(values().fileStructure.defaultExt, "DAT");
}

// With COM names, enumerated and registry names are merged: the registry gets the colon added,
// duplicates collapse, LPT1:, COM100 and COM123: are left out, and the order is numeric, so COM10:
// follows COM4:.
TEST_F(GeneralSetup, ComNamesAreListedWithTheirColonInPortOrder) {
    DetectedPorts ports;
    ports.comNames = true;
    ports.enumerated = {"COM1:", "COM10:", "LPT1:", "COM3:", "COM123:"};
    ports.registry = {"COM4", "COM3", "COM1", "COM100"};
    EXPECT_EQ(CGeneral_setup::ListSerialPorts(ports),
              (std::vector<std::string>{"COM1:", "COM3:", "COM4:", "COM10:"}));

    // Names are matched whole, so COM1 is not taken to be already present inside COM10:.
    ports.enumerated = {"COM10:"};
    ports.registry = {"COM1"};  // a port of its own although COM10: contains its name
    EXPECT_EQ(CGeneral_setup::ListSerialPorts(ports),
              (std::vector<std::string>{"COM1:", "COM10:"}));
}

// Device paths sort with their numbers read as numbers (ttyS2 before ttyS10, ttyUSB0 last), and
// the count text reports all four.
TEST_F(GeneralSetup, DevicePathsAreSortedAndCounted) {
    DetectedPorts ports;
    ports.devicePaths = {"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2", "/dev/ttyS0"};
    open(ports);
    EXPECT_EQ(fields().ports, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10",
                                                        "/dev/ttyUSB0"}));
    EXPECT_EQ(fields().portCountText,
              "Kavro has detectected that you have 4 serial ports installed. Please select the "
              "one the interferometer is connected to");
}

// A stored port that is not in the COM list selects nothing, and OK then stores an empty port.
TEST_F(GeneralSetup, PortThatIsNotListed) {
    DetectedPorts com;
    com.comNames = true;
    com.enumerated = {"COM1:", "COM3:"};
    values().com_port = "COM2:";
    settings.setup.SaveAll();
    open(com);
    EXPECT_EQ(fields().port, "");  // nothing selected
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(settings.store.readString("com_port", "?"), "");

    // Elsewhere a path that is not listed (a pty, an adapter plugged in later) can be typed.
    DetectedPorts paths;
    paths.devicePaths = {"/dev/ttyS0"};
    open(paths);
    // With device paths the port box accepts typed text, so an unlisted path is stored and shown
    // again on the next open.
    EXPECT_TRUE(fields().portTyped);
    fields().port = "/dev/pts/7";
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(settings.store.readString("com_port", "?"), "/dev/pts/7");
    open(paths);
    EXPECT_EQ(fields().port, "/dev/pts/7");
}

TEST_F(GeneralSetup, DirectoryChoosersShowTheirTitlesAndTexts) {
    open();
    EXPECT_EQ(fields().dataDirectoryText, "Currend default data directory: /tmp/kavro-base");
    EXPECT_EQ(fields().backupDirectoryText, "Current backup directory: /tmp/kavro-base/backup");
    // Queued answers are used in order: the first goes to the data chooser, the second to the
    // backup chooser.
    choosers.answer(std::string("/data/runs"));
    choosers.answer(std::string("/data/backups"));
    dialog.OnChooseDataDirectory();
    dialog.OnChooseBackupDirectory();
    ASSERT_EQ(choosers.opened.size(), 2u);
    EXPECT_EQ(choosers.opened[0].title, CGeneral_setup::kDataDirectoryTitle);
    EXPECT_EQ(choosers.opened[1].title, CGeneral_setup::kBackupDirectoryTitle);
    EXPECT_EQ(fields().dataDirectoryText, "Current default data directory: /data/runs");
    EXPECT_EQ(fields().backupDirectoryText, "Current backup directory: /data/backups");
    // The chooser texts update at once, but the stored directory waits for OK.
    EXPECT_EQ(values().data_directory, "/tmp/kavro-base");  // nothing stored before OK
}

// Each case breaks one range rule; every one must refuse OK and name its control.
TEST_F(GeneralSetup, FieldRulesKeepTheDialogOpen) {
    struct Case {
        void (*edit)(CGeneral_setup::Fields&);
        std::string message;
        int control;
    };
    const Case cases[] = {
        {[](CGeneral_setup::Fields& f) { f.backupStep = "0"; },
         "Please enter an integer between 1 and 100000.", CGeneral_setup::kBackupStep},
        {[](CGeneral_setup::Fields& f) { f.wavelength = "1100.5"; },
         "Please enter a number between 400 and 1100.", CGeneral_setup::kWavelength},
        {[](CGeneral_setup::Fields& f) { f.netmask[2] = "256"; },
         "Please enter an integer between 0 and 255.", 1015},
    };
    // Reopening for each case keeps one case's edit from leaking into the next.
    for (const Case& c : cases) {
        open();
        c.edit(fields());
        prompter.expect(c.message);
        EXPECT_FALSE(dialog.OnOK()) << c.message;
        EXPECT_EQ(dialog.failedControl(), c.control);
    }
    // After all three refusals, an empty write log shows that none of them stored anything.
    EXPECT_TRUE(settings.store.writeLog.empty());
}

// The delays run from 0 to 5 in steps of 0.5, giving 11 entries; only the first has no decimal.
TEST(ShutterDelayEntries, HalfMillisecondSteps) {
    const auto entries = CGeneral_setup::shutterDelayEntries();
    ASSERT_EQ(entries.size(), 11u);
    EXPECT_EQ(entries[0], "0");
    EXPECT_EQ(entries[1], "0.5");
    EXPECT_EQ(entries[2], "1.0");
    EXPECT_EQ(entries[10], "5.0");
}

}  // namespace
