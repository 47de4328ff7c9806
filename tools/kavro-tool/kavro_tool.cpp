/*
 * Runs the kavro-tool command line: runKavroTool picks a command (info, convert or fit) from the
 * first argument and passes the rest to an Arguments reader. Each command parses all of its
 * options first and throws UsageError for anything malformed. It then reads the station's settings
 * through a store that ignores writes, expands folders into their files, and loads each spectrum
 * with those settings. info prints one table or JSON row per file. convert writes each spectrum in
 * another format and refuses to overwrite an input or an output it has just written. fit runs the
 * region fit on a pool of threads, prints the results in input order, and can also write an HDF5
 * file.
 */
#include "kavro_tool.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/bls_export.h"
#include "analysis/instrumental_response.h"
#include "analysis/region_fit.h"
#include "platform/qsettings_profile_store.h"
#include "shell/register_setup.h"
#include "spectrum/formatted.h"
#include "spectrum_input.h"
#include "tool_text.h"
#include "window/spectrum/atomic_file.h"

namespace {

namespace fs = std::filesystem;

// Paths to and from the UTF-8 text the program keeps them in.
fs::path pathOf(const std::string& text) {
    // Building from a u8string makes the bytes count as UTF-8; a plain std::string would be read
    // in the platform's narrow encoding, which can garble non-ASCII names.
    return fs::path(std::u8string(text.begin(), text.end()));
}

// The inverse of pathOf: it gives the path's UTF-8 bytes back in a std::string, so paths go to and
// from text without loss.
std::string textOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The prefix of every message this tool writes to standard error.
constexpr const char* kProgram = "kavro-tool";

const char* kMainHelp =
    "Usage: kavro-tool COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Batch work on KAVRO spectrum files, outside the station's window.\n"
    "\n"
    "Commands:\n"
    "  info      show each spectrum's metadata and a count summary\n"
    "  convert   convert spectra to another format (spectrum, raw, fixed-raw, csv, hdf5-bls)\n"
    "  fit       fit a line in many spectra with the station's fit engine\n"
    "\n"
    "FILE may be a spectrum file or a raw file (told apart by their content) or a folder,\n"
    "which stands for the files in it. Spectrum files are read with the file structure of the\n"
    "station's settings.\n"
    "\n"
    "Options of every command:\n"
    "  --settings-dir DIR   read the settings from DIR/kavro.ini, as the station's option does\n"
    "  -h, --help           show the help of the command\n"
    "  --version            show the version\n"
    "  --                   the arguments after it are files, even those starting with -\n"
    "\n"
    "Exit status: 0 all files done, 1 some files failed, 2 usage error.\n"
    "Run 'kavro-tool COMMAND --help' for the options of a command.\n";

const char* kInfoHelp =
    "Usage: kavro-tool info [--json] FILE...\n"
    "\n"
    "Shows each spectrum's metadata (sample, polarization, scan amplitude, wavelength, mirror\n"
    "spacing, power, time per channel, scans) and a summary of its counts (total, largest,\n"
    "the frequency of the largest), one row per file.\n"
    "\n"
    "  --json               one JSON array of objects instead of the table\n"
    "  --settings-dir DIR   settings (file structure) from DIR/kavro.ini\n";

const char* kConvertHelp =
    "Usage: kavro-tool convert --to FORMAT [-o DIR] [--overwrite] FILE...\n"
    "\n"
    "Converts every FILE to FORMAT, into DIR or next to the input, under the input's name\n"
    "with the format's extension:\n"
    "  spectrum    the station's spectrum file (the configured structure and extension)\n"
    "  raw         frequency and count per line, general number format (.txt)\n"
    "  fixed-raw   frequency and count per line, six decimals (.txt), as batch conversion\n"
    "  csv         frequency_GHz,counts with a header line (.csv)\n"
    "  hdf5-bls    the community's BLS HDF5 format (.h5)\n"
    "\n"
    "  --to FORMAT          the output format (required)\n"
    "  -o, --output DIR     folder for the outputs (created when missing)\n"
    "  --overwrite          replace outputs that exist already (never an input)\n"
    "  --settings-dir DIR   settings (file structure) from DIR/kavro.ini\n"
    "\n"
    "Outputs are written whole or not at all. A damaged input is reported and skipped.\n";

const char* kFitHelp =
    "Usage: kavro-tool fit (--ghz LO:HI | --channels A:B) [OPTIONS] FILE...\n"
    "\n"
    "Fits one line with a flat baseline in the same region of every FILE, with the station's\n"
    "fit engine: the numbers are those of the detailed fit for the same region and options.\n"
    "Parameters: B baseline (counts), A area (counts GHz), nu0 frequency (GHz), Gamma half\n"
    "width (GHz).\n"
    "\n"
    "  --ghz LO:HI          the channels whose frequency lies from LO to HI GHz\n"
    "  --channels A:B       channels A to B, both included (0-based)\n"
    "  --model M            dho (default), lorentzian, gaussian, or dho-conv (the DHO\n"
    "                       convolved with the instrumental response)\n"
    "  --response FILE      instrumental response file (needed by dho-conv)\n"
    "  --centre max|zero    centre the response on its largest sample (default) or on its\n"
    "                       sample nearest 0 GHz\n"
    "  --subdivision K      channel subdivision of the convolved model (default 1: none)\n"
    "  --zero Z             zero-frequency position, GHz (default none)\n"
    "  --start P=V[,P=V]    start values instead of the guesses, e.g. --start nu0=5,Gamma=0.2\n"
    "  --fix P[=V][,...]    fix parameters, at V or at their guess, e.g. --fix B=0\n"
    "  --max-iterations N   fit cycles allowed (default 20)\n"
    "  -j, --jobs N         worker threads (default: all cores)\n"
    "  --format F           csv (default), json, or graph (GRAPH.TXT lines, the parameter\n"
    "                       taken from the file name as the detailed fit proposes it)\n"
    "  --hdf5-bls OUT.h5    also write the spectra and the results in the BLS HDF5 format\n"
    "  --overwrite          replace OUT.h5 when it exists\n"
    "  --settings-dir DIR   settings (file structure) from DIR/kavro.ini\n"
    "\n"
    "One row per file: file, model, B, A, nu0, Gamma, their errors, reduced chi-square,\n"
    "iterations, and \"converged\" or why the fit failed.\n";

// Thrown for a bad command line and caught only in runKavroTool. command names the subcommand
// whose help is suggested; when it is empty, the main help is suggested.
struct UsageError {
    std::string text;
    std::string command;
};

// Command-line arguments taken one at a time: "--name value", "--name=value", "-x value".
class Arguments {
public:
    // Collects argv from index first onward. Only the first "--" is dropped, and the index where
    // it stood is recorded; any later "--" is kept as an ordinary argument.
    Arguments(int argc, char** argv, int first) {
        for (int i = first; i < argc; ++i) {
            // filesFrom_ is an index into args_, not argv. With "fit --ghz 3:7 -- -x.spc", args_
            // holds three entries and filesFrom_ is 2, so "-x.spc" counts as a file.
            if (std::strcmp(argv[i], "--") == 0 && filesFrom_ == kNone) {
                filesFrom_ = args_.size();  // everything after "--" is a file
                continue;
            }
            args_.emplace_back(argv[i]);
        }
    }
    bool done() const { return pos_ >= args_.size(); }
    // Callers must check done() first, because this indexes past the end otherwise.
    std::string next() { return args_[pos_++]; }
    // Whether the argument just taken is an option rather than a file.
    bool isOption(const std::string& arg) const {
        // pos_ - 1 is the index of the argument that next() just returned. A lone "-" is too short
        // to count as an option, so it is taken as a file.
        return pos_ - 1 < filesFrom_ && arg.size() > 1 && arg[0] == '-';
    }
    // A value given as "--name=value" takes precedence. Otherwise the following argument is
    // consumed whatever it looks like, so "--to --overwrite" takes "--overwrite" as the format.
    std::string value(const std::string& option, const std::string& command) {
        if (pending_) {
            std::string v = *pending_;
            pending_.reset();
            return v;
        }
        if (done()) {
            throw UsageError{"option " + option + " needs a value", command};
        }
        return next();
    }
    // Splits "--name=value" into the name and a pending value.
    std::string option(std::string arg) {
        // Each new option clears the value left over from the previous one, so a value given with
        // "=" never carries over to the next option.
        pending_.reset();
        const std::size_t eq = arg.find('=');
        // Only long options are split. "-j=4" stays whole and is then rejected as an unknown
        // option.
        if (arg.starts_with("--") && eq != std::string::npos) {
            pending_ = arg.substr(eq + 1);
            arg.resize(eq);
        }
        return arg;
    }
    // For flags: "--overwrite=yes" is an error rather than being quietly accepted.
    void noValue(const std::string& option, const std::string& command) {
        if (pending_) {
            throw UsageError{"option " + option + " takes no value", command};
        }
    }

private:
    // Marks that no "--" was seen, so every argument may be an option.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::string> args_;
    std::size_t pos_ = 0;
    std::size_t filesFrom_ = kNone;
    // The part after "=" from the last option() call; value() takes it and noValue() rejects it.
    std::optional<std::string> pending_;
};

// What every command gathers from the command line: the optional settings folder, the file
// arguments as given (folders not yet expanded), and whether help was asked for.
struct Common {
    std::optional<std::string> settingsDir;
    std::vector<std::string> files;
    bool help = false;
};

// Options every command shares; false when arg is none of them.
bool commonOption(const std::string& name, Arguments& a, const std::string& command, Common& c) {
    if (name == "--settings-dir") {
        c.settingsDir = a.value(name, command);
        return true;
    }
    // Help only sets a flag. Each command prints its help after the whole line has been parsed, so
    // an unknown option anywhere on the line still ends in a usage error.
    if (name == "-h" || name == "--help") {
        c.help = true;
        return true;
    }
    return false;
}

// The station's settings, read only: the tool never changes what the station stored.
class ReadOnlyStore final : public ProfileStore {
public:
    using ProfileStore::readInt;
    using ProfileStore::readString;
    // Keeps a reference, so the wrapped store must outlive this object; loadSettings keeps both on
    // its stack.
    explicit ReadOnlyStore(const ProfileStore& store) : store_(store) {}
    std::optional<int> readInt(const std::string& key) const override {
        return store_.readInt(key);
    }
    std::optional<std::string> readString(const std::string& key) const override {
        return store_.readString(key);
    }
    // The three writes do nothing. Anything CRegistersetup tries to store while loading is dropped
    // instead of reaching the station's settings.
    void writeInt(const std::string&, int) override {}
    void writeString(const std::string&, const std::string&) override {}
    void deleteSection() override {}

private:
    const ProfileStore& store_;
};

// Throws UsageError with an empty command when the given folder is missing, so the hint points to
// the main help.
ToolSettings loadSettings(const std::optional<std::string>& dir) {
    if (dir && !QFileInfo(QString::fromStdString(*dir)).isDir()) {
        throw UsageError{"settings folder " + *dir + " does not exist", ""};
    }
    const QSettingsProfileStore stored(dir ? QString::fromStdString(*dir) : QString());
    ReadOnlyStore store(stored);
    CRegistersetup setup(store, ProgramDirectories{});
    // Defaults are set first so that every value has something in it even when nothing stored can
    // be loaded.
    setup.SetFailsafeDefaults();
    // Stored values are loaded only when CheckStoredVersion reports true; otherwise the fail-safe
    // defaults from the step above are used as they are.
    if (setup.CheckStoredVersion()) {
        setup.Load();
    }
    ToolSettings s;
    // Of all the loaded settings, the tool keeps only the file structure, the laser wavelength and
    // the last mirror spacing.
    s.structure = setup.values().fileStructure;
    s.laserWavelength = setup.values().laser_wavelength;
    s.mirrorSpacing = setup.values().last_mirror_spacing;
    return s;
}

// Folders stand for the files in them, in name order.
std::vector<std::string> expandFiles(const std::vector<std::string>& args) {
    // Arguments that are not folders, including names that do not exist, are passed through
    // unchecked; loadSpectrum reports them later. A folder expands one level deep to its plain
    // files only, sorted by name without regard to case.
    std::vector<std::string> out;
    for (const std::string& arg : args) {
        const QFileInfo info(QString::fromStdString(arg));
        if (!info.isDir()) {
            out.push_back(arg);
            continue;
        }
        const QDir dir(info.filePath());
        const QStringList names =
            dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& n : names) {
            out.push_back(QDir::cleanPath(dir.filePath(n)).toStdString());
        }
    }
    return out;
}

