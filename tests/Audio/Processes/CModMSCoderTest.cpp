/*
 * Tests a mid/side coder followed by a second one that undoes the transform, and the sample
 * transforms on their own. The encoder's output goes both to a recording sink and to the decoder,
 * so one run shows the encoded pair and the restored channels. The two coders share the storages
 * for pairing and bypass, while each has its own for the mode. Channels that belong to no pair
 * keep the source's own block.
 */
#include "Processes/CModMSCoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Audio/Processes/PlainModTestSupport.h"

namespace zek::test::plainmod {
namespace mod_ms_coder_test {
namespace {

struct MSCoderTest : ::testing::Test {
    Graph g;
    Source* src = g.add<Source>();
    CModMSCoder* enc = g.add<CModMSCoder>();
    CModMSCoder* dec = g.add<CModMSCoder>();
    Sink* sink = g.add<Sink>();
    Sink* encoded = g.add<Sink>();
    CAudioParamStorage pairs, encMode, decMode, bypass;

    void wire(std::vector<double> const& pairValues, std::vector<int> const& channels) {
        fillStorage(pairs, pairValues);
        // No stored value, just a default: 0 encodes and 1 decodes. The bypass storage stays
        // unfilled, which leaves both coders working.
        fillStorage(encMode, {}, {0});
        fillStorage(decMode, {}, {1});
        src->attachDownlink(enc, 0, 0);
        enc->attachDownlink(dec, 0, 0);
        enc->attachDownlink(encoded, 0, 0);
        dec->attachDownlink(sink, 0, 0);
        for (CModMSCoder* c : {enc, dec}) {
            c->pairs = &pairs;
            c->bypass = &bypass;
        }
        enc->mode = &encMode;
        dec->mode = &decMode;
        src->setOutput(44100.0, channels);
    }
    void run(int n = 32) {
        src->produce(n);
        // The encoder has to run before its two receivers, and the decoder before the final sink.
        enc->process();
        encoded->process();
        dec->process();
        sink->process();
    }
};

TEST(MSTransforms, EncodeAndDecodeGoldenCases) {
    // mid is (a + b) / 2 and side is (a - b) / 2, so 3 and 1 give 2 and 1; decoding returns mid +
    // side and mid - side. Equal inputs give a side of -0.0, which compares equal to 0.0, hence
    // the extra signbit check.
    struct Case {
        double a, b, mid, side;
    } cases[] = {{0.25, 0.25, 0.25, -0.0}, {1.0, -1.0, 0.0, 1.0}, {3.0, 1.0, 2.0, 1.0}};
    for (Case const& c : cases) {
        double mid, side, a, b;
        DSP_msenc(&c.a, &c.b, &mid, &side, 1);
        EXPECT_EQ(mid, c.mid);
        EXPECT_EQ(side, c.side);
        EXPECT_EQ(std::signbit(side), std::signbit(c.side));
        DSP_msdec(&mid, &side, &a, &b, 1);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
    double x = 5.0, y = 7.0;
    DSP_msenc(&x, &x, &y, &y, 0); // nothing for n = 0
    EXPECT_EQ(y, 7.0);
}

TEST_F(MSCoderTest, PairIsEncodedAndDecodedBack) {
    wire({1, 1}, {0, 1});
    src->signal = [](int c, long t) { return c == 0 ? 0.5 + t : 0.5 + t; }; // a = b
    run();
    ASSERT_EQ(encoded->got.size(), 2u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(encoded->got[0].samples[i], 0.5 + i);
        EXPECT_EQ(encoded->got[1].samples[i], 0.0);
    }
    src->signal = [](int c, long) { return c == 0 ? 1.0 : -1.0; };
    run();
    EXPECT_EQ(encoded->got[0].samples[3], 0.0);
    EXPECT_EQ(encoded->got[1].samples[3], 1.0);
    ASSERT_EQ(sink->got.size(), 2u);
    EXPECT_EQ(sink->got[0].samples[3], 1.0);
    EXPECT_EQ(sink->got[1].samples[3], -1.0);
    EXPECT_NE(sink->got[0].block, src->last[0]);
}

TEST_F(MSCoderTest, PairsFormInOrderOfTheirFirstChannels) {
    // Values are rounded first: 3.49 joins 3 as record 2, and -0.4 becomes 0, which is unpaired. A
    // number used by one channel forms no record, and a third channel with the same number passes.
    // In {2, 2, 1, 1} number 2 comes first because channel 0 has it.
    struct Case {
        std::vector<double> pairs;
        std::vector<int> recordPairs; // pair number - 1 of each record
        std::vector<int> passing;     // channels passing unchanged
    } cases[] = {
        {{2, 2, 1, 1}, {1, 0}, {}},     {{1, 1, 1}, {0}, {2}}, {{1, 0, 0}, {}, {0, 1, 2}},
        {{0, 3, 0, 3.49}, {2}, {0, 2}}, {{1}, {}, {0, 1, 2}}, // the storage is shorter than the channel
                                                              // numbers
        // Only "---" leaves a channel unpaired: any other value, below the range too, is a pair number.
        {{-1, -1, 0}, {-2}, {2}},       {{-0.4, -0.6, -0.6}, {-2}, {0}},
    };
    for (Case const& c : cases) {
        Graph local;
        Source* s = local.add<Source>();
        CModMSCoder* coder = local.add<CModMSCoder>();
        Sink* out = local.add<Sink>();
        CAudioParamStorage p, m;
        fillStorage(p, c.pairs);
        fillStorage(m, {0});
        s->attachDownlink(coder, 0, 0);
        coder->attachDownlink(out, 0, 0);
        coder->pairs = &p;
        coder->mode = &m;
        // At least three channels, so {1} leaves channels 1 and 2 without a stored value.
        const int channels = c.pairs.size() < 3 ? 3 : (int)c.pairs.size();
        std::vector<int> ids;
        for (int k = 0; k < channels; ++k)
            ids.push_back(k);
        s->setOutput(44100.0, ids);
        s->produce(8);
        coder->process();
        out->process();
        ASSERT_EQ(coder->pairTable.count, (int)c.recordPairs.size());
        for (int k = 0; k < coder->pairTable.count; ++k)
            EXPECT_EQ(coder->pairTable[k].pair, c.recordPairs[k]);
        ASSERT_EQ(out->got.size(), (std::size_t)channels);
        for (int ch : c.passing)
            EXPECT_EQ(out->got[ch].block, s->last[ch]) << ch;
    }
}

TEST_F(MSCoderTest, TwoPairsGiveMidSideMidSide) {
    wire({2, 2, 1, 1}, {0, 1, 2, 3});
    // Channels 0 and 1 give (0 + 1) / 2 = 0.5 and (0 - 1) / 2 = -0.5. Mid takes the place of the
    // pair's first channel, side that of the second.
    src->signal = [](int c, long) { return double(c * c); }; // 0, 1, 4, 9
    run();
    ASSERT_EQ(encoded->got.size(), 4u);
    EXPECT_EQ(encoded->got[0].samples[0], 0.5);
    EXPECT_EQ(encoded->got[1].samples[0], -0.5);
    EXPECT_EQ(encoded->got[2].samples[0], 6.5);
    EXPECT_EQ(encoded->got[3].samples[0], -2.5);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(sink->got[c].samples[0], double(c * c));
}

TEST_F(MSCoderTest, BypassPassesEveryChannelAndModeRoundsHalfUp) {
    wire({1, 1}, {0, 1});
    fillStorage(bypass, {1});
    run();
    // Bypass leaves the pair table empty, so both channels hand on the source's blocks.
    EXPECT_EQ(enc->pairTable.count, 0);
    EXPECT_EQ(encoded->got[0].block, src->last[0]);
    EXPECT_EQ(encoded->got[1].block, src->last[1]);

    fillStorage(bypass, {0});
    // The storages are changed by hand here, so the change flag and updatePending must be set as
    // well for the next run to pick up the new values.
    enc->bypassChanged = -1;
    enc->updatePending = true;
    fillStorage(encMode, {0.4});
    enc->modeChanged = -1;
    src->signal = [](int c, long) { return c == 0 ? 3.0 : 1.0; };
    run();
    EXPECT_EQ(enc->transform, &DSP_msenc);
    EXPECT_EQ(encoded->got[0].samples[0], 2.0);
    // At 0.4 the coder still encoded, 3 and 1 giving (3 + 1) / 2 = 2; 0.5 rounds up to decoding
    // and gives 3 + 1 = 4.
    fillStorage(encMode, {0.5});
    enc->modeChanged = -1;
    enc->updatePending = true;
    run();
    EXPECT_EQ(enc->transform, &DSP_msdec);
    EXPECT_EQ(encoded->got[0].samples[0], 4.0);
}

} // namespace
} // namespace mod_ms_coder_test

} // namespace zek::test::plainmod
