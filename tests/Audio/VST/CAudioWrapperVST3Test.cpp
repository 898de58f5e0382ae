// The product bundle driven by the test host as a Linux host would drive it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/VST/EagerRunLoop.h"
#include "Audio/VST/UiThreadHandler.h"
#include "Vst3Host.h"
#include "Vst3Measure.h"
#include "ZekTestThreads.h"
#include "vst3/VstSpeakers.h"
#include "vst3/VstString.h"
#include "vst3/VstView.h"

using namespace zek::vst3;
using namespace zek::vst3host;

namespace audio_wrapper_vst3_test {
namespace {

constexpr ParamID ProgramId = 999;
constexpr ParamID BypassId = 0;
constexpr ParamID OutGainId = 17;

class AudioWrapperVST3Test : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        ASSERT_NE(module->firstAudioEffect(), nullptr);
    }

    std::unique_ptr<Vst3Plugin> make() {
        std::string error;
        auto plugin = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        EXPECT_TRUE(plugin) << error;
        return plugin;
    }

    // Runs `blocks` blocks of a two-channel test signal (sine plus an impulse) and returns channel 0.
    template <class T> static std::vector<T> run(Vst3Plugin& p, int blocks, int block = 512) {
        std::vector<T> in0(block), in1(block), out0(block), out1(block), all;
        const T* in[2] = {in0.data(), in1.data()};
        T* out[2] = {out0.data(), out1.data()};
        for (int b = 0; b < blocks; ++b) {
            for (int s = 0; s < block; ++s) {
                const int n = b * block + s;
                in0[s] = in1[s] = T(0.25 * std::sin(0.05 * n) + (n == 0 ? 0.5 : 0.0));
            }
            EXPECT_TRUE(p.process(block, in, out)) << p.error();
            all.insert(all.end(), out0.begin(), out0.end());
        }
        return all;
    }

    std::shared_ptr<Vst3Module> module;
};

TEST_F(AudioWrapperVST3Test, FactoryDescribesTheProduct) {
    EXPECT_EQ(module->factoryInfo().vendor, "Zekoran");
    EXPECT_EQ(module->factoryInfo().flags, 16);
    ASSERT_EQ(module->classes().size(), 1u);
    ClassInfo const& c = module->classes()[0];
    char cid[33];
    c.cid.toString(cid);
    EXPECT_STREQ(cid, "FFF27E89183F412685ED730F73885EF7");
    EXPECT_EQ(c.name, "Tamsel ZIZ");
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.subCategories, "Fx|EQ");
    EXPECT_EQ(c.cardinality, 0x7FFFFFFF);

    auto p = make();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->separateController());
    ASSERT_EQ(p->parameters().size(), 36u);
    for (ParamID id = 0; id < 35; ++id)
        ASSERT_NE(p->findParameter(id), nullptr) << id;
    const ParamDesc* bypass = p->findParameter(0);
    EXPECT_EQ(bypass->title, "Bypass");
    EXPECT_EQ(bypass->flags, 0x10001);
    EXPECT_EQ(bypass->stepCount, 1);
    EXPECT_EQ(p->findParameter(1)->title, "1EQ0");
    EXPECT_EQ(p->findParameter(1)->units, "dB");
    EXPECT_EQ(p->findParameter(34)->title, "2OGain");
    const ParamDesc* program = p->findParameter(ProgramId);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->title, "Program");
    EXPECT_EQ(program->flags, 0x8008);
    EXPECT_EQ(program->stepCount, 6);

    // Units and the program list.
    auto units = queryInterfaceAs<IUnitInfo>(p->controller());
    ASSERT_TRUE(units);
    UnitInfo unit{};
    EXPECT_EQ(units->getUnitInfo(0, unit), kResultOk);
    EXPECT_EQ(unit.programListId, 999);
    EXPECT_EQ(units->getUnitInfo(1, unit), kResultFalse);
    ProgramListInfo list{};
    EXPECT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(list.programCount, 7);
    EXPECT_EQ(units->getProgramListInfo(1, list), kResultFalse);
    EXPECT_EQ(units->selectUnit(1), kResultFalse);
    String128 name{};
    EXPECT_EQ(units->getProgramName(999, 0, name), kResultOk);
    EXPECT_EQ(p->parameterText(ProgramId, 0.0), [&] {
        char text[256];
        utf16ToUtf8(name, 128, text, sizeof text);
        return std::string(text);
    }());
    EXPECT_EQ(units->getProgramName(999, 7, name), kResultFalse);
}

TEST_F(AudioWrapperVST3Test, NegotiatesChannelCounts) {
    auto p = make();
    ASSERT_TRUE(p);
    struct Case {
        int in, out;
        bool taken;
        int expectIn, expectOut;
    };
    // An empty input takes all internal channels; an empty output takes the input's count.
    for (Case c :
         {Case{1, 1, true, 1, 1}, Case{2, 2, true, 2, 2}, Case{8, 8, true, 8, 8}, Case{1, 2, false, 2, 2},
          Case{2, 0, false, 2, 2}, Case{1, 0, false, 1, 1}, Case{0, 2, false, 8, 8}, Case{0, 0, false, 8, 8},
          Case{10, 0, false, 8, 8}, Case{10, 10, false, 8, 8}}) {
        EXPECT_EQ(p->setMainChannels(c.in, c.out), c.taken) << c.in << "/" << c.out;
        EXPECT_EQ(p->mainInputChannels(), c.expectIn) << c.in << "/" << c.out;
        EXPECT_EQ(p->mainOutputChannels(), c.expectOut) << c.in << "/" << c.out;
    }
    EXPECT_EQ(p->audioOutputs()[0].arrangement, arrangement::k71Music);
    // Mono given as the left speaker only, as some hosts send it, is still one channel.
    SpeakerArrangement left = speaker::kSpeakerL;
    EXPECT_EQ(p->processor()->setBusArrangements(&left, 1, &left, 1), kResultTrue);
    SpeakerArrangement arr = 0;
    EXPECT_EQ(p->processor()->getBusArrangement(kOutput, 0, arr), kResultOk);
    EXPECT_EQ(arrangement::channelCount(arr), 1);

    // Eight channels really process.
    ASSERT_TRUE(p->setMainChannels(8, 8));
    ASSERT_TRUE(p->setupProcessing(48000, 256, kSample32));
    ASSERT_TRUE(p->start());
    std::vector<std::vector<float>> in(8, std::vector<float>(256, 0.5f)), out(8, std::vector<float>(256));
    std::vector<const float*> ip;
    std::vector<float*> op;
    for (int c = 0; c < 8; ++c) {
        ip.push_back(in[c].data());
        op.push_back(out[c].data());
    }
    for (int b = 0; b < 8; ++b)
        ASSERT_TRUE(p->process(256, ip.data(), op.data())) << p->error();
    for (int c = 0; c < 8; ++c)
        EXPECT_NEAR(out[c][255], 0.5f, 1e-3) << c;
}

