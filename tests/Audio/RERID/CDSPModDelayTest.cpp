/*
 * Drives a delay line built on a ring of 1024-sample blocks and checks its output sample by
 * sample. The fixture feeds a known signal and counts the samples in t, so each expected value
 * follows from the age a tap should read. A delay set on a fresh line applies at once, while one
 * set after audio has run crossfades over 662 samples; the tests cover both, along with changes of
 * ring size in mid-stream. Feedback is set up by writing fields directly, which needs
 * chooseVariant and updateBlockCount to be called before processing.
 */
#include "CDSPModDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace zek::dsp_mod_delay_test {
namespace {

// A deterministic signal with no two equal neighbours, so a wrong age shows.
double sig(long t) {
    // Times before the start give 0.0, the same value a cleared line returns when it is not set to
    // fill from its input.
    return t < 0 ? 0.0 : std::sin(0.01 * double(t)) + 0.001 * double(t % 997) + 1.0;
}

// The manager is declared before the line that is given its address, so it is destroyed after it.
struct DelayFixture : ::testing::Test {
    CDSPBlockManager manager;
    CDSPModDelay line;
    long t = 0; // samples fed so far

    // The arguments after the manager are the block length, the fade length in samples and whether
    // a cleared line fills itself from the first input sample.
    void SetUp() override { line.setup(&manager, 1024, 662, false); }

