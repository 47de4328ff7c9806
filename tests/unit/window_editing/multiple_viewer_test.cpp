/*
 * Exercises the multiple spectrum viewer opened from the main window, using the window w, a
 * recording view, fake dialogs and the prompter from WindowFixture. The viewer has four overlay
 * slots, numbered 0 to 3, each loaded from a fixture file written into a temporary folder. Opening
 * it enters viewer mode: the locked commands and controls are disabled and the plot switches to
 * ExtraSpectra mode. Each slot's spectrum, enable flag and coefficient then feed into the plot
 * inputs. Exit undoes all of this. Further tests cover scan-amplitude warnings, autoscaled and
 * spun coefficients, colour choices, rejected input and the painted lines.
 */
#include <gtest/gtest.h>

#include <set>

#include "display/recording_canvas.h"
#include "spectrum_fixtures.h"
#include "window/spectrum/multiple_viewer.h"
#include "window/window_ids.h"
#include "window_fixture.h"
#include "window_state_edit.h"

namespace {

using Viewer = MultipleSV;

class MultipleViewerTest : public WindowFixture {
protected:
    // Sends the menu command and returns the viewer the view recorded as shown.
    Viewer& open() {
        w->OnCommand(cmd::kMultipleViewer);
        EXPECT_NE(view.viewerShown, nullptr);
        return *view.viewerShown;
    }
    // Writes a spectrum file with the given scan amplitude and count per channel, and returns its
    // path.
    std::string fixture(const std::string& name, double amplitude, std::uint32_t count = 5) {
        SpectrumFixture f;
        f.amplitude = amplitude;
        f.count = count;
        return files.place(name, f.bytes());
    }
    // The path is queued as the chooser's next answer before Load, so the chooser returns it.
    void load(Viewer& v, int slot, const std::string& path) {
        dialogs.answer(path);
        v.Load(slot);
    }

    FixtureFolder files;
};

// The same command list must be enabled before opening, disabled in viewer mode and enabled again
// after Exit.
TEST_F(MultipleViewerTest, ViewerModeLocksItsCommandsUntilExit) {
    const int locked[] = {cmd::kResize,      cmd::kSumSubtract,      cmd::kSaveOverwrite,
                          cmd::kSaveAs,      cmd::kSaveRaw,          cmd::kLoadSpectrum,
                          cmd::kNewSpectrum, cmd::kZoomAuto,         cmd::kMultipleViewer,
                          cmd::kExit,        cmd::kStartAcquisition, cmd::kMeasurementInformation};
    for (int id : locked) {
        EXPECT_TRUE(w->menuState(id).enabled) << id;
    }
    Viewer& v = open();
    EXPECT_TRUE(w->flags().viewerActive);
    for (int id : locked) {
        EXPECT_FALSE(w->menuState(id).enabled) << id;
    }
    // Zooming stays available while the viewer is open.
    EXPECT_TRUE(w->menuState(cmd::kZoomIn).enabled);
    for (int id : {ctl::kExit, ctl::kLoad, ctl::kSave, ctl::kAcquisition, ctl::kMark1}) {
        EXPECT_FALSE(view.isEnabled(id)) << id;
    }
    EXPECT_EQ(w->plot().inputs().mode, PlotMode::ExtraSpectra);
    EXPECT_TRUE(w->plot().inputs().local.multipleViewer);

    // A second open while one runs does nothing.
    view.viewerShown = nullptr;
    w->OnCommand(cmd::kMultipleViewer);
    EXPECT_EQ(view.viewerShown, nullptr);

    // A slot is loaded first, so the test can check that Exit empties it.
    load(v, 0, fixture("one.DAT", 50));
    const int redraws = view.redraws;
    // Exit must redraw, leave viewer mode, return the plot to Idle with no overlays, and empty and
    // disable each slot.
    v.Exit();
    EXPECT_GT(view.redraws, redraws);
    EXPECT_FALSE(w->flags().viewerActive);
    for (int id : locked) {
        EXPECT_TRUE(w->menuState(id).enabled) << id;
    }
    for (int id : {ctl::kExit, ctl::kLoad, ctl::kSave, ctl::kAcquisition, ctl::kZoomIn}) {
        EXPECT_TRUE(view.isEnabled(id)) << id;
    }
    EXPECT_EQ(w->plot().inputs().mode, PlotMode::Idle);
    EXPECT_TRUE(w->plot().inputs().extraSpectra.empty());
    EXPECT_EQ(v.slot(0).fileName, "");
    EXPECT_FALSE(v.slot(0).controlsEnabled);
}

// The warning depends on how far the file's amplitude is from the 50 GHz X scale: 50.2 (0.4 %)
// passes silently, while 50.3 (0.6 %) warns.
TEST_F(MultipleViewerTest, LoadWarnsOfAnotherScanAmplitudeAndHandsTheOverlayOver) {
    Viewer& v = open();
    EXPECT_EQ(dialogs.opened.size(), 0u);
    load(v, 0, fixture("close.DAT", 50.2, 7));  // 0.4 %: no message
    EXPECT_EQ(dialogs.opened.back().title,
              "Load new spectrum from KAVRO format into multiple viewer ");
    EXPECT_EQ(dialogs.opened.back().filter, "");
    prompter.expect(
        "The file you are going to load reports a scan amplitude of 50.30 GHz, while the actual "
        "X scale corresponds to  50.00 Ghz.\r\nPlease note that the present version of this "
        "software does not rescale spectra, but only shows channel-to-channel comparisons.");
    // The file is still loaded after the warning; only a message is shown.
    load(v, 2, fixture("far.DAT", 50.3, 9));  // 0.6 %
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Exclamation);
    EXPECT_EQ(v.slot(2).fileName, "far.DAT");
    EXPECT_TRUE(v.slot(2).enabled && v.slot(2).controlsEnabled);