// Per-file errors go to standard error as "kavro-tool: FILE: reason", which keeps standard output
// free for the table, CSV or JSON.
void report(const std::string& file, const std::string& why) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), why.c_str());
}

// ---------------------------------------------------------------------------------------- info

int runInfo(Arguments& a) {
    const std::string command = "info";
    Common c;
    bool json = false;
    while (!a.done()) {
        std::string arg = a.next();
        if (a.isOption(arg)) {
            const std::string name = a.option(arg);
            if (commonOption(name, a, command, c)) {
                continue;
            }
            if (name == "--json") {
                a.noValue(name, command);
                json = true;
                continue;
            }
            throw UsageError{"unknown option " + name, command};
        }
        c.files.push_back(arg);
    }
    // Help comes before the checks for files and settings, so "info --help" works on its own.
    if (c.help) {
        std::fputs(kInfoHelp, stdout);
        return kExitSuccess;
    }
    if (c.files.empty()) {
        throw UsageError{"no files given", command};
    }
    // Settings are read only after the command line has been fully accepted.
    const ToolSettings settings = loadSettings(c.settingsDir);
    const std::vector<std::string> files = expandFiles(c.files);
    int failed = 0;
    if (json) {
        std::fputs("[", stdout);
    } else {
        std::printf("%-28s %-8s %-4s %-8s %10s %9s %9s %8s %10s %6s %12s %10s %10s  %s\n", "file",
                    "format", "pol", "channels", "span_GHz", "lambda_nm", "mirror_mm", "power_mW",
                    "ch_time_s", "scans", "total", "largest", "peak_GHz", "sample");
    }
    // Set to false after the first row that is printed; it decides whether a JSON row needs a
    // leading comma and how the array is closed.
    bool first = true;
    // The bar advances per file index; a file that fails still moves it on.
    ProgressBar bar("Reading", files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        bar.update(i);
        LoadedSpectrum loaded;
        if (auto problem = loadSpectrum(files[i], settings, loaded)) {
            report(files[i], *problem);
            ++failed;
            continue;
        }
        CKavroSpectrum& s = loaded.spectrum;
        // Summed in 64 bits, so many channels of 32-bit counts cannot overflow the total.
        unsigned long long total = 0;
        for (int ch = 0; ch < s.channels; ++ch) {
            total += s.counts[static_cast<std::size_t>(ch)];
        }
        // Index of the last channel, so the peak search covers the whole spectrum; for example,
        // 1024 channels give 0..1023.
        const auto last = static_cast<std::uint16_t>(s.channels - 1);
        const std::uint16_t peak = s.PeakChannel(0, last);
        const std::uint32_t largest = s.counts[peak];
        const double peakGHz = s.ChannelFrequency(peak);
        if (json) {
            std::printf(
                "%s\n {\"file\": %s, \"format\": %s, \"sample\": %s, \"polarization\": %s, "
                "\"channels\": %d, \"scan_amplitude_GHz\": %s, \"wavelength_nm\": %s, "
                "\"mirror_spacing_mm\": %s, \"beam_power_mW\": %s, \"channel_time_s\": %s, "
                "\"scans\": %d, \"free_comment_1\": %s, \"free_comment_2\": %s, "
                "\"extra_comment_1\": %s, \"extra_comment_2\": %s, \"total_counts\": %llu, "
                "\"largest_count\": %u, \"peak_channel\": %u, \"peak_GHz\": %s}",
                first ? "" : ",", jsonString(files[i]).c_str(), jsonString(loaded.format).c_str(),
                jsonString(s.sampleName).c_str(), jsonString(s.polarization).c_str(),
                static_cast<int>(s.channels), jsonNumber(s.scanAmplitude).c_str(),
                jsonNumber(s.wavelength).c_str(), jsonNumber(s.mirrorSpacing).c_str(),
                jsonNumber(s.beamPower).c_str(), jsonNumber(s.channelTime).c_str(),
                static_cast<int>(s.scanCount), jsonString(s.freeComment1).c_str(),
                jsonString(s.freeComment2).c_str(), jsonString(s.extraComment1()).c_str(),
                jsonString(s.extraComment2()).c_str(), total, static_cast<unsigned>(largest),
                static_cast<unsigned>(peak), jsonNumber(peakGHz).c_str());
        } else {
            // The sample name is printed last because it may contain spaces, and no fixed-width
            // column could hold it; an empty polarization is shown as "-".
            std::printf("%-28s %-8s %-4s %-8d %10G %9G %9G %8G %10G %6d %12llu %10u %10.4f  %s\n",
                        files[i].c_str(), loaded.format.c_str(),
                        s.polarization.empty() ? "-" : s.polarization.c_str(),
                        static_cast<int>(s.channels), s.scanAmplitude, s.wavelength,
                        s.mirrorSpacing, s.beamPower, s.channelTime, static_cast<int>(s.scanCount),
                        total, static_cast<unsigned>(largest), peakGHz, s.sampleName.c_str());
        }
        // Only files that produce a row clear this flag, so a file that failed to load adds no
        // stray comma.
        first = false;
    }
    bar.finish();
    if (json) {
        // Each row begins with "\n {", so a filled array ends "\n]"; when no row was printed the
        // output is "[]".
        std::fputs(first ? "]\n" : "\n]\n", stdout);
    }
    // A single unreadable file is enough for the partial-failure status, even if every other row
    // was printed.
    return failed == 0 ? kExitSuccess : kExitPartial;
}

