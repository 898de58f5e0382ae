// The whole plug-in instance (wrapper, main process with input node and spline FIR
// equaliser at the default latency, output process) built from declarations and run
// on stereo 64-bit host blocks at 48 kHz: cost per sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "CApplication.h"
#include "CAudioEnv.h"
#include "CAudioInterfaceBase.h"
#include "CAudioParamAllocDef.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CAudioProcessDef.h"
#include "CAudioVizCollector.h"
#include "CAudioWrapper.h"
#include "CErrorCode.h"
#include "CObject.h"
#include "CObjectHandlers.h"
#include "CParamInterfaceConnector.h"
#include "CResourceReader.h"
#include "Filters/CAudioFilterGenArray.h"
#include "Filters/CAudioParamFilter.h"
#include "Processes/AudioModules.h"

// Measures the wrapper by playing the host's part. The first run builds one shared object tree
// from registered classes and embedded declarations, and later runs reuse it. Each run then makes
// its own wrapper, initialises it, sets rate and formats, starts processing, warms up, times
// identical blocks and finishes. If the tree or the wrapper cannot be built, the run is reported
// as skipped.
extern zek::CResourceReader::CResourceRow const WrapperBenchResources[];

// This program links no product: its application has an empty class table and no
// embedded resources of its own.
namespace zek {
// C++ has no zero-length arrays, so an empty table is written as one all-null row.
CApplication::CCreatorRow const CApplication::Creators[] = {{nullptr, nullptr, nullptr}};
CResourceReader::CResourceRow const CApplication::Resources[] = {{nullptr, nullptr}};
} // namespace zek

namespace {

using namespace zek;

class BenchWrapper : public CAudioWrapper {
public:
    // The host callbacks do nothing, so no host work enters the figures.
    void updateProgramDisplay() override {}
    void performBeginParamEdit(int) override {}
    void performEndParamEdit(int) override {}
    void setAutomationValue(int, double) override {}
};

// The shared tree, loaded once for the process; false when it cannot be built.
bool sharedTree() {
    // The static initialiser runs once and keeps its result, so a failed build is not retried and
    // every block size is skipped.
    static const bool built = [] {
        CObject::registerHandlers(CObject::DefHandlers);
        if (!CObject::Creators.findNode(CString("core:object")))
            CObject::registerCreator("core:object", &CObject::create, &CObject::DefHandlers);
        // Static because registerCreator receives their addresses, which must outlive this lambda.
        static CObjectHandlers connectorHandlers, interfaceHandlers;
        CObject::registerHandlers(connectorHandlers);
        CObject::registerCreator("other:param-interface-base-connector-uni", &CParamInterfaceBaseConnectorUni::create,
                                 &connectorHandlers);
        CAudioInterfaceBase::registerHandlers(interfaceHandlers);
        CObject::registerCreator("audio:interface-base", &CAudioInterfaceBase::create, &interfaceHandlers);
        registerAudioParamClasses();
        registerAudioParamCollectorClasses();
        registerAudioParamFilterClasses();
        registerAudioParamRegistryClasses();
        registerAudioProcessClasses();
        registerAudioModuleClasses();
        registerAudioFilterGenClasses();
        registerAudioVizCollectorClass();
        static CApplication app;
        Application = &app;
        CResourceReader::enterResources(WrapperBenchResources);
        // Never deleted here: SharedObject refers to it for the rest of the process, across all
        // runs.
        CObject* shared = new CObject;
        CObject::SharedObject = shared;
        shared->initRoot(nullptr);
        const long err = shared->loadXMLData("WrapperBench.xml", true);
        if (err) freeErrorCode(err);
        return err == 0;
    }();
    return built;
}

void BM_WrapperStereo48k(benchmark::State& state) {
    if (!sharedTree()) {
        state.SkipWithError("shared declarations failed");
        return;
    }
    const int n = int(state.range(0));
    BenchWrapper w;
    if (long err = w.init()) {
        CString text;
        isError(err, text, true);
        state.SkipWithError(("init failed: " + std::string(text.convertToASCII().getCStr())).c_str());
        return;
    }
    w.postInit();
    w.updateSampleRate(48000.0);
    w.setInputFormat(2, true, false, 0, false, false);
    w.setOutputFormat(2, true, false);
    w.startProcessing();
    std::vector<double> in[2], out[2];
    void* ins[2];
    void* outs[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resize(n);
        out[c].resize(n);
        // Channel 0 advances 0.01 radians a sample, about 76 Hz at 48 kHz, and channel 1 twice
        // that. The same block repeats, so the phase jumps back to 0 at each block start.
        for (int s = 0; s < n; ++s)
            in[c][s] = 0.5 * std::sin(0.01 * s * (c + 1));
        // The pointers are untyped, so the compiler cannot check that these doubles match the
        // formats set above. The vectors must not be resized from here on.
        ins[c] = in[c].data();
        outs[c] = out[c].data();
    }
    // Untimed: 50 blocks are 3,200 samples at size 64 and 65,000 at size 1300.
    for (int b = 0; b < 50; ++b) // past the first designs and with warm block pools
        w.performProcess(ins, outs, n);
    for (auto _ : state) {
        w.performProcess(ins, outs, n);
        benchmark::DoNotOptimize(out[0].data());
    }
    state.counters["latency"] = double(w.getAudioEnv()->latency);
    // The rate is n times the iterations over the time, then inverted: 1,000 blocks of 64 in 0.064
    // s give 1e-6 s per sample.
    state.counters["s/sample"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    // A stereo pair counts as one item.
    state.SetItemsProcessed(state.iterations() * n);
    w.finishProcessing();
}
BENCHMARK(BM_WrapperStereo48k)->Arg(64)->Arg(512)->Arg(1300);

} // namespace