// One arrangement per bus the plug-in has: one input bus (no sidechain in this product) and one
// output bus. Arrangements for buses it does not have are refused, and the buses stay as they were.
TEST_F(AudioWrapperVST3Test, RefusesArrangementsForBusesItDoesNotHave) {
    auto p = make();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->setMainChannels(1, 1));
    SpeakerArrangement const mono = arrangement::kMono, stereo = arrangement::kStereo, wide = ~SpeakerArrangement(0);
    struct Case {
        char const* what;
        std::vector<SpeakerArrangement> ins, outs;
    };
    for (Case const& c : {Case{"a second input of 64 channels", {stereo, wide}, {stereo}},
                          Case{"a second, stereo input", {stereo, stereo}, {stereo}},
                          Case{"two outputs", {stereo}, {stereo, stereo}},
                          Case{"three inputs and two outputs", {stereo, mono, mono}, {stereo, stereo}}}) {
        SCOPED_TRACE(c.what);
        std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
        EXPECT_EQ(p->processor()->setBusArrangements(ins.data(), int32(ins.size()), outs.data(), int32(outs.size())),
                  kResultFalse);
        EXPECT_EQ(p->component()->getBusCount(kAudio, kInput), 1);
        EXPECT_EQ(p->component()->getBusCount(kAudio, kOutput), 1);
        for (BusDirection dir : {kInput, kOutput}) {
            SpeakerArrangement arr = 0;
            EXPECT_EQ(p->processor()->getBusArrangement(dir, 0, arr), kResultOk);
            EXPECT_EQ(arr, mono) << dir;
        }
    }
    // Its own buses' arrangements are taken.
    SpeakerArrangement in = stereo, out = stereo;
    EXPECT_EQ(p->processor()->setBusArrangements(&in, 1, &out, 1), kResultTrue);
    SpeakerArrangement arr = 0;
    EXPECT_EQ(p->processor()->getBusArrangement(kInput, 0, arr), kResultOk);
    EXPECT_EQ(arr, stereo);
}

// VST3 takes bus arrangements only while the host does not process. A host that arranges them from
// another thread while its blocks run is refused and its buses stay; one that never said it
// processes may have them taken between its blocks, a block that meets the change playing silence.
// Neither crashes, nor reads a layout that goes under it.
TEST_F(AudioWrapperVST3Test, BusArrangementsFromAnotherThreadWhileProcessingNeverMeetABlock) {
    SpeakerArrangement const stereo = arrangement::kStereo;
    for (bool const said : {true, false}) {
        SCOPED_TRACE(said ? "the host said it processes" : "the host processes without saying so");
        auto p = make();
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->setMainChannels(2, 2));
        ASSERT_TRUE(p->setupProcessing(48000, 256, kSample32));
        ASSERT_TRUE(p->start());
        if (!said) {
            ASSERT_EQ(p->processor()->setProcessing(0), kResultOk);
        }
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::thread audio([&] {
            std::vector<float> in0(256, 0.25f), in1(in0), out0(256), out1(256);
            const float* in[2] = {in0.data(), in1.data()};
            float* out[2] = {out0.data(), out1.data()};
            while (!stop.load()) {
                if (!p->process(256, in, out)) {
                    ADD_FAILURE() << p->error();
                }
                ++blocks;
            }
        });
        int taken = 0;
        for (int i = 0; i < 200; ++i) {
            // Wait for a block between two changes, so that each meets the audio running.
            for (const int seen = blocks.load(); blocks.load() == seen;)
                std::this_thread::yield();
            SpeakerArrangement layout = i % 2 ? arrangement::k51 : arrangement::kMono;
            SpeakerArrangement out = layout;
            const tresult r = p->processor()->setBusArrangements(&layout, 1, &out, 1);
            taken += r == kResultTrue;
            if (said) {
                EXPECT_EQ(r, kResultFalse) << i;
            }
        }
        stop = true;
        audio.join();
        SpeakerArrangement arr = 0;
        EXPECT_EQ(p->processor()->getBusArrangement(kOutput, 0, arr), kResultOk);
        if (said) {
            EXPECT_EQ(arr, stereo);
        } else {
            EXPECT_GT(taken, 0);
        }
        // Stopped, the host arranges its buses again.
        ASSERT_TRUE(p->stop());
        SpeakerArrangement mono = arrangement::kMono, monoOut = mono;
        EXPECT_EQ(p->processor()->setBusArrangements(&mono, 1, &monoOut, 1), kResultTrue);
    }
}

TEST_F(AudioWrapperVST3Test, LatencyIsTheImpulseDelay) {
    auto p = make();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->setupProcessing(48000, 512, kSample64));
    ASSERT_TRUE(p->start());
    const uint32 latency = p->latencySamples();
    ASSERT_GT(latency, 0u);
    // An impulse inside the first block, after silence.
    constexpr size_t At = 100;
    std::vector<double> in0(512), in1(512), out0(512), out1(512), all;
    const double* in[2] = {in0.data(), in1.data()};
    double* out[2] = {out0.data(), out1.data()};
    for (int b = 0; b < 4; ++b) {
        in0[At] = in1[At] = b == 0 ? 1.0 : 0.0;
        ASSERT_TRUE(p->process(512, in, out));
        all.insert(all.end(), out0.begin(), out0.end());
    }
    // The flat program is a unit impulse at the reported latency and silence elsewhere.
    ASSERT_GT(all.size(), At + latency);
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_NEAR(all[i], i == At + latency ? 1.0 : 0.0, 1e-9) << i;
    EXPECT_EQ(p->tailSamples(), 19200u); // 0.4 s at 48 kHz
}

// Starting runs the graph on a sample of silence, so a fresh instance's first block begins from
// silence: the flat program passes a constant input on only after the latency, whichever of the
// bus arrangement and the processing set-up the host makes first.
TEST_F(AudioWrapperVST3Test, TheFirstBlockStartsFromSilenceWhateverTheHostsOrder) {
    struct Case {
        int channels;
        bool busesFirst;
    };
    for (Case c : {Case{1, false}, Case{1, true}, Case{2, false}, Case{2, true}, Case{6, false},
                   Case{6, true}}) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.busesFirst ? " channels, buses first"
                                                                 : " channels, set-up first"));
        auto p = make();
        ASSERT_TRUE(p);
        if (c.busesFirst) {
            ASSERT_TRUE(p->setMainChannels(c.channels, c.channels));
        }
        ASSERT_TRUE(p->setupProcessing(48000, 512, kSample32));
        if (!c.busesFirst) {
            ASSERT_TRUE(p->setMainChannels(c.channels, c.channels));
        }
        ASSERT_TRUE(p->start());
        const size_t latency = p->latencySamples();
        ASSERT_GT(latency, 0u);
        ASSERT_LT(latency, 1024u);
        std::vector<std::vector<float>> in(c.channels, std::vector<float>(512, 0.5f)),
            out(c.channels, std::vector<float>(512)), all(c.channels);
        std::vector<const float*> ip;
        std::vector<float*> op;
        for (int ch = 0; ch < c.channels; ++ch) {
            ip.push_back(in[ch].data());
            op.push_back(out[ch].data());
        }
        for (int b = 0; b < 2; ++b) {
            ASSERT_TRUE(p->process(512, ip.data(), op.data())) << p->error();
            for (int ch = 0; ch < c.channels; ++ch)
                all[ch].insert(all[ch].end(), out[ch].begin(), out[ch].end());
        }
        for (int ch = 0; ch < c.channels; ++ch) {
            auto differs = [&](size_t i) { return std::fabs(all[ch][i] - (i < latency ? 0.0f : 0.5f)) > 1e-6f; };
            size_t i = 0;
            while (i < all[ch].size() && !differs(i))
                ++i;
            EXPECT_EQ(i, all[ch].size()) << "channel " << ch << " gives " << all[ch][std::min(i, all[ch].size() - 1)]
                                         << " at sample " << i << " of a latency of " << latency;
        }
    }
}

TEST_F(AudioWrapperVST3Test, AutomationLandsAtItsSampleOffsetIn32And64Bit) {
    for (int32 size : {kSample32, kSample64}) {
        // b and c run alike except for an output-gain point at sample 300 of b's first block.
        auto b = make();
        auto c = make();
        ASSERT_TRUE(b && c);
        for (auto* p : {b.get(), c.get()}) {
            ASSERT_TRUE(p->setupProcessing(48000, 512, size));
            ASSERT_TRUE(p->start());
        }
        // Straight into the block's queue, as a host plays back automation.
        ASSERT_TRUE(b->nextChanges().addChange(OutGainId, 300, 0.2));
        std::vector<double> ob, oc;
        if (size == kSample32) {
            for (float v : run<float>(*b, 4))
                ob.push_back(v);
            for (float v : run<float>(*c, 4))
                oc.push_back(v);
        } else {
            ob = run<double>(*b, 4);
            oc = run<double>(*c, 4);
        }
        int firstDiff = -1;
        for (size_t i = 0; i < ob.size() && firstDiff < 0; ++i)
            if (ob[i] != oc[i]) firstDiff = int(i);
        // The gain ramps from its old value starting at the point's sample.
        EXPECT_GE(firstDiff, 300) << size;
        EXPECT_LE(firstDiff, 301) << size;
        EXPECT_LT(std::fabs(ob.back()), std::fabs(oc.back())) << size;
        EXPECT_DOUBLE_EQ(b->parameter(OutGainId), 0.2) << size;
    }
}

