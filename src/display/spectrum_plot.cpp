/*
 * Paints the spectrum window's plot onto a Canvas. PaintPlotFrame computes the geometry, fills the
 * background, and draws the axes with their labels plus the status and backup lines.
 * PaintSpectrumPlot then clips to the axis box and, by scene mode, draws the stored spectrum, the
 * scan in progress, extra spectra, fitted curves and markers, lifting the clip at the end.
 * paintTrace walks a count array as a line or dots, switching colour inside shutter zones and
 * cutting at the top edge where points leave the area. paintOverlayTrace resamples another
 * spectrum onto the displayed channels.
 */
#include "display/spectrum_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTickHalfLength = 3;
constexpr int kStatusX = 20;
constexpr int kStatusY = 10;
constexpr int kBackupLineRise = 15;  // backup line's top above the bottom edge
constexpr int kCaptionGap = 2;
constexpr const char* kCountsCaption = "counts";
constexpr const char* kFrequencyUnit = "GHz";
// At most four extra spectra are drawn, coloured by roles 2 to 5 (kMarker1Colour + k).
constexpr std::size_t kMaxExtraSpectra = 4;

// How a trace treats points it does not draw.
enum class CutRule {
    Once,  // the first such point pulls the line up to the top edge; the next drawn point
           // comes straight down from the top at its own x
    Each,  // every such point pulls the line up to the top edge
};

struct Trace {
    CutRule rule = CutRule::Once;
    bool live = false;  // y against baseline + 1, and a point above the area is still drawn
    Colour colour = 0;
    Colour zoneColour = 0;
    std::span<const std::int32_t> zones;  // empty: no shutter zones
};

// Rounds toward zero, unlike the floor used for trace points.
int truncated(float v) {
    return static_cast<int>(v);
}

// A plus sign of five pixels centred on the point.
void paintDot(Canvas& canvas, int x, int y, Colour colour) {
    canvas.setPixel(x, y, colour);
    canvas.setPixel(x - 1, y, colour);
    canvas.setPixel(x + 1, y, colour);
    canvas.setPixel(x, y - 1, colour);
    canvas.setPixel(x, y + 1, colour);
}

template <class Count>
void paintTrace(Canvas& canvas, const PlotGeometry& g, DrawStyle style, const Trace& trace,
                std::span<const Count> counts, std::size_t channels) {
    // Channels past the count array are not drawn, and neither are counts past the channel count.
    const std::size_t end = std::min(channels, counts.size());
    const bool line = style == DrawStyle::Line;
    const int lowest = g.baseline + 1;
    Colour pen = trace.colour;
    canvas.setPen(pen);
    // The path starts at the box's bottom-left corner, one pixel below the baseline. The loop
    // begins at channel 1, so channel 0's count sets no point.
    canvas.moveTo(g.marginX, lowest);
    bool cut = false;
    for (std::size_t i = 1; i < end; ++i) {
        // A channel lies in a shutter zone when its zone entry is non-zero; channels past the end
        // of zones use the trace colour.
        const bool inZone = i < trace.zones.size() && trace.zones[i] != 0;
        const Colour colour = inZone ? trace.zoneColour : trace.colour;
        // Only line style needs the pen changed; dots get their colour directly.
        if (line && colour != pen) {
            pen = colour;
            canvas.setPen(pen);
        }
        const auto count = static_cast<std::uint32_t>(counts[i]);
        const int x = g.x(static_cast<std::uint32_t>(i));
        const int y = trace.live ? g.liveY(count) : g.y(count);
        bool drawn;
        if (trace.rule == CutRule::Once) {
            // A point is drawn when it lies between canvas row 1 and the row below the baseline. A
            // count above the top gives y 0 or less and is cut.
            drawn = y >= 1 && y <= lowest;
        } else {
            // A point above the area reads as far below it unless the trace is live.
            drawn = y <= lowest && (trace.live || y >= 0) && (line || y >= 0);
        }
        if (!line) {
            if (drawn) {
                paintDot(canvas, x, y, colour);
            }
            continue;
        }
        if (drawn) {
            // After a cut, the Once rule restarts the line at the top edge above this point, so
            // the trace comes straight down into it.
            if (cut && trace.rule == CutRule::Once) {
                canvas.moveTo(x, 0);
            }
            canvas.lineTo(x, y);
            cut = false;
        } else if (trace.rule == CutRule::Each || !cut) {
            canvas.lineTo(x, 0);
            cut = true;
        }
    }
}

