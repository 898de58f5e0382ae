// The opening queue: at once, held back, replaced, timed out, and failed.
#include "CWindowOpener.h"

#include <gtest/gtest.h>

#include "UI/WindowLifecycleTestSupport.h"

namespace zek::test::window_opener_test {
namespace {

// Gives each test the opener of the shared data, a live parent view to open under, and an object
// at "ui.blocker" that holds back a request naming that path for as long as it exists.
class WindowOpenerTest : public WindowLifecycleTest {
protected:
    void SetUp() override {
        // The base set-up comes first because shared, root and view() are used right after it.
        WindowLifecycleTest::SetUp();
        opener = shared->getWindowOpener();
        ASSERT_NE(opener, nullptr);
        parent = view("ui.main-window.top");
        blocker = make(root->findObject("ui"), "blocker");
    }
    // An object of the tag under "top" (or under), named name, waiting for waitFor.
    long request(char const* name, char const* waitFor, char const* tag = TagPlain, int value = 0,
                 CView* under = nullptr) {
        CAttributeMap attrs;
        // The value travels with the request, so a test can tell from the opened object which
        // request produced it.
        attrs["value"] = value;
        return opener->openWindowDelayed((under ? under : parent)->getFullName(), CString(tag), CString(name), attrs,
                                         CString(waitFor), false);
    }
    CObject* opened(char const* name, CView* under = nullptr) const {
        // The leading dot makes the lookup relative to the parent; null means that nothing of that
        // name has opened there.
        return (under ? under : parent)->findObject(CString(".") + name);
    }

    CWindowOpener* opener = nullptr;
    CView* parent = nullptr;
    CObject* blocker = nullptr;
};

TEST_F(WindowOpenerTest, ARequestThatNothingHoldsBackOpensAtOnceWithoutATimer) {
    ASSERT_EQ(errorLines(request("w1", "")), "");
    EXPECT_NE(opened("w1"), nullptr);
    EXPECT_EQ(opener->getQueueCount(), 0);
    EXPECT_EQ(opener->getIntervalTimer(), nullptr);
}

TEST_F(WindowOpenerTest, AHeldBackRequestOpensOnceItsBlockerIsGoneAndANewerOneReplacesIt) {
    ASSERT_EQ(errorLines(request("w1", "ui.blocker", TagPlain, 1)), "");
    ASSERT_EQ(errorLines(request("w2", "ui.blocker", TagPlain, 2)), "");
    // Both requests have the same parent and tag, so the second takes the place of the first and
    // one entry is left.
    EXPECT_EQ(opener->getQueueCount(), 1);
    EXPECT_NE(opener->getIntervalTimer(), nullptr);
    // Time alone must not open the window while the blocker still exists.
    step(1000);
    EXPECT_EQ(opened("w2"), nullptr);
    blocker->release();
    step(250);
    step(250);
    EXPECT_EQ(opened("w1"), nullptr);
    ASSERT_NE(opened("w2"), nullptr);
    // The 2 shows that the newer request's attributes were used, not the 1 sent with w1.
    EXPECT_EQ(opened("w2")->getIntAttribute("value"), 2);
    EXPECT_EQ(opener->getQueueCount(), 0);
    EXPECT_EQ(opener->getIntervalTimer(), nullptr);
}

TEST_F(WindowOpenerTest, ARequestHeldBackPastItsTimeoutIsDropped) {
    // The blocker stays alive in both rounds, so only the timeout can empty the queue; 0.0 must
    // also drop the request, not let it wait forever.
    for (double timeout : {5.0, 0.0}) {
        ASSERT_EQ(opener->setAttribute(names::AttrWaitTimeout, timeout, true), 0);
        ASSERT_EQ(errorLines(request("late", "ui.blocker")), "");
        // The limit of 30 steps, 7500 in all, turns a request that never expires into a failed
        // count below instead of an endless loop.
        for (int i = 0; i < 30 && opener->getQueueCount() > 0; ++i)
            step(250);
        EXPECT_EQ(opener->getQueueCount(), 0) << timeout;
        EXPECT_EQ(opener->getIntervalTimer(), nullptr);
        EXPECT_EQ(opened("late"), nullptr);
    }
}

TEST_F(WindowOpenerTest, AFailingRequestIsReportedOnceAndDoesNotHoldUpTheOthers) {
    ASSERT_EQ(errorLines(request("waits", "ui.blocker")), "");
    // The missing template fails: reported to this caller, then gone.
    EXPECT_NE(errorLines(request("broken", "", "test:no-such-window")), "");
    // Only "waits" is left, so the failed request was not kept for another try.
    EXPECT_EQ(opener->getQueueCount(), 1);
    // Another parent: a request for the same parent and tag would replace "waits".
    CView* other = view("ui.main-window.bottom");
    ASSERT_EQ(errorLines(request("after", "", TagPlain, 0, other)), "");
    EXPECT_NE(opened("after", other), nullptr);
    blocker->release();
    // Runs the check directly instead of stepping time; an empty result also shows that the error
    // of "broken" is not reported a second time.
    ASSERT_EQ(errorLines(opener->onUpdateTimer()), "");
    EXPECT_NE(opened("waits"), nullptr);
    EXPECT_EQ(opener->getQueueCount(), 0);
}

TEST_F(WindowOpenerTest, ARequestMadeWhileAnotherOpensIsOpenedInTheSameCheck) {
    auto* voter = makeWith<CVoteView>(view("ui.main-window"), "voter", TagVoteView, {{"reopen", "true"}});
    ASSERT_NE(voter, nullptr);
    // Same parent and tag as the request being opened: queued, not a replacement.
    ASSERT_EQ(errorLines(request("first", "", TagPlain, 0, voter)), "");
    EXPECT_NE(opened("first", voter), nullptr);
    // No step() lies between the request and this line, so "again" cannot have depended on a later
    // timer tick.
    EXPECT_NE(opened("again", voter), nullptr);
    EXPECT_EQ(opener->getQueueCount(), 0);
    EXPECT_EQ(opener->getIntervalTimer(), nullptr);
}

TEST_F(WindowOpenerTest, ARequestUnderAViewThatIsGoneIsDroppedSilently) {
    // Calls the opener directly because request() takes the parent's name from a living view, and
    // here the path must lead to none.
    const long err = opener->openWindowDelayed(CString("ui.gone"), CString(TagPlain), CString("w"),
                                               CAttributeMap(), CString(), false);
    EXPECT_EQ(errorLines(err), "");
    EXPECT_EQ(opener->getQueueCount(), 0);
}

} // namespace
} // namespace zek::test::window_opener_test