    ASSERT_TRUE(v.coefficientEdited(2, "2.5"));
    v.setEnabled(0, false);
    v.setShowMain(false);
    // Slot 0 is switched off and slot 1 was never loaded, so both reach the plot as null; slot 2
    // carries its counts and the factor 2.5.
    const PlotInputs in = w->plot().inputs();
    ASSERT_EQ(in.extraSpectra.size(), 4u);
    EXPECT_EQ(in.extraSpectra[0].spectrum, nullptr);  // switched off
    EXPECT_EQ(in.extraSpectra[1].spectrum, nullptr);  // never loaded
    ASSERT_NE(in.extraSpectra[2].spectrum, nullptr);
    EXPECT_EQ(in.extraSpectra[2].spectrum->counts[4], 9u);
    EXPECT_DOUBLE_EQ(in.extraSpectra[2].factor, 2.5);
    // Hiding the main spectrum reaches the built scene as well.
    EXPECT_FALSE(w->plot().scene(in).showMainSpectrum);
}

// With autoscale_on_more, a load sets the coefficient to scale / AutoscaleLevel, about 600 / 100 =
// 6, and the base to the same value.
TEST_F(MultipleViewerTest, AutoscaleSpinAndColours) {
    setup.values().autoscale_on_more = 1;
    w->plot().setScale(600);
    Viewer& v = open();
    SpectrumFixture peaks;
    peaks.counts.assign(1024, 100);
    // Pairs of 300 every fourth channel over a floor of 100 give an autoscale level within 2 of
    // 100.
    for (std::size_t i = 1; i + 1 < 1024; i += 4) {
        peaks.counts[i] = peaks.counts[i + 1] = 300;  // a level of about 100
    }
    dialogs.answer(files.place("peaks.DAT", peaks.bytes()));
    v.Load(1);
    const int level = v.slot(1).spectrum->AutoscaleLevel();
    EXPECT_NEAR(level, 100, 2);
    EXPECT_DOUBLE_EQ(v.slot(1).coefficient, 600.0 / level);
    EXPECT_DOUBLE_EQ(v.slot(1).base, v.slot(1).coefficient);

    // Three steps up from a base of 2.
    ASSERT_TRUE(v.coefficientEdited(3, "2"));
    ASSERT_TRUE(v.coefficientEdited(3, "3"));
    // The edit to "3" does not move the base, which stays 2.
    EXPECT_DOUBLE_EQ(v.slot(3).base, 2);
    for (int i = 0; i < 3; ++i) {
        v.Spin(3, 1);
    }
    // A step adds 1 % of the base per position, not compounded: 2 x (1 + 3 x 0.01) = 2.06, where
    // compounding would give 2.0606.
    EXPECT_NEAR(v.slot(3).coefficient, 2.06, 1e-12);
    EXPECT_EQ(v.coefficientText(3), "2.06");
    // From an untouched slot the first step starts at 1; going below 0 stops at 0.
    v.Spin(0, 1);
    EXPECT_DOUBLE_EQ(v.slot(0).coefficient, 1.01);
    for (int i = 0; i < 120; ++i) {
        v.Spin(0, -1);
    }
    EXPECT_DOUBLE_EQ(v.slot(0).coefficient, 0);
    // The position stops at -100, where the coefficient is base x 0 = 0, even after 120
    // down-steps.
    EXPECT_EQ(v.slot(0).spinPosition, -100);

    // Slot 2's colour is stored in color[4]; slots use color[slot + 2], as the painting test also
    // shows.
    dialogs.answerColour(0x123456);
    v.ChooseColour(2);
    EXPECT_EQ(setup.values().color[4], 0x123456);
    EXPECT_EQ(v.colour(2), 0x123456);
    const int before = setup.values().color[5];
    // No answer is queued, so the chooser cancels and color[5] stays unchanged.
    v.ChooseColour(3);  // cancelled
    EXPECT_EQ(setup.values().color[5], before);
}

