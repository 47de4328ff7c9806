/*
 * Keeps the two frequency markers of the spectrum window and draws them. MarkerPair holds, for
 * each marker, its on state, channel, apex pixel and button caption. The event methods (click,
 * moveByKey, buttonsChanged, bringIntoView, resetForChannels, switchOff) change channels and on
 * states. recompute, rescale and reposition rewrite captions and pixels from a MarkerContext of
 * the current geometry and spectrum. Pixels are only as fresh as the last of these calls, so after
 * a geometry change one of them has to run before draw.
 */
#include "display/plot_markers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Apex offsets from the trace point, by what placed the marker last.
constexpr int kClickOffset = 5;
constexpr int kKeyOffset = -5;
constexpr int kTopClearance = 40;  // no symbol this close to the top of the area
constexpr int kArrowLength = 12;   // the arrow of a marker above the scale
constexpr int kArrowTextGap = 8;

// A channel past the stored counts reads as 0 counts.
std::uint32_t countAt(const CKavroSpectrum& spectrum, std::uint16_t channel) {
    return channel < spectrum.counts.size() ? spectrum.counts[channel] : 0;
}

std::string captionText(int index, double frequency) {
    // snprintf cuts the caption to 63 characters.
    char text[64];
    std::snprintf(text, sizeof text, index == 0 ? "mark1: %4.2f GHz" : "mark2: %4.2f GHz",
                  frequency);
    return text;
}

}  // namespace

std::uint16_t ChannelAtX(int plotX, const PlotGeometry& geometry, std::uint16_t channels) {
    // Zoomed in, a channel spans several pixels and its point is drawn at the left one: the
    // nearest point is the one meant.
    const float at = geometry.channelAt(plotX);
    // With sx 4 and channelAt 10.6, a zoomed plot picks channel 11 and an unzoomed one picks
    // channel 10.
    const float channel = geometry.zoomed ? std::floor(at + 0.5f) : std::floor(at);
    // The negated test sends NaN to channel 0, along with negative channels and those at or past
    // channels.
    if (!(channel >= 0.0f) || channel >= static_cast<float>(channels)) {
        return 0;
    }
    return static_cast<std::uint16_t>(channel);
}

// Frequencies are measured from the centre channel channels / 2, in steps of scanAmplitude /
// (channels - 1). With 1025 channels and amplitude 2, channel 512 gives 0 and channel 0 gives -1.
// A step that is not positive, or NaN, makes the result 0.
double MarkerFrequency(const CKavroSpectrum& spectrum, std::uint16_t channel) {
    const unsigned channels =
        spectrum.channels != 0 ? spectrum.channels : static_cast<unsigned>(spectrum.counts.size());
    const double width = spectrum.scanAmplitude / (static_cast<double>(channels) - 1.0);
    const int offset = static_cast<int>(channel) - static_cast<int>(channels / 2);
    return static_cast<double>(offset) * (width > 0 ? width : 0.0);
}

MarkerPair::MarkerPair() {
    clearCaption(0);
    clearCaption(1);
}

void MarkerPair::clearCaption(int index) {
    markers_[index].caption = index == 0 ? "Mark1 " : "Mark2";
}

std::uint16_t MarkerPair::lowerChannel() const {
    return std::min(markers_[0].channel, markers_[1].channel);
}

std::uint16_t MarkerPair::higherChannel() const {
    return std::max(markers_[0].channel, markers_[1].channel);
}

// The apex sits on the trace point of the marker's channel, moved down the screen by offset
// pixels, or up when offset is negative.
void MarkerPair::place(int index, const MarkerContext& context, int offset) {
    Marker& m = markers_[index];
    m.x = context.geometry.x(m.channel);
    m.y = context.geometry.y(countAt(context.spectrum, m.channel)) + offset;
}

bool MarkerPair::click(int index, int plotX, const MarkerContext& context) {
    Marker& m = markers_[index];
    if (!m.enabled) {
        return false;
    }
    m.channel = ChannelAtX(plotX, context.geometry, context.spectrum.channels);
    m.caption = captionText(index, MarkerFrequency(context.spectrum, m.channel));
    place(index, context, kClickOffset);
    return true;
}