// Extra spectra and the window's spectrum drawn with them: resampled onto the window's
// channels, scaled by their factor, and lifted off (not joined) where they leave the area.
// Channels from .. to of the spectrum; a part (from > 0) starts at its first point.
void paintOverlayTrace(Canvas& canvas, const PlotGeometry& g, DrawStyle style, Colour colour,
                       const CKavroSpectrum& spectrum, double factor, std::size_t from = 0,
                       std::size_t to = SIZE_MAX) {
    const std::size_t own = std::min<std::size_t>(spectrum.channels, spectrum.counts.size());
    const std::size_t shown = g.channels;
    if (own == 0 || shown == 0) {
        return;
    }
    // step is the integer ratio of own to shown channels, at least 1, and stretch maps own
    // channels onto displayed ones. 4096 own channels over 1024 shown give step 4 and stretch
    // 0.25, so channel 8 lands at displayed channel 2.
    const std::size_t step = std::max<std::size_t>(1, own / shown);
    const float stretch = static_cast<float>(shown) / static_cast<float>(own);
    const bool line = style == DrawStyle::Line;
    // to is inclusive, so end is one past it, capped at the spectrum's own channels.
    const std::size_t end = std::min(own, to == SIZE_MAX ? own : to + 1);
    // from is rounded up to a multiple of step, so a part samples the same channels as the whole
    // trace: from 10 with step 4 starts at 12.
    std::size_t start = (from + step - 1) / step * step;
    canvas.setPen(colour);
    // A whole trace starts from the baseline at the left margin. In line style, a part moves to
    // its first point, with y kept at 0 or more, without drawing, and the loop continues from the
    // next sample.
    if (start == 0) {
        canvas.moveTo(g.marginX, g.baseline);
    } else if (start < end && line) {
        canvas.moveTo(g.x(static_cast<std::uint32_t>(start), stretch),
                      std::max(0, g.y(spectrum.counts[start], factor)));
        start += step;
    }
    for (std::size_t j = start; j < end; j += step) {
        const int x = g.x(static_cast<std::uint32_t>(j), stretch);
        const int y = g.y(spectrum.counts[j], factor);
        // A point off the area moves the pen to the top edge at its own x, so the next drawn point
        // is joined from there rather than from the last drawn one.
        const bool drawn = y >= 0 && x <= g.width && y <= g.baseline + 1;
        if (!drawn) {
            if (line) {
                canvas.moveTo(x, 0);
            }
            continue;
        }
        if (line) {
            canvas.lineTo(x, y);
        } else {
            // Dots are a small cross of two 2-pixel strokes in the pen colour.
            canvas.moveTo(x - 1, y);
            canvas.lineTo(x + 1, y);
            canvas.moveTo(x, y - 1);
            canvas.lineTo(x, y + 1);
        }
    }
}

// A missing spectrum or client record gives amplitude 0, which leaves the x axis without labels.
double sceneAmplitude(const PlotScene& scene) {
    if (scene.mode == PlotMode::Client) {
        return scene.client ? scene.client->scanAmplitude : 0.0;
    }
    return scene.spectrum ? scene.spectrum->scanAmplitude : 0.0;
}

