/*
 * Drives a plug-in wrapper the way a host would and checks what it does to audio, parameters,
 * saved state and editors. The fixture declares a small processing graph and a project object in a
 * resource tree, and wrappers are built from these by init() and then postInit(). TestWrapper
 * records the calls meant for the host, and TestInterfaceBase records those meant for editors.
 * Host feeds a continuous signal block by block and keeps the output. Tests that change project
 * attributes or stored settings do so before creating the wrapper that is to read them.
 */
#include "CAudioWrapper.h"
#include "CWorkerThreadPool.h"
#include "ZekTestEnv.h"
#include "ZekTestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "Audio/AudioParamTestSupport.h"
#include "Audio/Processes/ModTestSupport.h"
#include "AudioModuleNames.h"
#include "AudioProcessNames.h"
#include "ZekFloatMode.h"
#include "CAppData.h"
#include "CApplication.h"
#include "CAudioEnv.h"
#include "CAudioParam.h"
#include "CAudioParamCollector.h"
#include "CAudioParamUndo.h"
#include "CAudioVizCollector.h"
#include "CMemoryReader.h"
#include "CNotifyServer.h"
#include "CResourceReader.h"
#include "CWriteSeqBuffer.h"
#include "Filters/CAudioFilterGenArray.h"
#include "Processes/CModOutput.h"
#include "ZekTestThreads.h"

namespace zek::test::audio_wrapper_test {
namespace {

// SetUp registers the creator of TestInterfaceBase under this tag.
constexpr char TagWrapperUndo[] = "test:wrapper-undo";
constexpr double Rate = 48000.0;
// Must agree with the default of the "points" parameter in declareGraph(), since several tests
// compute the expected gain from it: 10^(6/20) is about 1.995.
constexpr double BandGainDb = 6.0;

// The host binding's side, recording what reaches it.
class TestWrapper : public CAudioWrapper {
public:
    void updateProgramDisplay() override { ++programDisplays; }
    void performBeginParamEdit(int index) override { begins.push_back(index); }
    void performEndParamEdit(int index) override { ends.push_back(index); }
    void setAutomationValue(int, double) override {}
    // (event offset, sample position at which it was applied)
    void handleExtEventAutomation(CExtEvent const& e) override {
        // Keeping both numbers lets a test tell when an event was due from when it took effect. An
        // event sent with offset -5, for example, is recorded as (-5, 0).
        applied.emplace_back(e.offset, samplePosition_);
        values.push_back(e.value);
    }
    void reportStateChange() override { ++stateChanges; }

    int programDisplays = 0;
    int stateChanges = 0;
    std::vector<int> begins, ends;
    std::vector<std::pair<int, int>> applied;
    std::vector<double> values;
};

// The instance's interface base as the wrapper sees it: the undo history the registry
// needs, recording what the wrapper announces to the editors.
class TestInterfaceBase : public CAudioParamUndo, public CAudioInterfaceNotifier {
public:
    static CObject* create() { return new TestInterfaceBase; }
    // The pointer is kept without ownership. updateIOChannelCounts() and updateSampleRate() read
    // through it, so it has to be set before either is called.
    void setDataProvider(CAudioInterfaceDataProvider* p) override { provider = p; }
    void clearClient() override { notes.push_back("clear"); }
    void startViz(int id) override { notes.push_back("start " + std::to_string(id)); }
    void stopViz(int id) override { notes.push_back("stop " + std::to_string(id)); }
    // Asks the provider at the moment of the call, so the note shows what an editor would read
    // then, and not a value passed along.
    void updateIOChannelCounts(int id) override {
        notes.push_back("io " + std::to_string(id) + " " + std::to_string(provider->getInputChannelCount()) +
                        "/" + std::to_string(provider->getOutputChannelCount()));
    }
    void updateSampleRate(int id) override {
        notes.push_back("rate " + std::to_string(id) + " " + std::to_string(int(provider->getSampleRate())));
    }
    CParamInterfaceBaseConnector* getBaseConnector() const override { return nullptr; }

    CAudioInterfaceDataProvider* provider = nullptr;
    std::vector<std::string> notes;
};

// Gives the lengths into which the latest performProcess() call was cut, in order.
std::vector<int> subBlocks(CAudioWrapper const& w) {
    std::vector<int> out;
    for (int i = 0; i < w.getLastSubBlockCount(); ++i)
        out.push_back(w.getLastSubBlock(i));
    return out;
}

// Reads group 0 alone. The fallback of -1 makes an element without a value stand out in a
// comparison.
std::vector<double> values(CAudioParam& p) {
    std::vector<double> out;
    for (int e = 0; e < p.getStorage().getElementCount(0); ++e)
        out.push_back(p.getStorage().getElementValue(0, e, -1.0));
    return out;
}

// String elements are fetched through a sync object on the parameter, which is held for the whole
// loop.
std::vector<std::string> strings(CAudioParam& p) {
    CAudioParamSync sync(&p, nullptr);
    std::vector<std::string> out;
    for (int e = 0; e < p.getStorage().getElementCount(0); ++e)
        out.push_back(p.getStringElement(0, e, sync).getCStr());
    return out;
}

CStructArray<CString, 32> labels(std::vector<char const*> const& texts) {
    CStructArray<CString, 32> out;
    for (char const* t : texts)
        out.add(CString(t));
    return out;
}

// An instance's declarations, reduced to what the wrapper needs: a main process of
// input node and spline FIR equaliser, the output process, the host and io parameters,
// and a project object; the instance template comes from WrapperShared.xml.
class AudioWrapperTest : public AudioParamTest {
protected:
    // Order matters here. The classes are registered before any object is declared with their
    // tags, and the settings store and application are in place before a wrapper is made. The
    // graph comes last because it hangs below the audio object filled from the shared XML.
    void SetUp() override {
        AudioParamTest::SetUp();
        ASSERT_EQ(registerAudioParamCollectorClasses(), 0);
        ASSERT_EQ(registerAudioParamFilterClasses(), 0);
        ASSERT_EQ(registerAudioParamRegistryClasses(), 0);
        ASSERT_EQ(registerAudioProcessClasses(), 0);
        ASSERT_EQ(registerAudioModuleClasses(), 0);
        ASSERT_EQ(registerAudioVizCollectorClass(), 0);
        // The creator table outlives a single test, so the tag is registered by the first test
        // that gets here and found by the following ones. The handlers are static because their
        // address is handed to the registration.
        if (!CObject::Creators.findNode(CString(TagWrapperUndo))) {
            static CObjectHandlers handlers;
            CObject::registerHandlers(handlers);
            ASSERT_EQ(CObject::registerCreator(TagWrapperUndo, &TestInterfaceBase::create, &handlers), 0);
        }
        prefs.emplace();
        store = std::make_unique<CAppDataLocal>("ZekTest", "Wrapper", "Settings");
        // Three static pointers share one store owned by the fixture. TearDown clears them before
        // the store goes.
        CAudioParamRegistry::LocalStore = store.get();
        CAudioWrapper::LocalStore = store.get();
        CAudioWrapper::GroupStore = store.get();

        previousApp = Application;
        Application = &app;
        enterTestResources();
        ASSERT_EQ(shared()->loadXMLData("WrapperShared.xml", false), 0);
        ASSERT_EQ(audio->setAttribute("plugin-tag", CString("plugin"), true), 0);
        declare(audio, names::TagAudioParam, "param-enable-viz",
                {{"element-size", "1"},
                 {"converter", "shared::audio.paramcvt.enum-enable"},
                 {"min-values", "0"},
                 {"max-values", "1"},
                 {"def-values", "0"}});
        // The baseline identity, which tests alter one attribute at a time. The empty tail yields
        // a tail length of 0, and the real-time oversampling setting of 1 yields mode 0.
        ASSERT_EQ(errorMessage(tryMake(shared(), "core:object", "project",
                                       {{"app-name", "Zek EQ"},
                                        {"app-vendor", "Zek"},
                                        {"app-version", "1.2.3"},
                                        {"plugin-code", "ZkEq"},
                                        {"plugin-intchannel-count", "8"},
                                        {"plugin-group-count", "8"},
                                        {"plugin-tail", ""},
                                        {"auto-oversampling-rtmode", "1"},
                                        {"use-routing", "true"},
                                        {"use-mid-side", "true"}},
                                       project)),
                  "");
        declareGraph();
    }
    // Wrappers go first, while the application, the stores and the object tree they were built on
    // still exist. The store itself is released after the static pointers to it are cleared and
    // the base fixture is torn down.
    void TearDown() override {
        wrappers.clear();
        Application = previousApp;
        CAudioParamRegistry::LocalStore = nullptr;
        CAudioWrapper::LocalStore = nullptr;
        CAudioWrapper::GroupStore = nullptr;
        AudioParamTest::TearDown();
        store.reset();
        prefs.reset();
    }