// ------------------------------------------------------------------------------------- convert

struct OutputFormat {
    std::string name;
    std::string extension;  // with its period
};

// Maps the --to name to its extension. The spectrum format uses the configured default extension
// with a period added; an unknown name gives nullopt.
std::optional<OutputFormat> outputFormat(const std::string& name, const ToolSettings& settings) {
    if (name == "spectrum") {
        return OutputFormat{name, "." + settings.structure.defaultExt};
    }
    if (name == "raw" || name == "fixed-raw") {
        return OutputFormat{name, ".txt"};
    }
    if (name == "csv") {
        return OutputFormat{name, ".csv"};
    }
    if (name == "hdf5-bls") {
        return OutputFormat{name, ".h5"};
    }
    return std::nullopt;
}

// The file's identity for "is this the same file": its canonical path when it exists.
std::string fileKey(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves the part of the path that exists and normalizes the rest, so an
    // output that does not exist yet still gets a key that can be compared with an input's.
    const fs::path canonical = fs::weakly_canonical(pathOf(path), ec);
    // If that fails, the key falls back to the absolute path, normalized lexically, without
    // resolving links.
    return ec ? textOf(fs::absolute(pathOf(path)).lexically_normal()) : textOf(canonical);
}

// The output sits in dir when it is given, otherwise next to the input. For example,
// "/data/run.12.spc" with ".csv" and no dir becomes "/data/run.12.csv", since only the last
// extension is replaced.
std::string outputPathFor(const std::string& input, const std::optional<std::string>& dir,
                          const std::string& extension) {
    const fs::path in = pathOf(input);
    const fs::path folder = dir ? pathOf(*dir) : in.parent_path();
    std::string stem = textOf(in.filename());
    const std::size_t dot = stem.rfind('.');
    // dot > 0 keeps a name that starts with a period, such as ".scan", whole instead of reducing
    // it to an empty stem.
    if (dot != std::string::npos && dot > 0) {
        stem.resize(dot);
    }
    return textOf(folder / pathOf(stem + extension));
}

