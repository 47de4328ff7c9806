/*
 * Renders a spectrum plot into the bytes of a PNG, SVG or PDF file. PlotFileFormatOf picks the
 * format from the path's ending. PlotFileBytes opens a painter on an image, SVG generator or PDF
 * writer over an in-memory buffer and draws through paintOn, which calls PaintSpectrumPlot through
 * a QPainterCanvas.
 */
#include "ui/plot_export.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "ui/canvas/qpainter_canvas.h"

namespace {

// The scene is taken by value, so giving it the output size leaves the caller's scene unchanged.
void paintOn(QPainter& painter, PlotScene scene, const PlotStyle& style, const PlotView& view,
             QSize size) {
    scene.width = size.width();
    scene.height = size.height();
    QPainterCanvas canvas(painter);
    PaintSpectrumPlot(canvas, scene, style, view);
}

}  // namespace

PlotFileFormat PlotFileFormatOf(const QString& path) {
    if (path.endsWith(".svg", Qt::CaseInsensitive)) {
        return PlotFileFormat::Svg;
    }
    if (path.endsWith(".pdf", Qt::CaseInsensitive)) {
        return PlotFileFormat::Pdf;
    }
    return PlotFileFormat::Png;
}

QByteArray PlotFileBytes(PlotFileFormat format, const PlotScene& scene, const PlotStyle& style,
                         const PlotView& view, QSize size) {
    // A zero or negative size becomes at least one pixel, so the image or page is never empty.
    size = size.expandedTo(QSize(1, 1));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return {};
    }
    switch (format) {
        case PlotFileFormat::Png: {
            QImage image(size, QImage::Format_RGB32);
            {
                // This painter ends with the block, before the image is encoded.
                QPainter painter(&image);
                paintOn(painter, scene, style, view, size);
            }
            if (!image.save(&buffer, "PNG")) {
                return {};
            }
            break;
        }
        case PlotFileFormat::Svg: {
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setResolution(96);
            svg.setTitle("Spectrum");
            QPainter painter;
            if (!painter.begin(&svg)) {
                return {};
            }
            paintOn(painter, scene, style, view, size);
            // Ending the painter finishes the drawing into the buffer before bytes is returned.
            painter.end();
            break;
        }
        case PlotFileFormat::Pdf: {
            QPdfWriter pdf(&buffer);
            pdf.setResolution(72);  // one plot pixel, one point
            // The page is exactly the plot, in points, with no margins: an 800 by 600 plot gives
            // an 800 by 600 point page.
            pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point),
                                          QPageLayout::Portrait, QMarginsF()));
            pdf.setCreator("KAVRO");
            QPainter painter;
            if (!painter.begin(&pdf)) {
                return {};
            }
            paintOn(painter, scene, style, view, size);
            painter.end();
            break;
        }
    }
    return bytes;
}
