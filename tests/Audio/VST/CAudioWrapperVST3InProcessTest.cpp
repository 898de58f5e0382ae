// The product's component linked into the test and driven through the host's loading code, where a
// test must reach inside: an editor's interface client beside the instance, the registry whose
// program the editor changes, the shared tree, the framework's run loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CApplication.h"
#include "CAudioEvent.h"
#include "CAudioInterfaceClient.h"
#include "CAudioParamCollector.h"
#include "CAudioParamRegistry.h"
#include "CAudioPreset.h"
#include "CAudioWrapperVST3.h"
#include "CAudioWrapperVST3Factory.h"
#include "CAudioWrapperVST3Parameter.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CErrorCode.h"
#include "CHostCopies.h"
#include "CObjectEventBridge.h"
#include "CParamInterfaceConnector.h"
#include "CResourceReader.h"
#include "CWriteSeqBuffer.h"
#include "Core/LogCapture.h"
#include "Vst3Host.h"
#include "Vst3HostObjects.h"
#include "Vst3Measure.h"
#include "ZekRunLoop.h"
#include "ZekTestErrors.h"

// Built from Resources/ by zek_embed_resources.
extern zek::CResourceReader::CResourceRow const InProcessTestResources[];

namespace zek::audio_wrapper_vst3_in_process_test {
namespace {

using vst3::FileDescriptor;
using vst3::IComponent;
using vst3::IComponentHandler;
using vst3::IEditController;
using vst3::IEventHandler;
using vst3::int32;
using vst3::IPluginFactory;
using vst3::IPluginFactory3;
using vst3::IRunLoop;
using vst3::ITimerHandler;
using vst3::IUnitHandler;
using vst3::kIBSeekSet;
using vst3::kParamValuesChanged;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::kResultTrue;
using vst3::kSample32;
using vst3::ParamID;
using vst3::ParamValue;
using vst3::PClassInfo;
using vst3::ProgramListID;
using vst3::queryInterfaceAs;
using vst3::TimerInterval;
using vst3::tresult;
using vst3::UnitID;
using vst3::VstObject;
using vst3::VstPtr;
using vst3host::GainMeasureOptions;
using vst3host::GainPoint;
using vst3host::MemoryStream;
using vst3host::Vst3Module;
using vst3host::Vst3Plugin;

constexpr ParamID OutGainId = 17; // "1OGain": group 0 of the output gain
constexpr char OutGain[] = "plugin.modMain.modOutGain.gain";

// A component handler that keeps every call, in order.
class RecordingHandler : public VstObject<IComponentHandler> {
public:
    tresult beginEdit(ParamID id) override {
        record("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult performEdit(ParamID id, ParamValue value) override {
        record("perform " + std::to_string(id));
        std::lock_guard<std::mutex> lock(callsLock);
        performed = value;
        told[id] = value;
        return kResultOk;
    }
    tresult endEdit(ParamID id) override {
        record("end " + std::to_string(id));
        return kResultOk;
    }
    tresult restartComponent(int32 flags) override {
        record("restart " + std::to_string(flags));
        return kResultOk;
    }
    // The calls so far; with no run loop turning, the instance's own thread may be making more.
    std::vector<std::string> heard() {
        std::lock_guard<std::mutex> lock(callsLock);
        return calls;
    }
    std::vector<std::string> calls;
    std::mutex callsLock;
    ParamValue performed = -1.0;
    std::map<ParamID, ParamValue> told; // each parameter's last edit

private:
    void record(std::string call) {
        std::lock_guard<std::mutex> lock(callsLock);
        calls.push_back(std::move(call));
    }
};

// A host run loop that records its timers and fires them on request.
class TestRunLoop : public VstObject<IRunLoop> {
public:
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return kResultOk; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
    tresult registerTimer(ITimerHandler* handler, TimerInterval ms) override {
        for (ITimerHandler* t : timers)
            if (t == handler) return kResultFalse;
        timers.push_back(handler);
        handler->addRef();
        interval = ms;
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler* handler) override {
        for (auto it = timers.begin(); it != timers.end(); ++it)
            if (*it == handler) {
                timers.erase(it);
                handler->release();
                return kResultOk;
            }
        return kResultFalse;
    }
    void fire() {
        for (ITimerHandler* t : std::vector<ITimerHandler*>(timers))
            t->onTimer();
    }
    std::vector<ITimerHandler*> timers;
    TimerInterval interval = 0;
};

// A handler that offers a run loop as well, as Ardour's does; what it is told, recorded as
// RecordingHandler records it.
class LoopHandler : public VstObject<IComponentHandler, IRunLoop> {
public:
    tresult beginEdit(ParamID id) override { return record.beginEdit(id); }
    tresult performEdit(ParamID id, ParamValue value) override { return record.performEdit(id, value); }
    tresult endEdit(ParamID id) override { return record.endEdit(id); }
    tresult restartComponent(int32) override { return kResultOk; }
    tresult registerEventHandler(IEventHandler* h, FileDescriptor fd) override {
        return loop.registerEventHandler(h, fd);
    }
    tresult unregisterEventHandler(IEventHandler* h) override { return loop.unregisterEventHandler(h); }
    tresult registerTimer(ITimerHandler* h, TimerInterval ms) override { return loop.registerTimer(h, ms); }
    tresult unregisterTimer(ITimerHandler* h) override { return loop.unregisterTimer(h); }
    TestRunLoop loop; // owned by this object; never released through COM
    RecordingHandler record; // likewise
};

// What reaches the editor's visualisation exchange.
struct VizRecorder : CAudioInterfaceVizProcessor {
    void startViz() override { calls.push_back("start"); }
    void stopViz() override { calls.push_back("stop"); }
    void clearViz() override { calls.push_back("clear"); }
    long onVizData(CInputStream&) override { return 0; }
    long onExportSlotNames(CInputStream&) override { return 0; }
    std::vector<std::string> calls;
};

// A control on one parameter: the values it is told.
struct ParamRecorder : CParamInterfaceParamListener {
    long onParamInfoChange(CInputStream& s) override {
        int has = 0;
        if (long err = s.readInt32(has)) return err;
        if (has) {
            CPtrKeeper<CAudioParamInfo*> info;
            if (long err = CAudioParamInfo::createAndLoad(info, s)) return err;
        }
        return 0;
    }
    long onParamChange(CAudioParamChangeData const& c) override {
        if (c.group == 0 && c.first == 0 && c.count > 0 && c.values) values.push_back(c.values[0]);
        return 0;
    }
    std::vector<double> values;
};

// The application started by hand, as the module's first entry would, and one instance made
// through the factory.
class InProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(AppInit(), 0);
        platform::RunLoop::setMain(platform::RunLoop::current());
    }
    void TearDown() override {
        plugin.reset();
        module.reset();
        CAudioWrapperVST3RunLoop::detachAll();
        CAudioWrapperVST3RunLoop::setClock(nullptr);
        platform::RunLoop::current()->pump();
        platform::RunLoop::setMain(nullptr);
        AppDeinit();
    }

    void makeInstance() {
        std::string error;
        module = Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
        ASSERT_TRUE(module) << error;
        plugin = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        ASSERT_TRUE(plugin) << error;
        wrapper = dynamic_cast<CAudioWrapperVST3*>(plugin->component());
        ASSERT_NE(wrapper, nullptr);
    }

    std::shared_ptr<Vst3Module> module;
    std::unique_ptr<Vst3Plugin> plugin;
    CAudioWrapperVST3* wrapper = nullptr;
};

// An editor's tree beside the instance: its client connector finds the instance's base connector
// through "BaseConnectorRootPtr", as the editor view sets it.
class EditorTest : public InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        makeInstance();
        instanceRoot = wrapper->getRootObject();
        ASSERT_EQ(CApplication::initRootObject(editorRoot, CString()), 0);
        editorKeeper = editorRoot;
        ASSERT_EQ(editorRoot->setAttribute("BaseConnectorRootPtr", static_cast<void*>(&instanceRoot), true),
                  0);
        // The editor's objects are served on this thread by the bridge owner above them.
        static CObjectHandlers ownerHandlers;
        CObject::registerHandlers(ownerHandlers);
        ASSERT_EQ(
            CObject::registerCreator(CString("test:ui-bridge"), &CRunLoopBridgeOwner::create, &ownerHandlers),
            0);
        ASSERT_EQ(
            editorRoot->createChild(ui, CString("test:ui-bridge"), CString("ui"), false, nullptr, nullptr),
            0);
        ASSERT_EQ(child("other:param-interface-client-connector-uni", "interface-client-connector",
                        {{"timer-tag", "core:timer"}, {"base-connector", "plugin.interface-base-connector"}},
                        connector),
                  "");
        ASSERT_EQ(child("audio:interface-client", "interface-client",
                        {{"client-connector", "^interface-client-connector"},
                         {"group-names-param", "plugin.modMain.io-params.group-names"}},
                        client),
                  "");
        client->setVizProcessor(&viz);
        drain();
    }
    void TearDown() override {
        editorKeeper.reset();
        InProcessTest::TearDown();
    }

    template <class T>
    std::string child(char const* tag, char const* name,
                      std::vector<std::pair<char const*, char const*>> attrs, T*& out) {
        CAttributeMap map;
        for (auto const& [key, value] : attrs)
            map[CString(key)].assignOptimal(CString(value));
        CObject* made = nullptr;
        const long err = ui->createChild(made, CString(tag), CString(name), false, &map, nullptr);
        out = dynamic_cast<T*>(made);
        return test::errorMessage(err);
    }
    // What the instance queued for this editor is handled, as the editor's timer would.
    void drain() { ASSERT_EQ(connector->retrieveAndProcessBaseData(), 0); }

    CObject* instanceRoot = nullptr;
    CObject* editorRoot = nullptr;
    CObjectKeeper<CObject*> editorKeeper;
    CObject* ui = nullptr;
    CParamInterfaceClientConnectorUni* connector = nullptr;
    CAudioInterfaceClient* client = nullptr;
    VizRecorder viz;
};

TEST_F(EditorTest, HostAutomationReachesTheEditor) {
    ParamRecorder gain;
    client->listenParam(CString(OutGain), &gain);
    drain();
    ASSERT_FALSE(gain.values.empty());
    gain.values.clear();
    ASSERT_TRUE(plugin->setParameter(OutGainId, 0.2));
    drain();
    ASSERT_EQ(gain.values.size(), 1u);
    CAudioParam& param = wrapper->getParamCollector()->getParam(CString(OutGain));
    EXPECT_EQ(gain.values[0], param.getStorage().getElementValue(0, 0, -1.0));
    EXPECT_NE(gain.values[0], 1.0);
}

TEST_F(EditorTest, EditorGestureReachesTheHostAsBeginPerformEnd) {
    auto handler = VstPtr<RecordingHandler>::adopt(new RecordingHandler);
    ASSERT_EQ(plugin->controller()->setComponentHandler(handler.get()), kResultOk);
    ParamRecorder gain;
    const int listener = client->listenParam(CString(OutGain), &gain);
    drain();

    CAudioParam& param = wrapper->getParamCollector()->getParam(CString(OutGain));
    const double value = 0.5;
    CAudioParamChangeData change;
    change.group = 0;
    change.first = 0;
    change.count = 1;
    change.layout = param.getStorage().getInfo();
    change.values = &value;
    change.data = &param.getStorage().getData();
    const int undo = client->createUndoData(CString("Output gain"), false, 0);
    client->changeParam(listener, change, undo);
    client->submitUndoData(undo, CString());
    EXPECT_EQ(handler->calls, (std::vector<std::string>{"begin 17", "perform 17", "end 17"}));
    // The host was told the controller's new value.
    EXPECT_EQ(handler->performed, plugin->parameter(OutGainId));
    EXPECT_EQ(param.getStorage().getElementValue(0, 0, -1.0), value);
    ASSERT_EQ(plugin->controller()->setComponentHandler(nullptr), kResultOk);
}

// The editor knows the instance's channels as the host negotiated them before any audio flows: its
// routing window and labels list the host's inputs from the start.
TEST_F(EditorTest, NegotiatedChannelCountsReachTheEditorBeforeAnyAudio) {
    drain();
    EXPECT_EQ(client->getInputChannelCount(), 2); // the buses' default: stereo
    EXPECT_EQ(client->getOutputChannelCount(), 2);
    ASSERT_TRUE(plugin->setMainChannels(1, 1));
    drain();
    EXPECT_EQ(client->getInputChannelCount(), 1);
    EXPECT_EQ(client->getOutputChannelCount(), 1);
    EXPECT_EQ(client->getSidechainChannelCount(), 0);
}

TEST_F(EditorTest, SampleRateChannelsAndProcessingAreAnnounced) {
    EXPECT_EQ(client->getSampleRate(), 44100.0);
    ASSERT_TRUE(plugin->setMainChannels(1, 1));
    viz.calls.clear();
    // The set-up stops processing (it was not running), takes the rate and starts again.
    ASSERT_TRUE(plugin->setupProcessing(96000, 256, kSample32));
    drain();
    EXPECT_EQ(client->getSampleRate(), 96000.0);
    ASSERT_TRUE(plugin->start());
    std::vector<float> in(256, 0.25f), out(256);
    const float* ins[1] = {in.data()};
    float* outs[1] = {out.data()};
    ASSERT_TRUE(plugin->process(256, ins, outs));
    drain();
    EXPECT_EQ(client->getInputChannelCount(), 1);
    EXPECT_EQ(client->getOutputChannelCount(), 1);
    ASSERT_TRUE(plugin->stop());
    drain();
    // The product's visualisations are always active: the start is announced alone, and the stop
    // clears the displays rather than freezing them.
    EXPECT_EQ(viz.calls, (std::vector<std::string>{"start", "clear"}));
}

// The instance hands out the base connector that its editors' clients reach: the object
// "interface-base-connector" of its tree.
TEST_F(EditorTest, TheInstancesBaseConnectorIsTheOneItsEditorsReach) {
    CObject* declared = instanceRoot->findObject(CString("plugin.interface-base-connector"));
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(static_cast<CObject*>(wrapper->getBaseConnector()), declared);
    EXPECT_EQ(static_cast<CObject*>(connector->getBaseConnector()), declared);
}

// Each instance asks for the debug console while it lives and gives it back when it goes.
TEST_F(InProcessTest, AnInstanceHoldsTheConsoleWhileItLives) {
    const int before = getConsoleUserCount();
    ASSERT_NO_FATAL_FAILURE(makeInstance());
    EXPECT_EQ(getConsoleUserCount(), before + 1);
    wrapper = nullptr;
    plugin.reset();
    EXPECT_EQ(getConsoleUserCount(), before);
}

TEST_F(InProcessTest, MissingParameterListFailsTheStart) {
    // Instances made from a template that lacks the list.
    CResourceReader::enterResources(InProcessTestResources);
    // No instance exists yet, so the built shared tree may be extended for this test.
    CObject* shared = CObject::SharedObject.get();
    shared->markReadOnly(false);
    ASSERT_EQ(test::errorMessage(shared->loadXMLData(CString("TemplateWithoutList.xml"), false)), "");
    CObject* audio = shared->findObject(CString("shared::audio"));
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->setAttribute(CString("plugin-tag"), CString("plugin-without-list"), true), 0);
    shared->markReadOnly();

    std::string error;
    module = Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
    ASSERT_TRUE(module) << error;
    test::ScopedCaptureConsole capture;
    EXPECT_FALSE(Vst3Plugin::create(module, module->firstAudioEffect()->cid, error));
    EXPECT_NE(error.find("initialize failed"), std::string::npos) << error;
    bool named = false;
    for (auto const& line : capture.console.texts())
        named = named || line.find("Unable to find object 'plugin.ext-param-list'") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(InProcessTest, OneHostTimerFollowsTheNewestRunLoop) {
    auto factoryLoop = VstPtr<TestRunLoop>::adopt(new TestRunLoop);
    auto contextLoop = VstPtr<TestRunLoop>::adopt(new TestRunLoop);
    auto handler = VstPtr<LoopHandler>::adopt(new LoopHandler);
    auto factory = VstPtr<IPluginFactory>::adopt(CAudioWrapperVST3Factory::acquire());
    auto f3 = queryInterfaceAs<IPluginFactory3>(factory.get());
    ASSERT_TRUE(f3);
    ASSERT_EQ(f3->setHostContext(factoryLoop.get()), kResultTrue);
    EXPECT_EQ(factoryLoop->timers.size(), 1u);
    EXPECT_EQ(factoryLoop->interval, CAudioWrapperVST3RunLoop::LongestIntervalMs) << "no timer is due";

    // An instance's context replaces the factory's loop; its handler replaces its context.
    PClassInfo info{};
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(info.cid, IComponent::iid.tuid(), &obj), kResultOk);
    auto component = VstPtr<IComponent>::adopt(static_cast<IComponent*>(obj));
    ASSERT_EQ(component->initialize(contextLoop.get()), kResultOk);
    EXPECT_EQ(factoryLoop->timers.size(), 0u);
    EXPECT_EQ(contextLoop->timers.size(), 1u);
    auto controller = queryInterfaceAs<IEditController>(component.get());
    ASSERT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
    EXPECT_EQ(contextLoop->timers.size(), 0u);
    ASSERT_EQ(handler->loop.timers.size(), 1u);
    // The same run loop again registers nothing twice.
    ASSERT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
    EXPECT_EQ(handler->loop.timers.size(), 1u);
    // A handler that offers none takes the earlier one's with it: the context's takes over again.
    auto plain = VstPtr<RecordingHandler>::adopt(new RecordingHandler);
    ASSERT_EQ(controller->setComponentHandler(plain.get()), kResultOk);
    EXPECT_EQ(handler->loop.timers.size(), 0u);
    EXPECT_EQ(contextLoop->timers.size(), 1u);
    ASSERT_EQ(controller->setComponentHandler(handler.get()), kResultOk);
    ASSERT_EQ(handler->loop.timers.size(), 1u);

    // The timer runs what was posted to the framework's main loop.
    int ran = 0;
    platform::RunLoop::main()->post([](void* n) { ++*static_cast<int*>(n); }, &ran);
    handler->loop.fire();
    EXPECT_EQ(ran, 1);

    // When the instance lets go, the factory's loop takes over again, and with the factory none.
    ASSERT_EQ(component->terminate(), kResultOk);
    EXPECT_EQ(handler->loop.timers.size(), 0u);
    EXPECT_EQ(factoryLoop->timers.size(), 1u);
    controller.reset();
    component.reset();
    f3.reset();
    factory.reset();
    EXPECT_EQ(factoryLoop->timers.size(), 0u);
    EXPECT_EQ(CAudioWrapperVST3RunLoop::getDriver(), nullptr);
}

std::uint64_t FakeNow = 0;
std::uint64_t fakeNow() {
    return FakeNow;
}

