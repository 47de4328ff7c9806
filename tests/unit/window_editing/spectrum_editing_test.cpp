/*
 * Tests the trim, invert, resize and statistics commands of the spectrum window. Each window test
 * fills the spectrum through editSpectrum, may place markers, scripts the prompter's answers and
 * the resize dialog's choice, and sends the command with OnCommand. It then checks the counts, the
 * modified flag, the displayed channel count and the control texts. The last tests call
 * ResizeChoice, spectrumStatistics and ClearRange directly, with no window.
 */
#include <gtest/gtest.h>

#include "window/spectrum/spectrum_editing.h"
#include "window/window_ids.h"
#include "window_fixture.h"
#include "window_state_edit.h"

namespace {

using Editing = SpectrumEditing;

// Adds to the inherited window fixture a shortcut to the current spectrum and a ramp filler, so
// tests can read values straight from the window state.
class SpectrumEditingTest : public WindowFixture {
protected:
    const CKavroSpectrum& spectrum() const { return w->state().spectrum(); }

    // Counts 0, 1, 2, ... with the given channel count, unmodified.
    void ramp(std::uint16_t channels = 1024) {
        // Each count equals its channel index, so a surviving value shows which channel it came
        // from: counts[500] stays 500 unless that channel was cleared.
        editSpectrum(w->state(), [&](CKavroSpectrum& s) {
            s.SetChannels(channels);
            for (std::uint16_t i = 0; i < channels; ++i) {
                s.counts[i] = i;
            }
        });
    }
};

// Trim needs markers, and the other three commands are refused only while a run is going. Sending
// a refused command directly must still open no dialog and ask no question.
TEST_F(SpectrumEditingTest, CommandsAreHandledAndRefusedWhereTheirRuleSaysNo) {
    for (int id : {cmd::kTrim, cmd::kInvert, cmd::kResize, cmd::kStatistics}) {
        EXPECT_TRUE(w->hasCommand(id)) << id;
    }
    EXPECT_FALSE(w->menuState(cmd::kTrim).enabled);  // no markers
    EXPECT_TRUE(w->menuState(cmd::kInvert).enabled);
    EXPECT_TRUE(w->menuState(cmd::kResize).enabled);
    EXPECT_TRUE(w->menuState(cmd::kStatistics).enabled);

    // Trim without markers, resize and invert while acquiring: nothing asked, nothing shown.
    w->OnCommand(cmd::kTrim);
    // Starting an acquisition turns off resize, invert and statistics; trim is already off because
    // no marker is placed.
    w->state().runStarted(RunKind::Acquisition);
    EXPECT_FALSE(w->menuState(cmd::kResize).enabled);
    EXPECT_FALSE(w->menuState(cmd::kInvert).enabled);
    EXPECT_FALSE(w->menuState(cmd::kStatistics).enabled);
    w->OnCommand(cmd::kResize);
    w->OnCommand(cmd::kInvert);
    w->OnCommand(cmd::kStatistics);
    // Zero dialogs and zero questions show that the refused commands return before asking
    // anything.
    EXPECT_EQ(view.resizeDialogs, 0);
    EXPECT_EQ(prompter.asked(), 0);
}

// The markers are placed in descending order (600, then 400), so the test also shows that trim
// clears from the lower channel to the higher one.
TEST_F(SpectrumEditingTest, TrimClearsTheZoneBetweenTheMarkersBothIncluded) {
    ramp();
    placeMarkers(600, 400);
    ASSERT_TRUE(w->menuState(cmd::kTrim).enabled);

    // The clear-zone question defaults to No; answering No must leave the counts and the flag
    // alone but still redraw the window.
    prompter.expect(Editing::kClearZone, PromptAnswer::No);
    const int redraws = view.redraws;
    w->OnCommand(cmd::kTrim);
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Question);
    EXPECT_EQ(prompter.lastDefault(), PromptDefault::Negative);
    EXPECT_EQ(spectrum().counts[500], 500u);
    EXPECT_FALSE(w->state().modified());
    EXPECT_GT(view.redraws, redraws);

