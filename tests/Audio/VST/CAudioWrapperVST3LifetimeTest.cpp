// The product bundle driven the way hosts misuse it: an editor view that outlives its instance
// (released with or without terminate first), and every entry point called on an instance that is
// not initialised or already terminated.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Vst3Editor.h"
#include "Vst3Host.h"
#include "ZekTestEnv.h"
#include "Vst3HostObjects.h"
#include "vst3/VstSpeakers.h"
#include "vst3/VstString.h"

// Xlib last: its macros clash with other headers.
#include <X11/Xlib.h>

using namespace zek::vst3;
using namespace zek::vst3host;

namespace audio_wrapper_vst3_lifetime_test {
namespace {

// The product's component as a raw host holds it: made by the factory, nothing called yet.
VstPtr<IComponent> makeComponent(Vst3Module& module) {
    void* obj = nullptr;
    // An EXPECT, not an ASSERT, because gtest's fatal assertions need a function returning void.
    // The callers therefore check the pointer themselves before using it.
    const tresult made =
        module.factory()->createInstance(module.firstAudioEffect()->cid.tuid(), IComponent::iid.tuid(), &obj);
    EXPECT_EQ(made, kResultOk);
    // The factory hands over a reference that already belongs to the caller, so adopt takes it as
    // it is. Counting it again would keep the instance alive after the tests let go of it, and the
    // release tests below depend on it going.
    return VstPtr<IComponent>::adopt(static_cast<IComponent*>(obj));
}

// Every entry point of the instance, called once with plausible arguments, by its answer.
std::map<std::string, long long> callEveryEntryPoint(IComponent* component, std::vector<std::uint8_t> const& state) {
    // Result codes, counts, sample numbers and comparisons are all widened to one type, so that a
    // test can compare the whole map at once. The keys have to match as well: a call added here
    // needs an entry in commonAnswers() or in both tests that use this function.
    std::map<std::string, long long> answers;
    TUID tuid{};
    answers["getControllerClassId"] = component->getControllerClassId(tuid);
    answers["setIoMode"] = component->setIoMode(kSimple);
    answers["getBusCount"] = component->getBusCount(kAudio, kInput);
    BusInfo bus{};
    answers["getBusInfo"] = component->getBusInfo(kAudio, kOutput, 0, bus);
    RoutingInfo in{}, out{};
    answers["getRoutingInfo"] = component->getRoutingInfo(in, out);
    answers["activateBus"] = component->activateBus(kAudio, kOutput, 0, 1);
    answers["setActive"] = component->setActive(1);
    // This stream is passed again to setComponentState further down, with no rewind in between.
    auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(state));
    answers["setState"] = component->setState(stream.get());
    auto written = VstPtr<MemoryStream>::adopt(new MemoryStream);
    answers["getState"] = component->getState(written.get());

    // The processor, the controller and the unit interface are all queried from the one component,
    // so the product is a single object rather than a separate component and controller.
    auto processor = queryInterfaceAs<IAudioProcessor>(component);
    SpeakerArrangement stereo = arrangement::kStereo;
    answers["setBusArrangements"] = processor->setBusArrangements(&stereo, 1, &stereo, 1);
    SpeakerArrangement arr = 0;
    answers["getBusArrangement"] = processor->getBusArrangement(kOutput, 0, arr);
    answers["canProcessSampleSize"] = processor->canProcessSampleSize(kSample32);
    answers["getLatencySamples"] = processor->getLatencySamples();
    // The largest block of 64 agrees with the 64 samples given to process() and with the length of
    // the two channel vectors. Raising one means raising the others, or process() would be handed
    // more samples than the buffers hold.
    ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
    answers["setupProcessing"] = processor->setupProcessing(setup);
    answers["setProcessing(true)"] = processor->setProcessing(1);
    std::vector<float> left(64, 0.25f), right(64, 0.25f);
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers inBus{2, 0, {}}, outBus{2, 0, {}};
    // Input and output share the same channel pointers, so the block is processed in place.
    inBus.channelBuffers32 = outBus.channelBuffers32 = channels;
    // One input and one output bus, and null for parameter changes, events and the process
    // context, which a host may leave out.
    ProcessData data{kRealtime, kSample32, 64, 1, 1, &inBus, &outBus, nullptr, nullptr, nullptr, nullptr, nullptr};
    answers["process"] = processor->process(data);
    answers["setProcessing(false)"] = processor->setProcessing(0);
    answers["getTailSamples"] = processor->getTailSamples();
    auto context = queryInterfaceAs<IProcessContextRequirements>(component);
    answers["getProcessContextRequirements"] = context->getProcessContextRequirements();

