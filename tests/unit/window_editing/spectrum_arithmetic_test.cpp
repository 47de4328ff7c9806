/*
 * Exercises spectrum addition and subtraction, first through combineSpectra and then through the
 * CSumspectra dialog opened from the main window. combineSpectra takes two spectra, an operation
 * and a comment source. It returns a result holding the combined spectrum with per-channel clip
 * counts, or an empty result when the inputs cannot be combined. The dialog tests load each side
 * by queuing a chooser answer before Load, then call OnOK. They check the validation prompts, the
 * result placed on the window, and the copies saved in spectrum and raw format.
 */
#include <gtest/gtest.h>

#include "spectrum_fixtures.h"
#include "window/spectrum/spectrum_arithmetic.h"
#include "window/window_ids.h"
#include "window_fixture.h"
#include "window_state_edit.h"

namespace {

using Sum = CSumspectra;

// Builds a spectrum with the given channel count and the same count in every channel.
CKavroSpectrum filled(std::uint16_t channels, std::uint32_t count) {
    CKavroSpectrum s;
    s.SetChannels(channels);
    std::fill(s.counts.begin(), s.counts.end(), count);
    return s;
}

// The result takes the larger channel count, and the smaller spectrum's channels are repeated, not
// divided; 512 x 10 plus 1024 x 1 gives 11 everywhere.
TEST(SpectrumArithmetic, CountsOfEveryChannelCountAndOperation) {
    struct Case {
        const char* what;
        std::uint16_t channelsA;
        std::uint32_t countA;
        std::uint16_t channelsB;
        std::uint32_t countB;
        SpectrumOperation operation;
        std::uint16_t channels;
        std::uint32_t count;
        int below, above;
    };
    const auto sum = SpectrumOperation::Sum;
    const auto minus = SpectrumOperation::Subtraction;
    const Case cases[] = {
        {"512 + 1024: A repeated, not divided", 512, 10, 1024, 1, sum, 1024, 11, 0, 0},
        {"1024 + 256", 1024, 3, 256, 4, sum, 1024, 7, 0, 0},
        {"256 + 256", 256, 0, 256, 0, sum, 256, 0, 0, 0},
        {"5 - 7 is clipped to 0, not wrapped", 1024, 5, 1024, 7, minus, 1024, 0, 1024, 0},
        {"equal counts give 0", 512, 9, 512, 9, minus, 512, 0, 0, 0},
        {"1024 - 512", 1024, 9, 512, 4, minus, 1024, 5, 0, 0},
        {"a sum past the top is held there", 256, 4000000000u, 256, 400000000u, sum, 256,
         4294967295u, 0, 256},
        {"the top itself is no clipping", 256, 4294967294u, 256, 1, sum, 256, 4294967295u, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = combineSpectra(filled(c.channelsA, c.countA), filled(c.channelsB, c.countB),
                                      c.operation, CommentSource::Blank);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->spectrum.channels, c.channels);
        ASSERT_EQ(r->spectrum.counts.size(), c.channels);
        // Every channel must hold the expected count, not just some of them.
        EXPECT_EQ(std::count(r->spectrum.counts.begin(), r->spectrum.counts.end(), c.count),
                  c.channels);
        EXPECT_EQ(r->clippedBelowZero, c.below);
        EXPECT_EQ(r->clippedAboveTop, c.above);
    }
}

// With 256 against 1024 channels, A's channel i fills result channels 4i to 4i + 3.
TEST(SpectrumArithmetic, ChannelsOfTheSmallerSpectrumRepeatInOrder) {
    CKavroSpectrum a = filled(256, 0);
    for (std::uint16_t i = 0; i < 256; ++i) {
        a.counts[i] = 100u + i;
    }
    CKavroSpectrum b = filled(1024, 0);
    b.counts[5] = 150;  // larger than A's channel 1 (101)
    const auto r = combineSpectra(a, b, SpectrumOperation::Subtraction, CommentSource::Blank);
    ASSERT_TRUE(r);
    const std::vector<std::uint32_t> first(r->spectrum.counts.begin(),
                                           r->spectrum.counts.begin() + 9);
    // Result channel 5 comes from A's channel 1: 101 - 150 is clipped to 0, the one clip counted
    // below.
    EXPECT_EQ(first, (std::vector<std::uint32_t>{100, 100, 100, 100, 101, 0, 101, 101, 102}));
    // The last channel comes from A's channel 255, 100 + 255 = 355, minus 0.
    EXPECT_EQ(r->spectrum.counts[1023], 355u);
    EXPECT_EQ(r->clippedBelowZero, 1);

    // A 300-channel spectrum against 1024, and a default-constructed spectrum, both give no
    // result.
    EXPECT_FALSE(combineSpectra(filled(300, 1), b, SpectrumOperation::Sum, CommentSource::Blank));
    EXPECT_FALSE(combineSpectra(a, CKavroSpectrum{}, SpectrumOperation::Sum, CommentSource::Blank));
}

TEST(SpectrumArithmetic, MetadataFromEachCommentSource) {
    CKavroSpectrum a = filled(512, 1);
    a.channelTime = 0.004;
    a.scanCount = 30;
    a.scanAmplitude = 40;
    a.wavelength = 514.5;
    a.beamPower = 20;
    a.mirrorSpacing = 6;
    a.sampleName = "quartz";
    a.polarization = "VH";
    a.freeComment1 = "first A";
    a.setExtraComment1("extra A");
    CKavroSpectrum b = filled(1024, 1);
    b.channelTime = 0.001;
    b.scanCount = 12;
    b.scanAmplitude = 60;
    b.wavelength = 532;
    b.beamPower = 5;
    b.mirrorSpacing = 3;
    b.sampleName = "glass";
    b.polarization = "VV";
    b.freeComment2 = "second B";

    struct Case {
        CommentSource source;
        double amplitude, wavelength, power, spacing;
        const char *sample, *polarization, *comment1, *comment2;
    };
    const Case cases[] = {
        {CommentSource::Blank, 50, 0, 0, 0, "", "", "", ""},
        {CommentSource::SpectrumA, 40, 514.5, 20, 6, "quartz", "VH", "first A", ""},
        {CommentSource::SpectrumB, 60, 532, 5, 3, "glass", "VV", "", "second B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.source));
        const auto r = combineSpectra(a, b, SpectrumOperation::Sum, c.source);
        ASSERT_TRUE(r);
        const CKavroSpectrum& s = r->spectrum;
        // A has 512 channels against B's 1024, so its channel time is halved before B's is added.
        EXPECT_DOUBLE_EQ(s.channelTime, 0.004 / 2 + 0.001);
        // Scan counts add: 30 + 12 = 42.
        EXPECT_EQ(s.scanCount, 42);
        // A blank source gives the mean amplitude of 40 and 60, which is 50, and leaves the other
        // fields zero or empty.
        EXPECT_DOUBLE_EQ(s.scanAmplitude, c.amplitude);
        EXPECT_DOUBLE_EQ(s.wavelength, c.wavelength);
        EXPECT_DOUBLE_EQ(s.beamPower, c.power);
        EXPECT_DOUBLE_EQ(s.mirrorSpacing, c.spacing);
        EXPECT_EQ(s.sampleName, c.sample);
        EXPECT_EQ(s.polarization, c.polarization);
        EXPECT_EQ(s.freeComment1, c.comment1);
        EXPECT_EQ(s.freeComment2, c.comment2);
        // Even with A as the source, its extra header comment is not copied.
        EXPECT_EQ(s.extraComment1(), "");  // the header slots stay empty
    }
}

class SumDialogTest : public WindowFixture {
protected:
    // Loads both sides through the choosers, then runs `then` inside the dialog.
    void withDialog(const std::string& pathA, const std::string& pathB,
                    std::function<void(Sum&)> then) {
        // The view calls onSum when the dialog is shown; the paths are captured by value, so they
        // stay valid inside the dialog.
        view.onSum = [=, this](Sum& d) {
            dialogs.answer(pathA);
            d.Load(Sum::A);
            dialogs.answer(pathB);
            d.Load(Sum::B);
            then(d);
        };
        w->OnCommand(cmd::kSumSubtract);
    }

    FixtureFolder files;
};

// A's channel 0 is 9 and its others 5; B is 7 everywhere, so the difference is 2 in result
// channels 0 and 1 and clips to 0 in the other 1022.
TEST_F(SumDialogTest, SubtractionPutOnTheWindowAndSavedBothWays) {
    SpectrumFixture a;
    a.channels = 512;
    a.count = 5;
    a.counts.assign(512, 5);
    a.counts[0] = 9;
    a.scans = 30;
    SpectrumFixture b;
    b.count = 7;
    b.sample = "glass";
    b.scans = 12;
    b.channelTime = 0.001;
    const std::string pathA = files.place("a.DAT", a.bytes());
    const std::string pathB = files.place("b.DAT", b.bytes());
    // The main spectrum's extra comment must survive being replaced by the result.
    editSpectrum(w->state(), [](CKavroSpectrum& s) { s.setExtraComment1("kept"); });
    const std::string spectrumPath = files.path("difference.DAT");
    const std::string rawPath = files.path("difference.txt");

    bool closed = false;
    withDialog(pathA, pathB, [&](Sum& d) {
        EXPECT_EQ(d.fileName(Sum::A), "a.DAT");
        EXPECT_EQ(d.summary(Sum::A), "512 chn, 50.0 GHz scan");
        EXPECT_EQ(d.summary(Sum::B), "1024 chn, 50.0 GHz scan");
        // The dialog starts on sum; one toggle switches to subtraction.
        d.toggleOperation();
        EXPECT_EQ(d.operationCaption(), "-");
        d.saveSpectrum = true;
        d.saveRaw = true;
        d.source = CommentSource::SpectrumB;
        // The spectrum save chooser opens before the raw one, so the answers are queued in that
        // order.
        dialogs.answer(spectrumPath);
        dialogs.answer(rawPath);
        prompter.expect(
            "The result: 1024 chn, 50.0 GHz scan.\n1022 channels where spectrum B is larger "
            "than spectrum A were set to 0.");
        closed = d.OnOK();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(view.sumDialogs, 1);

    const CKavroSpectrum& main = w->state().spectrum();
    EXPECT_EQ(main.channels, 1024);
    EXPECT_EQ(main.counts[0], 2u);
    EXPECT_EQ(main.counts[1], 2u);
    EXPECT_EQ(main.counts[2], 0u);  // 5 - 7, not 4294967294
    EXPECT_EQ(main.scanCount, 42);
    EXPECT_EQ(main.sampleName, "glass");
    EXPECT_EQ(main.extraComment1(), "kept");
    EXPECT_EQ(view.controlText(ctl::kChannelsLabel), "Channels : 1024");
    // Saved with the result on the window: the window's file is the new one.
    EXPECT_FALSE(w->state().modified());
    EXPECT_EQ(w->state().fileName(), "difference.DAT");
    EXPECT_EQ(w->state().filePath(), spectrumPath);

    // Choosers 0 and 1 were the two loads, so 2 and 3 are the saves.
    EXPECT_EQ(dialogs.opened[2].title, "Save to KAVRO file format");
    EXPECT_EQ(dialogs.opened[2].defaultExtension, "DAT");
    EXPECT_EQ(dialogs.opened[3].title, "Save to raw file format");
    EXPECT_EQ(dialogs.opened[3].defaultExtension, "txt");
    CKavroSpectrum saved;
    saved.ReadFromFile(readFileBytes(spectrumPath), FileStructure{});
    EXPECT_EQ(saved.channels, 1024);
    EXPECT_EQ(saved.counts[0], 2u);
    EXPECT_EQ(saved.counts[700], 0u);
    EXPECT_EQ(saved.scanCount, 42);
    EXPECT_DOUBLE_EQ(saved.channelTime, 0.002 / 2 + 0.001);
    CKavroSpectrum raw;
    ASSERT_TRUE(raw.ReadRawFromFile(readFileBytes(rawPath)));
    EXPECT_EQ(raw.channels, 1024);
    EXPECT_EQ(raw.counts[1], 2u);
    // A raw line holds the x value, a space and the count, and ends in CR LF.
    EXPECT_EQ(readFileBytes(rawPath).substr(0, 13), "-25.0244 2\r\n-");
}

// 50 and 50.0001 print alike but still trigger the question, since they are not equal.
TEST_F(SumDialogTest, ChecksKeepTheDialogOpenWithItsChoices) {
    SpectrumFixture a;
    a.amplitude = 50;
    SpectrumFixture b;
    b.amplitude = 50.0001;
    const std::string pathA = files.place("a.DAT", a.bytes());
    const std::string pathB = files.place("b.DAT", b.bytes());
    const std::string question =
        "Spectrum A's scan amplitude is 50.000 GHz, while spectrum B's one is 50.000 GHz,\ndo you "
        "want to proceed with summation anyway ?\r\n If you answer positively, choose the source "
        "of comments for the final spectrum (leaving blanck comments will do an average).";
    view.onSum = [&](Sum& d) {
        // With fewer than two spectra loaded, OK is refused.
        prompter.expect(Sum::kNotTwo);
        EXPECT_FALSE(d.OnOK());
        dialogs.answer(pathA);
        d.Load(Sum::A);
        prompter.expect(Sum::kNotTwo);
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(prompter.lastIcon(), PromptIcon::Exclamation);
        dialogs.answer(pathB);
        d.Load(Sum::B);
        d.putOnMain = false;
        // Both spectra are loaded but putOnMain is off, and no save option is chosen, so there is
        // nothing to do.
        prompter.expect(Sum::kNoAction);
        EXPECT_FALSE(d.OnOK());
        d.putOnMain = true;
        d.source = CommentSource::SpectrumA;
        // Answering No keeps the dialog open with its comment source and both spectra intact, and
        // computes nothing.
        prompter.expect(question, PromptAnswer::No);
        EXPECT_FALSE(d.OnOK());
        EXPECT_EQ(prompter.lastButtons(), PromptButtons::YesNo);
        EXPECT_EQ(d.source, CommentSource::SpectrumA);
        EXPECT_TRUE(d.loaded(Sum::A) && d.loaded(Sum::B));
        EXPECT_EQ(w->state().spectrum().counts[10], 0u);  // nothing computed yet
        prompter.expect(question, PromptAnswer::Yes);
        EXPECT_TRUE(d.OnOK());
    };
    w->OnCommand(cmd::kSumSubtract);
    // With no save chosen, the result lands on the window as modified and unnamed.
    EXPECT_EQ(w->state().spectrum().counts[10], 2u);
    EXPECT_DOUBLE_EQ(w->state().spectrum().scanAmplitude, 50);
    EXPECT_TRUE(w->state().modified());
    EXPECT_EQ(w->state().fileName(), "");  // not saved
}

TEST_F(SumDialogTest, ABadFileLeavesItsSideAsItWas) {
    SpectrumFixture good;
    good.count = 3;
    const std::string pathGood = files.place("good.DAT", good.bytes());
    SpectrumFixture one;
    one.channels = 1;
    const std::string damaged = files.place("damaged.DAT", one.bytes() + "abc\r\n");
    const std::string raw = files.place("raw.txt", "-25.0 10\r\n-24.9 11\r\n");
    const std::string missing = files.path("missing.DAT");
    // A file with bad content, a raw-format file and a missing file each give their own reason
    // line.
    const std::pair<std::string, std::string> bad[] = {
        {damaged, "Line 14 is not a count: this is not a spectrum file of the configured layout."},
        {raw, "The file ends before its first count."},
        {missing, "Cannot be read (No such file or directory)."},
    };
    view.onSum = [&](Sum& d) {
        dialogs.answer(pathGood);
        d.Load(Sum::A);
        for (const auto& [path, why] : bad) {
            dialogs.answer(path);
            prompter.expect("Cannot load spectrum A from the file\n" + path + "\n" + why +
                            "\nSpectrum A has not been changed.");
            d.Load(Sum::A);
            EXPECT_EQ(d.fileName(Sum::A), "good.DAT");
            EXPECT_EQ(d.spectrum(Sum::A).counts[5], 3u);
        }
        // No answer is queued, so the chooser cancels and B stays empty.
        d.Load(Sum::B);  // cancelled chooser
        EXPECT_FALSE(d.loaded(Sum::B));
        EXPECT_EQ(d.fileName(Sum::B), "<empty>");
    };
    w->OnCommand(cmd::kSumSubtract);
}

TEST_F(SumDialogTest, AModifiedSpectrumIsWarnedAboutAndTheViewerModeLocksTheCommand) {
    w->state().markModified();
    // With unsaved changes, a Cancel answer to the OK/Cancel warning, whose default is the
    // negative button, keeps the dialog from opening.
    prompter.expect(Sum::kModified, PromptAnswer::Cancel);
    w->OnCommand(cmd::kSumSubtract);
    EXPECT_EQ(prompter.lastButtons(), PromptButtons::OkCancel);
    EXPECT_EQ(prompter.lastDefault(), PromptDefault::Negative);
    EXPECT_EQ(view.sumDialogs, 0);
    prompter.expect(Sum::kModified, PromptAnswer::Ok);
    w->OnCommand(cmd::kSumSubtract);
    EXPECT_EQ(view.sumDialogs, 1);

    // While an acquisition runs, the command is disabled and sending it opens nothing.
    w->state().runStarted(RunKind::Acquisition);
    EXPECT_FALSE(w->menuState(cmd::kSumSubtract).enabled);
    w->OnCommand(cmd::kSumSubtract);
    EXPECT_EQ(view.sumDialogs, 1);
}

}  // namespace
