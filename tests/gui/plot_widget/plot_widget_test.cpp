/*
 * Checks that the plot widget in the real main window shows exactly the pixels the plot painter
 * renders and follows the window's size. The tests also cover how mouse clicks and keys change the
 * markers and the scale, and how the plot is saved or exported as PNG, SVG and PDF. Each test
 * builds a Station, which owns the setup, scripted prompter, fake dialogs, main window and logic,
 * shows the window and finds the plot widget; loadQuartz then fills it with a synthetic spectrum.
 * Comparisons set the shown image, repainted on demand, against RenderPlotImage called on the same
 * scene, style and view. When KAVRO_SCREENSHOT_DIR is set, the generated file and window grabs are
 * also written there.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <random>

#include "display/status_text.h"
#include "fake_file_dialogs.h"
#include "scripted_prompter.h"
#include "ui/canvas/plot_image.h"
#include "ui/main_window.h"
#include "ui/plot_widget.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

namespace {

int argc = 1;
char arg0[] = "plot_widget_test";
char* argv[] = {arg0, nullptr};
std::unique_ptr<QApplication> application;

// Widgets and fonts must go before the process's static destruction, so the application does.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { application.reset(); }
};
// The environment is registered during static initialisation, and gtest takes ownership of it and
// calls TearDown after the last test.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

QApplication& app() {
    if (!application) {
        // Made on first use, so the first Station creates it, and later calls reuse it until
        // TearDown resets it.
        application = std::make_unique<QApplication>(argc, argv);
    }
    return *application;
}

// A 1024-channel Brillouin spectrum of quartz: elastic line at the centre, a Stokes and an
// anti-Stokes doublet, dark counts and Poisson noise.
std::string quartzSpectrumFile(const FileStructure& structure) {
    CKavroSpectrum s;
    s.SetChannels(1024);
    s.scanAmplitude = 100.0;
    s.wavelength = 532;
    s.mirrorSpacing = 6.5;
    s.scanCount = 5625;
    std::mt19937 random(7);
    // A Lorentzian peak: at its centre the value is height, and one width away it is half of that.
    auto line = [](double f, double centre, double width, double height) {
        const double d = (f - centre) / width;
        return height / (1.0 + d * d);
    };
    for (std::uint16_t i = 0; i < 1024; ++i) {
        // Channel i maps to (i − 512)·100/1023: channel 0 sits at about −50.05, channel 1023 at
        // 50.0, and channel 844 at 332·100/1023 ≈ 32.45, on the Stokes line at 32.4.
        const double f = (i - 512) * 100.0 / 1023.0;
        const double mean = 40 + line(f, 0, 0.6, 9000) + line(f, 32.4, 1.1, 1400) +
                            line(f, -32.4, 1.1, 1250) + line(f, 18.7, 1.4, 380) +
                            line(f, -18.7, 1.4, 340);
        // The generator has a fixed seed, so every run builds the same counts; the 40-count floor
        // keeps every mean positive.
        s.counts[i] = static_cast<std::uint32_t>(std::poisson_distribution<int>(mean)(random));
    }
    std::string bytes;
    // Written in the setup's file structure, so loadQuartz reads it back through the same layout.
    s.WriteToFile(bytes, structure);
    return bytes;
}

struct Station {
    Station() {
        app();
        setup.SetFailsafeDefaults();
        // The scale field starts at this value, which the scale test edits from "2000".
        setup.values().ymaxstart = 2000;
        window = std::make_unique<MainWindow>();
        logic = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, *window, WindowContext{});
        window->attach(logic.get());
        logic->state().indicationChanged(Indication::Alignment, true);
        window->resize(1100, 650);
        window->show();
        logic->OnInitDialog();
        settle();
        plot = window->findChild<PlotWidget*>(QString::number(ctl::kPlotArea));
    }
    ~Station() {
        window->attach(nullptr);
        // Torn down in reverse: the logic is detached and destroyed before the window it drives,
        // and then posted events are flushed.
        logic.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    static void settle() {
        // Delivering events can post more, so the flush is repeated several times.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // What loading the file leaves in the window.
    void loadQuartz() {
        const FileStructure& structure = setup.values().fileStructure;
        const std::string bytes = quartzSpectrumFile(structure);
        // The spectrum is read through the program's own file reader, so loading also exercises
        // the written format.
        editSpectrum(logic->state(), [&](CKavroSpectrum& s) { s.ReadFromFile(bytes, structure); });
        const QString dir = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {  // for looking at it in the station itself
            QFile file(QDir(dir).filePath("quartz_2mm_vv.dat"));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes.data(), static_cast<qint64>(bytes.size()));
            }
        }
        // The display range is set to all channels of the loaded spectrum before the scale is
        // autoscaled.
        logic->state().displayChannels(logic->state().spectrum().channels);
        logic->state().saved({"quartz_2mm_vv.dat", "quartz_2mm_vv.dat"});
        window->setTitle(SpectrumFileTitle(logic->state().fileName()));
        logic->plot().setScale(logic->state().spectrum().AutoscaleLevel());
        settle();
    }
    QAbstractButton* button(int id) { return qobject_cast<QAbstractButton*>(window->control(id)); }
    QImage shownPlot() {
        // repaint paints at once, so the image taken next reflects the current state rather than a
        // pending update.
        plot->repaint();
        return plot->image();
    }
    QImage painterImage() {
        PlotPart& part = logic->plot();
        PlotScene scene = part.scene(part.inputs());
        scene.width = plot->width();
        scene.height = plot->height();
        // A local copy of the markers keeps the scene's pointer valid for the render call.
        MarkerPair markers = part.markers();
        scene.markers = &markers;
        return RenderPlotImage(scene, part.style(), part.view());
    }
    void screenshot(const char* name) {
        const QString dir = qEnvironmentVariable("KAVRO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            settle();
            window->grab().save(QDir(dir).filePath(name));
        }
    }

    MemoryProfileStore store;
    CRegistersetup setup{store, {"/tmp", "/tmp/backup", "Kavro ver. 1.2"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<CSpectrumwnd> logic;
    PlotWidget* plot = nullptr;
};

}  // namespace

TEST(PlotWidget, ShowsThePaintersPixelsAndFollowsItsSize) {
    Station st;
    ASSERT_NE(st.plot, nullptr);
    st.loadQuartz();
    EXPECT_EQ(st.logic->plot().width(), st.plot->width());
    EXPECT_EQ(st.logic->plot().height(), st.plot->height());
    EXPECT_EQ(st.shownPlot(), st.painterImage());
    st.screenshot("idle.png");

    st.window->resize(900, 560);
    Station::settle();
    EXPECT_EQ(st.logic->plot().width(), st.plot->width());
    EXPECT_EQ(st.shownPlot().size(), st.plot->size());
}

TEST(PlotWidget, MouseButtonsPlaceTheMarkersOnThePlot) {
    Station st;
    st.window->resize(1600, 900);  // more than a pixel per channel, so a pixel names one channel
    Station::settle();
    st.loadQuartz();
    st.logic->plot().setScale(1500);  // the Brillouin doublets in full, the elastic line cut
    st.button(ctl::kMark1)->click();
    st.button(ctl::kMark2)->click();
    ASSERT_TRUE(st.logic->flags().bothMarkers());

    st.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(st.window.get()));
    const PlotGeometry g = st.logic->plot().geometry();
    QTest::mouseClick(st.plot, Qt::LeftButton, {}, QPoint(g.x(844) + 1, g.height / 2));
    QTest::mouseClick(st.plot, Qt::RightButton, {}, QPoint(g.x(180) + 1, g.height / 2));
    Station::settle();
    const OperatingFlags f = st.logic->flags();
    // Channel 844 sits at +32.45 and channel 180 at −32.45, so the span is 64.91 GHz, as the
    // labels show.
    EXPECT_EQ(f.marker1Channel, 844);
    EXPECT_EQ(f.marker2Channel, 180);
    EXPECT_EQ(st.button(ctl::kMark1)->text().toStdString(), "mark1: 32.45 GHz");
    EXPECT_EQ(st.window->controlText(ctl::kMarkerSpan), "markers span:\n\r64.91 GHz");
    EXPECT_EQ(st.shownPlot(), st.painterImage());
    st.screenshot("idle_markers.png");

    // The marker keys reach the logic through the window's shortcuts.
    EXPECT_EQ(QApplication::focusWidget(), st.plot);
    QTest::keyClick(st.window.get(), Qt::Key_D);
    // D moves marker 1 up by one channel.
    EXPECT_EQ(st.logic->flags().marker1Channel, 845);

    st.logic->OnCommand(ctl::kLogarithmic);
    st.logic->OnCommand(ctl::kDotsStyle);
    EXPECT_TRUE(st.button(ctl::kLogarithmic)->isChecked());
    EXPECT_FALSE(st.button(ctl::kLinear)->isChecked());
    EXPECT_EQ(st.shownPlot(), st.painterImage());
    st.screenshot("idle_markers_log_dots.png");
}

TEST(PlotWidget, ScaleFieldEditsReachTheView) {
    Station st;
    auto* scale = st.window->control(ctl::kScale);
    ASSERT_NE(scale, nullptr);
    QTest::keyClick(scale, Qt::Key_End);
    QTest::keyClick(scale, Qt::Key_Backspace);  // "2000" becomes "200"
    EXPECT_EQ(st.logic->plot().view().ymax, 200);
    QTest::mouseClick(st.button(ctl::kZoomIn), Qt::LeftButton);
    // Zoom in halves the scale: 200 becomes 100.
    EXPECT_EQ(st.window->controlText(ctl::kScale), "100");
}

TEST(PlotWidget, SavesThePlotAsAPngOfItsSize) {
    Station st;
    st.loadQuartz();
    const QString path = QDir::temp().filePath("plotwire_saved_plot.png");
    QFile::remove(path);
    const PlotExport screen{false, true};
    ASSERT_TRUE(st.window->savePlotImage(path.toStdString(), screen));
    QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), st.plot->size());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), st.painterImage());
    // A path in a directory that does not exist makes the save report failure.
    EXPECT_FALSE(st.window->savePlotImage("/nonexistent-dir/plot.png", screen));
    QFile::remove(path);
}

TEST(PlotWidget, ExportsForPrintAsPngSvgAndPdf) {
    Station st;
    st.loadQuartz();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PlotExport print;  // the default: print style, no status text

    // The upper-case extension still selects PNG.
    const QString png = dir.filePath("figure.PNG");
    ASSERT_TRUE(st.window->savePlotImage(png.toStdString(), print));
    const QImage image(png, "PNG");
    ASSERT_FALSE(image.isNull());
    // The print style draws on a white background, with axes and labels in black.
    EXPECT_EQ(image.pixel(2, 2), qRgb(255, 255, 255)) << "white background";
    int black = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            black += image.pixel(x, y) == qRgb(0, 0, 0);
        }
    }
    EXPECT_GT(black, 100) << "black axes and labels";
    // The status text's corner stays background.
    const QImage withStatus = RenderPlotImage(
        [&] {
            PlotPart& part = st.logic->plot();
            PlotScene scene = part.scene(part.inputs());
            scene.width = st.plot->width();
            scene.height = st.plot->height();
            return scene;
        }(),
        PrintStyle(st.logic->plot().style()), st.logic->plot().view());
    EXPECT_NE(withStatus.copy(15, 5, 200, 20), image.copy(15, 5, 200, 20))
        << "the status line is left out";

    const QString svg = dir.filePath("figure.svg");
    ASSERT_TRUE(st.window->savePlotImage(svg.toStdString(), print));
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svgFile);
    bool root = false;
    int texts = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            root |= xml.name() == QLatin1String("svg");
            texts += xml.name() == QLatin1String("text");
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(root);
    // More than ten text elements show that the axis labels were written as text, not as outlines.
    EXPECT_GT(texts, 10) << "labels stay text in the drawing";

    const QString pdf = dir.filePath("figure.pdf");
    ASSERT_TRUE(st.window->savePlotImage(pdf.toStdString(), print));
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdfFile.readAll();
    // A PDF starts with its header and ends with the end-of-file marker, and MediaBox gives the
    // page size.
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(bytes.contains("/MediaBox"));
}
