/*
 * Builds and appends the rows of GRAPH.TXT. It reads a parameter out of a spectrum file name and
 * formats a detailed fit's results as one row. To append a row it reads the whole file, puts the
 * header in front if it is missing, and writes everything back through writeFileAtomically. Added
 * rows and an inserted header get CR LF line ends, while text already in the file is kept byte for
 * byte.
 */
#include "window/analysis/graph_file.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/spectrum/atomic_file.h"

namespace {

std::string crlf(const std::string& lines) {
    std::string out;
    out.reserve(lines.size() + 8);
    for (char c : lines) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The header without its line end, as it stands at the start of a file.
bool startsWithHeader(const std::string& bytes) {
    std::string header = kGraphHeader;
    header.pop_back();
    // Matching the header without its LF lets a file with either LF or CR LF endings count as
    // headed; a successful compare also means bytes holds at least the header, so substr below
    // starts in range.
    if (bytes.compare(0, header.size(), header) != 0) {
        return false;
    }
    const std::string rest = bytes.substr(header.size(), 2);
    return rest == "\r\n" || (!rest.empty() && rest[0] == '\n');
}

}  // namespace

double GraphParameterFromFileName(const std::string& fileName) {
    // A name with no digit run, or whose run is only a point, such as "run.txt" (run "."), makes
    // sscanf fail and gives 0; "v1.2.3" reads as 1.2 because sscanf stops at the second point.
    static constexpr const char* kRun = "01234567890.";
    const std::size_t start = fileName.find_first_of(kRun);
    if (start == std::string::npos) {
        return 0;
    }
    std::size_t end = fileName.find_first_not_of(kRun, start);
    const std::string run = fileName.substr(start, end == std::string::npos ? end : end - start);
    double value = 0;
    if (std::sscanf(run.c_str(), "%lG", &value) != 1) {
        return 0;
    }
    return value;
}

std::string DetailedGraphRow(double parameter, const std::array<double, 5>& v,
                             const std::array<double, 5>& e) {
    char row[256];
    std::snprintf(row, sizeof row, "%6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G  %6G \n", parameter,
                  v[3], e[3], v[4], e[4], v[2], e[2], v[1], e[1]);
    return row;
}

std::optional<std::string> AppendToGraphFile(const std::string& path, const std::string& row) {
    std::string bytes;
    QFile file(QString::fromStdString(path));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            return file.errorString().toStdString();
        }
        const QByteArray held = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return file.errorString().toStdString();
        }
        bytes.assign(held.constData(), static_cast<std::size_t>(held.size()));
        file.close();
    }
    if (!startsWithHeader(bytes)) {
        bytes.insert(0, crlf(kGraphHeader));
    }
    // A last line without its end would run into the new row.
    if (bytes.back() != '\n') {
        bytes += "\r\n";
    }
    bytes += crlf(row);
    return writeFileAtomically(path, bytes);
}
