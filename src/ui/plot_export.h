#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include "display/spectrum_plot.h"

enum class PlotFileFormat { Png, Svg, Pdf };

// By the file's extension, case ignored; anything else is PNG.
PlotFileFormat PlotFileFormatOf(const QString& path);

// The plot drawn at `size` pixels into the bytes of a file of the format: PNG pixel for pixel,
// SVG and PDF as vector drawings of the same size (a pixel is a point on the PDF page).
// Empty when it could not be drawn.
QByteArray PlotFileBytes(PlotFileFormat format, const PlotScene& scene, const PlotStyle& style,
                         const PlotView& view, QSize size);
