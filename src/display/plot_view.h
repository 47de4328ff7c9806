#pragma once

#include <optional>
#include <string>

#include "display/plot_geometry.h"

enum class DrawStyle { Line, Dots };

inline constexpr int kMaxScale = 1000000000;  // largest value of the Scale field
inline constexpr int kDefaultScale = 150;     // Ymax when `ymaxstart` is 0

// The window's view state of the plot.
struct PlotView {
    ScaleType scale = ScaleType::Linear;
    DrawStyle style = DrawStyle::Line;
    int ymax = kDefaultScale;  // the Scale field
    // The visible part of the frequency axis, as fractions of the whole scan.
    double from = 0.0;
    double to = 1.0;
    bool zoomed() const { return from > 0.0 || to < 1.0; }
};

// The narrowest span the frequency zoom goes to, as a fraction of the scan.
inline constexpr double kNarrowestSpan = 8.0 / 1024.0;

// The span [from, to] zoomed by `factor` (above 1: in) around the fraction `anchor`, which
// stays where it is on the axis; kept within the scan and no narrower than kNarrowestSpan.
void ZoomFrequency(PlotView& view, double anchor, double factor);
// The span moved by `shift` (a fraction of the scan), kept within the scan.
void PanFrequency(PlotView& view, double shift);

inline int InitialYmax(int ymaxstart) {
    return ymaxstart == 0 ? kDefaultScale : ymaxstart;
}
inline ScaleType ScaleTypeFromSetting(int scaleType) {
    return scaleType == 0 ? ScaleType::Linear : ScaleType::Logarithmic;
}

// ceil(ymax / factor); 0 becomes 10.
int ZoomIn(int ymax, double factor);
// ceil(ymax * factor), kept within the Scale field's range.
int ZoomOut(int ymax, double factor);
// The Scale field's text when it reads as a whole number the way "%d" does.
std::optional<int> ReadScaleField(const std::string& text);
