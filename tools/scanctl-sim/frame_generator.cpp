/*
 * Produces the simulated scan controller's frames. FrameGenerator::next fills a SimulatedFrame
 * with Poisson-drawn or ramp counts, shutter bits and timing oddities, and encodeFrame turns it
 * into wire bytes. The mean count per channel is cached in means_ for the channel count in
 * meansFor_. It is rebuilt when that count changes, or on every frame when drift is on.
 * InterferometerFor converts the options' GHz shifts and widths into the channel units that
 * spectrumMeans uses. Frame numbers start at 1 and drive the periodic short, long, garbage and
 * silence events. The random engine is seeded from the options, so a given seed repeats its run.
 */
#include "frame_generator.h"

#include <algorithm>
#include <cmath>

#include "acquisition/frame_decoding.h"
#include "scan_controller_simulator.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// 12 bits: the high six go in a pair's first byte and the low six in its second.
constexpr std::uint16_t kMaxCount = 4095;
// Fraction of the mean that still arrives where the shutter acts, applied through attenuation_.
constexpr double kShutterTransmission = 0.01;
// Sweep length used in rebuildMeans to turn shutterLagMs into channels.
constexpr double kSweepMs = 512;
// The longest channel-0 value hi0 can carry without becoming filler.
constexpr std::uint32_t kMaxChannel0 = 0xFE * 64 + 63;

// What the station multiplies channel 0 by; the simulator divides by it so channel 0 shows
// the value of its neighbours.
double channel0Scale(unsigned channels) {
    switch (channels) {
        case 256:
            return 1.667;
        case 512:
            return 0.3077;
        case 1024:
            return 0.2222;
        default:
            return 1.0;
    }
}

}  // namespace

// Each channel takes two bytes of six data bits, so a count of 1000 gives 15 and 40. Channel 0 is
// clamped to kMaxChannel0 to keep its first byte at or below 0xFE, and its second byte carries
// 0x40 outside alignment mode. Channels 1 to endAt-1 carry the shutter bit in 0x80 of their first
// byte. Two filler bytes end the frame.
void encodeFrame(const SimulatedFrame& frame, std::vector<std::uint8_t>& out) {
    out.clear();
    const std::uint32_t raw0 =
        std::min<std::uint32_t>(frame.counts.empty() ? 0 : frame.counts[0], kMaxChannel0);
    out.push_back(static_cast<std::uint8_t>(raw0 >> 6));
    out.push_back(static_cast<std::uint8_t>((raw0 & 0x3F) | (frame.alignmentMode ? 0 : 0x40)));
    for (unsigned i = 1; i < frame.endAt; ++i) {
        const std::uint16_t c = std::min(frame.counts[i], kMaxCount);
        out.push_back(static_cast<std::uint8_t>((frame.shutter[i] ? 0x80 : 0) | (c >> 6)));
        out.push_back(static_cast<std::uint8_t>(c & 0x3F));
    }
    out.push_back(frame_format::kFiller);
    out.push_back(frame_format::kFiller);
}

FrameGenerator::FrameGenerator(const SimulatorOptions& options)
    : options_(options), random_(options.seed) {
    // next rewrites lines.front().shift on every frame, so drift needs a line. When none is given,
    // the default line is added here.
    if (options_.driftPeriod > 0 && options_.lines.empty()) {
        // The default line, as InterferometerFor places it, drifting.
        const double fsrGHz = kSpeedOfLight / (2 * options_.mirrorSpacing);
        options_.lines.push_back({options_.driftFrom, 0.07 * 0.3 * fsrGHz});
    }
}

// An explicit amplitude wins. Otherwise the scan spans 2.5 free spectral ranges, or 4.3 in
// alignment mode, each range being kSpeedOfLight/(2*mirrorSpacing).
double ScanAmplitudeGHz(const SimulatorOptions& options) {
    if (options.scanAmplitude > 0) {
        return options.scanAmplitude;
    }
    const double fsr = kSpeedOfLight / (2 * options.mirrorSpacing);
    return (options.alignment ? 4.3 : 2.5) * fsr;
}