bool MarkerPair::moveByKey(int command, const MarkerContext& context) {
    if (command < kMarker1LeftCommand || command > kMarker2RightCommand) {
        return false;
    }
    // Commands 10002 and 10003 belong to marker 2; the range test above has already rejected
    // everything else.
    const int index = command >= kMarker2LeftCommand ? 1 : 0;
    const bool right = command == kMarker1RightCommand || command == kMarker2RightCommand;
    Marker& m = markers_[index];
    if (!m.enabled) {
        return false;
    }
    const std::uint16_t channels = context.spectrum.channels;
    if (right) {
        // The channel stops at channels - 1 going right and at 0 going left. The int promotion of
        // m.channel + 1 keeps 65535 from wrapping.
        if (m.channel + 1 < channels) {
            ++m.channel;
        }
    } else if (m.channel > 0) {
        --m.channel;
    }
    // The key read-out uses its own linear formula, not ChannelFrequency.
    const double amplitude = context.spectrum.scanAmplitude;
    // With 1024 channels and amplitude 2, channel 0 reads -1 and channel 512 reads 0. A later
    // recompute replaces this caption with MarkerFrequency's value, which can differ in the last
    // digits.
    const double frequency =
        channels == 0 ? -amplitude / 2
                      : static_cast<double>(m.channel) / channels * amplitude - amplitude / 2;
    m.caption = captionText(index, frequency);
    place(index, context, kKeyOffset);
    return true;
}

void MarkerPair::buttonsChanged(bool mark1Checked, bool mark2Checked, bool fitWindowOpen,
                                std::uint16_t channels) {
    // Channels are first pulled back onto the spectrum: to its last channel, or to 0 when it has
    // none.
    const std::uint16_t last = channels == 0 ? 0 : static_cast<std::uint16_t>(channels - 1);
    for (Marker& m : markers_) {
        m.channel = std::min(m.channel, last);
    }
    // With the fit window open, both markers go on and keep their captions, whatever the buttons
    // say.
    if (fitWindowOpen) {
        markers_[0].enabled = markers_[1].enabled = true;
        return;
    }
    const bool checked[2] = {mark1Checked, mark2Checked};
    for (int index = 0; index < 2; ++index) {
        // Only a marker going from on to off loses its read-out. One that stays off or turns on
        // keeps its caption until a click or recompute writes it.
        if (markers_[index].enabled && !checked[index]) {
            clearCaption(index);
        }
        markers_[index].enabled = checked[index];
    }
}

void MarkerPair::bringIntoView(int index, const MarkerContext& context) {
    const PlotGeometry& g = context.geometry;
    const std::uint16_t channels = context.spectrum.channels;
    // Fewer than 3 channels would leave no room for the clamp to [1, channels - 2]. The negated
    // span test also stops on NaN.
    if (channels < 3 || !(g.span > 0.0f)) {
        return;
    }
    const float channel = static_cast<float>(markers_[index].channel);
    // The test is strict, so a marker on the first visible channel or on first + span - 1 counts
    // as behind the frame and moves.
    if (channel > g.first && channel < g.first + g.span - 1.0f) {
        return;
    }
    // With first 100 and span 300, marker 1 goes to 200 and marker 2 to 300. The clamp keeps both
    // off the spectrum's outermost channels.
    const float inside = g.first + g.span * static_cast<float>(index + 1) / 3.0f;
    markers_[index].channel = static_cast<std::uint16_t>(
        std::clamp(std::floor(inside), 1.0f, static_cast<float>(channels - 2)));
}

void MarkerPair::recompute(const MarkerContext& context) {
    for (int index = 0; index < 2; ++index) {
        if (markers_[index].enabled) {
            markers_[index].caption =
                captionText(index, MarkerFrequency(context.spectrum, markers_[index].channel));
            // Uses the click offset, so the apex lands 5 pixels below the trace point, as after a
            // click.
            place(index, context, kClickOffset);
        }
    }
}

void MarkerPair::rescale(const MarkerContext& context) {
    for (Marker& m : markers_) {
        if (m.enabled) {
            // No offset is added, so the apex lands exactly on the trace; x keeps its old value.
            m.y = context.geometry.y(countAt(context.spectrum, m.channel));
        }
    }
}

void MarkerPair::reposition(const MarkerContext& context) {
    for (Marker& m : markers_) {
        if (m.enabled) {
            // Both coordinates come from the geometry, again without an offset.
            m.x = context.geometry.x(m.channel);
            m.y = context.geometry.y(countAt(context.spectrum, m.channel));
        }
    }
}

void MarkerPair::switchOff() {
    markers_[0].enabled = markers_[1].enabled = false;
    clearCaption(0);
    clearCaption(1);
}

