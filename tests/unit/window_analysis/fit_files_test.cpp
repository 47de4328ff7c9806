#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "window/analysis/fit_export.h"
#include "window/analysis/graph_file.h"

namespace {

std::string Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

void Write(const QString& path, const std::string& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

const std::string kHeader =
    "PARAMETER  freq    fqerr     hfwdt    wdterr    Izero    Izerr    Baseline     Baseerr  \r\n";

// A 9-channel spectrum of 8 GHz (1 GHz per channel) and a fitted Lorentzian on it.
FitSnapshot Snapshot() {
    FitSnapshot s;
    s.spectrum.SetChannels(9);
    s.spectrum.scanAmplitude = 8;
    for (int c = 0; c < 9; ++c) {
        s.spectrum.counts[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(10 + c);
    }
    s.model = 2;
    s.parameters = {0, 5, 100, 1, 0.5};
    s.errors = {0, 0.1, 2, 0.01, 0.02};
    s.modelProvider = std::make_shared<CFitModelProvider>(5, 100, 1, 0.5, 0, 0, nullptr);
    return s;
}

}  // namespace

TEST(GraphFile, ParameterComesFromTheFileName) {
    const std::pair<const char*, double> cases[] = {
        {"sample_25.5K.txt", 25.5}, {"default", 0}, {"run12.DAT", 12},
        {"T300K_2.txt", 300},       {"", 0},        {"x.y", 0},
    };
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(GraphParameterFromFileName(name), value) << name;
    }
}

TEST(GraphFile, RowsAppendUnderOneHeaderAndForeignContentIsKept) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("GRAPH.TXT");
    const std::array<double, 5> v{0, 120.5, 3000, 5.00123, 0.3};
    const std::array<double, 5> e{0, 1.5, 12, 0.0021, 0.0034};
    const std::string row = DetailedGraphRow(10, v, e);
    EXPECT_EQ(row, "    10  5.00123  0.0021     0.3  0.0034    3000      12   120.5     1.5 \n");

    ASSERT_FALSE(AppendToGraphFile(path.toStdString(), row));
    ASSERT_FALSE(AppendToGraphFile(path.toStdString(), DetailedGraphRow(20, v, e)));
    EXPECT_EQ(Read(path), kHeader +
                              "    10  5.00123  0.0021     0.3  0.0034    3000      12   120.5  "
                              "   1.5 \r\n"
                              "    20  5.00123  0.0021     0.3  0.0034    3000      12   120.5  "
                              "   1.5 \r\n");

    // A file that does not start with the header keeps every byte; the header goes in front,
    // and a last line without its end is ended before the new row.
    Write(path, "old line 1\nold line 2");
    ASSERT_FALSE(AppendToGraphFile(path.toStdString(), "row\n"));
    EXPECT_EQ(Read(path), kHeader + "old line 1\nold line 2\r\nrow\r\n");
}

TEST(FitExport, ChannelRowsModelRowsAndTheParameterBlock) {
    const FitSnapshot s = Snapshot();
    // No oversampling: only channel rows, from the first channel at or above `from` to the
    // first one past `to`.
    const std::string plain = ExportFitDataBytes(s, -1, 1, 0, false);
    char row[128];
    std::snprintf(row, sizeof row, "%8G          %8G          %8lu\r\n", -1.0,
                  s.modelProvider->Evaluate(2, -1.0), 13ul);
    EXPECT_EQ(
        plain,
        "  freq                 model            experimental\r\n"
        "****************************************************\r\n" +
            std::string(row) + [&] {
                std::string rows;
                for (int c = 4; c <= 6; ++c) {
                    char r[128];
                    std::snprintf(r, sizeof r, "%8G          %8G          %8lu\r\n", c - 4.0,
                                  s.modelProvider->Evaluate(2, c - 4.0),
                                  static_cast<unsigned long>(10 + c));
                    rows += r;
                }
                return rows;
            }());

    // Three oversampled points: three model rows a quarter channel apart after each channel
    // row inside the range.
    const std::string over = ExportFitDataBytes(s, -1, 0, 3, false);
    EXPECT_NE(over.find("   -0.75          "), std::string::npos);
    EXPECT_NE(over.find("    -0.5          "), std::string::npos);
    EXPECT_NE(over.find("   -0.25          "), std::string::npos);
    EXPECT_NE(over.find("    0.25          "), std::string::npos);
    EXPECT_EQ(over.find("     1.25"), std::string::npos);

    // The full range ends after the last channel, then the parameters with the 0xB1 sign.
    const std::string full = ExportFitDataBytes(s, -4, 4, 0, true);
    EXPECT_NE(full.find("\r\n       4          "), std::string::npos);
    EXPECT_NE(full.find("*****************************\r\nFinal fit parameters :\r\n"
                        "baseline : 5.000000 \xB1 0.100000\r\n"
                        "frequency : 1.000000 \xB1 0.010000 GHz\r\n"
                        "halfwidth : 0.500000 \xB1 0.020000 GHz\r\n"
                        "intensity : 100.000000 \xB1 2.000000\r\n"),
              std::string::npos);
}