// Ticks sit at marginY plus k times the box height over the tick count, truncated. A
// 700-pixel-high plot (margin 50, box 600) with 10 ticks puts them every 60 pixels from 50. k
// stops before the tick count, so no tick is drawn at the baseline.
void paintYAxis(Canvas& canvas, const PlotGeometry& g, const PlotStyle& style, int ymax) {
    canvas.moveTo(g.marginX, g.marginY);
    canvas.lineTo(g.marginX, g.baseline);
    const unsigned ticks = style.yTicks;
    if (ticks == 0) {
        return;
    }
    const float boxHeight = static_cast<float>(g.height - 2 * g.marginY);
    auto tickY = [&](unsigned k) {
        return g.marginY + truncated(static_cast<float>(k) * boxHeight / static_cast<float>(ticks));
    };
    for (unsigned k = 0; k < ticks; ++k) {
        canvas.moveTo(g.marginX - kTickHalfLength, tickY(k));
        canvas.lineTo(g.marginX + kTickHalfLength, tickY(k));
    }
    if (ymax == 0) {
        return;
    }
    // A fifth of the left margin, rounded up: 10 for a 50-pixel margin.
    const int labelX = static_cast<int>(std::ceil(0.2f * static_cast<float>(g.marginX)));
    const float top = static_cast<float>(ymax);
    const double decades = std::log10(static_cast<double>(ymax));
    // Labels run from k = 0 to the tick count, one more than the ticks, so the last label sits at
    // the baseline.
    for (unsigned k = 0; k <= ticks; ++k) {
        double rounded;
        if (g.scale == ScaleType::Linear) {
            // Ymax 150 with 10 ticks gives 150, 135, ..., 15, 0.
            rounded = std::ceil(top - static_cast<float>(k) * top / static_cast<float>(ticks));
        } else {
            // Powers that are whole numbers exactly (the top label, 1 at the bottom) must not
            // round up past themselves.
            const double value = std::pow(10.0, decades - k * decades / ticks);
            rounded = std::ceil(value * (1.0 - 1e-9));
        }
        char text[16];
        // A non-finite value, as a negative Ymax gives in logarithmic scale, prints as 0.
        std::snprintf(text, sizeof text, "%d",
                      std::isfinite(rounded) ? static_cast<int>(rounded) : 0);
        // In a low window the top label would run into the status line above it.
        const int y = k == 0 ? std::max(tickY(k), kStatusY + canvas.textHeight()) : tickY(k);
        canvas.textOut(labelX, y, text);
    }
    // The caption goes above the top label, where there is room between it and the status line.
    const int lineHeight = canvas.textHeight();
    const int captionY = g.marginY - lineHeight - kCaptionGap;
    // With 12-pixel lines the caption needs captionY of at least 24. That means a top margin of 38
    // or more, and so a height of at least 532.
    if (captionY >= kStatusY + lineHeight + kCaptionGap) {
        canvas.textOut(labelX, captionY, kCountsCaption);
    }
}

