/*
 * Parses command-line words into SimulatorOptions using one static table of options. Each entry
 * pairs a name, an argument placeholder and help text with an apply lambda that parses and
 * range-checks its value into the struct. parseSimulatorOptions walks the words, matches each one
 * to an entry, takes its value from "=value" or from the next word, and stops at the first error.
 * simulatorHelp prints the same table, so a new option needs only one entry. splitOptionString
 * turns one string into words for the parser, and DriftShiftAt turns the drift options into a
 * shift at a given time.
 */
#include "simulator_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "acquisition/frame_decoding.h"

namespace {

// Succeeds only when from_chars consumes the whole text, so "12x", "" or " 12" fail. A value
// outside the type's range also fails, and unsigned targets reject a leading minus.
template <class T>
bool parseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// For doubles, from_chars also accepts inf and nan, so the finiteness test is needed; negative
// durations are refused as well.
bool parseSeconds(const std::string& text, double& out) {
    if (!parseNumber(text, out)) {
        return false;
    }
    return std::isfinite(out) && out >= 0;
}

// Parses comma-separated "shift:width" entries such as "5.1:0.2,7:0.3". They are appended to the
// existing lines, so a repeated --lines adds to the earlier ones.
bool parseLines(const std::string& text, std::vector<SimulatedLine>& lines) {
    std::size_t start = 0;
    // The loop runs once more when start equals the size, so an empty text or a trailing comma
    // yields an empty entry, which fails rather than being skipped.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string line = text.substr(start, comma - start);
        const std::size_t colon = line.find(':');
        SimulatedLine l;
        // The "!(x > 0)" form also rejects NaN; infinities pass that test and are caught by
        // isfinite.
        if (colon == std::string::npos || !parseNumber(line.substr(0, colon), l.shift) ||
            !parseNumber(line.substr(colon + 1), l.width) || !(l.shift > 0) || !(l.width > 0) ||
            !std::isfinite(l.shift) || !std::isfinite(l.width)) {
            return false;
        }
        lines.push_back(l);
        start = comma + 1;
    }
    return !lines.empty();
}

// Uses the same comma scan as parseLines, for "from-to" ranges. A one-channel range such as
// "90-90" is kept and a reversed one like "110-90" fails. A leading minus leaves an empty first
// half, which fails to parse.
bool parseZones(const std::string& text, std::vector<std::pair<unsigned, unsigned>>& zones) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string zone = text.substr(start, comma - start);
        const std::size_t dash = zone.find('-');
        unsigned from = 0, to = 0;
        if (dash == std::string::npos || !parseNumber(zone.substr(0, dash), from) ||
            !parseNumber(zone.substr(dash + 1), to) || to < from) {
            return false;
        }
        zones.emplace_back(from, to);
        start = comma + 1;
    }
    return !zones.empty();
}

// One command-line option. apply parses the value into the options and returns false to reject it;
// flags receive an empty string.
struct Option {
    const char* name;
    const char* argument;  // nullptr for a flag
    const char* help;
    std::function<bool(SimulatorOptions&, const std::string&)> apply;
};

