/*
 * Drives the detailed-fit window's logic without a window system. RecordingWorker keeps each
 * posted message with its id, both parameters and any double payload. ScriptedPrompter is told in
 * advance which message boxes must appear. Each fixture test builds a fresh window on a file name,
 * acts on it, and checks the shown text, the enabled states and the order of posts. The zoom test
 * builds a flat synthetic spectrum to check the drawn curve, kernel normalisation and zoom limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/fit_models.h"
#include "display/recording_canvas.h"
#include "platform/messages.h"
#include "scripted_prompter.h"
#include "window/analysis/detailed_fit_window.h"
#include "window/analysis/zoom_on_fit.h"

namespace {

struct Posted {
    std::uint32_t id;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::optional<double> field;
};

class RecordingWorker final : public MessageSink {
public:
    void post(Message m) override {
        // A null payload pointer is stored as an absent field.
        const double* field = m.payloadAs<double>();
        messages.push_back({m.id, m.wParam, m.lParam,
                            field != nullptr ? std::optional<double>(*field) : std::nullopt});
    }
    std::vector<Posted> messages;
};

class DetailedFitLogic : public testing::Test {
protected:
    RecordingWorker worker;
    ScriptedPrompter prompter;
    CDetailed_fit window{worker, prompter, "sample_25.5K.txt"};
};

}  // namespace

// From an empty field the first step sets 1, and the next step gives 1.01. Spinning also marks the
// parameter fixed and posts its new value as the message's double payload.
TEST_F(DetailedFitLogic, SpinStepsFromZeroByOneThenByAThousandthOfItsBase) {
    window.Spin(FitParameter::Frequency, 1);
    EXPECT_EQ(window.parameterText(FitParameter::Frequency), "1");
    window.Spin(FitParameter::Frequency, 1);
    EXPECT_EQ(window.parameterText(FitParameter::Frequency), "1.01");
    EXPECT_TRUE(window.fixed(FitParameter::Frequency));
    ASSERT_EQ(worker.messages.size(), 2u);
    EXPECT_EQ(worker.messages[1].id, msg::WM_FIT_OPTION);
    EXPECT_EQ(worker.messages[1].wParam, 103u);
    EXPECT_EQ(worker.messages[1].lParam, 1);
    EXPECT_DOUBLE_EQ(*worker.messages[1].field, 1.01);

    // A typed value resets the spin: its own value is the next base.
    window.TypeParameter(FitParameter::Area, "2000");
    window.LeaveParameter(FitParameter::Area);
    // One step down from the typed 2000 gives 1998, a step of 2.
    window.Spin(FitParameter::Area, -1);
    EXPECT_EQ(window.parameterText(FitParameter::Area), "1998");
}

TEST_F(DetailedFitLogic, ModelMarkerKeysAndRefusedFitsPostWhatTheyShould) {
    // Choosing the Lorentzian posts three messages and disables both subdivision and convolution.
    window.ChooseModel(CDetailed_fit::kLorentzianIndex);
    ASSERT_EQ(worker.messages.size(), 3u);
    EXPECT_EQ(worker.messages[0].wParam, 100u);
    EXPECT_EQ(worker.messages[0].lParam, kModelLorentzian);
    EXPECT_EQ(worker.messages[1].wParam, 101u);
    EXPECT_EQ(worker.messages[2].wParam, 106u);
    EXPECT_FALSE(window.subdivisionEnabled());
    EXPECT_FALSE(window.convolutionEnabled());

    worker.messages.clear();
    // Handled keys return true and post one message each; an unknown key returns false and posts
    // nothing.
    EXPECT_TRUE(window.MarkerKey('d'));
    EXPECT_TRUE(window.MarkerKey('L'));
    EXPECT_FALSE(window.MarkerKey('x'));
    ASSERT_EQ(worker.messages.size(), 2u);
    EXPECT_EQ(worker.messages[0].wParam, 10001u);
    EXPECT_EQ(worker.messages[1].wParam, 10003u);

    // Out-of-range fields: a message, nothing posted, FIT stays available.
    worker.messages.clear();
    window.TypeMaxIterations("-1");
    // expect queues the message the next Fit must show. done() at the end confirms every queued
    // prompt was used.
    prompter.expect(CDetailed_fit::kBadIterations);
    EXPECT_FALSE(window.Fit());
    window.TypeMaxIterations("1000");
    window.TypeZeroFrequency("nan");
    prompter.expect(CDetailed_fit::kBadZeroFrequency);
    EXPECT_FALSE(window.Fit());
    EXPECT_TRUE(worker.messages.empty());
    EXPECT_TRUE(window.fitEnabled());
    window.TypeZeroFrequency("-30");
    // With valid fields, Fit posts the run with the iteration count 1000 as wParam and leaves
    // Close disabled.
    EXPECT_TRUE(window.Fit());
    EXPECT_EQ(worker.messages.back().id, msg::WM_FIT_RUN);
    EXPECT_EQ(worker.messages.back().wParam, 1000u);
    EXPECT_FALSE(window.closeEnabled());
    EXPECT_TRUE(prompter.done());
}

TEST(ZoomOnFit, DrawsTheFittedShapeAndNormalisesItsKernel) {
    FitSnapshot s;
    s.spectrum.SetChannels(101);
    s.spectrum.scanAmplitude = 10;  // 0.1 GHz per channel
    for (int c = 0; c < 101; ++c) {
        s.spectrum.counts[static_cast<std::size_t>(c)] = 50;
    }
    // Order matches CurveValue below: baseline 50, intensity 200, frequency 1.0, width 0.2.
    s.parameters = {0, 50, 200, 1.0, 0.2};
    // Markers are given reversed; the zoom reports the smaller one as its lower marker.
    s.lowerMarker = 60;
    s.higherMarker = 40;
    for (int model : {kModelLorentzian, kModelGaussian, kModelDho}) {
        s.model = model;
        CZoom_on_fit zoom(s, PlotStyle{});
        // Indexed by the model constant, so the slot at 0 is never read.
        const double shapes[] = {0, DhoShape(1.1, 200, 1, 0.2), LorentzianShape(1.1, 200, 1, 0.2),
                                 GaussianShape(1.1, 200, 1, 0.2)};
        EXPECT_DOUBLE_EQ(zoom.CurveValue(1.1), 50 + shapes[model]) << model;
        EXPECT_EQ(zoom.lowerMarker(), 40);
    }

    // A narrow convolved response: unit area on the frequency axis, curve close to the line.
    auto response = std::make_shared<CInstrumentalResponseFunction>();
    // Seven points 0.01 apart peaking at 0. The trapezoid sum over the kernel at that step must
    // come to 1.
    for (int i = -3; i <= 3; ++i) {
        response->AddPoint(i * 0.01, i == 0 ? 100 : 10);
    }
    response->UpdateSampleStep();
    s.response = response;
    s.model = kModelConvolvedDho;
    s.subdivision = 5;
    CZoom_on_fit zoom(s, PlotStyle{});
    ASSERT_EQ(zoom.kernel().size(), 21u);
    double area = 0;
    for (std::size_t i = 1; i < zoom.kernel().size(); ++i) {
        area += std::fabs(zoom.kernel()[i - 1] + zoom.kernel()[i]) / 2 * 0.01;
    }
    EXPECT_NEAR(area, 1.0, 1e-12);
    // The tolerance is wide because the convolved curve only approaches the bare line shape.
    EXPECT_NEAR(zoom.CurveValue(1.0), 50 + DhoShape(1.0, 200, 1, 0.2), 2.0);

    // The zoom keeps its lower ends; levels stop at 1 and 5.
    for (int i = 0; i < 6; ++i) {
        zoom.ZoomIn();
    }
    EXPECT_EQ(zoom.level(), 5);
    EXPECT_EQ(zoom.firstChannel(), 40);
    // Twenty-one channels from marker 40 to 60, divided at level 5, leave 4 by integer division.
    EXPECT_EQ(zoom.channelSpan(), 21 / 5);
    RecordingCanvas canvas;
    zoom.Draw(canvas, 400, 300);
    EXPECT_TRUE(canvas.findText("GHz"));
}