// perChannel is the scan amplitude over channels-1 gaps. A 2.5-range scan over 1024 channels gives
// fsr = 1023/2.5 = 409.2 channels. With no lines given, a single line is used at 0.3 fsr, with a
// width of 0.07 of its shift.
InterferometerChannels InterferometerFor(const SimulatorOptions& options, unsigned channels) {
    const double fsrGHz = kSpeedOfLight / (2 * options.mirrorSpacing);
    const double perChannel = ScanAmplitudeGHz(options) / (channels - 1);
    InterferometerChannels result;
    result.fsr = fsrGHz / perChannel;
    if (options.lines.empty()) {
        const double shift = 0.3 * result.fsr;
        result.lines.emplace_back(shift, 0.07 * shift);
    }
    for (const SimulatedLine& line : options.lines) {
        result.lines.emplace_back(line.shift / perChannel, line.width / perChannel);
    }
    return result;
}

std::vector<double> FrameGenerator::spectrumMeans(unsigned channels, double intensity) {
    // Three orders of the interferometer in the scan: elastic lines at 0.1, 0.5 and 0.9 of the
    // range, each with its Brillouin doublet 0.12 of the range away.
    return spectrumMeans(channels, intensity, InterferometerFor(SimulatorOptions{}, channels));
}

std::vector<double> FrameGenerator::spectrumMeans(unsigned channels, double intensity,
                                                  const InterferometerChannels& interferometer) {
    const double n = channels;
    const double fsr = interferometer.fsr;
    // Elastic peaks are Lorentzians of half-width n/512 channels, which is 2 for 1024 channels.
    const double elasticWidth = n / 512;
    const double elasticHeight = 40 * intensity;
    const double background = 0.5 + 0.02 * intensity;
    // Every order whose lines can reach the scan, the middle channel being an elastic line.
    double reach = 0;
    for (const auto& [shift, damping] : interferometer.lines) {
        // A line's tail is counted out to its shift plus 20 dampings.
        reach = std::max(reach, shift + 20 * damping);
    }
    // Covers every order whose lines reach the scan, plus one. With n=1024, fsr 409.2 and reach
    // 150, this gives ceil(662/409.2)+1 = 3, so orders -3 to 3. An fsr of zero or less leaves
    // order 0 only.
    const int orders = fsr > 0 ? static_cast<int>(std::ceil((0.5 * n + reach) / fsr)) + 1 : 0;
    std::vector<double> means(channels);
    for (unsigned i = 0; i < channels; ++i) {
        double m = background;
        for (int order = -orders; order <= orders; ++order) {
            // w is the distance from this order's elastic line; for order 0 that line sits at the
            // middle channel.
            const double w = i - (0.5 * n + order * fsr);
            m +=
                elasticHeight * elasticWidth * elasticWidth / (w * w + elasticWidth * elasticWidth);
            // Damped harmonic oscillators, normalised to `intensity` at their peaks.
            for (const auto& [shift, damping] : interferometer.lines) {
                // d vanishes at w = ±shift, so each line shows on both sides of every elastic
                // line.
                const double d = w * w - shift * shift;
                m += intensity * (shift * damping) * (shift * damping) /
                     (d * d + w * w * damping * damping);
            }
        }
        means[i] = m;
    }
    return means;
}

std::vector<double> FrameGenerator::alignmentMeans(unsigned channels, double nonlinearity,
                                                   double period) {
    // About 700 counts on full reflection; FP1's Airy peaks as dips.
    const double n = channels;
    // A period that is zero, negative or NaN falls back to n/4.3 channels, close to the fsr
    // InterferometerFor gives for a 4.3-range scan.
    if (!(period > 0)) {
        period = n / 4.3;
    }
    const double coefficient = 60;  // sharpness of the Airy function
    std::vector<double> means(channels);
    for (unsigned i = 0; i < channels; ++i) {
        const double x = i + nonlinearity * i * i / n;  // a scan that runs faster or slower
        // Dips sit where s = 0, at x = 0.3 period plus whole periods. There transmitted is 1 and
        // the mean falls to 700·0.15 = 105; between dips it rises to about 690.
        const double s = std::sin(kPi * (x - 0.3 * period) / period);
        const double transmitted = 1 / (1 + coefficient * s * s);
        means[i] = 700 * (1 - 0.85 * transmitted);
    }
    return means;
}

