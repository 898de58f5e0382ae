/*
 * Exercises single view areas through their setters and reads the outcome back from stored values,
 * laid-out rectangles or the rearrange queue. Each test builds its own CAreaTree, whose default
 * root measures 200 by 100, as the expected positions show. Setters take effect on values at once,
 * but rectangles change only when tree.update() has worked off the queued areas. Tests about
 * queueing therefore call update() first, so that the queue starts empty.
 */
#include <gtest/gtest.h>

#include "Core/LogCapture.h"
#include "UI/ViewAreaTestSupport.h"

namespace zek::view_area_test {
namespace {

using test::CAreaTree;
using test::text;

// The expression system may have no rearrange list at all, which counts as not queued. Otherwise a
// non-negative index from find() means the area is waiting.
bool isQueuedForRearrangement(CViewArea* area) {
    auto const* list = area->getExpressionSystem()->getRearrangeList();
    return list && list->find(area) >= 0;
}

TEST(ViewAreaTest, RootAndChildDefaults) {
    CAreaTree tree;
    CViewArea* child = tree.add(tree.root, "child");
    EXPECT_EQ(tree.root->getPlacement(), CViewArea::Full);
    EXPECT_EQ(tree.root->getRoot(), tree.root);
    EXPECT_EQ(child->getPlacement(), CViewArea::None);
    EXPECT_EQ(child->getRoot(), tree.root);
    EXPECT_EQ(child->getExpressionSystem(), tree.root->getExpressionSystem());
    EXPECT_EQ(child->getValue(CViewArea::MaxSizeX), 999999.0f);
    // No update has run yet, so the root is still waiting for its first arrangement.
    EXPECT_TRUE(isQueuedForRearrangement(tree.root));
    // Scroll variables exist only on scrollable areas.
    EXPECT_EQ(child->getVarId(CViewArea::VirtualRatioX), -1);
    CViewArea* scrollable = tree.addScrollable(tree.root, "scrollable", CViewArea::None);
    EXPECT_EQ(scrollable->getValue(CViewArea::VirtualRatioX), 1.0f);
    EXPECT_EQ(scrollable->getValue(CViewArea::VirtualRatioY), 1.0f);
}

TEST(ViewAreaTest, UnplacedChildGetsNoPosition) {
    CAreaTree tree;
    tree.root->setInnerBorderLeft(10);
    CViewArea* unplaced = tree.add(tree.root, "unplaced", CViewArea::None, 50, 20);
    tree.update();
    // The size is applied but the position stays at 0, even though the root's left border is 10.
    // Once placed at the top, the area is centred in what the border leaves: 10 + (200 - 10 - 50)
    // / 2 = 80.
    EXPECT_EQ(text(CAreaTree::rect(unplaced)), "(0.00 0.00; 50.00 x 20.00)");
    unplaced->setPlacement(CViewArea::Top);
    tree.update();
    EXPECT_EQ(text(CAreaTree::rect(unplaced)), "(80.00 0.00; 50.00 x 20.00)");
}

TEST(ViewAreaTest, SizesAndLimitsAreNotNegativeButBordersMayBe) {
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a");
    a->setSizeXManual(-5);
    a->setMinSizeXManual(-1);
    a->setMaxSizeYManual(-3);
    a->setCompactSizeX(-4);
    a->setOuterBorderLeft(-2);
    a->setInnerBorderTop(-1.5);
    EXPECT_EQ(a->getValue(CViewArea::SizeX), 0.0f);
    EXPECT_EQ(a->getValue(CViewArea::MinSizeX), 0.0f);
    EXPECT_EQ(a->getValue(CViewArea::MaxSizeY), 0.0f);
    EXPECT_EQ(a->getValue(CViewArea::CompactSizeX), 0.0f);
    // Setting a compact size by hand ends the automatic mode, even when the value given was
    // negative and was stored as 0.
    EXPECT_FALSE(a->getIsCompactSizeXAuto());
    EXPECT_EQ(a->getValue(CViewArea::OuterBorderLeft), -2.0f);
    double left, top, right, bottom;
    a->getInnerBorder(left, top, right, bottom);
    EXPECT_EQ(top, -1.5);
}

TEST(ViewAreaTest, ScrollerPlacementNeedsAScrollableParent) {
    test::ScopedCaptureConsole log;
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a");
    a->setPlacement(CViewArea::ScrollerV);
    // The refused placement falls back to Inline, yet the area still counts as a scroller part
    // afterwards.
    EXPECT_EQ(a->getPlacement(), CViewArea::Inline);
    EXPECT_TRUE(a->getIsScrollerPart());
    EXPECT_EQ(log.console.texts(),
              std::vector<std::string>{"Invalid placement 11, parent view does not support scrolling"});

    CViewArea* scrollable = tree.addScrollable(tree.root, "scrollable", CViewArea::None);
    CViewArea* scroller = tree.add(scrollable, "scroller", CViewArea::ScrollerV);
    EXPECT_EQ(scroller->getPlacement(), CViewArea::ScrollerV);
    // Areas inside a scroller count as scroller parts too.
    EXPECT_TRUE(tree.add(scroller, "thumb")->getIsScrollerPart());
}

TEST(ViewAreaTest, RootIgnoresPlacementAndVisibility) {
    CAreaTree tree;
    tree.root->setPlacement(CViewArea::Top);
    tree.root->setVisibility(false);
    EXPECT_EQ(tree.root->getPlacement(), CViewArea::Full);
    EXPECT_TRUE(tree.root->getIsVisible());
}

TEST(ViewAreaTest, AlignmentQueuesOnlyOnChangeButNewRowAlways) {
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline);
    tree.update();
    // 0 is the alignment the area already has, so nothing is queued; -1 is a real change and
    // queues the parent, which places the area.
    a->setAlignmentX(0);
    EXPECT_FALSE(isQueuedForRearrangement(tree.root));
    a->setAlignmentX(-1);
    EXPECT_TRUE(isQueuedForRearrangement(tree.root));
    tree.update();
    // This setter queues the parent even though no new row is requested. The update before it
    // matters, because the root would otherwise still be queued from the alignment change.
    a->setNewInlineRow(false);
    EXPECT_TRUE(isQueuedForRearrangement(tree.root));
    tree.update();
    // Inline alignment concerns the area's own children, so the area itself is queued and not its
    // parent.
    a->setInlineAlignmentX(1);
    EXPECT_TRUE(isQueuedForRearrangement(a));
    EXPECT_FALSE(isQueuedForRearrangement(tree.root));
}

TEST(ViewAreaTest, VirtualRatioHasALowerBound) {
    CAreaTree tree;
    CViewArea* s = tree.addScrollable(tree.root, "s", CViewArea::None);
    s->setVirtualRatioX(0);
    EXPECT_FLOAT_EQ(s->getValue(CViewArea::VirtualRatioX), 0.0001f);
    // Raising the minimum leaves the stored ratio alone. The new bound of 0.5 applies from the
    // next setVirtualRatioX call, where 0 becomes 0.5 and 3 passes unchanged, since the minimum
    // sets no upper bound.
    s->setVirtualMinRatioX(0.5);
    EXPECT_FLOAT_EQ(s->getValue(CViewArea::VirtualRatioX), 0.0001f); // not re-clamped
    s->setVirtualRatioX(0);
    EXPECT_FLOAT_EQ(s->getValue(CViewArea::VirtualRatioX), 0.5f);
    s->setVirtualRatioX(3);
    EXPECT_FLOAT_EQ(s->getValue(CViewArea::VirtualRatioX), 3.0f);
    // The minimum itself stays within 0.0001..1.
    s->setVirtualMinRatioY(7);
    // The requested minimum of 7 was cut to 1, so a ratio of 0.2 is lifted to 1.
    s->setVirtualRatioY(0.2);
    EXPECT_FLOAT_EQ(s->getValue(CViewArea::VirtualRatioY), 1.0f);
}

TEST(ViewAreaTest, ScrollSettersIgnoredOnOtherAreas) {
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a");
    a->setVirtualOffsetX(0.5);
    a->setVirtualRatioY(0.5);
    a->setScrollerSizeX(10);
    // Variables that an area lacks read as 0, so these checks show that the setters neither failed
    // nor created them. On a scrollable area the untouched ratio would read 1.
    EXPECT_EQ(a->getValue(CViewArea::VirtualOffsetX), 0.0f);
    EXPECT_EQ(a->getValue(CViewArea::VirtualRatioY), 0.0f);
    EXPECT_EQ(a->getValue(CViewArea::ScrollerSizeX), 0.0f);
}

TEST(ViewAreaTest, DestroyedChildLeavesItsParentAndTheLists) {
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 40, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 30, 10);
    tree.update();
    // The resize and the redraw request put the area on the engine's work lists just before it is
    // destroyed. If it stayed on one of them, the update below would reach a dead object.
    a->setSizeXManual(50);
    a->queueRedraw();
    tree.destroy(a);
    EXPECT_EQ(tree.root->getChildCount(), 1);
    EXPECT_EQ(tree.root->getChild(0), b);
    EXPECT_TRUE(isQueuedForRearrangement(tree.root));
    tree.update();
    // b now starts the row alone, centred in 200.
    EXPECT_EQ(text(CAreaTree::rect(b)), "(85.00 45.00; 30.00 x 10.00)");
}

} // namespace
} // namespace zek::view_area_test