void paintXAxis(Canvas& canvas, const PlotGeometry& g, const PlotStyle& style, double amplitude) {
    canvas.moveTo(g.marginX, g.baseline);
    canvas.lineTo(g.width - g.marginX, g.baseline);
    const unsigned ticks = style.xTicks;
    const float boxWidth = static_cast<float>(g.width - 2 * g.marginX);
    auto tickX = [&](unsigned k) {
        return g.marginX + truncated(static_cast<float>(k) * boxWidth / static_cast<float>(ticks));
    };
    for (unsigned k = 0; k < ticks; ++k) {
        canvas.moveTo(tickX(k), g.baseline - kTickHalfLength);
        canvas.lineTo(tickX(k), g.baseline + kTickHalfLength);
    }
    // Ticks are drawn even when the amplitude is 0; only the labels and the unit need it.
    if (amplitude == 0) {
        return;
    }
    const float a = static_cast<float>(amplitude);
    // A height of 700 with a 50-pixel margin puts the labels at y 660.
    const int labelY = g.height - static_cast<int>(std::ceil(0.8f * static_cast<float>(g.marginY)));
    // Zoomed in, a tick's share of the scan starts at the first visible channel.
    const float from = g.channels == 0 ? 0.0f : g.first / static_cast<float>(g.channels);
    const float across = g.channels == 0 ? 1.0f : g.span / static_cast<float>(g.channels);
    std::vector<std::string> labels;
    int widest = 0;
    for (unsigned k = 0; ticks != 0 && k <= ticks; ++k) {
        // Labels run from -a/2 to a/2 across the scan. Zoomed with from 0.25, across 0.25,
        // amplitude 2 and 10 ticks, they go from -0.5 to 0 in steps of 0.05.
        const float value =
            g.zoomed
                ? (from + static_cast<float>(k) * across / static_cast<float>(ticks)) * a - a / 2.0f
                : static_cast<float>(k) * a / static_cast<float>(ticks) - a / 2.0f;
        char text[48];
        // "-0.00" would claim a sign the value does not have.
        const double shown = std::fabs(value) < 0.005f ? 0.0 : static_cast<double>(value);
        std::snprintf(text, sizeof text, "%.2f", shown);
        labels.emplace_back(text);
        widest = std::max(widest, canvas.textWidth(labels.back()));
    }
    // Labels centred on their ticks; in a narrow plot only every step-th, so none overlap.
    const float pitch = ticks == 0 ? 0.0f : boxWidth / static_cast<float>(ticks);
    unsigned step = 1;
    // step grows until step tick gaps cover the widest label plus 4 pixels. With a 30-pixel pitch
    // and 30-pixel labels, every second label is drawn.
    while (step < ticks &&
           static_cast<float>(step) * pitch < static_cast<float>(widest + 2 * kCaptionGap)) {
        ++step;
    }
    const int lineHeight = canvas.textHeight();
    struct Span {
        int left, right;
    };
    std::vector<Span> drawn;
    for (unsigned k = 0; k < labels.size(); k += step) {
        const int w = canvas.textWidth(labels[k]);
        // Each label is centred on its tick, then clamped to [0, width - w] so edge labels stay on
        // the canvas.
        const int x = std::clamp(tickX(k) - w / 2, 0, std::max(0, g.width - w));
        canvas.textOut(x, labelY, labels[k]);
        drawn.push_back({x, x + w});
    }
    // The unit under the middle of the axis; when that would cover a label, in the gap beside it.
    const int unitY = static_cast<int>(
        std::ceil(static_cast<float>(g.height) - 0.3f * static_cast<float>(g.marginX)));
    const int unitWidth = canvas.textWidth(kFrequencyUnit);
    // If the unit's row does not overlap the labels' row, no label can be in its way.
    const bool sameLine = unitY < labelY + lineHeight && labelY < unitY + lineHeight;
    // Returns the first drawn label that the unit, placed at x, would touch within kCaptionGap, or
    // null.
    auto meets = [&](int x) {
        for (const Span& s : drawn) {
            if (sameLine && x < s.right + kCaptionGap && s.left - kCaptionGap < x + unitWidth) {
                return &s;
            }
        }
        return static_cast<const Span*>(nullptr);
    };
    const int middle = static_cast<int>(std::ceil(static_cast<float>(g.width) / 2.0f - 20.0f));
    int unitX = middle;
    // The unit first steps right past each label it meets. If that runs off the right edge, it
    // starts again at the middle and steps left, and the check below draws it only where it fits.
    while (const Span* s = meets(unitX)) {
        unitX = s->right + kCaptionGap;
    }
    if (unitX + unitWidth > g.width) {
        unitX = middle;
        while (const Span* s = meets(unitX)) {
            unitX = s->left - kCaptionGap - unitWidth;
        }
    }
    if (unitX >= 0 && unitX + unitWidth <= g.width) {
        canvas.textOut(unitX, unitY, kFrequencyUnit);
    }
}

void paintMarkers(Canvas& canvas, const PlotScene& scene, const PlotGeometry& g,
                  const PlotStyle& style, bool recompute) {
    if (!scene.markers || !scene.spectrum) {
        return;
    }
    // Recomputing refreshes captions and apex pixels from this repaint's geometry before drawing.
    if (recompute) {
        scene.markers->recompute(MarkerContext{g, *scene.spectrum});
    }
    scene.markers->draw(canvas, g, style, *scene.spectrum);
}

