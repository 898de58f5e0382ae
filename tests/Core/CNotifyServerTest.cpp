/*
 * Tests how events travel from a named sender through a notify server to the listeners registered
 * for that sender and event. A send with false calls the handlers before it returns, while one
 * with true posts the calls, which run when the loop is pumped. The tests register listeners with
 * listenObject, send, and compare the recorded calls from callNames(). Later tests change
 * registrations in the middle of a delivery, nest sends, and let two threads send against each
 * other.
 */
#include "CNotifyServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "CObjectEventTestSupport.h"
#include "LogCapture.h"

namespace zek::test::notify_server_test {
namespace {

class CNotifyServerTest : public EventTreeTest {
protected:
    void SetUp() override {
        EventTreeTest::SetUp();
        sender = make(root, "sender");
        ASSERT_NE(sender, nullptr);
    }

    // Three listeners of "ping" from "sender", in address order.
    std::vector<CListener*> threeListeners() {
        std::vector<CListener*> out = {listener(ui, "l1"), listener(ui, "l2"), listener(ui, "l3")};
        for (CListener* l : out)
            l->listenObject("sender", "ping", "on-ping");
        // Delivery goes by address, and the order of creation says nothing about addresses.
        // Sorting makes ls[0] the first listener called.
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> pings(std::vector<CListener*> const& ls) {
        std::vector<std::string> out;
        for (CListener* l : ls)
            out.push_back(str(l->getFullName()) + ":on-ping");
        return out;
    }

    CObject* sender = nullptr;
};

TEST_F(CNotifyServerTest, ServersTakeConsecutiveIdsAndLeaveTheRegistry) {
    auto* a = new CNotifyServer;
    auto* b = new CNotifyServer;
    EXPECT_EQ(b->getId(), a->getId() + 1);
    EXPECT_EQ(CNotifyServer::LastId, b->getId());
    // The id is copied because a is deleted before the id is used again.
    const int id = a->getId();
    EXPECT_EQ(CNotifyServer::NotifyServers.findNode(id)->value, a);
    delete a;
    EXPECT_EQ(CNotifyServer::NotifyServers.findNode(id), nullptr);
    CAttributeMap args;
    // Sending to the id of a deleted server is no error: the result is 0 and the map gets no keys.
    EXPECT_EQ(CNotifyServer::sendEventById(id, "x", "ping", args), 0);
    EXPECT_TRUE(args.isEmpty());
    delete b;
    EXPECT_EQ(root->getNotifyServerId(), root->getNotifyServer()->getId());
}

TEST_F(CNotifyServerTest, UnknownEventAndUnknownSenderSendNothing) {
    listener(ui, "l")->listenObject("other", "ping", "on-ping");
    CAttributeMap args;
    // No one listens to this event, so the send stops before it fills the map. For "ping" a
    // listener exists, so the sender and event name are written first, and only then does the
    // sender turn out not to match.
    EXPECT_EQ(sender->sendEvent("never", args, false), 0);
    EXPECT_TRUE(args.isEmpty());
    // Listeners of the event exist, for another sender only.
    EXPECT_EQ(sender->sendEvent("ping", args, false), 0);
    EXPECT_EQ(str(args.findNode("sender")->value.getString()), "sender");
    EXPECT_EQ(str(args.findNode("event-name")->value.getString()), "ping");
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CNotifyServerTest, AnEventIsListenedOnlyWhileAListenerOfThatSenderIsRegistered) {
    CListener* l = listener(ui, "l");
    EXPECT_FALSE(sender->isListened("ping"));
    l->listenObject("other", "ping", "on-ping");
    EXPECT_FALSE(sender->isListened("ping"));
    l->listenObject("sender", "ping", "on-ping");
    EXPECT_TRUE(sender->isListened("ping"));
    EXPECT_FALSE(sender->isListened("pong"));
    // The bare send skips only the events nobody hears.
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    EXPECT_EQ(callNames(), std::vector<std::string>{"ui.l:on-ping"});
    l->unlistenObject("sender", "ping");
    EXPECT_FALSE(sender->isListened("ping"));
}

TEST_F(CNotifyServerTest, DirectDeliveryRunsInAddressOrderBeforeReturning) {
    auto ls = threeListeners();
    CAttributeMap args;
    args["payload"] = 7;
    ASSERT_EQ(sender->sendEvent("ping", args, false), 0);
    EXPECT_EQ(callNames(), pings(ls));
    EXPECT_EQ(ls[0]->lastArgs.findNode("payload")->value.getInt(), 7);
    EXPECT_EQ(str(ls[0]->lastArgs.findNode("sender")->value.getString()), "sender");
    EXPECT_EQ(args.findNode("listener"), nullptr); // nothing was posted
    EXPECT_EQ(loop->pump(), 0);
}

TEST_F(CNotifyServerTest, ForcedDeliveryIsPostedAndRunsWhenPumped) {
    auto ls = threeListeners();
    CAttributeMap args;
    // One map serves all three posted calls, and each listener's keys overwrite those of the one
    // before. That is why the caller finds the values of ls[2] afterwards.
    ASSERT_EQ(sender->sendEvent("ping", args, true), 0);
    EXPECT_TRUE(callNames().empty());
    // The caller's map keeps the keys of the last posted listener.
    EXPECT_EQ(str(args.findNode("listener")->value.getString()), str(ls[2]->getFullName()));
    EXPECT_EQ(args.findNode("listener-id")->value.getInt(), ls[2]->getNotifyId());
    EXPECT_EQ(str(args.findNode("listener-proc")->value.getString()), "on-ping");
    EXPECT_EQ(loop->pump(), 3);
    EXPECT_EQ(callNames(), pings(ls));
    // The middle listener sees its own name although the caller's map ended with that of ls[2], so
    // each posted call must carry its own copy of the arguments.
    EXPECT_EQ(str(ls[1]->lastArgs.findNode("listener")->value.getString()), str(ls[1]->getFullName()));
    EXPECT_EQ(str(ls[1]->lastArgs.findNode("event-name")->value.getString()), "ping");
}

TEST_F(CNotifyServerTest, FirstRegistrationOfAPairStays) {
    CListener* l = listener(ui, "l");
    l->listenObject("sender", "ping", "on-plain");
    // The pair of sender and event is already recorded, so this call changes nothing, not even the
    // handler. To change a handler, unlisten first.
    l->listenObject("sender", "ping", "on-ping");
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    EXPECT_EQ(callNames(), std::vector<std::string>{"ui.l:on-plain"});
    l->unlistenObject("sender", "ping");
    l->unlistenObject("sender", "ping"); // not recorded: nothing happens
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    EXPECT_EQ(callNames().size(), 1u);
}

// Removal during a delivery, by unlistening and by release: table of which of
// three listeners (in address order) the first one removes.
TEST_F(CNotifyServerTest, ListenerRemovedDuringDeliveryIsNotCalled) {
    for (bool byRelease : {false, true}) {
        SCOPED_TRACE(byRelease ? "release" : "unlisten");
        clearCalls();
        auto ls = threeListeners();
        // The on-ping handler of the first listener reads this attribute and removes the named
        // listener, which has not been reached yet at that point.
        ls[0]->setAttribute(byRelease ? "release" : "unlisten", ls[2]->getFullName(), true);
        ls[0]->setAttribute("sender-name", "sender", true);
        ASSERT_EQ(sender->sendEvent("ping", false), 0);
        EXPECT_EQ(callNames(), pings({ls[0], ls[1]}));
        // The listeners go so that the next round can create the same names again. In the release
        // round ls[2] is already gone, so its pointer is compared but not used.
        for (CListener* l : ls)
            if (!byRelease || l != ls[2]) l->release();
    }
}

TEST_F(CNotifyServerTest, NestedSendRunsFirstAndItsUnlistenReachesTheOuterDelivery) {
    auto ls = threeListeners();
    ls[0]->setAttribute("sender-name", "sender", true);
    ls[0]->setAttribute("resend", "true", true);
    // Inside the inner delivery the first listener (depth 1) unlistens the last.
    ls[0]->setAttribute("unlisten", ls[2]->getFullName(), true);
    // Without the removal there would be six calls: l0 in the outer delivery, l0 to l2 in the
    // inner one, then l1 and l2 in the outer one.
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    // Outer: l0 (sends) -> inner: l0, l1 (l2 removed by inner l0) -> outer: l1.
    EXPECT_EQ(callNames(), pings({ls[0], ls[0], ls[1], ls[1]}));
}

TEST_F(CNotifyServerTest, FailingHandlerStopsTheDeliveryOnly) {
    std::vector<CListener*> ls = {listener(ui, "l1"), listener(ui, "l2"), listener(ui, "l3")};
    // Sorting before the handlers are assigned puts the failing one in the middle of the delivery,
    // with one listener before it and one after.
    std::sort(ls.begin(), ls.end());
    ls[0]->listenObject("sender", "ping", "on-plain");
    ls[1]->listenObject("sender", "ping", "on-fail");
    ls[2]->listenObject("sender", "ping", "on-plain");
    const long err = sender->sendEvent("ping", false);
    EXPECT_EQ(errorText(err), "Handler failed.\n");
    // The two calls are the first listener and the failing one; the third was not reached. Its
    // registration survives, as the next send shows.
    EXPECT_EQ(callNames().size(), 2u);
    clearCalls();
    ls[1]->unlistenObject("sender", "ping");
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    EXPECT_EQ(callNames().size(), 2u);
}

TEST_F(CNotifyServerTest, ListenerWithoutBridgeOwnerReceivesNothing) {
    // This listener hangs directly below the root, with no bridge owner above it, so neither kind
    // of send has a place to run its handler. Both still return 0.
    CListener* lonely = listener(root, "lonely");
    lonely->listenObject("sender", "ping", "on-ping");
    ASSERT_EQ(sender->sendEvent("ping", false), 0);
    ASSERT_EQ(sender->sendEvent("ping", true), 0);
    EXPECT_EQ(loop->pump(), 0);
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CNotifyServerTest, RunEventAndListenObjectReportUnknownHandlers) {
    CListener* l = listener(ui, "l");
    EXPECT_EQ(errorText(l->runEvent("nope")), "Unknown event 'nope'.\n");
    ASSERT_EQ(l->runEvent("on-plain"), 0);
    EXPECT_EQ(callNames(), std::vector<std::string>{"ui.l:on-plain"});

    ScopedCaptureConsole capture;
    // Unlike runEvent, listenObject returns no error here. It logs the unknown handler and records
    // nothing.
    l->listenObject("sender", "ping", "nope");
    EXPECT_EQ(capture.console.texts(),
              std::vector<std::string>{"Event handler 'nope' not found in listenObject(). // ui.l"});
    EXPECT_TRUE(l->getListenRecords().isEmpty());
}

TEST_F(CNotifyServerTest, ObjectWithoutServerOnlyKeepsItsRecord) {
    CObjectKeeper<CObject*> other(new CObject);
    other->initRoot(nullptr);
    CListener* l = nullptr;
    ASSERT_EQ(other->createChild(l, TagListener, "l", false, nullptr, nullptr), 0);
    // This tree has no notify server, so the record stays with the listener alone. A sender of the
    // same name in the other tree does not reach it.
    l->listenObject("sender", "ping", "on-plain");
    EXPECT_NE(l->getListenRecords().findNode("sender"), nullptr);
    EXPECT_EQ(l->sendEvent("ping", false), 0);
    ASSERT_EQ(sender->sendEvent("ping", true), 0);
    EXPECT_EQ(loop->pump(), 0);
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CNotifyServerTest, SendingByIdPostsToTheLiveServer) {
    CListener* l = listener(ui, "l");
    l->listenObject("sender", "ping", "on-ping");
    CAttributeMap args;
    ASSERT_EQ(CNotifyServer::sendEventById(root->getNotifyServerId(), "sender", "ping", args), 0);
    EXPECT_TRUE(callNames().empty());
    EXPECT_EQ(loop->pump(), 1);
    EXPECT_EQ(callNames(), std::vector<std::string>{"ui.l:on-ping"});
}

// Two threads each deliver one event whose handler sends the other event while
// the other thread is inside its own delivery. With a lock held across the
// handlers each thread would wait for the other's lock for ever.
TEST_F(CNotifyServerTest, OppositeNestedSendsOnTwoThreadsDoNotDeadlock) {
    CObject* senders[2] = {make(root, "s1"), make(root, "s2")};
    char const* events[2] = {"e1", "e2"};
    CObject* owners[2] = {};
    // The start value -1 tells a send that did not finish from one that returned 0.
    long results[2] = {-1, -1};

    // These are static so that the hook below can use them without a capture. The counter
    // therefore has to be reset on every run of the test.
    static std::mutex sync;
    static std::condition_variable cond;
    static int inside;
    inside = 0;
    // Two steps come from the owners, the third from the main thread as the signal to send, and
    // the last two from the finished sends.
    int step = 0; // 1, 2: owner i-1 made; 3: go; 5: both done
    auto waitFor = [&](auto pred) {
        std::unique_lock<std::mutex> lock(sync);
        // Threads stuck in a deadlock could not be joined, and destroying a joinable std::thread
        // ends in std::terminate. So after a minute the process prints a message and exits without
        // running destructors.
        if (!cond.wait_for(lock, std::chrono::seconds(60), pred)) {
            std::fprintf(stderr, "deliveries on two threads wait for each other\n");
            std::_Exit(1);
        }
    };
    auto advance = [&] {
        // Changing step under the lock keeps a waiter from missing the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(sync);
        ++step;
        cond.notify_all();
    };
    // Each thread makes its own bridge owner (one at a time), so direct calls of
    // its listeners run on it, then sends when told.
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
            owners[i] = make(root, i ? "ui-b" : "ui-a", TagBridgeOwner);
            advance();
            waitFor([&] { return step >= 3; });
            results[i] = senders[i]->sendEvent(events[i], false);
            advance();
        });
        // Waiting here before the next thread starts keeps the two make calls on the shared root
        // from overlapping.
        waitFor([&] { return step >= i + 1; });
    }
    CListener* la = listener(owners[0], "l");
    CListener* lb = listener(owners[1], "l");
    // Each listener hears both events: on-ping answers the event of its own thread and sends the
    // other one, which arrives at the other listener as on-other.
    la->listenObject("s1", "e1", "on-ping");
    lb->listenObject("s2", "e2", "on-ping");
    la->listenObject("s2", "e2", "on-other");
    lb->listenObject("s1", "e1", "on-other");
    for (CListener* l : {la, lb})
        l->setAttribute("resend", "true", true);
    la->setAttribute("sender-name", "s2", true);
    la->setAttribute("resend-event", "e2", true);
    lb->setAttribute("sender-name", "s1", true);
    lb->setAttribute("resend-event", "e1", true);
    // Neither handler sends before both threads are inside their deliveries.
    ResendHook = [] {
        std::unique_lock<std::mutex> lock(sync);
        ++inside;
        cond.notify_all();
        // The first thread sleeps here until the second has also counted itself, so both nested
        // sends start while both outer deliveries are still running.
        cond.wait(lock, [] { return inside >= 2; });
    };
    advance();
    waitFor([&] { return step >= 5; });
    for (auto& t : threads)
        t.join();
    // The hook is global; left in place, it would make a later test with a resending listener
    // wait.
    ResendHook = nullptr;
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(inside, 2);
    // The nested sends were handed to the bridges instead of waiting.
    std::vector<std::string> names = callNames();
    // The entries are counted, not compared as a list, because the order between the two threads
    // is not fixed.
    EXPECT_EQ(std::count(names.begin(), names.end(), "ui-a.l:on-ping"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ui-b.l:on-ping"), 1);
}

} // namespace
} // namespace zek::test::notify_server_test
