/*
 * Exercises handler calls that are posted to a run loop and run later, when that loop is pumped.
 * Each case puts listeners in the fixture's tree, sends or posts an event, and then reads what the
 * handlers recorded. Because nothing posted runs before the pump, a case can change or release
 * objects between the post and the run. The value returned by the pump counts posted entries,
 * including those whose target has gone, so a dropped call shows as a count of 1 with an empty
 * record.
 */
#include "CObjectEventBridge.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "CObjectEventTestSupport.h"
#include "LogCapture.h"

namespace zek::test::object_event_bridge_test {
namespace {

using CObjectEventBridgeTest = EventTreeTest;

// The panel between the listener and "ui" is no bridge owner, so the search has to pass it and go
// on up to "ui".
TEST_F(CObjectEventBridgeTest, LocatesTheNearestBridgeOwner) {
    CListener* deep = listener(make(ui, "panel"), "deep");
    pthread_t thread{};
    CObjectEventBridge* bridge = nullptr;
    EXPECT_EQ(deep->locateEventBridge(thread, bridge), ui);
    EXPECT_TRUE(pthread_equal(thread, pthread_self()));
    EXPECT_NE(bridge, nullptr);

    // A search that finds no owner returns null and leaves the bridge argument as it was, so
    // callers must test the returned object and not the bridge.
    CObjectEventBridge* untouched = bridge;
    CListener* outside = listener(root, "outside");
    EXPECT_EQ(outside->locateEventBridge(thread, bridge), nullptr);
    EXPECT_EQ(bridge, untouched);
}

// The handler sees the caller's payload plus the entries added for routing: sender, listener,
// listener-id and listener-proc.
TEST_F(CObjectEventBridgeTest, PostedRunHappensAtThePumpWithTheArguments) {
    CListener* l = listener(ui, "l");
    CAttributeMap args;
    args["payload"] = "x";
    l->runEventBridged("someone", "on-ping", args);
    // Posted from the owner thread itself: still not run inside the post.
    EXPECT_TRUE(callNames().empty());
    args["payload"] = "changed"; // the bridge has its own copy
    EXPECT_EQ(loop->pump(), 1);
    ASSERT_EQ(callNames(), std::vector<std::string>{"ui.l:on-ping"});
    CAttributeMap& seen = l->lastArgs;
    EXPECT_EQ(str(seen.findNode("payload")->value.getString()), "x");
    EXPECT_EQ(str(seen.findNode("sender")->value.getString()), "someone");
    EXPECT_EQ(str(seen.findNode("listener")->value.getString()), "ui.l");
    // The id goes along with the name because a full name can be taken over by a later object.
    EXPECT_EQ(seen.findNode("listener-id")->value.getInt(), l->getNotifyId());
    EXPECT_EQ(str(seen.findNode("listener-proc")->value.getString()), "on-ping");
}

TEST_F(CObjectEventBridgeTest, NoBridgeOwnerRunsAndLogsNothing) {
    ScopedCaptureConsole capture;
    CListener* outside = listener(root, "outside");
    CAttributeMap args;
    outside->runEventBridged("s", "on-ping", args);
    // With no bridge to post to, the routing entries are not written into the caller's map either.
    EXPECT_TRUE(args.isEmpty());
    EXPECT_EQ(loop->pump(), 0);
    EXPECT_TRUE(callNames().empty());
    EXPECT_TRUE(capture.console.texts().empty());
}

// A call posted for an object that is then released, or released and replaced
// under the same full name, finds nothing to run.
TEST_F(CObjectEventBridgeTest, CallForAReleasedOrReplacedTargetIsDropped) {
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "released");
        clearCalls();
        CListener* l = listener(ui, "l");
        CAttributeMap args;
        l->runEventBridged("s", "on-ping", args);
        l->release();
        // The name is free again after the release, so the successor gets exactly "ui.l" and not
        // an indexed name.
        CListener* successor = replace ? listener(ui, "l") : nullptr;
        if (successor) {
            EXPECT_EQ(str(successor->getFullName()), "ui.l");
        }
        // The posted entry stays in the loop and is counted; the target is found missing only when
        // the entry runs.
        EXPECT_EQ(loop->pump(), 1);
        EXPECT_TRUE(callNames().empty());
        if (successor) successor->release();
    }
}

// The handler asks for the release of the very object it runs on, so an immediate release would
// pull that object away beneath it.
TEST_F(CObjectEventBridgeTest, BridgedReleaseWaitsForTheHandlerToReturn) {
    CListener* l = listener(ui, "l");
    ASSERT_EQ(l->runEvent("release-me"), 0);
    // Still attached: the release is posted to the parent.
    EXPECT_EQ(ui->findObjectInternal(".l"), l);
    EXPECT_EQ(loop->pump(), 1);
    EXPECT_EQ(ui->findObjectInternal(".l"), nullptr);
    EXPECT_TRUE(ui->getChilds().isEmpty());

    // Outside any bridge owner nothing is posted and the object stays.
    CListener* outside = listener(root, "outside");
    outside->releaseBridged();
    EXPECT_EQ(loop->pump(), 0);
    EXPECT_EQ(root->findObjectInternal("outside"), outside);
}

