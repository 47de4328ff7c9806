/*
 * Checks the linearity analysis and its bar plot on synthetic frames. dips() builds a flat frame
 * with V-shaped dips. AnalyseLinearity must locate each dip, give the mean spacing, and give each
 * spacing's deviation from that mean. LinearityBars turns the deviations into clamped, coloured,
 * labelled bars. PaintLinearity draws them onto a canvas that records every call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "acquisition/linearity_analysis.h"
#include "display/linearity_plot.h"
#include "display/recording_canvas.h"

namespace {

// Full reflection at 700 counts with a V-shaped dip of half-width 4 at each position.
std::vector<std::uint32_t> dips(std::uint16_t channels, const std::vector<int>& positions,
                                std::uint32_t level = 700) {
    // With level 700 the dip floor is 70 at the position itself, rising 70 per channel to 350 at
    // ±4. Dip channels that fall outside the frame are skipped.
    std::vector<std::uint32_t> counts(channels, level);
    for (int p : positions) {
        for (int d = -4; d <= 4; ++d) {
            if (p + d >= 0 && p + d < channels) {
                counts[static_cast<std::size_t>(p + d)] =
                    level / 10 + static_cast<std::uint32_t>(std::abs(d)) * level / 10;
            }
        }
    }
    return counts;
}

}  // namespace

TEST(LinearityAnalysis, FindsTheDipsAndTheirDeviationsFromTheMeanSpacing) {
    // Each deviation is spacing / mean − 1. For example, positions 100, 200, 302 give spacings 100
    // and 102 with mean 101, so the deviations are −1/101 and +1/101. Four dips give spacings 200,
    // 210, 200 with mean 610/3.
    struct Case {
        const char* what;
        std::vector<int> positions;
        std::vector<float> deviations;
        float mean;
    } cases[] = {
        {"equal spacings", {100, 300, 500}, {0.0f, 0.0f}, 200.0f},
        {"100 and 102", {100, 200, 302}, {-1.0f / 101, 1.0f / 101}, 101.0f},
        {"four dips",
         {50, 250, 460, 660},
         {200.0f / 610 * 3 - 1, 210.0f / 610 * 3 - 1, 200.0f / 610 * 3 - 1},
         610.0f / 3},
    };
    for (const Case& c : cases) {
        const auto result = AnalyseLinearity(dips(1024, c.positions), 1024);
        ASSERT_TRUE(result) << c.what;
        ASSERT_EQ(result->dips.size(), c.positions.size()) << c.what;
        for (std::size_t k = 0; k < c.positions.size(); ++k) {
            EXPECT_NEAR(result->dips[k], static_cast<float>(c.positions[k]), 1e-3) << c.what;
        }
        ASSERT_EQ(result->deviations.size(), c.deviations.size()) << c.what;
        for (std::size_t k = 0; k < c.deviations.size(); ++k) {
            EXPECT_NEAR(result->deviations[k], c.deviations[k], 1e-5) << c.what << " " << k;
        }
        EXPECT_NEAR(result->meanSpacing, c.mean, 1e-3) << c.what;
    }
}

TEST(LinearityAnalysis, WeakFramesAndTooFewDipsGiveNothing) {
    // A frame at level 69 gives nothing and one at level 70 is analysed, so the frame maximum must
    // reach 70.
    EXPECT_FALSE(AnalyseLinearity(dips(1024, {100, 300, 500}, 69), 1024)) << "maximum 69";
    EXPECT_TRUE(AnalyseLinearity(dips(1024, {100, 300, 500}, 70), 1024)) << "maximum 70";
    // Two dips give only one spacing; three is the fewest that yields a result.
    EXPECT_FALSE(AnalyseLinearity(dips(1024, {100, 300}), 1024));
    // A dip still open at the last channel is not counted.
    EXPECT_FALSE(AnalyseLinearity(dips(256, {60, 160, 254}), 256));
    // Channel 0 above the maximum adds no depth to a dip beside it.
    auto counts = dips(256, {3, 100, 200});
    counts[0] = 5000;
    const auto result = AnalyseLinearity(counts, 256);
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->dips[0], 3.0f, 0.5f);
}

TEST(LinearityAnalysis, CalibrationFromTheMeanSpacing) {
    // The expected 2724 agrees with 266 × 1024 / 100 = 2723.84 rounded to the nearest integer.
    EXPECT_EQ(LinearityCalibration(266.0f, 100.0f, 1024), 2724);
}

TEST(LinearityPlot, BarsAreClampedColouredAndLabelled) {
    struct Case {
        float deviation;
        Colour colour;
        const char* label;
        int height;  // signed, upwards; plot height 200 gives 100 at ±2.5 %
    } cases[] = {
        {0.0f, kLinearityGreen, "+0.0%", 0},       {0.004f, kLinearityGreen, "+0.4%", 16},
        {-0.008f, kLinearityYellow, "-0.8%", -32}, {-0.0099f, kLinearityRed, "-1.0%", -40},
        {0.0099f, kLinearityRed, "+1.0%", 40},     {0.05f, kLinearityRed, "+5.0%", 100},
    };
    std::vector<float> deviations;
    for (const Case& c : cases) {
        deviations.push_back(c.deviation);
    }
    // Plot width 700, height 200, offset 10, so the zero line is at 10 + 200 / 2 = 110. Worked
    // heights: 0.004 / 0.025 × 100 = 16, 0.0099 gives 39.6 shown as 40, and 0.05 is clamped to
    // 100. A deviation of 0.99 % is already red and is labelled 1.0 %.
    const auto bars = LinearityBars(deviations, 700, 200, 10);
    ASSERT_EQ(bars.size(), std::size(cases));
    const int yc = 110;
    for (std::size_t k = 0; k < bars.size(); ++k) {
        const Case& c = cases[k];
        EXPECT_EQ(bars[k].colour, c.colour) << k;
        EXPECT_EQ(bars[k].label, c.label) << k;
        // A bar reaching above the zero line is measured up to its top, otherwise down to its
        // bottom, so a zero bar measures 0.
        const int height = bars[k].top < yc ? yc - bars[k].top : -(bars[k].bottom - yc);
        EXPECT_EQ(height, c.height) << k;
        EXPECT_EQ(bars[k].labelY, yc - 20);
    }
    // b = 0.8 × 700 / 7 = 80, g = 80 / 5 = 16: bars start at 70, 166, 262, ...
    EXPECT_EQ(bars[0].left, 70);
    // The width right − left equals b = 80, and the next bar starts one gap of 16 later.
    EXPECT_EQ(bars[0].right, 150);
    EXPECT_EQ(bars[1].left, 166);
    EXPECT_EQ(bars[0].labelX, 78);

    // Painting must begin with a black background fill and end with the white zero line across all
    // bars: 70 + 6 × 80 + 5 × 16 = 630.
    RecordingCanvas canvas;
    PaintLinearity(canvas, deviations, 0, 10, 700, 200);
    ASSERT_FALSE(canvas.calls.empty());
    EXPECT_EQ(canvas.calls.front().op, RecordingCanvas::Op::FillRect);
    EXPECT_EQ(canvas.calls.front().colour, 0x000000u);
    const auto& zero = canvas.calls.back();
    EXPECT_EQ(zero.op, RecordingCanvas::Op::LineTo);
    EXPECT_EQ(zero.x0, 70);
    EXPECT_EQ(zero.x, 630);
    EXPECT_EQ(zero.y, yc);
    EXPECT_EQ(zero.colour, 0xFFFFFFu);
}
