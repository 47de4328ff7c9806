#include "window/spectrum/spectrum_file_check.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "spectrum/formatted.h"
#include "spectrum/kavro_spectrum.h"

namespace {

// A spectrum file holds at most 17 header lines of 255 bytes and 1024 counts; the reader never
// looks further, so the rest of a large file is not read.
constexpr qint64 kReadLimit = 64 * 1024;
constexpr std::size_t kHeaderLineLimit = 254;  // the reader's header line, its line end aside
constexpr std::size_t kCountLineLimit = 12;    // the reader's value line, its line end aside
constexpr std::size_t kMostCounts = 1024;

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// What the reader takes for a count: a number's digits first, after spaces. It ignores what
// follows them ("147.0" is 147), so that is no damage; a line that starts otherwise would be
// read as 0.
bool isCount(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] >= '0' && line[first] <= '9';
}

}  // namespace

std::optional<std::string> spectrumFileProblem(std::string_view bytes,
                                               const FileStructure& structure) {
    if (bytes.empty()) {
        return std::string("The file is empty.");
    }
    if (bytes.find('\0') != std::string_view::npos) {
        return std::string("The file holds binary data, not a spectrum.");
    }
    const int header = std::max(0, structure.headerLineCount());
    std::size_t pos = 0;
    std::size_t counts = 0;
    int line = 0;
    std::optional<int> blankLine;  // a blank line among the counts, allowed only at the end
    while (pos < bytes.size() && counts < kMostCounts) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view text = bytes.substr(pos, end - pos);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
        }
        pos = end + 1;
        ++line;
        if (line <= header) {
            if (text.size() > kHeaderLineLimit) {
                return formatted("Header line %d is longer than a spectrum file's header line.",
                                 line);
            }
            continue;
        }
        if (blank(text)) {
            blankLine = blankLine.value_or(line);
            continue;
        }
        if (blankLine) {
            return formatted("Line %d is empty in the middle of the counts.", *blankLine);
        }
        if (!isCount(text) || text.size() > kCountLineLimit) {
            return formatted(
                "Line %d is not a count: this is not a spectrum file of the configured layout.",
                line);
        }
        ++counts;
    }
    if (counts == 0) {
        return std::string("The file ends before its first count.");
    }
    return std::nullopt;
}

std::optional<std::string> readSpectrumFile(const std::string& path, const FileStructure& structure,
                                            CKavroSpectrum& into) {
    const QString name = QString::fromStdString(path);
    if (QFileInfo(name).isDir()) {
        return std::string("Cannot be read: it is a folder, not a file.");
    }
    QFile file(name);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(kReadLimit) : QByteArray();
    if (file.error() != QFileDevice::NoError) {
        return "Cannot be read (" + file.errorString().toLatin1().toStdString() + ").";
    }
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (auto problem = spectrumFileProblem(view, structure)) {
        return problem;
    }
    CKavroSpectrum read;
    read = into;
    read.ReadFromFile(view, structure);
    if (!isSupportedChannelCount(read.channels)) {
        return formatted("It holds %d channels: a spectrum has 256, 512 or 1024.",
                         static_cast<int>(read.channels));
    }
    into = read;
    return std::nullopt;
}