const std::vector<Option>& options() {
    using O = SimulatorOptions;
    // Built once on first use and shared by the parser and the help text, so the order here is the
    // order --help shows.
    static const std::vector<Option> table = {
        {"--device", "PATH", "write to this device: a pty, a serial port or a file",
         [](O& o, const std::string& v) {
             o.device = v;
             // --device refuses an empty path.
             return !v.empty();
         }},
        {"--pty", nullptr, "create a pseudo-terminal, print its port path and write to it",
         [](O& o, const std::string&) { return o.createPty = true; }},
        {"--channels", "N", "channels per sweep: 256, 512 or 1024 (1024)",
         [](O& o, const std::string& v) {
             return parseNumber(v, o.channels) && frame_format::isValidChannelCount(o.channels);
         }},
        {"--frames", "N", "sweeps to send, 0 for no end (0)",
         [](O& o, const std::string& v) { return parseNumber(v, o.frames); }},
        {"--time-scale", "S", "run S times faster than the instrument (1)",
         [](O& o, const std::string& v) {
             return parseNumber(v, o.timeScale) && std::isfinite(o.timeScale) && o.timeScale > 0;
         }},
        {"--seed", "N", "seed of the photon noise (1)",
         [](O& o, const std::string& v) { return parseNumber(v, o.seed); }},
        {"--pattern", "P",
         "spectrum (elastic line and Brillouin doublet with photon noise),\n"
         "                           flat (noise only) or ramp (exact counts: channel i of\n"
         "                           sweep k is (7k + i) mod 4096, channel 0 is k)",
         [](O& o, const std::string& v) {
             if (v == "spectrum") {
                 o.pattern = O::Pattern::Spectrum;
             } else if (v == "ramp") {
                 o.pattern = O::Pattern::Ramp;
             } else if (v == "flat") {
                 o.pattern = O::Pattern::Flat;
             } else {
                 return false;
             }
             return true;
         }},
        {"--stream", "S",
         "frames (the controller), ascii (text lines from another kind of\n"
         "                           device, never a 0xFF byte) or filler (0xFF only, no sweep)",
         [](O& o, const std::string& v) {
             if (v == "frames") {
                 o.stream = O::Stream::Frames;
             } else if (v == "ascii") {
                 o.stream = O::Stream::Ascii;
             } else if (v == "filler") {
                 o.stream = O::Stream::FillerOnly;
             } else {
                 return false;
             }
             return true;
         }},
        {"--intensity", "C", "mean counts per sweep at a Brillouin peak (20)",
         [](O& o, const std::string& v) {
             // Accepts 0 through 4095 inclusive; fractional means are allowed.
             return parseNumber(v, o.intensity) && o.intensity >= 0 && o.intensity <= 4095;
         }},
        {"--lead-in", "SEC", "filler only for this long before the first sweep (0)",
         [](O& o, const std::string& v) { return parseSeconds(v, o.leadIn); }},
        {"--mirror-spacing", "MM", "mirror spacing; the free spectral range is c/(2d) (6)",
         [](O& o, const std::string& v) {
             return parseNumber(v, o.mirrorSpacing) && o.mirrorSpacing > 0 && o.mirrorSpacing <= 40;
         }},
        {"--scan-amplitude", "GHZ",
         "frequency range of one scan (2.5 free spectral ranges,\n"
         "                           4.3 with --alignment)",
         [](O& o, const std::string& v) {
             return parseNumber(v, o.scanAmplitude) && o.scanAmplitude > 0 &&
                    o.scanAmplitude <= 10000;
         }},
        {"--lines", "S:W,...",
         "the sample's Brillouin lines, shift and width in GHz\n"
         "                           (one at 0.3 free spectral ranges)",
         [](O& o, const std::string& v) { return parseLines(v, o.lines); }},
        {"--drift", "S0:S1:SEC",
         "the first line's shift drifts from S0 to S1 GHz in SEC/2\n"
         "                           seconds and back in the next SEC/2, e.g. 5:6:60",
         [](O& o, const std::string& v) {
             // For "5:6:60", a is 1 and b is 3, giving from 5, to 6 and period 60. A missing
             // second colon makes b npos and the option fails. A fourth field leaves "60:1" as the
             // period, which parseNumber refuses.
             const std::size_t a = v.find(':');
             const std::size_t b = a == std::string::npos ? a : v.find(':', a + 1);
             return b != std::string::npos && parseNumber(v.substr(0, a), o.driftFrom) &&
                    parseNumber(v.substr(a + 1, b - a - 1), o.driftTo) &&
                    parseNumber(v.substr(b + 1), o.driftPeriod) && o.driftFrom > 0 &&
                    o.driftTo > 0 && o.driftPeriod > 0 && std::isfinite(o.driftFrom) &&
                    std::isfinite(o.driftTo) && std::isfinite(o.driftPeriod);
         }},
        {"--alignment", nullptr, "alignment mode: FP1 dips at full reflection",
         [](O& o, const std::string&) { return o.alignment = true; }},
        {"--nonlinearity", "X", "alignment dips drift apart by this fraction across the scan",
         [](O& o, const std::string& v) {
             // The size must be strictly below 0.5, with either sign.
             return parseNumber(v, o.nonlinearity) && std::fabs(o.nonlinearity) < 0.5;
         }},
        {"--x10", nullptr, "slow sweeps, ten times the normal 0.512 s",
         [](O& o, const std::string&) { return o.x10 = true; }},
        {"--alt16", nullptr, "long gaps (2 s) between sweeps",
         [](O& o, const std::string&) { return o.alt16 = true; }},
        {"--shutter", "ZONES", "shutter closed over channel ranges, e.g. 480-544,90-110",
         [](O& o, const std::string& v) { return parseZones(v, o.shutterZones); }},
        {"--shutter-lag", "MS", "the shutter follows its bit this many ms later (0)",
         [](O& o, const std::string& v) { return parseSeconds(v, o.shutterLagMs); }},
        {"--switch-channels", "N@K", "switch to N channels after K sweeps",
         [](O& o, const std::string& v) {
             const std::size_t at = v.find('@');
             return at != std::string::npos && parseNumber(v.substr(0, at), o.switchChannels) &&
                    frame_format::isValidChannelCount(o.switchChannels) &&
                    parseNumber(v.substr(at + 1), o.switchAfter);
         }},
        {"--short-every", "K", "every K-th sweep ends early (rejected by the station)",
         [](O& o, const std::string& v) { return parseNumber(v, o.shortEvery) && o.shortEvery; }},
        {"--long-every", "K", "every K-th sweep runs past its end (rejected)",
         [](O& o, const std::string& v) { return parseNumber(v, o.longEvery) && o.longEvery; }},
        {"--garbage-every", "K", "random bytes before every K-th sweep",
         [](O& o, const std::string& v) {
             // The "&& o.garbageEvery" test, like the short and long ones, rejects 0, so an
             // explicit 0 is an error rather than a way to turn the fault off.
             return parseNumber(v, o.garbageEvery) && o.garbageEvery;
         }},
        {"--silence-after", "K[:SEC]", "once, after K sweeps, send nothing for SEC seconds (4)",
         [](O& o, const std::string& v) {
             // "3" sets only the sweep count and keeps the default seconds, while "3:1.5" sets
             // both. With no colon, substr(0, npos) below takes the whole text.
             const std::size_t colon = v.find(':');
             if (colon != std::string::npos &&
                 !parseSeconds(v.substr(colon + 1), o.silenceSeconds)) {
                 return false;
             }
             return parseNumber(v.substr(0, colon), o.silenceAfter) && o.silenceAfter;
         }},
    };
    return table;
}

}  // namespace