    // Reports a failed declaration together with the object's name and then returns null, so a
    // caller that uses the result depends on the declaration having worked.
    template <class T = CObject> T* declare(CObject* parent, char const* tag, char const* name, Attrs attrs) {
        T* out = nullptr;
        EXPECT_EQ(errorMessage(tryMake(parent, tag, name, attrs, out)), "") << name;
        return out;
    }
    // The bounds are single values, but the default may be a comma-separated list, which sets up
    // several elements: "640,400" gives the window size its width and height.
    void param(CObject* parent, char const* name, char const* lo, char const* hi, char const* def,
               bool storable = false) {
        declare(parent, names::TagAudioParam, name,
                {{"element-size", "1"},
                 {"converter", "shared::audio.paramcvt.real"},
                 {"min-values", lo},
                 {"max-values", hi},
                 {"def-values", def},
                 {"is-storable", storable ? "true" : "false"},
                 {"is-single-group", "true"}});
    }
    void textParam(CObject* parent, char const* name, char const* def) {
        declare(parent, names::TagAudioParam, name,
                {{"element-size", "1"},
                 {"data-type", "string"},
                 {"converter", "shared::audio.paramcvt.text"},
                 {"def-values", def},
                 {"is-storable", "true"},
                 {"is-single-group", "true"}});
    }

    // Objects refer to one another by path, so the order is bottom up: the spline generator, the
    // array whose item names it, and then the equaliser that names the array. initChilds() runs on
    // an object once its children are declared, on the equaliser before the main process.
    void declareGraph() {
        CObject* flt = make(audio, "flt");
        declare(flt, names::TagFltGenFIRSpline, "firspline", {});
        CObject* arrays = make(audio, "fltarray");
        auto* array = declare<CAudioFilterGenArray>(arrays, names::TagFltGenArray, "firspline", {});
        declare(array, names::TagFltGenArrayItem, "item0",
                {{"fltgen", "shared::audio.flt.firspline"}, {"index", "0"}});
        ASSERT_EQ(array->initChilds(), 0);

        auto* main = declare<CAudioProcessDefBase>(audio, names::TagProcessDef, "modMain",
                                                   {{"is-auto-links", "true"}});
        param(main, "host-oversampling-mode", "0", "3", "0");
        param(main, "host-offline", "0", "1", "0");
        param(main, "host-latency-change", "0", "1", "0");
        param(main, "bypass-enable", "0", "1", "0");
        param(main, "main-window-size", "10", "8192", "640,400");
        textParam(main, "preset-name", "Default");
        CObject* io = make(main, "io-params");
        textParam(io, "in-channel-names", "In 1,In 2,In 3,In 4,In 5,In 6,In 7,In 8");
        textParam(io, "group-names", "1,2,3,4,5,6,7,8");
        // Routing values number host channels from 1 and use 0 for a channel that is not routed.
        // Grouping values number groups from 0, so the default "0,0,1,1,2,2,3,3" pairs the eight
        // channels into four groups.
        param(io, "in-routing", "0", "16", "1,2,0,0,0,0,0,0", true);
        param(io, "out-routing", "0", "16", "1,2,0,0,0,0,0,0", true);
        param(io, "grouping", "0", "7", "0,0,1,1,2,2,3,3", true);
        param(io, "ms-pairs", "0", "4", "0,0,0,0,0,0,0,0", true);
        param(io, "sidechain", "0", "15", "0,1,2,3,4,5,6,7", true);
        param(io, "sidechain-mute", "0", "1", "0,0,0,0,0,0,0,0", true);

        declare(main, names::TagModNode, "modInputNode", {{"bypass-state-id", "-1"}});
        auto* eq = declare<CAudioProcessDefBase>(main, names::TagModFilterFIR, "modFilterFIRSpline",
                                                 {{"xfade-length", "0.025"},
                                                  {"is-smooth-update", "true"},
                                                  {"is-zero-latency", "false"},
                                                  {"gen-array", "shared::audio.fltarray.firspline"}});
        char const* allocs[] = {"count",    "index",    "latency",   "fixsr",  "length",     "min-phase",
                                "min-freq", "max-freq", "precision", "points", "point-count"};
        // The position in the list becomes the "index" attribute, so reordering the names would
        // hand the process its values in the wrong places. Entry 9, "points", is the one that
        // passes all its elements.
        for (int i = 0; i < 11; ++i) {
            const std::string index = std::to_string(i);
            declare(eq, "audio:param-alloc", ("alloc" + index).c_str(),
                    {{"param-name", allocs[i]},
                     {"index", index.c_str()},
                     {"use-all-elements", i == 9 ? "true" : "false"}});
        }
        param(eq, "latency", "0", "14", "7");
        param(eq, "fixsr", "0", "1", "0");
        declare(eq, names::TagAudioParam, "length",
                {{"element-size", "1"},
                 {"converter", "shared::audio.paramcvt.time"},
                 {"min-values", "0.1"},
                 {"max-values", "500"},
                 {"def-values", "12"}});
        param(eq, "min-phase", "0", "1", "0");
        param(eq, "min-freq", "1", "48000", "20");
        param(eq, "max-freq", "1", "48000", "20000");
        param(eq, "precision", "8", "1024", "64");
        // Bounds and defaults are written in decibels while the storage holds linear gains, so the
        // default of 6 reads back as about 1.995. Sixteen equal points make the designed response
        // flat.
        declare(eq, names::TagAudioParam, "points",
                {{"element-size", "1"},
                 {"is-storable", "true"},
                 {"converter", "shared::audio.paramcvt.gain"},
                 {"min-values", "-12"},
                 {"max-values", "12"},
                 {"def-values", "6,6,6,6,6,6,6,6,6,6,6,6,6,6,6,6"}});
        param(eq, "point-count", "1", "64", "16", true);
        // The equaliser's allocation entries name parameters that are declared after them, so this
        // call has to wait until both exist.
        ASSERT_EQ(eq->initChilds(), 0);
        ASSERT_EQ(main->initChilds(), 0);
        declare(audio, names::TagModOutput, "modOutput", {{"bypass-state-id", "-1"}});
    }

    // A wrapper after init (and postInit unless told otherwise); null on failure.
    TestWrapper* makeWrapper(bool post = true) {
        // The fixture keeps ownership, and the returned pointer stays usable until TearDown. One
        // test may therefore hold several live wrappers.
        wrappers.push_back(std::make_unique<TestWrapper>());
        TestWrapper* w = wrappers.back().get();
        EXPECT_EQ(errorMessage(w->init()), "");
        if (post) {
            EXPECT_EQ(w->postInit(), 0);
        }
        return w;
    }
    // The message of a failing init with one project attribute changed.
    std::string initMessage(char const* attr, char const* value) {
        // The old value is put back afterwards because the project object is shared by the test's
        // later wrappers. This lets a table of cases run through the function without one
        // affecting the next.
        CString old = project->getStringAttribute(attr);
        EXPECT_EQ(project->setAttribute(attr, CString(value), true), 0);
        auto w = std::make_unique<TestWrapper>();
        std::string message = errorMessage(w->init());
        EXPECT_EQ(project->setAttribute(attr, old, true), 0);
        return message;
    }

    // Stereo 64-bit host at 48 kHz, processing started.
    static void startStereo(CAudioWrapper& w) {
        // Rate and formats come before the start, so that the graph is configured for them when
        // processing begins. The first flag of a format selects 64-bit samples and the second
        // interleaved ones.
        w.updateSampleRate(Rate);
        w.setInputFormat(2, true, false, 0, false, false);
        w.setOutputFormat(2, true, false);
        w.startProcessing();
    }

    // A host of two 64-bit channels fed a signal and recording the output.
    struct Host {
        std::vector<double> in[2], out[2];
        // Runs on across calls, so the signal has no jump at a block border and an index into the
        // recording is also an index into the signal.
        long time = 0;
        std::vector<double> recorded[2];

        // The second channel has twice the frequency of the first, about 474 against 237 Hz at 48
        // kHz, so exchanged channels cannot pass for correct output.
        static double signal(int c, long t) { return 0.5 * std::sin(0.031 * double(t) * (c + 1)); }
        void run(CAudioWrapper& w, int n) {
            void* ins[2];
            void* outs[2];
            for (int c = 0; c < 2; ++c) {
                in[c].resize(n);
                // The value lies outside the range of the signal, so samples that processing
                // leaves unwritten show up in the recording.
                out[c].assign(n, -7.0);
                for (int s = 0; s < n; ++s)
                    in[c][s] = signal(c, time + s);
                ins[c] = in[c].data();
                outs[c] = out[c].data();
            }
            w.performProcess(ins, outs, n);
            for (int c = 0; c < 2; ++c)
                recorded[c].insert(recorded[c].end(), out[c].begin(), out[c].end());
            time += n;
        }
    };

