/*
 * Checks how a multiband process derives its number of bands from two parameters and how it wires
 * the processes of each band. The fixture places the multiband process between a source and a
 * sink, and set changes both parameters and runs the graph once more. The band processes pass
 * their input through, so the last sample at the sink is the input times the number of bands,
 * which shows that the audio path agrees with the band list.
 */
#include "CAudioProcessMB.h"

#include <gtest/gtest.h>

#include "AudioGraphTestSupport.h"

namespace zek::test::audio_process_mb_test {
namespace {

class MultibandTest : public GraphTest {
protected:
    // The parameters must exist before initChilds, and the process is created from the finished
    // definition. The first run lets the process build its bands before a test looks at them. The
    // checks are EXPECT ones because gtest's ASSERT macros need a function that returns void.
    CAudioProcessMB* build(bool cascade) {
        pass(audio, "lp");
        pass(audio, "hp");
        pass(audio, "pre");
        std::vector<std::pair<char const*, char const*>> attrs = {{"is-multiband", "true"},
                                                                  {"multiband-freq-param", "freqs"},
                                                                  {"multiband-count-param", "bands"},
                                                                  {"multiband-lp", "shared::audio.lp"}};
        if (cascade) {
            attrs.push_back({"multiband-hp", "shared::audio.hp"});
            attrs.push_back({"multiband-pre", "shared::audio.pre"});
        }
        CAttributeMap map;
        for (auto const& [k, v] : attrs)
            map[CString(k)].assignOptimal(CString(v));
        CAudioProcessDefBase* def = nullptr;
        EXPECT_EQ(audio->createChild(def, TagPass, "mb", false, &map, nullptr), 0);
        param(def, "freqs", "100");
        param(def, "bands", "1", "1e300");
        EXPECT_EQ(def->initChilds(), 0);
        mb = dynamic_cast<CAudioProcessMB*>(create(def, "plugin.mb"));
        EXPECT_NE(mb, nullptr);
        source = leafNode<SourceNode>();
        sink = leafNode<SinkNode>();
        source->attachDownlink(mb, 0, 0);
        mb->attachDownlink(sink, 0, 0);
        source->setOutput(48000.0, {0});
        run(source, mb, sink, 16);
        return mb;
    }
    // Both parameters are written before drain, so the following run sees the new count and the
    // new frequencies together.
    void set(double count, std::vector<double> const& freqs) {
        write(collector->getParam(CString("plugin.mb.bands")), 0, 0, {count}, true);
        write(collector->getParam(CString("plugin.mb.freqs")), 0, 0, freqs, true);
        drain();
        run(source, mb, sink, 16);
    }

    CAudioProcessMB* mb = nullptr;
    SourceNode* source = nullptr;
    SinkNode* sink = nullptr;
};

TEST_F(MultibandTest, BandCounts) {
    build(false);
    EXPECT_EQ(mb->bands.count, 1);
    struct Case {
        double count;
        std::vector<double> freqs;
        int bands;
    };
    // The count is the smaller of the request and the usable crossovers plus one, and at least 1,
    // as 0.4 shows. At 48000 Hz, 30000 lies above half the rate and is not used, so {100, 1000,
    // 30000} gives 3 bands. In {500, 200, 800} the falling 200 ends the list, leaving one
    // crossover and 2 bands, while the equal pair {500, 500} is accepted and gives 3.
    std::vector<Case> cases = {
        {4, {100, 1000, 10000}, 4}, {3, {100, 1000, 10000}, 3},
        {1, {100, 1000, 10000}, 1}, {0.4, {100, 1000}, 1},
        {8, {100, 1000, 30000}, 3}, {8, {500, 200, 800}, 2},
        {8, {500, 500}, 3},         {2, {100}, 2},
    };
    // Many bands: the crossovers alone bound the count, however large the request.
    std::vector<double> rising;
    for (int i = 1; i <= 39; ++i)
        rising.push_back(100.0 * i);
    cases.push_back({40, rising, 40});
    cases.push_back({1e300, rising, 40});
    cases.push_back({39, rising, 39});
    for (Case const& c : cases) {
        set(c.count, c.freqs);
        EXPECT_EQ(mb->bands.count, c.bands) << c.count << " " << c.freqs.size();
        // Every band adds its copy of the input at the sink.
        EXPECT_EQ(sink->recorded[0].back(), c.bands * SourceNode::value(0, source->time - 1));
    }
}

// Three bands need two crossovers, so the first two bands get filter processes and the last takes
// what remains.
TEST_F(MultibandTest, CascadeWiring) {
    build(true);
    set(3, {100, 1000});
    ASSERT_EQ(mb->bands.count, 3);
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(mb->bands[b].lp.count, 1);
        EXPECT_NE(mb->bands[b].lp[0].get(), nullptr);
        EXPECT_NE(mb->bands[b].hp[0].get(), nullptr);
        EXPECT_NE(mb->bands[b].pre[0].get(), nullptr);
        // The element index ties each low-pass to its own crossover: band b reads entry b of the
        // frequencies.
        EXPECT_EQ(mb->bands[b].lp[0]->elementIndex, b);
    }
    // The last band keeps its list with one entry, but that entry is null, so the count alone does
    // not tell whether a filter exists.
    EXPECT_EQ(mb->bands[2].lp.count, 1);
    EXPECT_EQ(mb->bands[2].lp[0].get(), nullptr);
    // band 0: lp, pre, hp, band; band 1: the same; band 2: its band process.
    int n = 0;
    // The sequence ends with a null pointer. Two full bands of 4 processes and one last band of 1
    // make 9, so the last band process is at index 8.
    while (mb->processSeq[n])
        ++n;
    EXPECT_EQ(n, 9);
    EXPECT_EQ(mb->processSeq[0], mb->bands[0].lp[0].get());
    EXPECT_EQ(mb->processSeq[1], mb->bands[0].pre[0].get());
    EXPECT_EQ(mb->processSeq[2], mb->bands[0].hp[0].get());
    EXPECT_EQ(mb->processSeq[3], mb->bands[0].bandProcess.get());
    EXPECT_EQ(mb->processSeq[8], mb->bands[2].bandProcess.get());
    run(source, mb, sink, 16);
    // The value is compared exactly, which works because the filters here are pass-through
    // processes too.
    EXPECT_EQ(sink->recorded[0].back(), 3 * SourceNode::value(0, source->time - 1));

    set(2, {100, 1000});
    ASSERT_EQ(mb->bands.count, 2);
    EXPECT_EQ(mb->bands[1].lp[0].get(), nullptr); // rebuilt as the last band
    EXPECT_EQ(mb->bands[0].hp[0]->downlinkCount, 1);
    EXPECT_EQ(sink->recorded[0].back(), 2 * SourceNode::value(0, source->time - 1));
}

} // namespace
} // namespace zek::test::audio_process_mb_test