// The file name without its folder and last extension, the same stem outputPathFor uses; it
// becomes the measurement's name in the BLS file.
std::string measureName(const std::string& path) {
    std::string stem = textOf(pathOf(path).filename());
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem.resize(dot);
    }
    return stem;
}

// Copies the spectrum into the BLS entry, names it after the file stem, and takes the measurement
// date from the file's modification time.
BlsSpectrum blsSpectrumOf(const std::string& path, const CKavroSpectrum& spectrum) {
    BlsSpectrum b;
    b.name = measureName(path);
    b.spectrum = spectrum;
    const QFileInfo info(QString::fromStdString(path));
    // With the offset from UTC, so the time means the same anywhere.
    const QDateTime modified = info.lastModified();
    // Converting to a fixed offset equal to the current one keeps the same moment, but the ISO
    // text then carries "+hh:mm" instead of no zone.
    b.dateOfMeasure =
        modified.toOffsetFromUtc(modified.offsetFromUtc()).toString(Qt::ISODate).toStdString();
    return b;
}

// Parses the options first, checks them, creates the output folder, and then converts the files
// one at a time. Before each conversion it applies four guards that each skip the file and count
// it as failed.
int runConvert(Arguments& a) {
    const std::string command = "convert";
    Common c;
    std::optional<std::string> to;
    std::optional<std::string> outDir;
    bool overwrite = false;
    while (!a.done()) {
        std::string arg = a.next();
        if (a.isOption(arg)) {
            const std::string name = a.option(arg);
            if (commonOption(name, a, command, c)) {
                continue;
            }
            if (name == "--to") {
                to = a.value(name, command);
            } else if (name == "-o" || name == "--output") {
                outDir = a.value(name, command);
            } else if (name == "--overwrite") {
                a.noValue(name, command);
                overwrite = true;
            } else {
                throw UsageError{"unknown option " + name, command};
            }
            continue;
        }
        c.files.push_back(arg);
    }
    if (c.help) {
        std::fputs(kConvertHelp, stdout);
        return kExitSuccess;
    }
    // --to is checked before the settings are read, but its value is checked after, because the
    // spectrum format's extension comes from the settings.
    if (!to) {
        throw UsageError{"--to FORMAT is required", command};
    }
    const ToolSettings settings = loadSettings(c.settingsDir);
    const std::optional<OutputFormat> format = outputFormat(*to, settings);
    if (!format) {
        throw UsageError{"unknown format " + *to + " (spectrum, raw, fixed-raw, csv or hdf5-bls)",
                         command};
    }
    if (c.files.empty()) {
        throw UsageError{"no files given", command};
    }
    // The output folder is made before any file is read, so it exists even if every conversion
    // later fails; a path that exists but is not a folder is a usage error.
    if (outDir) {
        const QFileInfo info(QString::fromStdString(*outDir));
        if (info.exists() && !info.isDir()) {
            throw UsageError{"output " + *outDir + " is not a folder", command};
        }
        if (!QDir().mkpath(QString::fromStdString(*outDir))) {
            std::fprintf(stderr, "%s: cannot create the folder %s\n", kProgram, outDir->c_str());
            return kExitPartial;
        }
    }
    const std::vector<std::string> files = expandFiles(c.files);
    // Keys for all inputs are collected before anything is written, so an early output can never
    // replace an input that comes later in the list.
    std::set<std::string> inputKeys;
    for (const std::string& f : files) {
        inputKeys.insert(fileKey(f));
    }
    // Guards against two inputs with the same stem, such as a.spc and a.txt, both going to a.csv.
    // The second is refused even with --overwrite.
    std::map<std::string, std::string> written;  // output key -> the input it came from
    int failed = 0;
    ProgressBar bar("Converting", files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        bar.update(i);
        const std::string& input = files[i];
        const std::string output = outputPathFor(input, outDir, format->extension);
        const std::string key = fileKey(output);
        // For example, converting "run.txt" to raw would write "run.txt" over itself, so it is
        // refused here.
        if (inputKeys.count(key) != 0) {
            report(input, "not converted: " + output + " is an input.");
            ++failed;
            continue;
        }
        // This check comes before the --overwrite test, so --overwrite never lets one input's
        // output replace another's from the same run.
        if (auto it = written.find(key); it != written.end()) {
            report(input,
                   "not converted: " + output + " was just written from " + it->second + ".");
            ++failed;
            continue;
        }
        // Files that existed before the run are replaced only with --overwrite; the load is
        // skipped when the output would be refused anyway.
        if (!overwrite && QFileInfo::exists(QString::fromStdString(output))) {
            report(input, "not converted: " + output + " exists (--overwrite replaces it).");
            ++failed;
            continue;
        }
        LoadedSpectrum loaded;
        if (auto problem = loadSpectrum(input, settings, loaded)) {
            report(input, *problem + " Skipped.");
            ++failed;
            continue;
        }
        std::optional<std::string> error;
        // The HDF5 file is written through the BLS writer with no fit description; every other
        // format is first built into bytes in memory.
        if (format->name == "hdf5-bls") {
            error = writeBlsFile(output, {blsSpectrumOf(input, loaded.spectrum)}, nullptr);
        } else {
            std::string bytes;
            if (format->name == "spectrum") {
                bytes = spectrumFileBytes(loaded.spectrum, settings.structure);
            } else if (format->name == "raw") {
                bytes = rawGeneralBytes(loaded.spectrum);
            } else if (format->name == "fixed-raw") {
                bytes = rawFixedBytes(loaded.spectrum);
            } else {
                bytes = csvBytes(loaded.spectrum);
            }
            // writeFileAtomically returns an error text on failure, or nothing on success.
            error = writeFileAtomically(output, bytes);
        }
        if (error) {
            report(output, "not written: " + *error);
            ++failed;
            continue;
        }
        // Recorded only after a successful write, so a failed output does not block a later input
        // that maps to the same name.
        written[key] = input;
    }
    bar.finish();
    return failed == 0 ? kExitSuccess : kExitPartial;
}

