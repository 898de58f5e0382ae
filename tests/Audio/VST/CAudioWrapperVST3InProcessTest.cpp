// The product's component linked into the test and driven through the host's loading code, where a
// test must reach inside: an editor's interface client beside the instance, the registry whose
// program the editor changes, the shared tree, the framework's run loop.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CApplication.h"
#include "CAudioInterfaceClient.h"
#include "CAudioParamCollector.h"
#include "CAudioParamRegistry.h"
#include "CAudioPreset.h"
#include "CAudioWrapperVST3.h"
#include "CAudioWrapperVST3Factory.h"
#include "CAudioWrapperVST3RunLoop.h"
#include "CErrorCode.h"
#include "CObjectEventBridge.h"
#include "CParamInterfaceConnector.h"
#include "CResourceReader.h"
#include "Core/LogCapture.h"
#include "Vst3Host.h"
#include "Vst3HostObjects.h"
#include "Vst3Measure.h"
#include "ZekRunLoop.h"
#include "ZekTestErrors.h"

// Built from Resources/ by zek_embed_resources.
extern zek::CResourceReader::CResourceRow const InProcessTestResources[];

namespace zek {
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
        calls.push_back("begin " + std::to_string(id));
        return kResultOk;
    }
    tresult performEdit(ParamID id, ParamValue value) override {
        calls.push_back("perform " + std::to_string(id));
        performed = value;
        return kResultOk;
    }
    tresult endEdit(ParamID id) override {
        calls.push_back("end " + std::to_string(id));
        return kResultOk;
    }
    tresult restartComponent(int32 flags) override {
        calls.push_back("restart " + std::to_string(flags));
        return kResultOk;
    }
    std::vector<std::string> calls;
    ParamValue performed = -1.0;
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

