#pragma once

#include <string>
#include <vector>

#include "display/canvas.h"

// One spacing's bar in the linearity results: its deviation clamped to ±2.5 %, coloured by
// size, labelled with the unclamped percentage.
struct LinearityBar {
    int left = 0, right = 0;  // [left, right)
    int top = 0, bottom = 0;  // [top, bottom)
    Colour colour = 0;
    int labelX = 0, labelY = 0;
    std::string label;
};

inline constexpr Colour kLinearityGreen = 0x00FF00;   // within ±0.42 %
inline constexpr Colour kLinearityYellow = 0x00FFFF;  // within ±0.83 %
inline constexpr Colour kLinearityRed = 0x0000FF;

// The bars of a plot area of width w and height h whose top is y0.
std::vector<LinearityBar> LinearityBars(const std::vector<float>& deviations, int w, int h, int y0);

// Black area, the bars with their labels, and the white zero line.
void PaintLinearity(Canvas& canvas, const std::vector<float>& deviations, int left, int top, int w,
                    int h);