    CAudioParam& io(TestWrapper* w, char const* name) {
        return w->getParamCollector()->getParam(CString("plugin.modMain.io-params.") + CString(name));
    }
    void drainInto(TestWrapper* w) {
        CAudioParamCollector::EventHolder taken;
        w->getParamCollector()->takeEvents(taken);
        CAudioParamCollector::distributeEvents(taken);
    }

    // Only its existence matters to the wrapper; the tables are this fixture's own.
    CApplication app;
    CApplication* previousApp = nullptr;
    std::optional<ScopedPreferences> prefs;
    std::unique_ptr<CAppDataLocal> store;
    CObject* project = nullptr;
    std::vector<std::unique_ptr<TestWrapper>> wrappers;
};

TEST_F(AudioWrapperTest, InitAndPostInitBuildTheInstance) {
    TestWrapper* w = makeWrapper();
    ASSERT_TRUE(w->isInitialized());
    // The four characters are packed with the first in the highest byte: Z is 5A, k is 6B, E is 45
    // and q is 71.
    EXPECT_EQ(w->getPluginCode(), 0x5A6B4571u); // "ZkEq"
    EXPECT_EQ(w->getVersionMajor(), 1);
    EXPECT_EQ(w->getVersionMinor(), 2);
    EXPECT_EQ(w->getVersionPatch(), 3);
    EXPECT_EQ(w->getTailLength(), 0.0);
    EXPECT_EQ(w->getInternalChannelCount(), 8);
    EXPECT_EQ(w->getGroupCount(), 8);
    // Until a host sets formats and a rate, the wrapper stands at one channel each way and 44100
    // Hz.
    EXPECT_EQ(w->getInputChannelCount(), 1);
    EXPECT_EQ(w->getOutputChannelCount(), 1);
    EXPECT_EQ(w->getSidechainChannelCount(), 0);
    EXPECT_EQ(w->getSampleRate(), 44100.0);
    ASSERT_NE(w->getOutputModule(), nullptr);
    ASSERT_NE(w->getMainProcess(), nullptr);
    EXPECT_EQ(str(w->getMainProcess()->getProcessName()), "plugin.modMain");
    EXPECT_EQ(w->getRootObject()->findObject("plugin"), w->getPluginObject());
    // postInit ran the graph once each way and left processing stopped.
    EXPECT_FALSE(w->getAudioEnv()->processingActive);
    // The time has moved although no host block was processed, which shows that the graph did run.
    EXPECT_GT(w->getAudioEnv()->timePosition, 0.0);
    EXPECT_EQ(w->getOversamplingMode(), 0); // real-time setting 1
}

// Every instance that goes ends the idle pooled worker threads, while others live on.
TEST_F(AudioWrapperTest, EachInstanceThatGoesEndsTheIdleWorkerThreads) {
    // The work ends at once, so after wait() the thread has nothing to do and can be kept for
    // reuse.
    struct Idle : CWorkerThread {
        long performWork() override { return 0; }
    };
    // The pointer is read under the lock but merely compared with null afterwards. It must not be
    // followed, because the thread may have gone once the lock is released.
    auto idleThread = [] {
        CSyncKeeper keeper(CWorkerThreadPool::PersistentThreadsSync);
        return CWorkerThreadPool::PersistentThreads.get();
    };
    // Neither wrapper is initialised, so what is observed comes from destruction alone.
    auto first = std::make_unique<TestWrapper>();
    auto second = std::make_unique<TestWrapper>();
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.add(new Idle), 0);
        pool.start();
        ASSERT_EQ(pool.wait(), 0);
    }
    ASSERT_NE(idleThread(), nullptr);
    first.reset();
    EXPECT_EQ(idleThread(), nullptr);
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.add(new Idle), 0);
        pool.start();
        ASSERT_EQ(pool.wait(), 0);
    }
    EXPECT_NE(idleThread(), nullptr);
    second.reset();
    EXPECT_EQ(idleThread(), nullptr);
}

TEST_F(AudioWrapperTest, InitChecksTheProjectIdentity) {
    struct Row {
        char const* attr;
        char const* value;
        char const* message; // "" passes
    };
    // Both ends of each count's range appear with their nearest outside neighbours: 1 to 16
    // channels and 1 to 8 groups. A code needs exactly four characters. A version needs two or
    // three numbers; an empty part between dots is passed over, so "1..2" is accepted.
    const Row rows[] = {
        {"plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "17", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "1", ""},
        {"plugin-intchannel-count", "16", ""},
        {"plugin-group-count", "0", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "1", ""},
        {"plugin-group-count", "8", ""},
        {"app-name", "", "Plug-in name is empty."},
        {"app-vendor", "", "Vendor name is empty."},
        {"plugin-code", "Zek", "Invalid plug-in code in string 'Zek'."},
        {"plugin-code", "ZekEQ", "Invalid plug-in code in string 'ZekEQ'."},
        {"app-version", "1", "Invalid version specification in string '1'."},
        {"app-version", "1.2.3.4", "Invalid version specification in string '1.2.3.4'."},
        {"app-version", "1.x", "Invalid version specification in string '1.x'."},
        {"app-version", "1.-2", "Invalid version specification in string '1.-2'."},
        {"app-version", "1..2", ""},
    };
    for (Row const& r : rows)
        EXPECT_EQ(initMessage(r.attr, r.value), r.message) << r.attr << "=" << r.value;
}

// A host retrying a failed initialisation gets one tree, not a second one beside a
// leaked first.
TEST_F(AudioWrapperTest, RetriedInitReleasesTheFirstTree) {
    // Uses the number of registered notify servers as a measure of live object trees, read under
    // the lock that guards the table.
    auto trees = [] {
        CSyncKeeper keep(CNotifyServer::IdSync);
        return CNotifyServer::NotifyServers.getCount();
    };
    // Trees of the fixture may be registered already, so the checks below compare with this count
    // and not with zero.
    const int before = trees();
    {
        TestWrapper w;
        ASSERT_EQ(project->setAttribute("plugin-group-count", CString("9"), true), 0);
        EXPECT_NE(errorMessage(w.init()), "");
        // The failed attempt still holds its tree. The next init() has to replace it, which is why
        // the count stays at one above the start.
        EXPECT_EQ(trees(), before + 1);
        ASSERT_EQ(project->setAttribute("plugin-group-count", CString("8"), true), 0);
        ASSERT_EQ(errorMessage(w.init()), "");
        EXPECT_EQ(trees(), before + 1);
        ASSERT_EQ(w.postInit(), 0);
        EXPECT_EQ(w.getGroupCount(), 8);
    }
    EXPECT_EQ(trees(), before);
}

TEST_F(AudioWrapperTest, VersionAndTailParsing) {
    // The empty middle part is dropped and not taken as zero, so 7 becomes the minor number and
    // the patch number stays 0.
    ASSERT_EQ(project->setAttribute("app-version", CString("4..7"), true), 0);
    ASSERT_EQ(project->setAttribute("plugin-tail", CString("long"), true), 0);
    TestWrapper* w = makeWrapper(false);
    EXPECT_EQ(w->getVersionMajor(), 4);
    EXPECT_EQ(w->getVersionMinor(), 7);
    EXPECT_EQ(w->getVersionPatch(), 0);
    EXPECT_EQ(w->getTailLength(), 0.4);
    // The tail is parsed during init(), so the changed attribute needs a new wrapper. The word
    // "long" gave 0.4, while a number is taken as it stands.
    ASSERT_EQ(project->setAttribute("plugin-tail", CString("2.5"), true), 0);
    EXPECT_EQ(makeWrapper(false)->getTailLength(), 2.5);
}

TEST_F(AudioWrapperTest, InitFailsWithoutAnApplication) {
    Application = nullptr;
    TestWrapper w;
    EXPECT_EQ(errorMessage(w.init()), "No application object created.");
}

TEST_F(AudioWrapperTest, OutputProcessMustBeAnOutputModule) {
    CObject* out = root->findObject("shared::audio.modOutput");
    ASSERT_NE(out, nullptr);
    // Releasing the declared output process takes it out of the tree, so that an object of another
    // class can be declared under the same name.
    out->release();
    declare(audio, names::TagModNode, "modOutput", {{"bypass-state-id", "-1"}});
    TestWrapper w;
    EXPECT_EQ(errorMessage(w.init()), "Output process object 'shared::audio.modOutput' is not of required "
                                      "'CModOutput' type.");
}

TEST_F(AudioWrapperTest, HostBlocksAreCutAtMost512AndAtEvents) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    Host host;
    host.run(*w, 1300);
    EXPECT_EQ(subBlocks(*w), (std::vector<int>{512, 512, 276}));

    // The events are sent out of order on purpose. Sorted, they cut 1024 samples at 100 and 700;
    // the 600 samples between exceed the limit and split into 512 and 88, and 324 remain.
    w->addExtEventAutomation(700, 0, 0.5);
    w->addExtEventAutomation(100, 0, 0.25);
    host.run(*w, 1024);
    EXPECT_EQ(subBlocks(*w), (std::vector<int>{100, 512, 88, 324}));
    EXPECT_EQ(w->applied, (std::vector<std::pair<int, int>>{{100, 100}, {700, 700}}));

    // At or beyond the block's end: never applied, and gone afterwards.
    w->applied.clear();
    // Offset 64 is the first position past a block of 64 samples, so it already counts as outside.
    // The next, longer block shows that the events were dropped and not carried over.
    w->addExtEventAutomation(64, 0, 0.5);
    w->addExtEventAutomation(90, 0, 0.5);
    host.run(*w, 64);
    EXPECT_EQ(subBlocks(*w), (std::vector<int>{64}));
    EXPECT_TRUE(w->applied.empty());
    host.run(*w, 200);
    EXPECT_TRUE(w->applied.empty());

    // A count of 0 runs nothing and empties the list.
    w->addExtEventAutomation(0, 0, 0.5);
    host.run(*w, 0);
    EXPECT_TRUE(subBlocks(*w).empty());
    host.run(*w, 10);
    EXPECT_TRUE(w->applied.empty());
}

