/*
 * Tests the spectrum window's HDF5 export command from start to finish. A fixture builds a window
 * over an in-memory profile store, a scripted prompter, file dialogs that return queued answers,
 * and a recording view. Each test queues a dialog answer, issues the command, and then checks the
 * dialog arguments, the file on disk, the prompts and the window state. The first fixture creates
 * the QCoreApplication, and later tests in the binary reuse it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "window/spectrum/hdf5_export.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// argc and argv live at namespace scope because QCoreApplication keeps references to them for as
// long as it exists.
int argc = 1;
char arg0[] = "window_filecommands_test";
char* argv[] = {arg0, nullptr};

// The file is read in binary mode so the \r\n bytes inside the HDF5 signature reach the comparison
// unchanged.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class Hdf5ExportTest : public ::testing::Test {
protected:
    Hdf5ExportTest() {
        if (!QCoreApplication::instance()) {
            new QCoreApplication(argc, argv);  // shared by the binary's tests
        }
        setup.SetFailsafeDefaults();
        setup.values().show_splashscreen = 0;
        setup.values().show_summary = 0;
        WindowContext context;
        // path() uses dir, which as a member is already constructed when this constructor body
        // runs.
        context.executableDirectory = path("bin");
        w = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, context);
        w->OnInitDialog();
        // Handles whatever the initialisation posted, so each test starts from a settled window.
        QCoreApplication::sendPostedEvents();
    }
    std::string path(const std::string& name) const {
        return QDir(dir.path()).filePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir dir;
    MemoryProfileStore store;
    CRegistersetup setup{store, ProgramDirectories{}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> w;
};

}  // namespace

TEST_F(Hdf5ExportTest, WritesTheCurrentSpectrumAndLeavesTheWindowAsItWas) {
    ASSERT_TRUE(w->hasCommand(cmd::kExportHdf5));
    EXPECT_TRUE(w->menuState(cmd::kExportHdf5).enabled);
    const bool modified = w->state().modified();

    // Even a cancelled export opens exactly one dialog, and the checks below inspect that dialog's
    // title, filter, extension and proposed name.
    dialogs.answer(std::nullopt);  // cancelled: nothing written
    w->OnCommand(cmd::kExportHdf5);
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0].title, Hdf5ExportCommand::kTitle);
    EXPECT_EQ(dialogs.opened[0].filter, "HDF5 BLS files (*.h5)|*.h5|All files (*.*)|*.*||");
    EXPECT_EQ(dialogs.opened[0].defaultExtension, "h5");
    EXPECT_EQ(dialogs.lastProposed, "spectrum.h5");

    dialogs.answer(path("export.h5"));
    w->OnCommand(cmd::kExportHdf5);
    // The first 8 bytes must be the HDF5 signature. The explicit length keeps the embedded bytes
    // of the literal intact.
    EXPECT_EQ(readAll(path("export.h5")).substr(0, 8), std::string("\x89HDF\r\n\x1a\n", 8));
    EXPECT_EQ(w->state().modified(), modified);
    // Only export.h5 should remain, so a file with any other extension fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString())) {
        EXPECT_EQ(entry.path().extension(), ".h5") << "no temporary file left";
    }

    // Once an acquisition is running, the export item is disabled.
    w->state().runStarted(RunKind::Acquisition);
    EXPECT_FALSE(w->menuState(cmd::kExportHdf5).enabled);
}

TEST_F(Hdf5ExportTest, AFolderThatIsGoneIsSaidAndNothingIsWritten) {
    const std::string target = path("gone/export.h5");
    // The message names both the full target and the missing folder itself.
    prompter.expect("The spectrum was not exported to " + target + ":\nThe folder " + path("gone") +
                    " does not exist.");
    dialogs.answer(target);
    w->OnCommand(cmd::kExportHdf5);
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Stop);
    EXPECT_FALSE(std::filesystem::exists(target));
}
