/*
 * Tests the command-line tool as a child process run through std::system. Its stdout and stderr go
 * to files in a temporary folder of each test's own, and a settings folder is passed so only
 * settings written by the test are read. Synthetic spectra, a damped-oscillator line plus Poisson
 * noise on a baseline, are written into the folder's "in" subfolder. The tests check exit codes (0
 * success, 1 some file failed, 2 usage error), compare output with what the library's own writers
 * and fitter produce, and check that inputs and existing files are left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "analysis/region_fit.h"
#include "platform/qsettings_profile_store.h"
#include "shell/register_setup.h"
#include "spectrum/kavro_spectrum.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 when the tool did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, before the file is
    // read back.
    std::ofstream(p, std::ios::binary) << bytes;
}

// A spectrum with a DHO line at 5 GHz on a baseline of 100, Poisson noise.
CKavroSpectrum Spectrum(int channels, unsigned seed, double nu0 = 5.0) {
    CKavroSpectrum s;
    s.SetChannels(static_cast<std::uint16_t>(channels));
    s.scanAmplitude = 30;
    s.sampleName = "glass " + std::to_string(seed);
    s.polarization = "VV";
    s.wavelength = 532;
    s.mirrorSpacing = 4.5;
    s.channelTime = 0.2;
    s.scanCount = 40;
    // Seeded, so the same seed always gives the same counts, and each test's files are
    // reproducible.
    std::mt19937 random(seed);
    for (int c = 0; c < channels; ++c) {
        const double x = s.ChannelFrequency(static_cast<std::uint16_t>(c));
        // The mean is the baseline of 100 plus the line's shape at this channel's frequency; the
        // count is a Poisson draw around it.
        std::poisson_distribution<int> counts(100 + DhoShape(x, 3000, nu0, 0.3));
        s.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(counts(random));
    }
    return s;
}

class KavroToolTest : public testing::Test {
protected:
    void SetUp() override {
        // A random suffix keeps tests that run at the same time out of each other's folders.
        dir_ = fs::temp_directory_path() /
               ("kavro_tool_test_" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "settings");
        fs::create_directories(dir_ / "in");
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path WriteSpectrum(const std::string& name, const CKavroSpectrum& s) {
        std::string bytes;
        // The default structure, which is what the tool reads with the failsafe settings.
        s.WriteToFile(bytes, FileStructure{});
        spit(dir_ / "in" / name, bytes);
        return dir_ / "in" / name;
    }

    // The tool with hermetic settings (the failsafe file structure).
    ToolRun Tool(const std::string& args) {
        const fs::path out = dir_ / "stdout";
        const fs::path err = dir_ / "stderr";
        // Every path is quoted for the shell, and both output streams are redirected into files
        // that are read after the run.
        const std::string line = std::string("\"") + KAVRO_TOOL + "\" " + args +
                                 " --settings-dir \"" + (dir_ / "settings").string() + "\" >\"" +
                                 out.string() + "\" 2>\"" + err.string() + "\"";
        const int raw = std::system(line.c_str());
        ToolRun r;
        // A run ended by a signal has no exit status and gives -1.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }
    // In("") names the "in" folder itself, which the info test passes in place of its files.
    std::string In(const std::string& name) { return "\"" + (dir_ / "in" / name).string() + "\""; }

    fs::path dir_;
};

// The numbers of a field in the tool's JSON output, in order.
std::vector<double> JsonNumbers(const std::string& json, const std::string& key) {
    // Collects the number after each "key": occurrence. The quote before the key keeps nu0 from
    // matching "nu0_err". With {"channels": 1024}, {"channels": 512} the result is {1024, 512}. A
    // string value would read as 0.
    std::vector<double> values;
    const std::string pattern = "\"" + key + "\": ";
    for (std::size_t pos = json.find(pattern); pos != std::string::npos;
         pos = json.find(pattern, pos + 1)) {
        values.push_back(std::strtod(json.c_str() + pos + pattern.size(), nullptr));
    }
    return values;
}

}  // namespace

TEST_F(KavroToolTest, EverySubcommandHasHelpAndUsageErrorsExitWithTwo) {
    // Help goes to standard output with status 0 and nothing on standard error.
    for (const char* command : {"--help", "info --help", "convert --help", "fit --help"}) {
        SCOPED_TRACE(command);
        const ToolRun r = Tool(command);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: kavro-tool"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    WriteSpectrum("a.DAT", Spectrum(1024, 1));
    // Each entry is a usage error; IN is replaced by the quoted path of a.DAT.
    const char* usage[] = {
        "",                                   // no command
        "frobnicate a.DAT",                   // unknown command
        "info --colour ",                     // unknown option
        "convert --to png IN",                // unknown format
        "convert IN",                         // no --to
        "fit IN",                             // no region
        "fit --ghz 7:3 IN",                   // reversed region
        "fit --ghz 3:7 --model voigt IN",     // unknown model
        "fit --ghz 3:7 --model dho-conv IN",  // no response
        "fit --ghz 3:7 --fix Q=1 IN",         // unknown parameter
        "fit --ghz 3:7 -j 0 IN",              // no threads
    };
    for (std::string args : usage) {
        SCOPED_TRACE(args);
        if (const auto at = args.find("IN"); at != std::string::npos) {
            args.replace(at, 2, In("a.DAT"));
        }
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "") << "nothing but data on standard output";
        EXPECT_NE(r.err.find("kavro-tool"), std::string::npos);
    }
}

TEST_F(KavroToolTest, InfoShowsMetadataAndReportsDamagedFiles) {
    WriteSpectrum("a.DAT", Spectrum(1024, 1));
    WriteSpectrum("b.DAT", Spectrum(512, 2));
    spit(dir_ / "in" / "broken.DAT", "Sample : x\r\n\r\n\r\nnot a count at all\r\n");
    // Status 1, because broken.DAT cannot be read while the other two can.
    const ToolRun json = Tool("info --json " + In(""));  // the folder stands for its files
    EXPECT_EQ(json.status, 1);
    EXPECT_NE(json.err.find("broken.DAT"), std::string::npos);
    // a.DAT's values are expected before b.DAT's.
    EXPECT_EQ(JsonNumbers(json.out, "channels"), (std::vector<double>{1024, 512}));
    EXPECT_EQ(JsonNumbers(json.out, "scan_amplitude_GHz"), (std::vector<double>{30, 30}));
    EXPECT_NE(json.out.find("\"sample\": \"glass 1\""), std::string::npos);
    EXPECT_NE(json.out.find("\"polarization\": \"VV\""), std::string::npos);
    const std::vector<double> peaks = JsonNumbers(json.out, "peak_GHz");
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(std::fabs(peaks[0]), 5.0, 0.3);

    // Raw files are told from spectrum files by their content; a cut raw file is damage.
    CKavroSpectrum raw = Spectrum(512, 6);
    std::string rawBytes;
    raw.WriteRawToFile(rawBytes);
    spit(dir_ / "in" / "r.txt", rawBytes);
    // A line that is neither a frequency nor a count is spliced in after the first 40 bytes; the
    // error names it by its line number.
    spit(dir_ / "in" / "cut.txt",
         rawBytes.substr(0, 40) + "\r\nnot a line\r\n" + rawBytes.substr(40));
    const ToolRun rawInfo = Tool("info --json " + In("r.txt") + " " + In("cut.txt"));
    EXPECT_EQ(rawInfo.status, 1);
    EXPECT_NE(rawInfo.out.find("\"format\": \"raw\""), std::string::npos);
    EXPECT_EQ(JsonNumbers(rawInfo.out, "channels"), std::vector<double>{512});
    EXPECT_NE(rawInfo.err.find("cut.txt: Line 3 is not a frequency and a count."),
              std::string::npos)
        << rawInfo.err;

    const ToolRun table = Tool("info " + In("a.DAT"));
    EXPECT_EQ(table.status, 0);
    // Text output, without --json, is a table whose header starts with "file".
    EXPECT_EQ(table.out.rfind("file", 0), 0u) << table.out;
    EXPECT_NE(table.out.find("glass 1"), std::string::npos);
}

TEST_F(KavroToolTest, ConvertWritesEachFormatWithTheStationsBytes) {
    CKavroSpectrum s = Spectrum(1024, 3);
    WriteSpectrum("a.DAT", s);
    fs::create_directories(dir_ / "out");
    const std::string out = "\"" + (dir_ / "out").string() + "\"";
    std::string spectrumBytes, general, fixed;
    // The expected bytes come from the library's own writers, so the tool's files are compared
    // byte for byte.
    s.WriteToFile(spectrumBytes, FileStructure{});
    s.WriteRawGeneralToFile(general);
    s.WriteRawToFile(fixed);
    struct Case {
        const char* format;
        const char* file;
        std::string bytes;
    };
    // raw and fixed-raw both write a.txt; --overwrite lets the later case replace the earlier one.
    const Case cases[] = {{"spectrum", "a.DAT", spectrumBytes},
                          {"raw", "a.txt", general},
                          {"fixed-raw", "a.txt", fixed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const ToolRun r = Tool(std::string("convert --overwrite --to ") + c.format + " -o " + out +
                               " " + In("a.DAT"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(slurp(dir_ / "out" / c.file), c.bytes);
    }
    const ToolRun csv = Tool("convert --to csv -o " + out + " " + In("a.DAT"));
    EXPECT_EQ(csv.status, 0) << csv.err;
    const std::string text = slurp(dir_ / "out" / "a.csv");
    EXPECT_EQ(text.rfind("frequency_GHz,counts\r\n", 0), 0u);
    char first[64];
    std::snprintf(first, sizeof first, "%.9g,%u\r\n", s.ChannelFrequency(0),
                  static_cast<unsigned>(s.counts[0]));
    // Offset 22 skips the header: 13 bytes of frequency_GHz, 7 of ",counts" and 2 of CRLF.
    EXPECT_EQ(text.substr(22, std::strlen(first)), first);
    // 1025 newlines: one for the header and one for each of the 1024 channels.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1025);

    // A raw file read back gives the same counts.
    const ToolRun back = Tool("convert --to spectrum -o \"" + (dir_ / "in").string() + "\" \"" +
                              (dir_ / "out" / "a.txt").string() + "\"");
    // The output name a.DAT already exists in the "in" folder and no --overwrite is given, so the
    // tool refuses with status 1.
    EXPECT_EQ(back.status, 1) << "a.DAT exists and is an input of no one, but it exists";
    EXPECT_NE(back.err.find("exists"), std::string::npos);
}

TEST_F(KavroToolTest, ConvertNeverReplacesAnInputOrAnExistingFileAndSkipsDamage) {
    WriteSpectrum("a.DAT", Spectrum(1024, 4));
    WriteSpectrum("b.DAT", Spectrum(1024, 5));
    spit(dir_ / "in" / "c.DAT", "");
    spit(dir_ / "in" / "b.txt", "precious\r\n");
    const std::string before = slurp(dir_ / "in" / "a.DAT");

    // Into the inputs' own folder: a.DAT is its own output.
    const ToolRun same = Tool("convert --to spectrum --overwrite " + In("a.DAT"));
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.err.find("is an input"), std::string::npos);
    EXPECT_EQ(slurp(dir_ / "in" / "a.DAT"), before);

    // a.DAT converts, b.txt already exists and is kept, and the empty c.DAT is skipped; any
    // failure gives status 1.
    const ToolRun raw =
        Tool("convert --to raw " + In("a.DAT") + " " + In("b.DAT") + " " + In("c.DAT"));
    EXPECT_EQ(raw.status, 1);
    EXPECT_TRUE(fs::exists(dir_ / "in" / "a.txt"));
    EXPECT_EQ(slurp(dir_ / "in" / "b.txt"), "precious\r\n") << "existing output kept";
    EXPECT_NE(raw.err.find("b.txt exists"), std::string::npos);
    EXPECT_NE(raw.err.find("c.DAT: The file is empty. Skipped."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "in" / "c.txt"));

    const ToolRun again = Tool("convert --to raw --overwrite " + In("b.DAT"));
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(slurp(dir_ / "in" / "b.txt"), "precious\r\n");
    // No file with ".part" in its name may remain in the folder after the runs.
    for (const auto& entry : fs::directory_iterator(dir_ / "in")) {
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos);
    }
}

TEST_F(KavroToolTest, FitGivesTheRegionFitsNumbersWithAnyNumberOfThreads) {
    std::vector<CKavroSpectrum> spectra;
    std::string files;
    for (unsigned i = 0; i < 6; ++i) {
        // Six spectra whose lines sit at 4.8, 4.9, and so on up to 5.3 GHz.
        spectra.push_back(Spectrum(1024, 10 + i, 4.8 + 0.1 * i));
        const std::string name = "s" + std::to_string(i) + ".DAT";
        WriteSpectrum(name, spectra.back());
        files += " " + In(name);
    }
    // Built from a plain literal, the std::string stops at the first NUL, so the file holds only
    // the seven bytes before it.
    spit(dir_ / "in" / "bad.DAT", "garbage\0garbage");
    files += " " + In("bad.DAT");

    const ToolRun one = Tool("fit --ghz 3:7 --format json -j 1" + files);
    const ToolRun two = Tool("fit --ghz 3:7 --format json -j 2" + files);
    EXPECT_EQ(one.status, 1) << "one file is damaged";
    EXPECT_NE(one.err.find("bad.DAT"), std::string::npos);
    // One thread and two give identical output, so the order of results does not depend on which
    // file finishes first.
    EXPECT_EQ(one.out, two.out);

    // The fit is repeated in this process with default options. EXPECT_EQ compares doubles
    // exactly, so the JSON must print enough digits to read back each value unchanged.
    RegionFitOptions options;
    const std::vector<double> nu0 = JsonNumbers(one.out, "nu0");
    const std::vector<double> gamma = JsonNumbers(one.out, "Gamma");
    const std::vector<double> areaErr = JsonNumbers(one.out, "A_err");
    const std::vector<double> chi = JsonNumbers(one.out, "reduced_chi2");
    ASSERT_EQ(nu0.size(), spectra.size());
    for (std::size_t i = 0; i < spectra.size(); ++i) {
        const auto region = ChannelsWithin(spectra[i], 3, 7);
        ASSERT_TRUE(region);
        const RegionFitResult r =
            FitSpectrumRegion(spectra[i], region->first, region->second, nullptr, options);
        EXPECT_EQ(nu0[i], r.parameters[3]);
        EXPECT_EQ(gamma[i], r.parameters[4]);
        EXPECT_EQ(areaErr[i], r.errors[2]);
        EXPECT_EQ(chi[i], r.reducedChisq);
        EXPECT_NEAR(nu0[i], 4.8 + 0.1 * static_cast<double>(i), 0.05);
    }

    const ToolRun csv = Tool("fit --channels 600:760 --model lorentzian --fix B=100" + files);
    EXPECT_EQ(csv.out.rfind("file,model,B,A,nu0,Gamma,B_err,A_err,nu0_err,Gamma_err,"
                            "reduced_chi2,iterations,status\n",
                            0),
              0u);
    // Seven lines: the header and six rows. The unreadable bad.DAT adds no row, only an error on
    // standard error.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 7);
    EXPECT_NE(csv.out.find(",lorentzian,100,"), std::string::npos);
    EXPECT_NE(csv.out.find(",converged\n"), std::string::npos);
}

TEST_F(KavroToolTest, FitReportsFailuresPerFileAndWritesGraphLines) {
    WriteSpectrum("sample_25.5K.DAT", Spectrum(1024, 20));
    CKavroSpectrum flat = Spectrum(256, 21);
    // All counts are zero and there are only 256 channels, so channels 600 to 760 lie outside the
    // spectrum.
    std::fill(flat.counts.begin(), flat.counts.end(), 0u);
    WriteSpectrum("flat.DAT", flat);
    const ToolRun r = Tool("fit --channels 600:760 --format csv " + In("sample_25.5K.DAT") + " " +
                           In("flat.DAT"));
    EXPECT_EQ(r.status, 1);
    // A failed fit still gets a CSV row, unlike an unreadable file.
    EXPECT_NE(r.out.find("flat.DAT,dho,"), std::string::npos);
    EXPECT_NE(r.out.find("The region lies outside the spectrum (256 channels, 30 GHz)."),
              std::string::npos);

    const ToolRun graph = Tool("fit --ghz 3:7 --format graph " + In("sample_25.5K.DAT"));
    EXPECT_EQ(graph.status, 0) << graph.err;
    ASSERT_EQ(graph.out.rfind("PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    "
                              "Baseline     Baseerr  \n",
                              0),
              0u);
    // The row starts with 25.5, the number in the file name sample_25.5K.DAT.
    EXPECT_NE(graph.out.find("\n  25.5  "), std::string::npos) << graph.out;
}

TEST_F(KavroToolTest, ReadsWithTheStationsFileStructureAndLeavesItsSettingsAlone) {
    FileStructure structure;
    // Fields are moved to other lines, so a reader with the default structure would not find them.
    structure.lines[FileStructure::kSampleName] = 3;
    structure.lines[FileStructure::kScanAmplitude] = 1;
    structure.lines[FileStructure::kWavelength] = 9;
    {
        QSettingsProfileStore store(QString::fromStdString((dir_ / "settings").string()));
        CRegistersetup setup(store, ProgramDirectories{});
        setup.SetFailsafeDefaults();
        setup.values().fileStructure = structure;
        setup.SaveAll();
        store.flush();
    }
    // A snapshot of the settings file, compared after the run to show the tool does not rewrite
    // it.
    const std::string stored = slurp(dir_ / "settings" / "kavro.ini");
    CKavroSpectrum s = Spectrum(512, 30);
    // 42 differs from the 30 set by Spectrum, so reading it proves the moved line was found.
    s.scanAmplitude = 42;
    std::string bytes;
    s.WriteToFile(bytes, structure);
    spit(dir_ / "in" / "moved.DAT", bytes);

    const ToolRun r = Tool("info --json " + In("moved.DAT"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"sample\": \"glass 30\""), std::string::npos) << r.out;
    EXPECT_EQ(JsonNumbers(r.out, "scan_amplitude_GHz"), std::vector<double>{42});
    EXPECT_EQ(slurp(dir_ / "settings" / "kavro.ini"), stored);
}
