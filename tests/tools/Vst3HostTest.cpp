/*
 * Checks the host layer end to end against small bundles built for the tests. A case loads a
 * module, creates an instance from it, and goes through setupProcessing and start before process,
 * since the host refuses other orders. The gain plug-in multiplies its input by twice the
 * normalised parameter, so 0.5 is unity and 0.25 halves the signal; with runRamp's known input,
 * outputs can be compared exactly. The last three cases use the host's own stream and parameter
 * queues directly, without a plug-in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Vst3Host.h"
#include "Vst3HostObjects.h"
#include "Vst3Measure.h"
#include "ZekTestEnv.h"
#include "vst3/VstSpeakers.h"

using namespace zek::vst3host;

// These cases load and unload the product bundle, whose thread-local storage goes with it; the
// leak checker's walk of thread-local blocks can then read a stale record and crash at exit (seen
// under ctest). Thread-local blocks are left out of its roots, which can only add leak reports.
extern "C" char const* __lsan_default_options() {
    return "use_tls=0";
}

namespace vst3_host_test {
namespace {

// These ids and class ids repeat the ones the test plug-in declares. Nothing ties the two lists
// together at compile time, so a change to one needs the same change in the other.
constexpr ParamID kGainId = 7;
constexpr ParamID kLinkId = 9;
const Fuid kGainCid{0x5A656B54, 0x65737447, 0x61696E00, 0x00000001};
const Fuid kSplitCid{0x5A656B54, 0x65737447, 0x61696E00, 0x00000002};

// A failed load is recorded as a test failure and returned as null, because ASSERT macros cannot
// be used in a function that returns a value. Callers therefore assert the pointer before using
// it; createPlugin works the same way.
std::shared_ptr<Vst3Module> loadGain() {
    std::string error;
    auto module = Vst3Module::load(ZEK_TEST_GAIN_BUNDLE, error);
    EXPECT_TRUE(module) << error;
    return module;
}

std::unique_ptr<Vst3Plugin> createPlugin(const std::shared_ptr<Vst3Module>& module, const Fuid& cid) {
    std::string error;
    auto plugin = Vst3Plugin::create(module, cid, error);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// Runs `blocks` blocks of a stereo ramp through the plug-in; returns the output of both channels.
template <class T>
std::vector<std::vector<T>> runRamp(Vst3Plugin& plugin, int32 blockSize, int blocks,
                                    std::vector<T>* inputOut = nullptr) {
    const size_t total = static_cast<size_t>(blockSize) * blocks;
    std::vector<T> input(total);
    // The ramp starts at -0.3, rises by 0.001 a sample and starts over after 700 samples, so
    // sample 699 is 0.399. Neighbouring samples differ, which makes an output shifted by one
    // sample show up.
    for (size_t i = 0; i < total; ++i)
        input[i] = static_cast<T>(0.001 * static_cast<double>(i % 700) - 0.3);
    std::vector<std::vector<T>> out(2, std::vector<T>(total));
    for (int b = 0; b < blocks; ++b) {
        const size_t at = static_cast<size_t>(b) * blockSize;
        std::vector<T> left(input.begin() + at, input.begin() + at + blockSize);
        // The right channel is the left one negated, so swapped or duplicated channels appear as a
        // wrong sign.
        std::vector<T> right(left);
        for (T& v : right)
            v = -v;
        const T* in[2] = {left.data(), right.data()};
        // Each block writes at its own offset in the full-length output, so the result reads as
        // one continuous signal. The ramp itself begins anew with each call of runRamp.
        T* o[2] = {out[0].data() + at, out[1].data() + at};
        EXPECT_TRUE(plugin.process(blockSize, in, o)) << plugin.error();
    }
    if (inputOut) *inputOut = input;
    return out;
}

} // namespace

TEST(Vst3Host, ReadsFactoryAndClassCatalogue) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->factoryInfo().vendor, "Zek Test");
    EXPECT_EQ(module->factoryInfo().url, "https://example.invalid");
    EXPECT_EQ(module->factoryInfo().flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(module->factoryInfo().factoryLevel, 3);
    EXPECT_TRUE(module->libraryPath().ends_with("Zek Test Gain.vst3/Contents/x86_64-linux/Zek Test Gain.so"));

    // In factory order: the single-object gain, the split component, and the split component's
    // controller.
    ASSERT_EQ(module->classes().size(), 3u);
    const ClassInfo& c = module->classes()[0];
    // 32 hex digits and the terminator.
    char hex[33];
    c.cid.toString(hex);
    EXPECT_STREQ(hex, "5A656B546573744761696E0000000001");
    EXPECT_EQ(c.category, "Audio Module Class");
    EXPECT_EQ(c.name, "Zek Test Gain");
    // The plain PClassInfo that the bundle fills in has no subcategories, version or SDK version,
    // so these values show that the host read one of the wider class records.
    EXPECT_EQ(c.subCategories, "Fx|EQ");
    EXPECT_EQ(c.version, "1.0.0.1");
    EXPECT_EQ(c.sdkVersion, "VST 3.7.14");
    EXPECT_EQ(c.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(c.infoLevel, 3);
    EXPECT_EQ(module->classes()[2].category, "Component Controller Class");
    ASSERT_NE(module->firstAudioEffect(), nullptr);
    EXPECT_EQ(module->firstAudioEffect()->cid, kGainCid);
    EXPECT_EQ(module->findClass(kSplitCid)->name, "Zek Test Gain Split");
}

TEST(Vst3Host, SameBundleLoadsTwiceAndOutlivesEitherHandle) {
    auto first = loadGain();
    auto second = loadGain();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->factory(), second->factory()); // one factory, one reference per caller
    // The instance is created only after the first handle is gone, so dropping one handle must not
    // unload the library under the other.
    first.reset();
    auto plugin = createPlugin(second, kGainCid);
    ASSERT_TRUE(plugin);
    second.reset(); // the instance keeps its module loaded
    EXPECT_EQ(plugin->parameters().size(), 1u);
}

TEST(Vst3Host, InstanceBusesAndParametersForBothControllerForms) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "separate controller" : "single object");
        auto plugin = createPlugin(module, split ? kSplitCid : kGainCid);
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->separateController(), split);
        EXPECT_NE(plugin->controller(), nullptr);
        ASSERT_EQ(plugin->audioInputs().size(), 1u);
        ASSERT_EQ(plugin->audioOutputs().size(), 1u);
        EXPECT_EQ(plugin->audioInputs()[0].name, "Stereo In");
        EXPECT_EQ(plugin->audioOutputs()[0].name, "Stereo Out");
        EXPECT_EQ(plugin->mainInputChannels(), 2);
        EXPECT_EQ(plugin->audioOutputs()[0].arrangement, arrangement::kStereo);
        EXPECT_EQ(plugin->audioOutputs()[0].flags, BusInfo::kDefaultActive);
        EXPECT_EQ(plugin->eventInputCount(), 0);
        EXPECT_EQ(plugin->latencySamples(), 0u);

        // The separate controller also publishes the read-only Link parameter; the single object
        // has only Gain.
        ASSERT_EQ(plugin->parameters().size(), split ? 2u : 1u);
        const ParamDesc& gain = plugin->parameters()[0];
        EXPECT_EQ(gain.id, kGainId);
        EXPECT_EQ(gain.title, "Gain");
        EXPECT_EQ(gain.units, "dB");
        EXPECT_EQ(gain.defaultValue, 0.5);
        EXPECT_EQ(gain.flags, ParameterInfo::kCanAutomate);
        // 20 * log10(2 * 0.5) is 0 dB.
        EXPECT_EQ(plugin->parameterText(kGainId, 0.5), "0.00");
        // The split component announced its gain to the controller through a host-made message.
        if (split) {
            EXPECT_EQ(plugin->parameter(kLinkId), 1.0);
        }

        EXPECT_TRUE(plugin->setMainChannels(2, 2)) << plugin->error();
        // The plug-in accepts one stereo bus in each direction and nothing else, so mono is
        // refused.
        EXPECT_FALSE(plugin->setMainChannels(1, 1));
        EXPECT_EQ(plugin->mainInputChannels(), 2); // adapted back and re-read
    }
}

// T and sampleSize have to describe the same width, since the host refuses buffers of a type it
// was not set up for.
template <class T> void expectAutomationAtExactSample(int32 sampleSize) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    auto plugin = createPlugin(module, kGainCid);
    ASSERT_TRUE(plugin);
    constexpr int32 kBlock = 64;
    // Sample 37 is no block boundary and no multiple of a small power of two, so a host that moved
    // the change to a block start or a coarser grid would fail.
    constexpr int32 kOffset = 37;
    ASSERT_TRUE(plugin->setupProcessing(48000, kBlock, sampleSize)) << plugin->error();
    ASSERT_TRUE(plugin->start()) << plugin->error();

    // Block 0 at unity gain; block 1 carries a change to 0.25 (gain 0.5) at sample 37.
    std::vector<T> input;
    // This block runs before the change is queued, at the default value 0.5, which is a gain of 2
    // * 0.5 = 1.
    auto first = runRamp<T>(*plugin, kBlock, 1);
    // The point goes out with the next process call, so its offset counts from the start of the
    // first block of the following run.
    ASSERT_TRUE(plugin->setParameter(kGainId, 0.25, kOffset)) << plugin->error();
    auto rest = runRamp<T>(*plugin, kBlock, 2, &input);
    for (int32 i = 0; i < kBlock; ++i)
        ASSERT_EQ(first[0][i], static_cast<T>(0.001 * (i % 700) - 0.3)) << i;
    // Of these 128 samples, 0 to 36 keep unity gain and 37 to 127 are halved: the value stays in
    // force in the second block, which carries no point of its own.
    for (size_t i = 0; i < input.size(); ++i) {
        const size_t block = i / kBlock, inBlock = i % kBlock;
        const T expected = (block == 0 && inBlock < kOffset) ? input[i] : static_cast<T>(input[i] * 0.5);
        // Exact comparison works because the factors involved, 2, 0.5 and 0.25, are powers of two:
        // scaling by them loses no bits, even when the result is rounded back to float.
        ASSERT_EQ(rest[0][i], expected) << "sample " << i;
        ASSERT_EQ(rest[1][i], -expected) << "sample " << i;
    }
    EXPECT_EQ(plugin->parameter(kGainId), 0.25);
    EXPECT_TRUE(plugin->stop());
}

TEST(Vst3Host, AutomationLandsOnItsSampleIn32Bit) {
    expectAutomationAtExactSample<float>(kSample32);
}

TEST(Vst3Host, AutomationLandsOnItsSampleIn64Bit) {
    expectAutomationAtExactSample<double>(kSample64);
}

TEST(Vst3Host, ProcessRejectsMisuse) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    auto plugin = createPlugin(module, kGainCid);
    ASSERT_TRUE(plugin);
    float buf[2][8] = {};
    const float* in[2] = {buf[0], buf[1]};
    // Input and output are the same buffers, so the successful call at the end also covers
    // processing in place.
    float* out[2] = {buf[0], buf[1]};
    EXPECT_FALSE(plugin->process(8, in, out));
    EXPECT_FALSE(plugin->start()); // no setupProcessing yet
    ASSERT_TRUE(plugin->setupProcessing(44100, 8, kSample32));
    ASSERT_TRUE(plugin->start());
    EXPECT_FALSE(plugin->setupProcessing(44100, 8, kSample32)); // while active
    // The buffers hold 8 samples, so the refusal has to come before any sample is touched.
    EXPECT_FALSE(plugin->process(9, in, out));                  // longer than the maximum block
    // Null channel pointers are enough here, because the call is to be refused for its sample
    // width before they are used.
    const double* in64[2] = {nullptr, nullptr};
    double* out64[2] = {nullptr, nullptr};
    EXPECT_FALSE(plugin->process(8, in64, out64)); // set up for 32 bit
    // No parameter has the id 99, and 1.5 lies outside the normalised range of 0 to 1. The valid
    // call after these shows that the refusals left the running instance usable.
    EXPECT_FALSE(plugin->setParameter(99, 0.5));
    EXPECT_FALSE(plugin->setParameter(kGainId, 1.5));
    EXPECT_TRUE(plugin->process(8, in, out)) << plugin->error();
}

TEST(Vst3Host, FlushAndControllerEditsReachTheProcessor) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    auto plugin = createPlugin(module, kGainCid);
    ASSERT_TRUE(plugin);
    ASSERT_TRUE(plugin->setupProcessing(48000, 16, kSample64));
    ASSERT_TRUE(plugin->start());
    // 0.125 gives a gain of 0.25. The flush delivers it to the processor without audio, and the
    // next block has to run at that gain; its sample 3 goes in as -0.297 and comes out as
    // -0.07425.
    ASSERT_TRUE(plugin->setParameter(kGainId, 0.125));
    ASSERT_TRUE(plugin->flushParameters()) << plugin->error();
    std::vector<double> input;
    auto out = runRamp<double>(*plugin, 16, 1, &input);
    EXPECT_EQ(out[0][3], input[3] * 0.25);

    // An edit the controller reports through the handler is forwarded like automation.
    plugin->handler().performEdit(kGainId, 1.0);
    out = runRamp<double>(*plugin, 16, 1, &input);
    EXPECT_EQ(out[0][3], input[3] * 2.0);
}

TEST(Vst3Host, StateRoundTripsIntoSecondInstance) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    for (const Fuid& cid : {kGainCid, kSplitCid}) {
        auto a = createPlugin(module, cid);
        auto b = createPlugin(module, cid);
        ASSERT_TRUE(a && b);
        for (Vst3Plugin* p : {a.get(), b.get()}) {
            ASSERT_TRUE(p->setupProcessing(48000, 32, kSample32));
            ASSERT_TRUE(p->start());
        }
        ASSERT_TRUE(a->setParameter(kGainId, 0.3));
        // The plug-in's getState writes the value its processor last received, not the
        // controller's, so a block runs first to carry 0.3 to the processor.
        runRamp<float>(*a, 32, 1);

        std::vector<std::uint8_t> state, controllerState;
        ASSERT_TRUE(a->getState(state, &controllerState)) << a->error();
        // The state is one raw double. It passes through no float on the way, which is why 0.3 can
        // be compared exactly below.
        ASSERT_EQ(state.size(), 8u);
        double stored = 0;
        std::memcpy(&stored, state.data(), 8);
        EXPECT_EQ(stored, 0.3);

        ASSERT_TRUE(b->setState(state, &controllerState)) << b->error();
        EXPECT_EQ(b->parameter(kGainId), 0.3); // the controller mirrors the processor state
        // Equal output from the same ramp shows that the processor of b took the gain too, not
        // only its controller.
        EXPECT_EQ(runRamp<float>(*a, 32, 3), runRamp<float>(*b, 32, 3));

        // A truncated state is refused and changes nothing.
        state.resize(5);
        EXPECT_FALSE(b->setState(state));
        EXPECT_EQ(b->parameter(kGainId), 0.3);
    }
}

TEST(Vst3Host, MeasuresGainWithSinesAndSweep) {
    auto module = loadGain();
    ASSERT_TRUE(module);
    auto plugin = createPlugin(module, kGainCid);
    ASSERT_TRUE(plugin);
    // There is no setupProcessing or start here; measureGain takes the instance as created. The
    // same instance then serves all four combinations of signal and sample size, so the parameter
    // value has to survive each run.
    ASSERT_TRUE(plugin->setParameter(kGainId, 0.25)); // x0.5
    for (auto signal : {GainMeasureOptions::Sines, GainMeasureOptions::Sweep}) {
        for (int32 size : {kSample32, kSample64}) {
            GainMeasureOptions options;
            options.signal = signal;
            options.sampleSize = size;
            options.seconds = 0.2;
            options.blockSize = 300;
            std::vector<GainPoint> points;
            std::string error;
            // The sweep measures up to half the rate, as the sines do.
            ASSERT_TRUE(measureGain(*plugin, {100.0, 1000.0, 15000.0, 23900.0}, options, points, error))
                << error;
            ASSERT_EQ(points.size(), 4u);
            // A gain of 0.5 is 20 * log10(0.5) = -6.0206 dB, the same at every frequency, with one
            // result for each output channel.
            for (const GainPoint& p : points) {
                ASSERT_EQ(p.gainDb.size(), 2u);
                EXPECT_NEAR(p.gainDb[0], -6.0206, 1e-3) << p.frequency;
                EXPECT_NEAR(p.gainDb[1], -6.0206, 1e-3) << p.frequency;
            }
        }
    }
    std::vector<GainPoint> points;
    std::string error;
    // 30000 Hz is beyond the range the measurement accepts, unlike the 23900 Hz above, and the
    // error text has to say so.
    EXPECT_FALSE(measureGain(*plugin, {30000.0}, GainMeasureOptions{}, points, error));
    EXPECT_NE(error.find("outside"), std::string::npos);
}

TEST(Vst3Host, ReportsBrokenBundles) {
    const zek::test::TempFolder folder;
    const std::filesystem::path dir = folder.path();
    std::filesystem::create_directories(dir / "Empty.vst3" / "Contents" / "x86_64-linux");
    std::filesystem::create_directories(dir / "Junk.vst3" / "Contents" / "x86_64-linux");
    {
        // The file carries the bundle's own name, as in the real bundle, so the search for a
        // module finds it and the failure comes from loading its contents.
        FILE* f = std::fopen((dir / "Junk.vst3/Contents/x86_64-linux/Junk.so").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("junk", f);
        // Closing writes out the buffered text, so the file has its contents before the bundle is
        // loaded.
        std::fclose(f);
    }

    struct Case {
        std::string bundle;
        const char* message;
    };
    // The cases fail at successive stages: no bundle folder, a folder without a library, a file
    // that is no library, and a library without the entry function. Only part of each message is
    // compared, which leaves room for paths and loader text around it.
    const Case cases[] = {
        {(dir / "Missing.vst3").string(), "no such bundle"},
        {(dir / "Empty.vst3").string(), "bundle has no module for this machine"},
        {(dir / "Junk.vst3").string(), "cannot load"},
        {ZEK_TEST_NOENTRY_BUNDLE, "module does not export ModuleEntry"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Vst3Module::load(c.bundle, error)) << c.bundle;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    auto module = loadGain();
    ASSERT_TRUE(module);
    std::string error;
    // No class of the factory has this id, so createInstance yields no object.
    EXPECT_FALSE(Vst3Plugin::create(module, Fuid{1, 2, 3, 4}, error));
    EXPECT_NE(error.find("cannot create component"), std::string::npos) << error;
}

TEST(Vst3HostObjects, MemoryStreamSharesOnePosition) {
    auto s = VstPtr<MemoryStream>::adopt(new MemoryStream);
    const char data[] = "abcdef";
    int32 done = 0;
    // Six bytes leave out the string's terminator and put the position at 6. Reads and writes
    // share that position, hence the seek before reading.
    ASSERT_EQ(s->write(data, 6, &done), kResultOk);
    EXPECT_EQ(done, 6);
    int64 pos = -1;
    EXPECT_EQ(s->seek(2, kIBSeekSet, &pos), kResultOk);
    EXPECT_EQ(pos, 2);
    char got[8] = {};
    // Eight bytes are asked for at position 2 of 6, so four arrive. The zeroed buffer supplies the
    // terminator for the string comparison.
    EXPECT_EQ(s->read(got, 8, &done), kResultOk); // short read: only what is left
    EXPECT_EQ(done, 4);
    EXPECT_STREQ(got, "cdef");
    // At the end a read still succeeds but delivers nothing, and the count pointer may be null.
    EXPECT_EQ(s->read(got, 1, nullptr), kResultOk);
    EXPECT_EQ(s->seek(-1, kIBSeekEnd, &pos), kResultOk);
    EXPECT_EQ(pos, 5);
    // The seek to one before the end left the position at 5, so this overwrites the "f" and moves
    // the position back to 6.
    EXPECT_EQ(s->write("Z", 1, nullptr), kResultOk);
    // 6 - 10 would be negative. The calls refused here must leave the contents alone, as the
    // comparison below checks.
    EXPECT_EQ(s->seek(-10, kIBSeekCur, &pos), kInvalidArgument);
    EXPECT_EQ(s->seek(0, 7, &pos), kInvalidArgument);
    EXPECT_EQ(s->read(got, -1, &done), kInvalidArgument);
    EXPECT_EQ(std::string(s->bytes().begin(), s->bytes().end()), "abcdeZ");
    // The position is 6, not 0, so adding the maximum size goes past the limit.
    EXPECT_EQ(s->seek(MemoryStream::kMaxSize, kIBSeekCur, nullptr), kInvalidArgument);
}

TEST(Vst3HostObjects, ParameterQueuesStayOrderedAndBounded) {
    // Room for two parameters with three points each.
    auto changes = VstPtr<ParameterChanges>::adopt(new ParameterChanges(2, 3));
    ASSERT_TRUE(changes->addChange(5, 10, 0.1));
    ASSERT_TRUE(changes->addChange(5, 2, 0.2));
    ASSERT_TRUE(changes->addChange(5, 10, 0.3)); // same offset replaces
    ASSERT_TRUE(changes->addChange(5, 20, 0.4));
    EXPECT_FALSE(changes->addChange(5, 30, 0.5)); // queue full
    ASSERT_TRUE(changes->addChange(6, 0, 1.0));
    EXPECT_FALSE(changes->addChange(8, 0, 1.0)); // no third queue
    ASSERT_EQ(changes->getParameterCount(), 2);
    IParamValueQueue* q = changes->getParameterData(0);
    ASSERT_EQ(q->getPointCount(), 3);
    // Points added at 10, 2, 10 and 20 end up sorted by offset. The second one at 10 replaced 0.1
    // with 0.3 and took no new slot, which left room for the one at 20.
    const std::pair<int32, double> expected[] = {{2, 0.2}, {10, 0.3}, {20, 0.4}};
    for (int32 i = 0; i < 3; ++i) {
        int32 offset = -1;
        double value = -1;
        ASSERT_EQ(q->getPoint(i, offset, value), kResultOk);
        EXPECT_EQ(offset, expected[i].first);
        EXPECT_EQ(value, expected[i].second);
    }
    int32 offset = 0;
    double value = 0;
    // Three points have the indexes 0 to 2, so 3 is the first index past the end; the same goes
    // for queue 2 of two below.
    EXPECT_EQ(q->getPoint(3, offset, value), kInvalidArgument);
    EXPECT_EQ(changes->getParameterData(2), nullptr);
    changes->clear();
    EXPECT_EQ(changes->getParameterCount(), 0);
}

TEST(Vst3HostObjects, ParameterQueueOutlivesItsList) {
    // The queues share their list's block of points; one a plug-in still holds keeps it.
    auto changes = VstPtr<ParameterChanges>::adopt(new ParameterChanges(3, 4));
    ASSERT_TRUE(changes->addChange(7, 1, 0.5));
    ASSERT_TRUE(changes->addChange(9, 2, 0.25));
    // Queues are numbered in the order their parameters were first added, so index 1 is parameter
    // 9.
    IParamValueQueue* held = changes->getParameterData(1);
    // The list hands out the pointer without a reference for the caller. The test takes its own,
    // as a plug-in keeping the queue would have to, and gives it back at the end.
    held->addRef();
    changes.reset();
    int32 index = -1;
    // The queue holds one of its four points and must stay writable without the list. Offset 3
    // sorts after 2, so the new point gets index 1.
    EXPECT_EQ(held->addPoint(3, 0.75, index), kResultOk);
    int32 offset = 0;
    double value = 0;
    ASSERT_EQ(held->getPoint(0, offset, value), kResultOk);
    EXPECT_EQ(offset, 2);
    EXPECT_EQ(value, 0.25);
    ASSERT_EQ(held->getPoint(1, offset, value), kResultOk);
    EXPECT_EQ(value, 0.75);
    held->release();
}

} // namespace vst3_host_test