TEST_F(AudioWrapperVST3Test, StateRoundTripGivesIdenticalOutput) {
    auto a = make();
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->setParameter(ProgramId, 0.5));
    ASSERT_TRUE(a->setupProcessing(48000, 512, kSample32));
    ASSERT_TRUE(a->start());
    // A program, a block, then one band is moved.
    run<float>(*a, 1);
    ASSERT_TRUE(a->setParameter(3, 0.9));
    run<float>(*a, 2);
    ASSERT_NEAR(a->parameter(3), 0.9, 1e-9);
    ASSERT_TRUE(a->stop());
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(a->getState(state)) << a->error();
    ASSERT_FALSE(state.empty());

    auto b = make();
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->setState(state)) << b->error();
    EXPECT_NEAR(b->parameter(3), 0.9, 1e-9);
    ASSERT_TRUE(b->setupProcessing(48000, 512, kSample32));
    ASSERT_TRUE(b->start());
    ASSERT_TRUE(a->setupProcessing(48000, 512, kSample32));
    ASSERT_TRUE(a->start());
    EXPECT_EQ(run<float>(*a, 6), run<float>(*b, 6));
}

// A host stream that refuses every transfer.
class BrokenStream : public VstObject<IBStream> {
public:
    tresult read(void*, int32, int32* done) override {
        if (done) *done = 0;
        return kResultFalse;
    }
    tresult write(const void*, int32, int32* done) override {
        if (done) *done = 0;
        return kResultFalse;
    }
    tresult seek(int64, int32, int64*) override { return kResultFalse; }
    tresult tell(int64* pos) override {
        if (pos) *pos = 0;
        return kResultOk;
    }
};

TEST_F(AudioWrapperVST3Test, FailedHostStreamsAreReported) {
    auto p = make();
    ASSERT_TRUE(p);
    auto* stream = new BrokenStream;
    EXPECT_EQ(p->component()->getState(stream), kResultFalse);
    EXPECT_EQ(p->component()->setState(stream), kResultFalse);
    stream->release();
    std::vector<std::uint8_t> garbage(64, 0x5A);
    EXPECT_FALSE(p->setState(garbage));
}

TEST_F(AudioWrapperVST3Test, ParameterTextBothWays) {
    auto p = make();
    ASSERT_TRUE(p);
    IEditController* c = p->controller();
    String128 text{};
    // Text that does not parse gives the band's default.
    utf8ToString128("loud", text);
    ParamValue v = 0.123;
    EXPECT_EQ(c->getParamValueByString(1, text, v), kResultOk);
    EXPECT_NEAR(v, 0.5, 1e-9);
    utf8ToString128("0.0", text);
    EXPECT_EQ(c->getParamValueByString(1, text, v), kResultOk);
    EXPECT_NEAR(v, 0.5, 1e-9);
    EXPECT_EQ(c->getParamValueByString(ProgramId, text, v), kResultFalse);
    EXPECT_EQ(c->normalizedParamToPlain(ProgramId, 0.5), 3.0);
    EXPECT_EQ(c->plainParamToNormalized(ProgramId, 6.0), 1.0);
    EXPECT_EQ(p->parameterText(1, 0.5), "0.0");
}

TEST_F(AudioWrapperVST3Test, SetupRefusesImplausibleSampleRates) {
    auto p = make();
    ASSERT_TRUE(p);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    for (double rate : {0.0, -48000.0, 7999.0, 768001.0, 1e9, std::numeric_limits<double>::quiet_NaN()}) {
        setup.sampleRate = rate;
        EXPECT_EQ(p->processor()->setupProcessing(setup), kInvalidArgument) << rate;
    }
    for (double rate : {8000.0, 768000.0}) {
        setup.sampleRate = rate;
        EXPECT_EQ(p->processor()->setupProcessing(setup), kResultOk) << rate;
    }
    ASSERT_TRUE(p->setupProcessing(48000, 512, kSample32));
    ASSERT_TRUE(p->start());
    run<float>(*p, 1);
}

TEST_F(AudioWrapperVST3Test, HostBlocksWiderThanNegotiatedAreClamped) {
    auto p = make();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->setMainChannels(2, 2));
    ASSERT_TRUE(p->setupProcessing(48000, 64, kSample32));
    ASSERT_TRUE(p->start());
    std::vector<std::vector<float>> in(16, std::vector<float>(64, 0.5f)),
        out(16, std::vector<float>(64, 7.0f));
    std::vector<float*> ip, op;
    for (int c = 0; c < 16; ++c) {
        ip.push_back(in[c].data());
        op.push_back(out[c].data());
    }
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = 16;
    inBus.channelBuffers32 = ip.data();
    outBus.numChannels = 16;
    outBus.channelBuffers32 = op.data();
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    EXPECT_EQ(p->processor()->process(data), kResultOk);
    // Only the two negotiated outputs were written.
    EXPECT_NE(out[0][0], 7.0f);
    EXPECT_EQ(out[2][0], 7.0f);
    EXPECT_EQ(out[15][63], 7.0f);
    const std::vector<float> oneBus = out[0];

    // A second input bus that was never offered or enabled is not read as a sidechain.
    std::vector<float> loud(64, 100.0f);
    std::vector<float*> scp(16, loud.data());
    AudioBusBuffers buses[2] = {inBus, AudioBusBuffers{}};
    buses[1].numChannels = 16;
    buses[1].channelBuffers32 = scp.data();
    data.numInputs = 2;
    data.inputs = buses;
    for (auto& o : out)
        std::fill(o.begin(), o.end(), 7.0f);
    auto twin = make();
    ASSERT_TRUE(twin);
    ASSERT_TRUE(twin->setMainChannels(2, 2));
    ASSERT_TRUE(twin->setupProcessing(48000, 64, kSample32));
    ASSERT_TRUE(twin->start());
    EXPECT_EQ(twin->processor()->process(data), kResultOk);
    EXPECT_EQ(out[0], oneBus);
    EXPECT_EQ(out[2][0], 7.0f);
}

// A host's UI thread moves a parameter while its audio thread processes paced blocks.
TEST_F(AudioWrapperVST3Test, ParameterEditsBesideProcessing) {
    auto p = make();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->setupProcessing(48000, 512, kSample32));
    ASSERT_TRUE(p->start());
    std::vector<float> in0(512, 0.25f), in1(512, 0.25f), out0(512), out1(512);
    const float* in[2] = {in0.data(), in1.data()};
    float* out[2] = {out0.data(), out1.data()};
    zek::test::runSideBySide(
        std::chrono::milliseconds(1500),
        {
            [&](int) { ASSERT_TRUE(p->process(512, in, out)) << p->error(); },
            [&](int i) { p->controller()->setParamNormalized(OutGainId, (i % 100) / 99.0); },
        });
    ASSERT_TRUE(p->process(512, in, out));
    EXPECT_TRUE(std::isfinite(out0[511]));
}