// A handler that offers a run loop as well, as Ardour's does.
class LoopHandler : public VstObject<IComponentHandler, IRunLoop> {
public:
    tresult beginEdit(ParamID) override { return kResultOk; }
    tresult performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult endEdit(ParamID) override { return kResultOk; }
    tresult restartComponent(int32) override { return kResultOk; }
    tresult registerEventHandler(IEventHandler* h, FileDescriptor fd) override {
        return loop.registerEventHandler(h, fd);
    }
    tresult unregisterEventHandler(IEventHandler* h) override { return loop.unregisterEventHandler(h); }
    tresult registerTimer(ITimerHandler* h, TimerInterval ms) override { return loop.registerTimer(h, ms); }
    tresult unregisterTimer(ITimerHandler* h) override { return loop.unregisterTimer(h); }
    TestRunLoop loop; // owned by this object; never released through COM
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
        ASSERT_EQ(editorRoot->setAttribute("BaseConnectorRootPtr", static_cast<void*>(&instanceRoot), true), 0);
        // The editor's objects are served on this thread by the bridge owner above them.
        static CObjectHandlers ownerHandlers;
        CObject::registerHandlers(ownerHandlers);
        ASSERT_EQ(CObject::registerCreator(CString("test:ui-bridge"), &CRunLoopBridgeOwner::create, &ownerHandlers),
                  0);
        ASSERT_EQ(editorRoot->createChild(ui, CString("test:ui-bridge"), CString("ui"), false, nullptr, nullptr), 0);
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
    std::string child(char const* tag, char const* name, std::vector<std::pair<char const*, char const*>> attrs,
                      T*& out) {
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
    const int frame = main->addTimer(17 * Ms, 17 * Ms, [](void* n) { ++*static_cast<int*>(n); }, &fired);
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
    const int fast = main->addTimer(Ms, Ms, [](void*) {}, nullptr);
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
// holds) keeps its first MaxNameLength: the state the host saves loads back, into the same
// instance and a fresh one, with that name.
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
    EXPECT_EQ(name, typed(MaxNameLength));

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
// into the next block first and to the controller later, when told (Ardour writes them to the
// controller at its next read of a value), or to the controller first, as other hosts do, and into
// the next block or one it plays when told, after a program or a state it chose since; its
// automation goes into the next block alone. It offers its run loop on its handler and turns it
// after each step, so that the plug-in's calls come then, on its thread; one that comes while it is
// inside a call into the plug-in is counted. The plug-in tells a loop that turns from one that does
// not by the time since its last turn: the test stops the plug-in's clock, so that the loop is seen
// turning however long a step takes on a loaded machine (a loop seen silent has the plug-in's own
// thread make its calls at once, between the host's calls, and a restart asked for after one
// choice then comes apart from that of the next).
class CopyingHost : public VstObject<IComponentHandler, IUnitHandler, IRunLoop> {
public:
    explicit CopyingHost(Vst3Plugin& p) : p_(p), held_(readValues(p)) {}

    void chooseProgram(int program) {
        call([&] { EXPECT_TRUE(p_.setParameter(ProgramId, programValue(program))) << p_.error(); });
    }
    // As chooseProgram, without reading the values after it.
    void chooseProgramUnread(int program) {
        callUnread([&] { EXPECT_TRUE(p_.setParameter(ProgramId, programValue(program))) << p_.error(); });
    }
    // Into the next block, which plays now; to the controller at writeCopies.
    void edit(ParamID id, double value) {
        held_[id] = value;
        EXPECT_TRUE(p_.nextChanges().addChange(id, 0, value));
        copies_.emplace_back(id, value);
        play();
    }
    void writeCopies() {
        call([&] {
            for (auto const& [id, value] : copies_)
                EXPECT_EQ(p_.controller()->setParamNormalized(id, value), kResultOk);
        });
        copies_.clear();
    }
    // To the controller, then into the next block.
    void editController(ParamID id, double value) {
        held_[id] = value;
        call([&] { EXPECT_TRUE(p_.setParameter(id, value)) << p_.error(); });
    }
    // To the controller now; into the block played at playCopies.
    void editControllerFirst(ParamID id, double value) {
        held_[id] = value;
        call([&] { EXPECT_EQ(p_.controller()->setParamNormalized(id, value), kResultOk); });
        blockCopies_.emplace_back(id, value);
    }
    void playCopies() {
        for (auto const& [id, value] : blockCopies_)
            EXPECT_TRUE(p_.nextChanges().addChange(id, 0, value));
        blockCopies_.clear();
        play();
    }
    // Into the next block alone, which plays now.
    void automate(ParamID id, double value) {
        held_[id] = value;
        EXPECT_TRUE(p_.nextChanges().addChange(id, 0, value));
        play();
    }
    void loadState(std::vector<std::uint8_t> const& state, bool intoController) {
        call([&] {
            auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(state));
            EXPECT_EQ(p_.component()->setState(stream.get()), kResultOk);
            if (!intoController) return;
            stream->seek(0, kIBSeekSet, nullptr);
            EXPECT_EQ(p_.controller()->setComponentState(stream.get()), kResultOk);
        });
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
    void play() {
        if (!p_.running()) {
            EXPECT_TRUE(p_.setupProcessing(48000, 512, kSample32));
            EXPECT_TRUE(p_.start());
        }
        std::vector<float> silence(512), out0(512), out1(512);
        const float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {out0.data(), out1.data()};
        EXPECT_TRUE(p_.process(512, in, out)) << p_.error();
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

    template <class F> void call(F const& f) {
        callUnread(f);
        readBack();
    }
    template <class F> void callUnread(F const& f) {
        inside_ = true;
        f();
        inside_ = false;
    }
    void readBack() {
        const std::vector<double> read = readValues(p_);
        for (ParamID id = 0; id <= ExtParamCount; ++id)
            if (read[id] != held_[id]) take(id == ExtParamCount ? ProgramId : id, read[id]);
    }
    void take(ParamID id, ParamValue value) {
        held_[id == ProgramId ? ExtParamCount : id] = value;
        if (id < ExtParamCount) {
            EXPECT_TRUE(p_.nextChanges().addChange(id, 0, value));
        }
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
    std::vector<std::pair<ParamID, double>> copies_;
    std::vector<std::pair<ParamID, double>> blockCopies_;
    TestRunLoop loop_; // owned by this object; never released through COM
    bool inside_ = false;
    int calledBackInside_ = 0;
    int restarts_ = 0;
    std::mutex sync_;
    std::vector<Told> told_;
};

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
    FakeNow = 1;
    CAudioWrapperVST3RunLoop::setClock(&fakeNow);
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
    const std::vector<double> frequencies = {79.62, 502.38, 20000.0};
    // What a fresh instance is given: a program (none: -1), then edits or a state. A state leaves
    // the program parameter at the program the host chose before.
    struct Given {
        Given(int chosen, std::vector<std::pair<ParamID, double>> made = {})
            : program(chosen), edits(std::move(made)) {}
        Given(int chosen, std::vector<std::uint8_t> const* loaded) : program(chosen), state(loaded) {}
        int program;
        std::vector<std::pair<ParamID, double>> edits;
        std::vector<std::uint8_t> const* state = nullptr;
    };
    struct Heard {
        std::vector<double> values;
        std::vector<double> gainsDb;
    };
    auto gains = [&](Vst3Plugin& p) {
        GainMeasureOptions options;
        options.seconds = 0.05;
        std::vector<GainPoint> points;
        std::string failed;
        EXPECT_TRUE(vst3host::measureGain(p, frequencies, options, points, failed)) << failed;
        std::vector<double> db;
        for (GainPoint const& point : points)
            db.push_back(point.gainDb[0]);
        return db;
    };
    std::map<std::string, Heard> references;
    auto reference = [&](Given const& given) -> Heard const& {
        std::string key = std::to_string(given.program) + (given.state ? " state" : "");
        for (auto const& [id, value] : given.edits)
            key += " " + std::to_string(id) + "=" + std::to_string(value);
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
        heard.gainsDb = gains(*p);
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
    const Act copies = [](CopyingHost& host) { host.writeCopies(); };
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
    const double presenceBand7Value = reference({2}).values[Band7];
    // As the editor's preset list chooses one, through the instance's interface base.
    auto editorProgram = [](int k) -> Act {
        return [k](CopyingHost& host) {
            auto* wrapper = dynamic_cast<CAudioWrapperVST3*>(host.plugin().component());
            wrapper->getParamRegistry()->setCurrentProgram(k, nullptr);
        };
    };
    // What the host hears after each step: a restart after a program it chose, a state it did not
    // hand to the controller or a late copy that the plug-in did not take; edits after the editor's
    // program change.
    struct Step {
        char const* what;
        Act act;
        Given given;
        int restarts;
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
          {"Presence again", program(2), {2}, 1}}},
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
          {"Mids Boost again", program(4), {4}, 1}}},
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
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"the block with the copy", block, {5}, 0}}},
        {"twelve edits at the controller, their block after the next program",
         {{"Presence", program(2), {2}, 1},
          {"bands 0 to 11 raised", controllerFirst(twelveBands), {2, twelveBands}, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"the block with the copies", block, {5}, 0}}},
        {"the controller first, the block with its copy before the next program",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"the block with the copy", block, presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"Presence again", program(2), {2}, 1}}},
        {"the controller first, a state loaded before the block with its copy",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"a state", load(elsewhere, true), {2, &elsewhere}, 0},
          {"the block with the copy", block, {2, &elsewhere}, 0}}},
        {"the controller first, a state not handed to the controller before the block",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"a state", load(elsewhere, false), {2, &elsewhere}, 1},
          {"the block with the copy", block, {2, &elsewhere}, 0}}},
        {"a state not handed to the controller over an edit whose copy comes after",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", edit(Band7, 0.875), presenceBand7, 0},
          {"a state", load(elsewhere, false), {2, &elsewhere}, 1},
          {"the copy of the edit", copies, {2, &elsewhere}, 1}}},
        {"the controller first, the editor's program change before the block with its copy",
         {{"Presence", program(2), {2}, 1},
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"the editor's Mids Boost", editorProgram(4), {4}, 0},
          {"the block with the copy", block, {4}, 0}}},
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
          {"band 7 raised", controllerFirst(band7), presenceBand7, 0},
          {"Lo-Fi", program(5), {5}, 1},
          {"band 7 set", edit(Band7, 0.625), {5, {{Band7, 0.625}}}, 0},
          {"the block with the first copy", block, {5, {{Band7, 0.625}}}, 0},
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
        {"automation of the value the host heard before the program, in the first block after it",
         {{"Presence", program(2), {2}, 1},
          {"Lo-Fi, then the automation",
           then({programUnread(5), automate(Band7, presenceBand7Value)}),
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
            const std::vector<double> heard = gains(*p);
            ASSERT_EQ(heard.size(), wanted.gainsDb.size());
            for (std::size_t f = 0; f < heard.size(); ++f)
                EXPECT_NEAR(heard[f], wanted.gainsDb[f], 0.05) << frequencies[f] << " Hz";
            EXPECT_EQ(host->takeRestarts(), step.restarts);
        }
        EXPECT_EQ(host->calledBackInside(), 0);
        ASSERT_EQ(p->controller()->setComponentHandler(nullptr), kResultOk);
    }
}

} // namespace
} // namespace zek