// Zone channels get the shutter bit, and the mean is attenuated lag channels later. A lag of 10 ms
// at 1024 channels gives 20 channels.
void FrameGenerator::rebuildMeans(unsigned channels) {
    meansFor_ = channels;
    switch (options_.pattern) {
        case SimulatorOptions::Pattern::Spectrum:
            means_ = options_.alignment ? alignmentMeans(channels, options_.nonlinearity,
                                                         InterferometerFor(options_, channels).fsr)
                                        : spectrumMeans(channels, options_.intensity,
                                                        InterferometerFor(options_, channels));
            break;
        case SimulatorOptions::Pattern::Flat:
        case SimulatorOptions::Pattern::Ramp:
            means_.assign(channels, options_.intensity);
            break;
    }
    shutterBits_.assign(channels + 16, 0);
    attenuation_.assign(channels + 16, 1.0);
    const auto lag = static_cast<unsigned>(options_.shutterLagMs * channels / kSweepMs);
    for (auto [from, to] : options_.shutterZones) {
        // Zones are inclusive and clipped at channels. An attenuation that would land past the end
        // is dropped.
        for (unsigned i = from; i <= to && i < channels; ++i) {
            shutterBits_[i] = 1;
            if (i + lag < channels) {
                attenuation_[i + lag] = kShutterTransmission;
            }
        }
    }
}

// poisson_distribution needs a positive mean, so a non-positive one gives 0 directly. Draws are
// capped at 4095.
std::uint16_t FrameGenerator::draw(double mean) {
    if (mean <= 0) {
        return 0;
    }
    std::poisson_distribution<int> photons(mean);
    return static_cast<std::uint16_t>(std::min<int>(photons(random_), kMaxCount));
}

void FrameGenerator::next(SimulatedFrame& frame) {
    // The periodic options test k modulo their period, so with shortEvery 5, frames 5, 10 and 15
    // are short.
    const std::uint64_t k = ++number_;
    frame.number = k;
    frame.channels = options_.switchChannels && k > options_.switchAfter ? options_.switchChannels
                                                                         : options_.channels;
    if (options_.driftPeriod > 0 && options_.pattern == SimulatorOptions::Pattern::Spectrum) {
        // Sweeps follow each other at the controller's pace, so a sweep's number is its time.
        using S = ScanControllerSimulator;
        const double period = S::kSweepSeconds * (options_.x10 ? S::kX10Factor : 1) +
                              (options_.alt16 ? S::kAlt16GapSeconds : S::kOverheadSeconds);
        // Frame k is placed at (k-1) sweep periods. Zeroing meansFor_ forces the rebuild below.
        options_.lines.front().shift = DriftShiftAt(options_, static_cast<double>(k - 1) * period);
        meansFor_ = 0;
    }
    if (frame.channels != meansFor_) {
        rebuildMeans(frame.channels);
    }
    frame.endAt = frame.channels;
    // Short wins when both apply: 7 channels early, against 9 past channels for a long frame.
    if (options_.shortEvery && k % options_.shortEvery == 0) {
        frame.endAt = frame.channels - 7;
    } else if (options_.longEvery && k % options_.longEvery == 0) {
        frame.endAt = frame.channels + 9;
    }
    frame.alignmentMode = options_.alignment;
    // Only frame silenceAfter+1 carries the pause.
    frame.silenceBefore =
        options_.silenceAfter && k == options_.silenceAfter + 1 ? options_.silenceSeconds : 0;

    frame.garbageBefore.clear();
    if (options_.garbageEvery && k % options_.garbageEvery == 0) {
        // Between 3 and 40 bytes, each from 0 to 0xFE.
        std::uniform_int_distribution<int> length(3, 40), byte(0, 0xFE);
        frame.garbageBefore.resize(static_cast<std::size_t>(length(random_)));
        for (auto& b : frame.garbageBefore) {
            b = static_cast<std::uint8_t>(byte(random_));
        }
    }

    frame.counts.resize(frame.endAt);
    frame.shutter.resize(frame.endAt);
    for (unsigned i = 0; i < frame.endAt; ++i) {
        // Channels past the count in a long frame repeat the last channel's shutter bit and mean.
        const unsigned c = std::min(i, frame.channels - 1);
        frame.shutter[i] = shutterBits_[c];
        if (options_.pattern == SimulatorOptions::Pattern::Ramp) {
            // Channel i of frame k reads (7k+i) mod 4096, so frame 2, channel 3 reads 17.
            frame.counts[i] = static_cast<std::uint16_t>((7 * k + i) % 4096);
        } else {
            frame.counts[i] = draw(means_[c] * attenuation_[c]);
        }
    }
    if (options_.pattern == SimulatorOptions::Pattern::Ramp) {
        frame.counts[0] = static_cast<std::uint16_t>(k % 4096);
    } else {
        // Divided by the station's factor: 100 counts at 1024 channels becomes lround(100/0.2222)
        // = 450.
        frame.counts[0] = static_cast<std::uint16_t>(
            std::lround(frame.counts[0] / channel0Scale(frame.channels)));
    }
}