    prompter.expect(Editing::kClearZone, PromptAnswer::Yes);
    w->OnCommand(cmd::kTrim);
    // Channels 399 and 601 sit just outside the zone and keep their ramp values, while 400, 500
    // and 600 are zeroed.
    EXPECT_EQ(spectrum().counts[399], 399u);
    for (int i : {400, 500, 600}) {
        EXPECT_EQ(spectrum().counts[i], 0u) << i;
    }
    EXPECT_EQ(spectrum().counts[601], 601u);
    EXPECT_TRUE(w->state().modified());
}

TEST_F(SpectrumEditingTest, InvertDuringAnObservationKeepsTheChannelCountOnDisplay) {
    ramp(1024);
    w->state().runStarted(RunKind::Observation);
    w->state().displayChannels(512);  // the controller's frames
    prompter.expect(Editing::kInvert, PromptAnswer::Yes);
    w->OnCommand(cmd::kInvert);
    // The largest count outside channel 0 is 1023, so channel 1 becomes 1023 - 1 = 1022.
    EXPECT_EQ(spectrum().counts[1], 1022u);
    // The displayed count of 512 comes from the observation and is not replaced by the spectrum's
    // 1024 channels.
    EXPECT_EQ(w->state().displayedChannels(), 512);
    EXPECT_EQ(view.controlText(ctl::kChannelsLabel), "Channels : 512");
}

// The maximum is taken over channels 1 onward (1000 at channel 10), and each channel becomes
// maximum minus count: 20 gives 1000 - 200 = 800, 30 gives 600, and an empty channel gives 1000.
// Channel 0 holds 5000, which is above the maximum, and ends at 0.
TEST_F(SpectrumEditingTest, InvertUsesTheMaximumOutsideChannelZero) {
    editSpectrum(w->state(), [](CKavroSpectrum& s) {
        s.ClearCounts();
        s.counts[0] = 5000;  // above the maximum: must not wrap to a false peak
        s.counts[10] = 1000;
        s.counts[20] = 200;
        s.counts[30] = 400;
    });
    prompter.expect(Editing::kInvert, PromptAnswer::No);
    w->OnCommand(cmd::kInvert);
    EXPECT_EQ(spectrum().counts[20], 200u);

    prompter.expect(Editing::kInvert, PromptAnswer::Yes);
    w->OnCommand(cmd::kInvert);
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Question);
    EXPECT_EQ(spectrum().counts[0], 0u);
    EXPECT_EQ(spectrum().counts[10], 0u);
    EXPECT_EQ(spectrum().counts[20], 800u);
    EXPECT_EQ(spectrum().counts[30], 600u);
    EXPECT_EQ(spectrum().counts[40], 1000u);
    EXPECT_FALSE(w->state().modified());  // inverting leaves the flag as it was

    // Again: the new maximum is 1000 (the empty channels), so the first is not restored.
    prompter.expect(Editing::kInvert, PromptAnswer::Yes);
    // Inverting again uses the new maximum of 1000, so channel 10 goes from 0 to 1000 and channel
    // 40 from 1000 to 0.
    w->OnCommand(cmd::kInvert);
    EXPECT_EQ(spectrum().counts[20], 200u);
    EXPECT_EQ(spectrum().counts[10], 1000u);
    EXPECT_EQ(spectrum().counts[40], 0u);

    // With the flag already set, inverting must keep it set, so invert leaves the flag unchanged
    // in both directions.
    w->state().markModified();
    prompter.expect(Editing::kInvert, PromptAnswer::Yes);
    w->OnCommand(cmd::kInvert);
    EXPECT_TRUE(w->state().modified());
}

// If every channel from 1 on is zero, there is no maximum, so a warning replaces the question and
// channel 0 keeps its 70.
TEST_F(SpectrumEditingTest, InvertOfABlankSpectrumSaysSoAndAsksNothing) {
    editSpectrum(w->state(), [](CKavroSpectrum& s) {
        s.ClearCounts();
        s.counts[0] = 70;  // channel 0 alone does not make a maximum
    });
    prompter.expect(Editing::kNoMaximum);
    w->OnCommand(cmd::kInvert);
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Exclamation);
    EXPECT_EQ(spectrum().counts[0], 70u);
}