    auto controller = queryInterfaceAs<IEditController>(component);
    answers["setComponentState"] = controller->setComponentState(stream.get());
    answers["getParameterCount"] = controller->getParameterCount();
    ParameterInfo info{};
    answers["getParameterInfo"] = controller->getParameterInfo(0, info);
    String128 text{};
    answers["getParamStringByValue"] = controller->getParamStringByValue(0, 0.5, text);
    ParamValue value = 0;
    answers["getParamValueByString"] = controller->getParamValueByString(0, text, value);
    // The comparison is stored, not the value: the map holds integers, so 0.5 itself would be cut
    // to 0 and could not be told from a real 0. The entry is 1 when the value comes back
    // unchanged.
    answers["normalizedParamToPlain"] = controller->normalizedParamToPlain(999, 0.5) == 0.5;
    answers["getParamNormalized"] = controller->getParamNormalized(0) == 0.0;
    answers["setParamNormalized"] = controller->setParamNormalized(0, 0.5);
    auto handler = VstPtr<HostComponentHandler>::adopt(new HostComponentHandler);
    answers["setComponentHandler"] = controller->setComponentHandler(handler.get());
    // Null is passed after a real handler and while the local reference still keeps that one
    // alive, so this call covers taking a handler away again.
    answers["setComponentHandler(null)"] = controller->setComponentHandler(nullptr);

    auto units = queryInterfaceAs<IUnitInfo>(component);
    answers["getUnitCount"] = units->getUnitCount();
    UnitInfo unit{};
    answers["getUnitInfo"] = units->getUnitInfo(0, unit);
    char name[256];
    utf16ToUtf8(unit.name, 128, name, sizeof name);
    // The name and the program list id are folded into one yes or no. The structure starts zeroed,
    // so neither can be right unless getUnitInfo() filled it in.
    answers["getUnitInfo is Root"] = std::string(name) == "Root" && unit.programListId == 999;
    ProgramListInfo list{};
    answers["getProgramListInfo"] = units->getProgramListInfo(0, list);
    // The list is named here by the id that the root unit reports, 999, whereas
    // getProgramListInfo() above takes an index, 0.
    answers["getProgramName"] = units->getProgramName(999, 0, text);
    answers["selectUnit"] = units->selectUnit(0);
    answers["getSelectedUnit"] = units->getSelectedUnit();
    return answers;
}

// Gives the tests a loaded bundle and two reference values, the state and the latency, read from a
// working instance. That instance is local to SetUp(), so it is gone before a test makes its own.
// The tests use raw components from makeComponent() because they need to choose themselves when
// initialize and terminate are called.
class EntryPointTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        auto plugin = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        ASSERT_TRUE(plugin) << error;
        // A state the product wrote itself, so that a refused setState() is due to the condition
        // of the instance and not to a malformed stream.
        ASSERT_TRUE(plugin->getState(state)) << plugin->error();
        latency = plugin->latencySamples();
    }
    // The answers alike before initialize and after terminate.
    static std::map<std::string, long long> commonAnswers() {
        // The entries mix two scales: for result codes kResultOk is 0, while the comparisons
        // stored by callEveryEntryPoint() are 1 when they hold. The parameter count is 0 in both
        // conditions, which is why calls on parameter 0 answer kInvalidArgument, while the one bus
        // and the root unit are still described.
        return {
            {"getControllerClassId", kNotImplemented}, {"setIoMode", kNotImplemented},
            {"getBusCount", 1}, {"getBusInfo", kResultOk}, {"getRoutingInfo", kNotImplemented},
            {"activateBus", kResultOk}, {"setActive", kResultFalse}, {"getBusArrangement", kResultOk},
            {"canProcessSampleSize", kResultTrue}, {"getProcessContextRequirements", 0},
            {"setComponentState", kResultFalse}, {"getParameterCount", 0}, {"getParameterInfo", kInvalidArgument},
            {"getParamStringByValue", kInvalidArgument}, {"getParamValueByString", kInvalidArgument},
            {"normalizedParamToPlain", true}, {"getParamNormalized", true}, {"setParamNormalized", kInvalidArgument},
            {"setComponentHandler", kResultOk}, {"setComponentHandler(null)", kResultOk}, {"getUnitCount", 1},
            {"getUnitInfo", kResultOk}, {"getUnitInfo is Root", true}, {"getProgramListInfo", kResultOk},
            {"getProgramName", kResultFalse}, {"selectUnit", kResultOk}, {"getSelectedUnit", 0},
        };
    }

    std::shared_ptr<Vst3Module> module;
    std::vector<std::uint8_t> state;
    // Of an initialised instance not yet set up.
    long long latency = 0;
};

