/*
 * Shows the spectrum window's plot. Paint events redraw into a cached QImage only when refresh has
 * marked it stale or the size has changed. Mouse and wheel input become calls on the attached
 * CSpectrumwnd's plot. Before attach, or after attach(nullptr), the widget paints black and
 * ignores input. saveImage draws the same plot through PlotFileBytes at the widget's current size.
 */
#include "ui/plot_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "ui/canvas/plot_image.h"
#include "ui/plot_export.h"
#include "window/spectrum/atomic_file.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

// Two notches give a factor of 1.25 squared, which is 1.5625.
constexpr double kZoomPerNotch = 1.25;  // frequency zoom for one notch of the wheel

}  // namespace

PlotWidget::PlotWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(ctl::kPlotArea));
    setMinimumSize(453, 259);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every pixel comes from the image: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on the plot takes the focus from the edits, so the marker keys reach the window.
    setFocusPolicy(Qt::ClickFocus);
    setToolTip(
        "Left button: place Mark1 - Right button: place Mark2 (keys A/D and J/L move them)\n"
        "Wheel: zoom the frequency axis - Middle button or Shift+left button: drag it\n"
        "Home, or a double click on an axis: the whole scan");
}

void PlotWidget::attach(CSpectrumwnd* logic) {
    logic_ = logic;
    if (logic_) {
        // The plot logic is sized before the first paint, so its layout matches the widget.
        logic_->plot().resize(width(), height());
    }
    refresh();
}

void PlotWidget::refresh() {
    stale_ = true;
    update();
}

void PlotWidget::render(QImage& target) {
    if (!logic_) {
        target.fill(Qt::black);
        return;
    }
    logic_->plot().paint(
        [&target](const PlotScene& scene, const PlotStyle& style, const PlotView& view) {
            RenderPlotInto(target, scene, style, view);
        });
}

void PlotWidget::paintEvent(QPaintEvent*) {
    // A new size gets a new image, which must be drawn because its pixels are not yet set.
    if (image_.size() != size()) {
        image_ = QImage(size(), QImage::Format_RGB32);
        stale_ = true;
    }
    if (stale_) {
        stale_ = false;
        render(image_);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

void PlotWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (logic_) {
        logic_->plot().resize(width(), height());
    }
    refresh();
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
    if (!logic_) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // Shift+left is tested before the plain left-button case, so it starts a drag instead of
    // placing Mark1.
    const bool pan = event->button() == Qt::MiddleButton ||
                     (event->button() == Qt::LeftButton && event->modifiers() & Qt::ShiftModifier);
    if (pan) {
        panFrom_ = at.x();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        logic_->plot().click(0, at.x(), at.y());
    } else if (event->button() == Qt::RightButton) {
        logic_->plot().click(1, at.x(), at.y());
    }
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag started in mousePressEvent pans; without one, moves are ignored.
    if (!logic_ || !panFrom_) {
        return;
    }
    const int x = event->position().toPoint().x();
    // Each move pans by the distance since the previous move: going from 100 to 130 pans 30, then
    // back to 125 pans -5.
    logic_->plot().panByPixels(x - *panFrom_);
    panFrom_ = x;
}

void PlotWidget::mouseReleaseEvent(QMouseEvent*) {
    panFrom_.reset();
}

void PlotWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (logic_ && event->button() == Qt::LeftButton && logic_->plot().onAxis(at.x(), at.y())) {
        logic_->plot().showWholeScan();
        return;
    }
    mousePressEvent(event);  // elsewhere a second click, as the marker rules expect
}

void PlotWidget::wheelEvent(QWheelEvent* event) {
    if (!logic_) {
        return;
    }
    // One notch of a wheel is 120; finer wheels and touchpads send parts of it.
    const double notches = event->angleDelta().y() / 120.0;
    // Half a notch (60) zooms by the square root of 1.25, about 1.118. A purely sideways wheel
    // gives 0 and zooms nothing.
    if (notches != 0) {
        logic_->plot().zoomFrequencyAt(event->position().toPoint().x(),
                                       std::pow(kZoomPerNotch, notches));
    }
    event->accept();
}

bool PlotWidget::saveImage(const QString& path, const PlotExport& options) {
    if (!logic_) {
        return false;
    }
    QByteArray bytes;
    logic_->plot().paint([&](const PlotScene& scene, const PlotStyle& style, const PlotView& view) {
        // figure is a copy, so clearing its status and backup lines does not touch the window's
        // plot.
        PlotScene figure = scene;
        if (!options.statusLine) {
            figure.statusLine.clear();
            figure.backupLine.clear();
        }
        bytes = PlotFileBytes(PlotFileFormatOf(path), figure,
                              options.printStyle ? PrintStyle(style) : style, view, size());
    });
    // The result of writeFileAtomically is negated: saveImage returns true when the bytes are
    // non-empty and that call returns false.
    return !bytes.isEmpty() && !writeFileAtomically(path.toStdString(), bytes.toStdString());
}
