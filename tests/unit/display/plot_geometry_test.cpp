/*
 * Pins down the pixel arithmetic of the spectrum plot: ComputePlotGeometry's margins and its
 * channel-to-x and count-to-y mappings on linear and logarithmic scales, PlotView's zoom, pan and
 * scale-field helpers, and the axes, ticks, labels and status text that PaintPlotFrame draws.
 * Painting goes to a RecordingCanvas, and the fixture's ticksAt and textsAtX pick out y-axis ticks
 * and the texts at one column, so tests compare recorded calls against numbers worked out by hand.
 * Nearly every expected pixel follows from a marginX of 32, a marginY of 18 and a baseline of 241
 * in the kW by kH area, so changing the margin rules moves all of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "display/plot_geometry.h"
#include "display/plot_markers.h"
#include "display/plot_view.h"
#include "plot_test_support.h"

namespace {

// With 512 channels over 389 pixels each channel is about 0.76 pixel wide and x truncates: 511 ×
// 389 / 512 = 388.24 puts channel 511 at 420. With no channels sx falls back to 1 instead of
// dividing by zero.
TEST(PlotGeometry, MarginsBaselineAndChannelWidth) {
    const PlotGeometry g = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear);
    EXPECT_EQ(g.marginX, 32);
    EXPECT_EQ(g.marginY, 18);
    EXPECT_EQ(g.baseline, 241);
    EXPECT_FLOAT_EQ(g.sx, 389.0f / 512.0f);
    EXPECT_EQ(g.x(0), 32);
    EXPECT_EQ(g.x(511), 32 + 388);  // floor(511 * 389 / 512)
    EXPECT_FLOAT_EQ(ComputePlotGeometry(kW, kH, 0, 150, ScaleType::Linear).sx, 1.0f);
}

// Full scale 150 maps onto the box top at 18 and zero onto the baseline; liveY sits one pixel
// below y for the same count.
TEST(PlotGeometry, LinearFullScaleLiesOnTheTopOfTheBox) {
    const PlotGeometry g = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear);
    EXPECT_EQ(g.y(150), g.marginY);
    EXPECT_EQ(g.y(0), g.baseline);
    EXPECT_EQ(g.liveY(0), g.baseline + 1);
    // Above full scale y leaves the box but stays at pixel 1 or lower down, still inside the
    // drawing area.
    EXPECT_LT(g.y(160), g.marginY);
    EXPECT_GE(g.y(160), 1);
    EXPECT_EQ(g.y(10, 2.0), g.y(20));  // the scale factor multiplies the count term
}

// On the log scale a count of 0 is placed like a count of 1, both on the baseline, and the live
// trace again runs one pixel lower.
TEST(PlotGeometry, LogarithmicZeroAndOneSitOnTheBaseline) {
    const PlotGeometry g = ComputePlotGeometry(kW, kH, 512, 1000, ScaleType::Logarithmic);
    EXPECT_EQ(g.y(0), 241);
    EXPECT_EQ(g.y(1), 241);
    EXPECT_EQ(g.liveY(0), 242);
    EXPECT_EQ(g.liveY(1), 242);
    EXPECT_EQ(g.y(1000), g.marginY);
}

TEST(PlotGeometry, UndefinedScalesStayDrawable) {
    // Ymax 0 (linear) and Ymax 1 (logarithmic) divide by zero.
    for (const auto scale : {ScaleType::Linear, ScaleType::Logarithmic}) {
        const PlotGeometry g =
            ComputePlotGeometry(kW, kH, 512, scale == ScaleType::Linear ? 0 : 1, scale);
        // Even with an undefined scale, zero stays on the baseline and any positive count is
        // pushed above the area, clamped at -32768.
        EXPECT_EQ(g.y(0), g.baseline);
        EXPECT_LT(g.y(5), 0);
        EXPECT_GE(g.y(5), -32768);
    }
    const PlotGeometry g = ComputePlotGeometry(kW, kH, 512, 1, ScaleType::Logarithmic);
    EXPECT_EQ(g.y(1), g.baseline);
    // A count far above the area never wraps back into it.
    const PlotGeometry normal = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear);
    EXPECT_EQ(normal.y(4000000000u), -32768);
}

// By the table, zooming in rounds up (3 / 2 gives 2, 7 / 3 gives 3) and never drops below 1, a
// zero scale zooms in to 10 and out to 0, and zooming out stops at kMaxScale: 900000000 × 2 would
// pass it.
TEST(PlotView, ZoomSteps) {
    struct Case {
        int ymax;
        double factor;
        int in;
        int out;
    };
    const std::vector<Case> cases = {
        {3, 2.0, 2, 6},         {1, 2.0, 1, 2},  {0, 2.0, 10, 0},
        {1000, 2.0, 500, 2000}, {7, 3.0, 3, 21}, {900000000, 2.0, 450000000, kMaxScale},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomIn(c.ymax, c.factor), c.in) << c.ymax;
        EXPECT_EQ(ZoomOut(c.ymax, c.factor), c.out) << c.ymax;
    }
    EXPECT_EQ(ZoomIn(40, 0.0), 40);  // a broken factor leaves the scale alone
    // A stored ymax of 0 starts the view at 150; a nonzero one, 1000 here, is kept.
    EXPECT_EQ(InitialYmax(0), 150);
    EXPECT_EQ(InitialYmax(1000), 1000);
}

// Parses as scanf's %d does: leading spaces skipped, trailing text ignored, a sign only when a
// digit follows it directly, values beyond an int saturating at 2147483647, and no digits giving
// an empty result.
TEST(PlotView, ScaleFieldReadsLikePercentD) {
    EXPECT_EQ(ReadScaleField("1500"), 1500);
    EXPECT_EQ(ReadScaleField("  42abc"), 42);
    EXPECT_EQ(ReadScaleField("-7"), -7);
    EXPECT_EQ(ReadScaleField("99999999999"), 2147483647);
    EXPECT_FALSE(ReadScaleField(""));
    EXPECT_FALSE(ReadScaleField("abc"));
    EXPECT_FALSE(ReadScaleField("- 5"));
}

class PlotFrameTest : public ::testing::Test {
protected:
    // y-axis ticks are the only horizontal segments running from x0 to x1, which is how they are
    // told apart from the axes and traces.
    std::vector<RecordingCanvas::Segment> ticksAt(int x0, int x1) const {
        std::vector<RecordingCanvas::Segment> out;
        for (const auto& s : canvas.segments()) {
            if (s.x0 == x0 && s.x1 == x1 && s.y0 == s.y1) {
                out.push_back(s);
            }
        }
        return out;
    }
    // Collects the texts drawn at one x, which is how the y-label column at x 7 is read.
    std::vector<std::string> textsAtX(int x) const {
        std::vector<std::string> out;
        for (const auto& t : canvas.texts()) {
            if (t.x == x) {
                out.push_back(t.text);
            }
        }
        return out;
    }

    // 512 channels and a 20 GHz amplitude, so the whole-scan x labels run from -10.00 to 10.00.
    CKavroSpectrum spectrum = makeSpectrum(512, 20.0);
    PlotStyle style;
    PlotView view;
    RecordingCanvas canvas;
};

TEST_F(PlotFrameTest, BackgroundFontAndAxes) {
    style.fontPoints = 9;
    style.bold = true;
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    // The first call clears the whole area in background colour 0, before any axis or text.
    const auto& first = canvas.calls.front();
    EXPECT_EQ(first.op, RecordingCanvas::Op::FillRect);
    EXPECT_EQ(first.x0, kW);
    EXPECT_EQ(first.y0, kH);
    EXPECT_EQ(first.colour, style.colours[0]);
    const auto text = canvas.findText("GHz");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->colour, style.colours[6]);
    EXPECT_EQ(text->background, style.colours[0]);
    bool fontSet = false;
    for (const auto& c : canvas.calls) {
        fontSet |= c.op == RecordingCanvas::Op::SetFont && c.font == CanvasFont{"Tahoma", 9, true};
    }
    EXPECT_TRUE(fontSet);
    // The y axis runs from the box top (32, 18) down to the baseline, and the x axis along the
    // baseline to 421, that is 32 + 389.
    const auto axes = canvas.segments(style.colours[6]);
    EXPECT_NE(std::find(axes.begin(), axes.end(),
                        RecordingCanvas::Segment{32, 18, 32, 241, style.colours[6]}),
              axes.end());
    EXPECT_NE(std::find(axes.begin(), axes.end(),
                        RecordingCanvas::Segment{32, 241, 421, 241, style.colours[6]}),
              axes.end());
}

// Five ticks divide the 223 pixels from 18 to 241 and step the labels by 150 / 5 = 30; the sixth
// label, 0, stands on the baseline without a tick at x 29 to 35.
TEST_F(PlotFrameTest, FiveYTicksGiveSixLinearLabels) {
    style.yTicks = 5;
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    const auto ticks = ticksAt(29, 35);
    ASSERT_EQ(ticks.size(), 5u);
    const std::vector<int> ys = {18, 62, 107, 151, 196};  // 18 + trunc(k * 223 / 5)
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        EXPECT_EQ(ticks[k].y0, ys[k]);
    }
    const auto labels = textsAtX(7);  // ceil(0.2 * 32)
    EXPECT_EQ(labels, (std::vector<std::string>{"150", "120", "90", "60", "30", "0"}));
    // The sixth text drawn is the "0" label, on the baseline.
    EXPECT_EQ(canvas.texts().at(5).y, 241);
}

// Three ticks on a 1000 scale give one decade per tick; at 3500 the top label reads the scale
// itself and the middle one is not a decade.
TEST_F(PlotFrameTest, LogarithmicLabelsAreDecades) {
    style.yTicks = 3;
    view.scale = ScaleType::Logarithmic;
    view.ymax = 1000;
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    EXPECT_EQ(textsAtX(7), (std::vector<std::string>{"1000", "100", "10", "1"}));
    view.ymax = 3500;  // not a power of ten: the top label still reads the scale
    style.yTicks = 2;
    canvas.clear();
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    EXPECT_EQ(textsAtX(7), (std::vector<std::string>{"3500", "60", "1"}));
}

// Four ticks over 389 pixels land at 32, 129, 226, 323 and 421 (32 + trunc(k × 389 / 4)). Each
// label is centred at 6 pixels a character: "-10.00" has six characters, so it starts at 32 - 18 =
// 14, and "-5.00" at 129 - 15 = 114.
TEST_F(PlotFrameTest, XLabelsAreFrequencyOffsets) {
    style.xTicks = 4;
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    std::vector<std::pair<int, std::string>> labels;
    for (const auto& t : canvas.texts()) {
        if (t.y == 244) {  // 259 - ceil(0.8 * 18)
            labels.emplace_back(t.x, t.text);
        }
    }
    // Centred on the ticks at 32, 129, 226, 323, 421 (6 pixels a character).
    const std::vector<std::pair<int, std::string>> expected = {
        {14, "-10.00"}, {114, "-5.00"}, {214, "0.00"}, {311, "5.00"}, {406, "10.00"}};
    EXPECT_EQ(labels, expected);
    const auto ghz = canvas.findText("GHz");
    ASSERT_TRUE(ghz);
    // ceil(453 / 2 - 20) = 207 would cover "0.00" (214 to 238): the unit moves past it.
    EXPECT_EQ(ghz->x, 240);
    EXPECT_EQ(ghz->y, 250);  // ceil(259 - 0.3 * 32)
    // The default style gives ten y ticks; the x ticks run from 238 to 244, three pixels either
    // side of the baseline, four of them for five labels.
    EXPECT_EQ(ticksAt(29, 35).size(), 10u);
    int xTicks = 0;
    for (const auto& s : canvas.segments()) {
        xTicks += s.y0 == 238 && s.y1 == 244 && s.x0 == s.x1;
    }
    EXPECT_EQ(xTicks, 4);
}

TEST_F(PlotFrameTest, NoTwoTextsOverlapAtAnySize) {
    struct Case {
        int width, height;
        unsigned xTicks;
    };
    // From the plot's smallest size up.
    const Case cases[] = {{kW, kH, 4},      {kW, kH, 10},     {kW, kH, 40},
                          {1600, 1000, 10}, {1600, 1000, 40}, {700, 420, 20}};
    for (const Case& c : cases) {
        style.xTicks = c.xTicks;
        PlotScene scene = makeScene(PlotMode::Idle, &spectrum);
        scene.width = c.width;
        scene.height = c.height;
        scene.statusLine = "acquiring";
        canvas.clear();
        PaintPlotFrame(canvas, scene, style, view);
        const auto texts = canvas.texts();
        // The x just past a text's last character; two texts are apart when their boxes separate
        // either across or down by kLineHeight.
        auto right = [](const RecordingCanvas::TextItem& t) {
            return t.x + RecordingCanvas::kCharWidth * static_cast<int>(t.text.size());
        };
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_GE(texts[i].x, 0) << texts[i].text;
            // Every text must also fit within the area, from x 0 to the width.
            EXPECT_LE(right(texts[i]), c.width) << texts[i].text;
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                const auto& a = texts[i];
                const auto& b = texts[j];
                const bool apart = right(a) <= b.x || right(b) <= a.x ||
                                   a.y + RecordingCanvas::kLineHeight <= b.y ||
                                   b.y + RecordingCanvas::kLineHeight <= a.y;
                EXPECT_TRUE(apart) << c.width << "x" << c.height << ": \"" << a.text
                                   << "\" meets \"" << b.text << "\"";
            }
        }
        // The caption needs a margin of two lines above the axis and below the status line.
        EXPECT_EQ(canvas.findText("counts").has_value(), c.height >= 532)
            << c.width << "x" << c.height;
    }
    // Thinned: ten ticks 39 pixels apart take every other label.
    style.xTicks = 10;
    // With thinning, every other label from -10.00 is kept, and 10.00 at the far end survives.
    canvas.clear();
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    EXPECT_TRUE(canvas.findText("-10.00"));
    EXPECT_FALSE(canvas.findText("-8.00"));
    EXPECT_TRUE(canvas.findText("-6.00"));
    EXPECT_TRUE(canvas.findText("10.00"));
}

// With neither an amplitude nor a scale no label or unit text is drawn at all, yet the tick marks
// remain.
TEST_F(PlotFrameTest, NoLabelsWithoutScaleOrAmplitude) {
    spectrum.scanAmplitude = 0;
    view.ymax = 0;
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    EXPECT_TRUE(canvas.texts().empty());
    EXPECT_EQ(ticksAt(29, 35).size(), 10u);  // the ticks stay
}

// With the x axis off and yTicks 0, the y-axis line is the only segment and nothing is written.
TEST_F(PlotFrameTest, DisabledAxesAndZeroTicksDrawNothing) {
    style.enableX = false;
    style.yTicks = 0;
    PaintPlotFrame(canvas, makeScene(PlotMode::Idle, &spectrum), style, view);
    EXPECT_TRUE(canvas.texts().empty());
    EXPECT_EQ(canvas.segments().size(), 1u);  // the y axis itself
}

// The status line sits at (20, 10); the backup line starts at 60% of the width on the x-label row
// at y 244.
TEST_F(PlotFrameTest, StatusAndBackupLines) {
    PlotScene scene = makeScene(PlotMode::Idle, &spectrum);
    scene.statusLine = "File : <NONAME> - UNCHANGED - PROGRAM IDLE ";
    scene.backupLine = "Last backup on file BCK1.DAT at 1000 cycles";
    PaintPlotFrame(canvas, scene, style, view);
    const auto status = canvas.findText(scene.statusLine);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->x, 20);
    EXPECT_EQ(status->y, 10);
    const auto backup = canvas.findText(scene.backupLine);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->x, 272);  // ceil(0.6 * 453)
    EXPECT_EQ(backup->y, 244);

    // In client mode the backup line is left out while the status line is still drawn.
    ClientPlotRecord record;
    scene.mode = PlotMode::Client;
    scene.client = &record;
    canvas.clear();
    PaintPlotFrame(canvas, scene, style, view);
    EXPECT_FALSE(canvas.findText(scene.backupLine));
    EXPECT_TRUE(canvas.findText(scene.statusLine));
}

}  // namespace

namespace {

// Passing the range 0 to 1 explicitly must behave like the overload without it: not zoomed, same x
// for each channel.
TEST(PlotGeometry, FrequencyZoomMapsTheVisibleChannelsOntoTheBox) {
    const PlotGeometry whole = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear, 0.0, 1.0);
    EXPECT_FALSE(whole.zoomed);
    for (std::uint32_t c : {0u, 1u, 255u, 511u}) {
        EXPECT_EQ(whole.x(c), ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear).x(c));
    }

    // From 0.25 to 0.5, channels 128 to 256 span the box, about 3 pixels each, so channel 127
    // falls left of the axis and both a channel's pixel and the one after it map back to that
    // channel.
    const PlotGeometry g = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear, 0.25, 0.5);
    EXPECT_TRUE(g.zoomed);
    EXPECT_EQ(g.x(128), g.marginX);
    EXPECT_EQ(g.x(256), kW - g.marginX);
    EXPECT_LT(g.x(127), g.marginX);
    for (std::uint16_t c : {128, 129, 200, 255}) {
        EXPECT_EQ(ChannelAtX(g.x(c), g, 512), c) << "a click on a channel's point takes it";
        EXPECT_EQ(ChannelAtX(g.x(c) + 1, g, 512), c);
    }
    EXPECT_EQ(g.y(150), whole.y(150));  // the count axis does not change
}

TEST(PlotView, FrequencyZoomKeepsItsAnchorAndStaysWithinTheScan) {
    struct Case {
        double from, to, anchor, factor;
        double wantFrom, wantTo;
    };
    const Case cases[] = {
        {0.0, 1.0, 0.5, 2.0, 0.25, 0.75},   // in around the centre
        {0.0, 1.0, 0.0, 2.0, 0.0, 0.5},     // the left end stays put
        {0.0, 1.0, 1.0, 4.0, 0.75, 1.0},    // the right end stays put
        {0.25, 0.75, 0.5, 0.25, 0.0, 1.0},  // out past the whole scan: the whole scan
        {0.8, 0.9, 0.85, 0.5, 0.75, 0.95},  // out around the anchor
        {0.9, 1.0, 0.95, 0.25, 0.6, 1.0},   // out at the right end: shifted back in
        {0.5, 0.51, 0.5, 100.0, 0.5, 0.5 + kNarrowestSpan},  // never narrower than that
    };
    for (const Case& c : cases) {
        PlotView v;
        v.from = c.from;
        v.to = c.to;
        ZoomFrequency(v, c.anchor, c.factor);
        EXPECT_NEAR(v.from, c.wantFrom, 1e-9) << c.from << " " << c.factor;
        EXPECT_NEAR(v.to, c.wantTo, 1e-9) << c.from << " " << c.factor;
    }
    // Panning is measured in whole-scan units and stops at either end without changing the width:
    // 0.2 to 0.4 by -0.5 pins at 0 to 0.2, then by +0.9 pins at 0.8 to 1.0.
    PlotView v;
    v.from = 0.2;
    v.to = 0.4;
    PanFrequency(v, -0.5);
    EXPECT_DOUBLE_EQ(v.from, 0.0);
    EXPECT_DOUBLE_EQ(v.to, 0.2);
    PanFrequency(v, 0.9);
    EXPECT_DOUBLE_EQ(v.from, 0.8);
    EXPECT_DOUBLE_EQ(v.to, 1.0);
    ZoomFrequency(v, std::nan(""), 2.0);  // ignored
    EXPECT_DOUBLE_EQ(v.from, 0.8);
}

}  // namespace