    // Feeds n samples in chunks of `chunk` and returns the output.
    std::vector<double> feed(int n, int chunk = 512) {
        std::vector<double> out(n);
        for (int done = 0; done < n; done += chunk) {
            // The last chunk may be shorter: 5000 samples in chunks of 97 end with one of 53. Odd
            // chunk sizes put the call boundaries at changing places in the blocks.
            const int k = std::min(chunk, n - done);
            std::vector<double> in(k);
            for (int i = 0; i < k; ++i)
                in[i] = sig(t + done + i);
            line.process(in.data(), out.data() + done, k);
        }
        // t moves on after the loop, since the loop adds `done` itself. A test that calls
        // line.process directly leaves t unchanged, and one that sets the line up again must reset
        // t if it expects the signal to start over.
        t += n;
        return out;
    }
};

TEST_F(DelayFixture, ClearedLineDelaysByItsDelayAfterFillValues) {
    // 1792 is the longest delay that fits two blocks, and the chunk lengths include ones that do
    // not divide 1024, so reads and writes wrap within a call.
    struct Case {
        int delay, chunk;
    } cases[] = {{0, 1}, {0, 700}, {1, 3}, {300, 1024}, {300, 97}, {1500, 256}, {1792, 1000}};
    for (Case const& c : cases) {
        line.setup(&manager, 1024, 662, false);
        t = 0;
        line.setDelay(c.delay);
        ASSERT_EQ(line.outTap.delay, c.delay); // a fresh line takes it at once
        ASSERT_FALSE(line.outTap.crossfading);
        const std::vector<double> out = feed(5000, c.chunk);
        for (long i = 0; i < 5000; ++i)
            ASSERT_EQ(out[i], i >= c.delay ? sig(i - c.delay) : 0.0)
                << "delay " << c.delay << " chunk " << c.chunk << " sample " << i;
    }
}

TEST_F(DelayFixture, DelayZeroWorksInPlace) {
    std::vector<double> buf(3000);
    for (int i = 0; i < 3000; ++i)
        buf[i] = sig(i);
    // Input and output are the same buffer, so a sample overwritten before it was stored would be
    // lost. The 3000 samples cross block boundaries in a single call.
    line.process(buf.data(), buf.data(), 3000);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(buf[i], sig(i));
}

TEST_F(DelayFixture, BlockCountHoldsTheLongestDelayAndTheMargin) {
    struct Case {
        // The ring needs the delay plus 256 samples, rounded up to whole blocks: 768 + 256 fills
        // exactly one block, 769 needs a second. For 6000 the sum is 6256, which takes seven.
        int delay, blocks;
    } cases[] = {{0, 1}, {768, 1}, {769, 2}, {1792, 2}, {1793, 3}, {5000, 6}, {6000, 7}};
    for (Case const& c : cases) {
        line.setup(&manager, 1024, 662, false);
        line.setDelay(c.delay);
        EXPECT_EQ(line.getBlockCount(), c.blocks) << c.delay;
        EXPECT_EQ(line.totalLength, c.blocks * 1024);
        // Up to six blocks are held inline; the seventh moves the ring out of its inline storage.
        EXPECT_EQ(line.ring.isInline(), c.blocks < 7);
    }
}

// 100 -> 300 samples at 44100 Hz fades over 662 samples with the raised cosine.
TEST_F(DelayFixture, DelayChangeCrossfadesByRaisedCosine) {
    line.setDelay(100);
    feed(2000);
    const long t0 = t;
    line.setDelay(300);
    EXPECT_TRUE(line.outTap.crossfading);
    // Chunks of 200 do not divide 662, so the fade ends 62 samples into the fourth call, and the
    // rest of that call must already run without it.
    const std::vector<double> out = feed(1500, 200);
    for (int j = 0; j < 1500; ++j) {
        const long s = t0 + j;
        // c runs from 0.5 down to -0.5. The new tap's weight 0.5 - c thus starts at 0, reaches one
        // half at sample 331 and gets to 1 at 662, and the two weights add up to 1 throughout.
        const double c = 0.5 * std::cos(std::numbers::pi * j / 662.0);
        const double want = j < 662 ? (0.5 - c) * sig(s - 300) + (0.5 + c) * sig(s - 100) : sig(s - 300);
        ASSERT_NEAR(out[j], want, 1e-9) << j;
    }
    EXPECT_FALSE(line.outTap.crossfading);
    EXPECT_EQ(line.outTap.delay, 300);
}

TEST_F(DelayFixture, OnlyTheNewestPendingDelayFollowsTheRunningFade) {
    line.setDelay(100);
    feed(2000);
    line.setDelay(300);
    feed(100);
    line.setDelay(500);
    line.setDelay(700);
    // A delay set during a fade waits until it ends, and a later one replaces it. The 500 is
    // dropped and never heard.
    EXPECT_EQ(line.outTap.pendingDelay, 700);
    feed(562); // the first fade ends here and the next starts from 300
    EXPECT_TRUE(line.outTap.crossfading);
    EXPECT_EQ(line.outTap.prevDelay, 300);
    EXPECT_EQ(line.outTap.delay, 700);
    const long t0 = t;
    const std::vector<double> out = feed(800, 128);
    for (int j = 0; j < 800; ++j) {
        const long s = t0 + j;
        const double c = 0.5 * std::cos(std::numbers::pi * j / 662.0);
        const double want = j < 662 ? (0.5 - c) * sig(s - 700) + (0.5 + c) * sig(s - 300) : sig(s - 700);
        ASSERT_NEAR(out[j], want, 1e-9) << j;
    }
}

TEST_F(DelayFixture, ClearDuringFadeJumpsToThePendingDelay) {
    line.setDelay(100);
    feed(2000);
    line.setDelay(300);
    feed(10);
    line.setDelay(900);
    // Clearing ends the fade and takes over the waiting 900 at once, as there is no old sound left
    // to fade from.
    line.clear();
    EXPECT_FALSE(line.outTap.crossfading);
    EXPECT_EQ(line.outTap.delay, 900);
    EXPECT_TRUE(line.isFresh);
    const long t0 = t;
    // The signal goes on from t0, but nothing fed before the clear may come out: the first 900
    // samples are fill values.
    const std::vector<double> out = feed(2000);
    for (int j = 0; j < 2000; ++j)
        ASSERT_EQ(out[j], j < 900 ? 0.0 : sig(t0 + j - 900)) << j;
    EXPECT_FALSE(line.isFresh);
}

TEST_F(DelayFixture, FillFromInputTakesTheFirstSampleAfterClear) {
    line.setup(&manager, 1024, 662, true);
    line.setDelay(50);
    // The first sample differs from the rest, so the step from out[50] to out[51] shows that the
    // fill ends exactly where the delayed input begins.
    std::vector<double> in(100, 0.25), out(100);
    in[0] = 0.75;
    line.process(in.data(), out.data(), 100);
    EXPECT_EQ(out[0], 0.75);
    EXPECT_EQ(out[49], 0.75);
    EXPECT_EQ(out[50], 0.75); // the input's own first sample
    EXPECT_EQ(out[51], 0.25);
}

// Growing or shrinking the ring while audio runs keeps every sample at its age: the
// output of a steady delay goes on without a gap of fill values or older samples.
TEST_F(DelayFixture, ResizingTheRingKeepsSampleAges) {
    struct Case {
        int delay, capBefore, capAfter, blocksBefore, blocksAfter;
    } cases[] = {
        {1500, 662, 3500, 2, 4}, {1792, 662, 3500, 2, 4}, {1200, 3500, 662, 4, 2},
        {1792, 3500, 662, 4, 2}, {300, 662, 6000, 1, 7},  {1792, 6000, 662, 7, 2},
    };
    // Each offset resizes the ring at another place in a block: 9000 samples end at position 808
    // of 1024, 9700 at 484, 10023 at 807.
    const int offsets[] = {0, 100, 700, 1023, 2600};
    for (Case const& c : cases)
        for (int offset : offsets) {
            line.setup(&manager, 1024, 662, false);
            // Raising or lowering minCapacity changes the ring size while the delay stays the
            // same, so no crossfade can hide a misplaced sample. The field takes effect when
            // updateBlockCount is called.
            line.minCapacity = c.capBefore;
            line.updateBlockCount();
            line.setDelay(c.delay);
            t = 0;
            ASSERT_EQ(line.getBlockCount(), c.blocksBefore);
            std::vector<double> out = feed(9000 + offset, 300);
            line.minCapacity = c.capAfter;
            line.updateBlockCount();
            ASSERT_EQ(line.getBlockCount(), c.blocksAfter);
            const long t0 = t;
            std::vector<double> more = feed(9000, 300);
            out.insert(out.end(), more.begin(), more.end());
            // Starts at the delay to skip the initial fill values, then compares the output on
            // both sides of the resize.
            for (long s = c.delay; s < t; ++s)
                ASSERT_EQ(out[s], sig(s - c.delay))
                    << "delay " << c.delay << " blocks " << c.blocksBefore << "->" << c.blocksAfter
                    << " resized at " << t0 << " sample " << s;
        }
}

// A longer delay that grows the ring mid-stream fades from the recent samples; the
// new tap reads the fill value only where the old ring held nothing.
TEST_F(DelayFixture, DelayChangeThatGrowsTheRingFadesFromRecentSamples) {
    line.setDelay(1500);
    feed(5000 + 333);
    const long t0 = t;
    const long held = t0 - 2048; // the old two-block ring held this much history
    line.setDelay(3000);
    ASSERT_EQ(line.getBlockCount(), 4);
    const std::vector<double> out = feed(2000, 250);
    // The fade starts at t0 = 5333, with history back to 3285. The new tap begins at 2333 and so
    // reads zeros for 952 samples, longer than the fade, while the old tap at 3833 still finds its
    // samples.
    auto h = [&](long s) { return s >= held ? sig(s) : 0.0; };
    for (int j = 0; j < 2000; ++j) {
        const long s = t0 + j;
        const double c = 0.5 * std::cos(std::numbers::pi * j / 662.0);
        const double want = j < 662 ? (0.5 - c) * h(s - 3000) + (0.5 + c) * h(s - 1500) : h(s - 3000);
        ASSERT_NEAR(out[j], want, 1e-9) << j;
    }
}

TEST_F(DelayFixture, FeedbackRepeatsTheSignalScaled) {
    line.isFeedback = true;
    line.fbTap.delay = 100;
    line.fbTap.gain = 0.5;
    line.chooseVariant();
    line.updateBlockCount();
    std::vector<double> in(400, 0.0), out(400);
    in[0] = 1.0;
    line.process(in.data(), out.data(), 400);
    // The impulse comes back every 100 samples at half the level: 1, 0.5, 0.25 and 0.125 at
    // samples 0, 100, 200 and 300, with exact zeros between.
    for (int i = 0; i < 400; ++i)
        EXPECT_EQ(out[i], i % 100 == 0 ? std::pow(0.5, i / 100) : 0.0) << i;
}

TEST_F(DelayFixture, FeedbackGainChangeCrossfades) {
    line.isFeedback = true;
    line.fbTap.delay = 100;
    line.fbTap.gain = 0.5;
    line.chooseVariant();
    line.updateBlockCount();
    std::vector<double> in(400, 0.0), out(400);
    in[0] = 1.0;
    line.process(in.data(), out.data(), 150);
    // Only the gain changes, so both sides of the fade must read the same delay; the previous
    // delay is set to the current one before the fade starts.
    line.fbTap.prevDelay = line.fbTap.delay;
    line.fbTap.pendingGain = 0.25;
    line.fbTap.startCrossfade();
    line.chooseVariant();
    EXPECT_EQ(line.variant, &CDSPModDelay::processInnerFBX);
    line.process(in.data() + 150, out.data() + 150, 250);
    // The fade starts at sample 150, so the echo at 200 lies 50 samples into it. c is about 0.486,
    // the blended gain about 0.4965, and the 0.5 stored at sample 100 returns as roughly 0.248.
    const double c = 0.5 * std::cos(std::numbers::pi * 50 / 662.0);
    EXPECT_EQ(out[100], 0.5);
    EXPECT_NEAR(out[200], 0.5 * ((0.5 - c) * 0.25 + (0.5 + c) * 0.5), 1e-12);
    EXPECT_EQ(out[199], 0.0);
}

TEST(CDSPModDelayKernels, FeedbackHelpers) {
    CDSPModDelay line;
    double in[3] = {1, 2, 3}, fed[3] = {4, 5, 6}, out[3] = {9, 9, 9};
    // A count of zero must leave the output untouched. With three samples the result is the input
    // plus the scaled feedback, 3 + 0.5 * 6 = 6 for the last.
    line.processFeedback(0.5, in, fed, out, 0);
    EXPECT_EQ(out[0], 9.0);
    line.processFeedback(0.5, in, fed, out, 3);
    EXPECT_EQ(out[2], 6.0);
    // Adds the input onto what the output already holds from the call above: 3 + 1 = 4 first and 6
    // + 3 = 9 last.
    line.processFeedbackInline(in, out, 3);
    EXPECT_EQ(out[0], 4.0);
    EXPECT_EQ(out[2], 9.0);
}

} // namespace
} // namespace zek::dsp_mod_delay_test