// ----------------------------------------------------------------------------------------- fit

constexpr const char* kParameterNames[5] = {"", "B", "A", "nu0", "Gamma"};

// Matches without regard to case and accepts the aliases nu and f for nu0 and g for Gamma. The
// result 1..4 indexes options.start, options.fixed and the result arrays, and 0 means unknown.
std::size_t parameterIndex(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (name == "b") {
        return 1;
    }
    if (name == "a") {
        return 2;
    }
    if (name == "nu0" || name == "nu" || name == "f") {
        return 3;
    }
    if (name == "gamma" || name == "g") {
        return 4;
    }
    return 0;
}

// The whole text must be one number. strtod skips leading blanks, but trailing characters fail,
// and so do inf, nan and overflow, since an overflow gives infinity.
bool parseNumber(const std::string& text, double& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

// Overflow is not flagged here; strtol clamps to the long limits, and every caller's range check
// then rejects those.
bool parseInt(const std::string& text, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

// "P=V,P=V" (values required) or, for --fix, "P[=V],..." into the options.
void parseParameters(const std::string& text, bool fixing, RegionFitOptions& options,
                     const std::string& option) {
    // Splits on commas with the bound pos <= size, so the last item, after the final comma, is
    // also read. Empty items are skipped, so "B=0,,A=1", a trailing comma or an empty value change
    // nothing.
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const std::string item = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) {
            continue;
        }
        const std::size_t eq = item.find('=');
        const std::size_t k = parameterIndex(item.substr(0, eq));
        if (k == 0) {
            throw UsageError{
                option + ": unknown parameter " + item.substr(0, eq) + " (B, A, nu0 or Gamma)",
                "fit"};
        }
        // A bare name is allowed only with --fix; it leaves start untouched, so the parameter
        // stays fixed at its guess.
        if (eq == std::string::npos) {
            if (!fixing) {
                throw UsageError{option + ": " + item + " needs a value, e.g. " + item + "=1",
                                 "fit"};
            }
        } else {
            double v = 0;
            if (!parseNumber(item.substr(eq + 1), v)) {
                throw UsageError{option + ": " + item + " is not a number", "fit"};
            }
            // Later items and repeated options overwrite earlier values. For example, --fix
            // B=0,Gamma sets start[1]=0 and fixes both 1 and 4.
            options.start[k] = v;
        }
        if (fixing) {
            options.fixed[k] = true;
        }
    }
}

// Splits at the first colon, so "3:7" gives 3 and 7, while "3:7:9" fails because "7:9" is not a
// number. Negative bounds such as "-5:-1" parse.
bool parseRange(const std::string& text, double& lo, double& hi) {
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && parseNumber(text.substr(0, colon), lo) &&
           parseNumber(text.substr(colon + 1), hi);
}

// The number the detailed fit proposes for GRAPH.TXT: the first run of digits and periods in
// the file name, read as a number; 0 when there is none.
double graphParameter(const std::string& path) {
    // Only the file name is searched, not its folder.
    const std::string name = textOf(pathOf(path).filename());
    const std::size_t first = name.find_first_of("0123456789.");
    if (first == std::string::npos) {
        return 0;
    }
    // The run includes periods, so the extension's period can join it. For example, "T25.spc"
    // gives "25." and then 25; "sample.12.spc" gives ".12." and then 0.12; "run.spc" gives "." and
    // then 0, because sscanf fails.
    const std::size_t end = name.find_first_not_of("01234567890.", first);
    const std::string run = name.substr(first, end == std::string::npos ? end : end - first);
    double value = 0;
    return std::sscanf(run.c_str(), "%lG", &value) == 1 ? value : 0;
}

