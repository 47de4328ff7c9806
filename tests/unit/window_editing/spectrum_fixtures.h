#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A spectrum file written by hand in the failsafe layout (12 header lines: sample name on 1,
// scan number 2, wavelength 4, polarization 5, power 6, mirror spacing 7, channel time 8,
// scan amplitude 9), with `channels` counts of `count` each unless `counts` is given.
struct SpectrumFixture {
    const char* sample = "quartz";
    int scans = 100;
    double wavelength = 514.5;
    const char* polarization = "VH";
    double power = 20;
    double spacing = 6.5;
    double channelTime = 0.002;
    double amplitude = 50;
    int channels = 1024;
    std::uint32_t count = 1;
    std::vector<std::uint32_t> counts;

    std::string bytes() const {
        std::ostringstream out;
        out << "Sample : " << sample << "\r\nScan number: " << scans
            << "\r\n\r\nWavelength: " << wavelength << "\r\nPolarization :  " << polarization
            << "\r\nPower: " << power << "\r\nMirror sp. : " << spacing
            << "\r\nCh. duration : " << channelTime << "\r\nScan amplitude : " << amplitude
            << "\r\n\r\n\r\n\r\n";
        for (int i = 0; i < channels; ++i) {
            out << (counts.empty() ? count : counts[static_cast<std::size_t>(i)]) << "\r\n";
        }
        return out.str();
    }
};

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Files in a temporary folder.
class FixtureFolder {
public:
    std::string path(const std::string& name) const {
        return QDir(dir_.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    std::string place(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

private:
    QTemporaryDir dir_;
};
