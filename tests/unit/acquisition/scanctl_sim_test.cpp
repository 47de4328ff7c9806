/*
 * Checks the scan-controller simulator, from its command-line options to the bytes it writes.
 * Option text is split shell-style and parsed into SimulatorOptions. A FrameGenerator turns those
 * options into SimulatedFrame sweeps, and the static spectrumMeans and alignmentMeans give their
 * mean spectra directly. The throughReceiver helper encodes generated sweeps into a ScriptedLine
 * and runs the station's FrameReceiver over it, so the decoded counts and listener events can be
 * compared with what was sent. ScanControllerSimulator::run is tested separately for pacing, byte
 * counts and frame-less streams, stopping after the requested frames or when the stop flag is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "acquisition/frame_receiver.h"
#include "frame_generator.h"
#include "scan_controller_simulator.h"
#include "scripted_line.h"
#include "scripted_prompter.h"
#include "simulator_options.h"

namespace {

// Parses option text that the test expects to be valid. A failure is recorded together with the
// text and the parser's error, and default options are returned so the test goes on instead of
// reading an empty optional.
SimulatorOptions parsed(const std::string& text) {
    std::string error;
    auto o = parseSimulatorOptions(splitOptionString(text), &error);
    EXPECT_TRUE(o.has_value()) << text << ": " << error;
    return o.value_or(SimulatorOptions{});
}

// Feeds the generator's sweeps through the station's receiver.
struct Decoded {
    // Listener event strings in arrival order, such as "ready", "rejected" or "channels 512".
    std::vector<std::string> events;
    // One entry per sweep the receiver accepted. The first sweep sent only serves for
    // synchronisation, so frames[k] matches sent[k + 1].
    std::vector<std::vector<std::uint32_t>> frames;
    // Every generated frame in order, including the one consumed for synchronisation and the
    // faulty ones.
    std::vector<SimulatedFrame> sent;
};

// Builds the whole byte script before the receiver runs: a signal-present mark and 5 filler bytes,
// then for each sweep any garbage the generator put before it, 10 filler bytes and the encoded
// sweep. The run must end in ReceiverEnd::Timeout.
Decoded throughReceiver(const SimulatorOptions& options, int frames, std::uint16_t startChannels) {
    FrameGenerator generator(options);
    ScriptedLine line;
    line.signalPresent().filler(5);
    Decoded d;
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < frames; ++n) {
        SimulatedFrame f;
        generator.next(f);
        encodeFrame(f, bytes);
        if (!f.garbageBefore.empty()) {
            line.bytes(f.garbageBefore);
        }
        line.filler(10).frame(bytes);
        d.sent.push_back(f);
    }
    InstrumentState state;
    // The receiver starts out expecting startChannels; any change of channel count has to be
    // picked up from the sweeps themselves.
    state.prepare(startChannels, 0);
    RecordingListener listener;
    ReceiverControls controls;
    ScriptedPrompter noBoxes;
    FrameReceiver receiver(line, line, state, listener, controls);
    EXPECT_EQ(receiver.run(TimingStrategy::HighResolution, noBoxes), ReceiverEnd::Timeout);
    d.events = listener.events;
    d.frames = listener.frames;
    return d;
}

}  // namespace

// Every option in one string, mixing the "--name value" and "--name=value" forms. --shutter takes
// comma-separated inclusive pairs, N@K fills switchChannels and switchAfter, and A:B fills
// silenceAfter and silenceSeconds.
TEST(SimulatorOptionsParsing, AcceptsTheDocumentedOptions) {
    const SimulatorOptions o = parsed(
        "--device /dev/pts/4 --channels=512 --frames 10 --time-scale 8 --seed 7 --pattern ramp "
        "--alignment --x10 --alt16 --shutter 10-20,40-41 --switch-channels 256@3 "
        "--short-every 4 --long-every 5 --garbage-every 6 --silence-after 7:3.5 --lead-in 2");
    EXPECT_EQ(o.device, "/dev/pts/4");
    EXPECT_EQ(o.channels, 512u);
    EXPECT_EQ(o.frames, 10u);
    EXPECT_EQ(o.timeScale, 8.0);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.pattern, SimulatorOptions::Pattern::Ramp);
    EXPECT_TRUE(o.alignment && o.x10 && o.alt16);
    EXPECT_EQ(o.shutterZones, (std::vector<std::pair<unsigned, unsigned>>{{10, 20}, {40, 41}}));
    EXPECT_EQ(o.switchChannels, 256u);
    EXPECT_EQ(o.switchAfter, 3u);
    EXPECT_EQ(o.shortEvery, 4u);
    EXPECT_EQ(o.longEvery, 5u);
    EXPECT_EQ(o.garbageEvery, 6u);
    EXPECT_EQ(o.silenceAfter, 7u);
    EXPECT_EQ(o.silenceSeconds, 3.5);
    EXPECT_EQ(o.leadIn, 2.0);
}

TEST(SimulatorOptionsParsing, RejectsBadValues) {
    // Each string must fail with a non-empty error: an unaccepted channel count, a missing value,
    // a non-positive time scale, a reversed shutter range, a value on a flag, an unknown pattern
    // or option, and a zero period.
    for (const char* text : {"--channels 300", "--channels", "--time-scale 0", "--time-scale -2",
                             "--frames x", "--shutter 20-10", "--switch-channels 512", "--x10=1",
                             "--pattern waves", "--what", "--short-every 0"}) {
        std::string error;
        EXPECT_FALSE(parseSimulatorOptions(splitOptionString(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // --help also yields no options but leaves the error empty, which tells a help request apart
    // from a failure; the preset "x" shows that the parser clears it.
    std::string error = "x";
    EXPECT_FALSE(parseSimulatorOptions({"--help"}, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_NE(simulatorHelp().find("--time-scale S"), std::string::npos);
}

TEST(SimulatorOptionsParsing, SplitsLikeAShell) {
    // Double and single quotes group words and are stripped, runs of spaces separate arguments,
    // and blank input gives no arguments.
    EXPECT_EQ(splitOptionString("  --a 1 \"--b c\"  '--d'"),
              (std::vector<std::string>{"--a", "1", "--b c", "--d"}));
    EXPECT_TRUE(splitOptionString("   ").empty());
}

TEST(SimulatedController, SpectrumSweepsDecodeToWhatWasSent) {
    for (unsigned channels : {256u, 512u, 1024u}) {
        SimulatorOptions o = parsed("--seed 3 --shutter 100-120");
        o.channels = channels;
        const Decoded d = throughReceiver(o, 4, static_cast<std::uint16_t>(channels));
        ASSERT_EQ(d.frames.size(), 3u) << channels;  // the first one is taken for synchronisation
        for (std::size_t k = 0; k < d.frames.size(); ++k) {
            const SimulatedFrame& sent = d.sent[k + 1];
            const auto& got = d.frames[k];
            ASSERT_EQ(got.size(), channels);
            // Channels 1 and up carry the raw counts. Channel 0 is compared through
            // frame_format::channel0Count, which gets the raw value's high bits (raw0 >> 6), its
            // low six bits and the channel count.
            for (unsigned i = 1; i < channels; ++i) {
                ASSERT_EQ(got[i], sent.counts[i]) << channels << " channel " << i;
            }
            const std::uint16_t raw0 = sent.counts[0];
            EXPECT_EQ(got[0], frame_format::channel0Count(static_cast<std::uint8_t>(raw0 >> 6),
                                                          raw0 & 0x3F, channels));
        }
    }
}

TEST(SimulatedController, SpectrumHasTheElasticLineAndTheBrillouinDoublet) {
    // With 1024 channels and intensity 20, the mean spectrum peaks at the centre channel 512 and
    // has a second maximum 0.12 × 1024 = 122.9 channels above it, near 634.9, about 20 counts
    // high.
    const std::vector<double> m = FrameGenerator::spectrumMeans(1024, 20);
    const auto peak = std::max_element(m.begin(), m.end()) - m.begin();
    EXPECT_NEAR(static_cast<double>(peak), 512, 1);
    const auto doublet = std::max_element(m.begin() + 600, m.begin() + 700) - m.begin();
    EXPECT_NEAR(static_cast<double>(doublet), 512 + 0.12 * 1024, 2);
    EXPECT_NEAR(m[doublet], 20, 3);
    EXPECT_LT(m[575], 5);  // the valley between the lines
}

TEST(SimulatedController, OrdersRepeatAtTheFreeSpectralRangeOfTheMirrorSpacing) {
    // d = 5 mm: FSR = 299.792458 / 10 = 29.98 GHz; 100 GHz over 1023 channel steps, 10.23 a GHz.
    const SimulatorOptions o =
        parsed("--mirror-spacing 5 --scan-amplitude 100 --lines 8:0.6,15:2 --intensity 50");
    // InterferometerFor gives the FSR in channels: 29.98 GHz times 10.23 channels per GHz is about
    // 306.7 channels.
    const InterferometerChannels ifm = InterferometerFor(o, 1024);
    EXPECT_NEAR(ifm.fsr, 29.9792458 * 10.23, 1e-9);
    const std::vector<double> m = FrameGenerator::spectrumMeans(1024, 50, ifm);
    auto peakIn = [&](int from, int to) {
        return std::max_element(m.begin() + from, m.begin() + to) - m.begin();
    };
    EXPECT_EQ(peakIn(400, 560), 512);                            // the elastic line
    EXPECT_NEAR(static_cast<double>(peakIn(780, 860)), 819, 1);  // the next order, 307 on
    // The 8 GHz line sits 8 × 10.23 = 81.8 channels above the centre, near 593.8. The 15 GHz line,
    // near 665.5, is allowed two channels of slack.
    EXPECT_NEAR(static_cast<double>(peakIn(570, 620)), 512 + 8 * 10.23, 1);
    EXPECT_NEAR(static_cast<double>(peakIn(640, 700)), 512 + 15 * 10.23, 2);

    // Alignment dips one FSR apart, as a calibration measures them: (C - 1) * FSR / D gives
    // back the scan amplitude.
    const SimulatorOptions a = parsed("--alignment --mirror-spacing 5 --scan-amplitude 120");
    const std::vector<double> dips =
        FrameGenerator::alignmentMeans(1024, 0, InterferometerFor(a, 1024).fsr);
    std::vector<double> minima;
    // A strict fall on the left, a non-rise on the right and a level under 300 mark a dip minimum.
    // The mean spacing is taken from the first and last minima, so single-channel jitter averages
    // out.
    for (std::size_t i = 1; i + 1 < dips.size(); ++i) {
        if (dips[i] < dips[i - 1] && dips[i] <= dips[i + 1] && dips[i] < 300) {
            minima.push_back(static_cast<double>(i));
        }
    }
    ASSERT_GE(minima.size(), 3u);
    const double spacing =
        (minima.back() - minima.front()) / static_cast<double>(minima.size() - 1);
    // This inverts spacing = 1023 × FSR / amplitude: with an amplitude of 120 GHz the dips should
    // be about 255.6 channels apart.
    EXPECT_NEAR(1023 * 29.9792458 / spacing, 120, 0.3);

    std::string error;
    // Each --lines entry needs both fields, a non-zero second field and a non-negative first.
    // Mirror spacing and scan amplitude must be positive.
    for (const char* bad : {"--lines 8", "--lines 8:0", "--lines -3:1", "--mirror-spacing 0",
                            "--scan-amplitude -5"}) {
        EXPECT_FALSE(parseSimulatorOptions(splitOptionString(bad), &error)) << bad;
    }
}

TEST(SimulatedController, DriftMovesTheFirstLineBackAndForth) {
    const SimulatorOptions o = parsed("--drift 5:6:64");
    // --drift A:B:P moves the shift linearly from A to B over half the period and back: 5 at 0 s,
    // 6 at 32 s, 5 again at 64 s, and 5.5 halfway either way.
    for (const auto& [seconds, shift] : std::vector<std::pair<double, double>>{
             {0, 5}, {16, 5.5}, {32, 6}, {48, 5.5}, {64, 5}, {80, 5.5}}) {
        EXPECT_NEAR(DriftShiftAt(o, seconds), shift, 1e-12) << seconds;
    }
    // In the sweeps: the line's peak moves by the drift (1 GHz = 16.4 channels at 6 mm).
    SimulatorOptions sweeps = parsed("--drift 5:6:64 --intensity 400 --lines 5:0.3");
    FrameGenerator g(sweeps);
    SimulatedFrame f;
    // Only channels 560–639 are searched, so the centre channel's line lies outside the window.
    const auto peak = [&] {
        return std::max_element(f.counts.begin() + 560, f.counts.begin() + 640) - f.counts.begin();
    };
    g.next(f);
    const auto first = peak();
    for (int k = 0; k < 49; ++k) {  // 50 sweeps of 0.64 s: 32 s, the top of the drift
        g.next(f);
    }
    EXPECT_NEAR(static_cast<double>(peak() - first), 1023 / 62.4567620833, 3);
    std::string error;
    // A drift needs three numeric fields, a non-zero period and a non-negative start.
    for (const char* bad : {"--drift 5:6", "--drift 5:6:0", "--drift -1:6:10", "--drift a:b:c"}) {
        EXPECT_FALSE(parseSimulatorOptions(splitOptionString(bad), &error)) << bad;
    }
}

TEST(SimulatedController, SameSeedSameSweeps) {
    // Takes the second sweep of each generator, so the check covers the random state carried from
    // one sweep to the next and not only the seeding.
    auto counts = [](std::uint32_t seed) {
        SimulatorOptions o;
        o.seed = seed;
        FrameGenerator g(o);
        SimulatedFrame f;
        g.next(f);
        g.next(f);
        return f.counts;
    };
    EXPECT_EQ(counts(5), counts(5));
    EXPECT_NE(counts(5), counts(6));
}

TEST(SimulatedController, FaultsAreRejectedAndTheChannelSwitchIsFollowed) {
    const SimulatorOptions o = parsed(
        "--pattern ramp --channels 256 --short-every 3 --long-every 5 --garbage-every 4 "
        "--switch-channels 512@6");
    const Decoded d = throughReceiver(o, 9, 256);
    std::vector<std::string> flow;  // noise may flip the alignment bit; leave that out
    for (const auto& e : d.events) {
        if (e.rfind("alignment", 0) != 0) {
            flow.push_back(e);
        }
    }
    // Sweep 1 synchronises; 3, 6 and 9 are short, 5 is long, noise comes before 4 and 8, and
    // from 7 on the controller sends 512 channels.
    EXPECT_EQ(flow, (std::vector<std::string>{"ready", "rejected", "rejected", "ready", "rejected",
                                              "rejected", "channels 512", "ready", "rejected",
                                              "ready", "rejected"}));
    // The accepted sweeps are 2, 4, 7 and 8. The ramp pattern gives channel i of sweep k the count
    // 7k + i, for example 7 × 4 + 255 = 283 for channel 255 of sweep 4.
    const unsigned readySweeps[] = {2, 4, 7, 8};
    ASSERT_EQ(d.frames.size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) {
        const unsigned k = readySweeps[n];
        const auto& got = d.frames[n];
        EXPECT_EQ(got[1], 7 * k + 1) << k;
        EXPECT_EQ(got[255], 7 * k + 255) << k;
        const unsigned scaledFor = k == 8 ? 512 : 256;  // the count the sweep began with
        EXPECT_EQ(got[0], frame_format::channel0Count(0, static_cast<std::uint8_t>(k), scaledFor))
            << k;
    }
    EXPECT_EQ(d.frames[2][256], 0u);  // not stored in the sweep that changed the count
    EXPECT_EQ(d.frames[3][511], 7 * 8 + 511u);
}

TEST(SimulatedController, ShutterZonesSetTheBitAndDimTheLightAfterTheLag) {
    // Shutter zone 100–199 sets the flag on exactly those channels. The light dims ten channels
    // later, from 110 to 209, so channel 105 is still bright and channel 205 still dark.
    SimulatorOptions o = parsed(
        "--pattern flat --intensity 1000 --channels 1024 "
        "--shutter 100-199 --shutter-lag 5");  // 10 channels late
    FrameGenerator g(o);
    SimulatedFrame f;
    g.next(f);
    EXPECT_EQ(f.shutter[99], 0);
    EXPECT_EQ(f.shutter[100], 1);
    EXPECT_EQ(f.shutter[199], 1);
    EXPECT_EQ(f.shutter[200], 0);
    EXPECT_GT(f.counts[105], 800);  // the shutter has not closed yet
    EXPECT_LT(f.counts[115], 40);
    EXPECT_LT(f.counts[205], 40);
    EXPECT_GT(f.counts[215], 800);
}

TEST(SimulatedController, AlignmentModeShowsDipsAndClearsTheAlignmentBit) {
    const std::vector<double> m = FrameGenerator::alignmentMeans(1024, 0);
    const double top = *std::max_element(m.begin(), m.end());
    EXPECT_NEAR(top, 700, 15);
    int dips = 0;
    // Counts downward crossings of half the top level, so each dip counts once however many
    // channels it spans.
    for (std::size_t i = 1; i < m.size(); ++i) {
        dips += m[i] < top / 2 && m[i - 1] >= top / 2;
    }
    EXPECT_GE(dips, 3);

    SimulatorOptions o = parsed("--alignment --channels 256");
    FrameGenerator g(o);
    SimulatedFrame f;
    g.next(f);
    std::vector<std::uint8_t> bytes;
    encodeFrame(f, bytes);
    // The alignment flag rides in the second encoded byte, and alignment mode must send it
    // cleared.
    EXPECT_FALSE(frame_format::alignmentBit(bytes[1]));
}

TEST(SimulatedController, KeepsTheInstrumentsPace) {
    struct Capture : LineSink {
        void write(const std::uint8_t* data, std::size_t size) override {
            bytes.insert(bytes.end(), data, data + size);
        }
        std::vector<std::uint8_t> bytes;
    } capture;
    // Three real 256-channel sweeps at time scale 20, checked for both wall-clock pace and the
    // bytes written.
    SimulatorOptions o = parsed("--channels 256 --frames 3 --time-scale 20");
    ScanControllerSimulator sim(o);
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sim.run(capture, stop), 3u);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Three 0.64 s sweeps compressed 20 times take at least 0.096 s; the 5% margin brings that to
    // 0.0912 s.
    EXPECT_GE(seconds, 3 * 0.64 / 20 * 0.95);
    // 0.128 s of filler at 5760 bytes/s, then the sweep: 2 + 255 * 2 + 2 bytes.
    EXPECT_EQ(capture.bytes.size(), 3u * (737 + 514));
    // 0.128 s × 5760 bytes/s = 737.28, which comes out as 737 filler bytes, all 0xFF, before the
    // first sweep's 514 bytes.
    EXPECT_EQ(std::count(capture.bytes.begin(), capture.bytes.begin() + 737, 0xFF), 737);
}

TEST(SimulatedController, StreamsWithoutFramesCarryWhatTheyClaimUntilStopped) {
    struct Case {
        const char* options;
        SimulatorOptions::Stream stream;
        std::function<bool(std::uint8_t)> allowed;
    } cases[] = {
        {"--stream ascii", SimulatorOptions::Stream::Ascii,
         [](std::uint8_t b) { return b == '\r' || b == '\n' || (b >= 0x20 && b < 0x7F); }},
        {"--stream filler", SimulatorOptions::Stream::FillerOnly,
         [](std::uint8_t b) { return b == frame_format::kFiller; }},
    };
    for (const Case& c : cases) {
        // Each case asks for 2 frames at a fast time scale, yet sends no sweep. run therefore ends
        // only when the sink sets the stop flag.
        const SimulatorOptions o = parsed(std::string(c.options) + " --time-scale 50 --frames 2");
        EXPECT_EQ(o.stream, c.stream) << c.options;
        // Sets the stop flag from inside write, on the simulator's own call, once 20000 bytes have
        // arrived.
        struct StopAfter : LineSink {
            void write(const std::uint8_t* data, std::size_t size) override {
                bytes.insert(bytes.end(), data, data + size);
                if (bytes.size() >= 20000) {
                    stop = true;
                }
            }
            std::vector<std::uint8_t> bytes;
            std::atomic<bool> stop{false};
        } capture;
        ScanControllerSimulator sim(o);
        EXPECT_EQ(sim.run(capture, capture.stop), 0u) << c.options;  // no sweep, ever
        EXPECT_GE(capture.bytes.size(), 20000u) << c.options;
        // Every byte must fit the stream kind: printable ASCII plus CR and LF for --stream ascii,
        // and only the frame filler byte for --stream filler.
        EXPECT_TRUE(std::all_of(capture.bytes.begin(), capture.bytes.end(), c.allowed))
            << c.options;
    }
    std::string error;
    // An unknown stream name is rejected.
    EXPECT_FALSE(parseSimulatorOptions({"--stream", "morse"}, &error));
}