// Two channels of n steady input samples and their output, as a host hands them to a block.
struct Buffers {
    // The channel pointers refer to the object's own vectors, which therefore must not be resized.
    // Filling them here keeps this work out of the stretches where allocations are counted.
    explicit Buffers(int n) {
        for (int c = 0; c < 2; ++c) {
            in[c].assign(n, 0.25);
            out[c].assign(n, 0.0);
            ins[c] = in[c].data();
            outs[c] = out[c].data();
        }
    }
    std::vector<double> in[2], out[2];
    void* ins[2];
    void* outs[2];
};

// A host sends a parameter's points in order; many at one offset (a drag thinned into one block)
// apply in that order, so that the last sent is the one that stays. Sorting them takes nothing from
// the system once the event buffer has grown.
TEST_F(AudioWrapperTest, EventsAtOneOffsetApplyInTheOrderSent) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    Buffers buffers(512);
    std::vector<double> inOrder;
    // The first round lets the event buffer grow to its size. The second repeats the same load
    // with allocations counted.
    for (int round = 0; round < 2; ++round) {
        std::vector<double> expected[3];
        for (int i = 0; i < 300; ++i) {
            // Cycles through three offsets, 0, 100 and 200, with a hundred events at each. The
            // events of one offset are thus spread over the whole sequence, and a sort that does
            // not keep equal keys in order would be noticed.
            const int slot = (i * 7) % 3;
            w->addExtEventAutomation(slot * 100, 0, i / 1000.0);
            expected[slot].push_back(i / 1000.0);
        }
        inOrder.clear();
        for (auto const& values : expected)
            inOrder.insert(inOrder.end(), values.begin(), values.end());
        w->values.clear();
        w->applied.clear();
        // The recorder's own vectors must have room beforehand, or their growth would be counted
        // against the wrapper.
        w->values.reserve(inOrder.size());
        w->applied.reserve(inOrder.size());
        const bool counted = round == 1 && SystemAllocCounter::available();
        if (counted) SystemAllocCounter::arm();
        w->performProcess(buffers.ins, buffers.outs, 512);
        if (counted) {
            EXPECT_EQ(SystemAllocCounter::disarm(), 0);
        }
        EXPECT_EQ(w->values, inOrder);
    }
}

TEST_F(AudioWrapperTest, FlushAppliesEveryQueuedEventAtOnce) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    w->addExtEventAutomation(300, 0, 0.5);
    w->addExtEventAutomation(0, 0, 0.25);
    // Both events are recorded at sample position 0, the one sent for offset 300 included, because
    // a flush has no block in which to wait for it.
    w->flushExtEvents();
    // In offset order, whatever their offsets; nothing is left for the next block.
    EXPECT_EQ(w->applied, (std::vector<std::pair<int, int>>{{0, 0}, {300, 0}}));
    w->applied.clear();
    Host host;
    host.run(*w, 512);
    EXPECT_TRUE(w->applied.empty());
}

TEST_F(AudioWrapperTest, EditorsHearOfProcessingRateAndChannelCounts) {
    TestWrapper* w = makeWrapper(false);
    auto* base = dynamic_cast<TestInterfaceBase*>(w->getInterfaceBase());
    ASSERT_NE(base, nullptr);
    // init() alone does not connect the editors' side; postInit() does.
    EXPECT_EQ(base->provider, nullptr);
    ASSERT_EQ(w->postInit(), 0);
    EXPECT_EQ(base->provider, w);
    // postInit's start and finish: the first pass also configured one channel each way.
    EXPECT_EQ(base->notes, (std::vector<std::string>{"start -1", "clear", "io -1 1/1", "stop -1"}));

    base->notes.clear();
    w->updateSampleRate(Rate);
    // Setting the same rate again must stay silent, so a single rate note is expected below. The
    // two format calls likewise produce one channel note, which appears after the start.
    w->updateSampleRate(Rate);
    w->setInputFormat(2, true, false, 0, false, false);
    w->setOutputFormat(2, true, false);
    w->startProcessing();
    EXPECT_EQ(base->notes, (std::vector<std::string>{"rate -1 48000", "start -1", "clear", "io -1 2/2"}));
}

TEST_F(AudioWrapperTest, FirstSubBlockCarriesTheVisualisationHandOff) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    CAudioEnv* env = w->getAudioEnv();
    // Placed in the pending field, the value must be taken over during the next host block.
    env->pendingVizRequestValue = 12.5;
    const double t0 = env->timePosition;
    Host host;
    host.run(*w, 1300);
    EXPECT_EQ(env->vizRequestValue, 12.5);
    // The end time belongs to the first sub-block of 512 samples, about 10.7 ms after the start,
    // even though the block goes on to 1300 samples, about 27.1 ms. Updating it in later
    // sub-blocks would break this.
    EXPECT_DOUBLE_EQ(env->subBlockEndTime, t0 + 512.0 / Rate);
    EXPECT_DOUBLE_EQ(env->timePosition, t0 + 1300.0 / Rate);
}

TEST_F(AudioWrapperTest, NegativeEventOffsetAppliesAtTheStartWithoutShorteningBelowZero) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    Host host;
    // An event before the block is applied at position 0 and causes no cut. The first sub-block
    // still runs to the event at 100.
    w->addExtEventAutomation(-5, 0, 0.5);
    w->addExtEventAutomation(100, 0, 0.5);
    host.run(*w, 300);
    EXPECT_EQ(subBlocks(*w), (std::vector<int>{100, 200}));
    EXPECT_EQ(w->applied, (std::vector<std::pair<int, int>>{{-5, 0}, {100, 100}}));
}

TEST_F(AudioWrapperTest, ExtremeEventOffsetsSortWithoutOverflow) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    Host host;
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    // The distance between these two extremes does not fit an int, so ordering by subtraction
    // would give a wrong sign. The largest offsets lie past the block and are dropped; the
    // smallest ones apply at its start.
    w->addExtEventAutomation(Max, 0, 0.5);
    w->addExtEventAutomation(Min, 0, 0.5);
    w->addExtEventAutomation(100, 0, 0.5);
    w->addExtEventAutomation(Min, 0, 0.5);
    w->addExtEventAutomation(Max, 0, 0.5);
    host.run(*w, 300);
    EXPECT_EQ(subBlocks(*w), (std::vector<int>{100, 200}));
    EXPECT_EQ(w->applied, (std::vector<std::pair<int, int>>{{Min, 0}, {Min, 0}, {100, 100}}));
}

TEST_F(AudioWrapperTest, SineComesOutDelayedByTheReportedLatencyWithTheDesignedGain) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    const int latency = w->getAudioEnv()->latency;
    EXPECT_GT(latency, 128);
    Host host;
    // Twelve blocks of 300 samples give the 3600 that the comparison covers. Blocks of this length
    // are below the cutting limit, so each runs as one sub-block.
    for (int b = 0; b < 12; ++b)
        host.run(*w, 300);
    // The points are all equal, so one gain holds for both test tones, and the output should be
    // the input scaled and shifted by the latency.
    const double gain = std::pow(10.0, BandGainDb / 20.0);
    for (int c = 0; c < 2; ++c)
        for (long t = latency + 1; t < 3600; ++t)
            ASSERT_NEAR(host.recorded[c][t], gain * Host::signal(c, t - latency), 1e-6) << c << " @ " << t;
}

TEST_F(AudioWrapperTest, LatencyChangeRaisesTheHostParameter) {
    TestWrapper* w = makeWrapper();
    CAudioParam& flag = w->getParamCollector()->getParam("plugin.modMain.host-latency-change");
    // Cleared first, so that a value of 1 afterwards must come from the start of processing and
    // not from postInit().
    flag.setSingleElement(0.0, nullptr, nullptr);
    // The first configuration at 48 kHz publishes a latency different from none.
    w->getAudioEnv()->latency = 0;
    startStereo(*w);
    EXPECT_TRUE(w->isLatencyChangePending());
    EXPECT_EQ(flag.getStorage().getElementValue(0, 0, -1.0), 1.0);
}