TEST_F(EntryPointTest, UninitialisedInstanceRefusesWhatNeedsTheWrapper) {
    VstPtr<IComponent> component = makeComponent(*module);
    ASSERT_TRUE(component);
    std::map<std::string, long long> expected = commonAnswers();
    // These calls answer with the specific code kNotInitialized. The bus arrangement below is
    // refused with plain kResultFalse, and the two sample counts, having no error code to return,
    // are 0.
    for (char const* call : {"setState", "getState", "setupProcessing", "setProcessing(true)", "process",
                             "setProcessing(false)"})
        expected[call] = kNotInitialized;
    expected["setBusArrangements"] = kResultFalse;
    expected["getLatencySamples"] = 0;
    expected["getTailSamples"] = 0;
    EXPECT_EQ(callEveryEntryPoint(component.get(), state), expected);
    auto controller = queryInterfaceAs<IEditController>(component.get());
    // No editor can be had before initialize: the view is null, not an object that fails later.
    EXPECT_EQ(VstPtr<IPlugView>::adopt(controller->createView(kEditorViewType)).get(), nullptr);
    // It still starts normally afterwards.
    EXPECT_EQ(component->initialize(static_cast<IHostApplication*>(module->hostContext())), kResultOk);
    // The parameters exist from initialize on: the same instance reported 0 of them a moment ago,
    // and reports 0 again once terminated, as the next test shows.
    EXPECT_EQ(queryInterfaceAs<IEditController>(component.get())->getParameterCount(), 36);
    EXPECT_EQ(component->terminate(), kResultOk);
}

TEST_F(EntryPointTest, TerminatedInstanceKeepsItsWrapperButNoParameters) {
    VstPtr<IComponent> component = makeComponent(*module);
    ASSERT_TRUE(component);
    ASSERT_EQ(component->initialize(static_cast<IHostApplication*>(module->hostContext())), kResultOk);
    ASSERT_EQ(component->terminate(), kResultOk);
    std::map<std::string, long long> expected = commonAnswers();
    // Unlike an instance that was not initialised, a terminated one still accepts bus arrangements
    // and processing calls. What it refuses is reading or writing its state and a new set-up.
    for (char const* call : {"setBusArrangements", "setProcessing(true)", "process", "setProcessing(false)"})
        expected[call] = kResultOk;
    expected["setState"] = expected["getState"] = expected["setupProcessing"] = kResultFalse;
    // The latency is that of an instance not yet set up, because the 48 kHz set-up among the calls
    // was refused.
    expected["getLatencySamples"] = latency;
    // 0.4 * 44100 = 17640. Had the 48 kHz set-up been taken, the tail would be 0.4 * 48000 =
    // 19200.
    expected["getTailSamples"] = 17640; // 0.4 s at the rate it had: the set-up was refused
    EXPECT_EQ(callEveryEntryPoint(component.get(), state), expected);
    // This is the second terminate on the instance, and it is answered with kResultOk too.
    EXPECT_EQ(component->terminate(), kResultOk);
}