// The host timer comes as often as the main loop's shortest timer needs, within its bounds, and
// a tick runs the timers due by then.
TEST_F(InProcessTest, HostTimerFollowsTheShortestMainLoopTimer) {
    constexpr std::uint64_t Ms = 1000000;
    const std::shared_ptr<platform::RunLoop> main = platform::RunLoop::main();
    ASSERT_EQ(main->shortestInterval(), 0u);
    FakeNow = 1000 * Ms;
    main->setClock(&fakeNow);
    makeInstance();
    auto handler = VstPtr<LoopHandler>::adopt(new LoopHandler);
    ASSERT_EQ(plugin->controller()->setComponentHandler(handler.get()), kResultOk);
    TestRunLoop& host = handler->loop;
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.interval, CAudioWrapperVST3RunLoop::LongestIntervalMs);

    // A 17 ms timer, as at 60 frames a second.
    int fired = 0;
    const int frame = main->addTimer(
        17 * Ms, 17 * Ms, [](void* n) { ++*static_cast<int*>(n); }, &fired);
    host.fire();
    ASSERT_EQ(host.timers.size(), 1u);
    EXPECT_EQ(host.interval, 17u);
    EXPECT_EQ(fired, 0);

    struct Step {
        std::uint64_t atMs;
        int fired;
    };
    // Due at 17, 34, 51 ms: a tick a little early takes it; the grid stays.
    const Step steps[] = {{12, 0}, {16, 1}, {17, 1}, {33, 2}, {45, 2}, {52, 3}, {60, 3}};
    for (Step const& step : steps) {
        SCOPED_TRACE(step.atMs);
        FakeNow = 1000 * Ms + step.atMs * Ms;
        host.fire();
        EXPECT_EQ(fired, step.fired);
    }

    // Faster than the bound: the bound; the timers gone: the longest interval again.
    const int fast = main->addTimer(
        Ms, Ms, [](void*) {}, nullptr);
    host.fire();
    EXPECT_EQ(host.interval, CAudioWrapperVST3RunLoop::ShortestIntervalMs);
    main->removeTimer(fast);
    host.fire();
    EXPECT_EQ(host.interval, 17u);
    main->removeTimer(frame);
    host.fire();
    EXPECT_EQ(host.interval, CAudioWrapperVST3RunLoop::LongestIntervalMs);
    EXPECT_EQ(host.timers.size(), 1u);
    ASSERT_EQ(plugin->controller()->setComponentHandler(nullptr), kResultOk);
    main->setClock(nullptr);
}

TEST_F(InProcessTest, SilentHostTimerCountsAsMissing) {
    constexpr std::uint64_t Ms = 1000000;
    FakeNow = 1000 * Ms;
    CAudioWrapperVST3RunLoop::setClock(&fakeNow);
    makeInstance();
    auto handler = VstPtr<LoopHandler>::adopt(new LoopHandler);
    ASSERT_EQ(plugin->controller()->setComponentHandler(handler.get()), kResultOk);
    ASSERT_EQ(handler->loop.timers.size(), 1u);
    // A timer that fires is trusted to come again...
    handler->loop.fire();
    int ran = 0;
    platform::RunLoop::main()->post([](void* n) { ++*static_cast<int*>(n); }, &ran);
    FakeNow += (CAudioWrapperVST3RunLoop::SilentMs - 1) * Ms;
    ASSERT_TRUE(plugin->setParameter(OutGainId, 0.3));
    EXPECT_EQ(ran, 0);
    // ...until it has been silent too long; then host calls run the loop again.
    FakeNow += Ms;
    ASSERT_TRUE(plugin->setParameter(OutGainId, 0.4));
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(plugin->controller()->setComponentHandler(nullptr), kResultOk);
}

// A program renamed to 100,000 characters of four UTF-8 bytes each (far more than a state's string
// holds) keeps what fits one with its id, 15,358: the state the host saves loads back, into the
// same instance and a fresh one, with that name.
TEST_F(InProcessTest, AStateWithAProgramRenamedAtLengthLoadsBack) {
    makeInstance();
    auto typed = [](int length) { return CString(std::wstring(std::size_t(length), L'\U0001F600').c_str()); };
    CAudioParamRegistry* registry = wrapper->getParamRegistry();
    ASSERT_NE(registry, nullptr);
    const int program = registry->getCurrentProgram();
    registry->setPresetName(program, typed(100000), nullptr);
    const CString saved = registry->getProgramName(program);
    CString id, name;
    CAudioParamRegistry::separateIdAndName(saved, id, name);
    EXPECT_EQ(name, typed(15358));

    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_TRUE(plugin->setState(state)) << plugin->error();
    std::string error;
    auto fresh = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
    ASSERT_TRUE(fresh) << error;
    ASSERT_TRUE(fresh->setState(state)) << fresh->error();
    auto* other = dynamic_cast<CAudioWrapperVST3*>(fresh->component());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getParamRegistry()->getProgramName(program), saved);
}

TEST_F(InProcessTest, WithoutRunLoopHostCallsRunTheMainLoop) {
    makeInstance();
    EXPECT_EQ(CAudioWrapperVST3RunLoop::getDriver(), nullptr);
    int ran = 0;
    platform::RunLoop::main()->post([](void* n) { ++*static_cast<int*>(n); }, &ran);
    ASSERT_TRUE(plugin->setParameter(OutGainId, 0.3));
    EXPECT_EQ(ran, 1);
    platform::RunLoop::main()->post([](void* n) { ++*static_cast<int*>(n); }, &ran);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin->getState(state));
    EXPECT_EQ(ran, 2);
    // The audio thread never runs it.
    platform::RunLoop::main()->post([](void* n) { ++*static_cast<int*>(n); }, &ran);
    ASSERT_TRUE(plugin->setupProcessing(48000, 64, kSample32));
    ASSERT_TRUE(plugin->start());
    const int before = ran;
    std::vector<float> in(64), out(64);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    ASSERT_TRUE(plugin->process(64, ins, outs));
    EXPECT_EQ(ran, before);
}

// ---- A host that keeps a copy of every value ----

constexpr ParamID ProgramId = 999;
constexpr ParamID ExtParamCount = 35;
constexpr int ProgramCount = 7;

double programValue(int program) {
    return program / double(ProgramCount - 1);
}

// One silent block of `frames` samples on two channels.
void playSilence(Vst3Plugin& p, int frames) {
    std::vector<float> in(std::size_t(frames), 0.0f), out0(in), out1(in);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    EXPECT_TRUE(p.process(frames, ins, outs)) << p.error();
}