// One slot per input file, filled by whichever worker took its index. unreadable is set when
// loading failed, and result is then left untouched; spectrum is kept only when an HDF5 file is
// requested.
struct FileFit {
    std::string file;
    std::optional<std::string> unreadable;
    CKavroSpectrum spectrum;
    RegionFitResult result;
};

// Any value other than the three named models, including kModelDho, is printed as "dho".
const char* modelName(int model) {
    switch (model) {
        case kModelLorentzian:
            return "lorentzian";
        case kModelGaussian:
            return "gaussian";
        case kModelConvolvedDho:
            return "dho-conv";
        default:
            return "dho";
    }
}

// Parses and checks everything before any spectrum is read, including that the HDF5 target is new
// and is not an input, so a long run cannot fail on its options at the end. It then fits every
// file in parallel and prints the results in input order.
int runFit(Arguments& a) {
    const std::string command = "fit";
    Common c;
    RegionFitOptions options;
    std::optional<std::pair<double, double>> ghz;
    std::optional<std::pair<long, long>> channels;
    std::optional<std::string> responseFile;
    bool centreOnZero = false;
    std::string outputFormat = "csv";
    std::optional<std::string> hdf5;
    bool overwrite = false;
    // hardware_concurrency may return 0, so at least one worker is always used.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    while (!a.done()) {
        std::string arg = a.next();
        if (!a.isOption(arg)) {
            c.files.push_back(arg);
            continue;
        }
        const std::string name = a.option(arg);
        if (commonOption(name, a, command, c)) {
            continue;
        }
        if (name == "--ghz") {
            double lo = 0, hi = 0;
            const std::string v = a.value(name, command);
            if (!parseRange(v, lo, hi) || lo >= hi) {
                throw UsageError{"--ghz takes LO:HI with LO below HI, e.g. --ghz 3:7", command};
            }
            ghz = std::make_pair(lo, hi);
        } else if (name == "--channels") {
            double lo = 0, hi = 0;
            const std::string v = a.value(name, command);
            // The channels are parsed as doubles and then required to be whole, within 0..1023,
            // and with A below B; whether B fits the spectrum is checked per file.
            if (!parseRange(v, lo, hi) || lo < 0 || hi <= lo || lo != std::floor(lo) ||
                hi != std::floor(hi) || hi > 1023) {
                throw UsageError{"--channels takes A:B, whole channels 0..1023 with A below B",
                                 command};
            }
            channels = std::make_pair(static_cast<long>(lo), static_cast<long>(hi));
        } else if (name == "--model") {
            const std::string m = a.value(name, command);
            if (m == "dho") {
                options.model = kModelDho;
            } else if (m == "lorentzian") {
                options.model = kModelLorentzian;
            } else if (m == "gaussian") {
                options.model = kModelGaussian;
            } else if (m == "dho-conv") {
                options.model = kModelConvolvedDho;
            } else {
                throw UsageError{"unknown model " + m + " (dho, lorentzian, gaussian, dho-conv)",
                                 command};
            }
        } else if (name == "--response") {
            responseFile = a.value(name, command);
        } else if (name == "--centre" || name == "--center") {
            const std::string v = a.value(name, command);
            if (v != "max" && v != "zero") {
                throw UsageError{name + " takes max or zero", command};
            }
            centreOnZero = v == "zero";
        } else if (name == "--subdivision") {
            long k = 0;
            // 0 is accepted; the help gives 1 as the default, meaning no subdivision.
            if (!parseInt(a.value(name, command), k) || k < 0 || k > 1000) {
                throw UsageError{"--subdivision takes a whole number 0..1000", command};
            }
            options.subdivision = static_cast<int>(k);
        } else if (name == "--zero") {
            double z = 0;
            if (!parseNumber(a.value(name, command), z) || z < -30 || z > 30) {
                throw UsageError{"--zero takes a frequency from -30 to 30 GHz", command};
            }
            options.zeroFrequency = z;
        } else if (name == "--start") {
            parseParameters(a.value(name, command), false, options, name);
        } else if (name == "--fix") {
            parseParameters(a.value(name, command), true, options, name);
        } else if (name == "--max-iterations") {
            long n = 0;
            if (!parseInt(a.value(name, command), n) || n < 1 || n > 1000) {
                throw UsageError{"--max-iterations takes a whole number 1..1000", command};
            }
            options.maxIterations = static_cast<int>(n);
        } else if (name == "-j" || name == "--jobs") {
            long n = 0;
            if (!parseInt(a.value(name, command), n) || n < 1 || n > 256) {
                throw UsageError{"-j takes a number of threads 1..256", command};
            }
            jobs = static_cast<unsigned>(n);
        } else if (name == "--format") {
            outputFormat = a.value(name, command);
            if (outputFormat != "csv" && outputFormat != "json" && outputFormat != "graph") {
                throw UsageError{"unknown output format " + outputFormat + " (csv, json, graph)",
                                 command};
            }
        } else if (name == "--hdf5-bls") {
            hdf5 = a.value(name, command);
        } else if (name == "--overwrite") {
            a.noValue(name, command);
            overwrite = true;
        } else {
            throw UsageError{"unknown option " + name, command};
        }
    }
    if (c.help) {
        std::fputs(kFitHelp, stdout);
        return kExitSuccess;
    }
    if (ghz && channels) {
        throw UsageError{"give the region once: --ghz or --channels", command};
    }
    if (!ghz && !channels) {
        throw UsageError{"the region is required: --ghz LO:HI or --channels A:B", command};
    }
    if (c.files.empty()) {
        throw UsageError{"no files given", command};
    }
    // Stays empty unless --response is given; it is handed to the fit only for dho-conv.
    CInstrumentalResponseFunction response;
    if (responseFile) {
        if (options.model != kModelConvolvedDho) {
            throw UsageError{"--response is used by --model dho-conv only", command};
        }
        QFile file(QString::fromStdString(*responseFile));
        if (!file.open(QIODevice::ReadOnly)) {
            throw UsageError{"cannot read the response " + *responseFile, command};
        }
        const QByteArray bytes = file.readAll();
        const ResponseFileRead read = ParseResponseFile(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), response);
        // A file that declares too few samples ends the run; one that declares more samples than
        // it holds only earns a warning, and the samples that were read are used.
        if (read.status == ResponseFileRead::Status::TooFewDeclared) {
            throw UsageError{"the response " + *responseFile + " declares fewer than 3 samples",
                             command};
        }
        if (read.status == ResponseFileRead::Status::Short) {
            std::fprintf(stderr, "%s: %s: declares %ld samples, %d read.\n", kProgram,
                         responseFile->c_str(), read.declared, response.GetCount());
        }
        // --centre matters only together with --response; without a response file it is parsed and
        // then has no effect.
        response.centreOnMaximum = centreOnZero ? 0 : 1;
    }
    // Also covers dho-conv without any --response, because the default response has no samples.
    // Checks run after all options are parsed, so their order on the line does not matter.
    if (options.model == kModelConvolvedDho && response.GetCount() <= 2) {
        throw UsageError{"--model dho-conv needs --response FILE with more than 2 samples",
                         command};
    }
    // Checked before any fitting, so an existing target ends the run at once instead of after
    // every fit.
    if (hdf5 && !overwrite && QFileInfo::exists(QString::fromStdString(*hdf5))) {
        throw UsageError{*hdf5 + " exists (--overwrite replaces it)", command};
    }
    const ToolSettings settings = loadSettings(c.settingsDir);
    const std::vector<std::string> files = expandFiles(c.files);
    // Compares file keys rather than the text of the paths, so writing the HDF5 file over an input
    // is refused however the path is spelled.
    if (hdf5) {
        const std::string key = fileKey(*hdf5);
        for (const std::string& f : files) {
            if (fileKey(f) == key) {
                throw UsageError{*hdf5 + " is one of the inputs", command};
            }
        }
    }

    // Pre-sized so each worker writes only its own element; no lock is needed and the output keeps
    // input order.
    std::vector<FileFit> fits(files.size());
    std::atomic<std::size_t> nextIndex{0};
    std::atomic<std::size_t> finished{0};
    auto work = [&] {
        // Each fetch-and-increment hands one index to exactly one thread; a thread stops when its
        // index passes the end.
        for (std::size_t i = nextIndex++; i < files.size(); i = nextIndex++) {
            FileFit& f = fits[i];
            f.file = files[i];
            LoadedSpectrum loaded;
            if (auto problem = loadSpectrum(files[i], settings, loaded)) {
                f.unreadable = *problem;
            } else {
                f.spectrum = std::move(loaded.spectrum);
                int lo = 0, hi = 0;
                bool inside = true;
                if (ghz) {
                    // ChannelsWithin returns no value when no channel lies in the GHz range, and
                    // that case is reported below as outside the spectrum.
                    const auto region = ChannelsWithin(f.spectrum, ghz->first, ghz->second);
                    inside = region.has_value();
                    if (region) {
                        lo = region->first;
                        hi = region->second;
                    }
                } else {
                    lo = static_cast<int>(channels->first);
                    hi = static_cast<int>(channels->second);
                    // hi is the last channel and is included, so it must be below the channel
                    // count; for example, 0:1023 needs 1024 channels.
                    inside = hi < f.spectrum.channels;
                }
                if (!inside) {
                    f.result.failure =
                        formatted("The region lies outside the spectrum (%d channels, %G GHz).",
                                  static_cast<int>(f.spectrum.channels), f.spectrum.scanAmplitude);
                } else {
                    f.result = FitSpectrumRegion(
                        f.spectrum, lo, hi,
                        options.model == kModelConvolvedDho ? &response : nullptr, options);
                }
                // Without an HDF5 file the spectrum is no longer needed, so it is cleared to keep
                // memory low over many files.
                if (!hdf5) {
                    f.spectrum = CKavroSpectrum();  // only the HDF5 file needs it later
                }
            }
            ++finished;
        }
    };
    {
        // No more threads than files. With an empty folder there are no files, so no thread starts
        // and work() returns at once.
        const unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(files.size()));
        std::vector<std::jthread> pool;
        // Starts at 1 because the calling thread is also a worker.
        for (unsigned t = 1; t < threads; ++t) {
            pool.emplace_back(work);
        }
        // The calling thread works too, and draws the bar between files.
        ProgressBar bar("Fitting", files.size());
        std::jthread reporter;
        std::atomic<bool> stop{false};
        // The bar is redrawn every 50 ms from the finished count, and only when standard error is
        // a terminal, so redirected output gets no bar updates.
        if (isTerminal(stderr)) {
            reporter = std::jthread([&] {
                while (!stop) {
                    bar.update(finished);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
        }
        work();
        // Destroying the jthreads joins them, so every fit is done before the reporter is stopped.
        pool.clear();
        // The reporter is stopped and joined before finish(), so two threads never draw the bar at
        // once.
        stop = true;
        if (reporter.joinable()) {
            reporter.join();
        }
        bar.finish();
    }

    int failed = 0;
    bool first = true;
    if (outputFormat == "csv") {
        std::fputs(
            "file,model,B,A,nu0,Gamma,B_err,A_err,nu0_err,Gamma_err,reduced_chi2,iterations,"
            "status\n",
            stdout);
    } else if (outputFormat == "json") {
        std::fputs("[", stdout);
    } else {
        std::fputs(
            "PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    Baseline     "
            "Baseerr  \n",
            stdout);
    }
    // Results are printed only after every fit has ended, so rows appear in input order no matter
    // which thread did which file.
    for (const FileFit& f : fits) {
        if (f.unreadable) {
            report(f.file, *f.unreadable + " Skipped.");
            ++failed;
            continue;
        }
        const RegionFitResult& r = f.result;
        // A fit that did not converge still gets its row, with the failure as its status, but it
        // makes the exit status partial.
        if (!r.converged) {
            ++failed;
        }
        const std::string status = r.converged ? "converged" : r.failure;
        const auto& p = r.parameters;
        const auto& e = r.errors;
        if (outputFormat == "csv") {
            // %.17g prints enough digits for each double to read back exactly.
            std::printf("%s,%s,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%d,%s\n",
                        csvField(f.file).c_str(), modelName(options.model), p[1], p[2], p[3], p[4],
                        e[1], e[2], e[3], e[4], r.reducedChisq, r.iterations,
                        csvField(status).c_str());
        } else if (outputFormat == "json") {
            std::printf(
                "%s\n {\"file\": %s, \"model\": \"%s\", \"B\": %s, \"A\": %s, \"nu0\": %s, "
                "\"Gamma\": %s, \"B_err\": %s, \"A_err\": %s, \"nu0_err\": %s, "
                "\"Gamma_err\": %s, \"reduced_chi2\": %s, \"iterations\": %d, "
                "\"points\": %d, \"from_GHz\": %s, \"to_GHz\": %s, \"converged\": %s, "
                "\"failure\": %s}",
                first ? "" : ",", jsonString(f.file).c_str(), modelName(options.model),
                jsonNumber(p[1]).c_str(), jsonNumber(p[2]).c_str(), jsonNumber(p[3]).c_str(),
                jsonNumber(p[4]).c_str(), jsonNumber(e[1]).c_str(), jsonNumber(e[2]).c_str(),
                jsonNumber(e[3]).c_str(), jsonNumber(e[4]).c_str(),
                jsonNumber(r.reducedChisq).c_str(), r.iterations, r.points,
                jsonNumber(r.firstFrequency).c_str(), jsonNumber(r.lastFrequency).c_str(),
                r.converged ? "true" : "false",
                r.converged ? "null" : jsonString(r.failure).c_str());
        } else {
            // Only results make GRAPH.TXT lines; a failure is said on standard error.
            if (!r.converged) {
                report(f.file, "not fitted: " + r.failure);
                continue;
            }
            // Columns as in the header: the parameter from the file name, then nu0, Gamma, A and
            // B, each followed by its error.
            std::printf("%6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G \n", graphParameter(f.file),
                        p[3], e[3], p[4], e[4], p[2], e[2], p[1], e[1]);
        }
        // Lines skipped in graph format and unreadable files do not clear this flag, which keeps
        // the JSON commas correct.
        first = false;
    }
    if (outputFormat == "json") {
        std::fputs(first ? "]\n" : "\n]\n", stdout);
    }
    // Flushed before the HDF5 step so all results are out even if writing the HDF5 file is slow or
    // fails.
    std::fflush(stdout);

    if (hdf5) {
        // Every readable file goes in, including those whose fit failed; each entry carries its
        // own fit result.
        std::vector<BlsSpectrum> entries;
        for (const FileFit& f : fits) {
            if (f.unreadable) {
                continue;
            }
            BlsSpectrum b = blsSpectrumOf(f.file, f.spectrum);
            b.fit = f.result;
            entries.push_back(std::move(b));
        }
        BlsFitDescription description;
        description.model = options.model;
        description.modelName = modelName(options.model);
        if (ghz) {
            description.range = formatted("%G:%G", ghz->first, ghz->second);
        } else {
            description.range = formatted("channels %ld:%ld", channels->first, channels->second);
        }
        description.subdivision = options.subdivision;
        if (options.model == kModelConvolvedDho) {
            description.response = &response;
        }
        // No readable spectrum means nothing to write, which counts as a partial failure.
        if (entries.empty()) {
            std::fprintf(stderr, "%s: %s not written: no spectrum was read.\n", kProgram,
                         hdf5->c_str());
            return kExitPartial;
        }
        // A write error returns the partial status even when every fit converged.
        if (auto error = writeBlsFile(*hdf5, entries, &description)) {
            report(*hdf5, "not written: " + *error);
            return kExitPartial;
        }
    }
    return failed == 0 ? kExitSuccess : kExitPartial;
}

}  // namespace