// Calls a host makes out of place, each on an instance set up at 48 kHz or on one in the state the
// row names: each is refused, and what the instance holds (its state and latency, read once it is
// initialised) stays as it was.
TEST_F(EntryPointTest, CallsOutOfPlaceAreRefusedAndChangeNothing) {
    // A state that differs from the default through parameter 3. It is what the misplaced setState
    // and setComponentState calls try to load, so if one of them took effect the bytes read back
    // afterwards would show it.
    std::vector<std::uint8_t> other;
    {
        std::string error;
        auto source = Vst3Plugin::create(module, module->firstAudioEffect()->cid, error);
        ASSERT_TRUE(source && source->setParameter(3, 0.9)) << error;
        ASSERT_TRUE(source->getState(other));
    }
    // The condition the instance is in at the moment of the misplaced call. The loop below brings
    // it about and afterwards leads the instance back to where its state can be read.
    enum Before { NeverInitialised, Initialised, Terminated };
    // A set-up the instance refuses asks for another rate than its own, 48 kHz: its latency would tell.
    auto setup = [](IComponent* c, int32 maxBlock, double rate = 96000.0) {
        ProcessSetup s{kRealtime, kSample32, maxBlock, rate};
        return queryInterfaceAs<IAudioProcessor>(c)->setupProcessing(s);
    };
    auto loadIntoController = [&](IComponent* c) {
        auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream(other));
        return queryInterfaceAs<IEditController>(c)->setComponentState(stream.get());
    };
    struct Row {
        char const* call;
        Before before;
        std::function<tresult(IComponent*)> make;
        tresult answer;
    };
    // A bad block size is an error of the argument, kInvalidArgument, on an instance that could
    // otherwise be set up. A call that comes at the wrong time gets kResultFalse, even where its
    // arguments are good, as with the block of 512 after terminate.
    const Row rows[] = {
        {"setupProcessing with a largest block of 0", Initialised, [&](IComponent* c) { return setup(c, 0); },
         kInvalidArgument},
        {"setupProcessing with a largest block of -1", Initialised, [&](IComponent* c) { return setup(c, -1); },
         kInvalidArgument},
        {"setActive(true)", NeverInitialised, [](IComponent* c) { return c->setActive(1); }, kResultFalse},
        {"setState", Terminated,
         [&](IComponent* c) { return c->setState(VstPtr<MemoryStream>::adopt(new MemoryStream(other)).get()); },
         kResultFalse},
        {"getState", Terminated,
         [](IComponent* c) {
             auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream);
             const tresult answer = c->getState(stream.get());
             // A refused getState() must also leave the stream untouched, or a host could save a
             // partial state.
             EXPECT_TRUE(stream->bytes().empty());
             return answer;
         },
         kResultFalse},
        {"setupProcessing", Terminated, [&](IComponent* c) { return setup(c, 512); }, kResultFalse},
        {"setComponentState", Terminated, loadIntoController, kResultFalse},
        {"setComponentState", NeverInitialised, loadIntoController, kResultFalse},
    };
    auto* host = static_cast<IHostApplication*>(module->hostContext());
    // The state and latency of an initialised instance.
    auto holds = [](IComponent* c) {
        // Works on an initialised instance alone, since getState() is refused before initialize
        // and after terminate. Hence the loop initialises an instance again before it calls this.
        auto stream = VstPtr<MemoryStream>::adopt(new MemoryStream);
        EXPECT_EQ(c->getState(stream.get()), kResultOk);
        return std::make_pair(stream->bytes(), queryInterfaceAs<IAudioProcessor>(c)->getLatencySamples());
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.call);
        // This instance supplies the values to compare with. For the rows on an initialised or
        // terminated instance it is also the one called, so there it is compared with its own
        // earlier self.
        VstPtr<IComponent> set = makeComponent(*module);
        ASSERT_TRUE(set);
        ASSERT_EQ(set->initialize(host), kResultOk);
        ASSERT_EQ(setup(set.get(), 512, 48000.0), kResultOk);
        const auto before = holds(set.get());
        // Guards the test itself: if the two states were equal, a call that wrongly loaded the
        // other one would go unnoticed.
        ASSERT_NE(before.first, other);
        // A row for an uninitialised instance needs a fresh one, because the reference instance
        // has been initialised and set up by now.
        VstPtr<IComponent> called = row.before == NeverInitialised ? makeComponent(*module) : set;
        if (row.before == Terminated) {
            ASSERT_EQ(called->terminate(), kResultOk);
        }
        EXPECT_EQ(row.make(called.get()), row.answer);
        if (row.before != Initialised) {
            ASSERT_EQ(called->initialize(host), kResultOk);
        }
        // The fresh instance gets its first set-up here. A terminated one is deliberately not set
        // up again, so its latency has to match through the set-up made before terminate.
        if (row.before == NeverInitialised) {
            ASSERT_EQ(setup(called.get(), 512, 48000.0), kResultOk);
        }
        EXPECT_EQ(holds(called.get()), before);
        EXPECT_EQ(called->terminate(), kResultOk);
        // The two differ just for the uninitialised rows. Elsewhere the terminate above has
        // already ended the reference instance.
        if (called.get() != set.get()) {
            EXPECT_EQ(set->terminate(), kResultOk);
        }
    }
}

