/*
 * Lays out and paints a row of linearity bars, one per deviation, clamped and coloured by size.
 * LinearityBars returns x relative to the plot's left edge but y already offset by y0.
 * PaintLinearity adds left to x only, draws each bar with its label, then draws a white zero axis
 * across the bars' span.
 */
#include "display/linearity_plot.h"

#include <cmath>
#include <cstdio>

namespace {

// A deviation of 0.025 or more in either direction reaches the plot's top or bottom edge from the
// centre line.
constexpr float kFullScale = 0.025f;  // a bar of half the height
constexpr float kGreenLimit = 0.004166667f;
constexpr float kYellowLimit = 0.008333334f;
constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;

// Halves round upward: -2.5 gives -2, and 2.5 gives 3.
int rounded(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

}  // namespace

std::vector<LinearityBar> LinearityBars(const std::vector<float>& deviations, int w, int h,
                                        int y0) {
    std::vector<LinearityBar> bars;
    const auto d = static_cast<float>(deviations.size());
    if (deviations.size() < 2) {
        return bars;  // three dips at least give two spacings
    }
    // Bars and gaps fill 0.8w from w/10: d bars of width b plus d-1 gaps of b/(d-1) total (d+1)b.
    // For w = 500 and four bars, b = 80 and the bars start at 50, 156.7, 263.3 and 370.
    const float b = 0.8f * static_cast<float>(w) / (d + 1);
    const float g = b / (d - 1);
    const float yc = 0.5f * static_cast<float>(h) + static_cast<float>(y0);
    for (std::size_t k = 0; k < deviations.size(); ++k) {
        const float deviation = deviations[k];
        const float x = static_cast<float>(w) / 10 + (b + g) * static_cast<float>(k);
        const float v = std::fmax(-kFullScale, std::fmin(kFullScale, deviation));
        const float height = v / kFullScale * 0.5f * static_cast<float>(h);
        LinearityBar bar;
        bar.colour = std::fabs(v) < kGreenLimit     ? kLinearityGreen
                     : std::fabs(v) <= kYellowLimit ? kLinearityYellow
                                                    : kLinearityRed;
        bar.left = rounded(x);
        bar.right = rounded(x + b);
        bar.top = rounded(height >= 0 ? yc - height : yc);
        bar.bottom = rounded(height >= 0 ? yc : yc - height);
        char label[32];
        // The label shows the unclamped deviation, so 0.031 reads +3.1% over a full-height bar.
        std::snprintf(label, sizeof label, "%+.1f%%", static_cast<double>(deviation) * 100);
        bar.label = label;
        bar.labelX = rounded(x + 0.1f * b);
        bar.labelY = rounded(yc - 20);
        bars.push_back(std::move(bar));
    }
    return bars;
}

void PaintLinearity(Canvas& canvas, const std::vector<float>& deviations, int left, int top, int w,
                    int h) {
    canvas.fillRect(left, top, left + w, top + h, kBlack);
    canvas.setFont(CanvasFont{"Comic Sans MS", 11, false});
    for (const LinearityBar& bar : LinearityBars(deviations, w, h, top)) {
        canvas.fillRect(left + bar.left, bar.top, left + bar.right, bar.bottom, bar.colour);
        canvas.setTextColours(kWhite, kBlack);
        canvas.textOut(left + bar.labelX, bar.labelY, bar.label);
    }
    const int yc = rounded(0.5f * static_cast<float>(h) + static_cast<float>(top));
    canvas.setPen(kWhite);
    canvas.moveTo(w / 10 + left, yc);
    canvas.lineTo(w / 10 + left + 4 * w / 5, yc);
}