// A host plays lanes of three bands, 1EQ4, 1EQ8 and 1EQ12, which move them from +6 dB to -6 dB
// between two steps of other bands and their undo. In a host's Latch mode an edit of a band writes
// its lane from then on until the transport stops, so an undo, a redo or a jump in the change log
// sends the edits of its steps' bands alone, and the laned bands stay where their lanes hold them.
TEST_F(EditorTest, AnUndoSendsNoEditOfTheBandsItsStepsLeft) {
    constexpr char Gains[] = "plugin.modMain.modTamselZIZ.gains";
    // Band gain "1EQ<n>" is the host's parameter n + 1; 0.75 is +6 dB, 0.25 -6 dB.
    constexpr int Laned[] = {4, 8, 12};
    auto handler = VstPtr<RecordingHandler>::adopt(new RecordingHandler);
    ASSERT_EQ(plugin->controller()->setComponentHandler(handler.get()), kResultOk);
    ASSERT_TRUE(plugin->setupProcessing(48000, 64, kSample32));
    ASSERT_TRUE(plugin->start());
    ParamRecorder recorder;
    const int listener = client->listenParam(CString(Gains), &recorder);
    drain();
    CAudioParam& gains = wrapper->getParamCollector()->getParam(CString(Gains));
    auto lanes = [&](double value) {
        for (int band : Laned)
            ASSERT_TRUE(plugin->setParameter(ParamID(band + 1), value)) << plugin->error();
        playSilence(*plugin, 64);
    };
    // A step of the editor: one band set, as a double click sets it. Gains are held as factors.
    auto stepOf = [&](int band, double dB) {
        const double gain = std::pow(10.0, dB / 20.0);
        CAudioParamChangeData change;
        change.first = band;
        change.count = 1;
        change.layout = gains.getStorage().getInfo();
        change.values = &gain;
        const int undo = client->createUndoData(CString("EQ change"), false, 0);
        client->changeParam(listener, change, undo);
        client->submitUndoData(undo, CString());
    };
    ASSERT_NO_FATAL_FAILURE(lanes(0.75));
    stepOf(2, 3.0);
    stepOf(6, -3.0);
    ASSERT_NO_FATAL_FAILURE(lanes(0.25));
    for (int band : Laned) {
        CAudioParamSync sync(&gains, nullptr);
        ASSERT_NEAR(gains.getStorage().getElementValue(0, band, 0.0), std::pow(10.0, -6.0 / 20.0), 1e-9) << band;
    }
    struct Move {
        char const* what;
        int position;
        std::vector<std::string> heard; // every call but those of the laned bands
    } const moves[] = {
        {"an undo", 1, {"begin 7", "perform 7", "end 7"}},
        {"its redo", 2, {"begin 7", "perform 7", "end 7"}},
        {"a jump back over both steps, the newest first", 0,
         {"begin 7", "perform 7", "begin 3", "perform 3", "end 7", "end 3"}},
        {"a jump forward over both", 2, {"begin 3", "perform 3", "begin 7", "perform 7", "end 3", "end 7"}},
    };
    for (Move const& m : moves) {
        SCOPED_TRACE(m.what);
        {
            std::lock_guard<std::mutex> lock(handler->callsLock);
            handler->calls.clear();
        }
        client->setUndoHistoryPos(m.position);
        // The host begins blocks with the one-offs open: their ends come at a turn of its run loop
        // once two blocks have begun after the edits, which the instance's own thread may make late.
        auto isClosed = [&] {
            const std::vector<std::string> calls = handler->heard();
            const auto count = [&](char const* kind) {
                return std::count_if(calls.begin(), calls.end(), [&](std::string const& c) { return c.starts_with(kind); });
            };
            return count("begin ") > 0 && count("begin ") == count("end ");
        };
        for (int turns = 0; turns < 2000 && !isClosed(); ++turns) {
            playSilence(*plugin, 64);
            { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
            if (!isClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<std::string> heard, laned;
        for (std::string const& call : handler->heard()) {
            const bool ofLane = std::any_of(std::begin(Laned), std::end(Laned), [&](int band) {
                return call.ends_with(" " + std::to_string(band + 1));
            });
            (ofLane ? laned : heard).push_back(call);
        }
        EXPECT_EQ(laned, std::vector<std::string>{});
        EXPECT_EQ(heard, m.heard);
        for (int band : Laned)
            EXPECT_EQ(plugin->parameter(ParamID(band + 1)), 0.25) << band;
    }
    ASSERT_TRUE(plugin->stop());
    ASSERT_EQ(plugin->controller()->setComponentHandler(nullptr), kResultOk);
}

// Lanes of 1EQ4, 1EQ8 and 1EQ12 hold +6 dB and play a -6 dB section. 1EQ2 is set, A copied to B,
// 1EQ6 set; inside the section the user switches to B, or loads a program from the top bar, and
// the lanes' points of the next block come before the edits are made at the end of the run loop's
// turn (in Touch, the host also sets the lane's value on the controller). Every laned band the
// change moves reaches the host with the value the change gave it, and plays it.
TEST_F(EditorTest, AnABSwitchOrAProgramReachesTheHostForEveryBandWhileLanesPlay) {
    constexpr ParamID Laned[] = {5, 9, 13}; // 1EQ4, 1EQ8, 1EQ12
    // The host's run loop takes the calls, as Ardour's does: none is made by the plug-in's own thread.
    auto host = VstPtr<LoopHandler>::adopt(new LoopHandler);
    RecordingHandler* handler = &host->record;
    ASSERT_EQ(plugin->controller()->setComponentHandler(host.get()), kResultOk);
    ASSERT_TRUE(plugin->setupProcessing(48000, 64, kSample32));
    ASSERT_TRUE(plugin->start());
    struct Registry : CParamInterfaceRegistryListener {
        void onRegistryAttach() override {}
    } registry;
    int registryId = -1;
    client->listenRegistry(CString("plugin.param-registry"), &registry, registryId);
    drain();
    ASSERT_NE(registryId, -1);
    auto lanes = [&](double value) {
        for (ParamID id : Laned)
            ASSERT_TRUE(plugin->setParameter(id, value)) << plugin->error();
        playSilence(*plugin, 64);
    };
    // The ends of the one-offs come once two blocks have begun, at a turn of the run loop.
    auto settle = [&] {
        auto isClosed = [&] {
            const std::vector<std::string> calls = handler->heard();
            const auto count = [&](char const* kind) {
                return std::count_if(calls.begin(), calls.end(), [&](std::string const& c) { return c.starts_with(kind); });
            };
            return count("begin ") == count("end ");
        };
        for (int turns = 0; turns < 2000 && !isClosed(); ++turns) {
            playSilence(*plugin, 64);
            host->loop.fire();
            if (!isClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(isClosed());
    };
    host->loop.fire();
    ASSERT_NO_FATAL_FAILURE(lanes(0.75));
    ASSERT_TRUE(plugin->setParameter(3, 0.6)); // 1EQ2
    playSilence(*plugin, 64);
    client->updateShadowPreset(registryId);
    ASSERT_TRUE(plugin->setParameter(7, 0.4)); // 1EQ6
    playSilence(*plugin, 64);
    ASSERT_NO_FATAL_FAILURE(settle());
    const auto swap = [&] { client->exchangeShadowPreset(registryId); };
    struct Change {
        char const* what;
        bool touch;
        std::function<void()> before, make;
    } const changes[] = {
        {"a switch to B (Latch)", false, [] {}, swap},
        {"a switch to B (Touch), from A", true, swap, swap},
        {"a program from the top bar (Touch)", true, [] {}, [&] { client->setCurrentProgram(registryId, 2); }},
        {"a program from the top bar (Latch)", false, [] {}, [&] { client->setCurrentProgram(registryId, 3); }},
    };
    for (Change const& c : changes) {
        SCOPED_TRACE(c.what);
        c.before();
        ASSERT_NO_FATAL_FAILURE(lanes(0.25));
        ASSERT_NO_FATAL_FAILURE(settle());
        {
            std::lock_guard<std::mutex> lock(handler->callsLock);
            handler->calls.clear();
            handler->told.clear();
        }
        std::map<ParamID, float> changed;
        {
            const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
            c.make();
            drain();
            for (ParamID id : Laned)
                if (float(plugin->parameter(id)) != 0.25f) changed[id] = float(plugin->parameter(id));
            // The lanes' points, in process data alone, while the edits wait for the turn's end.
            for (ParamID id : Laned)
                ASSERT_TRUE(plugin->nextChanges().addChange(id, 0, 0.25));
            playSilence(*plugin, 64);
            // Touch sets the lane's value on the controller too.
            for (ParamID id : Laned) {
                if (c.touch) {
                    ASSERT_EQ(plugin->controller()->setParamNormalized(id, 0.25), kResultOk);
                }
            }
        }
        ASSERT_NO_FATAL_FAILURE(settle());
        ASSERT_FALSE(changed.empty());
        std::map<ParamID, float> told;
        {
            std::lock_guard<std::mutex> lock(handler->callsLock);
            for (ParamID id : Laned)
                if (handler->told.contains(id)) told[id] = float(handler->told[id]);
        }
        EXPECT_EQ(told, changed);
        for (auto const& [id, value] : changed)
            EXPECT_EQ(float(plugin->parameter(id)), value) << id;
    }
    client->unlistenRegistry(registryId);
    ASSERT_TRUE(plugin->stop());
    ASSERT_EQ(plugin->controller()->setComponentHandler(nullptr), kResultOk);
}

// A program the host chooses while the audio runs reaches the audio thread with the values it
// names alone: every number handed over is the one the parameter holds after the change, none is
// the listed value of the program left, which its slot gets back.
TEST_F(InProcessTest, AHostProgramChangeHandsTheAudioTheNewProgramsValuesAlone) {
    constexpr ParamID Band = 10;
    makeInstance();
    ASSERT_TRUE(plugin->setupProcessing(48000, 64, kSample32));
    ASSERT_TRUE(plugin->start());
    ASSERT_TRUE(plugin->setParameter(ProgramId, programValue(2)));
    ASSERT_TRUE(plugin->setParameter(Band, 0.95));
    playSilence(*plugin, 64);
    CAudioParamCollector* collector = wrapper->getParamCollector();
    ASSERT_EQ(collector->getPendingEvents(), nullptr);

    ASSERT_TRUE(plugin->setParameter(ProgramId, programValue(4)));
    CAudioEventList const* pending = collector->getPendingEvents();
    ASSERT_NE(pending, nullptr);
    int numbers = 0;
    for (CAudioEvent const* e = pending->head; e; e = e->next) {
        CAudioParamChangeData const& c = e->change;
        if (c.layout.dataType != 0 || c.group < 0 || !c.values) continue;
        CAudioParamSync sync(e->param, nullptr);
        CAudioParamStorage const& now = e->param->getStorage();
        const int es = c.layout.elementSize > 0 ? c.layout.elementSize : 1;
        for (long i = 0; i < (long)c.count * es; ++i) {
            const long k = (long)c.first * es + i;
            ASSERT_LT(k, (long)now.getElementCount(c.group) * es)
                << e->param->getName().convertToASCII().getCStr();
            EXPECT_EQ(c.values[i], now.getGroupValues(c.group)[k])
                << e->param->getName().convertToASCII().getCStr() << " group " << c.group << " value " << k;
            ++numbers;
        }
    }
    EXPECT_GT(numbers, 0);
    playSilence(*plugin, 64);
    EXPECT_NEAR(plugin->parameter(Band), wrapper->getParamNormalized(Band), 1e-12);
    ASSERT_TRUE(plugin->stop());
}

// The program left holds in its slot what played in it, edits included; after a state the host
// loaded over it, what the host's list names of it, as the live values hold after activating that
// list with the persistent values kept. A twin instance given the same steps is the reference: its
// live values, or the list activated.
TEST_F(InProcessTest, TheProgramLeftHoldsWhatPlayedOrTheListUnderAState) {
    constexpr ParamID Band = 10;
    constexpr ParamID BypassId = 0; // a persistent value, kept out of programs
    makeInstance();
    std::vector<std::uint8_t> state;
    {
        std::string error;
        auto source = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        ASSERT_TRUE(source) << error;
        ASSERT_TRUE(source->setParameter(ProgramId, programValue(5)));
        ASSERT_TRUE(source->setParameter(Band, 0.2));
        ASSERT_TRUE(source->setParameter(OutGainId, 0.3));
        ASSERT_TRUE(source->getState(state));
    }
    auto setGroupSel = [](CAudioWrapperVST3* w, double v) {
        CAudioParam& sel = w->getParamCollector()->getParam(CString("plugin.modMain.groupsel"));
        sel.setSingleElement(v, nullptr, nullptr);
    };
    struct Case {
        char const* between;
        std::function<void(Vst3Plugin&, CAudioWrapperVST3*)> steps;
        int next;
        bool state = false;
    };
    const Case cases[] = {
        {"nothing, another chosen", [](Vst3Plugin&, CAudioWrapperVST3*) {}, 4},
        {"edits, another chosen",
         [](Vst3Plugin& p, CAudioWrapperVST3*) {
             EXPECT_TRUE(p.setParameter(Band, 0.95));
             EXPECT_TRUE(p.setParameter(OutGainId, 0.25));
         },
         4},
        {"a state, another chosen",
         [&](Vst3Plugin& p, CAudioWrapperVST3*) { EXPECT_TRUE(p.setState(state)); }, 4, true},
        {"persistent values and edits, another chosen",
         [&](Vst3Plugin& p, CAudioWrapperVST3* w) {
             EXPECT_TRUE(p.setParameter(BypassId, 1.0));
             setGroupSel(w, 5.0);
             EXPECT_TRUE(p.setParameter(Band, 0.95));
         },
         4},
        {"edits, the current chosen again",
         [](Vst3Plugin& p, CAudioWrapperVST3*) { EXPECT_TRUE(p.setParameter(Band, 0.95)); }, 2},
        {"persistent values and a state, the current chosen again",
         [&](Vst3Plugin& p, CAudioWrapperVST3* w) {
             EXPECT_TRUE(p.setState(state));
             EXPECT_TRUE(p.setParameter(BypassId, 1.0));
             setGroupSel(w, 6.0);
         },
         2, true},
    };
    auto record = [](CAudioParamRegistry* registry, int index) {
        CWriteSeqBuffer out(256);
        EXPECT_EQ(registry->acquirePreset(false, index, -1, out), 0);
        CWriteSeqBuffer::ByteBuffer bytes;
        out.moveToBuffer(bytes);
        return std::vector<unsigned char>(bytes.data, bytes.data + bytes.capacity);
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.between);
        std::string error;
        auto a = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        auto b = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        ASSERT_TRUE(a && b) << error;
        auto* wa = dynamic_cast<CAudioWrapperVST3*>(a->component());
        auto* wb = dynamic_cast<CAudioWrapperVST3*>(b->component());
        ASSERT_TRUE(wa && wb);
        ASSERT_TRUE(a->setParameter(ProgramId, programValue(2)));
        ASSERT_TRUE(b->setParameter(ProgramId, programValue(2)));
        CAudioParamRegistry* ra = wa->getParamRegistry();
        CAudioParamRegistry* rb = wb->getParamRegistry();
        CAudioPreset listed;
        rb->acquirePreset(listed, -1);
        c.steps(*a, wa);
        c.steps(*b, wb);

        ASSERT_TRUE(a->setParameter(ProgramId, programValue(c.next)));
        ASSERT_EQ(ra->getCurrentProgram(), c.next);
        if (c.state) {
            CSyncKeeper keep(rb->getRegistryLock());
            rb->activatePreset(listed, nullptr, false, -1);
        }
        EXPECT_EQ(record(ra, 2), record(rb, 2));
    }
}

// Every value of the host's parameters, the program parameter last.
std::vector<double> readValues(Vst3Plugin& p) {
    std::vector<double> values;
    for (ParamID id = 0; id < ExtParamCount; ++id)
        values.push_back(p.controller()->getParamNormalized(id));
    values.push_back(p.controller()->getParamNormalized(ProgramId));
    return values;
}

// A host that keeps its own copy of every value, as Ardour does. After each of its calls into the
// plug-in, and again after each restart, it reads every value; one that differs from its copy
// becomes its copy and goes to the processor in the next block, as does an edit the plug-in reports.
// Its program change goes to the controller and into the next block; it may also come unread, the
// next block played before the host reads again (Ardour's load when the plug-in's restart comes
// after its next block), and so may a state it does not hand to the controller. Its own edits go
// into the next block first and to the controller later (Ardour writes them to the controller at
// its next read of a value, JUCE by a timer), and so does its automation; or to the controller
// first, as other hosts do, and into the next block or one it plays when told, after a program or a
// state it chose since. It offers its run loop on its handler and turns it
// after each step, so that the plug-in's calls come then, on its thread; one that comes while it is
// inside a call into the plug-in is counted. The plug-in tells a loop that turns from one that does
// not by the time since its last turn: the host stops the plug-in's clock while it lives, so that
// its loop is seen turning however long a step takes on a loaded machine (a loop seen silent has
// the plug-in's own thread make its calls at once, between the host's calls, or after the host has
// taken what it was told; a restart asked for after one choice then comes apart from that of the
// next).
class CopyingHost : public VstObject<IComponentHandler, IUnitHandler, IRunLoop> {
public:
    // The longest block, for one with that many points of a parameter.
    static constexpr int32 MaxBlock = 8192;
    explicit CopyingHost(Vst3Plugin& p) : p_(p), held_(readValues(p)) {
        CAudioWrapperVST3RunLoop::setClock([]() -> std::uint64_t { return 1; });
    }
    ~CopyingHost() override { CAudioWrapperVST3RunLoop::setClock(nullptr); }

    void chooseProgram(int program) {
        call([&] { EXPECT_TRUE(p_.setParameter(ProgramId, programValue(program))) << p_.error(); });
    }
    // As chooseProgram, without reading the values after it.
    void chooseProgramUnread(int program) {
        callUnread([&] { EXPECT_TRUE(p_.setParameter(ProgramId, programValue(program))) << p_.error(); });
    }
    // Into the next block, which plays now; to the controller at writeCopies.
    void edit(ParamID id, double value) {
        editQueued(id, value);
        play();
    }
    // Into the next block, which plays later.
    void editQueued(ParamID id, double value) {
        held_[id] = edited_[id] = value;
        const int edit = nextEdit_++;
        send(id, value, Point::First, edit);
        if (copies_.empty()) copiesSince_ = blocks_;
        copies_.push_back({id, value, Point::First, edit});
    }
    // How it writes the copies to the controller of its edits and automation in process data
    // first: as Ardour, one a parameter of the value it then holds, within its next read (a
    // script's, or its own after a call into the plug-in); as JUCE 8, the latest of each parameter
    // by a 60 Hz timer, so at most a tick late (also after a program chosen since, with the value
    // from before it), reading the values at the plug-in's restarts and after a state it loads, a
    // value it read sent only in place of an edit that waits for its block; or
    // when told, the latest edit of each parameter, as Ardour's read that comes before the
    // plug-in's restart reached it writes them.
    enum class LateCopies { Ardour, Juce, Told };
    void writeLateCopies(LateCopies style) { lateCopies_ = style; }
    // edits: Ardour's read comes before the plug-in's restart reached it, so that it still holds
    // its latest edit of each parameter.
    void writeCopies(bool edits = false) {
        if (lateCopies_ == LateCopies::Ardour && !edits) {
            readBack();
            if (!copies_.empty()) writeHeld();
            return;
        }
        // The latest of each parameter. JUCE's timer writes the latest value its other threads set,
        // also where its message thread set another since; an edit whose block never brought it,
        // the message thread's replacing it first, is left out: the record cannot tell that copy
        // from a new edit (hosts.md).
        std::vector<Point> copies;
        for (std::size_t i = 0; i < copies_.size(); ++i) {
            bool later = lateCopies_ == LateCopies::Juce && !reached_.contains(copies_[i].edit) &&
                         edited_[copies_[i].id] != copies_[i].value;
            for (std::size_t j = i + 1; j < copies_.size(); ++j)
                later = later || copies_[j].id == copies_[i].id;
            if (!later) copies.push_back(copies_[i]);
        }
        copies_.clear();
        call([&] {
            for (Point const& copy : copies) {
                if (onController) onController(copy.id, copy.value, copy.edit, holds(copy.id, copy.value));
                EXPECT_EQ(p_.controller()->setParamNormalized(copy.id, copy.value), kResultOk);
                // Its process copy, not sent yet, is no first copy any more.
                for (Point& point : pending_)
                    if (point.edit == copy.edit) point.kind = Point::Second;
            }
        });
    }
    // The copies to the controller of its edits so far never come.
    void forgetCopies() { copies_.clear(); }
    // Time passes: a timer that writes copies (JUCE's) has fired.
    void pass(std::uint64_t ms) {
        if (lateCopies_ == LateCopies::Juce && ms >= TickMilliseconds && !copies_.empty()) writeCopies();
    }
    // To the controller, then into the next block.
    void editController(ParamID id, double value) {
        held_[id] = value;
        call([&] { EXPECT_TRUE(p_.setParameter(id, value)) << p_.error(); });
    }
    // To the controller now; into the block played at playCopies, or into the next block when the
    // host sends its copies so.
    void editControllerFirst(ParamID id, double value) {
        editControllerFirst(id, std::vector<double>{value});
    }
    // A drag: the values one after the other in one call (it reads after the last).
    void editControllerFirst(ParamID id, std::vector<double> const& values, bool echoed = true) {
        call([&] {
            for (double value : values) {
                const int edit = nextEdit_++;
                if (onController) onController(id, value, edit, holds(id, value));
                held_[id] = edited_[id] = value;
                EXPECT_EQ(p_.controller()->setParamNormalized(id, value), kResultOk);
                if (!echoed) continue;
                if (copiesInNextBlock_)
                    send(id, value, Point::Second, edit);
                else
                    blockCopies_.push_back({id, value, Point::Second, edit});
            }
        });
    }
    void playCopies() {
        pending_.insert(pending_.end(), blockCopies_.begin(), blockCopies_.end());
        blockCopies_.clear();
        play();
    }
    // Into the next block alone, which plays now.
    void automate(ParamID id, double value) {
        automateQueued(id, value);
        play();
    }
    // Its late copy comes as an edit's (Ardour's read writes what automation set; JUCE's timer
    // what its other threads set).
    void automateQueued(ParamID id, double value) {
        editQueued(id, value);
    }
    // How it sends its blocks: every value at its own offset, or the latest of each parameter (at
    // offset 0, where a later point replaces an earlier one); its copies of edits to the
    // controller in the next block, or when told (playCopies).
    void sendEveryValue(bool every) { everyValue_ = every; }
    void sendCopiesInNextBlock(bool next) { copiesInNextBlock_ = next; }
    // Samples a block (512 unless set before the first block).
    void setBlockSize(int32 samples) { blockSize_ = samples; }
    // A point of a block: the first copy of an edit (or automation), the second, or a value the
    // host heard. Each edit is numbered as it is made, from 0.
    struct Point {
        enum Kind { First, Second, Heard };
        ParamID id;
        double value;
        Kind kind;
        int edit = -1; // none: heard
    };
    // Told of every block as it plays, with its points as sent, and of every value read, each
    // parameter's, the program's last.
    std::function<void(std::vector<Point> const&)> onBlock;
    // Told, before a block, of the edits whose own points it leaves out, a later point bringing
    // their value.
    std::function<void(std::vector<Point> const&)> onMerged;
    std::function<void(std::vector<double> const&)> onRead;
    // Told of each copy of an edit to the controller before it is written, and whether the plug-in
    // holds its value already.
    std::function<void(ParamID, double, int edit, bool holds)> onController;
    void loadState(std::vector<std::uint8_t> const& state, bool intoController) {
        call([&] {
            auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(state));
            EXPECT_EQ(p_.component()->setState(stream.get()), kResultOk);
            if (!intoController) return;
            stream->seek(0, kIBSeekSet, nullptr);
            EXPECT_EQ(p_.controller()->setComponentState(stream.get()), kResultOk);
        }, true);
    }
    // A state not handed to the controller, the values not read after it.
    void loadStateUnread(std::vector<std::uint8_t> const& state) {
        callUnread([&] {
            auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(state));
            EXPECT_EQ(p_.component()->setState(stream.get()), kResultOk);
        });
    }
    void saveState(std::vector<std::uint8_t>& state) {
        call([&] { EXPECT_TRUE(p_.getState(state)) << p_.error(); });
    }
    // Its run loop turns (also before a step, so that the plug-in counts it as running), it takes
    // what the plug-in told it, and a block plays.
    void settle() {
        hear();
        play();
    }
    // Its run loop turns and it takes what the plug-in told it.
    void hear() {
        turn();
        std::vector<Told> told;
        {
            std::lock_guard<std::mutex> lock(sync_);
            told.swap(told_);
        }
        for (Told const& t : told) {
            if (t.restart) {
                ++restarts_;
                readBack();
            } else {
                take(t.id, t.value);
            }
        }
    }
    // A block, as long as its most points of one parameter need (up to MaxBlock), else of the
    // block size.
    void play() {
        if (!p_.running()) {
            EXPECT_TRUE(p_.setupProcessing(48000, std::max(blockSize_, MaxBlock), kSample32));
            EXPECT_TRUE(p_.start());
        }
        // A timer tick comes at the latest as many blocks after the edits as make its time.
        if (lateCopies_ == LateCopies::Juce && !copies_.empty() &&
            (blocks_ - copiesSince_) * std::uint64_t(blockSize_) * 1000 >= TickMilliseconds * 48000)
            writeCopies();
        ++blocks_;
        std::vector<Point> points;
        std::map<ParamID, int32> offsets;
        std::map<ParamID, std::size_t> lastAt; // each parameter's last point sent
        // What it heard goes out only while it still holds it.
        std::erase_if(pending_, [this](Point const& point) {
            return point.kind == Point::Heard && held_[point.id] != point.value;
        });
        std::map<ParamID, int32> counts;
        for (Point const& point : pending_)
            ++counts[point.id];
        int32 samples = blockSize_;
        for (auto const& [id, n] : counts)
            samples = std::clamp(everyValue_ ? n : 1, samples, std::max(blockSize_, MaxBlock));
        // Edits whose value the block brings as a later point's, one value a block.
        std::vector<Point> merged;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            Point const& point = pending_[i];
            std::size_t later = 0;
            for (std::size_t j = i + 1; j < pending_.size() && !everyValue_; ++j)
                if (pending_[j].id == point.id) later = j;
            if (later != 0) {
                if (point.kind == Point::First && pending_[later].value == point.value) {
                    merged.push_back(point);
                    reached_.insert(point.edit);
                }
                continue;
            }
            if (point.edit >= 0) reached_.insert(point.edit);
            // Points beyond the block's samples replace one another at its last sample.
            const int32 offset = everyValue_ ? std::min(offsets[point.id]++, samples - 1) : 0;
            EXPECT_TRUE(p_.nextChanges().addChange(point.id, offset, point.value));
            if (offsets[point.id] > samples) {
                points[lastAt[point.id]] = point;
            } else {
                lastAt[point.id] = points.size();
                points.push_back(point);
            }
        }
        pending_.clear();
        if (onMerged) onMerged(merged);
        if (onBlock) onBlock(points);
        std::vector<float> silence(static_cast<std::size_t>(samples)), out0(silence.size()),
            out1(silence.size());
        const float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {out0.data(), out1.data()};
        EXPECT_TRUE(p_.process(samples, in, out)) << p_.error();
    }
    void turn() { loop_.fire(); }
    int takeRestarts() { return std::exchange(restarts_, 0); }
    Vst3Plugin& plugin() const { return p_; }
    std::vector<double> const& held() const { return held_; }
    int calledBackInside() const { return calledBackInside_; }

    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID id, ParamValue value) override { return tell({false, id, value}); }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32 flags) override {
        return flags & kParamValuesChanged ? tell({true, 0, 0}) : kResultOk;
    }
    tresult notifyUnitSelection(UnitID) override { return kResultOk; }
    tresult notifyProgramListChange(ProgramListID, int32) override { return kResultOk; }
    tresult registerEventHandler(IEventHandler* h, FileDescriptor fd) override {
        return loop_.registerEventHandler(h, fd);
    }
    tresult unregisterEventHandler(IEventHandler* h) override { return loop_.unregisterEventHandler(h); }
    tresult registerTimer(ITimerHandler* h, TimerInterval ms) override { return loop_.registerTimer(h, ms); }
    tresult unregisterTimer(ITimerHandler* h) override { return loop_.unregisterTimer(h); }

private:
    struct Told {
        bool restart;
        ParamID id;
        ParamValue value;
    };

    // reads: JUCE reads the values after a call only where it loads a state; else when the
    // plug-in's restart reaches it.
    template <class F> void call(F const& f, bool reads = false) {
        callUnread(f);
        if (lateCopies_ != LateCopies::Juce || reads) readBack();
        if (lateCopies_ == LateCopies::Ardour && !copies_.empty()) writeHeld();
    }
    // Ardour's copies within a read: one a parameter, of the value it holds. An edit whose value
    // the read replaced before its block is never sent; the host sends what it read instead.
    void writeHeld() {
        std::vector<Point> latest;
        for (Point const& copy : copies_) {
            auto same =
                std::find_if(latest.begin(), latest.end(), [&](Point const& l) { return l.id == copy.id; });
            if (same != latest.end())
                *same = copy;
            else
                latest.push_back(copy);
        }
        callUnread([&] {
            for (Point const& copy : latest) {
                const double value = held_[copy.id];
                const bool twin = value == copy.value;
                if (onController) onController(copy.id, value, twin ? copy.edit : -1, holds(copy.id, value));
                EXPECT_EQ(p_.controller()->setParamNormalized(copy.id, value), kResultOk);
                const auto unsent = [&](Point const& point) {
                    return point.kind == Point::First && point.id == copy.id &&
                           std::any_of(copies_.begin(), copies_.end(),
                                       [&](Point const& c) { return c.edit == point.edit; });
                };
                if (!twin) std::erase_if(pending_, unsent);
                for (Point& point : pending_)
                    if (twin && point.edit == copy.edit && unsent(point)) point.kind = Point::Second;
            }
        });
        copies_.clear();
    }
    // Whether the plug-in holds value already (read without the host reading it).
    bool holds(ParamID id, double value) const {
        auto* wrapper = dynamic_cast<CAudioWrapperVST3*>(p_.component());
        CAudioWrapperVST3ParamBase const* param = wrapper ? wrapper->findParameter(id) : nullptr;
        return param && param->hasValue(value);
    }
    template <class F> void callUnread(F const& f) {
        inside_ = true;
        f();
        inside_ = false;
    }
    void readBack() {
        const std::vector<double> read = readValues(p_);
        if (onRead) onRead(read);
        for (ParamID id = 0; id <= ExtParamCount; ++id)
            if (read[id] != held_[id]) take(id == ExtParamCount ? ProgramId : id, read[id]);
    }
    void take(ParamID id, ParamValue value) {
        held_[id == ProgramId ? ExtParamCount : id] = value;
        // JUCE keeps what it reads without sending it, but its next block sends the value it
        // holds of a parameter whose edit waits for that block.
        const bool sent = lateCopies_ != LateCopies::Juce ||
                          std::any_of(pending_.begin(), pending_.end(), [id](Point const& p) { return p.id == id; });
        if (id < ExtParamCount && sent) send(id, value, Point::Heard);
    }
    void send(ParamID id, double value, Point::Kind kind, int edit = -1) {
        pending_.push_back({id, value, kind, edit});
    }
    tresult tell(Told const& t) {
        if (inside_ && std::this_thread::get_id() == thread_) ++calledBackInside_;
        std::lock_guard<std::mutex> lock(sync_);
        told_.push_back(t);
        return kResultOk;
    }

    Vst3Plugin& p_;
    std::thread::id const thread_ = std::this_thread::get_id();
    std::vector<double> held_;
    // By parameter, the value of the host's latest edit or automation.
    std::vector<double> edited_ = std::vector<double>(ExtParamCount + 1, -1.0);
    std::vector<Point> copies_;  // to the controller, when told
    std::set<int> reached_;      // the edits a block brought
    std::vector<Point> pending_; // for the next block
    bool everyValue_ = false;
    int32 blockSize_ = 512;
    bool copiesInNextBlock_ = false;
    LateCopies lateCopies_ = LateCopies::Told;
    // A 60 Hz tick; blocks played, and the number played when the oldest copy waiting was made.
    static constexpr std::uint64_t TickMilliseconds = 17;
    std::uint64_t blocks_ = 0, copiesSince_ = 0;
    std::vector<Point> blockCopies_;
    int nextEdit_ = 0;
    TestRunLoop loop_; // owned by this object; never released through COM
    bool inside_ = false;
    int calledBackInside_ = 0;
    int restarts_ = 0;
    std::mutex sync_;
    std::vector<Told> told_;
};

