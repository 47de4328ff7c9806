/*
 * Integration tests for SerialLink and FrameReceiver fed by the scan-controller simulator on a
 * pseudo terminal, whether run in-process via startSimulatorOnPty, as a separate program under
 * QProcess, or driven directly through a LineSink. receive() opens the link, prepares an
 * InstrumentState for a channel count and runs a FrameReceiver with a ScaledClock until the run
 * ends. FrameLog records frames, channel changes and rejections, and can raise the stop request
 * after a set number of frames. Further tests cover port opening rules, simulator pacing after a
 * stall and the simulator's help text.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <thread>

#include "acquisition/frame_receiver.h"
#include "acquisition/serial_link.h"
#include "platform/pseudo_terminal.h"
#include "scaled_clock.h"
#include "scan_controller_simulator.h"
#include "scripted_prompter.h"
#include "simulator_on_pty.h"

namespace {

// Matches the --time-scale 8 most simulators are started with, so receiver and simulator keep the
// same pace.
constexpr double kTimeScale = 8;

// Frames as decoded, with the sweep number the ramp pattern puts in channel 1.
class FrameLog : public ReceiverListener {
public:
    void channelsChanged(std::uint16_t channels) override { changes.push_back(channels); }
    // Copies the counts at the time of the callback; the comparison against ramp sweeps runs later
    // on these copies.
    void scanReady(const InstrumentState& s) override {
        frames.push_back(s.scanBuffer.counts);
        // stopAfter 0 disables this; otherwise the stop is raised from inside the callback, so the
        // run ends after exactly stopAfter frames.
        if (stopAfter && frames.size() == stopAfter) {
            controls->stopRequest = true;
        }
    }
    void scanRejected() override { ++rejected; }
    void x10Changed(bool) override {}
    void alt16Changed(bool) override {}
    void alignmentChanged(bool) override {}

    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<std::uint16_t> changes;
    int rejected = 0;
    std::size_t stopAfter = 0;
    // Set by the code that owns the controls before the receiver runs; must not be null while
    // stopAfter is nonzero.
    ReceiverControls* controls = nullptr;
};

// How the receiver ended and how long run() took in real seconds, not scaled ones.
struct ReceiverRun {
    ReceiverEnd end;
    double seconds;
};

ReceiverRun receive(const std::string& device, FrameLog& log, std::uint16_t channels = 256) {
    SerialLink link;
    EXPECT_TRUE(link.OpenSerialPort(device)) << link.errorText();
    ScaledClock clock(kTimeScale);
    InstrumentState state;
    state.prepare(channels, 0);
    ReceiverControls controls;
    log.controls = &controls;
    ScriptedPrompter noBoxes;
    FrameReceiver receiver(link, clock, state, log, controls);
    const auto start = std::chrono::steady_clock::now();
    const ReceiverEnd end = receiver.run(TimingStrategy::HighResolution, noBoxes);
    return {end, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// Channel i of ramp sweep k holds (7k + i) mod 4096.
void expectRampSweep(const std::vector<std::uint32_t>& counts, unsigned k) {
    for (unsigned i = 1; i < counts.size(); ++i) {
        ASSERT_EQ(counts[i], (7 * k + i) % 4096) << "sweep " << k << " channel " << i;
    }
}

}  // namespace

TEST(SerialLinkOnPty, SimulatedSweepsArriveExactlyAndInOrder) {
    std::string error;
    // The lead-in outlasts the signal check; sweep 1 is taken for synchronisation.
    auto sim = startSimulatorOnPty(
        "--pattern ramp --channels 512 --frames 9 --time-scale 8 --lead-in 8", &error);
    ASSERT_TRUE(sim) << error;
    FrameLog log;
    const ReceiverRun run = receive(sim->devicePath(), log, 256);
    // After nine sweeps the line goes silent, so the run ends by timeout rather than by a stop.
    EXPECT_EQ(run.end, ReceiverEnd::Timeout);  // the simulator falls silent after its sweeps
    // The controller's 512 channels are reported once, although the state was prepared for 256.
    EXPECT_EQ(log.changes, (std::vector<std::uint16_t>{512}));
    EXPECT_EQ(log.rejected, 0);
    ASSERT_EQ(log.frames.size(), 8u);
    for (unsigned n = 0; n < 8; ++n) {
        ASSERT_EQ(log.frames[n].size(), 512u);
        expectRampSweep(log.frames[n], n + 2);
    }
    EXPECT_TRUE(sim->finished());
}

TEST(SerialLinkOnPty, FaultySweepsAreRejectedAndReceptionGoesOn) {
    std::string error;
    auto sim = startSimulatorOnPty(
        "--pattern ramp --channels 256 --frames 13 --time-scale 8 "
        "--lead-in 8 --short-every 4 --garbage-every 5",
        &error);
    ASSERT_TRUE(sim) << error;
    FrameLog log;
    EXPECT_EQ(receive(sim->devicePath(), log).end, ReceiverEnd::Timeout);
    // Of sweeps 2 ... 13, 4, 8 and 12 are short; noise comes before 5 and 10.
    EXPECT_EQ(log.rejected, 5);
    ASSERT_EQ(log.frames.size(), 9u);
    const unsigned good[] = {2, 3, 5, 6, 7, 9, 10, 11, 13};
    for (unsigned n = 0; n < 9; ++n) {
        expectRampSweep(log.frames[n], good[n]);
    }
}

TEST(SerialLinkOnPty, SilentLineTimesOutAfterTwoAndAHalfSeconds) {
    std::string error;
    auto pty = PseudoTerminal::open(&error);
    ASSERT_TRUE(pty) << error;
    FrameLog log;
    const ReceiverRun run = receive(pty->devicePath(), log);
    EXPECT_EQ(run.end, ReceiverEnd::Timeout);
    // The bounds are on real elapsed time: at least 2.4 s, under 4.0 s.
    EXPECT_GE(run.seconds, 2.4);
    EXPECT_LT(run.seconds, 4.0);
}

TEST(SerialLinkOnPty, SilenceInTheMiddleOfReceptionEndsTheRun) {
    std::string error;
    auto sim = startSimulatorOnPty(
        "--pattern ramp --channels 256 --time-scale 8 --lead-in 8 --silence-after 4:40", &error);
    ASSERT_TRUE(sim) << error;
    FrameLog log;
    EXPECT_EQ(receive(sim->devicePath(), log).end, ReceiverEnd::Timeout);
    EXPECT_EQ(log.frames.size(), 3u);  // 2, 3, 4, then five seconds without a byte
}

TEST(SerialLinkOnPty, StopRequestEndsTheReceiver) {
    std::string error;
    auto sim = startSimulatorOnPty("--channels 1024 --time-scale 8 --lead-in 8", &error);
    ASSERT_TRUE(sim) << error;
    FrameLog log;
    log.stopAfter = 3;
    // FrameLog raises the stop at the third frame, so the run ends Stopped with no fourth frame
    // logged.
    EXPECT_EQ(receive(sim->devicePath(), log, 1024).end, ReceiverEnd::Stopped);
    EXPECT_EQ(log.frames.size(), 3u);
}

TEST(SerialLinkOnPty, MissingDeviceCannotBeOpenedAndAnOpenPortIsExclusive) {
    SerialLink link;
    EXPECT_FALSE(link.OpenSerialPort("/dev/kavro-no-such-port"));
    // A failed open leaves the link closed, and reading from it yields no byte.
    EXPECT_FALSE(link.isOpen());
    EXPECT_FALSE(link.readByte().has_value());
    EXPECT_FALSE(link.OpenSerialPort(""));

    std::string error;
    auto pty = PseudoTerminal::open(&error);
    ASSERT_TRUE(pty) << error;
    ASSERT_TRUE(link.OpenSerialPort(pty->devicePath())) << link.errorText();
    SerialLink second;
    // While link holds the pty, a second open of the same device fails; after CloseSerialPort it
    // succeeds.
    EXPECT_FALSE(second.OpenSerialPort(pty->devicePath()));
    link.CloseSerialPort();
    EXPECT_TRUE(second.OpenSerialPort(pty->devicePath())) << second.errorText();
}

TEST(SimulatorProgram, WritesToThePtyItPrints) {
    QProcess sim;
    // Two sweeps to spare: on a loaded machine the receiver may open the line after the first
    // has begun, and synchronises on the next.
    sim.start(KAVRO_SCANCTL_SIM, {"--pty", "--pattern", "ramp", "--channels", "256", "--time-scale",
                                  "8", "--lead-in", "8", "--frames", "6"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    // The program prints its pty path as the first line of standard output.
    const std::string path = sim.readLine().trimmed().toStdString();
    ASSERT_FALSE(path.empty());
    FrameLog log;
    SerialLink link;
    ASSERT_TRUE(link.OpenSerialPort(path)) << link.errorText();
    ScaledClock clock(kTimeScale);
    InstrumentState state;
    state.prepare(256, 0);
    ReceiverControls controls;
    log.controls = &controls;
    log.stopAfter = 3;
    ScriptedPrompter noBoxes;
    FrameReceiver receiver(link, clock, state, log, controls);
    EXPECT_EQ(receiver.run(TimingStrategy::HighResolution, noBoxes), ReceiverEnd::Stopped);
    ASSERT_EQ(log.frames.size(), 3u);
    // Three sweeps in a row, whichever the receiver synchronised before.
    ASSERT_GT(log.frames[0].size(), 1u);
    // Channel 1 of sweep k holds 7k + 1, so e.g. 22 gives (22 - 1) / 7 = 3; the sweep number is
    // recovered this way while 7k + 1 stays below 4096.
    const unsigned first = (log.frames[0][1] - 1) / 7;
    // Sweep 1 is taken for synchronisation, so the first logged sweep is at least 2.
    EXPECT_GE(first, 2u);
    for (unsigned n = 0; n < 3; ++n) {
        expectRampSweep(log.frames[n], first + n);
    }
    link.CloseSerialPort();
    EXPECT_TRUE(sim.waitForFinished(5000));
    // With six frames the program ends on its own and must exit with code 0.
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST(SimulatorProgram, StopEndsTheReceiverOnItsStreamsWithoutFrames) {
    struct Case {
        const char* stream;
        bool noSignalQuestion;
        int stopAfterMs;  // past the signal check, which this clock runs eight times faster
    } cases[] = {{"ascii", true, 2000}, {"filler", false, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        QProcess sim;
        sim.start(KAVRO_SCANCTL_SIM, {"--pty", "--stream", c.stream, "--time-scale", "8"});
        ASSERT_TRUE(sim.waitForStarted(5000));
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        const std::string path = sim.readLine().trimmed().toStdString();
        SerialLink link;
        ASSERT_TRUE(link.OpenSerialPort(path)) << link.errorText();
        ReceiverControls controls;
        // The link is given the same flag the stopper thread sets and the receiver checks.
        link.setStopFlag(&controls.stopRequest);
        ScaledClock clock(kTimeScale);
        InstrumentState state;
        state.prepare(256, 0);
        FrameLog log;
        ScriptedPrompter operatorAnswers;
        if (c.noSignalQuestion) {
            operatorAnswers.expect(kNoSignalQuestion, PromptAnswer::Ok);
        }
        // Sets the stop from another thread while run() blocks this one; it is joined before any
        // check, so it never outlives the loop body.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.stopAfterMs));
            controls.stopRequest = true;
        });
        FrameReceiver receiver(link, clock, state, log, controls);
        const ReceiverEnd end = receiver.run(TimingStrategy::HighResolution, operatorAnswers);
        stopper.join();
        EXPECT_EQ(end, ReceiverEnd::Stopped);
        EXPECT_TRUE(log.frames.empty());
        // For ascii this confirms the no-signal question was asked and answered; for filler no
        // question is expected.
        EXPECT_TRUE(operatorAnswers.done());
        link.CloseSerialPort();
        // These streams have no frame limit, so the program is terminated here.
        sim.terminate();
        EXPECT_TRUE(sim.waitForFinished(5000));
    }
}

TEST(SimulatedLine, AHeldUpSimulatorGoesOnAtLineRateInsteadOfBursting) {
    // The sink holds the simulator's thread once, as a loaded machine may; afterwards the
    // bytes must not come faster than 57600 baud allows, or they overrun the receive queue.
    struct HoldOnce : LineSink {
        void write(const std::uint8_t*, std::size_t size) override {
            const auto now = std::chrono::steady_clock::now();
            // Once past 20000 bytes the simulator's thread is held for 400 ms a single time; bytes
            // written in the next 100 ms are counted.
            if (!held && total > 20000) {
                held = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                resumed = std::chrono::steady_clock::now();
            } else if (held && now - resumed < std::chrono::milliseconds(100)) {
                afterHold += size;
            }
            total += size;
        }
        bool held = false;
        std::size_t total = 0;
        std::size_t afterHold = 0;
        std::chrono::steady_clock::time_point resumed;
    } sink;
    SimulatorOptions o;
    o.timeScale = 4;
    o.frames = 12;
    ScanControllerSimulator sim(o);
    std::atomic<bool> stop{false};
    // run returns the number of sweeps written, all twelve here.
    EXPECT_EQ(sim.run(sink, stop), 12u);
    ASSERT_TRUE(sink.held);
    // Line bytes per second times time scale 4 times 0.1 s is what the line carries in 100 ms; 50
    // % more is allowed before it counts as a burst.
    const double lineBytesIn100ms = ScanControllerSimulator::kLineBytesPerSecond * 4 * 0.1;
    EXPECT_LT(static_cast<double>(sink.afterHold), 1.5 * lineBytesIn100ms);
}

TEST(SimulatorProgram, HelpListsTheOptions) {
    QProcess sim;
    sim.start(KAVRO_SCANCTL_SIM, {"--help"});
    ASSERT_TRUE(sim.waitForFinished(5000));
    const QString help = QString::fromUtf8(sim.readAllStandardOutput());
    // Each listed option must appear verbatim in the help text printed to standard output.
    for (const char* option :
         {"--device PATH", "--channels N", "--frames N", "--time-scale S", "--seed N", "--x10",
          "--alt16", "--alignment", "--shutter", "--switch-channels", "--short-every",
          "--silence-after", "--stream S"}) {
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    }
}

int main(int argc, char** argv) {
    // QProcess and the Qt string handling here run with a QCoreApplication in place.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
