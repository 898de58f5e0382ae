/*
 * The tests post argument maps through a CUIEventBridge and check on which thread, in which order
 * and whether at all they reach a recording handler. A post stores its arguments under an index in
 * CRunLoopEventBridge::BridgeParams and queues work on the run loop; pumping the loop takes the
 * arguments out and calls the handler. Sender threads only post, and the test thread alone pumps
 * and reads the recorder, which has no lock. A new test has to keep to that split.
 */
#include "CUIEventBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "Core/CObjectEventTestSupport.h"
#include "Core/LogCapture.h"
#include "WindowTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::test::ui_event_bridge_test {
namespace {

inline constexpr char TagBridgeRecorder[] = "test:bridge-recorder";

// Records the "from" and "seq" arguments of every event it runs, with the thread
// it runs on; an event with "fail" set fails.
class CBridgeRecorder : public CObjectEventBridgeHandler {
public:
    // Static and without arguments because registerCreator takes it as a plain function pointer.
    static CObject* create() { return new CBridgeRecorder; }

    struct Event {
        int from;
        int seq;
        std::thread::id thread;
    };

    long processBridgeEvent(CAttributeMap& args) override {
        // A missing argument reads as -1, so an event that lost its arguments cannot pass for seq
        // 0, and one without "fail" does not fail.
        auto value = [&](char const* name) {
            auto* node = args.findNode(name);
            return node ? node->value.getInt(0) : -1;
        };
        // Recorded before the "fail" check, so a failing event still counts in events; the failure
        // tests rely on it.
        events.push_back({value("from"), value("seq"), std::this_thread::get_id()});
        if (value("fail") == 1)
            return ZEK_ERROR(0, "Tests/CBridgeRecorder", CString::EmptyString,
                             "@zekstr_Test_processBridgeEvent_Fail Bridge handler failed.");
        return 0;
    }

    std::vector<Event> events;
};

// Leaves "fail" out, so an event succeeds unless the test adds that argument itself.
CAttributeMap eventArgs(int from, int seq) {
    CAttributeMap args;
    args["from"] = from;
    args["seq"] = seq;
    return args;
}

class CUIEventBridgeTest : public WindowTreeTest {
protected:
    void SetUp() override {
        WindowTreeTest::SetUp();
        // Static because its address goes into a registration that outlasts the single test.
        static CObjectHandlers handlers;
        // SetUp runs for each test but the creator table is shared by all of them, so the class is
        // registered by the first test only.
        if (!CObject::Creators.findNode(CString(TagBridgeRecorder))) {
            CObject::registerHandlers(handlers);
            ASSERT_EQ(CObject::registerCreator(TagBridgeRecorder, &CBridgeRecorder::create, &handlers), 0);
        }
        recorder = make<CBridgeRecorder>(root, "recorder", TagBridgeRecorder);
        ASSERT_NE(recorder, nullptr);
    }

