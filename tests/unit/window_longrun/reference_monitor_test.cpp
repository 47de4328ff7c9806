/*
 * Tests the reference intensity monitor through the window's menu command and its configuration
 * dialog. startMonitor scripts the view so the dialog receives its fields and then its OK. Frames
 * are fed through the LongRunWindow fixture, and the log file is read back. ReferenceLogLine is
 * also checked on its own: for the channel window around the centre and for the optional time
 * stamp.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "window/acquisition/reference_monitor.h"
#include "window/window_ids.h"
#include "window_fixture.h"

namespace {

// Returning "<missing>" makes a failed open visible in the comparison instead of showing up as an
// empty log.
std::string contents(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return "<missing>";
    }
    return file.readAll().toStdString();
}

// Starts the monitor through its dialog with these fields.
void startMonitor(LongRunWindow& w, const std::string& interval, const std::string& channels,
                  bool timestamp) {
    // The dialog's result is whatever OnOK returns after the fields are filled, so the dialog's
    // own validation still runs.
    w.view.onConfigureReferenceMonitor = [=](CReferenceMonitorConfig& config) {
        config.fields().saveInterval = interval;
        config.fields().channels = channels;
        config.fields().timestamp = timestamp;
        return config.OnOK();
    };
    w.window->OnCommand(cmd::kReferenceMonitor);
}

}  // namespace

TEST(ReferenceMonitor, LogsTheCentreSumEveryIntervalFramesWhetherOrNotARunIsActive) {
    LongRunWindow w;
    const std::string path =
        QDir(QString::fromStdString(w.base)).filePath("refmon.txt").toStdString();
    // By default the log is refmon.txt in the data directory, written with native separators.
    EXPECT_EQ(w.window->referenceMonitor().fileName(),
              QDir::toNativeSeparators(QString::fromStdString(path)).toStdString());
    startMonitor(w, "3", "2", false);
    ASSERT_TRUE(w.window->referenceMonitor().on());
    EXPECT_TRUE(w.window->flags().referenceMonitorOn);
    EXPECT_EQ(w.window->menuState(cmd::kReferenceMonitor).text, "Stop reference intensity monitor");
    EXPECT_FALSE(w.window->state().running());
    // Frame n holds 1000 n + i in channel i: channels 510 ... 514 of 1024 sum to
    // 5 × (1000 n + 512).
    for (int n = 1; n <= 7; ++n) {
        w.frame(1024, [n](int i) { return static_cast<std::uint32_t>(1000 * n + i); });
    }
    // With interval 3, only frames 3 and 6 are logged: 5 × 3000 + 2560 = 17560 and 5 × 6000 + 2560
    // = 32560, each ending in CRLF.
    EXPECT_EQ(contents(path), "17560\r\n32560\r\n") << "frames 3 and 6";
}

TEST(ReferenceMonitor, LineFormsAndTheCentreOfEachChannelCount) {
    std::vector<std::uint32_t> counts(1024);
    for (std::size_t i = 0; i < counts.size(); ++i) {
        counts[i] = static_cast<std::uint32_t>(i);
    }
    // Because counts[i] = i, zero extra channels gives the centre channel alone (128 of 256). One
    // extra channel over 512 sums 255 + 256 + 257 = 768.
    EXPECT_EQ(ReferenceLogLine(counts, 256, 0, false, 0), "128\r\n");
    EXPECT_EQ(ReferenceLogLine(counts, 1024, 0, false, 0), "512\r\n");
    EXPECT_EQ(ReferenceLogLine(counts, 512, 1, false, 0), "768\r\n");
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 27;
    t.tm_isdst = -1;
    // Only the time of day is written, followed by two spaces and then the sum.
    EXPECT_EQ(ReferenceLogLine(counts, 256, 0, true, std::mktime(&t)), "14:03:27  128\r\n");
}

TEST(ReferenceMonitor, StopAsksAndAReopenedDialogKeepsAllButTheChannels) {
    LongRunWindow w;
    startMonitor(w, "1", "7", true);
    ASSERT_TRUE(w.window->referenceMonitor().on());
    w.prompter.expect(ReferenceMonitor::kStopQuestion, PromptAnswer::No);
    w.window->OnCommand(cmd::kReferenceMonitor);
    EXPECT_TRUE(w.window->referenceMonitor().on());
    w.prompter.expect(ReferenceMonitor::kStopQuestion, PromptAnswer::Yes);
    w.window->OnCommand(cmd::kReferenceMonitor);
    EXPECT_FALSE(w.window->referenceMonitor().on());
    // The monitor is off now, so this frame must not be written anywhere.
    w.frame(256, [](int) { return 1u; });  // nothing written while off

    CReferenceMonitorConfig::Fields seen;
    w.view.onConfigureReferenceMonitor = [&](CReferenceMonitorConfig& config) {
        seen = config.fields();
        // Returning false acts as the dialog's Cancel.
        return false;
    };
    w.window->OnCommand(cmd::kReferenceMonitor);
    // Reopening keeps the interval and the time stamp, but the channel field comes back as "0".
    EXPECT_EQ(seen.saveInterval, "1");
    EXPECT_TRUE(seen.timestamp);
    EXPECT_EQ(seen.channels, "0");
    EXPECT_FALSE(w.window->referenceMonitor().on()) << "Cancel changes nothing";
}

TEST(ReferenceMonitor, OutOfRangeFieldsKeepTheDialogOpenAndAnUncreatableFileSaysWhy) {
    LongRunWindow w;
    // Prompts are expected in this order: each failing OnOK shows one prompt and keeps the dialog
    // open.
    w.prompter.expect("Please enter an integer between 1 and 65535.")
        .expect("Please enter an integer between 0 and 50.");
    w.view.onConfigureReferenceMonitor = [](CReferenceMonitorConfig& config) {
        config.fields().saveInterval = "0";
        EXPECT_FALSE(config.OnOK());
        EXPECT_EQ(config.failedControl(), CReferenceMonitorConfig::kSaveInterval);
        config.fields().saveInterval = "10";
        config.fields().channels = "51";
        EXPECT_FALSE(config.OnOK());
        config.fields().channels = "50";
        config.fields().fileName = "/nonexistent-folder/refmon.txt";
        return config.OnOK();
    };
    // The file can only fail to open after the dialog has accepted its fields. The message then
    // appends the system's error text.
    w.prompter.expect(
        "The reference monitor file\n/nonexistent-folder/refmon.txt\ncannot be created: No such "
        "file or directory");
    w.window->OnCommand(cmd::kReferenceMonitor);
    EXPECT_FALSE(w.window->referenceMonitor().on());
}
