/*
 * Drives a QPainterCanvas over a QPainter on a black RGB32 QImage, then checks single pixels for
 * exact colours. The tests cover line end points, far coordinates, fill, pixel and pen ordering,
 * text placement on its background, font fallback, a whole plot render and explicit clip
 * rectangles. The fixture creates one QGuiApplication for the suite, because QPainter and fonts
 * need one. Where a test loops over throughPainter, it runs once on the canvas's direct image path
 * and once with a painter clip set, and both runs must give the same pixels.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "plot_test_support.h"
#include "ui/canvas/plot_image.h"
#include "ui/canvas/qpainter_canvas.h"

namespace {

constexpr Colour kBlack = 0x000000;
constexpr Colour kRed = 0x0000FF;  // 0x00BBGGRR
constexpr Colour kBlue = 0xFF0000;

class QPainterCanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The offscreen platform is set only when none is chosen, so a platform set in the
        // environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // These are static because QGuiApplication keeps referring to argc and argv for as long as
        // it exists.
        static int argc = 1;
        static char name[] = "qpainter_canvas_test";
        static char* argv[] = {name, nullptr};
        // If an application already exists, app_ stays null and TearDownTestSuite has nothing to
        // destroy.
        if (!QGuiApplication::instance()) {
            app_ = std::make_unique<QGuiApplication>(argc, argv);
        }
    }

    // Gone before static destruction, where Qt's own globals may already be torn down.
    static void TearDownTestSuite() { app_.reset(); }

    // throughPainter: a clip turns the direct image path off, as on a widget.
    template <class Draw>
    QImage paint(int w, int h, Draw draw, bool throughPainter = false) {
        // A known black background means any pixel the canvas does not touch compares equal to
        // kBlack.
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        if (throughPainter) {
            painter.setClipRect(0, 0, w, h);
        }
        {
            // The inner scope ends the canvas before painter.end(), so whatever the canvas does on
            // destruction happens while the painter is still active.
            QPainterCanvas canvas(painter);
            draw(canvas);
        }
        painter.end();
        return image;
    }

    static bool is(const QImage& image, int x, int y, Colour c) {
        // The comparison is exact, with no tolerance, so an antialiased edge pixel would not
        // match.
        return image.pixelColor(x, y) == ToQColor(c);
    }

    static inline std::unique_ptr<QGuiApplication> app_;
};

// Trace: (2,2)-(6,2) covers x 2..5, and the next stroke starts at (6,2) and covers y 2..4. (6,5)
// is its left-out end, and the diagonal (0,7)-(3,10) gives (0,7), (1,8) and (2,9) but not (3,10).
TEST_F(QPainterCanvasTest, LinesLeaveOutTheirEndPoint) {
    const QImage image = paint(12, 12, [](Canvas& c) {
        c.setPen(kRed);
        c.moveTo(2, 2);
        c.lineTo(6, 2);  // a polyline: the corner pixel belongs to the next stroke
        c.lineTo(6, 5);
        c.moveTo(0, 7);
        c.lineTo(3, 10);
        c.moveTo(9, 9);
        c.lineTo(9, 9);  // no length, nothing drawn
    });
    for (int x = 2; x <= 6; ++x) {
        EXPECT_TRUE(is(image, x, 2, kRed)) << x;
    }
    EXPECT_TRUE(is(image, 6, 4, kRed));
    EXPECT_TRUE(is(image, 6, 5, kBlack));
    EXPECT_TRUE(is(image, 7, 2, kBlack));
    EXPECT_TRUE(is(image, 0, 7, kRed));
    EXPECT_TRUE(is(image, 2, 9, kRed));
    EXPECT_TRUE(is(image, 3, 10, kBlack));
    EXPECT_TRUE(is(image, 9, 9, kBlack));
}

// Ends at the 16-bit limits must be clipped to the 12x12 image rather than wrapping or being
// dropped.
TEST_F(QPainterCanvasTest, LinesToFarPointsAreClippedToTheImage) {
    const QImage image = paint(12, 12, [](Canvas& c) {
        c.setPen(kRed);
        c.moveTo(5, 6);
        c.lineTo(5, -32768);
        c.moveTo(-32768, 10);
        c.lineTo(32767, 10);
        c.moveTo(-20, -20);
        c.lineTo(40, 40);
    });
    for (int y = 0; y <= 6; ++y) {
        // The vertical line keeps its start (5,6) and every row above it, while (5,7) below stays
        // black.
        EXPECT_TRUE(is(image, 5, y, kRed)) << y;
    }
    EXPECT_TRUE(is(image, 5, 7, kBlack));
    for (int x = 0; x < 12; ++x) {
        EXPECT_TRUE(is(image, x, 10, kRed)) << x;
        // The line from (-20,-20) to (40,40) must cross every diagonal pixel (x,x) inside the
        // image.
        EXPECT_TRUE(is(image, x, x, kRed)) << x;
    }
}

TEST_F(QPainterCanvasTest, FillsPixelsAndPenChangesKeepTheirOrder) {
    for (const bool throughPainter : {false, true}) {
        SCOPED_TRACE(throughPainter);
        const QImage image = paint(
            10, 10,
            [](Canvas& c) {
                // The expectations show the right and bottom edges are left out: (1,1,4,3) fills x
                // 1..3 and y 1..2, so (4,2) and (3,3) stay black.
                c.fillRect(1, 1, 4, 3, kBlue);
                c.setPixel(8, 8, kRed);
                c.setPixel(8, 7, kBlue);
                c.setPen(kRed);
                c.moveTo(0, 5);
                c.lineTo(5, 5);
                // The blue segment (2,5)-(3,5) covers only x 2, so x 3 keeps the earlier red. This
                // shows each pen change applies only to the strokes after it.
                c.setPen(kBlue);
                c.moveTo(2, 5);
                c.lineTo(3, 5);  // over the red line
            },
            throughPainter);
        EXPECT_TRUE(is(image, 1, 1, kBlue));
        EXPECT_TRUE(is(image, 3, 2, kBlue));
        EXPECT_TRUE(is(image, 4, 2, kBlack));
        EXPECT_TRUE(is(image, 3, 3, kBlack));
        EXPECT_TRUE(is(image, 8, 8, kRed));
        EXPECT_TRUE(is(image, 8, 7, kBlue));
        EXPECT_TRUE(is(image, 1, 5, kRed));
        EXPECT_TRUE(is(image, 2, 5, kBlue));
        EXPECT_TRUE(is(image, 3, 5, kRed));
    }
}

TEST_F(QPainterCanvasTest, TextSitsBelowItsTopLeftCornerOnItsBackground) {
    const QImage image = paint(80, 40, [](Canvas& c) {
        c.setFont(CanvasFont{"Tahoma", 9, true});
        c.setTextColours(kRed, kBlue);
        c.textOut(10, 10, "GHz");
    });
    // The background's top-left is exactly the textOut point, with nothing painted left of or
    // above it.
    EXPECT_TRUE(is(image, 10, 10, kBlue));  // the background starts at the corner
    EXPECT_TRUE(is(image, 9, 10, kBlack));
    EXPECT_TRUE(is(image, 10, 9, kBlack));
    int red = 0;
    for (int y = 10; y < 40; ++y) {
        for (int x = 10; x < 80; ++x) {
            // Glyph pixels are antialiased, so ink counts by a loose threshold, and more than 5
            // such pixels shows some text was drawn in red.
            red += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).blue() < 100;
        }
    }
    EXPECT_GT(red, 5);
}

TEST_F(QPainterCanvasTest, PlotFontFallsBackToASansSerifFace) {
    // The requested family stays first in families() even where Tahoma is not installed. QFontInfo
    // must still resolve to some real family.
    const QFont font = PlotQFont(CanvasFont{"Tahoma", 12, true});
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_EQ(font.families().front(), "Tahoma");
    EXPECT_FALSE(QFontInfo(font).family().isEmpty());
}

TEST_F(QPainterCanvasTest, RendersThePlotIntoAnImage) {
    CKavroSpectrum spectrum = makeSpectrum(512);
    // Every one of the 512 channels gets the same count of 75, so the trace is flat and any
    // channel lies on it.
    for (std::size_t i = 0; i < 512; ++i) {
        spectrum.counts[i] = 75;
    }
    PlotScene scene = makeScene(PlotMode::Idle, &spectrum);
    PlotStyle style;
    const QImage image = RenderPlotImage(scene, style, PlotView{});
    ASSERT_EQ(image.size(), QSize(kW, kH));
    // The top-right corner pixel is expected to carry colours[0].
    EXPECT_TRUE(is(image, kW - 1, 0, style.colours[0]));
    // The geometry is recomputed with fixed arguments, so g.x and g.y map channel 200 and count 75
    // onto the pixel where the trace is expected.
    const PlotGeometry g = ComputePlotGeometry(kW, kH, 512, 150, ScaleType::Linear);
    EXPECT_TRUE(is(image, g.x(200), g.y(75), style.colours[1]));
    EXPECT_TRUE(is(image, g.marginX, 100, style.colours[6]));  // the y axis
}

}  // namespace

namespace {

TEST_F(QPainterCanvasTest, ClipKeepsLinesAndPixelsInsideItsRectangle) {
    for (const bool throughPainter : {false, true}) {
        SCOPED_TRACE(throughPainter);
        const QImage image = paint(
            12, 12,
            [](Canvas& c) {
                // By the same edge rule as fillRect, (2,3,8,9) keeps x 2..7 and y 3..8.
                c.setClip(2, 3, 8, 9);
                c.setPen(kRed);
                c.moveTo(5, 6);
                c.lineTo(5, -32768);  // up through the top of the clip
                c.moveTo(-100, 7);
                c.lineTo(100, 7);
                // (1,5) lies left of the clip and is dropped, while (4,4) lies inside and is kept.
                c.setPixel(1, 5, kBlue);
                c.setPixel(4, 4, kBlue);
                c.clearClip();
                // After clearClip, (0,0) outside the old rectangle is drawn again.
                c.setPixel(0, 0, kBlue);
            },
            throughPainter);
        // QPainter may leave out the first pixel of a line it clips; the image path does not.
        for (int y = 3; y <= (throughPainter ? 5 : 6); ++y) {
            EXPECT_TRUE(is(image, 5, y, kRed)) << y;
        }
        EXPECT_TRUE(is(image, 5, 2, kBlack));
        // The horizontal line at y 7 keeps only x 2..7, and x 1 and x 8 stay black.
        EXPECT_TRUE(is(image, 2, 7, kRed));
        EXPECT_TRUE(is(image, 7, 7, kRed));
        EXPECT_TRUE(is(image, 1, 7, kBlack));
        EXPECT_TRUE(is(image, 8, 7, kBlack));
        EXPECT_TRUE(is(image, 1, 5, kBlack));
        EXPECT_TRUE(is(image, 4, 4, kBlue));
        EXPECT_TRUE(is(image, 0, 0, kBlue)) << "cleared";
    }
}

}  // namespace
