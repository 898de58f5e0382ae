/*
 * Checks how an area's width and height result from its size mode, its limits and its content. One
 * half sets manual, percent, balanced and compact sizes and reads the result; the other reads the
 * compact size a parent derives from its children. Size setters show in getValue at once, while
 * added children and changed flow settings are followed by update(). The default tree is 200 x
 * 100.
 */
#include <gtest/gtest.h>

#include "Core/LogCapture.h"
#include "UI/ViewAreaTestSupport.h"

namespace zek::view_area_sizing_test {
namespace {

using test::CAreaTree;

float width(CViewArea const* a) {
    return a->getValue(CViewArea::SizeX);
}


TEST(ViewAreaSizingTest, ManualSizeIsClampedMaximumLastAndRounded) {
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top);
    a->setMaxSizeXManual(10);
    // The minimum is applied first and the maximum last: 15 is raised to 20, then cut to 10. With
    // the maximum out of the way, 20 remains.
    a->setMinSizeXManual(20);
    a->setSizeXManual(15);
    EXPECT_EQ(width(a), 10.0f);
    a->setMaxSizeXManual(999);
    EXPECT_EQ(width(a), 20.0f);
    a->setMinSizeXManual(0);
    a->setSizeXManual(40.5);
    // Manual sizes are rounded to whole units, 40.5 to 41.
    EXPECT_EQ(width(a), 41.0f);
    EXPECT_EQ(a->getSizeModeX(), CViewArea::SizeModeManual);
}

TEST(ViewAreaSizingTest, RootManualSizeSetsItsClipAtOnce) {
    CAreaTree tree;
    tree.root->setMaxSizeXManual(100);
    tree.root->setSizeXManual(150);
    EXPECT_EQ(width(tree.root), 100.0f);
    // The clip takes the requested 150, while the size itself is held to the maximum of 100. The
    // height is still that of the tree.
    EXPECT_EQ(tree.root->getClipArea().width, 150.0);
    EXPECT_EQ(tree.root->getClipArea().height, 100.0);
}

TEST(ViewAreaSizingTest, BalancedWithoutCountedSiblingsTakesTheGroup) {
    CAreaTree tree;
    CViewArea* overlay = tree.add(tree.root, "overlay", CViewArea::Overlay);
    overlay->setOuterBorderLeft(5);
    overlay->setOuterBorderRight(5);
    overlay->setSizeXBalanced();
    tree.update();
    // An overlay is not counted as a child. With a count of 0 the balanced size is the whole
    // group, less the outer borders: 200 - 5 - 5 = 190.
    EXPECT_EQ(tree.root->getValue(CViewArea::ChildCount), 0.0f);
    EXPECT_EQ(width(overlay), 190.0f);
}

TEST(ViewAreaSizingTest, BalancedChildrenShareTheirGroupByTheParentsCount) {
    CAreaTree tree(320, 100);
    tree.root->setInnerBorderLeft(10);
    tree.root->setInnerBorderRight(10);
    CViewArea* left[3];
    for (auto& a : left) {
        a = tree.add(tree.root, "left", CViewArea::Left);
        a->setSizeXBalanced();
        a->setSizeYManual(10);
    }
    // The group is 320 - 10 - 10 = 300 wide, shared by three. The third starts at 10 + 2 * 100 =
    // 210.
    tree.update();
    for (auto* a : left)
        EXPECT_EQ(width(a), 100.0f);
    EXPECT_EQ(left[2]->getValue(CViewArea::PosX), 210.0f);
    // A top child counts as well, although it is not in the row: 300 / 4 = 75.
    tree.add(tree.root, "top", CViewArea::Top, 50, 10);
    tree.update();
    for (auto* a : left)
        EXPECT_EQ(width(a), 75.0f);
}

TEST(ViewAreaSizingTest, PercentIsLimitedAndNotRounded) {
    CAreaTree tree(101, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Top);
    a->setSizeXPercent(0.5);
    b->setSizeXBalanced();
    tree.update();
    // Half of 101 stays 50.5 as a percent size, while the balanced size, also half, is rounded to
    // 51.
    EXPECT_FLOAT_EQ(width(a), 50.5f);
    EXPECT_EQ(width(b), 51.0f);
    a->setSizeXPercent(1.5);
    EXPECT_EQ(width(a), 101.0f);
    a->setMinSizeXManual(30);
    // A negative share ends at the minimum, just as a share above 1 ends at the full width.
    a->setSizeXPercent(-0.2);
    EXPECT_EQ(width(a), 30.0f);
    EXPECT_EQ(a->getSizeModeX(), CViewArea::SizeModePercent);
}

TEST(ViewAreaSizingTest, LimitsFollowTheGroupAndTheContent) {
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top);
    a->setSizeXManual(500);
    a->setMaxSizeXPercent(0.25);
    tree.update();
    // A quarter of 200 caps the requested 500 at 50.
    EXPECT_EQ(width(a), 50.0f);
    a->setSizeXManual(5);
    a->setMinSizeXPercent(0.1);
    // The minimum, a tenth of 200, lifts 5 to 20.
    EXPECT_EQ(width(a), 20.0f);
    a->setCompactSizeX(33);
    a->setInnerBorderLeft(1);
    a->setInnerBorderRight(2);
    a->setMinSizeXCompact();
    // The compact minimum is the content plus the inner borders: 33 + 1 + 2 = 36.
    EXPECT_EQ(width(a), 36.0f);
    // The maximum wins over a larger minimum.
    a->setMinSizeXBalanced();
    EXPECT_EQ(a->getValue(CViewArea::MinSizeX), 200.0f);
    EXPECT_EQ(width(a), 50.0f);
}

