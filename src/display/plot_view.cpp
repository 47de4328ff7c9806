/*
 * Keeps the plot's vertical scale and visible frequency range within bounds. ZoomIn and ZoomOut
 * divide or multiply Ymax and pass the result through limitedScale. ReadScaleField parses the
 * Scale field as "%d" would. ZoomFrequency and PanFrequency reshape the [from, to] fractions;
 * ZoomFrequency ends with a zero pan, so one clamp covers both.
 */
#include "display/plot_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace {

// Non-finite values and values below the int range leave the scale as it was; anything above
// kMaxScale stops there.
int limitedScale(double value, int unchanged) {
    if (!std::isfinite(value)) {
        return unchanged;
    }
    if (value > kMaxScale) {
        return kMaxScale;
    }
    if (value < std::numeric_limits<int>::min()) {
        return unchanged;
    }
    return static_cast<int>(value);
}

}  // namespace

int ZoomIn(int ymax, double factor) {
    if (!(factor > 0)) {
        return ymax;
    }
    const int zoomed = limitedScale(std::ceil(ymax / factor), ymax);
    // ymax 5 and factor 10 give ceil(0.5) = 1. A result of 0, as from ymax 0, becomes 10.
    return zoomed == 0 ? 10 : zoomed;
}

int ZoomOut(int ymax, double factor) {
    if (!(factor > 0)) {
        return ymax;
    }
    return limitedScale(std::ceil(ymax * factor), ymax);
}

std::optional<int> ReadScaleField(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
        return std::nullopt;
    }
    long long value = 0;
    constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Digits stop accumulating once the value passes the int range, so the long long cannot
        // overflow. The remaining digits are still read, and the clamps below give INT_MAX or
        // INT_MIN.
        if (value < kLimit) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<int>::max()) {
        value = std::numeric_limits<int>::max();
    }
    if (value < std::numeric_limits<int>::min()) {
        value = std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

void ZoomFrequency(PlotView& view, double anchor, double factor) {
    if (!(factor > 0) || !std::isfinite(anchor)) {
        return;
    }
    const double span = std::clamp((view.to - view.from) / factor, kNarrowestSpan, 1.0);
    anchor = std::clamp(anchor, view.from, view.to);
    // The anchor keeps its place on the axis: same share of the span on its left.
    const double share = view.to > view.from ? (anchor - view.from) / (view.to - view.from) : 0.5;
    view.from = anchor - share * span;
    view.to = view.from + span;
    PanFrequency(view, 0.0);
}

void PanFrequency(PlotView& view, double shift) {
    if (!std::isfinite(shift)) {
        return;
    }
    const double span = view.to - view.from;
    // The clamp keeps the span's width. Within 1e-12 of the full scan the range snaps to exactly 0
    // and 1, so zoomed() reports false.
    view.from = std::clamp(view.from + shift, 0.0, 1.0 - span);
    view.to = view.from + span;
    if (view.to >= 1.0 - 1e-12 && view.from <= 1e-12) {
        view.from = 0.0;
        view.to = 1.0;
    }
}