bool MarkerPair::resetForChannels(std::uint16_t channels) {
    // Markers stay while channels is at least each marker's channel. Otherwise both go off to
    // channels / 2, e.g. 512 for 1024 channels, and lose their captions.
    if (channels >= markers_[0].channel && channels >= markers_[1].channel) {
        return false;
    }
    for (Marker& m : markers_) {
        m.enabled = false;
        m.channel = static_cast<std::uint16_t>(channels / 2);
    }
    clearCaption(0);
    clearCaption(1);
    return true;
}

std::string MarkerPair::spanText(const CKavroSpectrum& spectrum) const {
    if (!bothEnabled()) {
        return {};
    }
    // The span is an absolute difference, so it does not depend on which marker is lower.
    const double span = std::fabs(MarkerFrequency(spectrum, markers_[0].channel) -
                                  MarkerFrequency(spectrum, markers_[1].channel));
    char text[64];
    std::snprintf(text, sizeof text, "markers span:\n\r%4.2f GHz", span);
    return text;
}

void MarkerPair::draw(Canvas& canvas, const PlotGeometry& geometry, const PlotStyle& style,
                      const CKavroSpectrum& spectrum) const {
    for (int index = 0; index < 2; ++index) {
        const Marker& m = markers_[index];
        // A marker that is off, or whose apex lies past the right or bottom edge, is skipped.
        if (!m.enabled || m.x > geometry.width || m.y > geometry.height) {
            continue;
        }
        if (m.x < geometry.marginX || m.x > geometry.width - geometry.marginX) {
            continue;  // zoomed away from the marker
        }
        char freq[64];
        // The read-out is built fresh from the spectrum on each draw, independent of the button
        // caption.
        std::snprintf(freq, sizeof freq, "freq: %5.2f GHz", MarkerFrequency(spectrum, m.channel));
        char counts[64];
        std::snprintf(counts, sizeof counts, "counts: %5d",
                      static_cast<int>(countAt(spectrum, m.channel)));
        const int x = m.x;
        canvas.setPen(style.colour(index == 0 ? kMarker1Colour : kMarker2Colour));
        if (m.y <= kTopClearance || m.y < geometry.marginY) {
            // Above the scale, or too near the top for the read-out over the symbol: an arrow
            // up at the top edge, the read-out beside it.
            const int top = geometry.marginY;
            // The shaft runs 12 pixels down from the margin row, and the head's two strokes meet
            // at its top.
            canvas.moveTo(x, top + kArrowLength);
            canvas.lineTo(x, top);
            canvas.moveTo(x - 4, top + 4);
            canvas.lineTo(x, top);
            canvas.lineTo(x + 5, top + 5);
            // Marker 2's arrow has a second head, as its triangle has a second tick.
            if (index == 1) {
                canvas.moveTo(x - 4, top + 8);
                canvas.lineTo(x, top + 4);
                canvas.lineTo(x + 5, top + 9);
            }
            const int width = std::max(canvas.textWidth(freq), canvas.textWidth(counts));
            int textX = x + kArrowTextGap;
            // A read-out that would pass the right margin goes to the arrow's left instead,
            // stopping at x 0.
            if (textX + width > geometry.width - geometry.marginX) {
                textX = std::max(0, x - kArrowTextGap - width);
            }
            // Marker 2's read-out goes below marker 1's, so both can be read at one place.
            const int textY = top + index * 2 * canvas.textHeight();
            canvas.textOut(textX, textY, freq);
            canvas.textOut(textX, textY + canvas.textHeight(), counts);
            continue;
        }
        const int y = m.y;
        canvas.moveTo(x, y);
        canvas.lineTo(x - 5, y - 5);
        canvas.lineTo(x + 5, y - 5);
        canvas.lineTo(x, y);
        // Marker 1 carries one tick above the triangle, marker 2 two.
        const int tickXs[2][2] = {{x, x}, {x - 3, x + 3}};
        for (int t = 0; t <= index; ++t) {
            canvas.moveTo(tickXs[index][t], y - 7);
            canvas.lineTo(tickXs[index][t], y - 4);
        }
        // The two read-out lines sit 35 and 23 pixels above the apex, starting 20 pixels to its
        // left.
        canvas.textOut(x - 20, y - 35, freq);
        canvas.textOut(x - 20, y - 23, counts);
    }
}