// The frequencies of bands 3, 7 and 15: 80, 502 and 20,000 Hz.
const std::vector<double> BandFrequencies = {79.62, 502.38, 20000.0};

// The gain at those frequencies.
std::vector<double> bandGains(Vst3Plugin& p) {
    GainMeasureOptions options;
    options.seconds = 0.05;
    std::vector<GainPoint> points;
    std::string failed;
    EXPECT_TRUE(vst3host::measureGain(p, BandFrequencies, options, points, failed)) << failed;
    std::vector<double> db;
    for (GainPoint const& point : points)
        db.push_back(point.gainDb[0]);
    return db;
}

// The class of faults where a program, a state or an edit the host makes is overtaken by another
// way of the same host: a copy of an edit written late, a value read before the plug-in had it.
// Each sequence runs on an instance that a host keeping a copy of every value drives; after every
// step the values read at once, those after the host has settled (its copy and the plug-in's own,
// the program parameter among them) and the gain at 80, 502 and 20,000 Hz are those of a fresh
// instance given the program, edits or state the step leaves. Where the step says, the host hears
// that many restarts: none after a state it also hands to the controller (it reads the values then;
// Ardour takes a restart after its load for an edit of the preset it loaded). Nothing calls it
// back while it is inside its calls.
TEST_F(InProcessTest, WhatAHostChoosesPlaysWhateverItsOtherWaysBringLate) {
    std::string error;
    module = Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
    ASSERT_TRUE(module) << error;
    auto fresh = [&] {
        std::string made;
        auto p = Vst3Plugin::create(module, module->firstAudioEffect()->cid, made);
        EXPECT_TRUE(p) << made;
        return p;
    };
    constexpr ParamID Band2 = 3;
    constexpr ParamID Band3 = 4; // 80 Hz
    constexpr ParamID Band7 = 8; // 502 Hz
    constexpr ParamID Band9 = 10;
    // What a fresh instance is given: a program (none: -1), then a state, then edits. A state
    // leaves the program parameter at the program the host chose before.
    struct Given {
        Given(int chosen, std::vector<std::pair<ParamID, double>> made = {})
            : program(chosen), edits(std::move(made)) {}
        Given(int chosen, std::vector<std::uint8_t> const* loaded, std::vector<std::pair<ParamID, double>> made = {})
            : program(chosen), edits(std::move(made)), state(loaded) {}
        int program;
        std::vector<std::pair<ParamID, double>> edits;
        std::vector<std::uint8_t> const* state = nullptr;
    };
    struct Heard {
        std::vector<double> values;
        std::vector<double> gainsDb;
    };
    std::map<std::string, Heard> references;
    auto reference = [&](Given const& given) -> Heard const& {
        std::string key = std::to_string(given.program) + (given.state ? " state" : "");
        for (auto const& [id, value] : given.edits)
            key.append(" ").append(std::to_string(id)).append("=").append(std::to_string(value));
        auto found = references.find(key);
        if (found != references.end()) return found->second;
        auto p = fresh();
        if (given.program >= 0) {
            EXPECT_TRUE(p->setParameter(ProgramId, programValue(given.program)));
        }
        if (given.state) {
            EXPECT_TRUE(p->setState(*given.state)) << p->error();
        }
        for (auto const& [id, value] : given.edits)
            EXPECT_TRUE(p->setParameter(id, value));
        Heard& heard = references[key];
        heard.values = readValues(*p);
        heard.gainsDb = bandGains(*p);
        return heard;
    };
    // A state made elsewhere: "Ultra Bass Boost" with one band raised.
    std::vector<std::uint8_t> elsewhere, saved;
    {
        auto source = fresh();
        ASSERT_TRUE(source && source->setParameter(ProgramId, programValue(6)));
        ASSERT_TRUE(source->setParameter(Band2, 0.9));
        ASSERT_TRUE(source->getState(elsewhere));
    }

    using Act = std::function<void(CopyingHost&)>;
    auto program = [](int k) -> Act { return [k](CopyingHost& host) { host.chooseProgram(k); }; };
    auto edit = [](ParamID id, double v) -> Act { return [=](CopyingHost& host) { host.edit(id, v); }; };
    auto controllerEdit = [](ParamID id, double v) -> Act {
        return [=](CopyingHost& host) { host.editController(id, v); };
    };
    // The late copy of an edit, Ardour's as it reads before the plug-in's restart reaches it.
    const Act copies = [](CopyingHost& host) { host.writeCopies(true); };
    auto controllerFirst = [](std::vector<std::pair<ParamID, double>> edits) -> Act {
        return [=](CopyingHost& host) {
            for (auto const& [id, value] : edits)
                host.editControllerFirst(id, value);
        };
    };
    const Act block = [](CopyingHost& host) { host.playCopies(); };
    auto automate = [](ParamID id, double v) -> Act {
        return [=](CopyingHost& host) { host.automate(id, v); };
    };
    auto load = [](std::vector<std::uint8_t> const& state, bool intoController) -> Act {
        return [&state, intoController](CopyingHost& host) { host.loadState(state, intoController); };
    };
    const Act save = [&saved](CopyingHost& host) { host.saveState(saved); };
    // Acts one after the other, in one step: what the host read in the first is still to be sent
    // in its next block when the second comes.
    auto then = [](std::vector<Act> acts) -> Act {
        return [acts](CopyingHost& host) {
            for (Act const& act : acts)
                act(host);
        };
    };
    // Ardour's program change when the plug-in's restart comes after its next block: the values not
    // read until then.
    auto programUnread = [](int k) -> Act { return [k](CopyingHost& host) { host.chooseProgramUnread(k); }; };
    auto loadUnread = [](std::vector<std::uint8_t> const& state) -> Act {
        return [&state](CopyingHost& host) { host.loadStateUnread(state); };
    };
    const Act playBlock = [](CopyingHost& host) { host.play(); };
    const Act hear = [](CopyingHost& host) { host.hear(); };
    const Act read = [](CopyingHost& host) { readValues(host.plugin()); };
    const double presenceBand7Value = reference({2}).values[Band7];
    // Ardour's copy of what it read after a program, for a parameter it automates: written to the
    // controller, while the next block brings the automation's point alone.
    auto writeBack = [](ParamID id, double v) -> Act {
        return [=](CopyingHost& host) { host.editControllerFirst(id, std::vector<double>{v}, false); };
    };
    const double loFiBand7Value = reference({5}).values[Band7];
    const double midsBoostBand7Value = reference({4}).values[Band7];
    // As the editor's preset list chooses one, through the instance's interface base.
    auto editorProgram = [](int k) -> Act {
        return [k](CopyingHost& host) {
            auto* wrapper = dynamic_cast<CAudioWrapperVST3*>(host.plugin().component());
            wrapper->getParamRegistry()->setCurrentProgram(k, nullptr);
        };
    };
    // What the host hears after each step: a restart after a program it chose, a state it did not
    // hand to the controller or a late copy that the plug-in did not take, to the controller or in
    // process data (the host may hold its value); edits after the editor's program change.
    // Gains are measured after the step unless it leaves a copy to the controller whose block is
    // still to come: a host sends that block next, and the measure plays blocks of its own.
    struct Step {
        char const* what;
        Act act;
        Given given;
        int restarts;
        bool gains = true;
    };
    struct Sequence {
        char const* what;
        std::vector<Step> steps;
    };
    const Given presenceBand7{2, {{Band7, 0.875}}};
    const std::vector<std::pair<ParamID, double>> band7{{Band7, 0.875}};
    std::vector<std::pair<ParamID, double>> twelveBands;
    for (ParamID id = 1; id <= 12; ++id)
        twelveBands.emplace_back(id, 0.875);
    const Sequence sequences[] = {
        {"an edit whose copy comes after the next program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"the copy of the edit", copies, {5}, 1}}},
        {"an edit whose copy comes before the next program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"the copy of the edit", copies, presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"Presence again, with its edit", program(2), presenceBand7, 1}}},
        {"the controller first, the same value after another program",
         {{"Brighter and Bassy", program(1), {1}, 1},
          {"band 9 raised", controllerEdit(Band9, 0.75), {1, {{Band9, 0.75}}}, 0},
          {"Side Bass Removal", program(3), {3}, 1},
          {"band 9 raised again", controllerEdit(Band9, 0.75), {3, {{Band9, 0.75}}}, 0}}},
        {"a state loaded over an edit whose copy comes after",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"a state", load(elsewhere, true), {2, &elsewhere}, 0},
          {"the copy of the edit", copies, {2, &elsewhere}, 1}}},
        {"a state into a fresh instance, then a program",
         {{"a state", load(elsewhere, true), {-1, &elsewhere}, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"the state again", load(elsewhere, true), {5, &elsewhere}, 0}}},
        {"a state saved here, an edit, the state back",
         {{"Mids Boost", program(4), {4}, 1},
          {"band 3 raised", controllerEdit(Band3, 0.9), {4, {{Band3, 0.9}}}, 0},
          {"the state saved", save, {4, {{Band3, 0.9}}}, 0},
          {"band 7 raised", edit(Band7, 0.875), {4, {{Band3, 0.9}, {Band7, 0.875}}}, 0},
          {"the state back", load(saved, true), {4, &saved}, 0},
          {"the copy of the edit", copies, {4, &saved}, 1},
          {"Mids Boost again, as it was before the state", program(4), {4, &saved, band7}, 1}}},
        {"a state the host does not hand to the controller",
         {{"Lo-Fi", program(5), {5}, 1}, {"a state", load(elsewhere, false), {5, &elsewhere}, 1}}},
        {"the editor's program change stores an edit",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"the copy of the edit", copies, presenceBand7, 0},
          {"the editor's Mids Boost", editorProgram(4), {4}, 0},
          {"Presence again", program(2), presenceBand7, 1}}},
        {"the controller first, the block with its copy after the next program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0, false},
          {"Lo-Fi", program(5), {5}, 1, false},
          {"the block with the copy", block, {5}, 1}}},
        {"twelve edits at the controller, their block after the next program",
         {{"Presence", program(2), {2}, 1},
          {"bands 0 to 11 raised", controllerFirst(twelveBands), {2, twelveBands}, 0, false},
          {"Lo-Fi", program(5), {5}, 1, false},
          {"the block with the copies", block, {5}, 1}}},
        {"the controller first, the block with its copy before the next program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"the block with the copy", block, presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"Presence again, with its edit", program(2), presenceBand7, 1}}},
        {"the controller first, a state loaded before the block with its copy",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0, false},
          {"a state", load(elsewhere, true), {2, &elsewhere}, 0, false},
          {"the block with the copy", block, {2, &elsewhere}, 1}}},
        {"the controller first, a state not handed to the controller before the block",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0, false},
          {"a state", load(elsewhere, false), {2, &elsewhere}, 1, false},
          {"the block with the copy", block, {2, &elsewhere}, 1}}},
        {"a state not handed to the controller over an edit whose copy comes after",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"a state", load(elsewhere, false), {2, &elsewhere}, 1},
          {"the copy of the edit", copies, {2, &elsewhere}, 1}}},
        {"the controller first, the editor's program change before the block with its copy",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0, false},
          {"the editor's Mids Boost", editorProgram(4), {4}, 0, false},
          {"the block with the copy", block, {4}, 1}}},
        {"the controller first, the same edit again after the program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"band 7 raised again", controllerFirst(band7), {5, band7}, 0},
          {"the block with both copies", block, {5, band7}, 0}}},
        {"process data first, the same edit again after the program and before the late copy",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"band 7 raised again", edit(Band7, 0.875), {5, band7}, 0},
          {"the copies of both edits", copies, {5, band7}, 0}}},
        {"process data first, the same edit again after the late copy",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"the copy of the edit", copies, {5}, 1},
          {"band 7 raised again", edit(Band7, 0.875), {5, band7}, 0},
          {"the copy of that edit", copies, {5, band7}, 0}}},
        {"the controller first, then process data first after the program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0, false},
          {"Lo-Fi", program(5), {5}, 1, false},
          {"band 7 set", edit(Band7, 0.625), {5, {{Band7, 0.625}}}, 0, false},
          {"the block with the first copy", block, {5, {{Band7, 0.625}}}, 1},
          {"the copy of the second edit", copies, {5, {{Band7, 0.625}}}, 0}}},
        {"process data first, then the controller first after the program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"band 7 set", controllerFirst({{Band7, 0.625}}), {5, {{Band7, 0.625}}}, 0},
          {"the copy of the first edit", copies, {5, {{Band7, 0.625}}}, 1},
          {"the block with the second copy", block, {5, {{Band7, 0.625}}}, 0}}},
        {"automation alone, before and after a program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 automated", automate(Band7, 0.875), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"band 7 automated again", automate(Band7, 0.875), {5, band7}, 0}}},
        {"a flat lane across programs, the value read of it written back between (Ardour)",
         {{"Presence", program(2), {2}, 1},
          {"band 7 automated at its value", automate(Band7, presenceBand7Value), {2}, 0},
          {"Lo-Fi, its band 7 written back, then the lane",
           then({program(5), writeBack(Band7, loFiBand7Value), automate(Band7, presenceBand7Value)}),
           {5, {{Band7, presenceBand7Value}}},
           1},
          {"band 7 automated elsewhere", automate(Band7, 0.875), {5, band7}, 0},
          {"Mids Boost, its band 7 written back, then the lane",
           then({program(4), writeBack(Band7, midsBoostBand7Value), automate(Band7, 0.875)}),
           {4, band7},
           1}}},
        {"a user's state the host reads, the program again, a block before the host reads",
         {{"Default", program(0), {0}, 1},
          {"band 9 raised", controllerEdit(Band9, 0.75), {0, {{Band9, 0.75}}}, 0},
          {"the state saved", save, {0, {{Band9, 0.75}}}, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"the state, Lo-Fi again", then({load(saved, true), programUnread(5), playBlock}), {5}, 1},
          {"the state, Presence", then({load(saved, true), programUnread(2), playBlock}), {2}, 1}}},
        {"a program read at once, another one, a block before the host reads",
         {{"Presence", program(2), {2}, 1},
          {"Lo-Fi, then Presence", then({program(5), programUnread(2), playBlock}), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"the copy of the edit", copies, presenceBand7, 0},
          {"Lo-Fi, then Mids Boost", then({program(5), programUnread(4), playBlock}), {4}, 1}}},
        {"a program read at once, a state not handed to the controller, a block before the host reads",
         {{"Presence", program(2), {2}, 1},
          {"Lo-Fi, then a state", then({program(5), loadUnread(elsewhere), playBlock}), {5, &elsewhere}, 1}}},
        {"the editor's program told to the host, then the host's program, a block before it reads",
         {{"Presence", program(2), {2}, 1},
          {"the editor's Mids Boost, then Lo-Fi",
           then({editorProgram(4), hear, programUnread(5), playBlock}),
           {5},
           1}}},
        {"automation of the value the host heard before the program, in the first block after the "
         "program: the host's copy of what it heard came in the block before, and the automation plays",
         {{"Presence", program(2), {2}, 1},
          {"Lo-Fi, then the automation",
           then({programUnread(5), automate(Band7, presenceBand7Value)}),
           {5, {{Band7, presenceBand7Value}}},
           1}}},
        {"automation of the value the host heard before the program, in the first block after it "
         "heard it: taken for the host's copy of what it heard",
         {{"Presence", program(2), {2}, 1},
          {"a read, Lo-Fi, then the automation",
           then({read, programUnread(5), automate(Band7, presenceBand7Value)}),
           {5},
           1}}},
        {"automation of the value the host heard before the program, in a later block",
         {{"Presence", program(2), {2}, 1},
          // The sound follows the change over a few blocks: they play before the step is measured.
          {"Lo-Fi, a block, then the automation",
           then({programUnread(5), playBlock, automate(Band7, presenceBand7Value), playBlock, playBlock,
                 playBlock}),
           {5, {{Band7, presenceBand7Value}}},
           1}}},
        {"the editor's program change before the copy of an edit",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"the editor's Mids Boost", editorProgram(4), {4}, 0},
          {"the copy of the edit", copies, {4}, 1}}},
    };
    for (Sequence const& sequence : sequences) {
        SCOPED_TRACE(sequence.what);
        auto p = fresh();
        ASSERT_TRUE(p);
        auto host = VstPtr<CopyingHost>::adopt(new CopyingHost(*p));
        ASSERT_EQ(p->controller()->setComponentHandler(host.get()), kResultOk);
        for (Step const& step : sequence.steps) {
            SCOPED_TRACE(step.what);
            host->settle();
            host->takeRestarts();
            step.act(*host.get());
            Heard const& wanted = reference(step.given);
            EXPECT_EQ(readValues(*p), wanted.values) << "read at once";
            host->settle();
            EXPECT_EQ(host->held(), wanted.values) << "the host's copy";
            EXPECT_EQ(readValues(*p), wanted.values);
            if (step.gains) {
                const std::vector<double> heard = bandGains(*p);
                ASSERT_EQ(heard.size(), wanted.gainsDb.size());
                for (std::size_t f = 0; f < heard.size(); ++f)
                    EXPECT_NEAR(heard[f], wanted.gainsDb[f], 0.05) << BandFrequencies[f] << " Hz";
            }
            EXPECT_EQ(host->takeRestarts(), step.restarts);
        }
        EXPECT_EQ(host->calledBackInside(), 0);
        ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
    }
}