// The host's audio thread automates a parameter inside its blocks while its UI thread reads and
// sets the same parameter through the controller: the value they share is never torn.
TEST_F(AudioWrapperVST3Test, AutomationInBlocksBesideTheControllersReadsAndWrites) {
    auto p = make();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->setupProcessing(48000, 128, kSample32));
    ASSERT_TRUE(p->start());
    std::vector<float> in0(128, 0.25f), in1(128, 0.25f), out0(128), out1(128);
    const float* in[2] = {in0.data(), in1.data()};
    float* out[2] = {out0.data(), out1.data()};
    std::atomic<bool> inRange{true};
    zek::test::runSideBySide(
        std::chrono::milliseconds(1000),
        {
            [&](int i) {
                ASSERT_TRUE(p->nextChanges().addChange(OutGainId, i % 128, (i % 50) / 49.0));
                ASSERT_TRUE(p->process(128, in, out)) << p->error();
            },
            [&](int i) {
                const ParamValue v = p->controller()->getParamNormalized(OutGainId);
                if (!(v >= 0.0 && v <= 1.0)) inRange = false;
                p->controller()->setParamNormalized(OutGainId, (i % 70) / 69.0);
            },
        });
    EXPECT_TRUE(inRange);
    EXPECT_TRUE(std::isfinite(out0[127]));
}

// Hosts create, run and destroy instances on several threads at once.
TEST_F(AudioWrapperVST3Test, InstancesMadeOnSeveralThreadsAtOnce) {
    auto life = [&](int) {
        auto p = make();
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->setupProcessing(48000, 256, kSample32));
        ASSERT_TRUE(p->start());
        std::vector<float> in0(256, 0.25f), in1(256, 0.25f), out0(256), out1(256);
        const float* in[2] = {in0.data(), in1.data()};
        float* out[2] = {out0.data(), out1.data()};
        for (int b = 0; b < 4; ++b)
            ASSERT_TRUE(p->process(256, in, out)) << p->error();
    };
    zek::test::runSideBySide(std::chrono::milliseconds(1500), {life, life, life});
}

TEST_F(AudioWrapperVST3Test, BypassTravelsWithTheState) {
    auto a = make();
    ASSERT_TRUE(a);
    // One band far from flat, so that the equaliser is audible against the bypass.
    ASSERT_TRUE(a->setParameter(3, 1.0));
    std::vector<std::uint8_t> off, on;
    ASSERT_TRUE(a->getState(off));
    ASSERT_TRUE(a->setupProcessing(48000, 512, kSample64));
    ASSERT_TRUE(a->start());
    // As hosts switch it: the controller's value, then the change in the next block.
    ASSERT_TRUE(a->setParameter(BypassId, 1.0));
    run<double>(*a, 1);
    ASSERT_TRUE(a->stop());
    ASSERT_TRUE(a->getState(on));
    EXPECT_NE(on, off);

    // A restore sets the bypass, and the controller follows it: a host that does not hand the
    // state to the controller hears of the new values as a restart, not as edits of its own. This
    // host has no run loop: the restart comes from the plug-in's own thread once the host's call
    // has ended.
    a->handler().takeEdits();
    a->handler().takeRestartFlags();
    ASSERT_EQ(a->component()->setState(VstPtr<MemoryStream>::adopt(new MemoryStream(off)).get()), kResultOk);
    EXPECT_EQ(a->controller()->getParamNormalized(BypassId), 0.0);
    int32 flags = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(flags & kParamValuesChanged) && std::chrono::steady_clock::now() < limit) {
        flags |= a->handler().takeRestartFlags();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(flags & kParamValuesChanged, 0) << "no restart after the restore";
    EXPECT_TRUE(a->handler().takeEdits().empty());
    ASSERT_TRUE(a->setState(on)) << a->error();
    EXPECT_EQ(a->parameter(BypassId), 1.0);

    // Restored into fresh instances, "on" passes the input through delayed by the latency and
    // "off" equalises it.
    auto played = [&](std::vector<std::uint8_t> const& state, uint32& latency) {
        auto p = make();
        EXPECT_TRUE(p->setState(state)) << p->error();
        EXPECT_TRUE(p->setupProcessing(48000, 512, kSample64));
        EXPECT_TRUE(p->start());
        latency = p->latencySamples();
        return run<double>(*p, 8);
    };
    uint32 latency = 0;
    const std::vector<double> bypassed = played(on, latency);
    const std::vector<double> equalised = played(off, latency);
    double largest = 0;
    for (size_t n = latency + 1; n < bypassed.size(); ++n) {
        const double in = 0.25 * std::sin(0.05 * double(n - latency));
        ASSERT_NEAR(bypassed[n], in, 1e-6) << n;
        largest = std::max(largest, std::fabs(equalised[n] - in));
    }
    EXPECT_GT(largest, 0.01);
}

TEST_F(AudioWrapperVST3Test, ChangesFlushedBeforeARestoreNeverOverrideIt) {
    auto source = make();
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->setParameter(OutGainId, 0.75));
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(source->getState(state));

    // Hosts flush with a call of no samples, with or without buses.
    for (bool buses : {false, true}) {
        auto p = make();
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->setupProcessing(48000, 512, kSample32));
        ASSERT_TRUE(p->start());
        ASSERT_TRUE(p->nextChanges().addChange(OutGainId, 0, 0.5));
        if (buses) {
            std::vector<float> silence(512);
            float* channels[2] = {silence.data(), silence.data()};
            AudioBusBuffers in{}, out{};
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = out.channelBuffers32 = channels;
            ProcessData data{};
            data.symbolicSampleSize = kSample32;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = &p->nextChanges();
            ASSERT_EQ(p->processor()->process(data), kResultOk);
            p->nextChanges().clear();
        } else {
            ASSERT_TRUE(p->flushParameters()) << p->error();
        }
        // Applied at once...
        EXPECT_EQ(p->parameter(OutGainId), 0.5) << buses;
        ASSERT_TRUE(p->setState(state)) << p->error();
        EXPECT_NEAR(p->parameter(OutGainId), 0.75, 1e-9) << buses;
        // ...so nothing older is left to come back with the next block.
        run<float>(*p, 2);
        EXPECT_NEAR(p->parameter(OutGainId), 0.75, 1e-9) << buses;
    }
}

// Hosts that never set a component handler still read the restored values back at once.
TEST_F(AudioWrapperVST3Test, ControllerAnswersRestoredValuesWithoutAHandler) {
    auto source = make();
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->setParameter(3, 0.9));
    ASSERT_TRUE(source->setParameter(OutGainId, 0.25));
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(source->getState(state));

    auto p = make();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
    auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(state));
    ASSERT_EQ(p->component()->setState(stream.get()), kResultOk);
    EXPECT_NEAR(p->controller()->getParamNormalized(3), 0.9, 1e-9);
    EXPECT_NEAR(p->controller()->getParamNormalized(OutGainId), 0.25, 1e-9);
}

