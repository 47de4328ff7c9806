/*
 * Turns channel numbers and counts into pixel positions for one repaint of the plot.
 * ComputePlotGeometry takes the client size, channel count, Ymax, scale type and the visible
 * fraction of the scan. From these it fills a PlotGeometry: margins of a fourteenth of each side,
 * the baseline, and the pixels per channel and per count or decade. The x, y and liveY members
 * then map through those fields. Their results pass through clampedFloor, so NaN and far-off
 * values still give a usable int.
 */
#include "display/plot_geometry.h"

#include <cmath>

namespace {

// Keeps far-off points representable and well away from anything a canvas would draw.
constexpr float kMinY = -32768.0f;
constexpr float kMaxY = 32767.0f;

// NaN gives 0. Flooring before the cast rounds negatives down, so -0.5 becomes -1 where a plain
// cast would give 0; anything beyond the two limits stops at them.
int clampedFloor(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    v = std::floor(v);
    if (v < kMinY) {
        return static_cast<int>(kMinY);
    }
    if (v > kMaxY) {
        return static_cast<int>(kMaxY);
    }
    return static_cast<int>(v);
}

// The height in pixels a count stands above the baseline. It is count times sy in linear scale and
// log10(count) times sy in logarithmic scale, so a count of 1 lies on the baseline there. factor
// then scales the term, and a NaN result counts as 0.
float countTerm(const PlotGeometry& g, std::uint32_t count, double factor) {
    if (count == 0) {
        return 0.0f;  // also keeps 0 * infinity out when the scale is undefined
    }
    const float c = static_cast<float>(count);
    float term = g.scale == ScaleType::Linear ? c * g.sy : std::log10(c) * g.sy;
    if (factor != 1.0) {
        term *= static_cast<float>(factor);
    }
    return std::isnan(term) ? 0.0f : term;
}

}  // namespace

int PlotGeometry::x(std::uint32_t channel) const {
    return marginX + clampedFloor((static_cast<float>(channel) - first) * sx);
}

int PlotGeometry::x(std::uint32_t index, float stretch) const {
    return marginX + clampedFloor((static_cast<float>(index) * stretch - first) * sx);
}

float PlotGeometry::channelAt(int plotX) const {
    return static_cast<float>(plotX - marginX) / sx + first;
}

int PlotGeometry::y(std::uint32_t count, double factor) const {
    return clampedFloor(static_cast<float>(baseline) - countTerm(*this, count, factor));
}

int PlotGeometry::liveY(std::uint32_t count) const {
    return clampedFloor(static_cast<float>(baseline + 1) - countTerm(*this, count, 1.0));
}

PlotGeometry ComputePlotGeometry(int width, int height, std::uint16_t channels, int ymax,
                                 ScaleType scale, double from, double to) {
    PlotGeometry g;
    g.width = width > 0 ? width : 0;
    g.height = height > 0 ? height : 0;
    // A 700 by 560 client gets margins of 50 and 40 and a baseline of 520.
    g.marginX = static_cast<std::uint16_t>(g.width / 14);
    g.marginY = static_cast<std::uint16_t>(g.height / 14);
    g.baseline = g.height - g.marginY;
    g.channels = channels;
    g.scale = scale;
    const float boxWidth = static_cast<float>(g.width - 2 * g.marginX);
    const float boxHeight = static_cast<float>(g.height - 2 * g.marginY);
    // With no channels, sx stays at 1 rather than dividing by zero.
    g.sx = channels == 0 ? 1.0f : boxWidth / static_cast<float>(channels);
    g.span = static_cast<float>(channels);
    // Zoom applies only to a non-empty part of the scan. With from 0.25, to 0.5 and 1024 channels,
    // first is 256, span is 256 and sx is the box width over 256.
    if (channels != 0 && (from > 0.0 || to < 1.0) && to > from) {
        g.zoomed = true;
        g.first = static_cast<float>(from * channels);
        g.span = static_cast<float>((to - from) * channels);
        g.sx = boxWidth / g.span;
    }
    const float top = static_cast<float>(ymax);
    // A 600-pixel box with Ymax 1000 gives sy 0.6 per count in linear scale and 200 per decade in
    // logarithmic scale.
    g.sy = scale == ScaleType::Linear ? boxHeight / top : boxHeight / std::log10(top);
    return g;
}
