#include "window/analysis/graph_file.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "spectrum/formatted.h"
#include "window/spectrum/atomic_file.h"

namespace graphfile {

namespace {

std::string withCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

double DefaultParameter(const std::string& name) {
    static constexpr std::string_view kNumberChars = "01234567890.";
    const std::size_t start = name.find_first_of(kNumberChars);
    if (start == std::string::npos) {
        return 0;
    }
    std::size_t end = name.find_first_not_of(kNumberChars, start);
    if (end == std::string::npos) {
        end = name.size();
    }
    const std::string run = name.substr(start, end - start);
    double value = 0;
    if (std::sscanf(run.c_str(), "%lG", &value) != 1 || !std::isfinite(value)) {
        return 0;
    }
    return value;
}

std::string WithRowAppended(const std::string& oldBytes, const std::string& line) {
    const std::string header = withCrLf(kHeader);
    const std::string_view plainHeader = kHeader;
    std::string out;
    if (startsWith(oldBytes, header)) {
        out = oldBytes;
    } else if (startsWith(oldBytes, plainHeader)) {
        // Written with bare line feeds: the header is the same line.
        out = header + oldBytes.substr(plainHeader.size());
    } else {
        out = header + oldBytes;
    }
    if (out.back() != '\n') {
        out += "\r\n";
    }
    out += withCrLf(line);
    return out;
}

std::optional<std::string> Append(const std::string& directory, const std::string& line) {
    const QString path = QDir(QString::fromUtf8(directory.c_str())).filePath(kFileName);
    std::string old;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            return file.errorString().toStdString();
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return file.errorString().toStdString();
        }
        old.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return writeFileAtomically(path.toStdString(), WithRowAppended(old, line));
}

}  // namespace graphfile

CAppend::CAppend(double proposed) : text_(formatted("%G", proposed)), value_(proposed) {}

bool CAppend::read() {
    char* end = nullptr;
    const double v = std::strtod(text_.c_str(), &end);
    if (end == text_.c_str() || !std::isfinite(v)) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    value_ = v;
    return true;
}
