// Mutated state chunks fed to the product bundle: each one is either taken, or
// refused without a trace in the instance's state or output.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Vst3Host.h"
#include "ZekTestMutate.h"

using namespace zek::vst3;
using namespace zek::vst3host;

namespace state_chunk_fuzz_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using zek::test::mutate;

constexpr ParamID ProgramId = 999;
constexpr int Block = 64;
constexpr int Mutants = 2500;

void putLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// A state chunk taken apart around its compressed preset block, so that mutants
// of the payload can be wrapped into well-formed blocks and reach the parser.
struct Chunk {
    Bytes prefix, payload, suffix;

    static bool split(Bytes const& chunk, Chunk& out) {
        static const std::uint8_t tag[4] = {'a', 'p', 'r', 's'};
        size_t at = 0;
        while (at + 12 <= chunk.size() && std::memcmp(&chunk[at], tag, 4) != 0)
            ++at;
        if (at + 12 > chunk.size()) return false;
        const std::uint32_t size =
            chunk[at + 4] | chunk[at + 5] << 8 | chunk[at + 6] << 16 | chunk[at + 7] << 24;
        out.prefix.assign(chunk.begin(), chunk.begin() + long(at));
        out.payload.assign(size, 0);
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return false;
        z.next_in = const_cast<std::uint8_t*>(&chunk[at + 12]);
        z.avail_in = uInt(chunk.size() - at - 12);
        z.next_out = out.payload.data();
        z.avail_out = uInt(size);
        const int rc = inflate(&z, Z_FINISH);
        const size_t used = z.total_in;
        inflateEnd(&z);
        if (rc != Z_STREAM_END || z.total_out != size) return false;
        out.suffix.assign(chunk.begin() + long(at + 12 + used), chunk.end());
        return true;
    }

    Bytes join(Bytes const& body) const {
        Bytes out = prefix;
        std::uint8_t head[12] = {'a', 'p', 'r', 's'};
        putLE32(head + 4, std::uint32_t(body.size()));
        putLE32(head + 8, std::uint32_t(adler32(adler32(0, nullptr, 0), head + 4, 4)));
        out.insert(out.end(), head, head + 12);
        uLongf packed = compressBound(uLong(body.size()));
        Bytes z(packed);
        EXPECT_EQ(compress2(z.data(), &packed, body.data(), uLong(body.size()), Z_DEFAULT_COMPRESSION), Z_OK);
        out.insert(out.end(), z.begin(), z.begin() + long(packed));
        out.insert(out.end(), suffix.begin(), suffix.end());
        return out;
    }
};

class StateChunkFuzzTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
        ASSERT_TRUE(module) << error;
    }

    std::unique_ptr<Vst3Plugin> make() {
        std::string error;
        auto plugin = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        EXPECT_TRUE(plugin) << error;
        return plugin;
    }

    static bool restart(Vst3Plugin& p) {
        return p.stop() && p.setupProcessing(48000, Block, kSample64) && p.start();
    }

    // One block of a two-channel signal; returns both output channels.
    std::vector<double> run(Vst3Plugin& p, long time) {
        double in0[Block], in1[Block], out0[Block], out1[Block];
        for (int s = 0; s < Block; ++s) {
            in0[s] = 0.3 * std::sin(0.07 * double(time + s));
            in1[s] = 0.2 * std::sin(0.013 * double(time + s)) + (time + s == 0 ? 0.5 : 0.0);
        }
        const double* in[2] = {in0, in1};
        double* out[2] = {out0, out1};
        EXPECT_TRUE(p.process(Block, in, out)) << p.error();
        std::vector<double> all(out0, out0 + Block);
        all.insert(all.end(), out1, out1 + Block);
        return all;
    }

    std::vector<ParamValue> parameters(Vst3Plugin& p) {
        std::vector<ParamValue> out;
        for (ParamDesc const& d : p.parameters())
            out.push_back(p.parameter(d.id));
        return out;
    }

    std::shared_ptr<Vst3Module> module;
};

TEST_F(StateChunkFuzzTest, EveryMutantLoadsOrChangesNothing) {
    // The common state: a factory program with groups, mid/side pairs and bands, and
    // one band moved.
    Bytes base;
    {
        auto source = make();
        ASSERT_TRUE(source);
        ASSERT_TRUE(source->setParameter(ProgramId, 0.5));
        ASSERT_TRUE(source->setupProcessing(48000, Block, kSample64));
        ASSERT_TRUE(source->start());
        run(*source, 0);
        ASSERT_TRUE(source->setParameter(3, 0.8));
        run(*source, Block);
        ASSERT_TRUE(source->getState(base)) << source->error();
    }
    Chunk parts;
    ASSERT_TRUE(Chunk::split(base, parts));
    // Every mutant goes to `probe` first, which shows whether it is taken. Only refused
    // ones go on to `fuzzed`, which must then stay in step with `ref` sample for sample.
    auto ref = make(), fuzzed = make(), probe = make();
    ASSERT_TRUE(ref && fuzzed && probe);
    for (Vst3Plugin* p : {ref.get(), fuzzed.get(), probe.get()}) {
        ASSERT_TRUE(p->setState(base)) << p->error();
        ASSERT_TRUE(p->setupProcessing(48000, Block, kSample64));
        ASSERT_TRUE(p->start());
        ASSERT_TRUE(p->flushParameters()); // the edits the load reported, back from the host
    }
    Bytes state;
    ASSERT_TRUE(fuzzed->getState(state));
    ASSERT_EQ(state, base);
    const std::vector<ParamValue> params = parameters(*fuzzed);

    std::mt19937 rng(25);
    int accepted = 0, refused = 0;
    long time = 0, probeTime = 0;
    for (int m = 0; m < Mutants; ++m) {
        // Most mutants damage the payload inside a sound block; the rest the chunk itself.
        const Bytes chunk = rng() % 4 ? parts.join(mutate(parts.payload, rng)) : mutate(base, rng);
        if (probe->setState(chunk)) {
            ++accepted;
            for (int b = 0; b < 2; ++b, probeTime += Block)
                for (double v : run(*probe, probeTime))
                    ASSERT_TRUE(std::isfinite(v)) << "mutant " << m;
            ASSERT_TRUE(probe->setState(base)) << probe->error();
            ASSERT_TRUE(probe->flushParameters());
            continue;
        }
        ++refused;
        ASSERT_FALSE(fuzzed->setState(chunk)) << "mutant " << m << " was refused only once";
        ASSERT_TRUE(fuzzed->getState(state));
        ASSERT_EQ(state, base) << "mutant " << m << " was refused but changed the state";
        ASSERT_EQ(parameters(*fuzzed), params) << "mutant " << m;
        const std::vector<double> expected = run(*ref, time), got = run(*fuzzed, time);
        time += Block;
        for (double v : got)
            ASSERT_TRUE(std::isfinite(v)) << "mutant " << m;
        ASSERT_EQ(got, expected) << "mutant " << m << " was refused but changed the output";
    }
    // Both outcomes were exercised in numbers.
    EXPECT_GT(accepted, Mutants / 20);
    EXPECT_GT(refused, Mutants / 4);
}

} // namespace

} // namespace state_chunk_fuzz_test
