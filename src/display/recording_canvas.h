/*
 * A Canvas double that keeps one Call for every drawing call. Each Call holds the call's arguments
 * plus the state then in force: the pen and pen position for lines, and the text colours and font
 * for text. Tests read the flat list through segments, pixels and texts, which filter it by
 * operation and, for segments, optionally by colour. Text metrics are fixed, so layout comes out
 * the same on every run. The clip is stored beside the calls and trims nothing.
 */
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "display/canvas.h"

// Records every draw call so that tests can check coordinates and colours.
class RecordingCanvas : public Canvas {
public:
    enum class Op { FillRect, SetPen, MoveTo, LineTo, SetPixel, SetFont, SetTextColours, Text };

    struct Call {
        Op op = Op::FillRect;
        int x = 0;  // fill: left; line: end point; text: top-left
        int y = 0;
        int x0 = 0;  // fill: right; line: start point (the pen position before the call)
        int y0 = 0;
        Colour colour = 0;  // pen, pixel, fill or text colour in force
        Colour background = 0;
        std::string text;
        CanvasFont font;
    };

    struct Segment {
        int x0, y0, x1, y1;
        Colour colour;
        bool operator==(const Segment&) const = default;
    };

    struct Pixel {
        int x, y;
        Colour colour;
        bool operator==(const Pixel&) const = default;
    };

    struct TextItem {
        int x, y;
        std::string text;
        Colour colour;
        Colour background;
    };

    // The fill colour comes as an argument; the pen is left as it was.
    void fillRect(int left, int top, int right, int bottom, Colour colour) override {
        Call c = call(Op::FillRect);
        c.x = left;
        c.y = top;
        c.x0 = right;
        c.y0 = bottom;
        c.colour = colour;
        calls.push_back(c);
    }
    // The pen colours only later lineTo calls; setPixel carries its own colour.
    void setPen(Colour colour) override {
        pen_ = colour;
        Call c = call(Op::SetPen);
        c.colour = colour;
        calls.push_back(c);
    }
    void moveTo(int x, int y) override {
        penX_ = x;
        penY_ = y;
        Call c = call(Op::MoveTo);
        c.x = x;
        c.y = y;
        calls.push_back(c);
    }
    // The start is the pen position before the call and the end becomes the new one, so a chain of
    // lineTo calls records connected segments.
    void lineTo(int x, int y) override {
        Call c = call(Op::LineTo);
        c.x = x;
        c.y = y;
        c.x0 = penX_;
        c.y0 = penY_;
        c.colour = pen_;
        calls.push_back(c);
        penX_ = x;
        penY_ = y;
    }
    void setPixel(int x, int y, Colour colour) override {
        Call c = call(Op::SetPixel);
        c.x = x;
        c.y = y;
        c.colour = colour;
        calls.push_back(c);
    }
    void setFont(const CanvasFont& font) override {
        font_ = font;
        Call c = call(Op::SetFont);
        c.font = font;
        calls.push_back(c);
    }
    void setTextColours(Colour text, Colour background) override {
        text_ = text;
        background_ = background;
        Call c = call(Op::SetTextColours);
        c.colour = text;
        c.background = background;
        calls.push_back(c);
    }
    // Text colours and font are whichever setTextColours and setFont set last. The background is
    // white until the first setTextColours.
    void textOut(int x, int y, const std::string& text) override {
        Call c = call(Op::Text);
        c.x = x;
        c.y = y;
        c.text = text;
        c.colour = text_;
        c.background = background_;
        c.font = font_;
        calls.push_back(c);
    }

    // A fixed-pitch stand-in font: 6 pixels a character, 12 a line.
    static constexpr int kCharWidth = 6;
    static constexpr int kLineHeight = 12;
    // "GHz" measures 18 pixels; the width counts bytes of the string.
    int textWidth(const std::string& text) override {
        return kCharWidth * static_cast<int>(text.size());
    }
    int textHeight() override { return kLineHeight; }

    // The clip is kept apart from the calls: segments and pixels are recorded as drawn.
    void setClip(int left, int top, int right, int bottom) override {
        clip = Clip{left, top, right, bottom};
    }
    // lastClip keeps the clip just ended, so a test can check it after a paint has cleared it.
    // With no clip in force, lastClip becomes empty.
    void clearClip() override {
        lastClip = clip;
        clip.reset();
    }

    std::vector<Segment> segments() const {
        std::vector<Segment> out;
        for (const Call& c : calls) {
            if (c.op == Op::LineTo) {
                out.push_back({c.x0, c.y0, c.x, c.y, c.colour});
            }
        }
        return out;
    }
    // Filters by the pen in force at each lineTo.
    std::vector<Segment> segments(Colour colour) const {
        auto all = segments();
        std::erase_if(all, [colour](const Segment& s) { return s.colour != colour; });
        return all;
    }
    std::vector<Pixel> pixels() const {
        std::vector<Pixel> out;
        for (const Call& c : calls) {
            if (c.op == Op::SetPixel) {
                out.push_back({c.x, c.y, c.colour});
            }
        }
        return out;
    }
    std::vector<TextItem> texts() const {
        std::vector<TextItem> out;
        for (const Call& c : calls) {
            if (c.op == Op::Text) {
                out.push_back({c.x, c.y, c.text, c.colour, c.background});
            }
        }
        return out;
    }
    // Returns the first text drawn with exactly this string; later duplicates are not looked at.
    std::optional<TextItem> findText(const std::string& text) const {
        for (const TextItem& t : texts()) {
            if (t.text == text) {
                return t;
            }
        }
        return std::nullopt;
    }
    // Only the call list is emptied: pen, pen position, text colours, font and clips stay as they
    // were.
    void clear() { calls.clear(); }

    std::vector<Call> calls;
    struct Clip {
        int left, top, right, bottom;
    };
    std::optional<Clip> clip;      // in force now
    std::optional<Clip> lastClip;  // the one the last clearClip() ended

private:
    static Call call(Op op) {
        Call c;
        c.op = op;
        return c;
    }

    Colour pen_ = 0;
    Colour text_ = 0;
    Colour background_ = 0xFFFFFF;
    int penX_ = 0;
    int penY_ = 0;
    CanvasFont font_;
};