// The release is posted, so the child may be gone when it runs; an unknown name and a missing
// sender argument both return 0.
TEST_F(CObjectEventBridgeTest, ReleaseChildBridgedNamingNothingIsNoError) {
    CAttributeMap args;
    args["sender"] = "ui.nobody";
    EXPECT_EQ(ui->runEvent(names::EventReleaseChildBridged, args), 0);
    EXPECT_EQ(ui->runEvent(names::EventReleaseChildBridged), 0);
}

TEST_F(CObjectEventBridgeTest, ReleasedBridgeOwnerRunsNothingPending) {
    CListener* l = listener(ui, "l");
    // Listening goes by name, so it can be set up before the sender exists.
    l->listenObject("sender", "ping", "on-ping");
    CObject* sender = make(root, "sender");
    ASSERT_EQ(sender->sendEvent("ping", true), 0);
    EXPECT_EQ(loop->pendingCount(), 1);
    // This takes the listener and the bridge away while one entry is still in the loop.
    ui->release();
    ui = nullptr;
    EXPECT_EQ(loop->pump(), 1); // the posted index finds no pending call
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CObjectEventBridgeTest, DisabledBridgeDropsLaterPosts) {
    CRunLoopEventBridge bridge(static_cast<CRunLoopBridgeOwner*>(ui));
    bridge.disableBridge();
    CAttributeMap args;
    args["listener"] = "ui";
    // The result is 0 although nothing was posted, so success here does not mean that a call is
    // pending.
    EXPECT_EQ(bridge.bridgeEvent(args), 0);
    EXPECT_EQ(loop->pendingCount(), 0);
    // BridgeParams is static, so an entry left under this address could outlast the bridge, which
    // lives on the stack.
    EXPECT_EQ(CRunLoopEventBridge::BridgeParams.findNode(&bridge), nullptr);
}

// The owner thread destroys the bridge while another thread is inside its post:
// the poster must outlive the post, and the event is then dropped.
TEST_F(CObjectEventBridgeTest, BridgeDestroyedDuringAPostKeepsThePosterForIt) {
    CListener* l = listener(ui, "l");
    auto poster = std::make_shared<CGatePoster>();
    std::promise<void> open;
    poster->gate = open.get_future().share();
    // The future must be taken before the poster is moved into the bridge, since the local pointer
    // is empty after that.
    std::future<void> entered = poster->entered.get_future();
    auto* bridge = new CRunLoopEventBridge(static_cast<CRunLoopBridgeOwner*>(ui), std::move(poster));

    std::thread sender([&] {
        CAttributeMap args;
        args["listener"] = "ui.l";
        args["listener-id"] = l->getNotifyId();
        args["listener-proc"] = "on-plain";
        EXPECT_EQ(bridge->bridgeEvent(args), 0);
    });
    // Waiting here makes sure that the sender is inside the post, blocked at the gate, when the
    // bridge is deleted. Opening the gate first could let the post finish too early to test
    // anything.
    entered.wait();
    delete bridge;
    open.set_value();
    // The post reaches the loop only after the gate opens, so the pump has to wait for the join.
    sender.join();

    EXPECT_EQ(loop->pump(), 1);
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CObjectEventBridgeTest, IndicesWrapBackToOne) {
    CListener* l = listener(ui, "l");
    CRunLoopEventBridge bridge(static_cast<CRunLoopBridgeOwner*>(ui));
    CAttributeMap args;
    args["listener"] = "ui.l";
    args["listener-id"] = l->getNotifyId();
    args["listener-proc"] = "on-plain";
    const int saved = CRunLoopEventBridge::NextParamsIndex;
    CRunLoopEventBridge::NextParamsIndex = INT_MAX;
    EXPECT_EQ(bridge.bridgeEvent(args), 0);
    // From INT_MAX the counter goes to 1, which avoids signed overflow and leaves out 0 and the
    // negative numbers.
    EXPECT_EQ(CRunLoopEventBridge::NextParamsIndex, 1);
    EXPECT_EQ(bridge.bridgeEvent(args), 0);
    // The counter is shared by all bridges, so it is put back for later tests; the two entries
    // already posted still run.
    CRunLoopEventBridge::NextParamsIndex = saved;
    EXPECT_EQ(loop->pump(), 2);
    EXPECT_EQ(callNames(), (std::vector<std::string>{"ui.l:on-plain", "ui.l:on-plain"}));
}

TEST_F(CObjectEventBridgeTest, SendFromAnotherThreadRunsOnTheOwnerThread) {
    CListener* l = listener(ui, "l");
    l->listenObject("sender", "ping", "on-ping");
    CObject* sender = make(root, "sender");
    long result = -1;
    std::thread worker([&] { result = sender->sendEvent("ping", false); });
    worker.join();
    // A result of 0 says only that the send was accepted, as the handler has not run yet. Reading
    // it is free of races after the join.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(callNames().empty());
    EXPECT_EQ(loop->pump(), 1);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(pthread_equal(Calls[0].thread, pthread_self()));
    EXPECT_EQ(Calls[0].sender, "sender");
}

TEST_F(CObjectEventBridgeTest, FailingPostedCallIsLogged) {
    CListener* l = listener(ui, "l");
    CAttributeMap args;
    l->runEventBridged("s", "no-such-handler", args);
    // Capturing starts after the post, so the line checked below can come only from the pump.
    ScopedCaptureConsole capture;
    EXPECT_EQ(loop->pump(), 1);
    auto lines = capture.console.texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Unknown event 'no-such-handler'.");
}

} // namespace
} // namespace zek::test::object_event_bridge_test
