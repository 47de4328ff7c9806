/*
 * Draws the marked part of the spectrum enlarged, with the fitted model's curve over it, and keeps
 * that view in step with the fit worker's snapshots. The constructor and Update copy the spectrum,
 * model, parameters and offset z from a FitSnapshot and rebuild a response kernel normalised to
 * unit area. A change of markers resets the view through FullView, while the zoom and scroll calls
 * only narrow or shift the visible channel and count windows. Each change ends in Refresh, which
 * asks the attached ZoomOnFitView to repaint; that view calls Draw, which maps channels and counts
 * to pixels and evaluates CurveValue along the curve.
 */
#include "window/analysis/zoom_on_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/fit_models.h"
#include "display/canvas.h"

namespace {

// The full view's top count is this factor times the largest count in the marker range, rounded
// up: a largest count of 50 gives a top of 60.
constexpr double kFullCountHeadroom = 1.2;
constexpr int kCrossArm = 2;  // five-pixel crosses
constexpr int kTicks = 5;

// %.5G keeps five significant digits and switches to exponent form for very large or small values,
// so tick labels stay short.
std::string label(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.5G", value);
    return text;
}

}  // namespace

CZoom_on_fit::CZoom_on_fit(const FitSnapshot& snapshot, PlotStyle style)
    : style_(std::move(style)) {
    // Update copies the data and builds the kernel first; SetMarkers then stores the markers in
    // ascending order, which Update alone does not do.
    Update(snapshot);
    lower_ = -1;  // forces the full view below
    SetMarkers(snapshot.lowerMarker, snapshot.higherMarker);
}

void CZoom_on_fit::Update(const FitSnapshot& s) {
    spectrum_ = s.spectrum;
    // Draw takes its centre channel as channels / 2, so a zero count is replaced by the number of
    // stored elements.
    if (spectrum_.channels == 0) {
        spectrum_.channels = static_cast<std::uint16_t>(spectrum_.elementCount());
    }
    model_ = s.model;
    parameters_ = s.parameters;
    z_ = s.z;
    // A subdivision s gives h = s / 2 and 2h + 1 sub-points per response sample: 4 or 5 give h = 2
    // and five points, while 1 or less gives one point.
    halfCount_ = s.subdivision > 1 ? s.subdivision / 2 : 0;
    BuildKernel(s.response.get());
    // Only moved markers reset zoom and scroll through FullView. FullView orders the two values
    // itself, so unordered markers from the snapshot are accepted.
    if (s.lowerMarker != lower_ || s.higherMarker != higher_) {
        lower_ = s.lowerMarker;
        higher_ = s.higherMarker;
        FullView();
    }
    Refresh();
}

void CZoom_on_fit::BuildKernel(const CInstrumentalResponseFunction* response) {
    kernel_.clear();
    responseCount_ = 0;
    responseStep_ = 0;
    if (response == nullptr || response->GetCount() < 2) {
        return;
    }
    const int n = response->GetCount();
    int centre = 0;
    // The centre sample is either the largest value, each value rounded up before comparing, or
    // the response's zero index raised to at least 0.
    if (response->centreOnMaximum) {
        double largest = -1;
        for (int i = 0; i < n; ++i) {
            const double v = std::ceil((*response)[i].value);
            if (v > largest) {  // the first of equal maxima
                largest = v;
                centre = i;
            }
        }
    } else {
        centre = std::max(response->ZeroIndex(), 0);
    }
    // The buffer holds 3n entries and sample i goes to n - centre + i, so the centre sample sits
    // at index n. With n = 4 and centre 1, the samples fill indices 3 to 6.
    kernel_.assign(static_cast<std::size_t>(3 * n), 0.0);
    for (int i = 0; i < n; ++i) {
        kernel_[static_cast<std::size_t>(n - centre + i)] = (*response)[i].value;
    }
    // The step is the response's sampleStep when non-zero, else the spacing of its first two x
    // values. Either is taken as absolute, so a descending axis still gives a positive step.
    const double step = response->sampleStep != 0 ? std::fabs(response->sampleStep)
                                                  : std::fabs((*response)[1].x - (*response)[0].x);
    double area = 0;
    // Trapezoid rule over all 3n - 1 intervals, scaled by the step. Samples 0, 1, 0 at step 1 give
    // 0.5 + 0.5 = 1, so the kernel is left as it is.
    for (std::size_t i = 1; i < kernel_.size(); ++i) {
        area += std::fabs(kernel_[i - 1] + kernel_[i]) / 2.0;
    }
    area *= step;
    if (!(area > 0) || !std::isfinite(area)) {
        kernel_.clear();  // no shape to convolve with: the plain line is drawn
        return;
    }
    for (double& k : kernel_) {
        k /= area;
    }
    responseCount_ = n;
    responseStep_ = step;
}

