/*
 * Tests PlotPart, the spectrum window's plot, through a Station fixture that builds a window at
 * the plot's reference size. Tests place markers by clicks and marker keys, zoom in counts and in
 * frequency, switch between linear and logarithmic scales and between line and dot styles, export
 * images, and render through a Renderer callback onto a recording canvas. Results are read back
 * from the view's controls, the window flags, and the plot's geometry and markers. RecordingSink
 * receives the fit worker's messages so a test can see what a repaint posts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <vector>

#include "display/recording_canvas.h"
#include "fake_file_dialogs.h"
#include "fake_spectrum_view.h"
#include "platform/messages.h"
#include "scripted_prompter.h"
#include "window/acquisition/run_control.h"
#include "window/display/plot_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"
#include "window_state_edit.h"

namespace {

int argc = 1;
char arg0[] = "window_plot_test";
char* argv[] = {arg0, nullptr};
// A function-local static, so the first Station creates the application and it lives until the
// process ends.
QCoreApplication& app() {
    static QCoreApplication instance(argc, argv);
    return instance;
}

class RecordingSink final : public MessageSink {
public:
    // Keeps the id and both parameters of each posted message; the rest of the Message is dropped.
    void post(Message m) override { messages.push_back({m.id, m.wParam, m.lParam}); }
    struct Posted {
        std::uint32_t id;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Posted> messages;
};

// A window at the plot's reference size, 453 x 259: mX 32, mY 18, baseline 241.
struct Station {
    Station() {
        app();
        setup.SetFailsafeDefaults();
        window = std::make_unique<CSpectrumwnd>(setup, prompter, dialogs, view, WindowContext{});
        window->OnInitDialog();
        QCoreApplication::sendPostedEvents();
        // 453 − 2 × 32 leaves 389 pixels across the plot box, the width used in the channel
        // arithmetic below.
        plot().resize(453, 259);
    }
    ~Station() {
        window.reset();
        QCoreApplication::sendPostedEvents();
    }

    PlotPart& plot() { return window->plot(); }

    // What a load leaves behind: 512 channels over 20 GHz, a ramp of counts.
    void load512() {
        // Counts run 0 to 99 and repeat; 20 GHz over 512 channels is about 0.039 GHz per channel.
        editSpectrum(window->state(), [](CKavroSpectrum& s) {
            s.SetChannels(512);
            s.scanAmplitude = 20.0;
            for (std::uint16_t i = 0; i < 512; ++i) {
                s.counts[i] = i % 100;
            }
        });
    }
    void pressMark(int button, bool on) {
        // The checked state is set first, so the command handler sees the button as a real click
        // would leave it.
        view.setControlChecked(button, on);
        window->OnCommand(button);
    }
    std::string status() { return plot().statusLine(plot().inputs()); }

    MemoryProfileStore store;
    CRegistersetup setup{store, {"/tmp", "/tmp/backup", "Kavro ver. 1.2"}};
    ScriptedPrompter prompter;
    FakeFileDialogs dialogs;
    FakeSpectrumView view;
    std::unique_ptr<CSpectrumwnd> window;
};

}  // namespace

TEST(PlotPart, StartsWithTheInitialViewState) {
    Station st;
    EXPECT_EQ(st.view.title, "KAVRO");
    // The scale field shows the initial ymax of 1000.
    EXPECT_EQ(st.view.controlText(ctl::kScale), "1000");  // ymaxstart
    EXPECT_TRUE(st.view.controlChecked(ctl::kLinear));
    EXPECT_FALSE(st.view.controlChecked(ctl::kLogarithmic));
    EXPECT_TRUE(st.view.controlChecked(ctl::kLineStyle));
    EXPECT_EQ(st.view.controlText(ctl::kMark1), "Mark1 ");
    EXPECT_EQ(st.view.controlText(ctl::kMark2), "Mark2");
    EXPECT_EQ(st.view.controlText(ctl::kMarkerSpan), "");
    for (int id : {cmd::kZoomIn, cmd::kZoomOut, cmd::kZoomAuto, cmd::kSavePlotImage}) {
        EXPECT_TRUE(st.window->menuState(id).enabled) << id;
    }
}

TEST(PlotPart, ClicksPlaceEnabledMarkersAndReachTheFlags) {
    Station st;
    st.load512();
    const int redraws = st.view.redraws;

    // With marker 1 off, a click changes neither the read-out nor the redraw count.
    st.plot().click(0, 200, 100);  // marker 1 still off
    EXPECT_EQ(st.view.controlText(ctl::kMark1), "Mark1 ");
    EXPECT_EQ(st.view.redraws, redraws);

    st.pressMark(ctl::kMark1, true);
    EXPECT_TRUE(st.window->flags().marker1Shown);
    st.plot().click(0, 10, 100);  // left of the box: channel 0, the ChannelFrequency read-out
    EXPECT_EQ(st.view.controlText(ctl::kMark1), "mark1: -10.02 GHz");
    EXPECT_GT(st.view.redraws, redraws);

    // x = 32 + floor(c * 389 / 512): channel 300 starts at 259.
    st.plot().click(0, 260, 100);
    EXPECT_EQ(st.window->flags().marker1Channel, 300);
    const PlotGeometry g = st.plot().geometry();
    EXPECT_EQ(st.plot().markers().marker(0).x, g.x(300));
    // counts[300] is 0. After a click the marker sits 5 pixels off the trace in y; a marker key
    // moves it 5 the other way, and a zoom puts it on the trace.
    EXPECT_EQ(st.plot().markers().marker(0).y, g.y(st.window->state().spectrum().counts[300]) + 5);

    st.pressMark(ctl::kMark2, true);
    st.plot().click(1, 260, 100);
    const OperatingFlags f = st.window->flags();
    EXPECT_TRUE(f.bothMarkers());
    EXPECT_EQ(f.marker2Channel, 300);
    // Both markers are at channel 300, so the span is 0.00 GHz.
    EXPECT_EQ(st.view.controlText(ctl::kMarkerSpan), "markers span:\n\r0.00 GHz");

    // Outside the plot area and while observing, clicks do nothing.
    st.plot().click(1, 453, 100);
    st.plot().click(1, 100, -1);
    st.window->state().runStarted(RunKind::Observation);
    st.plot().click(1, 100, 100);
    st.window->state().runEnded(RunEnd::Stopped);
    // None of the three clicks moved marker 2.
    EXPECT_EQ(st.window->flags().marker2Channel, 300);

    st.pressMark(ctl::kMark2, false);
    EXPECT_FALSE(st.window->flags().marker2Shown);
    // Hiding a marker clears the span text.
    EXPECT_EQ(st.view.controlText(ctl::kMarkerSpan), "");
}

TEST(PlotPart, MarkerKeysStopAtTheEndsAndUseTheirOwnReadOut) {
    Station st;
    st.load512();
    st.window->OnCommand(cmd::kMarker1Back);  // off: nothing
    EXPECT_EQ(st.view.controlText(ctl::kMark1), "Mark1 ");

    st.pressMark(ctl::kMark1, true);
    st.plot().click(0, 10, 100);
    st.window->OnCommand(cmd::kMarker1Back);
    EXPECT_EQ(st.window->flags().marker1Channel, 0);
    // The key read-out for channel 0 is exactly 0 / 512 × 20 − 10 = −10.00, while the click
    // read-out showed −10.02.
    EXPECT_EQ(st.view.controlText(ctl::kMark1), "mark1: -10.00 GHz");
    const PlotGeometry g = st.plot().geometry();
    EXPECT_EQ(st.plot().markers().marker(0).y, g.y(st.window->state().spectrum().counts[0]) - 5);

    st.window->OnCommand(cmd::kMarker1Forward);
    // Each forward key moves the marker one channel.
    EXPECT_EQ(st.window->flags().marker1Channel, 1);

    // The detailed fit window forwards the keys as a message.
    // Mark2, switched on at the hidden channel 0, comes into view two thirds along the axis.
    st.pressMark(ctl::kMark2, true);
    // 512 × 2 / 3 = 341.33, so the marker lands on channel 341. Its switch-on read-out of 3.33
    // differs from the key read-out used below.
    EXPECT_EQ(st.window->flags().marker2Channel, 341);
    EXPECT_EQ(st.view.controlText(ctl::kMark2), "mark2: 3.33 GHz");
    st.window->post(makeMessage(msg::WM_FIT_MARKER_KEY, cmd::kMarker2Back));
    st.window->post(makeMessage(msg::WM_FIT_MARKER_KEY, cmd::kMarker2Forward));
    QCoreApplication::sendPostedEvents();
    // The back and forward messages cancel out, leaving channel 341 with the key read-out.
    EXPECT_EQ(st.window->flags().marker2Channel, 341);
    EXPECT_EQ(st.view.controlText(ctl::kMark2), "mark2: 3.32 GHz");  // 341 / 512 * 20 - 10
}

TEST(PlotPart, ZoomAndScaleFieldSetYmaxAndPutMarkersOnTheTrace) {
    Station st;
    st.load512();
    st.pressMark(ctl::kMark1, true);
    st.plot().click(0, 260, 100);

    st.window->OnCommand(cmd::kZoomIn);
    // Zooming in halves ymax from 1000 to 500, and the scale field follows.
    EXPECT_EQ(st.plot().view().ymax, 500);
    EXPECT_EQ(st.view.controlText(ctl::kScale), "500");
    const PlotGeometry g = st.plot().geometry();
    EXPECT_EQ(st.plot().markers().marker(0).y, g.y(st.window->state().spectrum().counts[300]));

    st.window->OnCommand(ctl::kZoomOut);
    st.window->OnCommand(cmd::kZoomOut);
    // The button and the menu command each double ymax: 500 becomes 1000, then 2000.
    EXPECT_EQ(st.view.controlText(ctl::kScale), "2000");

    st.window->OnCommand(cmd::kZoomAuto);
    EXPECT_EQ(st.plot().view().ymax, st.window->state().spectrum().AutoscaleLevel());

    struct Typed {
        const char* text;
        int ymax;
    };
    // Leading spaces and trailing text are accepted. "abc", "-5" and 2000000000 are rejected and
    // leave the previous 77, while 1000000000 and 0 are taken.
    const Typed cases[] = {
        {"321", 321}, {" 77 counts", 77},         {"abc", 77}, {"2000000000", 77},
        {"-5", 77},   {"1000000000", 1000000000}, {"0", 0}};
    for (const Typed& c : cases) {
        st.view.setControlText(ctl::kScale, c.text);
        st.window->OnCommand(ctl::kScale);
        EXPECT_EQ(st.plot().view().ymax, c.ymax) << c.text;
    }
}

TEST(PlotPart, LinLogChangesTheSettingAndLineDotsTheStyle) {
    Station st;
    st.window->OnCommand(ctl::kLogarithmic);
    // The stored scale_type is 1 for logarithmic and 0 for linear.
    EXPECT_EQ(st.window->settings().scale_type, 1);
    EXPECT_EQ(st.plot().view().scale, ScaleType::Logarithmic);
    EXPECT_TRUE(st.view.controlChecked(ctl::kLogarithmic));
    EXPECT_FALSE(st.view.controlChecked(ctl::kLinear));
    st.window->OnCommand(ctl::kLinear);
    EXPECT_EQ(st.window->settings().scale_type, 0);

    st.window->OnCommand(ctl::kDotsStyle);
    EXPECT_EQ(st.plot().view().style, DrawStyle::Dots);
    EXPECT_TRUE(st.view.controlChecked(ctl::kDotsStyle));
    EXPECT_FALSE(st.view.controlChecked(ctl::kLineStyle));
}

TEST(PlotPart, StatusAndBackupLinesFollowTheWindowState) {
    Station st;
    st.window->state().indicationChanged(Indication::Alignment,
                                         true);  // the controller reported measurement mode
    // With the indication in measurement mode, no ALIGNMENT word appears, and an unnamed file
    // shows as <NONAME>.
    EXPECT_EQ(st.status(), "File : <NONAME> - UNCHANGED - PROGRAM IDLE ");

    // What a load of a long-named calibrated file leaves.
    st.window->state().saved({"brillouin_quartz_2mm_vv_532nm.dat", "x"});
    st.window->state().calibrationApplied(st.window->state().spectrum().scanAmplitude);
    st.window->state().markModified();
    // A named file adds a leading space and shows only the name's first 25 characters.
    EXPECT_EQ(st.status(),
              " File : brillouin_quartz_2mm_vv_5 - MODIFIED - CALIBRATED - PROGRAM IDLE ");

    st.window->state().indicationChanged(Indication::Alignment, false);
    st.window->state().runStarted(RunKind::Acquisition);
    st.window->state().cycleFieldSet(5625);
    auto frame = std::make_shared<GatheredScan>();
    frame->scan.SetChannels(1024);
    // Each post of the same shared frame counts as one cycle, giving 100.
    for (int i = 0; i < 100; ++i) {
        st.window->post(makeMessage(msg::WM_GATHER_SCAN_READY, 0, 0, ScanReadyPayload(frame)));
    }
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(st.plot().inputs().mode, PlotMode::Acquiring);
    // 100 of 5625 cycles leaves 5525 still to run; the time left, 58 min 56 s, is 3536 s.
    EXPECT_EQ(st.status(),
              " File : brillouin_quartz_2mm_vv_5 - MODIFIED - CALIBRATED -  ALIGNMENT - ACQUIRING "
              "cycles 100 of 5625 @1024 chns - left :  0 hrs 58 min 56 s");

    // The backup line stays empty until backups are enabled and one has been written.
    EXPECT_EQ(st.plot().backupLine(st.plot().inputs()), "");
    st.window->settings().back_enable = 1;
    st.window->runControl().backupWritten("bk000200.dat", 200);
    EXPECT_EQ(st.plot().backupLine(st.plot().inputs()),
              "Last backup on file bk000200.dat at 200 cycles");
}

TEST(PlotPart, RepaintsDrawTheStateTracesAndSkipReentry) {
    Station st;
    st.load512();
    st.window->state().indicationChanged(Indication::Alignment, true);
    st.pressMark(ctl::kMark1, true);
    st.window->OnCommand(ctl::kLogarithmic);
    st.plot().click(0, 10, 100);
    st.window->OnCommand(cmd::kMarker1Forward);  // the key read-out
    ASSERT_EQ(st.view.controlText(ctl::kMark1), "mark1: -9.96 GHz");

    RecordingSink fit;
    st.plot().setFitWorker(&fit);
    RecordingCanvas canvas;
    int renders = 0;
    PlotPart::Renderer render = [&](const PlotScene& scene, const PlotStyle& style,
                                    const PlotView& view) {
        ++renders;
        // The nested paint must not call the renderer again, which is why renders stays at 1.
        st.plot().paint(render);  // a repaint while one runs is dropped
        EXPECT_EQ(scene.width, 453);
        EXPECT_EQ(scene.displayedChannels, 512);
        EXPECT_EQ(view.scale, ScaleType::Logarithmic);
        EXPECT_EQ(style.colours[1], static_cast<Colour>(st.window->settings().color[1]));
        PaintSpectrumPlot(canvas, scene, style, view);
    };
    st.plot().paint(render);
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(canvas.findText("File : <NONAME> - UNCHANGED - PROGRAM IDLE "));
    // The canvas label uses the click-style read-out, −9.98 for channel 1, while the button still
    // shows the key read-out −9.96.
    EXPECT_TRUE(canvas.findText("freq: -9.98 GHz"));
    ASSERT_EQ(fit.messages.size(), 1u);
    // One idle paint posts exactly one fit refresh.
    EXPECT_EQ(fit.messages[0].id, msg::WM_FIT_REFRESH);

    // An acquiring repaint recomputes the markers: the button shows the click read-out.
    st.window->state().runStarted(RunKind::Acquisition);
    canvas.clear();
    st.plot().paint(render);
    EXPECT_EQ(st.view.controlText(ctl::kMark1), "mark1: -9.98 GHz");
    EXPECT_EQ(fit.messages.size(), 1u);  // the refresh follows idle repaints only

    // Observing draws no markers.
    st.window->state().runEnded(RunEnd::Stopped);
    st.window->state().runStarted(RunKind::Observation);
    canvas.clear();
    st.plot().paint(render);
    EXPECT_FALSE(canvas.findText("freq: -9.98 GHz"));
    st.plot().setFitWorker(nullptr);
}

TEST(PlotPart, FewerChannelsResetTheMarkersAndObservationSwitchesThemOff) {
    Station st;
    st.pressMark(ctl::kMark1, true);
    st.pressMark(ctl::kMark2, true);
    st.plot().click(0, 300, 100);
    st.plot().click(1, 100, 100);
    ASSERT_GT(st.window->flags().marker1Channel, 256);

    // Without load512 the spectrum has 1024 channels, so asking for 1024 changes nothing. Asking
    // for 256 hides both markers, moves both to 256 / 2 = 128 and unchecks their buttons.
    EXPECT_FALSE(st.plot().resetMarkersForChannels(1024));
    EXPECT_TRUE(st.plot().resetMarkersForChannels(256));
    const OperatingFlags f = st.window->flags();
    EXPECT_FALSE(f.marker1Shown || f.marker2Shown);
    EXPECT_EQ(f.marker1Channel, 128);
    EXPECT_EQ(f.marker2Channel, 128);
    EXPECT_FALSE(st.view.controlChecked(ctl::kMark1));
    EXPECT_FALSE(st.view.controlChecked(ctl::kMark2));

    st.pressMark(ctl::kMark1, true);
    st.plot().switchOffMarkers();
    EXPECT_FALSE(st.window->flags().marker1Shown);
    EXPECT_FALSE(st.view.controlChecked(ctl::kMark1));
}

TEST(PlotPart, SavePlotAsImageAsksForANameAndTheStyle) {
    Station st;
    // No answer is queued, so no image is saved.
    st.window->OnCommand(cmd::kSavePlotImage);  // cancelled
    EXPECT_TRUE(st.view.savedImages.empty());

    st.dialogs.answer("/tmp/plot.png");
    st.view.cancelExport = true;  // the style question cancelled
    st.window->OnCommand(cmd::kSavePlotImage);
    EXPECT_TRUE(st.view.savedImages.empty());
    st.view.cancelExport = false;

    st.dialogs.answer("/tmp/plot.svg");
    st.window->OnCommand(cmd::kSavePlotImage);
    // Three dialogs have opened by now: the cancelled one, the one whose style question was
    // cancelled, and this one.
    ASSERT_EQ(st.dialogs.opened.size(), 3u);
    EXPECT_EQ(st.dialogs.opened[2].kind, "save");
    EXPECT_EQ(st.dialogs.opened[2].defaultExtension, "png");
    EXPECT_NE(st.dialogs.opened[2].filter.find("*.svg"), std::string::npos);
    EXPECT_NE(st.dialogs.opened[2].filter.find("*.pdf"), std::string::npos);
    EXPECT_EQ(st.view.savedImages, std::vector<std::string>{"/tmp/plot.svg"});
    // Figures for print by default, without the window's status text.
    EXPECT_TRUE(st.view.savedImageOptions[0].printStyle);
    EXPECT_FALSE(st.view.savedImageOptions[0].statusLine);

    // The next export proposes what the last one chose.
    st.view.exportChoice = PlotExport{false, true};
    st.dialogs.answer("/tmp/plot.png");
    st.window->OnCommand(cmd::kSavePlotImage);
    st.view.exportChoice.reset();
    st.dialogs.answer("/tmp/plot.pdf");
    st.window->OnCommand(cmd::kSavePlotImage);
    ASSERT_EQ(st.view.savedImageOptions.size(), 3u);
    // The PDF export ran after exportChoice was reset, yet it used the options chosen for the PNG
    // export before it.
    EXPECT_FALSE(st.view.savedImageOptions[2].printStyle);
    EXPECT_TRUE(st.view.savedImageOptions[2].statusLine);

    st.view.saveImageSucceeds = false;
    st.dialogs.answer("/nowhere/plot.png");
    st.prompter.expect("Unable to write the image file /nowhere/plot.png");
    st.window->OnCommand(cmd::kSavePlotImage);
    // done() confirms that the expected failure prompt was actually shown.
    EXPECT_TRUE(st.prompter.done());
}

TEST(PlotPart, FrequencyZoomIsAViewThatMarkersAndAutoscaleFollow) {
    Station st;
    st.load512();
    PlotPart& plot = st.plot();
    const PlotGeometry whole = plot.geometry();
    const int pointer = whole.x(300);

    // A factor of 4 over 512 channels leaves a span of 128 channels, placed so the channel under
    // the pointer does not move.
    plot.zoomFrequencyAt(pointer, 4.0);
    PlotGeometry g = plot.geometry();
    EXPECT_TRUE(g.zoomed);
    EXPECT_NEAR(g.channelAt(pointer), whole.channelAt(pointer), 1e-3) << "the pointer stays";
    EXPECT_NEAR(g.span, 128.0f, 1e-3f);

    // A click places the marker on the channel under the pointer in the zoomed view.
    st.pressMark(ctl::kMark1, true);
    plot.click(0, g.x(290), 100);
    EXPECT_EQ(plot.markers().marker(0).channel, 290);
    EXPECT_EQ(st.view.controlText(ctl::kMark1), "mark1: 1.33 GHz") << "read-outs as unzoomed";

    // Autoscale looks at what is on show: counts i % 100, 99 at most, with a tenth more.
    st.window->OnCommand(cmd::kZoomAuto);
    // 99 × 1.1 = 108.9, which becomes 109.
    EXPECT_EQ(plot.view().ymax, 109);

    plot.panByPixels(-40);  // dragged to the left: higher frequencies come in
    EXPECT_GT(plot.geometry().first, g.first);
    // The marker's x follows the pan, so it stays on channel 290.
    EXPECT_EQ(plot.markers().marker(0).x, plot.geometry().x(290));

    // Zoom to markers shows both; Whole scan (Home) goes back.
    st.pressMark(ctl::kMark2, true);
    plot.click(1, plot.geometry().x(330), 100);
    ASSERT_TRUE(st.window->menuState(cmd::kZoomToMarkers).enabled);
    // With markers at 290 and 330, the zoom must include both while spanning fewer than 50
    // channels.
    st.window->OnCommand(cmd::kZoomToMarkers);
    g = plot.geometry();
    EXPECT_LE(g.first, 289.0f);
    EXPECT_GE(g.first + g.span, 331.0f);
    EXPECT_LT(g.span, 50.0f);
    st.window->OnCommand(cmd::kWholeScan);
    EXPECT_FALSE(plot.geometry().zoomed);

    // A spectrum of another channel count starts on the whole scan.
    plot.zoomFrequencyAt(pointer, 2.0);
    editSpectrum(st.window->state(), [](CKavroSpectrum& s) { s.SetChannels(256); });
    // Loading a spectrum with a different channel count drops the frequency zoom.
    st.window->state().fileLoaded(st.window->state().spectrum(), {"b.DAT", "/tmp/b.DAT"}, 0,
                                  SpectrumSource::File);
    EXPECT_FALSE(plot.geometry().zoomed);
}
