/*
 * Exercises MarkerPair, the two plot markers: how a click or an arrow key picks a channel, where
 * each marker's apex and read-out are drawn, its caption and the span text, and how button
 * changes, channel-count changes and zooms move, reset or hide it. Tests work against one
 * MarkerContext built from a 512-channel, 20 GHz spectrum and the default linear geometry, so the
 * click captions follow from (channel - 256) × 20 / 511. Marker 0 is shown to the user as mark1
 * and marker 1 as mark2.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/plot_markers.h"
#include "plot_test_support.h"

namespace {

class MarkerTest : public ::testing::Test {
protected:
    MarkerTest()
        : spectrum(makeSpectrum(512, 20.0)),
          geometry(ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear)),
          context{geometry, spectrum} {
        // Both markers start enabled, so clicks and keys are accepted unless a test switches one
        // off.
        markers.setEnabled(0, true);
        markers.setEnabled(1, true);
    }

    // The first pixel whose click lands on the channel.
    int clickX(std::uint16_t channel) const {
        for (int x = 0; x < kW; ++x) {
            if (ChannelAtX(x, geometry, 512) == channel) {
                return x;
            }
        }
        ADD_FAILURE() << "no pixel for channel " << channel;
        return 0;
    }

    // Declaration order matters: members are built in this order, so spectrum and geometry exist
    // before context is made from them.
    CKavroSpectrum spectrum;
    PlotGeometry geometry;
    MarkerContext context;
    MarkerPair markers;
};

TEST_F(MarkerTest, ClickOutsideTheChannelsGivesChannelZero) {
    struct Case {
        int x;
        std::uint16_t channel;
    };
    // sx = 389 / 512: no whole pixel falls on channel 511, x 421 is past the last channel.
    const std::vector<Case> cases = {{10, 0},  {31, 0},  {32, 0},  {33, 1}, {420, 510},
                                     {421, 0}, {422, 0}, {452, 0}, {-5, 0}};
    // x 33 to 420 map into the channels; a click left of the axis, on the pixels past the last
    // channel or outside the window gives channel 0, not the nearest channel.
    for (const Case& c : cases) {
        ASSERT_TRUE(markers.click(0, c.x, context));
        EXPECT_EQ(markers.marker(0).channel, c.channel) << c.x;
    }
}

// A click puts the apex 5 pixels below the trace point (y grows downward), and channel 100 gives
// (100 - 256) × 20 / 511 = -6.106, shown as -6.11.
TEST_F(MarkerTest, ClickPlacesTheMarkerAndItsCaption) {
    spectrum.counts[100] = 75;
    ASSERT_TRUE(markers.click(1, clickX(100), context));
    const auto& m = markers.marker(1);
    EXPECT_EQ(m.channel, 100);
    EXPECT_EQ(m.x, geometry.x(100));
    EXPECT_EQ(m.y, geometry.y(75) + 5);
    EXPECT_EQ(m.caption, "mark2: -6.11 GHz");  // (100 - 256) * 20 / 511

    // A click on a disabled marker is refused, and its caption falls back to the plain label with
    // a trailing space.
    markers.setEnabled(0, false);
    EXPECT_FALSE(markers.click(0, 200, context));
    EXPECT_EQ(markers.caption(0), "Mark1 ");
}

// At channel 0 going left or at 511 going right the marker stays yet the call still returns true;
// a disabled marker or an unknown command returns false.
TEST_F(MarkerTest, KeysStopAtBothEnds) {
    markers.setChannel(0, 0);
    ASSERT_TRUE(markers.moveByKey(kMarker1LeftCommand, context));
    EXPECT_EQ(markers.marker(0).channel, 0);
    markers.setChannel(1, 511);
    ASSERT_TRUE(markers.moveByKey(kMarker2RightCommand, context));
    EXPECT_EQ(markers.marker(1).channel, 511);
    markers.moveByKey(kMarker2LeftCommand, context);
    EXPECT_EQ(markers.marker(1).channel, 510);
    markers.moveByKey(kMarker1RightCommand, context);
    EXPECT_EQ(markers.marker(0).channel, 1);
    markers.setEnabled(0, false);
    EXPECT_FALSE(markers.moveByKey(kMarker1RightCommand, context));
    EXPECT_EQ(markers.marker(0).channel, 1);
    EXPECT_FALSE(markers.moveByKey(10005, context));
}

// A click and a key leave channel 0 with different captions, -10.02 and -10.00; both forms are
// expected as they stand.
TEST_F(MarkerTest, CaptionAfterClickAndAfterKeyDiffer) {
    markers.click(0, 0, context);
    EXPECT_EQ(markers.caption(0), "mark1: -10.02 GHz");
    markers.moveByKey(kMarker1LeftCommand, context);
    EXPECT_EQ(markers.marker(0).channel, 0);
    EXPECT_EQ(markers.caption(0), "mark1: -10.00 GHz");
}

// With zero amplitude the frequency is zero, but a channel below 256 keeps the minus sign: -251 ×
// 0.0 is -0.0 in floating point and prints as -0.00.
TEST_F(MarkerTest, ZeroAmplitudeGivesNegativeZeroBelowTheCentre) {
    spectrum.scanAmplitude = 0;
    markers.click(0, clickX(5), context);
    EXPECT_EQ(markers.caption(0), "mark1: -0.00 GHz");
    markers.click(1, clickX(300), context);
    EXPECT_EQ(markers.caption(1), "mark2: 0.00 GHz");
}

// The apex offset follows what last placed the marker: a click puts it 5 below the trace, rescale
// puts it on the trace, a key puts it 5 above, and recompute restores the click offset. Channel 40
// gives -216 × 20 / 511 = -8.45.
TEST_F(MarkerTest, ApexOffsetFollowsWhatPlacedTheMarker) {
    spectrum.counts[40] = 100;
    markers.click(0, clickX(40), context);
    const int onTrace = geometry.y(100);
    EXPECT_EQ(markers.marker(0).y, onTrace + 5);
    markers.rescale(context);
    EXPECT_EQ(markers.marker(0).y, onTrace);
    markers.moveByKey(kMarker1RightCommand, context);
    markers.moveByKey(kMarker1LeftCommand, context);
    EXPECT_EQ(markers.marker(0).y, onTrace - 5);
    markers.recompute(context);
    EXPECT_EQ(markers.marker(0).y, onTrace + 5);
    EXPECT_EQ(markers.caption(0), "mark1: -8.45 GHz");  // recompute uses the click caption

    // A zoom moves the apex with the trace.
    const PlotGeometry zoomed =
        ComputePlotGeometry(kW, kH, 512, ZoomIn(150, 2.0), ScaleType::Linear);
    markers.rescale(MarkerContext{zoomed, spectrum});
    EXPECT_EQ(markers.marker(0).y, zoomed.y(100));
}

// The span is the distance between the markers, after a "\n\r" separator, and empty once either
// marker is off; lowerChannel and higherChannel sort the pair.
TEST_F(MarkerTest, SpanReadOut) {
    markers.click(0, clickX(100), context);
    markers.click(1, clickX(100), context);
    EXPECT_EQ(markers.spanText(spectrum), "markers span:\n\r0.00 GHz");
    markers.click(1, clickX(356), context);
    EXPECT_EQ(markers.spanText(spectrum), "markers span:\n\r10.02 GHz");  // 256 * 20 / 511
    EXPECT_EQ(markers.lowerChannel(), 100);
    EXPECT_EQ(markers.higherChannel(), 356);
    markers.setEnabled(1, false);
    EXPECT_EQ(markers.spanText(spectrum), "");
}

// A marker beyond the channel count is pulled back to the last channel (700 to 511) and each
// enabled flag follows its button; the third flag turns both on.
TEST_F(MarkerTest, ButtonsLimitChannelsAndTheFitWindowForcesBothOn) {
    markers.setChannel(0, 700);
    markers.buttonsChanged(false, true, false, 512);
    EXPECT_EQ(markers.marker(0).channel, 511);
    EXPECT_FALSE(markers.enabled(0));
    EXPECT_TRUE(markers.enabled(1));
    markers.buttonsChanged(false, false, true, 512);
    EXPECT_TRUE(markers.bothEnabled());
}

// If either marker is beyond the new count, both are centred at 256 / 2 = 128, disabled, and true
// is returned; with both in range nothing changes and false comes back.
TEST_F(MarkerTest, FewerChannelsResetBothToTheCentre) {
    markers.setChannel(0, 700);
    markers.setChannel(1, 20);
    EXPECT_TRUE(markers.resetForChannels(256));
    EXPECT_EQ(markers.marker(0).channel, 128);
    EXPECT_EQ(markers.marker(1).channel, 128);
    EXPECT_FALSE(markers.enabled(0));
    EXPECT_FALSE(markers.enabled(1));
    markers.setChannel(0, 200);
    EXPECT_FALSE(markers.resetForChannels(256));
}

TEST_F(MarkerTest, DrawingRules) {
    spectrum.counts[100] = 60;   // well below the top
    spectrum.counts[300] = 149;  // within 40 pixels of the top: an arrow at the top edge
    markers.click(0, clickX(100), context);
    markers.click(1, clickX(300), context);
    PlotStyle style;
    RecordingCanvas canvas;
    markers.draw(canvas, geometry, style, spectrum);
    const int x = markers.marker(0).x;
    const int y = markers.marker(0).y;
    const Colour c = style.colours[2];
    // Marker 0 is drawn in colour 2 as a closed triangle pointing down to its apex, plus one short
    // tick above it.
    const std::vector<RecordingCanvas::Segment> expected = {{x, y, x - 5, y - 5, c},
                                                            {x - 5, y - 5, x + 5, y - 5, c},
                                                            {x + 5, y - 5, x, y, c},
                                                            {x, y - 7, x, y - 4, c}};
    EXPECT_EQ(canvas.segments(c), expected);
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].text, "freq: -6.11 GHz");
    // The read-out lines start 20 pixels left of the apex, 35 and 23 pixels above it.
    EXPECT_EQ(texts[0].x, x - 20);
    EXPECT_EQ(texts[0].y, y - 35);
    EXPECT_EQ(texts[1].text, "counts:    60");
    EXPECT_EQ(texts[1].y, y - 23);
    EXPECT_LE(markers.marker(1).y, 40);
    EXPECT_EQ(markers.caption(1), "mark2: 1.72 GHz");
    // The arrow points up from the axis top; its read-out stands beside it.
    const int x1 = markers.marker(1).x;
    const auto arrow = canvas.segments(style.colours[3]);
    ASSERT_FALSE(arrow.empty());
    EXPECT_EQ(arrow[0], (RecordingCanvas::Segment{x1, geometry.marginY + 12, x1, geometry.marginY,
                                                  style.colours[3]}));
    for (const auto& s : arrow) {
        EXPECT_GE(std::min(s.y0, s.y1), geometry.marginY) << "inside the axes";
    }
    EXPECT_EQ(texts[2].text, "freq:  1.72 GHz");
    EXPECT_EQ(texts[3].text, "counts:   149");
    // The read-out has 15 characters at 6 pixels each, so it has to begin right of the arrow or
    // end left of it.
    EXPECT_TRUE(texts[2].x > x1 || texts[2].x + 15 * 6 < x1) << "beside the arrow";

    // Marker 2 where it can be drawn: two ticks.
    markers.rescale(context);
    spectrum.counts[300] = 10;
    markers.click(1, clickX(300), context);
    markers.setEnabled(0, false);
    canvas.clear();
    markers.draw(canvas, geometry, style, spectrum);
    const auto segs = canvas.segments(style.colours[3]);
    // Marker 2 is three triangle segments plus two ticks, 3 pixels either side of x, where marker
    // 1 has a single centred tick.
    ASSERT_EQ(segs.size(), 5u);
    const int x2 = markers.marker(1).x;
    const int y2 = markers.marker(1).y;
    EXPECT_EQ(segs[3],
              (RecordingCanvas::Segment{x2 - 3, y2 - 7, x2 - 3, y2 - 4, style.colours[3]}));
    EXPECT_EQ(segs[4],
              (RecordingCanvas::Segment{x2 + 3, y2 - 7, x2 + 3, y2 - 4, style.colours[3]}));
}

// A count far off the scale still gets its full read-out, with a three-segment arrow ending at the
// axis top.
TEST_F(MarkerTest, AMarkerAboveTheScaleShowsAsAnArrowAndOneZoomedAwayNotAtAll) {
    spectrum.counts[100] = 100000;  // far above the scale of 150
    markers.setEnabled(1, false);
    markers.click(0, clickX(100), context);
    PlotStyle style;
    RecordingCanvas canvas;
    markers.draw(canvas, geometry, style, spectrum);
    EXPECT_TRUE(canvas.findText("counts: 100000"));
    const auto arrow = canvas.segments(style.colours[2]);
    ASSERT_EQ(arrow.size(), 3u);
    EXPECT_EQ(arrow[0].y1, geometry.marginY);

    // Zoomed onto the upper half, channel 100 is off the axis: nothing drawn.
    const PlotGeometry zoomed = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear, 0.5, 1.0);
    markers.reposition(MarkerContext{zoomed, spectrum});
    canvas.clear();
    markers.draw(canvas, zoomed, style, spectrum);
    // Channel 100 lies left of the zoomed box, so the marker makes no canvas call at all.
    EXPECT_TRUE(canvas.calls.empty());
}

// bringIntoView moves a marker that cannot be seen to a third of the visible range for marker 1
// and two thirds for marker 2: 512 / 3 = 170 and 2 × 512 / 3 = 341, and 341 gives 85 × 20 / 511 =
// 3.33.
TEST_F(MarkerTest, SwitchedOnMarkersComeIntoViewAndSwitchedOffOnesLoseTheirReadOuts) {
    MarkerPair fresh;  // both off, both on channel 0, at the axis
    fresh.buttonsChanged(true, true, false, 512);
    fresh.bringIntoView(0, context);
    fresh.bringIntoView(1, context);
    EXPECT_EQ(fresh.marker(0).channel, 170);  // a third of 512
    EXPECT_EQ(fresh.marker(1).channel, 341);
    fresh.recompute(context);
    EXPECT_EQ(fresh.caption(1), "mark2: 3.33 GHz");

    // A marker the user placed where it can be seen stays there.
    fresh.setChannel(0, 40);
    fresh.bringIntoView(0, context);
    EXPECT_EQ(fresh.marker(0).channel, 40);
    // Zoomed onto the upper half, it comes a third of the way into that half.
    const PlotGeometry zoomed = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear, 0.5, 1.0);
    fresh.bringIntoView(0, MarkerContext{zoomed, spectrum});
    // In the upper-half view, 256 + 256 / 3 = 341.
    EXPECT_EQ(fresh.marker(0).channel, 341);

    // Switching a button off restores that marker's plain caption; switchOff then resets the other
    // one to "Mark2" with no trailing space and clears the span.
    fresh.buttonsChanged(false, true, false, 512);
    EXPECT_EQ(fresh.caption(0), "Mark1 ");
    EXPECT_EQ(fresh.caption(1), "mark2: 3.33 GHz");
    fresh.switchOff();
    EXPECT_EQ(fresh.caption(1), "Mark2");
    EXPECT_EQ(fresh.spanText(spectrum), "");
}

// An acquiring repaint recomputes the markers against the scene's spectrum, so the caption, the
// click offset and the read-out all reflect the current count of 30.
TEST_F(MarkerTest, AcquisitionRepaintRecomputesMarkers) {
    markers.setChannel(0, 256);
    markers.setEnabled(1, false);
    spectrum.counts[256] = 30;
    PlotScene scene = makeScene(PlotMode::Acquiring, &spectrum);
    scene.markers = &markers;
    RecordingCanvas canvas;
    PaintSpectrumPlot(canvas, scene, PlotStyle{}, PlotView{});
    EXPECT_EQ(markers.caption(0), "mark1: 0.00 GHz");
    EXPECT_EQ(markers.marker(0).y, geometry.y(30) + 5);
    EXPECT_TRUE(canvas.findText("counts:    30"));
}

}  // namespace