// Options apply in the order given, so a later scalar value overrides an earlier one, while
// --lines and --shutter accumulate. The first failure returns at once with its message.
std::optional<SimulatorOptions> parseSimulatorOptions(const std::vector<std::string>& args,
                                                      std::string* error) {
    SimulatorOptions result;
    auto fail = [&](std::string why) -> std::optional<SimulatorOptions> {
        if (error) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string name = args[k];
        std::optional<std::string> value;
        // "--frames=10" splits at the first '='. An "=" with nothing after it still counts as a
        // value, so "--frames=" fails instead of taking the next word.
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Reported with an empty message, which separates it from real errors, since every other
        // failure message here is non-empty.
        if (name == "--help" || name == "-h") {
            return fail("");
        }
        const Option* option = nullptr;
        for (const Option& o : options()) {
            if (name == o.name) {
                option = &o;
            }
        }
        if (!option) {
            return fail("unknown option " + name);
        }
        if (option->argument && !value) {
            if (k + 1 >= args.size()) {
                return fail(name + " needs " + option->argument);
            }
            // The next word is taken whatever it looks like, so "--device --pty" sets the device
            // path to "--pty".
            value = args[++k];
        }
        // A flag written as "--pty=1" is refused rather than having its value ignored.
        if (!option->argument && value) {
            return fail(name + " takes no value");
        }
        // Flag lambdas return the result of assigning true, so they always succeed.
        if (!option->apply(result, value.value_or(""))) {
            return fail("bad value for " + name + ": " + value.value_or(""));
        }
    }
    return result;
}

// Quoted text may contain blanks and joins the characters around it, so a"b c"d becomes the single
// word "ab cd". An empty pair of quotes gives an empty word because it sets inWord. There is no
// escape character, and an unclosed quote runs to the end of the text.
std::vector<std::string> splitOptionString(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

std::string simulatorHelp() {
    std::string text =
        "Usage: kavro-scanctl-sim (--device PATH | --pty) [options]\n"
        "Simulated scan controller: writes sweeps of photon counts in the controller's wire\n"
        "format at 57600 baud pace (0.512 s sweep, 0.128 s filler).\n\n";
    for (const Option& o : options()) {
        std::string left = o.name;
        if (o.argument) {
            left += std::string(" ") + o.argument;
        }
        char line[512];
        // The name column is padded to 24, so help text starts after 2 + 24 + 1 = 27 characters,
        // the indent the multi-line help strings use for their continuation lines. snprintf cuts
        // anything past 511 characters.
        std::snprintf(line, sizeof line, "  %-24s %s\n", left.c_str(), o.help);
        text += line;
    }
    text += "  --help                   show this text\n";
    return text;
}

double DriftShiftAt(const SimulatorOptions& options, double seconds) {
    // With no positive drift period the shift stays at driftFrom; the negated test also sends a
    // NaN period here.
    if (!(options.driftPeriod > 0)) {
        return options.driftFrom;
    }
    // Example: drifting from 5 to 6 GHz over 60 s gives 5.5 at 15 s, 6 at 30 s, 5.5 at 45 s and 5
    // again at 60 s.
    const double phase = std::fmod(seconds / options.driftPeriod, 1.0);
    const double up = phase < 0.5 ? 2 * phase : 2 - 2 * phase;  // a triangle, 0 .. 1 .. 0
    return options.driftFrom + (options.driftTo - options.driftFrom) * up;
}
