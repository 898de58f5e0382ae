/*
 * Follows updateDelayedOperations() from queued changes to the reports that handlers receive, with
 * each area's total rectangle and its clip rectangle. Handlers log their names in tree.journal, so
 * tests can compare which areas were reported and in what order. Most tests lay the tree out once,
 * clear the reports, make a change and update again. Later tests let handlers fail, resize or
 * destroy areas in the middle of the work, and check that the remaining work is kept for the next
 * call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "Core/LogCapture.h"
#include "UI/ViewAreaTestSupport.h"
#include "ZekTestErrors.h"

namespace zek::view_area_update_test {
namespace {

using test::CAreaTree;
using test::text;

// Gives the clip rectangle of the latest report, or "none" if the area has had no report since the
// reports were last cleared. That keeps a missing report distinct from a report of an empty
// rectangle.
std::string lastClip(CAreaTree& tree, CViewArea* a) {
    auto const& reports = tree.handler(a).reports;
    return reports.empty() ? "none" : text(reports.back().clip);
}

std::string lastTotal(CAreaTree& tree, CViewArea* a) {
    auto const& reports = tree.handler(a).reports;
    return reports.empty() ? "none" : text(reports.back().total);
}

// The rectangle reported for an area that is hidden itself or sits inside a hidden one.
std::string const Zero = "(0.00 0.00; 0.00 x 0.00)";

TEST(ViewAreaUpdateTest, FirstUpdateReportsEveryPlacedArea) {
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 50, 20);
    tree.update();
    EXPECT_EQ(tree.journal, (std::vector<std::string>{"root", "a"}));
    EXPECT_EQ(lastTotal(tree, a), "(75.00 0.00; 50.00 x 20.00)");
    EXPECT_EQ(text(a->getClipArea()), "(75.00 0.00; 50.00 x 20.00)");
    // Reported areas wait for the renderer's redraw.
    auto const* redraw = tree.root->getExpressionSystem()->getRedrawList();
    ASSERT_NE(redraw, nullptr);
    // The root and its one child are both waiting to be redrawn.
    EXPECT_EQ(redraw->count, 2);
}

TEST(ViewAreaUpdateTest, AnyAreaWorksOffTheWholeTree) {
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 50, 20);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Top, 50, 20);
    // The call is made on the last child, yet the root and the sibling are reported too, parents
    // first. The return value 0 means success.
    EXPECT_EQ(b->updateDelayedOperations(), 0);
    EXPECT_EQ(tree.journal, (std::vector<std::string>{"root", "a", "b"}));
    EXPECT_EQ(lastTotal(tree, a), "(75.00 0.00; 50.00 x 20.00)");
}

TEST(ViewAreaUpdateTest, TinyOrNoChangesReportNothing) {
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 50, 20);
    tree.update();
    tree.clearReports();
    // A change as small as 0.00005 counts as no change, so nothing even enters the update list.
    // Setting the width to the 50 it already has is ignored in the same way.
    a->setInnerBorderLeft(0.00005);
    EXPECT_EQ(tree.root->getExpressionSystem()->getUpdateList(), nullptr);
    a->setSizeXManual(50);
    tree.update();
    EXPECT_TRUE(tree.journal.empty());
    // The same unclip level still reports once.
    a->setUnclipLevel(0);
    tree.update();
    // The second update has nothing left to do, which is why the journal holds a single entry.
    tree.update();
    EXPECT_EQ(tree.journal, std::vector<std::string>{"a"});
}

TEST(ViewAreaUpdateTest, HiddenAreaReportsZeroEveryTime) {
    CAreaTree tree(200, 100);
    CViewArea* panel = tree.add(tree.root, "panel", CViewArea::Top, 50, 20);
    CViewArea* child = tree.add(panel, "child", CViewArea::Inline, 10, 10);
    tree.update();
    tree.clearReports();
    panel->setVisibility(false);
    EXPECT_FALSE(child->getIsCumulativeVisible());
    tree.update();
    EXPECT_EQ(lastTotal(tree, panel), Zero);
    // The child was not hidden itself; it reports an empty rectangle because its parent is hidden.
    EXPECT_EQ(lastClip(tree, child), Zero);
    // The clip area keeps its last visible value.
    EXPECT_EQ(text(panel->getClipArea()), "(75.00 0.00; 50.00 x 20.00)");
    // Changing a hidden area still produces a report, so the panel has two: one for being hidden
    // and one for the new spread.
    panel->setSpreadLeft(1);
    tree.update();
    EXPECT_EQ(tree.handler(panel).reports.size(), 2u);
    panel->setVisibility(true);
    tree.update();
    // The spread widens only the panel's own reported rectangle, from 75 to 74 on the left and
    // from 50 to 51 in width. The child is still centred in the unspread panel: 75 + (50 - 10) / 2
    // = 95.
    EXPECT_EQ(lastClip(tree, child), "(95.00 5.00; 10.00 x 10.00)");
    EXPECT_EQ(lastClip(tree, panel), "(74.00 0.00; 51.00 x 20.00)");
}

TEST(ViewAreaUpdateTest, ParentIsReportedBeforeAChildQueuedEarlier) {
    CAreaTree tree(200, 100);
    CViewArea* panel = tree.add(tree.root, "panel", CViewArea::Top, 50, 20);
    CViewArea* child = tree.add(panel, "child", CViewArea::Inline, 10, 10);
    tree.update();
    tree.clearReports();
    // The child enters the queue first on purpose. Its clip depends on the panel's, so the panel
    // has to be reported before it whatever the queue order.
    child->setSpreadLeft(2);
    panel->setSpreadLeft(3);
    tree.update();
    EXPECT_EQ(tree.journal, (std::vector<std::string>{"panel", "child"}));
    // Clipped by the root only, the child does not wait for its parent.
    tree.clearReports();
    // At level -2 the child no longer needs the panel's clip, so the order of queueing decides.
    child->setUnclipLevel(-2);
    panel->setSpreadLeft(4);
    tree.update();
    EXPECT_EQ(tree.journal, (std::vector<std::string>{"child", "panel"}));
}

// One unclip level with the clip rectangle expected for it, written in the form that text()
// produces.
struct UnclipCase {
    int level;
    char const* clip;
};

// A readable test name: without it the name holds the case's bytes, pointer
// included, which differ between listing the tests and running them.
inline void PrintTo(UnclipCase const& c, std::ostream* os) {
    *os << "level " << c.level;
}

// Runs the same layout once for each unclip level; only the clip rectangle may differ between the
// cases.
class UnclipLevelTest : public ::testing::TestWithParam<UnclipCase> {};

TEST_P(UnclipLevelTest, ClipsByTheChosenAncestors) {
    CAreaTree tree(200, 100);
    CViewArea* panel = tree.add(tree.root, "panel", CViewArea::Top, 50, 50);
    // The child is much wider than its ancestors, so each clipping ancestor leaves a visible
    // trace. Centred on the panel, whose middle is at 100, it spans -50 to 250, while the panel
    // spans 75 to 125 and the root 0 to 200.
    CViewArea* child = tree.add(panel, "child", CViewArea::Inline, 300, 10);
    child->setUnclipLevel(GetParam().level);
    tree.update();
    EXPECT_EQ(lastTotal(tree, child), "(-50.00 20.00; 300.00 x 10.00)");
    EXPECT_EQ(lastClip(tree, child), GetParam().clip);
}

// Level 0 clips by the parent and its ancestors, and each positive step skips one more of them: 1
// leaves only the root, 2 leaves nothing. Level -1 switches clipping off and -2 clips by the root
// alone. Levels 1 and -2 agree here only because the root is the panel's direct parent.
INSTANTIATE_TEST_SUITE_P(Levels, UnclipLevelTest,
                         ::testing::Values(UnclipCase{0, "(75.00 20.00; 50.00 x 10.00)"},
                                           UnclipCase{1, "(0.00 20.00; 200.00 x 10.00)"},
                                           UnclipCase{2, "(-50.00 20.00; 300.00 x 10.00)"},
                                           UnclipCase{-1, "(-50.00 20.00; 300.00 x 10.00)"},
                                           UnclipCase{-2, "(0.00 20.00; 200.00 x 10.00)"}));

TEST(ViewAreaUpdateTest, ScrollableAreaClipsOverlaysAndInlineChildrenDifferently) {
    CAreaTree tree(100, 100);
    CViewArea* s = CAreaTree::fill(tree.addScrollable(tree.root, "s", CViewArea::Full));
    // Gives all four inner borders a width of 10 through pointers to the setters. The inline child
    // is clipped inside the borders, to 100 - 2 * 10 = 80 each way, while the overlay may cover
    // them and is clipped by the full box.
    for (auto setter : {&CViewArea::setInnerBorderLeft, &CViewArea::setInnerBorderTop, &CViewArea::setInnerBorderRight,
                        &CViewArea::setInnerBorderBottom})
        (s->*setter)(10);
    CViewArea* overlay = tree.add(s, "overlay", CViewArea::Overlay, 300, 300);
    CViewArea* inl = tree.add(s, "inline", CViewArea::Inline, 300, 300);
    tree.update();
    EXPECT_EQ(lastClip(tree, overlay), "(0.00 0.00; 100.00 x 100.00)");
    EXPECT_EQ(lastClip(tree, inl), "(10.00 10.00; 80.00 x 80.00)");
    // Scrolling moves the content plane: half the content is off to the left.
    s->setVirtualRatioX(0.5);
    // A ratio of 0.5 means the view shows half of the content, so the plane is 100 / 0.5 = 200
    // wide. An offset of 0.5 moves it left by half of that width, to -100. The clip rectangle
    // stays at the viewport.
    s->setVirtualOffsetX(0.5);
    tree.update();
    EXPECT_EQ(lastTotal(tree, s), "(-100.00 0.00; 200.00 x 100.00)");
    EXPECT_EQ(lastClip(tree, s), "(0.00 0.00; 100.00 x 100.00)");
}

TEST(ViewAreaUpdateTest, ScrollerShowsOutsideTheViewport) {
    CAreaTree tree(100, 100);
    CViewArea* s = CAreaTree::resize(tree.addScrollable(tree.root, "s", CViewArea::Top), 100, 100);
    // The scroller's 12 units come off the viewport, leaving 100 - 12 = 88. The scroller itself
    // lies from 88 to 100, so clipping it by the viewport like other children would make it
    // vanish.
    s->setScrollerSizeX(12);
    CViewArea* v = tree.add(s, "v", CViewArea::ScrollerV);
    v->setSizeXManual(12);
    // The value is a fraction, so 1 means the full height of 100.
    v->setSizeYPercent(1);
    tree.update();
    EXPECT_EQ(lastClip(tree, s), "(0.00 0.00; 88.00 x 100.00)");
    EXPECT_EQ(lastClip(tree, v), "(88.00 0.00; 12.00 x 100.00)");
}

TEST(ViewAreaUpdateTest, DebugLogLine) {
    test::ScopedCaptureConsole log;
    CAreaTree tree(10, 10);
    tree.handler(tree.root).isDebug = 1;
    tree.handler(tree.root).debugName = "main.panel";
    // Twice as wide as the root, so it is centred at (10 - 20) / 2 = -5 and its line shows a clip
    // that differs from its total.
    CViewArea* big = tree.add(tree.root, "big", CViewArea::Top, 20, 10);
    tree.handler(big).isDebug = 1;
    tree.handler(big).debugName = "main.panel.big";
    tree.update();
    EXPECT_EQ(log.console.texts(),
              (std::vector<std::string>{
                  "handleViewAreaUpdate \"main.panel\" Total=(0.00 0.00; 10.00 x 10.00) Clip=no",
                  "handleViewAreaUpdate \"main.panel.big\" Total=(-5.00 0.00; 20.00 x 10.00) "
                  "Clip=(0.00 0.00; 10.00 x 10.00)",
              }));
}

TEST(ViewAreaUpdateTest, CompactSizeOfAContentViewIsAskedFor) {
    CAreaTree tree(200, 100);
    // This local hides test::text for the rest of the test, so the rectangle has to be checked
    // through lastTotal().
    CViewArea* text = tree.add(tree.root, "text", CViewArea::Top);
    text->setSizeXCompact();
    text->setSizeYManual(10);
    // Stands in for content that knows its own size: when asked, it supplies a compact width of
    // 40. The area is then centred at (200 - 40) / 2 = 80.
    tree.handler(text).onCompact = [text] {
        text->setCompactSizeX(40);
        return 0L;
    };
    // Queues the question; the handler is called during the update and only once.
    tree.root->getExpressionSystem()->recompactObject(text);
    tree.update();
    EXPECT_EQ(tree.handler(text).compactCalls, 1);
    EXPECT_EQ(lastTotal(tree, text), "(80.00 0.00; 40.00 x 10.00)");
}

// Mended: when a handler fails, the areas left in the detached list are handed
// back to the engine and keep no reference to the discarded list.
TEST(ViewAreaUpdateTest, FailedReportHandsTheRestBack) {
    CAreaTree tree(200, 100);
    tree.root->setInlineAlignmentX(-1);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 10, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 10, 10);
    CViewArea* c = tree.add(tree.root, "c", CViewArea::Inline, 10, 10);
    tree.update();
    tree.clearReports();
    // The failing handler belongs to the area reported first, so b and c are still unprocessed
    // when the update stops.
    tree.handler(a).isFailing = true;
    for (CViewArea* x : {a, b, c})
        x->setSpreadLeft(1); // queued in this order
    // The trace is compared as literal text, innermost entry first, so a change to any position
    // given in the area code has to be repeated here.
    EXPECT_EQ(test::errorLines(tree.root->updateDelayedOperations()),
              "report failed\ntest( 1 )\n/derize/Sources/UI/CViewArea( 3044 )\n"
              "/derize/Sources/UI/CViewArea( 1752 )\n/derize/Sources/UI/CViewArea( 950 )\n");
    EXPECT_EQ(tree.journal, std::vector<std::string>{"a"});
    tree.handler(a).isFailing = false;
    tree.update();
    // The failed area is reported again along with the two that were never reached, so no change
    // is lost.
    EXPECT_EQ(tree.journal, (std::vector<std::string>{"a", "b", "c"}));
    // Destroying an area that was handed back shows that it no longer points into the discarded
    // list; the update after it shows that the engine does not point to the area.
    tree.destroy(b);
    tree.update();
}

TEST(ViewAreaUpdateTest, FailureAfterARestartCarriesTheRestartLine) {
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 10, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Overlay, 10, 10);
    tree.update();
    // Resizing b from within a's report adds new layout work while reports are going out, so the
    // update has to start another pass. The failure then happens in that pass, which adds the 1770
    // entry to the trace.
    tree.handler(a).onReport = [b] {
        b->setSizeXManual(30);
        return 0L;
    };
    tree.handler(b).isFailing = true;
    a->setSizeXManual(20);
    EXPECT_EQ(test::errorLines(tree.root->updateDelayedOperations()),
              "report failed\ntest( 1 )\n/derize/Sources/UI/CViewArea( 3044 )\n"
              "/derize/Sources/UI/CViewArea( 1752 )\n/derize/Sources/UI/CViewArea( 1770 )\n"
              "/derize/Sources/UI/CViewArea( 950 )\n");
}

TEST(ViewAreaUpdateTest, FailedRecompactHandsTheRestBack) {
    CAreaTree tree(200, 100);
    CViewArea* x = tree.add(tree.root, "x", CViewArea::Top, 10, 10);
    CViewArea* y = tree.add(tree.root, "y", CViewArea::Top, 10, 10);
    CViewArea* z = tree.add(tree.root, "z", CViewArea::Top, 10, 10);
    tree.update();
    CExpressionSystem* sys = tree.root->getExpressionSystem();
    sys->recompactObject(x);
    sys->recompactObject(y);
    sys->recompactObject(z);
    // Fails for the area in the middle of the queue. The queue is worked off from its end, so one
    // area is finished and one is untouched at that moment.
    tree.handler(y).onCompact = [] { return createErrorCode(0, "test", 2, CString::EmptyString, CString("no size")); };
    EXPECT_EQ(test::errorLines(tree.root->updateDelayedOperations()),
              "no size\ntest( 2 )\n/derize/Sources/UI/CViewArea( 1796 )\n/derize/Sources/UI/CViewArea( 950 )\n");
    // z went first, y failed, x waits for the next call.
    EXPECT_EQ(tree.handler(z).compactCalls, 1);
    EXPECT_EQ(tree.handler(x).compactCalls, 0);
    tree.handler(y).onCompact = nullptr;
    tree.update();
    EXPECT_EQ(tree.handler(x).compactCalls, 1);
    EXPECT_EQ(tree.handler(y).compactCalls, 1);
    sys->recompactObject(x);
    sys->recompactObject(y);
    tree.handler(y).onCompact = [] { return createErrorCode(0, "test", 2); };
    // The error text is not examined here, but the returned code still has to be freed by the
    // caller.
    freeErrorCode(tree.root->updateDelayedOperations());
    tree.destroy(x); // holds no reference to the discarded batch
    tree.handler(y).onCompact = nullptr;
    tree.update();
}

TEST(ViewAreaUpdateTest, AreaDestroyedByAHandlerIsNotReported) {
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 10, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Top, 10, 10);
    // The pointer is captured by reference and cleared after the destruction, so a second report
    // of a does not destroy b twice. b was already due to be reported in this update and has to
    // drop out of it.
    tree.handler(a).onReport = [&tree, &b] {
        if (b) tree.destroy(b);
        b = nullptr;
        return 0L;
    };
    tree.update();
    EXPECT_EQ(std::count(tree.journal.begin(), tree.journal.end(), "b"), 0);
}

TEST(ViewAreaUpdateTest, LayoutThatNeverSettlesIsLeftForTheNextCall) {
    test::ScopedCaptureConsole log;
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 10, 10);
    tree.update();
    // Every report flips the width between 10 and 20, so each pass creates the need for another
    // one.
    tree.handler(a).onReport = [a] {
        a->setSizeXManual(a->getValue(CViewArea::SizeX) == 10 ? 20 : 10);
        return 0L;
    };
    a->setSizeXManual(20);
    // Giving up after 1000 passes is logged but is not an error, so the caller still gets 0.
    EXPECT_EQ(tree.root->updateDelayedOperations(), 0);
    EXPECT_EQ(log.console.texts(), std::vector<std::string>{"Layout did not settle after 1000 passes"});
    // Without the flipping handler the work left over can settle in an ordinary update.
    tree.handler(a).onReport = nullptr;
    tree.update();
}

// A leaf change recomputes what depends on it and nothing else: the work does
// not grow with an unrelated subtree.
TEST(ViewAreaUpdateTest, LeafChangeRecomputesOnlyDependentVariables) {
    // Returns how many evaluations one leaf resize costs, and passes the reported names out
    // through journal. The unrelated leaves sit under p1, while the resized leaf sits under p2.
    auto leafChangeCost = [](int unrelatedLeaves, std::vector<std::string>& journal) {
        CAreaTree tree(400, 200);
        CViewArea* p1 = tree.add(tree.root, "p1", CViewArea::Left, 200, 200);
        CViewArea* p2 = tree.add(tree.root, "p2", CViewArea::Left, 200, 200);
        for (int i = 0; i < unrelatedLeaves; ++i)
            tree.add(p1, "p1leaf", CViewArea::Inline, 5, 5);
        p2->setInlineAlignmentX(-1);
        std::vector<CViewArea*> leaves;
        for (int i = 0; i < 3; ++i)
            leaves.push_back(tree.add(p2, "p2leaf" + std::to_string(i), CViewArea::Inline, 20, 20));
        tree.update();
        tree.clearReports();
        CExpressionSystem* sys = tree.root->getExpressionSystem();
        // Building the tree and its first layout evaluate variables too, so only the difference
        // from this point counts.
        const auto before = sys->getEvaluationCount();
        // Growing the first leaf from 20 to 30 shifts the two after it in the row by 10, so
        // exactly these three are reported.
        leaves[0]->setSizeXManual(30);
        tree.update();
        journal = tree.journal;
        return sys->getEvaluationCount() - before;
    };
    std::vector<std::string> small, large;
    const auto cost = leafChangeCost(3, small);
    // Ten times as many unrelated leaves must cost exactly the same. The limit of 20 below also
    // catches a cost that is constant but needlessly high.
    EXPECT_EQ(leafChangeCost(30, large), cost);
    EXPECT_LT(cost, 20u);
    // The report order does not matter to this test, so the names are sorted before they are
    // compared.
    std::sort(small.begin(), small.end());
    EXPECT_EQ(small, (std::vector<std::string>{"p2leaf0", "p2leaf1", "p2leaf2"}));
}

} // namespace
} // namespace zek::view_area_update_test
