// The closing vote: who is asked, in which order, and how answers settle it.
#include "CWindowCloser.h"

#include <gtest/gtest.h>

#include "UI/WindowLifecycleTestSupport.h"

namespace zek::test::window_closer_test {
namespace {

class WindowCloserTest : public WindowLifecycleTest {
protected:
    void SetUp() override {
        WindowLifecycleTest::SetUp();
        closer = shared->getWindowCloser();
        ASSERT_NE(closer, nullptr);
        for (char const* name : {"v1", "v2", "v3"})
            views.push_back(makeWith<CVoteView>(view("ui.main-window"), name, TagVoteView, {}));
    }
    // A queue that closes the main window, asking the views with these votes.
    int queueOf(std::vector<char const*> const& votes) {
        const int id = closer->startNewQueue(mainWindow->getFullName());
        for (std::size_t i = 0; i < votes.size(); ++i) {
            EXPECT_EQ(views[i]->setAttribute("vote", CString(votes[i]), true), 0);
            closer->addWindow(id, views[i]->getFullName());
        }
        return id;
    }
    bool isMainOpen() const { return mainWindow->getNativeWindow() != nullptr; }

    CWindowCloser* closer = nullptr;
    std::vector<CVoteView*> views;
};

TEST_F(WindowCloserTest, AllConfirmingAtOnceClosesDuringTheRun) {
    const int id = queueOf({"", "", ""});
    ASSERT_EQ(errorLines(closer->runQueue(id)), "");
    EXPECT_FALSE(closer->hasQueue(id));
    EXPECT_FALSE(isMainOpen());
}

TEST_F(WindowCloserTest, AFirstDenialStopsTheQuestions) {
    const int id = queueOf({"deny", "", ""});
    ASSERT_EQ(errorLines(closer->runQueue(id)), "");
    EXPECT_FALSE(closer->hasQueue(id));
    EXPECT_EQ(views[1]->asked, 0);
    EXPECT_TRUE(isMainOpen());
}

TEST_F(WindowCloserTest, ADenialCountsOnceTheViewsBeforeItHaveAnswered) {
    struct Case {
        bool laterConfirms;
    };
    for (Case const& c : {Case{true}, Case{false}}) {
        const int id = queueOf({"later", "deny"});
        ASSERT_EQ(errorLines(closer->runQueue(id)), "");
        EXPECT_TRUE(closer->hasQueue(id)); // the denial waits for the first answer
        ASSERT_EQ(errorLines(views[0]->answerLater(c.laterConfirms)), "");
        // Either way nothing closes; a confirmation leaves the queue open.
        EXPECT_EQ(closer->hasQueue(id), c.laterConfirms);
        EXPECT_TRUE(isMainOpen());
    }
}

TEST_F(WindowCloserTest, AnswersThatMatchNoQueueOrViewChangeNothing) {
    const int id = queueOf({"later", "later"});
    ASSERT_EQ(errorLines(closer->runQueue(id)), "");
    closer->acceptReaction(id + 100, views[0]->getFullName(), true);
    closer->acceptReaction(id, CString("ui.stranger"), false);
    EXPECT_FALSE(closer->hasNegativeReaction(id));
    // A view asked twice: its answer marks the first entry only.
    closer->addWindow(id, views[0]->getFullName());
    closer->acceptReaction(id, views[0]->getFullName(), true);
    closer->acceptReaction(id, views[1]->getFullName(), true);
    ASSERT_EQ(errorLines(closer->checkAllPositiveReactions(id)), "");
    EXPECT_TRUE(closer->hasQueue(id));
    EXPECT_TRUE(isMainOpen());
}

TEST_F(WindowCloserTest, AMissingViewFailsTheRunAndAFailingViewCancelsQuietly) {
    const int id = closer->startNewQueue(mainWindow->getFullName());
    closer->addWindow(id, CString("ui.nowhere"));
    EXPECT_NE(errorLines(closer->runQueue(id)), "");
    EXPECT_TRUE(closer->hasQueue(id));

    // A view whose handler fails cancels the close without an error.
    const int other = queueOf({"fail", ""});
    ASSERT_EQ(errorLines(closer->runQueue(other)), "");
    EXPECT_FALSE(closer->hasQueue(other));
    EXPECT_EQ(views[1]->asked, 0);
    EXPECT_TRUE(isMainOpen());
}

} // namespace
} // namespace zek::test::window_closer_test