// What the measured hosts send around a choice plays as each host meant, step by step in its own
// order: the SDK's validator and JUCE's message thread write the controller first; Ardour and JUCE's
// other threads put an edit in process data first and write one late copy to the controller, of the
// value they then hold (Ardour at its next read, JUCE by its timer). Gaps between a host's steps are
// its engine's blocks (48 kHz, 512 samples: 50 ms about 5 blocks). After the last step the values
// read at once and after a block, and the gain at the band's centre, are those of a fresh instance
// given what the host meant.
TEST_F(InProcessTest, WhatMeasuredHostsSendPlaysAsTheyMeant) {
    std::string error;
    module = Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
    ASSERT_TRUE(module) << error;
    auto fresh = [&] {
        std::string made;
        auto p = Vst3Plugin::create(module, module->firstAudioEffect()->cid, made);
        EXPECT_TRUE(p) << made;
        if (p) {
            EXPECT_TRUE(p->setupProcessing(48000, 512, kSample32));
            EXPECT_TRUE(p->start());
        }
        return p;
    };
    constexpr ParamID Bypass = 0, Band7 = 8; // band 7: 502 Hz
    using Step = std::function<void(Vst3Plugin&)>;
    auto blocks = [](int n) -> Step {
        return [n](Vst3Plugin& p) {
            for (int i = 0; i < n; ++i)
                playSilence(p, 512);
        };
    };
    const Step block = blocks(1);
    // Both ways, the controller first, and process data without audio (the validator's flush).
    auto bothWays = [](ParamID id, double v) -> Step {
        return [=](Vst3Plugin& p) {
            EXPECT_TRUE(p.setParameter(id, v));
            EXPECT_TRUE(p.flushParameters()) << p.error();
        };
    };
    // An edit to the controller alone (its process copy in a step of its own, if any).
    auto toController = [](ParamID id, double v) -> Step {
        return [=](Vst3Plugin& p) { EXPECT_EQ(p.controller()->setParamNormalized(id, v), kResultOk); };
    };
    // An edit in process data first, in the next block.
    auto inProcess = [](ParamID id, double v) -> Step {
        return [=](Vst3Plugin& p) {
            EXPECT_TRUE(p.nextChanges().addChange(id, 0, v));
            playSilence(p, 512);
        };
    };
    // The host's program: to the controller and into the next block, as Ardour and JUCE set it.
    auto program = [](int k) -> Step {
        return [k](Vst3Plugin& p) { EXPECT_TRUE(p.setParameter(ProgramId, programValue(k))); };
    };
    // A state with the parameter at v, made elsewhere, into the component and the controller.
    std::map<std::pair<ParamID, double>, std::vector<std::uint8_t>> states;
    auto stateWith = [&](ParamID id, double v) -> std::vector<std::uint8_t> const& {
        std::vector<std::uint8_t>& state = states[{id, v}];
        if (state.empty()) {
            auto source = fresh();
            EXPECT_TRUE(source && source->setParameter(id, v));
            EXPECT_TRUE(source && source->getState(state));
        }
        return state;
    };
    auto load = [&](ParamID id, double v) -> Step {
        std::vector<std::uint8_t> const& state = stateWith(id, v);
        return [&state](Vst3Plugin& p) { EXPECT_TRUE(p.setState(state)) << p.error(); };
    };
    // A block that brings what the host holds as its value: the process copy of an edit to the
    // controller.
    auto processCopy = [](ParamID id, double v) -> Step {
        return [=](Vst3Plugin& p) {
            EXPECT_TRUE(p.nextChanges().addChange(id, 0, v));
            playSilence(p, 512);
        };
    };
    // The value the program gives the band.
    auto programsValue = [&](int k, ParamID id) {
        auto p = fresh();
        EXPECT_TRUE(p && p->setParameter(ProgramId, programValue(k)));
        return p ? readValues(*p)[id] : 0.0;
    };
    // The validator's bypass persistence as it runs it, on 32-bit then 64-bit processing: bypass set
    // both ways and read back, a state saved, bypass off both ways, the state loaded; a dozen other
    // tests between the two runs, of which one leaves a state with bypass off.
    auto persistence = [&](int32 sampleSize) -> Step {
        return [&, sampleSize](Vst3Plugin& p) {
            EXPECT_TRUE(p.stop());
            EXPECT_TRUE(p.setupProcessing(48000, 512, sampleSize));
            EXPECT_TRUE(p.start());
            EXPECT_TRUE(p.setParameter(Bypass, 1.0));
            EXPECT_EQ(p.controller()->getParamNormalized(Bypass), 1.0) << "bypass on, read at once";
            EXPECT_TRUE(p.flushParameters()) << p.error();
            std::vector<std::uint8_t> saved;
            EXPECT_TRUE(p.getState(saved));
            EXPECT_TRUE(p.setParameter(Bypass, 0.0));
            EXPECT_EQ(p.controller()->getParamNormalized(Bypass), 0.0) << "bypass off, read at once";
            EXPECT_TRUE(p.flushParameters()) << p.error();
            EXPECT_TRUE(p.setState(saved));
            EXPECT_EQ(p.controller()->getParamNormalized(Bypass), 1.0) << "the state loaded";
            // The rest plays 32-bit blocks.
            EXPECT_TRUE(p.stop());
            EXPECT_TRUE(p.setupProcessing(48000, 512, kSample32));
            EXPECT_TRUE(p.start());
        };
    };
    const double ultraBand7 = programsValue(6, Band7);
    // What the host meant: a program (-1: none), then values set.
    struct Meant {
        int program;
        std::vector<std::pair<ParamID, double>> values;
    };
    struct Row {
        std::string what;
        std::vector<Step> steps;
        Meant meant;
    };
    std::vector<Row> rows = {
        {"the validator's bypass persistence, 32-bit then 64-bit",
         {persistence(kSample32), load(Bypass, 0.0), persistence(vst3::kSample64)},
         {-1, {{Bypass, 1.0}}}},
    };
    // JUCE: one value set from its message thread and from another thread before a block, which
    // brings it once, then a state or a program before the 60 Hz timer writes the other thread's
    // late copy (at once, or a block later).
    for (ParamID id : {Bypass, Band7})
        rows.push_back({"JUCE: one value from two threads in one block, a state, the timer's copy: " +
                            std::to_string(id),
                        {bothWays(id, 1.0), load(id, 0.0), toController(id, 1.0)},
                        {-1, {{id, 0.0}}}});
    for (int gap : {0, 1})
        rows.push_back({"JUCE: one value from two threads in one block, a program, the timer's copy " +
                            std::to_string(gap) + " blocks later",
                        {program(2), toController(Band7, 0.8), processCopy(Band7, 0.8), program(6), blocks(gap),
                         toController(Band7, 0.8)},
                        {6, {}}});
    // Lo-Fi, band 7 to 0.3 in process data, the engine running, Ultra Bass Boost, then Ardour's late
    // copy at its next read: of the edit's value when the read comes before the plug-in's restart
    // reaches it, else of what it read of the program.
    for (int gap : {5, 28, 94})
        for (bool edits : {true, false})
            rows.push_back({"Ardour: an edit in process data, " + std::to_string(gap) +
                                " blocks, a program, its late copy of " + (edits ? "the edit" : "the program"),
                            {program(5), block, inProcess(Band7, 0.3), blocks(gap), program(6),
                             toController(Band7, edits ? 0.3 : ultraBand7), block},
                            {6, {}}});
    // JUCE: an edit of another thread in a block, a program, then the timer's copy of the edit's
    // value 20 ms or 200 ms later; or a message-thread edit of another value before the timer's copy.
    for (int gap : {2, 19}) {
        rows.push_back({"JUCE: an edit of another thread, a program, the timer's copy " + std::to_string(gap) +
                            " blocks later",
                        {program(2), inProcess(Band7, 0.3), program(6), blocks(gap), toController(Band7, 0.3)},
                        {6, {}}});
        rows.push_back({"JUCE: an edit of another thread, a message-thread edit of another value, the "
                        "timer's copy of the first " + std::to_string(gap) + " blocks later",
                        {program(2), inProcess(Band7, 0.3), toController(Band7, 0.8), processCopy(Band7, 0.8),
                         blocks(gap), toController(Band7, 0.3)},
                        {2, {{Band7, 0.8}}}});
    }
    // JUCE: another thread's edit plays in a block; before the 60 Hz timer writes its late copy,
    // the message thread sets the band twice to a new value (a block after each, or one after
    // both), or to the value it holds and then a new one, a block after each. The timer's copy of
    // the older edit changes nothing. (The value it holds and a new one in one block stay apart:
    // hosts.md.)
    struct Twice {
        double first;
        bool between;
    };
    for (Twice const& t : {Twice{0.259, true}, Twice{0.259, false}, Twice{0.505, true}}) {
        std::vector<Step> steps = {program(2), inProcess(Band7, 0.505), toController(Band7, t.first)};
        if (t.between) steps.push_back(processCopy(Band7, t.first));
        steps.insert(steps.end(), {toController(Band7, 0.259), processCopy(Band7, 0.259), toController(Band7, 0.505)});
        rows.push_back({std::string("JUCE: another thread's edit, the message thread's edit of ") +
                            (t.first == 0.505 ? "the value it holds, then of a new one, " : "a new value twice, ") +
                            (t.between ? "a block each" : "one block") + ", the timer's copy",
                        steps, {2, {{Band7, 0.259}}}});
    }
    rows.push_back({"JUCE: a message-thread edit and a program with no block between",
                    {program(2), toController(Band7, 0.8), program(6), processCopy(Band7, 0.8)},
                    {6, {}}});
    // The same value set again after a program, the controller first, at once and 50 ms later.
    for (int gap : {0, 5})
        rows.push_back({"the same value again, " + std::to_string(gap) + " blocks after a program",
                        {program(2), toController(Band7, 0.8), processCopy(Band7, 0.8), program(6), blocks(gap),
                         toController(Band7, 0.8), processCopy(Band7, 0.8)},
                        {6, {{Band7, 0.8}}}});
    rows.push_back({"the same value again after a program, then after another",
                    {program(2), toController(Band7, 0.8), processCopy(Band7, 0.8), program(6), blocks(5),
                     toController(Band7, 0.8), processCopy(Band7, 0.8), program(2), blocks(5),
                     toController(Band7, 0.8), processCopy(Band7, 0.8)},
                    {2, {{Band7, 0.8}}}});
    // Automation parks band 7 at its end, a program, the user's edit of that end 50 ms later: in
    // Ardour a lane's points, its read after the program writing what it holds, the user's edit read
    // at once; in JUCE automation of another thread with the timer's copy, a message-thread edit.
    for (double end : {1.0, 0.0}) {
        rows.push_back({"Ardour: automation parks band 7 at " + std::to_string(end) +
                            ", a program, the user's edit of it 50 ms later",
                        {program(2), inProcess(Band7, end), inProcess(Band7, end), program(6),
                         toController(Band7, ultraBand7), blocks(5), toController(Band7, end),
                         processCopy(Band7, end)},
                        {6, {{Band7, end}}}});
        rows.push_back({"JUCE: automation parks band 7 at " + std::to_string(end) +
                            ", a program, the user's edit of it 50 ms later",
                        {program(2), inProcess(Band7, end), toController(Band7, end), program(6), blocks(5),
                         toController(Band7, end), processCopy(Band7, end)},
                        {6, {{Band7, end}}}});
    }
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        auto p = fresh();
        ASSERT_TRUE(p);
        for (Step const& step : row.steps)
            step(*p);
        auto reference = fresh();
        ASSERT_TRUE(reference);
        if (row.meant.program >= 0) {
            EXPECT_TRUE(reference->setParameter(ProgramId, programValue(row.meant.program)));
        }
        for (auto const& [id, value] : row.meant.values)
            EXPECT_TRUE(reference->setParameter(id, value));
        playSilence(*reference, 512);
        const std::vector<double> wanted = readValues(*reference);
        EXPECT_EQ(readValues(*p), wanted) << "read at once";
        playSilence(*p, 512);
        EXPECT_EQ(readValues(*p), wanted) << "after a block";
        const std::vector<double> gains = bandGains(*p), wantedGains = bandGains(*reference);
        ASSERT_EQ(gains.size(), wantedGains.size());
        for (std::size_t f = 0; f < gains.size(); ++f)
            EXPECT_NEAR(gains[f], wantedGains[f], 0.05) << BandFrequencies[f] << " Hz";
    }
}

// ---- What the host meant ----

// One thing the host does. Edits to the controller first send their process copies in the host's
// next block (or never, unechoed); edits in process data first play at once (in one block, or one
// block each), or wait for a block to come (queued), their copies to the controller waiting for
// Copies (or never coming, forgotten). Long after: the host writes its copies, and a host's lag
// passes, in blocks and in time.
struct HostAct {
    enum Kind {
        Controller,
        ControllerUnechoed,
        Process,
        ProcessQueued,
        Automate,
        Copies,
        ForgetCopies,
        Program,
        ProgramUnread,
        State,
        StateUnread,
        StateNotToController,
        Save,
        Block,
        LongAfter,
        Pause,
    };
    Kind kind;
    ParamID id = 0;
    std::vector<double> values = {};
    // program; state (0: made elsewhere, 1: the last one saved); copies: 1 as the host holds them,
    // 2 Ardour's of its latest edits, read before the plug-in's restart reached it; a pause's ms
    int number = 0;
    bool perBlock = false;
};

std::string describe(HostAct const& act) {
    static char const* const names[] = {"controller first",
                                        "controller first, unechoed",
                                        "process first",
                                        "process first, queued",
                                        "automation",
                                        "copies",
                                        "copies forgotten",
                                        "program",
                                        "program unread",
                                        "state",
                                        "state unread",
                                        "state not to the controller",
                                        "save",
                                        "block",
                                        "long after",
                                        "pause"};
    std::string text = names[act.kind];
    if (act.kind <= HostAct::Automate) {
        text.append(" ").append(std::to_string(act.id)).append(" =");
        const std::size_t n = act.values.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (n > 6 && i == 3) {
                text += " ... (" + std::to_string(n) + ")";
                i = n - 3;
            }
            text.append(" ").append(std::to_string(act.values[i]));
        }
        if (act.perBlock) text += ", a block each";
    } else if (act.kind == HostAct::Copies || act.kind == HostAct::Pause ||
               (act.kind >= HostAct::Program && act.kind < HostAct::Save)) {
        text.append(" ").append(std::to_string(act.number));
    }
    return text;
}

// What a host means each parameter to hold: the last edit it made after its last choice, else the
// choice, a program as the host's list names it. An edit is made as its first copy reaches the
// plug-in. The model knows which copies are twins; where the plug-in cannot tell a twin from a new
// edit, the model notes on the edit the rule by which the plug-in may pass it over (Why), and a
// difference is explained when the plug-in holds a value the parameter held since the latest choice
// before such edits, or the value of one of them:
// - NeverChosen: a program plays what the instance held when it was left (the session bank, edits
//   included), not the list's values, unless the host loaded a state over it since it chose it;
// - Heard: the edit's first copy came in process data in the first block after the plug-in heard
//   its value (the host read it, or a late copy to the controller brought it) before a choice
//   made since;
// - Waits: its first copy came while a copy of its value the other way, made before the latest
//   choice, still waited for its twin (CHostCopies' bounds: a copy to the controller a few blocks,
//   a process copy until a late copy came, the newest one that met its copy to the controller
//   until a new edit), and was taken for that twin, or while more copies waited
//   that way than the plug-in keeps;
// - TwoThreads: one block brought its value both as the copy of an edit to the controller and as
//   an edit in process data first.
class HostModel {
public:
    enum Why { Fault, NeverChosen, Heard, Waits, TwoThreads, Whys };
    static constexpr char const* WhyNames[Whys] = {"not explained", "a program as it was left",
                                                   "a value heard, in the block after", "a copy of its value waiting",
                                                   "one value both ways in one block"};
    // Where the values came from, for what no parameter shows: a program of the list (-1: none, a
    // fresh instance) or a state (-1: none).
    struct Base {
        int program = -1;
        int state = -1;
    };

    HostModel(std::vector<std::vector<double>> programs, std::vector<double> fresh)
        : list_(programs), slots_(std::move(programs)), live_(fresh), listed_(std::move(fresh)),
          waiting_(ExtParamCount), heard_(ExtParamCount), excused_(ExtParamCount) {
        for (int k = 0; k < int(slots_.size()); ++k)
            slotBases_.push_back({k, -1});
        slotExcused_.assign(slots_.size(), std::vector<Excused>(ExtParamCount));
    }

    // What the host means, a program it never chose as the plug-in plays it, and as its list names it.
    std::vector<double> const& values() const { return live_; }
    std::vector<double> const& listed() const { return listed_; }
    Base base() const { return base_; }