// Band 10 ("1EQ9") at 0.75 lifts its centre by 6 dB; program 1 leaves it near flat.
TEST_F(AudioWrapperVST3Test, ValuesSetAfterAProgramChangeWin) {
    constexpr ParamID Band = 10;
    constexpr double Lifted = 0.75;
    constexpr double Program1 = 1.0 / 6;
    auto gainAtBand = [](Vst3Plugin& p) {
        GainMeasureOptions options;
        options.seconds = 0.1;
        std::vector<GainPoint> points;
        std::string error;
        EXPECT_TRUE(measureGain(p, {1261.91}, options, points, error)) << error;
        return points.empty() ? std::nan("") : points[0].gainDb[0];
    };
    auto playBlocks = [](Vst3Plugin& p, int blocks) {
        if (!p.running()) {
            EXPECT_TRUE(p.setupProcessing(48000, 512, kSample32));
            EXPECT_TRUE(p.start());
        }
        run<float>(p, blocks);
    };
    std::vector<std::uint8_t> lifted;
    double program1Band = 0;
    {
        auto source = make();
        ASSERT_TRUE(source && source->setParameter(Band, Lifted));
        ASSERT_TRUE(source->getState(lifted));
        ASSERT_TRUE(source->setParameter(ProgramId, Program1));
        program1Band = source->parameter(Band);
        ASSERT_GT(std::fabs(program1Band - Lifted), 0.1);
    }
    // The orders in which hosts restore a session or replay a user's edits.
    struct Case {
        char const* order;
        std::function<void(Vst3Plugin&)> steps;
        double band;
    };
    const Case cases[] = {
        {"program, value, one block",
         [&](Vst3Plugin& p) {
             ASSERT_TRUE(p.setParameter(ProgramId, Program1));
             ASSERT_TRUE(p.setParameter(Band, Lifted));
         },
         Lifted},
        {"program, value, then several blocks",
         [&](Vst3Plugin& p) {
             ASSERT_TRUE(p.setParameter(ProgramId, Program1));
             ASSERT_TRUE(p.setParameter(Band, Lifted));
             playBlocks(p, 3);
         },
         Lifted},
        {"program, blocks, value, blocks",
         [&](Vst3Plugin& p) {
             ASSERT_TRUE(p.setParameter(ProgramId, Program1));
             playBlocks(p, 2);
             ASSERT_TRUE(p.setParameter(Band, Lifted));
             playBlocks(p, 2);
         },
         Lifted},
        {"program, then state",
         [&](Vst3Plugin& p) {
             ASSERT_TRUE(p.setParameter(ProgramId, Program1));
             ASSERT_TRUE(p.setState(lifted)) << p.error();
         },
         Lifted},
        {"state, then program",
         [&](Vst3Plugin& p) {
             ASSERT_TRUE(p.setState(lifted)) << p.error();
             ASSERT_TRUE(p.setParameter(ProgramId, Program1));
         },
         program1Band},
    };
    // What the band sounds like at either value, measured alone.
    double gainAt[2] = {};
    for (int k = 0; k < 2; ++k) {
        auto p = make();
        ASSERT_TRUE(p && p->setParameter(Band, k == 0 ? Lifted : program1Band));
        gainAt[k] = gainAtBand(*p);
    }
    ASSERT_GT(gainAt[0] - gainAt[1], 3.0);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.order);
        auto p = make();
        ASSERT_TRUE(p);
        c.steps(*p);
        EXPECT_NEAR(p->parameter(Band), c.band, 1e-6);
        EXPECT_NEAR(gainAtBand(*p), gainAt[c.band == Lifted ? 0 : 1], 1.0);
        // What the host reads back after the audio has run.
        EXPECT_NEAR(p->parameter(Band), c.band, 1e-6);
    }
}

TEST_F(AudioWrapperVST3Test, LatencyOfTheSetUpIsReportedAtOnce) {
    auto p = make();
    ASSERT_TRUE(p);
    std::vector<uint32> byRate;
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        ASSERT_TRUE(p->setupProcessing(rate, 512, kSample32));
        const uint32 latency = p->latencySamples();
        ASSERT_TRUE(p->start());
        EXPECT_EQ(p->latencySamples(), latency) << rate;
        run<float>(*p, 2);
        EXPECT_EQ(p->latencySamples(), latency) << rate;
        ASSERT_TRUE(p->stop());
        byRate.push_back(latency);
    }
    // The kernel's length is a time: more samples at higher rates.
    EXPECT_LT(byRate[0], byRate[1]);
    EXPECT_LT(byRate[1], byRate[2]);

    // A host that sets up again without stopping first gets the new latency at once too.
    ASSERT_TRUE(p->setupProcessing(48000, 512, kSample32));
    ASSERT_TRUE(p->start());
    run<float>(*p, 2);
    ProcessSetup setup{kRealtime, kSample32, 512, 96000.0};
    ASSERT_EQ(p->processor()->setupProcessing(setup), kResultOk);
    EXPECT_EQ(p->latencySamples(), byRate[2]);
}

// The editor cannot be resized: a host offering any other size hears no, and the view keeps its
// own. Needs a display for the view.
TEST_F(AudioWrapperVST3Test, TheFixedSizeEditorRefusesEverySizeButItsOwn) {
    auto p = make();
    ASSERT_TRUE(p);
    auto view = VstPtr<IPlugView>::adopt(p->controller()->createView(kEditorViewType));
    if (!view) GTEST_SKIP() << "no editor view without a display";
    EXPECT_EQ(view->canResize(), kResultFalse);
    ViewRect own{};
    ASSERT_EQ(view->getSize(&own), kResultOk);
    struct Case {
        ViewRect rect;
        tresult answer;
    };
    for (Case c : {Case{{0, 0, 1, 1}, kResultFalse}, Case{{0, 0, 100000, 100000}, kResultFalse},
                   Case{{0, 0, own.getWidth() + 1, own.getHeight()}, kResultFalse}, Case{own, kResultOk}}) {
        EXPECT_EQ(view->onSize(&c.rect), c.answer) << c.rect.right << "x" << c.rect.bottom;
        ViewRect now{};
        ASSERT_EQ(view->getSize(&now), kResultOk);
        EXPECT_TRUE(now.getWidth() == own.getWidth() && now.getHeight() == own.getHeight())
            << now.getWidth() << "x" << now.getHeight();
    }
}

// A host that holds one non-recursive lock of its own around whole operations (a state load or a
// program change, each followed by a read of every value, as one real host loads a preset) and
// takes the same lock in restartComponent, performEdit and the program-list notice; it offers its UI
// run loop on the component handler, as that host does, unless made without one. A call back made
// on the host's own thread while it holds the lock would wait for ever: it is counted instead. One
// made on another thread waits for the lock, as it would in the host.
class LockingHost : public VstObject<IComponentHandler, IUnitHandler, IRunLoop> {
public:
    struct Call {
        std::string what;
        // The operations the host had ended when the call came.
        int after;
        bool onHostThread;
    };

    explicit LockingHost(bool offersRunLoop = true) : offersRunLoop_(offersRunLoop) {}
    tresult queryInterface(const TUID id, void** obj) override {
        if (!offersRunLoop_ && obj && id && interfaceMatches<IRunLoop>(id)) {
            *obj = nullptr;
            return kNoInterface;
        }
        return VstObject::queryInterface(id, obj);
    }
    // Runs f holding the lock, then counts one more operation ended.
    template <class F> void locked(F const& f) {
        std::lock_guard<std::mutex> lock(mutex_);
        holder_ = std::this_thread::get_id();
        f();
        holder_ = std::thread::id();
        ++ended_;
    }
    // One turn of the run loop: every timer fires once.
    void turn() {
        const auto now = std::chrono::steady_clock::now();
        if (lastTurn_) longestSilence = std::max(longestSilence, now - *lastTurn_);
        lastTurn_ = now;
        for (ITimerHandler* timer : std::vector<ITimerHandler*>(timers))
            timer->onTimer();
    }
    // The longest time from the start of one turn to the start of the next.
    std::chrono::steady_clock::duration longestSilence{};
    std::vector<Call> takeCalls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(calls_, {});
    }
    // Waits until the call what came after the first `after` operations had ended; false when it
    // did not come within a generous time.
    bool awaitCall(std::string const& what, int after) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (Call const& c : calls_)
                    if (c.what == what && c.after >= after) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    tresult beginEdit(ParamID id) override { return note("begin " + std::to_string(id)); }
    tresult performEdit(ParamID id, ParamValue) override { return note("perform " + std::to_string(id)); }
    tresult endEdit(ParamID id) override { return note("end " + std::to_string(id)); }
    tresult restartComponent(int32 flags) override { return note("restart " + std::to_string(flags)); }
    tresult notifyUnitSelection(UnitID) override { return kResultOk; }
    tresult notifyProgramListChange(ProgramListID list, int32 program) override {
        return note("programs " + std::to_string(list) + " " + std::to_string(program));
    }
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return kResultOk; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
    tresult registerTimer(ITimerHandler* handler, TimerInterval) override {
        unregisterTimer(handler);
        timers.push_back(handler);
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override {
        std::erase(timers, handler);
        return kResultOk;
    }

    std::atomic<int> waitsOnItself{0};
    std::vector<ITimerHandler*> timers;

private:
    tresult note(std::string call) {
        const bool own = std::this_thread::get_id() == hostThread_;
        if (holder_.load() == std::this_thread::get_id()) {
            ++waitsOnItself;
            return kResultOk;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({std::move(call), ended_, own});
        return kResultOk;
    }

    bool offersRunLoop_;
    std::thread::id const hostThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::atomic<std::thread::id> holder_{};
    std::optional<std::chrono::steady_clock::time_point> lastTurn_;
    int ended_ = 0;
    std::vector<Call> calls_;
};

// What such a host does: restores a state, picks every program and sets a value, each under its
// lock and each followed by a read of every value; what it reads last is returned.
std::vector<double> loadUnderTheLock(Vst3Plugin& p, LockingHost& host, std::vector<std::uint8_t> const& state,
                                     std::function<void()> const& between = [] {}) {
    constexpr ParamID Band = 10;
    std::vector<double> read;
    auto readAll = [&] {
        read.clear();
        for (ParamID id = 0; id < 35; ++id)
            read.push_back(p.controller()->getParamNormalized(id));
    };
    auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(state));
    between();
    host.locked([&] {
        EXPECT_EQ(p.component()->setState(stream.get()), kResultOk);
        stream->seek(0, kIBSeekSet, nullptr);
        EXPECT_EQ(p.controller()->setComponentState(stream.get()), kResultOk);
        readAll();
    });
    for (int program = 0; program < 7; ++program) {
        between();
        host.locked([&] {
            p.controller()->setParamNormalized(ProgramId, program / 6.0);
            readAll();
        });
    }
    between();
    host.locked([&] {
        p.controller()->setParamNormalized(Band, 0.75);
        readAll();
    });
    return read;
}