// How the instance ends while its view is still held: terminated and then released, or released
// straight away.
enum class Release { AfterTerminate, WithoutTerminate };

// Plays the host of an editor: it owns an X window, the loaded bundle and the frame whose run loop
// drives the view. The instance and the view are left to the tests, since the order in which those
// two go is what they examine. Each test runs once per Release value.
class EditorOutlivesInstanceTest : public testing::TestWithParam<Release> {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (!display) {
            // Skipping leaves SetUp() at once, but TearDown() still runs, which is why it checks
            // the display before using it.
            GTEST_SKIP() << "no X display (set DISPLAY, or run under xvfb-run)";
        }
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 640, 400, 0, 0, 0);
        XMapWindow(display, parent);
        // The window must exist on the server before its id is passed on: the plug-in works over a
        // connection of its own, and requests still buffered on this one would not be seen there.
        XSync(display, False);
        std::string error;
        module = Vst3Module::load(ZEK_PRODUCT_BUNDLE, error);
        ASSERT_TRUE(module) << error;
    }
    void TearDown() override {
        // The bundle is let go before the window and the connection. After a skip the pointer is
        // empty and this does nothing.
        module.reset();
        if (!display) return;
        XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }
    // An initialised instance with its editor attached to the host's window and drawn; the
    // controller is let go at once, as hosts that keep only the component and the view do.
    void openEditor(VstPtr<IComponent>& component, VstPtr<IPlugView>& view) {
        // The assertions below return from this helper alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        component = makeComponent(*module);
        ASSERT_TRUE(component);
        ASSERT_EQ(component->initialize(static_cast<IHostApplication*>(module->hostContext())), kResultOk);
        auto controller = queryInterfaceAs<IEditController>(component.get());
        ASSERT_TRUE(controller);
        view = VstPtr<IPlugView>::adopt(controller->createView(kEditorViewType));
        ASSERT_TRUE(view);
        // The frame comes before attached(), because the view finds the host's run loop through it
        // and needs that loop for its timers and window events.
        ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        runFrame(20);
    }
    // Runs the frame's run loop until its handlers have been called `calls` times.
    void runFrame(int calls) {
        int made = 0;
        // The round limit ends the wait when handlers stop coming, and the expectation below then
        // fails instead of the test hanging. One round may run several handlers, so the total can
        // exceed the number asked for.
        for (int round = 0; round < 400 && made < calls; ++round)
            made += frame->runOnce(50);
        EXPECT_GE(made, calls);
    }

    // The editors' settings stay out of the user's.
    zek::test::ScopedPreferences preferences;
    Display* display = nullptr;
    Window parent = 0;
    std::shared_ptr<Vst3Module> module;
    // Held by the fixture, so the run loop outlasts both the instance and the view.
    VstPtr<HostPlugFrame> frame = VstPtr<HostPlugFrame>::adopt(new HostPlugFrame);
};

TEST_P(EditorOutlivesInstanceTest, ViewAnswersSafelyUntilItsOwnRelease) {
    VstPtr<IComponent> component;
    VstPtr<IPlugView> view;
    ASSERT_NO_FATAL_FAILURE(openEditor(component, view));

    if (GetParam() == Release::AfterTerminate) {
        EXPECT_EQ(component->terminate(), kResultOk);
    }
    // Drops the test's last reference to the component. From here on it holds nothing but the
    // view.
    component.reset();

    // The editor's timers keep coming due on the host's run loop.
    runFrame(20);
    ViewRect rect{};
    EXPECT_EQ(view->getSize(&rect), kResultOk);
    EXPECT_EQ(view->onSize(&rect), kResultOk);
    // The present size was just accepted, so the refusal here concerns the change. With a view of
    // 600 by 400, for example, this asks for 610 by 410.
    ViewRect bigger{0, 0, rect.getWidth() + 10, rect.getHeight() + 10};
    EXPECT_EQ(view->onSize(&bigger), kResultFalse);
    EXPECT_EQ(view->checkSizeConstraint(&bigger), kResultFalse);
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
    auto list = queryInterfaceAs<IZekViewList>(view.get());
    ASSERT_TRUE(list);
    // An empty list is a valid answer, so a count of 0 is expected here rather than an error code.
    EXPECT_EQ(list->getViewList(nullptr, 0), 0);
    auto opener = queryInterfaceAs<IZekWindowOpener>(view.get());
    ASSERT_TRUE(opener);
    EXPECT_EQ(opener->openWindow("ui:about"), kResultFalse);
    EXPECT_EQ(opener->setInterfaceScale(1.5), kResultFalse);
    runFrame(5);
    // The view it was cannot come back: there is no instance to show.
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultFalse);
    // Detaches the view from the frame before the last calls, so that it keeps no handler
    // registered there. The count of 0 below confirms it.
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    view.reset();
    EXPECT_EQ(frame->eventHandlerCount(), 0);
}