// 1024 channels of 3 are shrunk to 256: four channels merge into 12, and the channel time grows
// from 0.001 to 0.004 while the scan amplitude stays. Marker 1 at 700 lies outside and moves to
// the last channel, 255; marker 2 at 100 stays.
TEST_F(SpectrumEditingTest, ResizeRebinsMovesMarkersInsideAndRefreshesTheWindow) {
    editSpectrum(w->state(), [](CKavroSpectrum& s) {
        s.SetChannels(1024);
        std::fill(s.counts.begin(), s.counts.end(), 3u);
        s.channelTime = 0.001;
        s.scanAmplitude = 40;
    });
    placeMarkers(700, 100);
    view.onChooseResize = [](ResizeChoice& choice) {
        EXPECT_EQ(choice.actualText(), "Actual channels number : 1024");
        // Index 2 is the 1024 entry; the dialog opens on the current count.
        EXPECT_EQ(choice.selectedIndex(), 2);
        choice.select(0);
        return true;
    };
    w->OnCommand(cmd::kResize);
    EXPECT_EQ(spectrum().channels, 256);
    EXPECT_EQ(spectrum().elementCount(), 256u);
    EXPECT_EQ(spectrum().counts[100], 12u);
    EXPECT_DOUBLE_EQ(spectrum().channelTime, 0.004);
    EXPECT_DOUBLE_EQ(spectrum().scanAmplitude, 40);
    EXPECT_EQ(w->state().displayedChannels(), 256);
    EXPECT_TRUE(w->state().modified());
    EXPECT_EQ(view.controlText(ctl::kChannelsLabel), "Channels : 256");
    const OperatingFlags f = w->flags();
    EXPECT_EQ(f.marker1Channel, 255);
    EXPECT_EQ(f.marker2Channel, 100);
    EXPECT_TRUE(f.marker1Shown);
    // The read-outs follow the moved marker: (255 - 128) x 40/255 GHz.
    EXPECT_EQ(view.controlText(ctl::kMark1), "mark1: 19.92 GHz");
    EXPECT_TRUE(w->menuState(cmd::kTrim).enabled);

    // Growing back divides each count among the new channels.
    view.onChooseResize = [](ResizeChoice& choice) {
        choice.select(1);
        return true;
    };
    w->OnCommand(cmd::kResize);
    EXPECT_EQ(spectrum().channels, 512);
    EXPECT_EQ(spectrum().counts[0], 6u);
}

// Confirming with the same count, or with no entry selected, keeps the current 512 channels and
// shows the explanation. Cancelling shows nothing, even after another count was chosen.
TEST_F(SpectrumEditingTest, ResizeToTheSameCountOrCancelledChangesNothing) {
    ramp(512);
    struct Case {
        const char* what;
        int entry;  // -1: nothing selected
        bool ok;
        bool message;
    };
    const Case cases[] = {
        {"OK on the same count", 1, true, true},
        {"OK without touching the combo box", -1, true, true},
        {"Cancel after choosing another count", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.onChooseResize = [&](ResizeChoice& choice) {
            choice.select(c.entry);
            return c.ok;
        };
        // The explanation is expected only when the dialog is confirmed; prompter.done then shows
        // that nothing more was asked.
        if (c.message) {
            prompter.expect(
                "The spectrum already has 512 channels: choose another channel count to resize "
                "it.\nThe spectrum has not been changed.");
        }
        w->OnCommand(cmd::kResize);
        EXPECT_TRUE(prompter.done());
        EXPECT_EQ(spectrum().channels, 512);
        EXPECT_EQ(spectrum().counts[300], 300u);
        EXPECT_FALSE(w->state().modified());
    }
}

// 1024 channels of 100 over 10 scans. The box prints the rate in exponent form and the per-channel
// error 0.3125 rounded to 0.312.
TEST_F(SpectrumEditingTest, StatisticsShowRatesAndExtremes) {
    editSpectrum(w->state(), [](CKavroSpectrum& s) {
        s.SetChannels(1024);
        std::fill(s.counts.begin(), s.counts.end(), 100u);
        s.scanCount = 10;
    });
    prompter.expect(
        "Spectrum statistics:\n 2E+04 \xB1 74.2 average counts/s,\n 100 \xB1 0.312 average counts "
        "per channel\n 100 is the largest count value\n 100 is the smallest count value");
    w->OnCommand(cmd::kStatistics);
    EXPECT_EQ(prompter.lastIcon(), PromptIcon::Information);

    // spectrumStatistics can be called without the window; its result is tested as a boolean
    // before its fields are read.
    const auto s = spectrumStatistics(spectrum());
    ASSERT_TRUE(s);
    EXPECT_DOUBLE_EQ(s->rate, 20000);
    EXPECT_DOUBLE_EQ(s->averageError, 0.3125);

    editSpectrum(w->state(), [](CKavroSpectrum& sp) {
        sp.counts[0] = 7;  // the smallest starts from channel 0 and includes it
        // 4000000000 still fits an unsigned 32-bit count, and the text must print it in full
        // rather than in exponent form.
        sp.counts[9] = 4000000000u;
    });
    const auto t = spectrumStatistics(spectrum());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->smallest, 7u);
    EXPECT_EQ(t->largest, 4000000000u);
    EXPECT_NE(t->text().find(" 4000000000 is the largest"), std::string::npos);
}