TEST_F(AudioWrapperTest, OutputIsPaddedAndFollowsTheHostLayout) {
    TestWrapper* w = makeWrapper();
    w->updateSampleRate(Rate);
    // Here the samples are 32-bit and interleaved, so one pointer carries all channels and sample
    // s of channel c lies at s times the channel count plus c.
    w->setInputFormat(2, false, true, 0, false, false);
    w->setOutputFormat(3, false, true); // a third host channel that the graph never feeds
    w->startProcessing();
    // The output starts at 9, so zeros in the third channel prove that the wrapper wrote them
    // there.
    std::vector<float> in(2 * 256), out(3 * 256, 9.0f);
    for (int s = 0; s < 256; ++s)
        for (int c = 0; c < 2; ++c)
            in[s * 2 + c] = float(Host::signal(c, s));
    void* ins[1] = {in.data()};
    void* outs[1] = {out.data()};
    // Eight blocks are 2048 samples, enough for the signal to get past the filter's latency. Just
    // the last block's output is examined.
    for (int b = 0; b < 8; ++b)
        w->performProcess(ins, outs, 256);
    for (int s = 0; s < 256; ++s)
        ASSERT_EQ(out[s * 3 + 2], 0.0f) << s;
    bool nonzero = false;
    for (int s = 0; s < 256; ++s)
        nonzero = nonzero || out[s * 3] != 0.0f;
    EXPECT_TRUE(nonzero);
}

TEST_F(AudioWrapperTest, StateChunkRestoresIntoASecondInstance) {
    TestWrapper* a = makeWrapper();
    TestWrapper* b = makeWrapper();
    CAudioParam& points = a->getParamCollector()->getParam("plugin.modMain.modFilterFIRSpline.points");
    ASSERT_TRUE(points.getStorage().isDefined());
    {
        // Stored as linear gains.
        double gains[16];
        // The gains run from -11 dB in steps of 1.5 to 11.5 dB, inside the declared range of 12
        // either way. No two are equal, so an element restored to the wrong place would show.
        for (int i = 0; i < 16; ++i)
            gains[i] = std::pow(10.0, (1.5 * i - 11.0) / 20.0);
        CAudioParamChangeData c;
        c.count = 16;
        c.layout = points.getStorage().getInfo();
        c.values = gains;
        c.data = &points.getStorage().getData();
        points.setElements(c, nullptr, CAudioParamDist{});
    }
    CWriteSeqBuffer chunk(256);
    ASSERT_EQ(errorMessage(a->storePresetData(chunk)), "");
    CWriteSeqBuffer::ByteBuffer bytes;
    chunk.moveToBuffer(bytes);
    // The chunk starts with twelve bytes of tag, size and check value, so a longer one carries
    // data too.
    ASSERT_GT(bytes.capacity, 12);
    EXPECT_EQ(bytes.data[0], 'a');
    EXPECT_EQ(bytes.data[3], 's');

    // Another tag is refused and changes nothing.
    std::vector<unsigned char> wrong(bytes.data, bytes.data + bytes.capacity);
    wrong[0] = 'x';
    CMemoryReader bad(wrong.data(), int(wrong.size()));
    EXPECT_NE(errorMessage(b->loadPresetData(bad)), "");
    CAudioParam& pointsB = b->getParamCollector()->getParam("plugin.modMain.modFilterFIRSpline.points");
    // Still the declared default: the refused chunk has not altered the parameter.
    EXPECT_NEAR(values(pointsB)[3], std::pow(10.0, BandGainDb / 20.0), 1e-12);

    CMemoryReader good(bytes.data, bytes.capacity);
    ASSERT_EQ(errorMessage(b->loadPresetData(good)), "");
    EXPECT_EQ(values(pointsB), values(points));

    startStereo(*a);
    startStereo(*b);
    Host ha, hb;
    // Sixteen blocks let both instances settle. The crossfade of 0.025 seconds lasts 1200 samples
    // at this rate, and the comparison uses the last 512 of 8192.
    for (int k = 0; k < 16; ++k) {
        ha.run(*a, 512);
        hb.run(*b, 512);
    }
    for (int c = 0; c < 2; ++c)
        for (int t = 15 * 512; t < 16 * 512; ++t)
            ASSERT_NEAR(ha.recorded[c][t], hb.recorded[c][t], 1e-9) << c << " @ " << t;
}

TEST_F(AudioWrapperTest, NaNInAStateChunkNeverReachesTheOutput) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    CAudioPreset preset;
    // Starts from a complete preset of this instance and replaces one item, so the rest of the
    // chunk is what the loader expects.
    w->getParamRegistry()->acquirePreset(preset, -1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Record blob;
    // The last number written, 16, is the count of doubles that follow.
    blob.str("audio.modMain.modFilterFIRSpline.points").u32(1).u32(1).u32(0).u32(1).u32(16);
    for (int i = 0; i < 16; ++i)
        blob.dbl(i % 2 ? nan : 1.0);
    CAudioPresetItem& item = preset.items[CString("modFilterFIRSpline.points")];
    // The old payload is freed and its pointer cleared before a block of the new size is taken.
    item.data.freeData();
    item.data.data = nullptr;
    item.data.allocinit(int(blob.data.size()));
    std::memcpy(item.data.data, blob.data.data(), blob.data.size());
    CWriteSeqBuffer record(256);
    ASSERT_EQ(preset.exportData(record), 0);
    CWriteSeqBuffer::ByteBuffer payload;
    record.moveToBuffer(payload);
    CWriteSeqBuffer chunk(256);
    // The exported preset is compressed under the wrapper's own tag, so loading gets as far as the
    // values.
    ASSERT_EQ(chunk.writeCompressedData(payload, CAudioWrapper::TagPreset), 0);
    CWriteSeqBuffer::ByteBuffer bytes;
    chunk.moveToBuffer(bytes);
    CMemoryReader in(bytes.data, bytes.capacity);
    ASSERT_EQ(errorMessage(w->loadPresetData(in)), "");

    // The NaN bands took the declared default.
    CAudioParam& points = w->getParamCollector()->getParam("plugin.modMain.modFilterFIRSpline.points");
    const std::vector<double> got = values(points);
    ASSERT_EQ(got.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], i % 2 ? std::pow(10.0, BandGainDb / 20.0) : 1.0, 1e-12) << i;
    Host host;
    for (int b = 0; b < 8; ++b)
        host.run(*w, 512);
    // The peak guards against a pass by silence: finite samples alone would also result from an
    // output of zeros.
    double peak = 0.0;
    for (int c = 0; c < 2; ++c)
        for (double v : host.recorded[c]) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
    EXPECT_GT(peak, 0.1);
}

// 255 KB of block may inflate to 250 MB; a state chunk needs only what the declared
// parameters can hold.
TEST_F(AudioWrapperTest, StateChunkMayNotInflateBeyondWhatTheParametersHold) {
    TestWrapper* w = makeWrapper();
    const long long limit = w->getParamRegistry()->getPresetSizeLimit();
    EXPECT_GE(limit, 2 * CAudioParamRegistry::MaxItemBytes);
    EXPECT_LT(limit, 64ll << 20);
    // Twelve bytes of header followed by 255 KB of filler. The filler need not be valid compressed
    // data, since the size has to be refused before any of it is inflated.
    std::vector<unsigned char> chunk(12 + 255 * 1024, 0x5A);
    const unsigned char head[8] = {'a', 'p', 'r', 's', 0x80, 0xB2, 0xE6, 0x0E}; // size 250,000,000
    std::memcpy(chunk.data(), head, 8);
    // The check value covers just the four size bytes and is stored lowest byte first. It has to
    // be right, otherwise the chunk would be refused for that and the size limit would not be
    // reached.
    const unsigned check = (unsigned)adler32(adler32(0, nullptr, 0), chunk.data() + 4, 4);
    for (int i = 0; i < 4; ++i)
        chunk[8 + i] = (unsigned char)(check >> (8 * i));
    CMemoryReader in(chunk.data(), int(chunk.size()));
    EXPECT_EQ(errorMessage(w->loadPresetData(in)), "Invalid size 250000000 read from the stream (at most " +
                                                       std::to_string(limit) + " possible).");
    // The call that takes a buffer must apply the same limit as the one that takes a stream.
    EXPECT_EQ(errorMessage(w->loadPresetData(chunk.data(), int(chunk.size()), true, false)),
              "Invalid size 250000000 read from the stream (at most " + std::to_string(limit) +
                  " possible).");
}