    // Made below root and never deleted here; the bridges under test get it as their handler.
    CBridgeRecorder* recorder = nullptr;
};

TEST_F(CUIEventBridgeTest, TheEditorsBridgeOwnerServesItsTreeWithAUIBridge) {
    auto* owner = dynamic_cast<CStdEventBridge*>(ui);
    ASSERT_NE(owner, nullptr);
    EXPECT_NE(dynamic_cast<CUIEventBridge*>(owner->getBridge()), nullptr);
    // Filled by the call below; only the owner and the bridge are checked.
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    // Asked of an object below ui, so the answer shows that the lookup climbs to the owner and
    // hands out that owner's bridge.
    EXPECT_EQ(shared->locateEventBridge(thread, bridge), ui);
    EXPECT_EQ(bridge, owner->getBridge());
}

TEST_F(CUIEventBridgeTest, EventsFromOtherThreadsArriveInTheirOrderOnTheUIThread) {
    CUIEventBridge bridge(recorder);
    constexpr int Threads = 4;
    constexpr int Events = 300;
    std::vector<std::thread> senders;
    for (int from = 0; from < Threads; ++from)
        senders.emplace_back([&bridge, from] {
            for (int seq = 0; seq < Events; ++seq)
                EXPECT_EQ(bridge.bridgeEvent(eventArgs(from, seq)), 0);
        });
    for (auto& t : senders)
        t.join();
    // The senders have ended, yet nothing has run: posting alone never calls the handler, the pump
    // below does.
    EXPECT_TRUE(recorder->events.empty());
    loop->pump();
    ASSERT_EQ(recorder->events.size(), std::size_t(Threads * Events));
    // A sender's entry starts at 0 on first use, so the check below finds a gap, a repeat or a
    // swap within one sender. How the senders interleave is left open.
    std::map<int, int> next;
    for (auto const& e : recorder->events) {
        EXPECT_EQ(e.seq, next[e.from]++) << "from " << e.from;
        EXPECT_EQ(e.thread, std::this_thread::get_id());
    }
}

TEST_F(CUIEventBridgeTest, IndicesCountAcrossAllBridges) {
    // On the heap so that it can be destroyed while b lives on.
    auto* a = new CUIEventBridge(recorder);
    CUIEventBridge b(recorder);
    // The counter is static and earlier tests have moved it, so the expected indices are relative
    // to it: a gets first and first + 2, b gets first + 1.
    const int first = CRunLoopEventBridge::NextParamsIndex;
    a->bridgeEvent(eventArgs(1, 0));
    b.bridgeEvent(eventArgs(2, 0));
    a->bridgeEvent(eventArgs(1, 1));
    auto const& table = CRunLoopEventBridge::BridgeParams;
    ASSERT_NE(table.findNode(a), nullptr);
    ASSERT_NE(table.findNode(&b), nullptr);
    EXPECT_NE(table.findNode(a)->value.findNode(first), nullptr);
    EXPECT_NE(table.findNode(&b)->value.findNode(first + 1), nullptr);
    EXPECT_NE(table.findNode(a)->value.findNode(first + 2), nullptr);

    // Destroying one leaves the other working; its stored events are dropped.
    delete a;
    b.bridgeEvent(eventArgs(2, 1));
    loop->pump();
    // Both are b's: the one posted before a was destroyed and the one after. The two from a left
    // the table with it.
    ASSERT_EQ(recorder->events.size(), 2u);
    EXPECT_EQ(recorder->events[0].from, 2);
    EXPECT_EQ(recorder->events[1].seq, 1);
}

TEST_F(CUIEventBridgeTest, DisablingDropsTheStoredAndTheLaterEvents) {
    CUIEventBridge bridge(recorder);
    for (int seq = 0; seq < 3; ++seq)
        bridge.bridgeEvent(eventArgs(0, seq));
    EXPECT_EQ(loop->pendingCount(), 3);
    // Empties the bridge's entry in the table but not the loop: the three queued calls stay
    // pending, run in the pump below and find no arguments.
    bridge.disableBridge();
    EXPECT_EQ(CRunLoopEventBridge::BridgeParams.findNode(&bridge), nullptr);
    // Returns 0 just as for a delivered event, so a sender cannot tell a drop from the result; the
    // unchanged pending count shows that nothing was queued.
    EXPECT_EQ(bridge.bridgeEvent(eventArgs(0, 3)), 0);
    EXPECT_EQ(loop->pendingCount(), 3);
    EXPECT_EQ(loop->pump(), 3);
    EXPECT_TRUE(recorder->events.empty());
}

// Senders keep posting while the UI thread runs their events, then disables the
// bridge, then destroys it once they have stopped: what came before the disable
// arrives in order, nothing after it.
TEST_F(CUIEventBridgeTest, SendersRacingTheDisableLoseOnlyWhatFollowsIt) {
    auto* bridge = new CUIEventBridge(recorder);
    constexpr int Threads = 4;
    std::atomic<bool> stop{false};
    // Counts finished calls, dropped ones included, so it goes on rising after the disable. The
    // wait for 4000 below would otherwise never end.
    std::atomic<int> sent{0};
    std::vector<std::thread> senders;
    for (int from = 0; from < Threads; ++from)
        senders.emplace_back([&, from] {
            for (int seq = 0; !stop.load(); ++seq) {
                bridge->bridgeEvent(eventArgs(from, seq));
                sent.fetch_add(1);
            }
        });
    // Some events must have arrived before the disable, however the senders were scheduled.
    while (sent.load() < 2000 || recorder->events.empty())
        loop->pump();
    bridge->disableBridge();
    loop->pump();
    // Nothing may be added to this number from here on, although the senders are still calling.
    const std::size_t delivered = recorder->events.size();
    while (sent.load() < 4000)
        std::this_thread::yield();
    // The senders use the bridge until they see stop, so they must be joined before it is deleted.
    stop = true;
    for (auto& t : senders)
        t.join();
    delete bridge;
    while (loop->pump()) {
    }
    EXPECT_EQ(recorder->events.size(), delivered);
    EXPECT_GT(delivered, 0u);
    // Each sender's delivered events must run from 0 without a gap, so the disable cuts off the
    // end of a sequence and never takes an event from its middle.
    std::map<int, int> next;
    for (auto const& e : recorder->events)
        EXPECT_EQ(e.seq, next[e.from]++) << "from " << e.from;
}

// An editor tree released on the UI thread while another thread is inside a post
// of its bridge: the post finishes on a poster that outlives the bridge, and the
// event is dropped.
TEST_F(CUIEventBridgeTest, TreeReleasedWhileAnotherThreadPosts) {
    std::promise<void> open;
    std::future<void> entered;
    // The maker captures locals by reference and a promise gives out its future only once, so it
    // must serve a single poster. It is taken back as soon as the editor's bridge exists.
    headless->setPosterMaker([&] {
        auto poster = std::make_shared<CGatePoster>();
        poster->gate = open.get_future().share();
        entered = poster->entered.get_future();
        return poster;
    });
    CObject* editor = make(root, "editor", names::TagUIEventBridge);
    headless->setPosterMaker(nullptr);
    CObject* probe = make(editor, "probe", TagProbeTicks);

    std::thread sender([probe] {
        CAttributeMap args;
        probe->runEventBridged("sender", "on-tick", args);
    });
    // Fixes the order of the race: the sender is inside the post, the tree goes, and only then
    // does the gate let the post finish.
    entered.wait();
    editor->release();
    open.set_value();
    sender.join();
    // The queued call did reach the loop and ran, but the probe's tick did not.
    EXPECT_EQ(loop->pump(), 1);
    EXPECT_TRUE(TickLog.empty());
}

TEST_F(CUIEventBridgeTest, AFailingEventIsLoggedAndItsArgumentsFreed) {
    CUIEventBridge bridge(recorder);
    CAttributeMap args = eventArgs(0, 0);
    args["fail"] = 1;
    bridge.bridgeEvent(args);
    bridge.bridgeEvent(eventArgs(0, 1));
    // Set up after the posts and before the pump, since the handler fails, and its error is
    // logged, only when the loop runs it.
    ScopedCaptureConsole capture;
    loop->pump();
    ASSERT_EQ(recorder->events.size(), 2u);
    auto lines = capture.console.texts();
    // The failure did not stop the second event. The logged text comes without the "@zekstr_" key
    // that stands before it in the handler.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Bridge handler failed.");
}

// The handler's error comes back located in the editor's bridge, with no object named.
TEST_F(CUIEventBridgeTest, AFailingEventsErrorNamesTheUIBridge) {
    CUIEventBridge bridge(recorder);
    CAttributeMap args = eventArgs(0, 0);
    args["fail"] = 1;
    // Read before the post, so it is the index the event is about to get.
    const int index = CRunLoopEventBridge::NextParamsIndex;
    bridge.bridgeEvent(args);
    // Called directly in place of pumping, so the error comes back as a result and can be
    // examined. The call also takes the arguments out of the table, which is why a second one
    // returns 0.
    const std::string text = errorLines(CRunLoopEventBridge::handleEvent(index));
    EXPECT_NE(text.find("/derize/Sources/UI/CUIEventBridge("), std::string::npos) << text;
    EXPECT_EQ(text.find("CObjectEventBridge"), std::string::npos) << text;
    EXPECT_EQ(CRunLoopEventBridge::handleEvent(index), 0) << "taken once";
}

TEST_F(CUIEventBridgeTest, WithoutAWindowSystemTheCreatingThreadsLoopCarriesTheEvents) {
    // Must come before the bridge is made, so that the bridge finds no window system and falls
    // back on this thread's loop.
    platform::WindowSystem::setCurrent(nullptr);
    CUIEventBridge bridge(recorder);
    bridge.bridgeEvent(eventArgs(0, 0));
    EXPECT_EQ(loop->pump(), 1);
    EXPECT_EQ(recorder->events.size(), 1u);
}

} // namespace
} // namespace zek::test::ui_event_bridge_test