TEST(ViewAreaSizingTest, CompactSizeAddsInnerBordersAndScroller) {
    CAreaTree tree;
    CViewArea* s = tree.addScrollable(tree.root, "s", CViewArea::Top);
    s->setCompactSizeX(50);
    s->setInnerBorderLeft(5);
    s->setInnerBorderRight(5);
    s->setScrollerSizeX(12);
    s->setSizeXCompact();
    // 50 + 5 + 5 + 12 = 72: the scroller strip adds to the content and borders.
    EXPECT_EQ(width(s), 72.0f);
    EXPECT_EQ(s->getSizeModeX(), CViewArea::SizeModeCompact);
}

TEST(ViewAreaSizingTest, CompactWidthOfRowsAndStackedChildren) {
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 40, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 30, 10);
    for (auto* c : {a, b}) {
        c->setOuterBorderLeft(2);
        c->setOuterBorderRight(2);
    }
    tree.update();
    // An inline row adds up its children with their outer borders: (40 + 4) + (30 + 4) = 78.
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 78.0f);
    CViewArea* top = tree.add(tree.root, "top", CViewArea::Top, 100, 10);
    tree.update();
    // A stacked child is compared with the row instead of added to it, and the larger one wins.
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 100.0f);
    // A size mode change alone does not rearrange: the program still counts
    // the child as stacked.
    top->setSizeXPercent(0.6);
    tree.update();
    // 0.6 of 200, the percent size of a child still counted.
    EXPECT_FLOAT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 120.0f);
    tree.root->setInlineAlignmentX(0);
    tree.update();
    // Once the parent is arranged again, a child sized by its parent no longer counts, and the
    // row's 78 is left.
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 78.0f);
}

TEST(ViewAreaSizingTest, LastDockedChildIsTheFillerWithoutInlineContent) {
    CAreaTree tree;
    tree.add(tree.root, "top", CViewArea::Top, 50, 10);
    tree.update();
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 50.0f);
    // Side-docked children add up; the stacked one counts on its own.
    tree.add(tree.root, "left", CViewArea::Left, 30, 10);
    tree.add(tree.root, "right", CViewArea::Right, 40, 10);
    tree.update();
    // Left and right add up to 30 + 40 = 70, more than the top child's 50. In height the top
    // child's 10 and the tallest side child's 10 give 20.
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 70.0f);
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeY), 20.0f);
}