// With its run loop turning between its operations, the host hears nothing while it holds its
// lock: every call comes at a turn on its own thread, and after each program it chose, and after
// its edit right after the last, it hears once that the values changed, nothing else; after the
// state, which it hands to the controller too and reads itself, nothing. What it read last is what
// it set last.
TEST_F(AudioWrapperVST3Test, AHostHoldingItsLockIsCalledBackOnlyFromItsRunLoop) {
    constexpr ParamID Band = 10;
    // A run loop silent this long counts as stopped, and the plug-in's own thread calls instead.
    constexpr auto RunLoopSilence = std::chrono::milliseconds(200);
    std::vector<std::uint8_t> state;
    {
        auto source = make();
        ASSERT_TRUE(source && source->setParameter(3, 0.9));
        ASSERT_TRUE(source->getState(state));
    }
    // On a loaded machine one operation may outlast that silence: such a run shows nothing of a
    // turning loop, and is made again.
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        auto p = make();
        ASSERT_TRUE(p);
        auto host = VstPtr<LockingHost>::adopt(new LockingHost);
        ASSERT_EQ(p->controller()->setComponentHandler(host.get()), kResultOk);
        ASSERT_FALSE(host->timers.empty()) << "the plug-in took no timer on the host's run loop";
        const std::vector<double> read = loadUnderTheLock(*p, *host.get(), state, [&] { host->turn(); });
        host->turn();
        if (host->longestSilence >= RunLoopSilence) {
            ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
            if (attempt < Attempts) continue;
            GTEST_SKIP() << "in each of " << Attempts << " runs an operation of the host outlasted the run loop's "
                         << RunLoopSilence.count() << " ms of silence";
        }
        EXPECT_EQ(host->waitsOnItself, 0);
        EXPECT_DOUBLE_EQ(read[Band], 0.75);
        EXPECT_DOUBLE_EQ(read[3], p->controller()->getParamNormalized(3));
        const std::vector<LockingHost::Call> calls = host->takeCalls();
        for (LockingHost::Call const& c : calls)
            EXPECT_TRUE(c.onHostThread) << c.what << " came on another thread";
        // The state, then seven programs (the first of them the state's own), a turn after each: a
        // restart after each program, and one after the edit, which comes after the last program
        // with no block between (an edit older than the values read, as a script's may be).
        int previous = 0;
        for (LockingHost::Call const& c : calls) {
            EXPECT_EQ(c.what, "restart " + std::to_string(kParamValuesChanged));
            EXPECT_GT(c.after, previous) << "two calls after one operation";
            previous = c.after;
        }
        EXPECT_EQ(previous, 9) << "no restart after the edit";
        EXPECT_EQ(calls.size(), 8u);
        EXPECT_DOUBLE_EQ(p->controller()->getParamNormalized(ProgramId), 1.0);
        host->turn();
        EXPECT_TRUE(host->takeCalls().empty());
        ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
        EXPECT_TRUE(host->timers.empty());
        return;
    }
}

// Without a run loop, the plug-in's own thread calls the host once it is out of its calls: never on
// the host's thread under its lock, and the host hears of the values after its last program change.
TEST_F(AudioWrapperVST3Test, AHostWithoutARunLoopIsCalledBackFromThePluginsOwnThread) {
    constexpr ParamID Band = 10;
    std::vector<std::uint8_t> state;
    {
        auto source = make();
        ASSERT_TRUE(source && source->setParameter(3, 0.9));
        ASSERT_TRUE(source->getState(state));
    }
    auto p = make();
    ASSERT_TRUE(p);
    auto host = VstPtr<LockingHost>::adopt(new LockingHost(false));
    ASSERT_EQ(p->controller()->setComponentHandler(host.get()), kResultOk);
    ASSERT_TRUE(host->timers.empty());
    const std::vector<double> read = loadUnderTheLock(*p, *host.get(), state);
    EXPECT_DOUBLE_EQ(read[Band], 0.75);

    // The state, then seven programs.
    constexpr int LastProgram = 8;
    EXPECT_TRUE(host->awaitCall("restart " + std::to_string(kParamValuesChanged), LastProgram))
        << "the host never heard of the values of its last program";
    // Taking the handler away waits for no call in progress, and starts none.
    ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
    const std::vector<LockingHost::Call> calls = host->takeCalls();
    EXPECT_EQ(host->waitsOnItself, 0);
    for (LockingHost::Call const& c : calls)
        EXPECT_FALSE(c.onHostThread) << c.what << " came on the host's own thread";
    EXPECT_DOUBLE_EQ(p->controller()->getParamNormalized(Band), 0.75);
}

// A host whose handler, called off its UI thread, hands the call to that thread and waits for it
// there, and which offers no run loop: the plug-in's own thread makes the restart after the host's
// program change, and waits in the handler. The host tears down meanwhile, before its UI thread
// makes that call: it takes its handler away, or terminates the instance and releases it. Neither
// waits for the call, and the call returns into a plug-in that calls the host no more and reads
// nothing of the instance (freed by the last release: the address sanitizer tells).
TEST_F(AudioWrapperVST3Test, AHostThatHandsItsCallsToItsUiThreadTearsDownWhileOneWaits) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "terminated and released" : "its handler taken away");
        auto p = make();
        ASSERT_TRUE(p);
        auto host = VstPtr<zek::test::UiThreadHandler>::adopt(new zek::test::UiThreadHandler);
        ASSERT_EQ(p->controller()->setComponentHandler(host.get()), kResultOk);
        ASSERT_EQ(p->controller()->setParamNormalized(ProgramId, 3 / 6.0), kResultOk);
        ASSERT_TRUE(host->awaitHanded()) << "no call came from the plug-in's own thread";
        zek::test::endsWithoutHanging("the teardown", [&] {
            if (release)
                p.reset();
            else
                EXPECT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
        });
        host->serve();
        EXPECT_TRUE(host->awaitReturned());
        EXPECT_EQ(host->heard(), std::vector<std::string>{"restart"});
        host->letGo();
    }
}