    void chooseProgram(int k) {
        // A program keeps what plays in it, and the current one chosen again changes nothing;
        // after a state the host loaded over it, it gets back the values it had before the state,
        // also when it is chosen again at once (the current one): what a rule passed over then
        // still explains what it plays when chosen again.
        std::vector<Excused> kept = known_ ? knownExcused_ : excused_;
        choose();
        if (known_) {
            live_ = knownValues_;
            base_ = knownBase_;
        }
        if (k != current_) {
            slots_[current_] = live_;
            slotBases_[current_] = base_;
            slotExcused_[std::size_t(current_)] = kept;
            live_ = slots_[k];
            base_ = slotBases_[k];
            kept = slotExcused_[std::size_t(k)];
            current_ = k;
        }
        excused_ = kept;
        live_[ExtParamCount] = programValue(k);
        known_ = false;
        listed_ = list_[std::size_t(k)];
        listed_[ExtParamCount] = programValue(k);
    }
    // A state, numbered by the caller, and the values it holds.
    void loadState(int state, std::vector<double> const& values) {
        if (!known_) knownExcused_ = excused_;
        choose();
        if (!known_) {
            knownValues_ = live_;
            knownBase_ = base_;
        }
        known_ = true;
        const double program = live_[ExtParamCount];
        live_ = values;
        live_[ExtParamCount] = program;
        listed_ = live_;
        base_ = {-1, state};
    }
    // A copy of edit `edit` to the controller (-1: of a value the host holds, written for an edit
    // of another value, as Ardour writes its late copies).
    // holds: the plug-in holds its value already.
    void toController(ParamID id, double value, int edit, bool holds) {
        holds_ = holds;
        if (edit < 0) {
            lateCopy(id, value);
            return;
        }
        Edit& e = at(edit);
        if (!e.made) {
            made(edit, id, value, Controller);
            return;
        }
        if (e.twinCame) return; // written again
        twin(edit);
    }
    // Every value was read (the plug-in hears it).
    void read(std::vector<double> const& values) {
        for (ParamID id = 0; id < ExtParamCount; ++id)
            hear(id, values[id], choices_);
    }
    // A block with these points.
    void block(std::vector<CopyingHost::Point> const& points) {
        ++blocks_;
        for (auto& heard : heard_)
            std::erase_if(heard, [&](HeardValue const& h) { return h.block < blocks_; });
        // Copies to the controller whose wait passed leave the record, and so count among the
        // copies it keeps one by one no more.
        for (auto& waiting : waiting_)
            std::erase_if(waiting[Controller], [&](Copy const& c) { return overdue(c, Controller); });
        for (ParamID id = 0; id < ExtParamCount; ++id) {
            const double before = live_[id], beforeListed = listed_[id];
            const Excused excusedBefore = excused_[id];
            std::vector<double> first, second;
            bool replaced = false;
            for (CopyingHost::Point const& point : points) {
                if (point.id != id) continue;
                switch (point.kind) {
                case CopyingHost::Point::First:
                    made(point.edit, id, point.value, Process, &point == lastOf(points, id));
                    first.push_back(point.value);
                    break;
                case CopyingHost::Point::Second:
                    // One that found no copy to the controller waits for a late one, as a first
                    // copy does.
                    if (!twin(point.edit, &point == lastOf(points, id))) waitForLateCopy(id, point.value);
                    // An edit of its value earlier in the block may have paired with its copy to
                    // the controller: then it is taken for the host's copy of a value it heard.
                    if (std::find(first.begin(), first.end(), point.value) != first.end() &&
                        heardBeforeChoice(id, point.value)) {
                        excuse(id, {before, beforeListed, point.value}, Heard);
                        excuse(id, first, Heard);
                    }
                    second.push_back(point.value);
                    break;
                case CopyingHost::Point::Heard:
                    // The host's copy of what it heard pairs with a copy to the controller of its
                    // value, or waits in the plug-in, as an edit's may.
                    if (!heardPairs(id, point.value, &point == lastOf(points, id)))
                        waitForLateCopy(id, point.value);
                    // After an edit of the host's: the host read the plug-in's value back over it
                    // (a restart reached it), and holds and sends what it read.
                    if (!first.empty()) replaced = true;
                    if (replaced && excusedBefore.why != Fault) {
                        excused_[id].values.insert(excused_[id].values.end(), excusedBefore.values.begin(),
                                                   excusedBefore.values.end());
                        excuse(id, {point.value}, excusedBefore.why);
                    }
                    break;
                }
            }
            // One value both ways: which copy is which edit's, no plug-in can tell.
            for (double v : first)
                if (std::find(second.begin(), second.end(), v) != second.end())
                    excuse(id, {v, before, beforeListed}, TwoThreads);
            if (pairedUpTo_[id] != 0) {
                std::erase_if(waiting_[id][Controller],
                              [&](Copy const& c) { return c.order < pairedUpTo_[id]; });
                pairedUpTo_[id] = 0;
            }
            // The points a block keeps play (evenly spread ones and the last): where a rule passed
            // over a point of this block, the parameter may hold any kept one before it.
            if (excused_[id].why != Fault && excused_[id].values.size() != excusedBefore.values.size()) {
                std::vector<double> sent;
                for (CopyingHost::Point const& point : points)
                    if (point.id == id) sent.push_back(point.value);
                excuse(id, sent, excused_[id].why);
            }
        }
    }
    // Edits whose value the next block brings as a later point's (JUCE's one value a block, set
    // from two threads): made then, in process data first, their late copies still to come.
    void merged(std::vector<CopyingHost::Point> const& points) {
        for (CopyingHost::Point const& point : points) {
            Edit& e = at(point.edit);
            e.made = true;
            e.id = point.id;
            e.value = point.value;
            e.way = Process;
            e.choice = choices_;
        }
    }
    // Why parameter id may hold `got` where the host meant another value; Fault: nothing explains it.
    Why why(ParamID id, double got) const {
        Excused const& e = excused_[id];
        for (double v : e.values)
            if (std::abs(got - v) <= 1e-9) return e.why;
        return Fault;
    }

private:
    enum Way { Controller, Process };
    struct Copy {
        double value;
        unsigned choice;
        std::uint64_t block;
        int edit;                // -1: the host's copy of a value it heard, or a late copy's
        std::uint64_t order = 0; // of the copies that waited, from 1
        // A process copy that found its twin, marked with the twin's choice: it waits for a late
        // copy of another thread's edit of its value until a new edit in process data.
        bool paired = false;
        // A process copy whose late copy may have come: it waits until a choice.
        bool answered = false;
    };
    struct HeardValue {
        double value;
        unsigned choice;
        std::uint64_t block; // the block it waits for
    };
    struct Edit {
        bool made = false, twinCame = false;
        // A new edit was taken for the twin of its first copy.
        bool robbed = false;
        ParamID id = 0;
        double value = 0;
        Way way = Controller;
        unsigned choice = 0;
        Why why = Fault;
    };
    // The values a parameter may hold when the plug-in passes over edits a rule names: those it
    // held before them since the latest choice, and theirs.
    struct Excused {
        std::vector<double> values;
        Why why = Fault;
    };

    Edit& at(int edit) {
        if (std::size_t(edit) >= edits_.size()) edits_.resize(std::size_t(edit) + 1);
        return edits_[std::size_t(edit)];
    }
    void excuse(ParamID id, std::initializer_list<double> values, Why why) {
        excuse(id, std::vector<double>(values), why);
    }
    void excuse(ParamID id, std::vector<double> const& values, Why why) {
        excused_[id].values.insert(excused_[id].values.end(), values.begin(), values.end());
        excused_[id].why = std::max(excused_[id].why, why);
    }
    static CopyingHost::Point const* lastOf(std::vector<CopyingHost::Point> const& points, ParamID id) {
        for (auto p = points.rbegin(); p != points.rend(); ++p)
            if (p->id == id) return &*p;
        return nullptr;
    }
    // The plug-in heard value before a choice made since, and this block is the first after.
    bool heardBeforeChoice(ParamID id, double value) const {
        return std::any_of(heard_[id].begin(), heard_[id].end(), [&](HeardValue const& h) {
            return h.block == blocks_ && h.choice != choices_ && float(h.value) == float(value);
        });
    }
    void choose() {
        ++choices_;
        for (Excused& e : excused_)
            e = {};
        std::fill(lastEdit_.begin(), lastEdit_.end(), -1);
    }
    void hear(ParamID id, double value, unsigned choice) {
        heard_[id].push_back({value, choice, blocks_ + 1});
    }
    // A copy to the controller waits for its twin as long as the plug-in's record does; a process
    // copy until a late copy came or newer ones pushed it out.
    bool overdue(Copy const& c, Way way) const {
        return way == Controller && blocks_ - c.block >= CHostCopies::TwinBlocks;
    }
    void waitForLateCopy(ParamID id, double value, int edit = -1) {
        std::vector<Copy>& w = waiting_[id][Process];
        // A new edit: the host's timer writes its value, not that of a process copy that paired.
        if (!heardBeforeChoice(id, value)) std::erase_if(w, [](Copy const& c) { return c.paired; });
        // A value repeated after the same choice (a flat lane, a drag over it) waits once, as the
        // newest of them, and so takes no place of an older copy.
        if (!w.empty() && w.back().value == value && w.back().choice == choices_ && !w.back().paired) {
            w.back().edit = edit;
            w.back().block = blocks_;
            w.back().answered = false;
            return;
        }
        w.push_back({value, choices_, blocks_, edit, ++orders_});
        if (w.size() > std::size_t(CHostCopies::Capacity)) w.erase(w.begin());
    }
    // A process copy found its twin, a copy to the controller made after `choice` choices: the
    // newest such copy waits for a late copy as another thread's edit of its value.
    void waitAsPaired(ParamID id, double value, unsigned choice) {
        std::vector<Copy>& w = waiting_[id][Process];
        std::erase_if(w, [](Copy const& c) { return c.paired; });
        w.push_back({value, choice, blocks_, -1, ++orders_, true});
        if (w.size() > std::size_t(CHostCopies::Capacity)) w.erase(w.begin());
    }
    // The first copy of an edit comes one way.
    // last: the block's last point of the parameter.
    void made(int edit, ParamID id, double value, Way way, bool last = false) {
        Edit& e = at(edit);
        e.made = true;
        e.id = id;
        e.value = value;
        e.way = way;
        e.choice = choices_;
        if (way == Controller) dropAnswered(id);
        std::vector<Copy>& others = waiting_[id][1 - way];
        const auto alive = [&](Copy const& c) { return !overdue(c, Way(1 - way)); };
        const auto alike = [&](Copy const& c) { return alive(c) && c.value == value; };
        // A process copy pairs with the oldest copy to the controller of its value, a copy to the
        // controller with the newest process copy of its value.
        auto robbed = others.end();
        bool fromRun = false;
        if (way == Process) {
            robbed = std::find_if(others.begin(), others.end(), alike);
            // Any point but the block's last pairs first with the older copies the record keeps
            // by their range, as a process copy of the host's twin does.
            if (const auto run = last ? others.end() : runCopy(id, value); run != others.end()) {
                robbed = run;
                fromRun = true;
            }
        } else {
            // A process copy that paired waits for a late copy after a choice alone.
            const auto newest = std::find_if(others.rbegin(), others.rend(), [&](Copy const& c) {
                return alike(c) && !(c.paired && c.choice == choices_);
            });
            if (newest != others.rend()) robbed = std::prev(newest.base());
        }
        // The copy it pairs with then leaves its own twin to come with no copy to pair with, and a
        // process copy that pairs settles the copies to the controller between as left out: their
        // twins may come to none.
        if (robbed != others.end() && robbed->edit >= 0) at(robbed->edit).robbed = true;
        if (way == Process && robbed != others.end()) {
            for (auto c = robbed + 1; c != others.end() && !fromRun; ++c)
                if (c->edit >= 0) at(c->edit).why = std::max(at(c->edit).why, Waits);
            pairedUpTo_[id] = std::max(pairedUpTo_[id], robbed->order);
        }
        const bool inRuns = way == Process && runCopy(id, value) != waiting_[id][Controller].end();
        if (robbed != others.end() || inRuns ||
            std::count_if(others.begin(), others.end(), alive) > CHostCopies::Capacity)
            e.why = std::max(e.why, Waits);
        if (way == Process && heardBeforeChoice(id, value)) e.why = std::max(e.why, Heard);
        // A copy that pairs waits for nothing; a copy to the controller taken for a late one ends
        // the wait of the process copies before it.
        if (robbed != others.end()) {
            const unsigned twinChoice = robbed->choice;
            const bool latePaired = way == Controller && (robbed->paired || robbed->answered);
            others.erase(way == Controller ? others.begin() : robbed, robbed + 1);
            if (way == Process) waitAsPaired(id, value, twinChoice);
            // Taken for the late copy of a process copy that paired, it waits for a process copy
            // as a new edit does.
            if (latePaired) {
                waiting_[id][Controller].push_back({value, choices_, blocks_, edit, ++orders_});
                keepInRuns(id);
            }
        } else if (way == Controller) {
            heldAgain(id, value);
            // A new edit: the process copy that paired waits no more.
            std::erase_if(others, [](Copy const& c) { return c.paired; });
            waiting_[id][Controller].push_back({value, choices_, blocks_, edit, ++orders_});
            keepInRuns(id);
        } else if (!inRuns) {
            waitForLateCopy(id, value, edit);
        } else {
            // The block's last point pairs with a copy the record keeps in a run.
            waitAsPaired(id, value, runCopy(id, value)->choice);
        }
        if (e.why != Fault)
            excuse(id, {live_[id], listed_[id], value}, e.why);
        else if (edit < lastEdit_[id] && excused_[id].why != Fault)
            // Made before the host's latest edit of the parameter, which came first: where a rule
            // passed that one over, the parameter ends on this one.
            excuse(id, {value}, excused_[id].why);
        else
            excused_[id] = {};
        // The host sends a block's points in the order it made them: an edit made before the
        // latest one of the parameter, reaching the plug-in after it, is not what the host means.
        if (edit < lastEdit_[id]) return;
        lastEdit_[id] = edit;
        live_[id] = listed_[id] = value;
    }
    // The second copy of an edit: whether it paired. last: the block's last point of the parameter.
    bool twin(int edit, bool last = false) {
        Edit& e = at(edit);
        e.twinCame = true;
        // A copy taken for the twin of another edit's copy leaves that copy's twin, or its own, to
        // come with no copy to pair with.
        if (e.robbed || e.why == Waits) excuse(e.id, {e.value}, Waits);
        // A late copy to the controller that finds no process copy of its value is a new edit.
        if (e.way == Process) {
            if (!lateCopy(e.id, e.value)) excuse(e.id, {e.value}, Waits);
            return true;
        }
        // A process copy pairs with the oldest copy to the controller of its value that waits (the
        // block's last point with the newest), its own or another's.
        std::vector<Copy>& w = waiting_[e.id][Controller];
        const auto alike = [&](Copy const& c) { return c.value == e.value && !overdue(c, Controller); };
        auto found = w.end();
        if (last) {
            const auto newest = std::find_if(w.rbegin(), w.rend(), alike);
            if (newest != w.rend()) found = std::prev(newest.base());
        } else {
            found = std::find_if(w.begin(), w.end(), alike);
            // Beyond the copies the record keeps one by one, it keeps the range of the older ones:
            // a value in it pairs there first, whichever copy of its value waits (its own may have
            // gone to a late copy's wait).
            if (const auto run = runCopy(e.id, e.value); run != w.end()) found = run;
        }
        // None: it is a first copy to the plug-in, which plays what a choice since replaced.
        if (found == w.end()) {
            excuse(e.id, {e.value}, Waits);
            return false;
        }
        // The older ones wait no more once the block ends.
        pairedUpTo_[e.id] = std::max(pairedUpTo_[e.id], found->order);
        const unsigned twinChoice = found->choice;
        w.erase(found);
        waitAsPaired(e.id, e.value, twinChoice);
        return true;
    }

    // A value the host heard, sent back in process data, pairs as any point: with the oldest copy
    // to the controller of its value that waits (the block's last point with the newest), whose
    // own process copy then finds none. Whether one waited.
    bool heardPairs(ParamID id, double value, bool last) {
        std::vector<Copy>& w = waiting_[id][Controller];
        const auto alike = [&](Copy const& c) { return c.value == value && !overdue(c, Controller); };
        auto found = std::find_if(w.begin(), w.end(), alike);
        if (last) {
            const auto newest = std::find_if(w.rbegin(), w.rend(), alike);
            if (newest != w.rend()) found = std::prev(newest.base());
        }
        if (found == w.end()) return false;
        if (found->edit >= 0) at(found->edit).robbed = true;
        pairedUpTo_[id] = std::max(pairedUpTo_[id], found->order);
        const unsigned twinChoice = found->choice;
        w.erase(found);
        waitAsPaired(id, value, twinChoice);
        return true;
    }

    // The copies to the controller the record keeps beyond its one-by-one ones, in runs of one
    // choice each: their range, and the block before which the newest may still pair.
    struct Kept {
        double low = 1, high = 0;
        std::uint64_t until = 0;
        unsigned choice = 0;
    };
    // The oldest copy to the controller beyond the newest Capacity whose run holds value in its
    // range (a run takes the copies of its choice and of those up to the next run's), or none:
    // the copy a point that is not its block's last takes.
    std::vector<Copy>::iterator runCopy(ParamID id, double value) {
        std::vector<Copy>& w = waiting_[id][Controller];
        const std::size_t kept = std::size_t(CHostCopies::Capacity);
        if (w.size() <= kept) return w.end();
        for (auto c = w.begin(); c != w.end() - std::ptrdiff_t(kept); ++c) {
            Kept const* run = nullptr;
            for (Kept const& r : runs_[id])
                if (r.choice <= c->choice) run = &r;
            if (!overdue(*c, Controller) && run && run->until > blocks_ && run->low <= value && value <= run->high)
                return c;
        }
        return w.end();
    }
    // The copy that leaves the newest Capacity ones, if it still waits, goes into the runs.
    void keepInRuns(ParamID id) {
        std::vector<Copy>& w = waiting_[id][Controller];
        std::erase_if(w, [&](Copy const& c) { return overdue(c, Controller); });
        const std::size_t kept = std::size_t(CHostCopies::Capacity);
        if (w.size() <= kept) return;
        Copy const& c = w[w.size() - kept - 1];
        if (overdue(c, Controller)) return;
        std::vector<Kept>& runs = runs_[id];
        // The record's runs end as their wait does, or as the last of their copies pairs.
        std::erase_if(runs, [&](Kept const& r) { return r.until <= blocks_ || w.size() == kept + 1; });
        const std::uint64_t until = c.block + CHostCopies::TwinBlocks;
        if (!runs.empty() && runs.back().choice == c.choice) {
            Kept& r = runs.back();
            r = {std::min(r.low, c.value), std::max(r.high, c.value), std::max(r.until, until), r.choice};
            return;
        }
        // Beyond as many runs as the record keeps, the two oldest become one, of the older choice.
        if (runs.size() == std::size_t(CHostCopies::MaxRuns)) {
            runs[0] = {std::min(runs[0].low, runs[1].low), std::max(runs[0].high, runs[1].high),
                       std::max(runs[0].until, runs[1].until), runs[0].choice};
            runs.erase(runs.begin() + 1);
        }
        runs.push_back({c.value, c.value, until, c.choice});
    }
    // The host sets value again to the controller first, no choice between: its newest process
    // copy met its copy to the controller, or a copy to the controller of it waits.
    bool setAgain(ParamID id, double value) const {
        const auto alike = [&](Copy const& c) { return c.value == value && c.choice == choices_; };
        return std::any_of(waiting_[id][Process].begin(), waiting_[id][Process].end(),
                           [&](Copy const& c) { return alike(c) && c.paired; }) ||
               std::any_of(waiting_[id][Controller].begin(), waiting_[id][Controller].end(),
                           [&](Copy const& c) { return alike(c) && !overdue(c, Controller); });
    }
    // A copy to the controller that pairs with no process copy. Of the value the plug-in holds:
    // no process copy waits for a late one, unless the host sets that value again; then the
    // newest since the latest choice waits until the next, or an edit of another value.
    void heldAgain(ParamID id, double value) {
        std::vector<Copy>& w = waiting_[id][Process];
        if (!holds_ || !setAgain(id, value)) std::erase_if(w, [](Copy const& c) { return c.answered; });
        if (!holds_) return;
        if (!setAgain(id, value)) {
            w.clear();
            return;
        }
        const auto newest = std::find_if(w.rbegin(), w.rend(), [](Copy const& c) { return !c.paired; });
        for (auto c = w.rbegin(); c != w.rend(); ++c)
            if (!c->paired) c->answered = c == newest && c->choice == choices_;
        std::erase_if(w, [](Copy const& c) { return !c.paired && !c.answered; });
    }
    // Process copies whose late copy may have come wait no more after a choice.
    void dropAnswered(ParamID id) {
        std::erase_if(waiting_[id][Process], [&](Copy const& c) { return c.answered && c.choice != choices_; });
    }
    // A late copy to the controller: whether a process copy of its value waited for it (the newest
    // of them; it and the older ones wait no more). One that finds none is a new edit in the
    // plug-in, and waits for a process copy as one.
    bool lateCopy(ParamID id, double value) {
        dropAnswered(id);
        std::vector<Copy>& w = waiting_[id][Process];
        const auto newest = std::find_if(w.rbegin(), w.rend(), [&](Copy const& c) {
            return c.value == value && !(c.paired && c.choice == choices_);
        });
        if (newest != w.rend()) {
            const bool paired = newest->paired || newest->answered;
            w.erase(w.begin(), newest.base());
            // One that pairs with a process copy that paired, or whose late copy may have come,
            // waits for a process copy too.
            if (paired) {
                waiting_[id][Controller].push_back({value, choices_, blocks_, -1, ++orders_});
                keepInRuns(id);
            }
            return true;
        }
        // The host's copy of what it holds: no older process copy waits for a late one, unless
        // it sets that value again. A new edit: the process copy that paired waits no more.
        heldAgain(id, value);
        std::erase_if(w, [](Copy const& c) { return c.paired; });
        waiting_[id][Controller].push_back({value, choices_, blocks_, -1, ++orders_});
        keepInRuns(id);
        return false;
    }