TEST_F(AudioWrapperTest, BufferStateWithHeaderOfSixteenBytesOnlyDoesNothing) {
    TestWrapper* w = makeWrapper();
    const unsigned char header[16] = {};
    // With nothing behind the sixteen header bytes there is no state to load, and the call reports
    // success.
    EXPECT_EQ(w->loadPresetData(header, 16, true, true), 0);
    CBuffer<unsigned char, 48, CZekMemAllocator> buffer;
    // Storing with the same flag puts sixteen zero bytes in front of the state, and loading with
    // it skips them again.
    ASSERT_EQ(errorMessage(w->storePresetData(buffer, true, 1)), "");
    ASSERT_GT(buffer.capacity, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(buffer.data[i], 0);
    EXPECT_EQ(errorMessage(w->loadPresetData(buffer.data, buffer.capacity, true, true)), "");
}

TEST_F(AudioWrapperTest, ProgramDisplayFollowsRegistryUpdatesExceptTheWrappersOwn) {
    TestWrapper* w = makeWrapper();
    w->programDisplays = 0;
    // The wrapper is passed as the sender of the change, so it must not report this back to the
    // host. The renaming below names no sender and has to be reported.
    w->getParamRegistry()->setCurrentProgram(0, w);
    EXPECT_EQ(w->programDisplays, 0);
    w->getParamRegistry()->setPresetName(0, CString("Mine"), nullptr);
    EXPECT_GE(w->programDisplays, 1);
}

TEST_F(AudioWrapperTest, AutomaticRoutingFollowsTheHostLayout) {
    TestWrapper* w = makeWrapper();
    // The second list holds the sidechain labels, here none. The declared routing already equals
    // the stereo result, so it is the group name "STEREO" and the labels that show the derivation
    // took place.
    w->setChannelLabels(labels({"L", "R"}), labels({}));
    w->updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(io(w, "out-routing")), (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(io(w, "grouping")), (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(strings(io(w, "group-names")),
              (std::vector<std::string>{"STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}));
    EXPECT_EQ(strings(io(w, "in-channel-names")), (std::vector<std::string>{"L", "R"}));

    w->setChannelLabels(labels({"M"}), labels({}));
    w->updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(io(w, "out-routing")), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(values(io(w, "grouping")), (std::vector<double>{0, 0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(strings(io(w, "group-names"))[0], "MONO");

    // Six channels join group 0. The last two internal channels are not routed and keep their
    // declared group 3.
    w->setChannelLabels(labels({"L", "R", "C", "LFE", "Ls", "Rs"}), labels({}));
    w->updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(values(io(w, "out-routing")), (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(values(io(w, "grouping")), (std::vector<double>{0, 0, 0, 0, 0, 0, 3, 3}));
    EXPECT_EQ(strings(io(w, "group-names"))[0], "MULTI");
}

TEST_F(AudioWrapperTest, StereoSidechainIsRoutedBesideTheMainInput) {
    ASSERT_EQ(project->setAttribute("use-sidechain", CString("true"), true), 0);
    TestWrapper* w = makeWrapper();
    w->setChannelLabels(labels({"L", "R"}), labels({"SL", "SR"}));
    for (int pass = 0; pass < 2; ++pass) { // the derivation accepts its own result
        w->updateRouting(true, nullptr, nullptr);
        // The host's sidechain follows the main input as channels 3 and 4, held by internal
        // channels 2 and 3. Channels 0 and 1 name those two as their sidechain, and the mute
        // values are set for 2 and 3, which are not routed to an output either.
        EXPECT_EQ(values(io(w, "sidechain")), (std::vector<double>{2, 3, 2, 3, 0, 0, 0, 0}));
        EXPECT_EQ(values(io(w, "sidechain-mute")), (std::vector<double>{0, 0, 1, 1, 0, 0, 0, 0}));
        EXPECT_EQ(values(io(w, "out-routing")), (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 2, 3, 4, 0, 0, 0, 0}));
        EXPECT_EQ(values(io(w, "grouping")), (std::vector<double>{0, 0, 0, 0, 2, 2, 3, 3}));
        EXPECT_EQ(strings(io(w, "in-channel-names")), (std::vector<std::string>{"L", "R", "SL", "SR"}));
    }
    // A new layout re-fits it.
    w->setChannelLabels(labels({"M"}), labels({}));
    w->updateRouting(true, nullptr, nullptr);
    EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0}));
    // The mutes set for the stereo sidechain have to go, or they would silence channels under the
    // new layout.
    EXPECT_EQ(values(io(w, "sidechain-mute")), (std::vector<double>(8, 0.0)));
}

TEST_F(AudioWrapperTest, RoutingWaitsForTheFirstForcedCall) {
    TestWrapper* w = makeWrapper();
    w->setChannelLabels(labels({"M"}), labels({}));
    // Without a forced update before it, this call must leave the declared routing alone; a mono
    // result would start with 1, 0. After the forced call below, the same function does follow the
    // new labels.
    w->acquireRoutingInfo(nullptr, nullptr);
    EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0}));
    w->updateRouting(true, nullptr, nullptr);
    w->setChannelLabels(labels({"L", "R"}), labels({}));
    w->acquireRoutingInfo(nullptr, nullptr);
    EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(strings(io(w, "group-names"))[0], "STEREO");
}

// The audio thread re-derives the routing on the first block after a channel-count
// change while the main thread restores a state, which re-derives it too: both take
// the parameter locks before the wrapper mutex.
TEST_F(AudioWrapperTest, RoutingOnTheAudioThreadBesideAStateRestore) {
    TestWrapper* w = makeWrapper();
    w->setChannelLabels(labels({"L", "R"}), labels({}));
    w->updateRouting(true, nullptr, nullptr);
    CWriteSeqBuffer chunk(256);
    ASSERT_EQ(errorMessage(w->storePresetData(chunk)), "");
    CWriteSeqBuffer::ByteBuffer bytes;
    chunk.moveToBuffer(bytes);
    startStereo(*w);
    Host host;
    // The first task alternates between one and two input channels, so the configuration keeps
    // changing while blocks run. The second restores the same state over and over. A conflicting
    // lock order would leave the two waiting for each other.
    runSideBySide(std::chrono::milliseconds(1500),
                  {
                      [&](int i) {
                          w->setInputFormat(1 + i % 2, true, false, 0, false, false);
                          if (w->updateInputConfig()) w->updateRouting(true, nullptr, nullptr);
                          host.run(*w, 64);
                      },
                      [&](int) {
                          CMemoryReader reader(bytes.data, bytes.capacity);
                          EXPECT_EQ(errorMessage(w->loadPresetData(reader)), "");
                      },
                  });
    // The labels have stayed L and R throughout, so the routing ends as stereo whatever channel
    // count came last.
    EXPECT_EQ(values(io(w, "in-routing")), (std::vector<double>{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AudioWrapperTest, HandEditsFreezeTheRouting) {
    struct Edit {
        char const* what;
        std::function<void(TestWrapper*)> apply;
    };
    const std::vector<Edit> edits = {
        {"group renamed",
         [this](TestWrapper* w) {
             io(w, "group-names").setStringElement(0, 3, CString("Drums"), nullptr, nullptr, {});
         }},
        {"channel routed",
         [this](TestWrapper* w) {
             CAudioParam& p = io(w, "in-routing");
             const double v = 1.0;
             CAudioParamChangeData c;
             c.first = 1;
             c.count = 1;
             c.layout = p.getStorage().getInfo();
             c.values = &v;
             c.data = &p.getStorage().getData();
             p.setElements(c, nullptr, {});
         }},
        {"mid/side pair",
         [this](TestWrapper* w) {
             CAudioParam& p = io(w, "ms-pairs");
             const double v = 1.0;
             CAudioParamChangeData c;
             c.first = 0;
             c.count = 1;
             c.layout = p.getStorage().getInfo();
             c.values = &v;
             c.data = &p.getStorage().getData();
             p.setElements(c, nullptr, {});
         }},
    };
    // Every edit gets a wrapper of its own, because the routing stays frozen after a hand edit.
    for (Edit const& e : edits) {
        TestWrapper* w = makeWrapper();
        w->setChannelLabels(labels({"L", "R"}), labels({}));
        w->updateRouting(true, nullptr, nullptr);
        e.apply(w);
        // Taken after the edit, so the comparison covers the edited value as well as the untouched
        // ones. The switch to six channels would otherwise have changed routing, group name and
        // labels.
        const std::vector<double> in = values(io(w, "in-routing"));
        const std::vector<std::string> groupNames = strings(io(w, "group-names"));
        w->setChannelLabels(labels({"L", "R", "C", "LFE", "Ls", "Rs"}), labels({}));
        w->updateRouting(true, nullptr, nullptr);
        EXPECT_EQ(values(io(w, "in-routing")), in) << e.what;
        EXPECT_EQ(strings(io(w, "group-names")), groupNames) << e.what;
        EXPECT_EQ(strings(io(w, "in-channel-names")), (std::vector<std::string>{"L", "R"})) << e.what;
    }
}

// A step that an editor or an undo applies tells the host that the state changed exactly when it
// changed an element that no host parameter carries: the host hears the others as edits of its
// parameters. Elements the step holds at their old values count for nothing.
TEST_F(AudioWrapperTest, AStepTellsTheHostOfTheStateWhereItChangedAnElementNoHostParameterCarries) {
    TestWrapper* w = makeWrapper();
    CAudioParam& points = w->getParamCollector()->getParam("plugin.modMain.modFilterFIRSpline.points");
    ASSERT_TRUE(points.getStorage().isDefined());
    // The host has parameters of the first four points of group 0.
    for (int e = 0; e < 4; ++e)
        w->addExtParamIndex(&points, 0, e, e);
    // Writes the values from element `first` of the group into the record.
    auto write = [&](CAudioParamUndoData& step, int group, int first, std::vector<double> const& values) {
        CAudioParamChangeData c;
        c.group = group;
        c.first = first;
        c.count = int(values.size());
        c.layout = points.getStorage().getInfo();
        c.values = values.data();
        c.data = &points.getStorage().getData();
        points.setElements(c, nullptr, CAudioParamDist{&step, nullptr, false});
    };
    auto name = [&](CAudioParamUndoData& step, char const* text) {
        io(w, "in-channel-names")
            .setStringElement(0, 0, CString(text), nullptr, nullptr, CAudioParamDist{&step, nullptr, false});
    };
    struct Case {
        char const* what;
        std::function<void(CAudioParamUndoData&)> make;
        // The expected number of state reports. The cases share one wrapper and run in order: the
        // second "Kick" changes nothing because the first one has already set it, and point 5 is
        // rewritten with whatever value it holds by then.
        int notices;
    } const cases[] = {
        {"a point the host has", [&](CAudioParamUndoData& s) { write(s, 0, 2, {0.5}); }, 0},
        {"one it has not, of the same group", [&](CAudioParamUndoData& s) { write(s, 0, 5, {0.7}); }, 1},
        {"the first point of another group", [&](CAudioParamUndoData& s) { write(s, 2, 0, {0.6}); }, 1},
        {"a point the host has, one it has not at its old value",
         [&](CAudioParamUndoData& s) {
             write(s, 0, 1, {0.4});
             write(s, 0, 5, {points.getStorage().getElementValue(0, 5, 0.0)});
         },
         0},
        {"a channel label", [&](CAudioParamUndoData& s) { name(s, "Kick"); }, 1},
        {"a channel label as it was", [&](CAudioParamUndoData& s) { name(s, "Kick"); }, 0},
    };
    for (Case const& c : cases) {
        CAudioParamUndoData step;
        c.make(step);
        // A step that holds unchanged elements still has items, so the cases expecting no report
        // are not passing on an empty step.
        ASSERT_GT(step.getItemCount(), 0) << c.what;
        w->stateChanges = 0;
        w->stepApplied(step);
        EXPECT_EQ(w->stateChanges, c.notices) << c.what;
    }
}

// A preset of the host's layout (an A/B slot, a state the host saved) holds its channels' labels:
// loading it keeps a label the user gave. One of another layout, or with the declared labels,
// takes the host's labels with the routing it derives.
TEST_F(AudioWrapperTest, APresetOfTheHostsLayoutKeepsTheChannelLabelsItHolds) {
    struct Case {
        char const* what;
        bool derivedFirst; // the preset stored after the routing followed the host
        char const* renamed;
        std::vector<char const*> hostThen;
        std::vector<std::string> names;
    } const cases[] = {
        {"a label given, the same layout", true, "Kick", {"L", "R"}, {"Kick", "R"}},
        {"as derived, the same layout", true, nullptr, {"L", "R"}, {"L", "R"}},
        {"a label given, the host gone mono", true, "Kick", {"M"}, {"M"}},
        {"the declared labels", false, nullptr, {"L", "R"}, {"L", "R"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        TestWrapper* w = makeWrapper();
        w->setChannelLabels(labels({"L", "R"}), labels({}));
        // Without this the chunk holds the declared labels, "In 1" and so on, which the last case
        // needs.
        if (c.derivedFirst) w->updateRouting(true, nullptr, nullptr);
        if (c.renamed)
            io(w, "in-channel-names").setStringElement(0, 0, CString(c.renamed), nullptr, nullptr, {});
        CWriteSeqBuffer chunk(256);
        ASSERT_EQ(errorMessage(w->storePresetData(chunk)), "");
        CWriteSeqBuffer::ByteBuffer bytes;
        chunk.moveToBuffer(bytes);
        // The host's layout is set and followed before the load, so the loaded preset meets a
        // layout that either matches its own or, with one label against two, does not.
        w->setChannelLabels(labels(c.hostThen), labels({}));
        w->updateRouting(true, nullptr, nullptr);
        CMemoryReader reader(bytes.data, bytes.capacity);
        ASSERT_EQ(errorMessage(w->loadPresetData(reader)), "");
        EXPECT_EQ(strings(io(w, "in-channel-names")), c.names);
        EXPECT_EQ(strings(io(w, "group-names"))[0], c.hostThen.size() == 1 ? "MONO" : "STEREO");
    }
}

TEST_F(AudioWrapperTest, ChannelLabelImportAddsOneUndoStepOnlyForNewLabels) {
    TestWrapper* w = makeWrapper();
    CAudioParamUndo* undo = w->getParamRegistry()->getUndo();
    ASSERT_NE(undo, nullptr);
    // Collects the names of the undo steps. Comparing the full list shows both that a step was
    // added and that no other one was.
    auto history = [&] {
        CStructArray<CString, 32> names;
        int pos = 0;
        undo->getUndoHistory(names, pos);
        std::vector<std::string> out;
        for (CString const& n : names)
            out.emplace_back(n.getCStr());
        return out;
    };
    const std::vector<std::string> before = history();
    // These equal the first two declared labels, so the import has nothing to change and must not
    // add a step.
    w->setChannelLabels(labels({"In 1", "In 2"}), labels({}));
    w->importChannelLabels();
    EXPECT_EQ(history(), before);
    w->setChannelLabels(labels({"Left", "Right"}), labels({}));
    w->importChannelLabels();
    std::vector<std::string> after = before;
    after.push_back("Channel label import");
    EXPECT_EQ(history(), after);
    EXPECT_EQ(strings(io(w, "in-channel-names")), (std::vector<std::string>{"Left", "Right"}));
}

TEST_F(AudioWrapperTest, OversamplingModeTable) {
    struct Row {
        char const* level;
        bool offline;
        double rate;
        int mode;
    };
    // Offline, the stored level and the rate decide together: level 1 gives mode 2 at 44100, 1 at
    // 96000 and 0 at 144000 and 192000. The rows that are not offline ignore the level, as the
    // project's real-time setting of 1 gives 1 - 1 = 0.
    const Row rows[] = {
        {"1", true, 44100.0, 2},   {"1", true, 96000.0, 1},  {"1", true, 144000.0, 0},
        {"1", true, 192000.0, 0},  {"3", true, 48000.0, 3},  {"0", true, 144000.0, 0},
        {"2", false, 192000.0, 0}, {"2", false, 44100.0, 0},
    };
    for (Row const& r : rows) {
        // Written before the wrapper is created, so that the wrapper finds the new level whenever
        // it reads it.
        store->setString("oversampling-level", CString(r.level), nullptr);
        TestWrapper* w = makeWrapper();
        w->updateSampleRate(r.rate);
        w->updateHostOversamplingMode(r.offline);
        EXPECT_EQ(w->getOversamplingMode(), r.mode) << r.level << " " << r.offline << " " << r.rate;
        CAudioParam& p = w->getParamCollector()->getParam("plugin.modMain.host-oversampling-mode");
        EXPECT_EQ(p.getStorage().getElementValue(0, 0, -1.0), double(r.mode));
        CAudioParam& off = w->getParamCollector()->getParam("plugin.modMain.host-offline");
        EXPECT_EQ(off.getStorage().getElementValue(0, 0, -1.0), r.offline ? 1.0 : 0.0);
    }
    // Real time: the project's setting minus one, whatever the rate.
    ASSERT_EQ(project->setAttribute("auto-oversampling-rtmode", CString("3"), true), 0);
    TestWrapper* w = makeWrapper();
    w->updateSampleRate(192000.0);
    w->updateHostOversamplingMode(false);
    EXPECT_EQ(w->getOversamplingMode(), 2);
}

TEST_F(AudioWrapperTest, InvalidSampleRatesAreIgnored) {
    TestWrapper* w = makeWrapper();
    w->updateSampleRate(96000.0);
    // The accepted range is 8000 to 768000 with both ends included, and 7999 and 768001 lie just
    // outside. NaN compares false with everything, so a check that merely looks for values too low
    // or too high would let it in.
    for (double bad : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 7999.0, 768001.0, 1e9}) {
        w->updateSampleRate(bad);
        EXPECT_EQ(w->getSampleRate(), 96000.0) << bad;
    }
    for (double good : {8000.0, 768000.0}) {
        w->updateSampleRate(good);
        EXPECT_EQ(w->getSampleRate(), good);
    }
    w->updateSampleRate(96000.0);
    // Still runs at the last good rate.
    w->setInputFormat(2, true, false, 0, false, false);
    w->setOutputFormat(2, true, false);
    w->startProcessing();
    Host host;
    host.run(*w, 64);
    EXPECT_TRUE(std::isfinite(host.recorded[0][63]));
}

TEST_F(AudioWrapperTest, VisualScaleAndWindowSize) {
    store->setString("ui-scale", CString("1.5"), nullptr);
    TestWrapper* w = makeWrapper(false);
    // Before the registries define "main-window-size": 400 by 300 stand in.
    EXPECT_EQ(w->getWindowWidth(), 600);
    EXPECT_EQ(w->getWindowHeight(), 450);
    ASSERT_EQ(w->postInit(), 0);
    w->updateVisualScale();
    EXPECT_EQ(w->getVisualScale(), 1.5);
    EXPECT_EQ(w->getWindowWidth(), 960);
    EXPECT_EQ(w->getWindowHeight(), 600);
    // Without window resizing nothing is written and nothing resizes.
    EXPECT_FALSE(w->updateWindowSize());
    w->setWindowSizeParam(961, 601);
    CAudioParam& size = w->getParamCollector()->getParam("plugin.modMain.main-window-size");
    EXPECT_EQ(values(size), (std::vector<double>{640, 400}));
    int mw = 0, mh = 0;
    EXPECT_FALSE(w->getMinWindowSize(mw, mh));
}

TEST_F(AudioWrapperTest, WindowResizingWritesTheUnscaledSize) {
    store->setString("ui-scale", CString("1.5"), nullptr);
    ASSERT_EQ(project->setAttribute("use-window-resizing", CString("true"), true), 0);
    ASSERT_EQ(project->setAttribute("min-window-width", CString("300"), true), 0);
    ASSERT_EQ(project->setAttribute("min-window-height", CString("200"), true), 0);
    TestWrapper* w = makeWrapper();
    // Dividing by the scale gives 640.67 and 400.67, stored as 641 and 401. Scaled up again and
    // rounded, these become 962 and 602, so the window can end up a pixel larger than requested.
    w->setWindowSizeParam(961, 601);
    CAudioParam& size = w->getParamCollector()->getParam("plugin.modMain.main-window-size");
    EXPECT_EQ(values(size), (std::vector<double>{641, 401}));
    EXPECT_EQ(w->getWindowWidth(), 962); // the listener recomputed it: 641 x 1.5 rounded
    EXPECT_EQ(w->getWindowHeight(), 602);
    int mw = 0, mh = 0;
    EXPECT_TRUE(w->getMinWindowSize(mw, mh));
    // The project's minimum is unscaled as well: 300 x 1.5 = 450 and 200 x 1.5 = 300.
    EXPECT_EQ(mw, 450);
    EXPECT_EQ(mh, 300);
}

TEST_F(AudioWrapperTest, DamagedVisualScaleFallsBackToOne) {
    // The list covers numbers outside the accepted range, values that are not finite, and text
    // that is no number.
    for (char const* bad : {"7", "0", "-2", "0.1", "nan", "inf", "abc"}) {
        store->setString("ui-scale", CString(bad), nullptr);
        TestWrapper* w = makeWrapper();
        w->updateVisualScale();
        EXPECT_EQ(w->getVisualScale(), 1.0) << bad;
        EXPECT_EQ(w->getWindowWidth(), 640) << bad;
        EXPECT_EQ(w->getWindowHeight(), 400) << bad;
    }
}

TEST_F(AudioWrapperTest, EditBracketsReachTheHostOnlyForExternalisedElementsAfterPostInit) {
    TestWrapper* w = makeWrapper(false);
    CAudioParam& points = w->getParamCollector()->getParam("plugin.modMain.modFilterFIRSpline.points");
    CAudioParam& bypass = w->getParamCollector()->getParam("plugin.modMain.bypass-enable");
    // The mapping goes by parameter, group and element, to host indices 4, 5 and 6. Element 1 of
    // group 1 and the bypass parameter are left out, so their edits must not reach the host.
    w->addExtParamIndex(&points, 0, 0, 4);
    w->addExtParamIndex(&points, 0, 1, 5);
    w->addExtParamIndex(&points, 1, 0, 6);
    w->beginParamEdit(&points, 0, 0);
    // The element is mapped already, so what holds the report back is that postInit() has not run.
    EXPECT_TRUE(w->begins.empty());
    ASSERT_EQ(w->postInit(), 0);
    w->beginParamEdit(&points, 0, 0);
    w->beginParamEdit(&points, 0, 1);
    w->beginParamEdit(&points, 1, 0);
    w->beginParamEdit(&points, 1, 1);
    w->beginParamEdit(&bypass, 0, 0);
    w->endParamEdit(&points, 1, 0);
    EXPECT_EQ(w->begins, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(w->ends, (std::vector<int>{6}));
}

TEST_F(AudioWrapperTest, StartAndFinishAreIdempotent) {
    TestWrapper* w = makeWrapper();
    const double t0 = w->getAudioEnv()->timePosition;
    // postInit() has left processing stopped, so this finish has nothing to do. A pass through the
    // graph would have moved the time position, which is how the test notices one.
    w->finishProcessing();
    EXPECT_EQ(w->getAudioEnv()->timePosition, t0);
    w->startProcessing();
    const double t1 = w->getAudioEnv()->timePosition;
    EXPECT_GT(t1, t0);
    w->startProcessing();
    EXPECT_EQ(w->getAudioEnv()->timePosition, t1);
    EXPECT_TRUE(w->getAudioEnv()->processingActive);
}

#if defined(__x86_64__) || defined(__i386__)
// Processing runs with denormals flushed to zero, and the host's own mode is back
// when the call returns.
TEST_F(AudioWrapperTest, ProcessingFlushesDenormalsAndRestoresTheHostMode) {
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    std::vector<double> in[2], out[2];
    void* ins[2];
    void* outs[2];
    for (int c = 0; c < 2; ++c) {
        // This lies below the smallest normal double, about 2.2e-308, so it is a denormal.
        in[c].assign(256, 1e-310);
        out[c].assign(256, 1.0);
        ins[c] = in[c].data();
        outs[c] = out[c].data();
    }
    // Both bits are cleared explicitly, so the test starts from a known host mode whatever the
    // process had set.
    const unsigned host =
        _mm_getcsr() & ~(platform::DenormalsOff::FlushToZero | platform::DenormalsOff::DenormalsAreZero);
    _mm_setcsr(host);
    for (int b = 0; b < 8; ++b)
        w->performProcess(ins, outs, 256);
    // Compares the whole register, including the sticky exception bits, so these too must be as
    // they were before the calls.
    EXPECT_EQ(_mm_getcsr(), host);
    {
        const platform::DenormalsOff off;
        // Being volatile, the value is read at run time, so the multiplication is done by the
        // processor under the current mode and not folded by the compiler.
        volatile double tiny = 1e-310;
        EXPECT_EQ(tiny * 1.0, 0.0);
        EXPECT_EQ(tiny + 0.0, 0.0);
        EXPECT_EQ(1e-300 * tiny, 0.0);
    }
    volatile double tiny = 1e-310;
    EXPECT_EQ(tiny * 1.0, 1e-310);
}
#endif

TEST_F(AudioWrapperTest, SteadyProcessingAllocatesNothingFromTheSystem) {
    if (!SystemAllocCounter::available()) GTEST_SKIP() << "needs the sanitizer build's allocation hooks";
    TestWrapper* w = makeWrapper();
    startStereo(*w);
    Buffers buffers(1300);
    // Warms up first: buffers that grow on demand reach their size here, and the event sent
    // afterwards does the same for the event list.
    for (int b = 0; b < 40; ++b)
        w->performProcess(buffers.ins, buffers.outs, 1300);
    w->addExtEventAutomation(100, 0, 0.5);
    w->performProcess(buffers.ins, buffers.outs, 1300); // the event buffer grown once
    // One event is recorded already and forty more follow, so room for 64 keeps the recorder
    // itself from allocating while the counter is armed.
    w->applied.reserve(64);
    w->values.reserve(64);
    SystemAllocCounter::arm();
    for (int b = 0; b < 40; ++b) {
        w->addExtEventAutomation(700, 0, 0.5);
        w->performProcess(buffers.ins, buffers.outs, 1300);
    }
    EXPECT_EQ(SystemAllocCounter::disarm(), 0);
}

} // namespace
} // namespace zek::test::audio_wrapper_test