// A host's handler offering a run loop that fires a timer from inside registerTimer, as it
// registers it. The instance takes that run loop without a hang (no lock of the plug-in's is held
// across the call), and the host hears of its program change as the loop turns.
class EagerLoopHandler : public zek::test::EagerRunLoop<IComponentHandler> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override {
        ++restarts;
        return kResultOk;
    }
    std::atomic<int> restarts{0};
};

TEST_F(AudioWrapperVST3Test, ARunLoopThatFiresATimerAsItRegistersItIsTaken) {
    auto p = make();
    ASSERT_TRUE(p);
    auto host = VstPtr<EagerLoopHandler>::adopt(new EagerLoopHandler);
    zek::test::endsWithoutHanging("taking the host's run loop", [&] {
        EXPECT_EQ(p->controller()->setComponentHandler(host.get()), kResultOk);
    });
    ASSERT_EQ(host->timers.size(), 1u);
    ASSERT_EQ(p->controller()->setParamNormalized(ProgramId, 3 / 6.0), kResultOk);
    // A loaded machine may leave the loop silent long enough for the plug-in's own thread to make
    // the restart instead: either way it comes once.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (host->restarts.load() == 0 && std::chrono::steady_clock::now() < limit) {
        for (ITimerHandler* timer : std::vector<ITimerHandler*>(host->timers))
            timer->onTimer();
        std::this_thread::yield();
    }
    EXPECT_EQ(host->restarts.load(), 1);
    ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
    EXPECT_TRUE(host->timers.empty());
}

// A state the host loads goes into the current program; a program the host chooses afterwards
// plays what its list names: the program held before the state (the same index), and the program
// the state was made from in this instance, which keeps the edit made in it before the host left
// it. Values, list and sound are those of the program in a fresh instance given the same. The host
// hears a restart after each step, at a turn of its run loop, and neither its own program change
// back nor a program-list notice.
TEST_F(AudioWrapperVST3Test, AProgramChosenAfterAStateLoadPlaysWhatTheListNames) {
    constexpr ParamID Band7 = 8;       // 502 Hz
    constexpr double Plus9dB = 0.875;  // of +-12 dB
    constexpr int StateProgram = 1;    // "Brighter and Bassy"
    constexpr double BandCentre = 502.38;
    const int programs = 7;
    auto normalized = [&](int program) { return program / double(programs - 1); };
    struct Heard {
        std::vector<double> values;
        std::vector<std::string> names;
        double gainDb = 0;
    };
    auto hear = [&](Vst3Plugin& p) {
        Heard h;
        for (ParamID id = 0; id < 35; ++id)
            h.values.push_back(p.controller()->getParamNormalized(id));
        auto units = queryInterfaceAs<IUnitInfo>(p.controller());
        for (int k = 0; k < programs; ++k) {
            String128 text{};
            EXPECT_EQ(units->getProgramName(ProgramId, k, text), kResultOk);
            char name[256];
            utf16ToUtf8(text, 128, name, sizeof name);
            h.names.emplace_back(name);
        }
        GainMeasureOptions options;
        options.seconds = 0.1;
        std::vector<GainPoint> points;
        std::string error;
        EXPECT_TRUE(measureGain(p, {BandCentre}, options, points, error)) << error;
        h.gainDb = points.empty() ? std::nan("") : points[0].gainDb[0];
        return h;
    };
    struct Case {
        int held, chosen;
        bool editKept;
    };
    for (Case const c : {Case{2, 2, false}, Case{5, StateProgram, true}}) {
        SCOPED_TRACE("program " + std::to_string(c.held) + ", state, program " + std::to_string(c.chosen));
        Heard wanted;
        {
            auto fresh = make();
            ASSERT_TRUE(fresh && fresh->setParameter(ProgramId, normalized(c.chosen)));
            if (c.editKept) {
                ASSERT_TRUE(fresh->setParameter(Band7, Plus9dB));
            }
            wanted = hear(*fresh);
        }
        auto p = make();
        ASSERT_TRUE(p);
        auto host = VstPtr<LockingHost>::adopt(new LockingHost);
        ASSERT_EQ(p->controller()->setComponentHandler(host.get()), kResultOk);
        std::vector<std::uint8_t> state;
        ASSERT_TRUE(p->setParameter(ProgramId, normalized(StateProgram)));
        ASSERT_TRUE(p->setParameter(Band7, Plus9dB));
        ASSERT_TRUE(p->getState(state));
        host->locked([&] { ASSERT_TRUE(p->setParameter(ProgramId, normalized(c.held))); });
        host->turn();
        host->locked([&] { ASSERT_TRUE(p->setState(state)) << p->error(); });
        host->turn();
        ASSERT_NEAR(p->controller()->getParamNormalized(Band7), Plus9dB, 1e-9);
        const double stateGainDb = hear(*p).gainDb;
        host->takeCalls();
        host->locked([&] { ASSERT_TRUE(p->setParameter(ProgramId, normalized(c.chosen))); });
        host->turn();
        const Heard heard = hear(*p);
        EXPECT_EQ(heard.values, wanted.values);
        EXPECT_EQ(heard.names, wanted.names);
        EXPECT_NEAR(heard.gainDb, wanted.gainDb, 0.1);
        if (!c.editKept) {
            EXPECT_GT(std::fabs(heard.gainDb - stateGainDb), 3.0);
        }
        EXPECT_EQ(host->waitsOnItself, 0);
        std::vector<std::string> calls;
        for (LockingHost::Call const& call : host->takeCalls())
            calls.push_back(call.what);
        EXPECT_EQ(calls, std::vector<std::string>{"restart " + std::to_string(kParamValuesChanged)});
        ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
    }
}

// An edit stays in the program it was made in: the host's program change stores what plays into
// the program it leaves, and choosing the program that plays changes nothing. Only a state the host
// loaded over the program stays out of it (above). A project restored as Ardour 7.3 restores it
// (its program to the controller, then the state) plays the state.
TEST_F(AudioWrapperVST3Test, AHostsProgramChangeKeepsTheEditsInTheProgramItLeaves) {
    constexpr ParamID Band = 8;
    constexpr double Edited = 0.9;
    auto normalized = [](int program) { return program / 6.0; };
    std::vector<std::uint8_t> project;
    {
        auto source = make();
        ASSERT_TRUE(source && source->setParameter(ProgramId, normalized(2)));
        ASSERT_TRUE(source->setParameter(Band, Edited));
        ASSERT_TRUE(source->getState(project));
    }
    struct Case {
        char const* steps;
        std::function<void(Vst3Plugin&)> act;
    };
    auto choose = [&](Vst3Plugin& p, int program) { ASSERT_TRUE(p.setParameter(ProgramId, normalized(program))); };
    const Case cases[] = {
        {"program 2, the edit, program 3, program 2",
         [&](Vst3Plugin& p) {
             choose(p, 2);
             ASSERT_TRUE(p.setParameter(Band, Edited));
             choose(p, 3);
             choose(p, 2);
         }},
        {"program 2, the edit, program 2 again",
         [&](Vst3Plugin& p) {
             choose(p, 2);
             ASSERT_TRUE(p.setParameter(Band, Edited));
             choose(p, 2);
         }},
        {"the edit, then the current program 0",
         [&](Vst3Plugin& p) {
             ASSERT_TRUE(p.setParameter(Band, Edited));
             choose(p, 0);
         }},
        {"a project restored: program 2, then its state",
         [&](Vst3Plugin& p) {
             choose(p, 2);
             ASSERT_TRUE(p.setState(project)) << p.error();
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.steps);
        auto p = make();
        ASSERT_TRUE(p);
        c.act(*p);
        EXPECT_NEAR(p->controller()->getParamNormalized(Band), Edited, 1e-6);
        EXPECT_NEAR(p->parameter(Band), Edited, 1e-6);
    }
}

// A host stream that moves at most five bytes per call.
class TrickleStream : public VstObject<IBStream> {
public:
    static constexpr int32 Most = 5;
    tresult read(void* buffer, int32 n, int32* done) override {
        const int32 k = std::min({n, Most, int32(bytes.size() - pos)});
        std::copy_n(bytes.begin() + pos, k, static_cast<std::uint8_t*>(buffer));
        pos += k;
        if (done) *done = k;
        return kResultOk;
    }
    tresult write(const void* buffer, int32 n, int32* done) override {
        const int32 k = std::min(n, Most);
        auto const* b = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), b, b + k);
        if (done) *done = k;
        return kResultOk;
    }
    tresult seek(int64 to, int32 mode, int64* result) override {
        if (mode != kIBSeekSet) return kResultFalse;
        pos = size_t(to);
        if (result) *result = to;
        return kResultOk;
    }
    tresult tell(int64* at) override {
        if (at) *at = int64(pos);
        return kResultOk;
    }
    std::vector<std::uint8_t> bytes;
    size_t pos = 0;
};

