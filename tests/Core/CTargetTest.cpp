/*
 * Exercises a target reference that an owner object binds to a path, before or after an object
 * exists there. A bind stores the path or the attribute that holds it, and get resolves it against
 * the object tree, so release and re-creation under the same name show up at the next get. Event
 * subscriptions are a second track: they hang on the full name computed at bind time and work
 * without any get. The tests read the outcome from the recorded calls, written as "path:method",
 * and from captured console lines.
 */
#include "CTarget.h"

#include <gtest/gtest.h>

#include "CObjectEventTestSupport.h"
#include "LogCapture.h"

namespace zek::test::target_test {
namespace {

// Gives the tests an object tree with one listener, "ui.owner", on whose behalf the targets are
// bound. A failed assertion in SetUp keeps the test body from running with a null owner.
class CTargetTest : public EventTreeTest {
protected:
    void SetUp() override {
        EventTreeTest::SetUp();
        owner = listener(ui, "owner");
        ASSERT_NE(owner, nullptr);
    }
    // Counts the change callbacks the owner has received since the record was last cleared; the
    // comparison yields 0 or 1 per recorded call.
    int changes() {
        int n = 0;
        for (auto const& c : callNames())
            n += c == "ui.owner:target-changed";
        return n;
    }

    CListener* owner = nullptr;
};

// Bound before the target exists; the target is then made, released and made
// again under the same path: every get resolves anew.
TEST_F(CTargetTest, ReResolvesAfterTheTargetIsReleasedAndReCreated) {
    CTarget<CObject*> target;
    target.bind(owner, "/ui.view", "target-changed", nullptr, CString::EmptyString);
    EXPECT_EQ(changes(), 1); // the bind itself
    // A get that finds nothing right after the bind is no change, as the target was unresolved
    // already, so the count stays at 1.
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(changes(), 1);

    CListener* first = listener(ui, "view");
    EXPECT_EQ(target.get(), first);
    EXPECT_EQ(changes(), 2);
    // A repeated get with the same result must not notify again.
    EXPECT_EQ(target.get(), first);
    EXPECT_EQ(changes(), 2);

    // Losing the object counts as a change as well: 3 after the release, then 4 once the second
    // object is found.
    first->release();
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(changes(), 3);

    CListener* second = listener(ui, "view");
    EXPECT_EQ(target.get(), second);
    EXPECT_EQ(changes(), 4);
}

TEST_F(CTargetTest, SubscriptionsFollowTheFullNameAcrossReCreation) {
    CTarget<CListener*> target;
    target.listen("ping", "on-ping"); // before binding: subscribed by bind
    // Seen from "ui.owner", "^view" names the sibling "ui.view", and the full name is known
    // although no such object exists yet.
    target.bind(owner, "^view", CString::EmptyString, nullptr, CString::EmptyString);
    EXPECT_EQ(str(target.getListenedName()), "ui.view");

    for (int round = 0; round < 2; ++round) {
        CListener* view = listener(ui, "view");
        // No get is made in this loop, so the two recorded calls prove that the subscription alone
        // reaches both incarnations of the view.
        ASSERT_EQ(view->sendEvent("ping", false), 0);
        view->release();
    }
    EXPECT_EQ(callNames(), (std::vector<std::string>{"ui.owner:on-ping", "ui.owner:on-ping"}));

    // After reset a third ping must add nothing: the record stays at the two calls from the loop.
    target.reset();
    CListener* view = listener(ui, "view");
    ASSERT_EQ(view->sendEvent("ping", false), 0);
    EXPECT_EQ(callNames().size(), 2u);
    EXPECT_EQ(target.get(), nullptr); // unbound
}

// The same path fails for a CTimer target and succeeds for a CObject one, so the type of the
// target decides whether an object that does exist counts as found.
TEST_F(CTargetTest, WrongClassCountsAsNotFound) {
    make(ui, "plain");
    CTarget<CTimer*> asTimer;
    asTimer.bind(owner, "/ui.plain", CString::EmptyString, nullptr, CString::EmptyString);
    EXPECT_EQ(asTimer.get(), nullptr);
    CTarget<CObject*> asObject;
    asObject.bind(owner, "/ui.plain", CString::EmptyString, nullptr, CString::EmptyString);
    EXPECT_NE(asObject.get(), nullptr);
}

TEST_F(CTargetTest, PathFromAnAttributeRedirectsTheNextGet) {
    CListener* a = listener(ui, "a");
    CListener* b = listener(ui, "b");
    ASSERT_EQ(owner->setAttributeLiteral("view-path", CString("/ui.a"), true), 0);
    CTarget<CListener*> target;
    target.listen("ping", "on-ping");
    target.bindByAttr(owner, "view-path", CString::EmptyString, nullptr);
    EXPECT_EQ(target.get(), a);

    // Changing the attribute alone redirects the name and the next get, without a new bind.
    ASSERT_EQ(owner->setAttributeLiteral("view-path", CString("/ui.b"), true), 0);
    EXPECT_EQ(str(target.getObjectName()), "/ui.b");
    EXPECT_EQ(target.get(), b);
    // Subscriptions stay where the last bind put them.
    ASSERT_EQ(b->sendEvent("ping", false), 0);
    EXPECT_TRUE(callNames().empty());
    ASSERT_EQ(a->sendEvent("ping", false), 0);
    EXPECT_EQ(callNames(), std::vector<std::string>{"ui.owner:on-ping"});

    // A new bind moves them.
    target.bindByAttr(owner, "view-path", CString::EmptyString, nullptr);
    // Both objects are pinged after the record is emptied. One remaining call, with "ui.b" as
    // sender, shows that the bind removed the old subscription as well as adding the new one.
    clearCalls();
    ASSERT_EQ(a->sendEvent("ping", false), 0);
    ASSERT_EQ(b->sendEvent("ping", false), 0);
    EXPECT_EQ(callNames(), std::vector<std::string>{"ui.owner:on-ping"});
    EXPECT_EQ(Calls[0].sender, "ui.b");
}

TEST_F(CTargetTest, ViewAreaListenersRequestUpdatesFromEachNewTarget) {
    CTarget<CListener*> target;
    target.bind(owner, "/ui.view", CString::EmptyString, nullptr, CString::EmptyString);
    target.listen("view-area-update", "on-plain");
    CListener* view = listener(ui, "view");
    EXPECT_EQ(target.get(), view);
    // The one recorded call goes to the view, not to the owner: listening for this event makes the
    // target ask the resolved object to send updates.
    EXPECT_EQ(callNames(), std::vector<std::string>{"ui.view:request-view-area-updates"});
}

TEST_F(CTargetTest, RequiredReportsAtEachFailingGetNotAtBind) {
    ScopedCaptureConsole capture;
    CTarget<CObject*> target;
    target.bindRequired(owner, "/ui.missing", CString::EmptyString, nullptr, CString::EmptyString);
    // A missing object is no error at bind time, since it may still be created before the first
    // get.
    EXPECT_TRUE(capture.console.texts().empty());
    EXPECT_EQ(target.get(), nullptr);
    EXPECT_EQ(capture.console.texts(), (std::vector<std::string>{
                                           "Target object not found: /ui.missing (attr: )",
                                           "Owner: ui.owner",
                                       }));

    CTarget<CObject*> unbound;
    EXPECT_EQ(unbound.get(), nullptr);
    // A target that was never bound is not a required one, so its failing get adds nothing to the
    // two lines above.
    EXPECT_EQ(capture.console.texts().size(), 2u);
}

// An unresolved target is never handed to a caller that uses it at once: the
// checked form gives an error code to stop with.
TEST_F(CTargetTest, CheckedAccessToAnUnresolvedTargetIsAnError) {
    ScopedCaptureConsole capture;
    CTarget<CListener*> target;
    target.bind(owner, "/ui.view", CString::EmptyString, nullptr, CString::EmptyString);
    // Starts as a valid pointer so that the null below proves the failing call overwrote it.
    CListener* out = owner;
    const long err = target.getChecked(out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(errorText(err), "Target object '/ui.view' not found.\n");
    EXPECT_EQ(capture.console.texts(), (std::vector<std::string>{
                                           "NULL pointer usage detected!",
                                           "Owner: ui.owner",
                                           "ObjectName: /ui.view",
                                       }));

    // The failure is not remembered: once the object exists, the same binding resolves.
    CListener* view = listener(ui, "view");
    ASSERT_EQ(target.getChecked(out), 0);
    EXPECT_EQ(out, view);

    CTarget<CListener*> unbound;
    const long unboundErr = unbound.getChecked(out);
    EXPECT_NE(unboundErr, 0);
    EXPECT_EQ(out, nullptr);
    freeErrorCode(unboundErr);
}

} // namespace
} // namespace zek::test::target_test