double CZoom_on_fit::CurveValue(double frequency) const {
    const double x = frequency - z_;
    const double b = parameters_[1], a = parameters_[2], nu0 = parameters_[3],
                 gamma = parameters_[4];
    // The convolved DHO sums, for each non-zero kernel weight, the DHO shape at 2h + 1 sub-points
    // around that sample's shifted position, weighted by kernel value times sub-step. With no
    // kernel, this model falls through to the plain DHO below.
    if (model_ == kModelConvolvedDho && !kernel_.empty()) {
        const int m = 2 * halfCount_ + 1;
        // A step of 0.3 with h = 1 gives sub = 0.1 and sub-points at -0.1, 0 and +0.1 around each
        // sample position.
        const double sub = responseStep_ / m;
        double sum = 0;
        for (std::size_t i = 0; i < kernel_.size(); ++i) {
            if (kernel_[i] == 0.0) {
                continue;
            }
            // Index responseCount_ holds the centre sample, so that sample is evaluated at x
            // itself and the others at multiples of the step away from it.
            const double at = x + (static_cast<double>(i) - responseCount_) * responseStep_;
            double shape = 0;
            for (int j = -halfCount_; j <= halfCount_; ++j) {
                shape += DhoShape(at + j * sub, a, nu0, gamma);
            }
            sum += kernel_[i] * sub * shape;
        }
        return b + sum;
    }
    switch (model_) {
        case kModelLorentzian:
            return b + LorentzianShape(x, a, nu0, gamma);
        case kModelGaussian:
            return b + GaussianShape(x, a, nu0, gamma);
        default:
            return b + DhoShape(x, a, nu0, gamma);
    }
}

void CZoom_on_fit::FullView() {
    const int last = std::max(channels() - 1, 0);
    // The range is clamped to existing channels. Its span is at least 2, because Draw divides by
    // span - 1. Markers 10 and 19 with a largest count of 50 give channels 10 to 19, a top of 60
    // and counts 1 to 60.
    const int lo = std::clamp(std::min(lower_, higher_), 0, last);
    const int hi = std::clamp(std::max(lower_, higher_), 0, last);
    fullChannelSpan_ = std::max(hi - lo + 1, 2);
    double largest = 0;
    for (int c = lo; c <= hi; ++c) {
        largest =
            std::max(largest, static_cast<double>(spectrum_.counts[static_cast<std::size_t>(c)]));
    }
    fullCountTop_ = std::max(std::ceil(kFullCountHeadroom * largest), 2.0);
    fullCountSpan_ = fullCountTop_ - 1.0;
    level_ = 1;
    firstChannel_ = lo;
    channelSpan_ = fullChannelSpan_;
    lowCount_ = 1;
    countSpan_ = fullCountSpan_;
}

void CZoom_on_fit::SetMarkers(int first, int second) {
    lower_ = std::min(first, second);
    higher_ = std::max(first, second);
    FullView();
    Refresh();
}

void CZoom_on_fit::Redraw() {
    Refresh();
}

void CZoom_on_fit::ZoomIn() {
    if (level_ >= kMaxLevel) {
        return;
    }
    ++level_;
    // Both spans are the full ones divided by the level, and at least two channels stay. A full
    // span of 10 at level 3 shows 3 channels. The first channel and the lowest count stay where
    // they were.
    channelSpan_ = std::max(fullChannelSpan_ / level_, 2);
    countSpan_ = fullCountSpan_ / level_;
    Refresh();
}

void CZoom_on_fit::ZoomOut() {
    if (level_ <= 1) {
        return;
    }
    --level_;
    channelSpan_ = std::max(fullChannelSpan_ / level_, 2);
    countSpan_ = fullCountSpan_ / level_;
    // Level 1 restores the full count range from 1. ScrollChannelsTo then re-clamps the first
    // channel for the wider span and repaints.
    if (level_ == 1) {
        lowCount_ = 1;
        countSpan_ = fullCountSpan_;
    }
    ScrollChannelsTo(firstChannel_);
}

void CZoom_on_fit::ScrollChannelsTo(int first) {
    // The span always fits after the first channel: with 100 channels and a span of 10, the first
    // channel is kept within 0 to 90.
    firstChannel_ = std::clamp(first, 0, std::max(channels() - channelSpan_, 0));
    Refresh();
}

void CZoom_on_fit::ScrollChannelsBy(int lines) {
    ScrollChannelsTo(firstChannel_ + lines);
}

void CZoom_on_fit::ScrollCountsTo(double low) {
    // The lowest count stays at least 1 and no higher than the point where the visible span
    // reaches fullCountTop_.
    lowCount_ = std::clamp(low, 1.0, std::max(fullCountTop_ - countSpan_, 1.0));
    Refresh();
}

void CZoom_on_fit::ScrollCountsBy(int lines) {
    ScrollCountsTo(lowCount_ + lines * kCountScrollLine);
}