// X errors of the whole process while one is counted (Xlib's default handler ends the process).
int XErrorsSeen = 0;
// Returning lets the process go on, and Xlib ignores the value returned.
int countXError(Display*, XErrorEvent*) {
    ++XErrorsSeen;
    return 0;
}

// The plug-in's window in the host's window: its first child.
Window childOf(Display* display, Window parent) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    // Read before the list is freed, since the array belongs to Xlib and goes with XFree.
    const Window first = count > 0 ? children[0] : 0;
    if (children) XFree(children);
    return first;
}

// A host that releases the instance first and removes the view later still works on the view's
// window in between, as an embedding host does (sizes, properties, mapping, reparenting): the
// window is there until removed(), and not one X error comes of it. Then it goes.
TEST_P(EditorOutlivesInstanceTest, TheWindowStaysInTheHostsWindowUntilRemoved) {
    VstPtr<IComponent> component;
    VstPtr<IPlugView> view;
    ASSERT_NO_FATAL_FAILURE(openEditor(component, view));
    XSync(display, False);
    const Window own = childOf(display, parent);
    ASSERT_NE(own, 0u) << "the editor has no window in the host's";

    XErrorsSeen = 0;
    // Installed before the instance is released, so that errors caused by the release itself are
    // counted too.
    auto* previous = XSetErrorHandler(&countXError);
    if (GetParam() == Release::AfterTerminate) {
        EXPECT_EQ(component->terminate(), kResultOk);
    }
    component.reset();
    runFrame(5);
    XWindowAttributes attributes{};
    // Needs an answer from the server, so it shows directly that the window still exists.
    EXPECT_NE(XGetWindowAttributes(display, own, &attributes), 0);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The property's value does not matter here. The request is made because it would raise an X
    // error on a window that is gone.
    XGetWindowProperty(display, own, XInternAtom(display, "_XEMBED_INFO", False), 0, 2, False, AnyPropertyType,
                       &type, &format, &items, &after, &data);
    if (data) XFree(data);
    XWindowChanges changes{};
    changes.width = 320;
    changes.height = 200;
    // This and the next three requests get no reply, so an error from them would arrive later. The
    // XSync after them waits until the server has dealt with them and any error has been counted.
    XConfigureWindow(display, own, CWWidth | CWHeight, &changes);
    XUnmapWindow(display, own);
    XReparentWindow(display, own, parent, 0, 0);
    XMapWindow(display, own);
    XSync(display, False);
    // Lets the view react to the resizing, unmapping and reparenting on its own run loop. The
    // second XSync then collects errors that came up meanwhile.
    runFrame(5);
    XSync(display, False);
    EXPECT_EQ(XErrorsSeen, 0) << "X errors on the view's window before removed()";
    // Restored after the last sync and before removed(), so the count covers just the time in
    // which the window has to exist.
    XSetErrorHandler(previous);

    EXPECT_EQ(view->removed(), kResultOk);
    // The plug-in's connection destroys it; the server may answer this one first.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms for at most 10 s, on a clock that does not jump when the system time is
    // changed.
    while (childOf(display, parent) != 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(childOf(display, parent), 0u) << "the window stayed after removed()";
    EXPECT_EQ(view->setFrame(nullptr), kResultOk);
    view.reset();
}

INSTANTIATE_TEST_SUITE_P(BothOrders, EditorOutlivesInstanceTest,
                         testing::Values(Release::AfterTerminate, Release::WithoutTerminate),
                         [](testing::TestParamInfo<Release> const& info) {
                             // The text becomes the end of the test's name, so it has to be unique
                             // and free of spaces.
                             return info.param == Release::AfterTerminate ? "AfterTerminate" : "WithoutTerminate";
                         });

} // namespace

} // namespace audio_wrapper_vst3_lifetime_test
