// A wrong device on the serial port: the operator answers OK to the no-signal question (or the
// line carries only filler), stops the acquisition and leaves the program. Neither may hang.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "acquisition/frame_receiver.h"
#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "simulator_on_pty.h"
#include "window/acquisition/run_control.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// QCoreApplication keeps references to argc and argv for its whole lifetime, so they live in
// static storage rather than on a stack frame that could end first.
int argc = 1;
char arg0[] = "strange_line_test";
char* argv[] = {arg0, nullptr};
// Creates the application on the first call only; every later call, including each loop pass of
// the test, returns the same instance.
QCoreApplication& app() {
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Unlike pumpUntil, this always spends the full time; each pass handles pending events for at most
// 5 ms, so the clock is checked often.
void pumpFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Ends the program when a step that must be bounded is not, so a hang fails the test.
class Watchdog {
public:
    // The thread waits up to `seconds` for the destructor to set done_; the predicate covers
    // spurious wakeups and a destructor that runs before the thread starts waiting. On timeout it
    // calls std::_Exit(1), which ends the process without running destructors, so a hung main
    // thread cannot block the exit.
    explicit Watchdog(const char* what, int seconds = 30)
        : thread_([this, what, seconds] {
              std::unique_lock lock(mutex_);
              if (!disarmed_.wait_for(lock, std::chrono::seconds(seconds),
                                      [this] { return done_; })) {
                  std::fprintf(stderr, "hung: %s\n", what);
                  std::_Exit(1);
              }
          }) {}
    // done_ is set under the lock before notifying, so the waiting thread cannot miss it; the join
    // must finish before the mutex and condition variable are destroyed.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        disarmed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    // Declared last so that the mutex, condition variable and flag are already built when the
    // thread's lambda starts using them.
    std::thread thread_;
};

}  // namespace

TEST(StrangeSerialLine, StopAndExitEndTheGathering) {
    struct Case {
        const char* device;
        const char* simulator;
        bool noSignalQuestion;
    } cases[] = {
        {"a device sending text", "--stream ascii", true},
        {"a line of filler only", "--stream filler", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        app();
        std::string error;
        auto sim = startSimulatorOnPty(c.simulator, &error);
        ASSERT_TRUE(sim) << error;
        MemoryProfileStore store;
        CRegistersetup setup{store, {"/tmp", "/tmp/backup", "Kavro ver. 1.2"}};
        setup.SetFailsafeDefaults();
        ScriptedPrompter prompter;
        // Only the text stream raises the no-signal question; in the filler case the script stays
        // empty, so any message box fails the test.
        if (c.noSignalQuestion) {
            prompter.expect(kNoSignalQuestion, PromptAnswer::Ok);
        }
        FakeFileDialogs dialogs;
        FakeSpectrumView view;
        WindowContext context;
        context.portOverride = sim->devicePath();
        auto window = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, context);
        window->OnInitDialog();
        QCoreApplication::sendPostedEvents();
        view.setControlText(ctl::kCycles, "0");
        view.setControlText(ctl::kMirrorSpacing, "6");

        window->OnCommand(ctl::kAcquisition);
        ASSERT_TRUE(window->state().acquiring());
        // The signal check takes nine seconds at most; then the receiver hunts for frames.
        ASSERT_TRUE(pumpUntil([&] { return prompter.done(); }));
        // With no question scripted, prompter.done() holds at once, so in the filler case it is
        // this 5000 ms pump that gives the signal check time to pass before the receiver is
        // checked.
        pumpFor(c.noSignalQuestion ? 500 : 5000);
        // Stop is meant to hit the receiver while it is hunting for frames, so this state is
        // asserted first.
        ASSERT_TRUE(window->runControl().gathering()->receiverRunning());

        {
            // Disarmed at the closing brace; if Stop or Exit blocks for 30 seconds, the process
            // exits with status 1.
            Watchdog guard("Stop and Exit");
            window->OnCommand(ctl::kAcquisition);  // Stop
            EXPECT_FALSE(window->state().acquiring());
            EXPECT_TRUE(window->Exit());
        }
        EXPECT_TRUE(window->endedOk());
        EXPECT_FALSE(window->runControl().hasGatheringThread());
        // The window is destroyed before the posted events are flushed, so events left by its
        // teardown are handled before the next case builds a new window; the prompter, destroyed
        // at the end of the pass, then reports any unmet expectation.
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
}