    std::vector<std::vector<double>> list_, slots_;
    std::vector<Base> slotBases_;
    // By program: what explained its values when it was left before the first choice.
    std::vector<std::vector<Excused>> slotExcused_;
    std::vector<double> live_, listed_;
    Base base_;
    int current_ = 0;
    // A state the host loaded over the current program since its last choice: the values before it.
    bool known_ = false;
    std::vector<double> knownValues_;
    Base knownBase_;
    std::vector<Excused> knownExcused_ = std::vector<Excused>(ExtParamCount);
    unsigned choices_ = 0;
    std::uint64_t blocks_ = 0;
    std::vector<Edit> edits_;
    // By parameter: the newest edit the host made since the latest choice (-1: none).
    std::vector<int> lastEdit_ = std::vector<int>(ExtParamCount, -1);
    // By parameter: the copies whose twin has not come (or never comes), each way, in the order
    // they came; the values heard, each waiting for its block.
    std::vector<std::array<std::vector<Copy>, 2>> waiting_;
    std::vector<std::vector<HeardValue>> heard_;
    std::vector<Excused> excused_;
    // Copies numbered as they came; by parameter, the newest that paired in the block in progress.
    std::uint64_t orders_ = 0;
    std::vector<std::uint64_t> pairedUpTo_ = std::vector<std::uint64_t>(ExtParamCount, 0);
    std::vector<std::vector<Kept>> runs_ = std::vector<std::vector<Kept>>(ExtParamCount);
    // Of the copy to the controller being taken: the plug-in holds its value already.
    bool holds_ = false;
};

// Sequences of a copying host, each step a few acts and then a block, checked against what the
// host meant: after each step the values, the host's own copy and (at the end of each sequence, or
// after each step when asked) the gain at 80, 502 and 20,000 Hz. A host edits either way first, or
// both (an edit to the controller first from one thread, in process data first from another).
class HostMeantTest : public InProcessTest {
public:
    enum Order { ControllerFirst, ProcessFirst, TwoThreads, Orders };
    struct Sequence {
        std::string what;
        Order order;
        bool everyValue;
        std::vector<std::vector<HostAct>> steps;
        CopyingHost::LateCopies lateCopies = CopyingHost::LateCopies::Ardour;
    };
    // How a sequence went: the first difference nothing explains (empty when none), and the
    // explained ones by rule.
    struct Outcome {
        std::string fault;
        std::array<int, HostModel::Whys> explained{};
        std::string firstExplained;
        bool differed() const {
            return !fault.empty() || std::count(explained.begin(), explained.end(), 0) < HostModel::Whys;
        }
    };

protected:
    void SetUp() override {
        InProcessTest::SetUp();
        std::string error;
        module = Vst3Module::fromFactory(CAudioWrapperVST3Factory::acquire(), error);
        ASSERT_TRUE(module) << error;
        auto p = fresh();
        ASSERT_TRUE(p);
        freshValues = readValues(*p);
        for (int k = 0; k < ProgramCount; ++k) {
            auto q = fresh();
            ASSERT_TRUE(q && q->setParameter(ProgramId, programValue(k)));
            programs.push_back(readValues(*q));
        }
        // A state made elsewhere: "Ultra Bass Boost" with one band raised.
        auto source = fresh();
        ASSERT_TRUE(source && source->setParameter(ProgramId, programValue(6)));
        ASSERT_TRUE(source->setParameter(3, 0.9));
        ASSERT_TRUE(source->getState(elsewhere));
        elsewhereValues = valuesOf(elsewhere);
    }
    void TearDown() override {
        reader.reset();
        InProcessTest::TearDown();
    }

    std::unique_ptr<Vst3Plugin> fresh() {
        std::string made;
        auto p = Vst3Plugin::create(module, module->firstAudioEffect()->cid, made);
        EXPECT_TRUE(p) << made;
        return p;
    }

    // The values a fresh instance holds after the state.
    // (A state holds every value: one instance reads them all.)
    std::vector<double> valuesOf(std::vector<std::uint8_t> const& state) {
        if (!reader) reader = fresh();
        EXPECT_TRUE(reader && reader->setState(state));
        return reader ? readValues(*reader) : std::vector<double>();
    }

    // The gain a fresh instance plays given the base of these values (program or state), then them.
    std::vector<double> referenceGains(HostModel::Base base,
                                       std::vector<std::vector<std::uint8_t>> const& states,
                                       std::vector<double> const& values) {
        auto p = fresh();
        if (base.program >= 0) {
            EXPECT_TRUE(p->setParameter(ProgramId, programValue(base.program)));
        }
        if (base.state >= 0) {
            EXPECT_TRUE(p->setState(states[std::size_t(base.state)]));
        }
        for (ParamID id = 0; id < ExtParamCount; ++id)
            EXPECT_TRUE(p->setParameter(id, values[id]));
        return bandGains(*p);
    }

    // A fresh instance, its copying host and what the host means, for sequences one after the
    // other.
    struct Session {
        Session(HostMeantTest& test, int32 blockSize)
            : p(test.fresh()), model(test.programs, test.freshValues) {
            if (!p) return;
            host = VstPtr<CopyingHost>::adopt(new CopyingHost(*p));
            model.read(host->held());
            host->sendCopiesInNextBlock(true);
            host->setBlockSize(blockSize);
            host->onBlock = [this](std::vector<CopyingHost::Point> const& points) { model.block(points); };
            host->onMerged = [this](std::vector<CopyingHost::Point> const& points) { model.merged(points); };
            host->onRead = [this](std::vector<double> const& values) { model.read(values); };
            host->onController = [this](ParamID id, double value, int edit, bool holds) {
                model.toController(id, value, edit, holds);
            };
            EXPECT_EQ(p->controller()->setComponentHandler(host.get()), kResultOk);
        }
        ~Session() {
            if (p) p->controller()->setComponentHandler(nullptr);
        }
        std::unique_ptr<Vst3Plugin> p;
        HostModel model;
        VstPtr<CopyingHost> host;
        // The states: made elsewhere, then each one saved, with their values.
        std::vector<std::vector<std::uint8_t>> states;
        std::vector<std::vector<double>> stateValues;
    };

    // Runs a sequence on a fresh instance.
    Outcome run(Sequence const& sequence, bool gainsEachStep) {
        Session session(*this, 512);
        return run(session, sequence, gainsEachStep, true);
    }

    // Runs a sequence in a session, to its first difference that nothing explains.
    Outcome run(Session& session, Sequence const& sequence, bool gainsEachStep, bool gainsAtEnd) {
        Outcome outcome;
        if (!session.p) {
            outcome.fault = "no instance";
            return outcome;
        }
        Vst3Plugin* p = session.p.get();
        HostModel& model = session.model;
        CopyingHost* host = session.host.get();
        host->sendEveryValue(sequence.everyValue);
        host->writeLateCopies(sequence.lateCopies);
        std::vector<std::vector<std::uint8_t>>& states = session.states;
        std::vector<std::vector<double>>& stateValues = session.stateValues;
        if (states.empty()) {
            states.push_back(elsewhere);
            stateValues.push_back(elsewhereValues);
        }
        std::string done;
        // The first difference of got from what the host meant, with what explains it.
        auto compare = [&](std::vector<double> const& got, char const* what) {
            // Values stored in a program come back through the parameters' own units.
            auto differs = [&](std::vector<double> const& wanted, ParamID id) {
                return std::abs(got[id] - wanted[id]) > 1e-9;
            };
            std::ostringstream text;
            text.precision(17);
            // The weakest explanation of the values that differ.
            HostModel::Why why = HostModel::Whys;
            for (ParamID id = 0; id <= ExtParamCount; ++id) {
                if (!differs(model.listed(), id)) continue;
                text << " " << (id == ExtParamCount ? "program" : std::to_string(id)) << " " << got[id]
                     << " (meant " << model.listed()[id] << ")";
                const HostModel::Why explained = !differs(model.values(), id) ? HostModel::NeverChosen
                                                 : id < ExtParamCount         ? model.why(id, got[id])
                                                                              : HostModel::Fault;
                why = std::min(why, explained);
            }
            if (why == HostModel::Whys) return;
            const std::string difference =
                std::string(what).append(":").append(text.str()).append(" after: ").append(done);
            if (why == HostModel::Fault) {
                if (outcome.fault.empty()) outcome.fault = difference;
            } else {
                if (std::count(outcome.explained.begin(), outcome.explained.end(), 0) == HostModel::Whys)
                    outcome.firstExplained = difference;
                ++outcome.explained[why];
            }
        };
        for (std::size_t s = 0; s < sequence.steps.size() && outcome.fault.empty(); ++s) {
            const bool before = outcome.differed();
            for (HostAct const& act : sequence.steps[s]) {
                done += (done.empty() ? "" : "; ") + describe(act);
                switch (act.kind) {
                case HostAct::Controller:
                case HostAct::ControllerUnechoed:
                    host->editControllerFirst(act.id, act.values, act.kind == HostAct::Controller);
                    break;
                case HostAct::Process:
                    for (double v : act.values)
                        if (act.perBlock)
                            host->edit(act.id, v);
                        else
                            host->editQueued(act.id, v);
                    if (!act.perBlock) host->play();
                    break;
                case HostAct::ProcessQueued:
                    for (double v : act.values)
                        host->editQueued(act.id, v);
                    break;
                case HostAct::Automate:
                    for (double v : act.values)
                        host->automateQueued(act.id, v);
                    host->play();
                    break;
                case HostAct::Copies:
                    host->writeCopies(act.number == 2);
                    break;
                case HostAct::ForgetCopies:
                    host->forgetCopies();
                    break;
                case HostAct::Program:
                case HostAct::ProgramUnread:
                    model.chooseProgram(act.number);
                    if (act.kind == HostAct::Program)
                        host->chooseProgram(act.number);
                    else
                        host->chooseProgramUnread(act.number);
                    break;
                case HostAct::State:
                case HostAct::StateUnread:
                case HostAct::StateNotToController: {
                    const int state = act.number == 0 ? 0 : int(states.size()) - 1;
                    model.loadState(state, stateValues[std::size_t(state)]);
                    if (act.kind == HostAct::StateUnread)
                        host->loadStateUnread(states[std::size_t(state)]);
                    else
                        host->loadState(states[std::size_t(state)], act.kind == HostAct::State);
                    break;
                }
                case HostAct::Save:
                    states.emplace_back();
                    host->saveState(states.back());
                    stateValues.push_back(valuesOf(states.back()));
                    break;
                case HostAct::Block:
                    host->play();
                    break;
                case HostAct::LongAfter:
                    // Its late copies come; then a copy to the controller's wait for its twin passes.
                    host->writeCopies();
                    host->settle();
                    for (std::uint32_t b = 0; b < CHostCopies::TwinBlocks; ++b)
                        host->play();
                    break;
                case HostAct::Pause:
                    host->pass(std::uint64_t(act.number));
                    break;
                }
            }
            done += " | ";
            host->settle();
            compare(host->held(), "the host's copy");
            const std::vector<double> read = readValues(*p);
            model.read(read);
            compare(read, "values");
            if (outcome.differed() == before && !outcome.differed() &&
                (gainsEachStep || (gainsAtEnd && s + 1 == sequence.steps.size()))) {
                const std::vector<double> got = bandGains(*p);
                const std::vector<double> wanted = referenceGains(model.base(), states, model.values());
                for (std::size_t f = 0; f < got.size() && f < wanted.size() && outcome.fault.empty(); ++f)
                    if (std::abs(got[f] - wanted[f]) > 0.05)
                        outcome.fault = "gain " + std::to_string(f) + ": " + std::to_string(got[f]) +
                                        " dB (meant " + std::to_string(wanted[f]) + " dB) after: " + done;
            }
        }
        if (outcome.fault.empty() && host->calledBackInside() != 0)
            outcome.fault = "called back inside a host call";
        return outcome;
    }

    std::vector<double> freshValues;
    std::vector<std::vector<double>> programs;
    std::vector<std::uint8_t> elsewhere;
    std::vector<double> elsewhereValues;
    std::unique_ptr<Vst3Plugin> reader;
};

// A drag of n edits from `from` to `to`, evenly spaced.
std::vector<double> drag(int n, double from, double to) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i)
        values.push_back(i + 1 == n ? to : std::clamp(from + (to - from) * i / (n - 1), 0.0, 1.0));
    return values;
}

