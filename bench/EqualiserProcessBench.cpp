// The equaliser process ("audio:modFilterFIR" with the spline generator) built from
// declarations with the product's defaults (16 flat bands, 64 design points, 12 ms at
// 44.1 kHz, first block 128), run on stereo sub-blocks: cost per sample and channel.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <utility>

// createChild<CObject> trips a false -Wnonnull at -O2 (its class check cannot fail for
// CObject itself); the declarations below need plain objects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnonnull"
#include "CObject.h"
#pragma GCC diagnostic pop

#include "AudioModuleNames.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamDef.h"
#include "CAudioProcessBase.h"
#include "CAudioProcessDef.h"
#include "CDCDAWContext.h"
#include "CDSPConvolver.h"
#include "CObject.h"
#include "Filters/CAudioFilterGenArray.h"
#include "Processes/AudioModules.h"

namespace {

using namespace zek;

constexpr int Channels = 2;
// The latency check in BM_EqualiserProcess depends on this rate: the declared length of 0.012 s
// gives 0.012 * 44100 = 529.2, so a kernel of 529 taps. Another rate needs another expected
// latency.
constexpr double SampleRate = 44100.0;

using Attrs = std::initializer_list<std::pair<char const*, char const*>>;

// Copies the attribute pairs into a map and has the parent create the child from it. An error code
// is freed here and not passed on; the caller sees only the returned pointer, which starts as
// null.
CObject* child(CObject* parent, char const* tag, char const* name, Attrs attrs) {
    CAttributeMap map;
    for (auto const& [k, v] : attrs)
        map[CString(k)].assignOptimal(CString(v));
    CObject* out = nullptr;
    if (long err = parent->createChild(out, tag, name, false, &map, nullptr)) freeErrorCode(err);
    return out;
}

// A leaf that hands a fresh block per channel to its downlinks.
class Source : public CAudioProcessBase {
public:
    // Describes the output as one group of two channels without latency, then passes that to the
    // port. Called once the links are attached and before the first block is produced.
    void configure() {
        outputSampleRate = SampleRate;
        outputBlockCount = Channels;
        for (int i = 0; i < Channels; ++i) {
            outputBlocks[i].channel = i;
            outputBlocks[i].group = 0;
            outputBlocks[i].latency = 0;
        }
        outputPortData[0]->initConfig(outputSampleRate, outputBlocks, outputBlockCount);
    }
    void produce(int n) {
        for (int i = 0; i < Channels; ++i) {
            // The size is in bytes: n doubles of 8 bytes, so 1024 for n = 128.
            dspblk b = blockManager->alloc(n * 8);
            // A cheap noise source, so that the input costs little beside the filter.
            for (int s = 0; s < n; ++s) {
                // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The seed
                // carries on across channels and blocks, so the two channels get different noise.
                seed = seed * 1664525u + 1013904223u;
                // The shift keeps the upper 24 bits, the better mixed ones in such a generator;
                // subtracting 2^23 and scaling gives values in [-1, 1). The first seed,
                // 1015568748, becomes 3967065, then -4421543, then about -0.527.
                b[s] = double(int(seed >> 8) - (1 << 23)) * (1.0 / double(1 << 23));
            }
            outputPortData[0]->blockIndex[i]->data = b;
        }
        outputPortData[0]->sampleCount = n;
        time += n;
    }
    long time = 0;
    unsigned seed = 1;
};

// A leaf that takes its input and gives it back.
class Sink : public CAudioProcessBase {
public:
    void process() override {
        acquireInputData();
        closeInputData();
    }
};

// The shared declarations, made once for the process.
CAudioProcessDefBase const* equaliserDef() {
    // The static initialiser runs once, however many block sizes are measured, so the classes are
    // registered a single time. A null result is kept too, and every later run is then skipped.
    static CAudioProcessDefBase const* def = [] {
        CDSPConvolver::prepareTransforms(); // as an instance does at its start
        CObject::registerHandlers(CObject::DefHandlers);
        registerAudioParamClasses();
        registerAudioParamCollectorClasses();
        registerAudioProcessClasses();
        registerAudioModuleClasses();
        // This object is the root that the "shared::" paths below start from:
        // "shared::audio.flt.firspline" names its child audio, then flt, then firspline. It is
        // never deleted, so the returned declaration stays valid for the whole process.
        CObject* shared = new CObject;
        CObject::SharedObject = shared;
        shared->initRoot(nullptr);
        if (shared->init() || shared->initAttrs() || shared->initChilds())
            return (CAudioProcessDefBase const*)nullptr;
        CObject* audio = child(shared, names::TagObject, "audio", {});
        CObject* cvt = child(audio, names::TagObject, "paramcvt", {});
        child(cvt, "audio:cvt-real", "real", {{"label", ""}, {"is-discrete", "false"}, {"decimals", "2"}});
        CObject* flt = child(audio, names::TagObject, "flt", {});
        child(flt, names::TagFltGenFIRSpline, "firspline", {});
        CObject* arrays = child(audio, names::TagObject, "fltarray", {});
        auto* array =
            static_cast<CAudioFilterGenArray*>(child(arrays, names::TagFltGenArray, "firspline", {}));
        child(array, names::TagFltGenArrayItem, "item0",
              {{"fltgen", "shared::audio.flt.firspline"}, {"index", "0"}});
        // Runs after item0 has been added, so that the array finds its generator among its
        // children.
        array->initChilds();
        auto* eq =
            static_cast<CAudioProcessDefBase*>(child(audio, names::TagModFilterFIR, "modFilterFIRSpline",
                                                     {{"xfade-length", "0.025"},
                                                      {"is-smooth-update", "true"},
                                                      {"gen-array", "shared::audio.fltarray.firspline"}}));
        // The row order matters, as a row's position becomes its allocation index. A null def
        // means the parameter gets an allocation but no declaration of its own.
        struct Param {
            char const* name;
            char const* def;
        } params[] = {{"count", nullptr},   {"index", nullptr},
                      {"latency", "7"},     {"fixsr", "0"},
                      {"length", "0.012"},  {"min-phase", "0"},
                      {"min-freq", "20"},   {"max-freq", "20000"},
                      {"precision", "64"},  {"points", "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"},
                      {"point-count", "16"}};
        // The bound is the number of rows in params and must change with it.
        for (int i = 0; i < 11; ++i) {
            const CString index = CString::itos(i);
            const CString allocName = CString("alloc") + index;
            // Row 9 is "points", the one list of values (16 ones, matching point-count), so it
            // alone uses all elements. Inserting a row before it means changing the 9 as well.
            child(eq, "audio:param-alloc", allocName.getCStr(),
                  {{"param-name", params[i].name},
                   {"index", index.getCStr()},
                   {"use-all-elements", i == 9 ? "true" : "false"}});
            if (params[i].def)
                child(eq, "audio:param", params[i].name,
                      {{"element-size", "1"},
                       {"converter", "shared::audio.paramcvt.real"},
                       {"min-values", "0"},
                       {"max-values", "100000"},
                       {"def-values", params[i].def}});
        }
        eq->initChilds();
        return (CAudioProcessDefBase const*)eq;
    }();
    return def;
}

void BM_EqualiserProcess(benchmark::State& state) {
    const int n = (int)state.range(0);
    CAudioProcessDefBase const* def = equaliserDef();
    if (!def) {
        state.SkipWithError("declarations failed");
        return;
    }
    CDCDAWContext context;
    // Source, equaliser and sink share this one manager, since the blocks travel from one to the
    // next.
    CDSPBlockManager* manager = context.getBlockManager(0);
    CAudioProcessEnv env;
    env.dspContext = &context;
    const CString name("plugin.modFilterFIRSpline");
    {
        // Declared inside the inner scope so that the process is destroyed before the context,
        // environment and name it was created with.
        CPtrKeeper<CAudioProcessBase*> eq;
        if (long err = def->createProcess(eq, &name, &env, 0, 0, manager, false, false)) {
            freeErrorCode(err);
            state.SkipWithError("process creation failed");
            return;
        }
        Source source;
        Sink sink;
        source.blockManager = sink.blockManager = manager;
        source.attachDownlink(eq.get(), 0, 0);
        eq->attachDownlink(&sink, 0, 0);
        source.configure();
        // Even at n = 64 these rounds pass 4096 samples, several times the kernel's 529 taps,
        // before timing starts.
        for (int i = 0; i < 64; ++i) { // configuration, kernel and warm free lists
            source.produce(n);
            eq->process();
            sink.process();
        }
        // The kernel's delay is (529 - 1) / 2 = 264 samples and the first block adds 128, so 392
        // in all. Any other latency means that the intended filter is not running, and its timing
        // would be meaningless.
        if (sink.inputLatency != 264 + 128) {
            state.SkipWithError("the equaliser did not build its kernel");
        } else {
            for (auto _ : state) {
                // Nothing schedules the chain here, so each round must call the three in signal
                // order: the equaliser needs the fresh block, and the sink the equaliser's output.
                source.produce(n);
                eq->process();
                sink.process();
            }
        }
        // Rate and invert together give time per unit of work. At n = 128 an iteration counts 256
        // channel samples, so 2.56 us per iteration shows as 10 ns.
        state.counters["ns/sample/channel"] =
            benchmark::Counter(double(state.iterations()) * n * Channels,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        // The links are undone while all three still exist; at the end of the scope sink and
        // source go first, before the equaliser they were attached to.
        source.disconnect();
        eq->disconnect();
        sink.disconnect();
    }
}
// Half, equal to and four times the convolver's first block of 128.
BENCHMARK(BM_EqualiserProcess)->Arg(64)->Arg(128)->Arg(512);

} // namespace