void CZoom_on_fit::Close() {
    // The close listener runs at most once, however often Close is called.
    if (closedOnce_) {
        return;
    }
    closedOnce_ = true;
    if (closed_) {
        closed_();
    }
}

void CZoom_on_fit::Refresh() {
    // With no view attached, the state still changes but nothing repaints.
    if (view_ != nullptr) {
        view_->refresh();
    }
}

void CZoom_on_fit::Draw(Canvas& canvas, int width, int height) const {
    const Colour background = style_.colour(kBackgroundColour);
    const Colour text = style_.colour(kTextColour);
    canvas.fillRect(0, 0, width, height, background);
    const int left = kLeftMargin, top = kTopMargin;
    const int right = width - kRightMargin, bottom = height - kBottomMargin;
    // The background alone is drawn when the plot area is under 10 pixels either way or there are
    // no channels.
    if (right - left < 10 || bottom - top < 10 || channels() == 0) {
        return;
    }
    // The first visible channel lands on the left edge and first + span - 1 on the right edge.
    // Counts are measured up from the bottom edge, starting at lowCount_.
    const double xScale = static_cast<double>(right - left) / (channelSpan_ - 1);
    const double yScale = static_cast<double>(bottom - top) / countSpan_;
    auto px = [&](double channel) {
        return left + static_cast<int>(std::lround((channel - firstChannel_) * xScale));
    };
    auto py = [&](double count) {
        return bottom - static_cast<int>(std::ceil((count - lowCount_) * yScale));
    };
    const double width1 = spectrum_.ChannelWidth();
    const int centre = spectrum_.channels / 2;
    // The frequency is the channel's offset from the centre channel times the channel width: with
    // 512 channels and width 0.05, channel 266 is at 0.5.
    auto frequencyAt = [&](double channel) { return (channel - centre) * width1; };

    // Axes and labels.
    canvas.setPen(text);
    canvas.moveTo(left, top);
    canvas.lineTo(left, bottom);
    canvas.lineTo(right + 1, bottom);
    canvas.setFont(style_.font());
    canvas.setTextColours(text, background);
    // Six ticks, at t = 0 to 5, each labelled with a frequency below the axis and a count at the
    // left.
    for (int t = 0; t <= kTicks; ++t) {
        const double channel = firstChannel_ + (channelSpan_ - 1) * static_cast<double>(t) / kTicks;
        const int x = px(channel);
        canvas.moveTo(x, bottom);
        canvas.lineTo(x, bottom + 4);
        const std::string f = label(frequencyAt(channel));
        canvas.textOut(x - 3 * static_cast<int>(f.size()), bottom + 6, f);
        const double count = lowCount_ + countSpan_ * t / kTicks;
        const int y = py(count);
        canvas.moveTo(left - 4, y);
        canvas.lineTo(left, y);
        const std::string c = label(count);
        canvas.textOut(4, y - 6, c);
    }
    canvas.textOut(right - 24, bottom + 20, "GHz");
    canvas.textOut(left + 8, 0, "counts");

    // The clip keeps the crosses and the curve inside the axes.
    canvas.setClip(left + 1, top, right + 1, bottom);
    const Colour data = style_.colour(kMainSpectrumColour);
    // The loop goes to one channel past the span, capped at the final channel, so a point beyond
    // the right edge is drawn and clipped.
    const int last = std::min(firstChannel_ + channelSpan_, channels() - 1);
    for (int c = firstChannel_; c <= last; ++c) {
        const int x = px(c);
        const int y = py(spectrum_.counts[static_cast<std::size_t>(c)]);
        for (int d = -kCrossArm; d <= kCrossArm; ++d) {
            canvas.setPixel(x + d, y, data);
            canvas.setPixel(x, y + d, data);
        }
    }
    // One model point per pixel column, or per channel when the channels are fewer.
    canvas.setPen(style_.colour(kMarker2Colour));
    // A plot 400 pixels wide over 20 channels gives min(400, 80) = 80 curve segments.
    const int steps = std::min(right - left, 4 * channelSpan_);
    for (int i = 0; i <= steps; ++i) {
        const double channel = firstChannel_ + (channelSpan_ - 1) * static_cast<double>(i) / steps;
        const double value = CurveValue(frequencyAt(channel));
        // The curve is held between one span below and two spans above the visible counts, so a
        // steep curve leaves the plot without huge pixel values. NaN passes the clamp unchanged
        // and is drawn at the bottom edge.
        const double clamped =
            std::clamp(value, lowCount_ - countSpan_, lowCount_ + 2 * countSpan_);
        const int y = py(std::isfinite(clamped) ? clamped : lowCount_);
        if (i == 0) {
            canvas.moveTo(px(channel), y);
        } else {
            canvas.lineTo(px(channel), y);
        }
    }
    canvas.clearClip();
}