// Help, the help topics and --version are handled before Arguments is built. Every UsageError
// thrown by a command ends here as the usage status, with a hint to the matching help.
int runKavroTool(int argc, char** argv) {
    // With no command, the main help goes to standard error, because running without arguments is
    // a usage error.
    if (argc < 2) {
        std::fputs(kMainHelp, stderr);
        return kExitUsage;
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        // "help TOPIC" shows that command's help; an unknown topic falls back to the main help.
        // "-h" and "--help" ignore what follows.
        if (command == "help" && argc > 2) {
            const std::string topic = argv[2];
            const char* text = topic == "info"      ? kInfoHelp
                               : topic == "convert" ? kConvertHelp
                               : topic == "fit"     ? kFitHelp
                                                    : kMainHelp;
            std::fputs(text, stdout);
            return kExitSuccess;
        }
        std::fputs(kMainHelp, stdout);
        return kExitSuccess;
    }
    if (command == "--version") {
        std::printf("kavro-tool %s\n", KAVRO_VERSION);
        return kExitSuccess;
    }
    // Arguments starts at argv[2], past the program name and the command.
    try {
        Arguments a(argc, argv, 2);
        if (command == "info") {
            return runInfo(a);
        }
        if (command == "convert") {
            return runConvert(a);
        }
        if (command == "fit") {
            return runFit(a);
        }
        // An unknown command carries no command name, so the hint points to the main help.
        throw UsageError{"unknown command " + command, ""};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.text.c_str());
        // loadSettings also throws with an empty command, so a missing settings folder points to
        // the main help as well.
        if (e.command.empty()) {
            std::fprintf(stderr, "Try '%s --help'.\n", kProgram);
        } else {
            std::fprintf(stderr, "Try '%s %s --help'.\n", kProgram, e.command.c_str());
        }
        return kExitUsage;
    }
}
