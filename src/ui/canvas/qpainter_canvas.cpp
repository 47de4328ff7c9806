/*
 * Implements the plot canvas on a QPainter, using one of two paths chosen once in the constructor.
 * When the painter draws on a 32-bit QImage with no clipping, source-over composition and only a
 * whole-pixel translation, lines and pixels are written straight into the image's bits. Otherwise
 * they are collected into single-colour batches of lines or points and handed to the painter. Any
 * call whose result depends on drawing order flushes the batches first: a fill, text, a clip
 * change or a colour change. Text is always drawn by the painter.
 */
#include "ui/canvas/qpainter_canvas.h"

#include <QPainter>
#include <QPen>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

QColor ToQColor(Colour colour) {
    return QColor(colourRed(colour), colourGreen(colour), colourBlue(colour));
}

QFont PlotQFont(const CanvasFont& font) {
    QFont f;
    f.setFamilies(QStringList{QString::fromStdString(font.family), QStringLiteral("DejaVu Sans"),
                              QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    f.setStyleHint(QFont::SansSerif);
    // A point size of 0 or below becomes 1, so the font always has a usable size.
    f.setPointSize(font.pointSize > 0 ? font.pointSize : 1);
    f.setWeight(font.bold ? QFont::Bold : QFont::Normal);
    return f;
}

namespace {

// Width 0 is the one-pixel cosmetic pen; a flat cap leaves out the end point of each line.
QPen plotPen(Colour colour) {
    return QPen(ToQColor(colour), 0, Qt::SolidLine, Qt::FlatCap);
}

}  // namespace

QPainterCanvas::QPainterCanvas(QPainter& painter) : painter_(painter) {
    // Antialiasing is off so that the painter's lines stay one hard pixel wide.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setBackgroundMode(Qt::TransparentMode);
    QPaintDevice* device = painter_.device();
    if (device && device->devType() == QInternal::Image && !painter_.hasClipping() &&
        painter_.compositionMode() == QPainter::CompositionMode_SourceOver) {
        auto* image = static_cast<QImage*>(device);
        const QTransform t = painter_.deviceTransform();
        // Only an identity or a pure translation by whole pixels qualifies. A dx of 10.0 passes,
        // 10.5 does not. The offset is then added to every coordinate written.
        const bool wholeShift = t.type() <= QTransform::TxTranslate &&
                                t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
        const QImage::Format f = image->format();
        if (wholeShift && (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
                           f == QImage::Format_ARGB32_Premultiplied)) {
            image_ = image;
            bits_ = image->bits();  // already detached by the active painter
            stride_ = image->bytesPerLine();
            offset_ = QPoint(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
            // The writable area starts as the whole image. setClip narrows it.
            bounds_ = image->rect();
        }
    }
}

QPainterCanvas::~QPainterCanvas() {
    flush();
}

// lineTo flushes pixels before queuing a line, and setPixel flushes lines before queuing a pixel.
// So at most one of the two lists holds anything, and the order of these two calls does not change
// the picture.
void QPainterCanvas::flush() {
    flushLines();
    flushPixels();
}

void QPainterCanvas::flushLines() {
    if (lines_.empty()) {
        return;
    }
    // The whole batch shares one colour, because setPen flushes before the colour changes.
    painter_.setPen(plotPen(pen_));
    painter_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
    lines_.clear();
}

void QPainterCanvas::flushPixels() {
    if (pixels_.empty()) {
        return;
    }
    painter_.setPen(plotPen(pixelColour_));
    painter_.drawPoints(pixels_.data(), static_cast<int>(pixels_.size()));
    pixels_.clear();
}

void QPainterCanvas::fillRect(int left, int top, int right, int bottom, Colour colour) {
    flush();
    // right and bottom are exclusive, while QRect's corner form is inclusive. So fillRect(0, 0,
    // 10, 5) covers 10 by 5 pixels.
    painter_.fillRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), ToQColor(colour));
}

void QPainterCanvas::setPen(Colour colour) {
    // Setting the same colour again keeps the current batch growing.
    if (colour != pen_) {
        flushLines();
        pen_ = colour;
    }
}

void QPainterCanvas::moveTo(int x, int y) {
    position_ = QPoint(x, y);
}

void QPainterCanvas::lineTo(int x, int y) {
    const QPoint to(x, y);
    if (to != position_) {  // a line of no length draws nothing
        if (image_) {
            // The direct path works in device pixels, so both ends are shifted by the painter's
            // translation.
            rasterLine(position_ + offset_, to + offset_, ToQColor(pen_).rgb());
        } else {
            flushPixels();
            lines_.emplace_back(position_, to);
        }
    }
    // The current position moves even when the line has no length.
    position_ = to;
}

void QPainterCanvas::setPixel(int x, int y, Colour colour) {
    if (image_) {
        // On the direct path the pixel is written at once, so nothing needs flushing.
        rasterPixel(x + offset_.x(), y + offset_.y(), ToQColor(colour).rgb());
        return;
    }
    flushLines();
    if (colour != pixelColour_) {
        flushPixels();
        pixelColour_ = colour;
    }
    pixels_.emplace_back(x, y);
}

void QPainterCanvas::setFont(const CanvasFont& font) {
    // The same font again keeps the cached metrics and skips the flush.
    if (font_ && *font_ == font) {
        return;
    }
    flush();
    font_ = font;
    painter_.setFont(PlotQFont(font));
    metrics_.emplace(painter_.fontMetrics());
}

void QPainterCanvas::setTextColours(Colour text, Colour background) {
    // The colours are only stored here. They take effect at the next textOut.
    text_ = ToQColor(text);
    background_ = ToQColor(background);
}

void QPainterCanvas::textOut(int x, int y, const std::string& text) {
    // Flushing first puts the text above any lines and pixels queued earlier. Without a font set,
    // the default CanvasFont is used.
    flush();
    if (!metrics_) {
        setFont(CanvasFont{});
    }
    // The plot's texts (file and sample names, read-outs) are the station's Latin-1 texts.
    const QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // (x, y) is the text's top-left corner. The background box is filled first, then the text is
    // drawn on its baseline at y plus the ascent.
    painter_.fillRect(QRect(x, y, metrics_->horizontalAdvance(s), metrics_->height()), background_);
    painter_.setPen(text_);
    painter_.drawText(QPoint(x, y + metrics_->ascent()), s);
}

int QPainterCanvas::textWidth(const std::string& text) {
    if (!metrics_) {
        setFont(CanvasFont{});
    }
    return metrics_->horizontalAdvance(
        QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

int QPainterCanvas::textHeight() {
    if (!metrics_) {
        setFont(CanvasFont{});
    }
    return metrics_->height();
}

void QPainterCanvas::setClip(int left, int top, int right, int bottom) {
    flush();
    const QRect clip(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (image_) {
        // On the direct path the clip moves into device pixels and is cut to the image. A clip
        // lying fully outside the image leaves the bounds empty, and then nothing is drawn.
        bounds_ = image_->rect() & clip.translated(offset_);
    } else {
        painter_.setClipRect(clip);
    }
}

void QPainterCanvas::clearClip() {
    flush();
    if (image_) {
        bounds_ = image_->rect();
    } else {
        painter_.setClipping(false);
    }
}

void QPainterCanvas::rasterPixel(int x, int y, QRgb colour) {
    // Checking against bounds_ covers both the image edge and the clip.
    if (!bounds_.contains(x, y)) {
        return;
    }
    // Rows are stride_ bytes apart, and each pixel is one 32-bit QRgb.
    reinterpret_cast<QRgb*>(bits_ + y * stride_)[x] = colour;
}

// One-pixel line from `from` to `to`, end point excluded: one pixel per step along the major
// axis, the minor coordinate rounded to the nearest pixel. Only the steps that can fall inside
// the image are walked, so lines to far-off points cost no more than visible ones.
void QPainterCanvas::rasterLine(QPoint from, QPoint to, QRgb colour) {
    if (bounds_.isEmpty()) {
        return;
    }
    // A line is steep when |dy| > |dx|. A 45-degree line counts as shallow and walks along x.
    const bool steep = std::abs(to.y() - from.y()) > std::abs(to.x() - from.x());
    // 64-bit values keep 2·i·minorDelta from overflowing, even when an endpoint is far outside the
    // image.
    const std::int64_t major0 = steep ? from.y() : from.x();
    const std::int64_t minor0 = steep ? from.x() : from.y();
    const std::int64_t majorDelta = (steep ? to.y() : to.x()) - major0;
    const std::int64_t minorDelta = (steep ? to.x() : to.y()) - minor0;
    const std::int64_t steps = std::abs(majorDelta);
    const std::int64_t direction = majorDelta < 0 ? -1 : 1;
    // Where the major and minor coordinates may go: [low, high).
    const std::int64_t majorLow = steep ? bounds_.top() : bounds_.left();
    const std::int64_t majorHigh = steep ? bounds_.bottom() + 1 : bounds_.right() + 1;
    const std::int64_t minorLow = steep ? bounds_.left() : bounds_.top();
    const std::int64_t minorHigh = steep ? bounds_.right() + 1 : bounds_.bottom() + 1;

    // Steps i in [first, last) keep the major coordinate inside the bounds.
    std::int64_t first = 0;
    std::int64_t last = steps;
    if (direction > 0) {
        // Shifts the range to the steps inside the bounds. With major0 = -5 and majorLow 0, first
        // becomes 5, so the five steps before the image are skipped.
        first = std::max<std::int64_t>(first, majorLow - major0);
        last = std::min<std::int64_t>(last, majorHigh - major0);
    } else {
        // Walking backwards, major = major0 - i. It stays inside while major0 - (majorHigh - 1) ≤
        // i ≤ major0 - majorLow.
        first = std::max<std::int64_t>(first, major0 - (majorHigh - 1));
        last = std::min<std::int64_t>(last, major0 - majorLow + 1);
    }
    if (first >= last) {
        return;
    }
    // minor offset = floor((2 i d + n) / 2n), kept as quotient q and numerator num.
    const std::int64_t twoSteps = 2 * steps;
    // This gives the rounded offset round(i·d/n), with halves rounding up. For steps 4 and
    // minorDelta 1, at i = 2: num = 8, q = floor(8/8) = 1, which is 0.5 rounded up.
    std::int64_t num = 2 * first * minorDelta + steps;
    // Integer division truncates toward zero, so a negative numerator uses the ceiling form to get
    // the floor.
    std::int64_t q = num >= 0 ? num / twoSteps : -((-num + twoSteps - 1) / twoSteps);
    for (std::int64_t i = first; i < last; ++i) {
        const std::int64_t major = major0 + direction * i;
        const std::int64_t minor = minor0 + q;
        // A pixel outside the minor range is skipped, but the walk goes on, since the line may
        // cross into the bounds later.
        if (minor >= minorLow && minor < minorHigh) {
            const std::int64_t px = steep ? minor : major;
            const std::int64_t py = steep ? major : minor;
            reinterpret_cast<QRgb*>(bits_ + py * stride_)[px] = colour;
        }
        num += 2 * minorDelta;
        // |minorDelta| ≤ steps, so num changes by at most 2n per step. q therefore moves by at
        // most one, and each loop runs at most once.
        while (num >= twoSteps * (q + 1)) {
            ++q;
        }
        while (num < twoSteps * q) {
            --q;
        }
    }
}