TEST(ViewAreaSizingTest, CompactHeightSumsRowsAndVerticalFlowSwapsTheMeasures) {
    CAreaTree tree;
    tree.add(tree.root, "a", CViewArea::Inline, 40, 20);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 30, 30);
    // The mark puts b in a second row: the width is the wider row, 40, and the height the sum, 20
    // + 30. With vertical flow the same mark starts a column, so the widths add up to 70 and the
    // height is the taller one, 30.
    b->setNewInlineRow(true);
    tree.update();
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 40.0f);
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeY), 50.0f);
    tree.root->setInlineChildsVertical(true);
    tree.update();
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeX), 70.0f);
    EXPECT_EQ(tree.root->getValue(CViewArea::CompactSizeY), 30.0f);
}

TEST(ViewAreaSizingTest, AreaWithoutChildrenHasNoCompactSize) {
    CAreaTree tree;
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 50, 10);
    a->setCompactSizeY(12); // fixed: not recomputed
    // A hidden child adds nothing, so the compact width is 0 in spite of its 80.
    tree.add(a, "hidden", CViewArea::Top, 80, 80)->setVisibility(false);
    tree.update();
    EXPECT_EQ(a->getValue(CViewArea::CompactSizeX), 0.0f);
    EXPECT_EQ(a->getValue(CViewArea::CompactSizeY), 12.0f);
    CViewArea* empty = tree.add(tree.root, "empty", CViewArea::Top);
    // Has the empty area arranged by the update although it has no children.
    empty->setInlineAlignmentX(0);
    tree.update();
    EXPECT_EQ(empty->getValue(CViewArea::CompactSizeX), 0.0f);
    EXPECT_EQ(empty->getValue(CViewArea::CompactSizeY), 0.0f);
}

TEST(ViewAreaSizingTest, FullCompactIsTheGroupButNoLessThanTheParentsContent) {
    CAreaTree tree(200, 100);
    CViewArea* panel = tree.add(tree.root, "panel", CViewArea::Top);
    panel->setSizeXFullCompact();
    panel->setSizeYManual(10);
    CViewArea* wide = tree.add(tree.root, "wide", CViewArea::Inline, 150, 10);
    tree.update();
    // The group's 200 exceeds the content's 150. Once the inline child is 300 wide, the content
    // decides.
    EXPECT_EQ(width(panel), 200.0f);
    wide->setSizeXManual(300);
    tree.update();
    EXPECT_EQ(width(panel), 300.0f);
    EXPECT_EQ(panel->getSizeModeX(), CViewArea::SizeModeFullCompact);
}

// Mended: compact sizes of more stacked children and longer rows than the old
// 256-entry evaluation stack held.
TEST(ViewAreaSizingTest, ManyStackedAndInlineChildren) {
    // Declared before the trees, so it also captures what their construction and updates write to
    // the console; the test ends by expecting nothing there.
    test::ScopedCaptureConsole log;
    CAreaTree stack(1000, 1000), row(1000, 1000);
    // The one larger child sits in the middle of the 300, so the maximum is found only if the
    // whole list is taken in. The other measure is a plain sum, 300 * 1.
    for (int i = 0; i < 300; ++i) {
        stack.add(stack.root, "s", CViewArea::Top, i == 150 ? 99 : 10, 1);
        row.add(row.root, "r", CViewArea::Inline, 1, i == 200 ? 77 : 10);
    }
    stack.update();
    row.update();
    EXPECT_EQ(stack.root->getValue(CViewArea::CompactSizeX), 99.0f);
    EXPECT_EQ(stack.root->getValue(CViewArea::CompactSizeY), 300.0f);
    EXPECT_EQ(row.root->getValue(CViewArea::CompactSizeY), 77.0f);
    EXPECT_EQ(row.root->getValue(CViewArea::CompactSizeX), 300.0f);
    EXPECT_TRUE(log.console.texts().empty());
}

} // namespace
} // namespace zek::view_area_sizing_test