// With no scans the command shows nothing at all; with scans but all counts zero it reports
// kNoCounts.
TEST_F(SpectrumEditingTest, StatisticsWithoutScansShowNothingAndWithoutCountsSaySo) {
    editSpectrum(w->state(), [](CKavroSpectrum& s) {
        std::fill(s.counts.begin(), s.counts.end(), 100u);
        s.scanCount = 0;
    });
    w->OnCommand(cmd::kStatistics);  // the scripted prompter fails on any box
    EXPECT_EQ(prompter.asked(), 0);

    editSpectrum(w->state(), [](CKavroSpectrum& s) {
        s.ClearCounts();
        s.scanCount = 5;
    });
    prompter.expect(Editing::kNoCounts);
    w->OnCommand(cmd::kStatistics);
}

// 256 and 1024 map to entries 0 and 2, and any other count to -1. An index outside the three
// entries, such as 3, makes chosen() give the current count (300).
TEST(ResizeChoiceTest, PreselectsTheCurrentCountAndTakesOnlyTheThreeEntries) {
    EXPECT_EQ(ResizeChoice(256).selectedIndex(), 0);
    EXPECT_EQ(ResizeChoice(1024).selectedIndex(), 2);
    ResizeChoice odd(300);
    EXPECT_EQ(odd.selectedIndex(), -1);
    odd.select(3);
    EXPECT_EQ(odd.chosen(), 300);
    odd.select(1);
    EXPECT_EQ(odd.chosen(), 512);
    EXPECT_EQ(odd.current(), 300);
}

// ClearRange zeroes from the lower to the higher channel, both included, but stops at the last
// channel. It returns how many channels it cleared: 600-400 clears 201, 1020-1024 clears 4 (1020
// to 1023), and a range that starts at 1024 clears none.
TEST(SpectrumRecordEditingTest, ClearRangeStaysInsideTheChannels) {
    struct Case {
        std::uint16_t from, to;
        int cleared;
        std::uint16_t firstZero, lastZero;
    };
    const Case cases[] = {
        {600, 400, 201, 400, 600},
        {5, 5, 1, 5, 5},
        {1020, 1024, 4, 1020, 1023},  // a marker one past the last channel
        {1024, 1100, 0, 1, 0},
    };
    for (const Case& c : cases) {
        CKavroSpectrum s;
        s.SetChannels(1024);
        std::fill(s.counts.begin(), s.counts.end(), 9u);
        // The extra element at index 1024 must keep its 9 in every case.
        s.counts.push_back(9);  // an element past channels is not the spectrum's
        EXPECT_EQ(s.ClearRange(c.from, c.to), c.cleared) << c.from << "-" << c.to;
        for (std::size_t i = 0; i < s.counts.size(); ++i) {
            // In the last case firstZero (1) is above lastZero (0), so no index is expected to be
            // zero.
            const bool zero = i >= c.firstZero && i <= c.lastZero;
            EXPECT_EQ(s.counts[i], zero ? 0u : 9u) << c.from << "-" << c.to << " at " << i;
        }
    }
}

}  // namespace
