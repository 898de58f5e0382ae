/*
 * Checks the partitioned convolver and the direct one against a plain convolution sum, for several
 * kernel lengths, chunk sizes and restarts. Inputs and kernels come from seeded generators,
 * bruteForce() gives the expected stream and runChunked() feeds the same input in pieces. A
 * convolver carries its input history from call to call, so the tests build a new one or call
 * restart() before an unrelated signal. Before the first sample, the input counts as having held
 * that sample's value forever.
 */
#include "CDSPConvolver.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "CDSPBruteConvolver.h"

namespace zek::dsp_convolver_test {
namespace {

// The same seed gives the same values on each run, so a failure can be reproduced. Values lie in
// the range -1 to 1.
std::vector<double> randomSignal(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}

// The input convolved with the kernel and delayed by `latency`, the input taken as
// its first sample before it started.
std::vector<double> bruteForce(const std::vector<double>& x, const std::vector<double>& h, int latency) {
    std::vector<double> y(x.size(), 0.0);
    for (int t = 0; t < (int)x.size(); ++t) {
        double sum = 0.0;
        for (int j = 0; j < (int)h.size(); ++j) {
            // With latency 16 and t = 20, tap 0 reads x[4] and tap 4 reads x[0]; tap 5 would need
            // x[-1] and takes x[0] instead.
            const int i = t - latency - j;
            sum += h[j] * x[i < 0 ? 0 : i];
        }
        y[t] = sum;
    }
    return y;
}

// Runs the input through in chunks of the given sizes, cycling through them.
template <class Conv>
std::vector<double> runChunked(Conv& conv, const std::vector<double>& x, const std::vector<int>& chunks) {
    std::vector<double> y(x.size(), 0.0);
    int pos = 0;
    for (int c = 0; pos < (int)x.size(); ++c) {
        // Sizes have to be positive for pos to advance. The last chunk is cut to what is left:
        // 1000 samples in chunks of 333 end with a chunk of 1.
        int n = chunks[c % chunks.size()];
        if (n > (int)x.size() - pos) n = (int)x.size() - pos;
        conv.process(x.data() + pos, y.data() + pos, n);
        pos += n;
    }
    return y;
}

std::vector<std::pair<int, int>> layoutOf(CDSPConvolver& conv) {
    std::vector<std::pair<int, int>> layout;
    for (int i = 0; i < conv.getLevelCount(); ++i)
        layout.emplace_back(conv.getLevel(i).blockSize, conv.getLevel(i).partitionCount);
    return layout;
}

TEST(CDSPConvolver, PartitionLayoutsMinimiseTheTableCost) {
    using Layout = std::vector<std::pair<int, int>>;
    // The partitions have to cover the kernel, the last one perhaps part filled: for 2048 taps, 3
    // * 128 = 384 leaves 1664, which need 4 partitions of 512. The taps ahead of a larger level
    // plus the first block equal that level's block size, here 384 + 128 = 512, so a full block of
    // input has been gathered when its taps fall due.
    struct Case {
        int firstBlock, length;
        Layout layout;
    } cases[] = {
        {128, 1024, {{128, 8}}},
        {128, 2048, {{128, 3}, {512, 4}}},
        {128, 8192, {{128, 7}, {1024, 8}}},
        {64, 4096, {{64, 3}, {256, 3}, {1024, 4}}},
        {128, 100, {{128, 1}}}, // shorter than the first block: one zero-filled partition
    };
    CDSPBlockManager manager;
    for (const Case& c : cases) {
        // The expected layout follows from the first block and the length alone, so zero taps will
        // do.
        const std::vector<double> kernel(c.length, 0.0);
        CDSPConvolver conv(&manager, c.firstBlock, kernel.data(), c.length);
        ASSERT_EQ(conv.takeError(), 0);
        EXPECT_EQ(layoutOf(conv), c.layout) << c.firstBlock << "/" << c.length;
        EXPECT_EQ(conv.latency(), c.firstBlock);
    }
}

TEST(CDSPConvolver, FirstBlockIsRaisedToAPowerOfTwoWithinTheLevels) {
    struct Case {
        int requested, used;
    } cases[] = {{-5, 16}, {0, 16},    {1, 16},        {15, 16},      {16, 16},
                 {17, 32}, {100, 128}, {16384, 16384}, {40000, 16384}};
    CDSPBlockManager manager;
    // From a first block of 64 upwards, these 40 taps fit in one partition; the latency still has
    // to be the full first block, not the kernel length.
    const std::vector<double> kernel(40, 0.5);
    for (const Case& c : cases) {
        EXPECT_EQ(CDSPConvolver::clampFirstBlock(c.requested), c.used) << c.requested;
        CDSPConvolver conv(&manager, c.requested, kernel.data(), (int)kernel.size());
        EXPECT_EQ(conv.latency(), c.used);
        ASSERT_GE(conv.getLevelCount(), 1);
        EXPECT_EQ(conv.getLevel(0).blockSize, c.used);
    }
}

TEST(CDSPConvolver, EqualsBruteForceConvolutionForAnyChunking) {
    struct Case {
        // 700, 3001 and 50 are not multiples of the first block, so these kernels end in a
        // part-filled partition.
        int firstBlock, length;
    } cases[] = {{16, 700}, {64, 4096}, {128, 2048}, {128, 3001}, {32, 50}};
    const std::vector<std::vector<int>> chunkings = {{1}, {7}, {128}, {64, 1000, 3, 128, 511}, {4096}};
    CDSPBlockManager manager;
    for (const Case& c : cases) {
        const std::vector<double> kernel = randomSignal(c.length, c.length);
        // The input outlasts kernel and latency by more than 2000 samples, so both the start from
        // the primed history and the stretch where every tap reads real input are compared.
        const std::vector<double> x = randomSignal(c.length + 3 * c.firstBlock + 2000, 17);
        const std::vector<double> expected = bruteForce(x, kernel, c.firstBlock);
        for (const auto& chunks : chunkings) {
            // A new convolver for each chunking, since history left from the previous run would
            // change the first outputs.
            CDSPConvolver conv(&manager, c.firstBlock, kernel.data(), c.length);
            ASSERT_EQ(conv.takeError(), 0);
            const std::vector<double> y = runChunked(conv, x, chunks);
            for (size_t t = 0; t < x.size(); ++t)
                ASSERT_NEAR(y[t], expected[t], 1e-9)
                    << c.firstBlock << "/" << c.length << " chunk " << chunks[0] << " at " << t;
        }
    }
}

TEST(CDSPConvolver, ALevelOfManyPartitionsSumsThemInGroups) {
    // More partitions than one pass over the spectra takes, the last one part filled,
    // primed from a first sample that is not zero.
    const int order = 4, B = 1 << order, count = 37, length = count * B - 5;
    // 37 partitions of 16 have room for 592 taps; the kernel has 587, so the last partition holds
    // 11.
    const std::vector<double> kernel = randomSignal(length, 21);
    const std::vector<double> x = randomSignal(length + 400, 22);
    const std::vector<double> expected = bruteForce(x, kernel, B);
    CDSPBlockManager manager;
    CDSPConvolverLevel level;
    double const* taps = kernel.data();
    int remaining = length;
    // init() lowers remaining by the taps it took. It has to end at 0, not at -5 for the five
    // unused places of the last partition.
    ASSERT_EQ(level.init(&manager, order, count, true, taps, remaining), 0);
    EXPECT_EQ(remaining, 0);
    // The level is run on its own, without a CDSPConvolver around it, and its delay is its block
    // size of 16.
    const std::vector<double> y = runChunked(level, x, {5, 16, 40});
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(y[t], expected[t], 1e-9) << t;
}

TEST(CDSPConvolver, ImpulseGivesEveryTapAfterTheLatency) {
    const int firstBlock = 32, length = 1500, t0 = 45;
    const std::vector<double> kernel = randomSignal(length, 3);
    // The input leaves room for the whole response and 100 samples more, which have to be zero
    // again. Its first sample is 0, so the primed history is silent.
    std::vector<double> x(t0 + firstBlock + length + 100, 0.0);
    x[t0] = 1.0;
    CDSPBlockManager manager;
    CDSPConvolver conv(&manager, firstBlock, kernel.data(), length);
    ASSERT_GT(conv.getLevelCount(), 1); // crosses level boundaries
    const std::vector<double> y = runChunked(conv, x, {33});
    for (int t = 0; t < (int)y.size(); ++t) {
        // Tap 0 comes out at t = 45 + 32 = 77, and each later tap one sample after the one before.
        const int j = t - t0 - firstBlock;
        ASSERT_NEAR(y[t], j >= 0 && j < length ? kernel[j] : 0.0, 1e-12) << t;
    }
}

TEST(CDSPConvolver, ConstantInputGivesItsSteadyStateFromTheFirstSampleAndAfterRestart) {
    const std::vector<double> kernel = randomSignal(2500, 9);
    double sum = 0.0;
    for (double v : kernel)
        sum += v;
    CDSPBlockManager manager;
    CDSPConvolver conv(&manager, 128, kernel.data(), (int)kernel.size());
    // With the history primed from the first sample, a constant c gives c times the sum of the
    // taps from t = 0, with no build-up over the 2500 taps.
    for (double c : {0.75, -2.0}) {
        const std::vector<double> x(6000, c);
        const std::vector<double> y = runChunked(conv, x, {100});
        for (size_t t = 0; t < y.size(); ++t)
            ASSERT_NEAR(y[t], c * sum, 1e-9) << c << " at " << t;
        // Without this, the second constant would be mixed with the history of 0.75 until the
        // kernel length had passed.
        conv.restart();
    }
}

TEST(CDSPConvolver, EmptyKernelHasNoLevelsAndGivesSilence) {
    CDSPBlockManager manager;
    CDSPConvolver conv(&manager, 128, nullptr, 0);
    EXPECT_EQ(conv.getLevelCount(), 0);
    // The output starts at 5, so a process() that wrote nothing would be noticed.
    std::vector<double> x(10, 1.0), y(10, 5.0);
    conv.process(x.data(), y.data(), 10);
    for (double v : y)
        EXPECT_EQ(v, 0.0);
}

TEST(CDSPConvolver, SteadyStateReusesItsBlocks) {
    // After construction the level's block lists only cycle their nodes.
    CDSPBlockManager manager;
    const std::vector<double> kernel = randomSignal(3000, 4);
    CDSPConvolver conv(&manager, 64, kernel.data(), (int)kernel.size());
    std::vector<double> x = randomSignal(20000, 5), y(x.size());
    // 5000 samples are more than the 3000 taps, so the history is filled before the probe is
    // taken.
    conv.process(x.data(), y.data(), 5000);
    // 1040 bytes: two first blocks of 64 doubles and 16 bytes more. Released at once, the buffer
    // is the one the manager should hand out next for this size.
    const dspblk probe = manager.alloc(2 * 64 * 8 + 16);
    CDSPBlockManager::release(probe);
    conv.process(x.data() + 5000, y.data() + 5000, 15000);
    // The free list still returns the same buffer: processing took none from it.
    const dspblk again = manager.alloc(2 * 64 * 8 + 16);
    EXPECT_EQ(again, probe);
    CDSPBlockManager::release(again);
}

// The zero-latency split: the first 64 taps directly, the rest partitioned with a
// first block of 64, added to the direct part.
struct ZeroLatencyPair {
    ZeroLatencyPair(CDSPBlockManager* m, const std::vector<double>& h)
        : direct(m, h.data(), std::min<int>((int)h.size(), CDSPBruteConvolver::ZeroLatencyTaps)),
          rest(m, CDSPBruteConvolver::ZeroLatencyTaps, h.data() + CDSPBruteConvolver::ZeroLatencyTaps,
               std::max<int>(0, (int)h.size() - CDSPBruteConvolver::ZeroLatencyTaps)) {}
    void process(const double* in, double* out, int n) {
        // The rest has a latency of 64 and its first tap is tap 64 of the whole kernel, so its
        // output needs no further delay. It has to run first because process() overwrites out,
        // while processAdd() adds to it. A kernel of up to 64 taps leaves no levels, and the
        // direct part then writes the output itself.
        if (rest.getLevelCount() > 0) {
            rest.process(in, out, n);
            direct.processAdd(in, out, n);
        } else {
            direct.process(in, out, n);
        }
    }
    CDSPBruteConvolver direct;
    CDSPConvolver rest;
};

TEST(CDSPBruteConvolver, ZeroLatencySplitJoinsSeamlesslyAtTap64) {
    CDSPBlockManager manager;
    // The lengths lie below the split, exactly on it, one tap beyond it and far beyond it; 65
    // leaves a single tap for the partitioned part.
    for (int length : {40, 64, 65, 1000}) {
        const std::vector<double> kernel = randomSignal(length, length);
        // Impulse after a silent first sample: tap j at t0 + j.
        const int t0 = 10;
        std::vector<double> impulse(t0 + length + 200, 0.0);
        impulse[t0] = 1.0;
        ZeroLatencyPair pair(&manager, kernel);
        if (length == 65) {
            ASSERT_EQ(pair.rest.getLevelCount(), 1);
            EXPECT_EQ(pair.rest.getLevel(0).partitionCount, 1);
        }
        if (length <= 64) {
            EXPECT_EQ(pair.rest.getLevelCount(), 0);
        }
        const std::vector<double> y = runChunked(pair, impulse, {1, 17, 64, 200});
        for (int t = 0; t < (int)y.size(); ++t) {
            const int j = t - t0;
            ASSERT_NEAR(y[t], j >= 0 && j < length ? kernel[j] : 0.0, 1e-12) << length << " at " << t;
        }
        // Random input, primed from its first sample.
        const std::vector<double> x = randomSignal(3000, 21);
        const std::vector<double> expected = bruteForce(x, kernel, 0);
        // The first pair still holds the impulse run in its history, so the random input gets a
        // new one.
        ZeroLatencyPair fresh(&manager, kernel);
        const std::vector<double> z = runChunked(fresh, x, {5, 64, 300});
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(z[t], expected[t], 1e-9) << length << " at " << t;
    }
}

TEST(CDSPBruteConvolver, BlockSizesGiveIdenticalStreams) {
    CDSPBlockManager manager;
    const std::vector<double> kernel = randomSignal(48, 2);
    const std::vector<double> x = randomSignal(1000, 8);
    const std::vector<double> expected = bruteForce(x, kernel, 0);
    // Chunks of one sample, of exactly the kernel length and of several kernel lengths have to
    // give the same stream.
    for (int block : {1, 48, 333}) {
        CDSPBruteConvolver conv(&manager, kernel.data(), (int)kernel.size());
        const std::vector<double> y = runChunked(conv, x, {block});
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(y[t], expected[t], 1e-12) << block << " at " << t;
    }
}

TEST(CDSPBruteConvolver, ConstantInputAndRestart) {
    CDSPBlockManager manager;
    const std::vector<double> kernel = randomSignal(20, 6);
    double sum = 0.0;
    for (double v : kernel)
        sum += v;
    CDSPBruteConvolver conv(&manager, kernel.data(), (int)kernel.size());
    for (double c : {1.5, -0.25}) {
        std::vector<double> x(50, c), y(50, 0.0);
        conv.process(x.data(), y.data(), 50);
        for (double v : y)
            ASSERT_NEAR(v, c * sum, 1e-12);
        // Add mode adds the same values.
        conv.processAdd(x.data(), y.data(), 50);
        for (double v : y)
            ASSERT_NEAR(v, 2 * c * sum, 1e-12);
        // Primes the next round from its own first sample; otherwise 1.5 would linger in the first
        // 19 outputs of -0.25.
        conv.restart();
    }
}

} // namespace
} // namespace zek::dsp_convolver_test
