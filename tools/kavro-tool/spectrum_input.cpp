/*
 * Reads a spectrum from disk in one of two text layouts and turns a spectrum back into output
 * bytes. loadSpectrum checks the path, reads the first kReadLimit bytes, rejects any that hold a
 * NUL, and splits them into lines. If the first line parses as a number pair, the raw-file checks
 * and ReadRawFromFile run first. When they do not apply or fail, readSpectrumFile tries the
 * spectrum layout. Each attempt starts from freshRecord, so the settings fill in what the file
 * does not carry. The writers return the whole output as one string.
 */
#include "spectrum_input.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "spectrum/formatted.h"
#include "window/spectrum/spectrum_file_check.h"

namespace {

// A raw file has one line per channel, at most 1024 of some 25 bytes; a spectrum file is
// smaller still. Anything past this is no part of either.
constexpr qint64 kReadLimit = 256 * 1024;
// Only rows that pass twoNumbers are counted; trailing blank rows are not.
constexpr int kMostRawLines = 1024;

// True when the line starts with a floating-point number followed by an integer. Text after them
// is ignored, so "1.5 20 x" passes and "20" alone fails.
bool twoNumbers(const std::string& line) {
    double f = 0;
    long c = 0;
    return std::sscanf(line.c_str(), "%lf %ld", &f, &c) == 2;
}

// Drops one trailing '\r' per line, so CRLF and LF files give the same rows. A final newline adds
// no empty row because the loop stops once pos passes the end. "a\n\nb" gives three rows, the
// middle one empty.
std::vector<std::string> lines(std::string_view bytes) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string line(bytes.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        out.push_back(std::move(line));
        pos = end + 1;
    }
    return out;
}

// Why bytes that start like a raw file are not one, or nothing.
std::optional<std::string> rawFileProblem(const std::vector<std::string>& rows) {
    int count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row of only spaces and tabs is allowed only if every row after it is blank too.
        // Otherwise that first blank row is reported, counted from 1.
        if (rows[i].find_first_not_of(" \t") == std::string::npos) {
            for (std::size_t j = i + 1; j < rows.size(); ++j) {
                if (rows[j].find_first_not_of(" \t") != std::string::npos) {
                    return formatted("Line %d is empty in the middle of the data.",
                                     static_cast<int>(i + 1));
                }
            }
            break;
        }
        if (!twoNumbers(rows[i])) {
            return formatted("Line %d is not a frequency and a count.", static_cast<int>(i + 1));
        }
        // The count rises only after a row has passed, so 1024 good rows are accepted and the
        // 1025th is reported.
        if (++count > kMostRawLines) {
            return std::string(
                "It has more than 1024 lines: a spectrum has at most 1024 channels.");
        }
    }
    return std::nullopt;
}

// 1024 channels, a scan amplitude of 50.0, and mirror spacing and wavelength from the settings.
CKavroSpectrum freshRecord(const ToolSettings& settings) {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = 50.0;
    s.mirrorSpacing = settings.mirrorSpacing;
    s.wavelength = settings.laserWavelength;
    return s;
}

}  // namespace

std::optional<std::string> loadSpectrum(const std::string& path, const ToolSettings& settings,
                                        LoadedSpectrum& out) {
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (!info.exists()) {
        return std::string("No such file.");
    }
    if (info.isDir()) {
        return std::string("It is a folder, not a file.");
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        return "Cannot be read (" + file.errorString().toStdString() + ").";
    }
    // A longer file is judged on its first kReadLimit bytes only.
    const QByteArray bytes = file.read(kReadLimit);
    if (file.error() != QFileDevice::NoError) {
        return "Cannot be read (" + file.errorString().toStdString() + ").";
    }
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (view.find('\0') != std::string_view::npos) {
        return std::string("The file holds binary data, not a spectrum.");
    }
    const std::vector<std::string> rows = lines(view);
    // A spectrum file's first header line may hold two numbers too: a file that starts like
    // a raw file but is not one gets its chance as a spectrum file.
    std::optional<std::string> rawProblem;
    if (!rows.empty() && twoNumbers(rows.front())) {
        rawProblem = rawFileProblem(rows);
        CKavroSpectrum s = freshRecord(settings);
        // The file is taken as raw only when the row checks find nothing and ReadRawFromFile
        // succeeds.
        if (!rawProblem && s.ReadRawFromFile(view)) {
            out.spectrum = std::move(s);
            out.format = "raw";
            return std::nullopt;
        }
    }
    // A new record, so nothing set during the failed raw attempt carries over.
    CKavroSpectrum s = freshRecord(settings);
    if (auto problem = readSpectrumFile(path, settings.structure, s)) {
        // A reason from the raw checks is returned in preference to the spectrum reader's. If the
        // raw checks passed but ReadRawFromFile failed, rawProblem is empty and the spectrum
        // reader's reason is returned.
        return rawProblem ? rawProblem : problem;
    }
    out.spectrum = std::move(s);
    out.format = "spectrum";
    return std::nullopt;
}

std::string spectrumFileBytes(const CKavroSpectrum& spectrum, const FileStructure& structure) {
    std::string out;
    spectrum.WriteToFile(out, structure);
    return out;
}

std::string rawGeneralBytes(const CKavroSpectrum& spectrum) {
    CKavroSpectrum copy(spectrum);
    std::string out;
    copy.WriteRawGeneralToFile(out);
    return out;
}

std::string rawFixedBytes(const CKavroSpectrum& spectrum) {
    CKavroSpectrum copy(spectrum);
    std::string out;
    copy.WriteRawToFile(out);
    return out;
}

// Rows end in CRLF. Frequencies print with %.9g, so 12.3456789012 becomes 12.3456789, and counts
// print as unsigned integers, for channels 0 to channels-1.
std::string csvBytes(const CKavroSpectrum& spectrum) {
    CKavroSpectrum copy(spectrum);
    std::string out = "frequency_GHz,counts\r\n";
    for (int c = 0; c < static_cast<int>(copy.channels); ++c) {
        out += formatted("%.9g,%u\r\n", copy.ChannelFrequency(static_cast<std::uint16_t>(c)),
                         static_cast<unsigned>(copy.counts[static_cast<std::size_t>(c)]));
    }
    return out;
}