void paintClient(Canvas& canvas, const PlotScene& scene, const PlotGeometry& g,
                 const PlotStyle& style, DrawStyle drawStyle) {
    // Without a client record, nothing is drawn.
    if (!scene.client) {
        return;
    }
    const ClientPlotRecord& record = *scene.client;
    const std::size_t n = record.channels;
    Trace counts{
        CutRule::Once, false, style.colour(kMainSpectrumColour), style.colour(kShutterColour), {}};
    Trace realtime{CutRule::Each, true, style.colour(kCurrentColour), style.colour(kShutterColour),
                   record.shutter};
    // Acquiring is tested before observing, so a record with both bits draws as acquiring. Counts
    // then use the Each rule with shutter zones, plus the live cycle when enableCurrent is set.
    if (record.status & kRecordAcquiring) {
        counts.rule = CutRule::Each;
        counts.zones = record.shutter;
        paintTrace(canvas, g, drawStyle, counts, record.counts, n);
        if (style.enableCurrent) {
            paintTrace(canvas, g, drawStyle, realtime, record.realtime, n);
        }
    } else if (record.status & kRecordObserving) {
        // Observing draws only the live trace. Otherwise the counts use the Once rule without
        // zones.
        paintTrace(canvas, g, drawStyle, realtime, record.realtime, n);
    } else {
        paintTrace(canvas, g, drawStyle, counts, record.counts, n);
    }
}

}  // namespace

PlotGeometry ScenePlotGeometry(const PlotScene& scene, const PlotView& view) {
    // In client mode the channel count comes from the client record; elsewhere it comes from the
    // scene's displayed channels.
    const std::uint16_t channels = scene.mode == PlotMode::Client && scene.client
                                       ? scene.client->channels
                                       : scene.displayedChannels;
    return ComputePlotGeometry(scene.width, scene.height, channels, view.ymax, view.scale,
                               view.from, view.to);
}

PlotGeometry PaintPlotFrame(Canvas& canvas, const PlotScene& scene, const PlotStyle& style,
                            const PlotView& view) {
    const PlotGeometry g = ScenePlotGeometry(scene, view);
    const Colour background = style.colour(kBackgroundColour);
    const Colour text = style.colour(kTextColour);
    canvas.fillRect(0, 0, g.width, g.height, background);
    canvas.setFont(style.font());
    canvas.setTextColours(text, background);
    // The pen takes the text colour, so both axes are drawn in it.
    canvas.setPen(text);
    if (style.enableY) {
        paintYAxis(canvas, g, style, view.ymax);
    }
    if (style.enableX) {
        paintXAxis(canvas, g, style, sceneAmplitude(scene));
    }
    if (!scene.statusLine.empty()) {
        canvas.textOut(kStatusX, kStatusY, scene.statusLine);
    }
    // The backup line starts at 60 % of the width (x 420 for 700), 15 pixels above the bottom
    // edge. Client mode has none.
    if (!scene.backupLine.empty() && scene.mode != PlotMode::Client) {
        canvas.textOut(static_cast<int>(std::ceil(0.6f * static_cast<float>(g.width))),
                       g.height - kBackupLineRise, scene.backupLine);
    }
    return g;
}