TEST_F(AudioWrapperVST3Test, StateMovesThroughStreamsOfFiveBytesPerCall) {
    auto a = make();
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->setParameter(3, 0.9));
    std::vector<std::uint8_t> whole;
    ASSERT_TRUE(a->getState(whole));
    auto trickle = VstPtr<TrickleStream>::adopt(new TrickleStream);
    EXPECT_EQ(a->component()->getState(trickle.get()), kResultOk);
    EXPECT_EQ(trickle->bytes, whole);

    auto b = make();
    ASSERT_TRUE(b);
    trickle->pos = 0;
    EXPECT_EQ(b->component()->setState(trickle.get()), kResultOk);
    EXPECT_NEAR(b->parameter(3), 0.9, 1e-9);
}

// The bundle's library opened directly, as a host opens it; closed again at the end.
struct RawModule {
    RawModule() {
        handle = dlopen(Vst3Module::libraryPathOf(ZEK_PRODUCT_BUNDLE).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (!handle) return;
        entry = reinterpret_cast<ModuleEntryFunc>(dlsym(handle, "ModuleEntry"));
        exit = reinterpret_cast<ModuleExitFunc>(dlsym(handle, "ModuleExit"));
        factory = reinterpret_cast<GetFactoryProc>(dlsym(handle, "GetPluginFactory"));
    }
    ~RawModule() {
        if (handle) dlclose(handle);
    }
    bool enter() const { return entry && entry(handle); }

    void* handle = nullptr;
    ModuleEntryFunc entry = nullptr;
    ModuleExitFunc exit = nullptr;
    GetFactoryProc factory = nullptr;
};

// An instance made through the module's factory, initialised and processing one block.
std::unique_ptr<Vst3Plugin> playingInstance(RawModule const& m) {
    std::string error;
    auto module = Vst3Module::fromFactory(m.factory(), error);
    EXPECT_TRUE(module) << error;
    if (!module) return nullptr;
    auto p = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
    EXPECT_TRUE(p) << error;
    if (!p) return nullptr;
    EXPECT_TRUE(p->setupProcessing(48000, 64, kSample32));
    EXPECT_TRUE(p->start());
    std::vector<float> in(64, 0.5f), out(64);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    EXPECT_TRUE(p->process(64, ins, outs)) << p->error();
    return p;
}

TEST(ModuleEntryTest, LoadingAloneStartsNothing) {
    RawModule m;
    ASSERT_TRUE(m.factory);
    EXPECT_EQ(m.factory(), nullptr);
    ASSERT_TRUE(m.enter());
    IPluginFactory* f = m.factory();
    EXPECT_NE(f, nullptr);
    if (f) f->release();
    EXPECT_TRUE(m.exit());
}

TEST(ModuleEntryTest, EntryAndExitRepeatOnOneHandle) {
    RawModule m;
    ASSERT_TRUE(m.entry && m.exit);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(m.enter()) << round;
        EXPECT_TRUE(playingInstance(m)) << round;
        EXPECT_TRUE(m.exit()) << round;
    }
    EXPECT_FALSE(m.exit());
    EXPECT_EQ(m.factory(), nullptr);
}

TEST(ModuleEntryTest, EntryAndExitRepeatOnTwoHandles) {
    RawModule a, b;
    ASSERT_TRUE(a.entry && b.entry);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(a.enter());
        ASSERT_TRUE(b.enter());
        EXPECT_TRUE(playingInstance(a));
        ASSERT_TRUE(a.exit());
        // One entry is still held: the module keeps running.
        EXPECT_TRUE(playingInstance(b));
        ASSERT_TRUE(b.exit());
    }
}

// A host's run loop, offered as the factory's context, that has another thread make and release
// an instance as the module takes its timer off it, and waits for that thread (as a host whose
// unregisterTimer waits for its timer's thread does). The factory stays held past the last exit, so
// that the module's stop leaves the loop: it ends without a hang, holding no lock of its own across
// the call.
class WaitingRunLoop : public VstObject<IRunLoop> {
public:
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return kResultOk; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
    tresult registerTimer(ITimerHandler*, TimerInterval) override {
        ++registered;
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler*) override {
        std::thread(onUnregister).join();
        --registered;
        return kResultOk;
    }
    int registered = 0;
    std::function<void()> onUnregister;
};

TEST(ModuleEntryTest, AHostThatWaitsInUnregisterTimerForAnotherThreadEndsTheModule) {
    RawModule m;
    ASSERT_TRUE(m.enter());
    IPluginFactory* f = m.factory();
    ASSERT_NE(f, nullptr);
    auto loop = VstPtr<WaitingRunLoop>::adopt(new WaitingRunLoop);
    bool made = false;
    loop->onUnregister = [&] {
        PClassInfo info{};
        void* obj = nullptr;
        made = f->getClassInfo(0, &info) == kResultOk &&
               f->createInstance(info.cid, IComponent::iid.tuid(), &obj) == kResultOk && obj;
        if (obj) static_cast<IComponent*>(obj)->release();
    };
    ASSERT_EQ(queryInterfaceAs<IPluginFactory3>(f)->setHostContext(loop.get()), kResultTrue);
    ASSERT_EQ(loop->registered, 1);
    zek::test::endsWithoutHanging("the module's stop", [&] { EXPECT_TRUE(m.exit()); });
    EXPECT_EQ(loop->registered, 0);
    EXPECT_TRUE(made);
    f->release();
}

TEST(ModuleEntryTest, InstanceOutlivesTheLastExit) {
    RawModule m;
    ASSERT_TRUE(m.enter());
    auto p = playingInstance(m);
    ASSERT_TRUE(p);
    ASSERT_TRUE(m.exit());
    // Everything the instance uses is still there.
    std::vector<float> in(64, 0.5f), out(64);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    EXPECT_TRUE(p->process(64, ins, outs)) << p->error();
    std::vector<std::uint8_t> state;
    EXPECT_TRUE(p->getState(state)) << p->error();
    // Its release stops the module; a new entry starts it again.
    p.reset();
    EXPECT_EQ(m.factory(), nullptr);
    ASSERT_TRUE(m.enter());
    EXPECT_TRUE(playingInstance(m));
    EXPECT_TRUE(m.exit());
}

std::shared_ptr<Vst3Module> ExitModule;
std::unique_ptr<Vst3Plugin> ExitPlugin;

// The host's own clean-up, run from exit(): terminate and release the instance, then the module.
void releaseAtExit() {
    ExitPlugin.reset();
    ExitModule.reset();
}

TEST(ModuleExitTest, HostExitsWithALiveInstance) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the bundle is loaded, as the example host's statics are.
            std::atexit(&releaseAtExit);
            std::string error;
            ExitModule = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
            if (!ExitModule) std::_Exit(2);
            ExitPlugin = Vst3Plugin::create(ExitModule, ExitModule->firstAudioEffect()->cid, error);
            if (!ExitPlugin || !ExitPlugin->setupProcessing(48000, 512, kSample32) || !ExitPlugin->start())
                std::_Exit(3);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

} // namespace audio_wrapper_vst3_test