// The cases that failed before, and the late edit of a script (an edit, then a load at once), as
// fixed sequences: none differs from what the host meant but as a rule that no plug-in can pass
// explains, and each ends at what the host meant.
TEST_F(HostMeantTest, FixedSequences) {
    using A = HostAct;
    constexpr ParamID Band7 = 8, Band15 = 16;
    struct Fixed {
        Sequence sequence;
        // The rule that explains the differences on the way, if any.
        HostModel::Why explained = HostModel::Fault;
    };
    std::vector<Fixed> fixed = {
        {{"a value sent again that the band has, then a program",
          ControllerFirst,
          false,
          {{{A::Controller, Band7, {0.95}}},
           {},
           {},
           {{A::Controller, Band7, {0.95}}, {A::Program, 0, {}, 2}}}}},
        {{"the same with a state",
          ControllerFirst,
          false,
          {{{A::Controller, Band7, {0.95}}},
           {},
           {},
           {{A::Controller, Band7, {0.95}}, {A::State, 0, {}, 0}}}}},
        {{"the same process data first",
          ProcessFirst,
          true,
          {{{A::Process, Band7, {0.95}}},
           {{A::Copies, 0, {}, 2}},
           {{A::Process, Band7, {0.95}}, {A::Program, 0, {}, 2}},
           {{A::Copies, 0, {}, 2}}}}},
        {{"a short drag to the controller after a program, both points in the first block",
          ControllerFirst,
          true,
          {{{A::Program, 0, {}, 3}, {A::Controller, Band7, {0.3, 0.95}}}}}},
        {{"an edit process data first, its copy queued, one controller first, a program, the late copy, "
          "then the block",
          TwoThreads,
          true,
          {{{A::ProcessQueued, Band15, {0.431}},
            {A::Controller, Band15, {0.742}},
            {A::Program, 0, {}, 1},
            {A::Copies, 0, {}, 2}}}}},
        {{"the same in the other order",
          TwoThreads,
          true,
          {{{A::Controller, Band15, {0.742}},
            {A::ProcessQueued, Band15, {0.431}},
            {A::Program, 0, {}, 1},
            {A::Copies, 0, {}, 2}}}}},
        {{"a script's edit, then a program at once: the copy to the controller after it",
          ProcessFirst,
          true,
          {{{A::ProcessQueued, Band15, {0.25}}, {A::Program, 0, {}, 1}, {A::Copies, 0, {}, 2}}}}},
        {{"a script's edit, then a state at once",
          ProcessFirst,
          true,
          {{{A::ProcessQueued, Band15, {0.25}}, {A::State, 0, {}, 0}, {A::Copies, 0, {}, 2}}}}},
        {{"an edit, then Default, the current program, then another program and Default again",
          ControllerFirst,
          false,
          {{{A::Controller, Band15, {0.234}}},
           {{A::Program, 0, {}, 0}},
           {{A::Program, 0, {}, 3}},
           {{A::Program, 0, {}, 0}}}},
         HostModel::NeverChosen},
        // A copy passed over as the twin of a value the plug-in heard waits for its own copy to the
        // controller, which a later program beats.
        {{"process data first: a late copy, a new edit of its value in the next block, a program, the "
          "new edit's late copy",
          ProcessFirst,
          true,
          {{{A::Process, Band7, {0.7}}},
           {{A::State, 0, {}, 0}},
           {{A::Copies, 0, {}, 2}, {A::ProcessQueued, Band7, {0.7}}},
           {{A::Program, 0, {}, 2}},
           {{A::Copies, 0, {}, 2}}}},
         HostModel::Waits},
        // Late twins of copies dropped from a full record pair in order, a value that comes back
        // among them too.
        {{"process data first, one value a block: 0.510, 0.453, a drag of 1,100 that passes 0.453, "
          "0.130, a program, a block, every late copy",
          ProcessFirst,
          true,
          {{{A::Process, Band7, {0.510}, 0, true}},
           {{A::Process, Band7, {0.453}, 0, true}},
           {{A::Process, Band7, {}, 0, true}},
           {{A::Process, Band7, {0.130}, 0, true}},
           {{A::Program, 0, {}, 3}},
           {{A::Block}},
           {{A::Copies, 0, {}, 2}}}}},
    };
    {
        std::vector<double>& passing = fixed[fixed.size() - 1].sequence.steps[2][0].values;
        passing = drag(1100, 0.719, 0.054);
        passing[410] = 0.453;
    }
    // JUCE: one value set from its message thread and from another thread before a block, which
    // brings it once, then a program or a state before the timer writes the other thread's late
    // copy; and the same value set again from the message thread 20 ms after the program.
    for (bool again : {false, true})
        for (A choice : {A{A::Program, 0, {}, 2}, A{A::State, 0, {}, 0}}) {
            Fixed row{{std::string("JUCE: one value from two threads in one block, a ") +
                           (choice.kind == A::Program ? "program" : "state") + ", the timer's copy" +
                           (again ? ", the value again" : ""),
                       TwoThreads,
                       false,
                       {{{A::Program, 0, {}, 5}},
                        {{A::Controller, Band7, {0.8}}, {A::ProcessQueued, Band7, {0.8}}},
                        {choice},
                        {{A::Pause, 0, {}, 20}}}}};
            row.sequence.lateCopies = CopyingHost::LateCopies::Juce;
            if (again) row.sequence.steps.push_back({{A::Controller, Band7, {0.8}}});
            fixed.push_back(row);
        }
    // JUCE: a value set from its message thread, a program, the same value 100 ms later, another
    // program, the same value again.
    {
        Fixed row{{"JUCE: one value from the message thread, set again after each of two programs",
                   ControllerFirst,
                   false,
                   {{{A::Program, 0, {}, 5}},
                    {{A::Controller, Band7, {0.8}}},
                    {{A::Program, 0, {}, 2}},
                    {{A::Pause, 0, {}, 100}, {A::Controller, Band7, {0.8}}},
                    {{A::Program, 0, {}, 5}},
                    {{A::Pause, 0, {}, 100}, {A::Controller, Band7, {0.8}}}}}};
        row.sequence.lateCopies = CopyingHost::LateCopies::Juce;
        fixed.push_back(row);
    }
    // A block ends on its last point: automation or an edit in process data first, then an edit
    // to the controller of the same band, whose process copy comes last; a drag over a value
    // automation holds.
    fixed.push_back(
        {{"automation of 0.8 and an edit of 0.2 to the controller, one block with both",
          ControllerFirst,
          true,
          {{{A::ProcessQueued, Band7, {0.8}}, {A::ForgetCopies}, {A::Controller, Band7, {0.2}}}}}});
    fixed.push_back(
        {{"automation of 0, a block, edits of 0.1, 0 and 0.3 to the controller, one block with them",
          ControllerFirst,
          true,
          {{{A::Automate, Band7, {0.0}}}, {{A::Controller, Band7, {0.1, 0.0, 0.3}}}}}});
    fixed.push_back(
        {{"an edit of 0.1 in process data first, one of 0.48 to the controller, a block, the late copy",
          TwoThreads,
          true,
          {{{A::ProcessQueued, Band7, {0.1}}, {A::Controller, Band7, {0.48}}}, {{A::Copies, 0, {}, 2}}}}});
    fixed.push_back({{"automation holds 0.95, a drag 0.43, 0.95, 0.65 in one block with it",
                      ControllerFirst,
                      true,
                      {{{A::Automate, Band7, {0.95}}},
                       {{A::ProcessQueued, Band7, {0.95}},
                        {A::ForgetCopies},
                        {A::Controller, Band7, {0.43, 0.6, 0.8, 0.95, 0.8, 0.65}}}}}});
    // A late copy never undoes a newer edit: 0.8 and 0.2 in process data first, 0.2 to the
    // controller first, then the late copies.
    for (bool every : {true, false})
        fixed.push_back(
            {{std::string("0.8, 0.2 in process data first, 0.2 to the controller, the late copies, ") +
                  (every ? "every value" : "one value a block"),
              TwoThreads,
              every,
              {{{A::Process, Band7, {0.8}}},
               {{A::Process, Band7, {0.2}}},
               {{A::Controller, Band7, {0.2}}},
               {{A::Copies, 0, {}, 2}}}}});
    // An edit made 0.3 s after a program plays, whatever the copies made before it: a script's
    // edits in process data first, a band to its end, a program a second later, the same end
    // 300 ms after it; automation that parks a band at an end or a value, a program, the user's
    // hand edit or drag to it 300 ms later, also after the engine stopped 3.2 s.
    constexpr ParamID Band8 = 9;
    for (double end : {1.0, 0.0})
        fixed.push_back(
            {{"a script's edits: band 8 to " + std::to_string(end) + ", a program, the same 300 ms later",
              ProcessFirst,
              false,
              {{{A::Process, Band8, {end}}},
               {{A::Pause, 0, {}, 1000}, {A::Program, 0, {}, 2}},
               {{A::Pause, 0, {}, 300}, {A::Process, Band8, {end}}},
               {{A::Copies, 0, {}, 2}}}}});
    for (int pause : {300, 3200})
        for (double end : {1.0, 0.0, 0.7})
            fixed.push_back(
                {{"automation parks band 7 at " + std::to_string(end) + ", a program, the user's " +
                      (end == 0.7 ? "drag" : "edit") + " to it " + std::to_string(pause) + " ms later",
                  ControllerFirst,
                  false,
                  {{{A::Automate, Band7, {end}}},
                   {{A::Program, 0, {}, 2}},
                   {{A::Pause, 0, {}, pause},
                    {A::Controller, Band7,
                     end == 0.7 ? std::vector<double>{0.4, 0.55, 0.7} : std::vector<double>{end}}}}}});
    // A copy whose twin never came is no twin once its wait ended (the host's late copy came, or a
    // copy to the controller's blocks passed): a later edit of its value plays. Before, it may be
    // taken for the twin.
    for (bool later : {true, false}) {
        const A gap = later ? A{A::LongAfter} : A{A::Block};
        const HostModel::Why why = later ? HostModel::Fault : HostModel::Waits;
        const std::string when = later ? ", long after" : ", a block after";
        fixed.push_back({{"automation alone at 0.7, an edit to 0.2, program 2, the user's 0.7" + when,
                          ControllerFirst,
                          false,
                          {{{A::Automate, Band7, {0.7}}},
                           {{A::Controller, Band7, {0.2}}},
                           {{A::Program, 0, {}, 2}},
                           {gap},
                           {{A::Controller, Band7, {0.7}}}}},
                         why});
        fixed.push_back({{"automation that passed 1.0 and 0.0, a program, the user's 1.0" + when,
                          ControllerFirst,
                          true,
                          {{{A::Automate, Band7, {1.0, 0.0}}},
                           {{A::Program, 0, {}, 2}},
                           {gap},
                           {{A::Controller, Band7, {1.0}}}}},
                         why});
        fixed.push_back({{"an edit to the controller never echoed, a program, automation of its value" + when,
                          ControllerFirst,
                          false,
                          {{{A::ControllerUnechoed, Band7, {0.5}}},
                           {{A::Program, 0, {}, 2}},
                           {gap},
                           {{A::Automate, Band7, {0.5}}}}},
                         why});
    }
    // Every point a block brings reaches the record, beyond those that play.
    for (int n : {32, 33, 40, 50, 100, 500, 1100, 5000}) {
        fixed.push_back({{"process data first, " + std::to_string(n) +
                              " points in one block, a program, a block, then the late copies",
                          ProcessFirst,
                          true,
                          {{{A::Process, Band7, drag(n, 0.5136, 0.95)}},
                           {{A::Program, 0, {}, 2}},
                           {{A::Block}},
                           {{A::Copies, 0, {}, 2}}}}});
        fixed.push_back({{"the same with a state",
                          ProcessFirst,
                          true,
                          {{{A::Process, Band7, drag(n, 0.5136, 0.95)}},
                           {{A::State, 0, {}, 0}},
                           {{A::Block}},
                           {{A::Copies, 0, {}, 2}}}}});
        fixed.push_back(
            {{"process data first, one edit a block, a program, then " + std::to_string(n) + " late copies",
              ProcessFirst,
              true,
              {{{A::Process, Band7, drag(n, 0.5, 0.95), 0, true}},
               {{A::Program, 0, {}, 2}},
               {{A::Copies, 0, {}, 2}}}}});
        fixed.push_back({{std::to_string(n) + " edits to the controller, a program, then one block with them",
                          ControllerFirst,
                          true,
                          {{{A::Controller, Band7, drag(n, 0.5, 0.95)}, {A::Program, 0, {}, 2}}}}});
    }
    // A host whose engine is stopped while the user drags 16 bands (2,000 edits each), then plays
    // automation of them, 32 points a block.
    {
        Fixed full{{"2,000 edits of 16 bands to the controller, then automation of them",
                    ControllerFirst,
                    true,
                    {}}};
        std::vector<HostAct> drags;
        for (ParamID band = 2; band < 18; ++band)
            drags.push_back({A::Controller, band, drag(2000, 0.1, 0.9)});
        full.sequence.steps.push_back(drags);
        for (int b = 0; b < 3; ++b) {
            std::vector<HostAct> automation;
            for (ParamID band = 2; band < 18; ++band)
                automation.push_back({A::Automate, band, drag(32, 0.05 + 0.01 * b, 0.95 - 0.01 * band)});
            full.sequence.steps.push_back(automation);
        }
        fixed.push_back(full);
    }
    for (Fixed const& f : fixed) {
        const Outcome outcome = run(f.sequence, true);
        EXPECT_EQ(outcome.fault, "") << f.sequence.what;
        // A program keeping what was edited in it is the rule, not an excuse.
        for (int why = HostModel::Heard; why < HostModel::Whys; ++why) {
            if (why == f.explained) continue;
            EXPECT_EQ(outcome.explained[std::size_t(why)], 0)
                << f.sequence.what << ": " << HostModel::WhyNames[why] << ": " << outcome.firstExplained;
        }
    }
}

// A random sequence of a host, from its seed: its order, delivery and late copies (JUCE's with one
// value a block only), then 3 to 10 steps of
// edits from a few values (0, 0.5 and 1 among them; drags of up to 5,000 points, some over and
// over the same values), programs (0 included) read at once or after a block, states (into the
// controller, not, or unread), saves, automation alone, late copies at any moment (also right
// before an edit), copies forgotten and edits never echoed, pauses short of a timer's tick and past
// it, long pauses, and an edit and a choice in one go, either way round; with mixed also automation
// and an edit of one band in one block, and one value sent both ways in one order, then in the
// other. Every step ends with a block.
HostMeantTest::Sequence randomSequence(std::uint64_t seed, bool mixed) {
    using A = HostAct;
    std::mt19937_64 random(seed);
    auto below = [&](int n) { return int(random() % std::uint64_t(n)); };
    HostMeantTest::Sequence sequence;
    sequence.order = HostMeantTest::Order(below(HostMeantTest::Orders));
    sequence.everyValue = below(2) != 0;
    // JUCE 8 sends the latest value of each parameter a block.
    sequence.lateCopies = CopyingHost::LateCopies(sequence.everyValue ? 0 : below(2));
    sequence.what = "seed " + std::to_string(seed);
    const ParamID bands[] = {4, 8, 16};
    // Few values, so that they come again.
    std::vector<double> palette = {0.0, 0.5, 1.0};
    for (int i = below(6); i > 0; --i)
        palette.push_back(below(1001) / 1000.0);
    auto pick = [&] { return palette[std::size_t(below(int(palette.size())))]; };
    auto values = [&]() {
        const int roll = below(40);
        const int n = roll < 24   ? 1
                      : roll < 34 ? 2 + below(7)
                      : roll < 37 ? 9 + below(40)
                      : roll < 39 ? 33 + below(1000)
                                  : 1000 + below(4001);
        if (below(3) != 0) return drag(n, pick(), pick());
        std::vector<double> again;
        for (int i = 0; i < n; ++i)
            again.push_back(pick());
        return again;
    };
    auto edit = [&](bool queued) {
        A act{A::Controller, bands[below(3)], values()};
        const bool processFirst = sequence.order == HostMeantTest::ProcessFirst ||
                                  (sequence.order == HostMeantTest::TwoThreads && below(2));
        if (processFirst) {
            act.kind = queued && sequence.everyValue ? A::ProcessQueued : A::Process;
            // A block each for the shorter drags.
            act.perBlock = act.kind == A::Process && act.values.size() <= 40 && below(2);
        } else if (below(8) == 0) {
            act.kind = A::ControllerUnechoed;
        }
        return act;
    };
    auto choice = [&]() {
        const int roll = below(10);
        if (roll < 4) return A{A::Program, 0, {}, below(ProgramCount)};
        if (roll < 6) return A{A::ProgramUnread, 0, {}, below(ProgramCount)};
        const A::Kind kinds[] = {A::State, A::StateNotToController, A::StateUnread};
        return A{kinds[below(3)], 0, {}, below(2)};
    };
    // Late copies: Ardour's read after the plug-in's restart reached it (what it holds), or before
    // (its latest edit).
    auto copies = [&] { return A{A::Copies, 0, {}, 1 + below(2)}; };
    const int steps = 3 + below(8);
    for (int s = 0; s < steps; ++s) {
        std::vector<HostAct> step;
        // Time between a user's acts: none, or past a timer's tick (JUCE's late copies come then).
        if (const int pause = below(4); pause < 2) {
            const int ms = pause == 0 ? 20 + below(100) : 200 + below(300);
            step.push_back({A::Pause, 0, {}, ms});
        }
        const int roll = below(mixed ? 28 : 24);
        if (roll >= 24) {
            // Automation and an edit of one band in one block; or one value sent both ways, in one
            // order and then, a block later, in the other.
            const ParamID band = bands[below(3)];
            if (roll < 26) {
                step.push_back({A::ProcessQueued, band, values()});
                step.push_back({A::ForgetCopies});
                A act = edit(false);
                act.id = band;
                // Hosts echo their edits to the controller.
                if (act.kind == A::ControllerUnechoed) act.kind = A::Controller;
                step.push_back(act);
            } else {
                const double v = pick();
                const bool controllerFirst = roll == 26;
                step.push_back({controllerFirst ? A::Controller : A::ProcessQueued, band, {v}});
                step.push_back({controllerFirst ? A::ProcessQueued : A::Controller, band, {v}});
                sequence.steps.push_back(step);
                step = {{controllerFirst ? A::ProcessQueued : A::Controller, band, {v}},
                        {controllerFirst ? A::Controller : A::ProcessQueued, band, {v}}};
            }
        } else if (roll < 6) {
            // Late copies right before the edit, at times.
            if (below(4) == 0) step.push_back(copies());
            step.push_back(edit(false));
        } else if (roll < 9) {
            step.push_back(choice());
        } else if (roll < 12) {
            // An edit and then a choice before the next block; a queued edit's copies to the
            // controller come after the choice, as Ardour writes them.
            const A act = edit(true);
            step.push_back(act);
            step.push_back(choice());
            if (act.kind == A::ProcessQueued) step.push_back(copies());
        } else if (roll < 14) {
            // A choice and then an edit (a script's): a queued edit's copies to the controller come
            // before its block, as a read writes them.
            step.push_back(choice());
            const A act = edit(true);
            step.push_back(act);
            if (act.kind == A::ProcessQueued) step.push_back(copies());
        } else if (roll < 16) {
            step.push_back({A::Automate, bands[below(3)], values()});
        } else if (roll < 18) {
            step.push_back(copies());
        } else if (roll < 19) {
            step.push_back({A::ForgetCopies});
        } else if (roll < 20) {
            step.push_back({A::Save});
        } else if (roll < 22) {
            step.push_back({A::LongAfter});
        } else {
            step.push_back({A::Block});
        }
        sequence.steps.push_back(step);
    }
    // The late copies at the end.
    sequence.steps.push_back({copies()});
    return sequence;
}

char const* const lateCopiesNames[] = {"as Ardour, at its next read", "as JUCE, by a 60 Hz timer"};

std::uint64_t environmentNumber(char const* name, std::uint64_t fallback) {
    char const* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

// Random sequences: ZEK_HOST_MODEL_SEQUENCES of them (1,000 by default), from the seed
// ZEK_HOST_MODEL_SEED on (a fixed one by default). Twenty run one after the other on one
// instance (a new one after a difference), the gain measured after the last step of the twenty,
// or after every step with ZEK_HOST_MODEL_GAINS=steps. A sequence with a difference that no rule
// explains is named by its seed and the first seed of its instance, from which it runs again; the
// count of those run, of those with a difference each rule explains and of those with one
// nothing explains is printed by order and delivery, and by the way late copies are written.
// ZEK_HOST_MODEL_MIXED=0 leaves out the mixed shapes; ZEK_HOST_MODEL_REPORT sets how many
// sequences nothing explains are printed (20).
TEST_F(HostMeantTest, RandomSequences) {
    const std::uint64_t count = environmentNumber("ZEK_HOST_MODEL_SEQUENCES", 1000);
    const bool mixed = environmentNumber("ZEK_HOST_MODEL_MIXED", 1) != 0;
    const std::uint64_t first = environmentNumber("ZEK_HOST_MODEL_SEED", 118);
    char const* gains = std::getenv("ZEK_HOST_MODEL_GAINS");
    const bool gainsEachStep = gains && std::string(gains) == "steps";
    const bool noGains = gains && std::string(gains) == "none";
    int ran[Orders][2] = {}, faults[Orders][2] = {}, explained[Orders][2][HostModel::Whys] = {};
    int ranWriting[2] = {}, faultsWriting[2] = {};
    int reported = 0;
    const std::uint64_t toReport = environmentNumber("ZEK_HOST_MODEL_REPORT", 20);
    constexpr std::uint64_t PerInstance = 20;
    std::unique_ptr<Session> session;
    std::uint64_t sessionSeed = first;
    for (std::uint64_t seed = first; seed < first + count; ++seed) {
        if (!session || (seed - sessionSeed) % PerInstance == 0) {
            session.reset();
            // Short blocks, for the sake of time.
            session = std::make_unique<Session>(*this, 64);
            sessionSeed = seed;
        }
        const Sequence sequence = randomSequence(seed, mixed);
        const bool lastOfSession = (seed - sessionSeed + 1) % PerInstance == 0 || seed + 1 == first + count;
        const Outcome outcome = run(*session, sequence, gainsEachStep, !noGains && lastOfSession);
        ++ran[sequence.order][sequence.everyValue];
        ++ranWriting[int(sequence.lateCopies)];
        if (!outcome.differed()) continue;
        if (!outcome.fault.empty()) {
            ++faults[sequence.order][sequence.everyValue];
            ++faultsWriting[int(sequence.lateCopies)];
            if (std::uint64_t(++reported) <= toReport)
                ADD_FAILURE() << "seed " << seed << " (its instance from seed " << sessionSeed << ", "
                              << lateCopiesNames[int(sequence.lateCopies)] << "): " << outcome.fault;
        } else {
            // Under each rule its differences needed.
            for (int why = HostModel::NeverChosen; why < HostModel::Whys; ++why)
                explained[sequence.order][sequence.everyValue][why] +=
                    outcome.explained[std::size_t(why)] > 0;
        }
        session.reset();
    }
    char const* orders[] = {"controller first", "process data first", "both, from two threads"};
    char const* deliveries[] = {"one value a block", "every value"};
    for (int o = 0; o < Orders; ++o)
        for (int d = 0; d < 2; ++d) {
            std::printf("%s, %s: %d ran, %d differed where nothing explains it", orders[o], deliveries[d],
                        ran[o][d], faults[o][d]);
            for (int why = HostModel::NeverChosen; why < HostModel::Whys; ++why)
                std::printf("; %d %s", explained[o][d][why], HostModel::WhyNames[why]);
            std::printf("\n");
        }
    for (int w = 0; w < 2; ++w)
        std::printf("late copies %s: %d ran, %d differed where nothing explains it\n", lateCopiesNames[w],
                    ranWriting[w], faultsWriting[w]);
    EXPECT_EQ(reported, 0) << "sequences differed from seed " << first << " on";
}

} // namespace
} // namespace zek::audio_wrapper_vst3_in_process_test