void PaintSpectrumPlot(Canvas& canvas, const PlotScene& scene, const PlotStyle& style,
                       const PlotView& view) {
    const PlotGeometry g = PaintPlotFrame(canvas, scene, style, view);
    // Traces and markers stay inside the axes: a line cut at the top ends at the axis top,
    // not in the status text, and a zoomed trace ends at the axes.
    canvas.setClip(g.marginX, g.marginY, g.width - g.marginX + 1, g.baseline + 3);
    const Colour main = style.colour(kMainSpectrumColour);
    const Colour current = style.colour(kCurrentColour);
    const Colour zone = style.colour(kShutterColour);
    // Every trace takes its channel count from the geometry, so a longer count array is cut there.
    const std::uint16_t n = g.channels;
    switch (scene.mode) {
        case PlotMode::Idle:
            if (scene.spectrum) {
                paintTrace(canvas, g, view.style, Trace{CutRule::Once, false, main, zone, {}},
                           std::span<const std::uint32_t>(scene.spectrum->counts), n);
            }
            // Idle markers are drawn from their stored pixels, without a recompute.
            paintMarkers(canvas, scene, g, style, false);
            break;
        case PlotMode::Acquiring:
            if (scene.spectrum) {
                const std::span<const std::uint32_t> counts(scene.spectrum->counts);
                // With enableCurrent, both the stored spectrum and the live scan use the Each
                // rule, with the scan on top and limited to the geometry's channels. Without it,
                // the spectrum alone uses Once.
                if (style.enableCurrent) {
                    paintTrace(canvas, g, view.style,
                               Trace{CutRule::Each, false, main, zone, scene.shutterMap}, counts,
                               n);
                    paintTrace(canvas, g, view.style,
                               Trace{CutRule::Each, true, current, zone, scene.shutterMap},
                               scene.scanCounts, std::min<std::size_t>(n, scene.scanChannels));
                } else {
                    paintTrace(canvas, g, view.style,
                               Trace{CutRule::Once, false, main, zone, scene.shutterMap}, counts,
                               n);
                }
                // Fitted curves over the growing counts: the live fit's, and a quick fit's.
                const std::size_t extras = std::min(kMaxExtraSpectra, scene.extraSpectra.size());
                for (std::size_t k = 0; k < extras; ++k) {
                    const ExtraSpectrum& extra = scene.extraSpectra[k];
                    // Only extras marked as fitted curves are drawn here, each limited to channels
                    // curveFirst to curveLast.
                    if (extra.spectrum && extra.fittedCurve) {
                        paintOverlayTrace(canvas, g, view.style,
                                          style.colour(kMarker1Colour + static_cast<int>(k)),
                                          *extra.spectrum, extra.factor, extra.curveFirst,
                                          extra.curveLast);
                    }
                }
            }
            // Markers are recomputed here, since the counts under them change between repaints.
            paintMarkers(canvas, scene, g, style, true);
            break;
        case PlotMode::Observing:
            // Observing draws the scan alone, with no markers.
            paintTrace(canvas, g, view.style,
                       Trace{CutRule::Once, true, current, zone, scene.shutterMap},
                       scene.scanCounts, scene.scanChannels);
            break;
        case PlotMode::ExtraSpectra: {
            const std::size_t extras = std::min(kMaxExtraSpectra, scene.extraSpectra.size());
            for (std::size_t k = 0; k < extras; ++k) {
                const ExtraSpectrum& extra = scene.extraSpectra[k];
                if (extra.spectrum) {
                    // Extra spectra go down first, then the window's own spectrum over them. The
                    // fitted ones are then drawn again over their curve range, so the main trace
                    // does not hide them.
                    paintOverlayTrace(canvas, g, view.style,
                                      style.colour(kMarker1Colour + static_cast<int>(k)),
                                      *extra.spectrum, extra.factor);
                }
            }
            if (scene.spectrum && scene.showMainSpectrum) {
                paintOverlayTrace(canvas, g, view.style, main, *scene.spectrum, 1.0);
                for (std::size_t k = 0; k < extras; ++k) {
                    const ExtraSpectrum& extra = scene.extraSpectra[k];
                    if (extra.spectrum && extra.fittedCurve) {
                        paintOverlayTrace(canvas, g, view.style,
                                          style.colour(kMarker1Colour + static_cast<int>(k)),
                                          *extra.spectrum, extra.factor, extra.curveFirst,
                                          extra.curveLast);
                    }
                }
            }
            paintMarkers(canvas, scene, g, style, false);
            break;
        }
        case PlotMode::Client:
            paintClient(canvas, scene, g, style, view.style);
            break;
    }
    // The clip is lifted so drawing after this call is not confined to the axis box.
    canvas.clearClip();
}