// Each rejected text leaves the slot at 1.5: editing reports false, and finishing shows the
// message and restores the old text.
TEST_F(MultipleViewerTest, BadCoefficientsAndUnreadableFilesChangeNothing) {
    Viewer& v = open();
    const std::string first = fixture("first.DAT", 50, 4);
    load(v, 0, first);
    ASSERT_TRUE(v.coefficientEdited(0, "1.5"));
    for (const char* text : {"0", "-2", "abc", "", "inf", "nan", "1e999", "2x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(v.coefficientEdited(0, text));
        prompter.expect(std::string("The scaling coefficient of spectrum 2 must be a positive "
                                    "number: \"") +
                        text + "\" is not one.\nThe coefficient stays 1.5.");
        EXPECT_EQ(v.coefficientFinished(0, text), "1.5");
        EXPECT_DOUBLE_EQ(v.slot(0).coefficient, 1.5);
    }
    // Finishing with the current valid text shows no prompt.
    EXPECT_EQ(v.coefficientFinished(0, "1.5"), "1.5");

    SpectrumFixture one;
    one.channels = 1;
    // A one-channel layout followed by a non-numeric line makes the load fail without touching the
    // slot.
    const std::string damaged = files.place("damaged.DAT", one.bytes() + "counts\r\n");
    dialogs.answer(damaged);
    prompter.expect("Cannot load spectrum 2 from the file\n" + damaged +
                    "\nLine 14 is not a count: this is not a spectrum file of the configured "
                    "layout.\nThe viewer has not been changed.");
    v.Load(0);
    EXPECT_EQ(v.slot(0).fileName, "first.DAT");
    EXPECT_EQ(v.slot(0).spectrum->counts[3], 4u);
    EXPECT_TRUE(v.slot(0).controlsEnabled);

    // A cancelled load keeps the spectrum but disables the slot's controls.
    v.Load(0);
    EXPECT_EQ(v.slot(0).fileName, "first.DAT");
    EXPECT_NE(v.slot(0).spectrum, nullptr);
    EXPECT_FALSE(v.slot(0).controlsEnabled);
}

// The main spectrum is flat at 10; overlays are flat at 20, 40, 60 and 80 counts, and slot 3 is
// halved to 40 by its coefficient.
TEST_F(MultipleViewerTest, FourOverlaysArePaintedInTheirColoursAndTheMainOneOnRequest) {
    editSpectrum(w->state(),
                 [](CKavroSpectrum& s) { std::fill(s.counts.begin(), s.counts.end(), 10u); });
    w->plot().resize(1100, 400);
    w->plot().setScale(100);
    Viewer& v = open();
    for (int i = 0; i < 4; ++i) {
        load(v, i, fixture("s" + std::to_string(i) + ".DAT", 50, 20u * (i + 1)));
    }
    ASSERT_TRUE(v.coefficientEdited(3, "0.5"));
    auto paint = [&] {
        RecordingCanvas canvas;
        w->plot().paint([&](const PlotScene& scene, const PlotStyle& style, const PlotView& pv) {
            PaintSpectrumPlot(canvas, scene, style, pv);
        });
        return canvas;
    };
    const PlotGeometry g = w->plot().geometry();
    // Collects the y of every segment in one colour right of the margin; a flat spectrum yields
    // exactly one y.
    auto levelOf = [&](const RecordingCanvas& canvas, Colour colour) {
        std::set<int> ys;
        for (const auto& segment : canvas.segments()) {
            if (segment.colour == colour && segment.x1 > g.marginX + 5) {
                ys.insert(segment.y1);
            }
        }
        return ys;
    };
    const auto& colours = setup.values().color;
    RecordingCanvas withMain = paint();
    // Counts 20, 40, 60 and 80 x 0.5 over a box of 400 - 2 x 28 pixels for 100 counts.
    const int box = 400 - 2 * g.marginY;
    // With a box of 400 - 2 x 28 = 344 pixels for 100 counts, slot 0 (20 counts) is drawn about
    // 68.8 pixels above the baseline, within 1 pixel.
    for (auto [slot, counts] : {std::pair{0, 20.0}, {1, 40.0}, {2, 60.0}, {3, 40.0}}) {
        const auto ys = levelOf(withMain, static_cast<Colour>(colours[2 + slot]));
        ASSERT_EQ(ys.size(), 1u) << slot;
        EXPECT_NEAR(*ys.begin(), g.baseline - counts * box / 100, 1.0) << slot;
    }
    EXPECT_EQ(levelOf(withMain, static_cast<Colour>(colours[1])).size(), 1u);

    v.setShowMain(false);
    RecordingCanvas without = paint();
    // With the main spectrum hidden, colour 1 disappears while the overlays, such as slot 3 in
    // color[5], are still drawn.
    EXPECT_TRUE(levelOf(without, static_cast<Colour>(colours[1])).empty());
    EXPECT_EQ(levelOf(without, static_cast<Colour>(colours[5])).size(), 1u);
}

}  // namespace
