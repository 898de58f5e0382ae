/*
 * Checks where areas end up once their parent has arranged them: docked, inline, full, scroller,
 * overlay and match placements. Each test builds a small tree, sets sizes and placements, calls
 * update() and compares positions or whole rectangles. Children are placed in the order they were
 * added, each docked one taking its part from the space left for those after it. Alignment -1
 * means start, 0 centre and 1 end throughout.
 */
#include <gtest/gtest.h>

#include "UI/ViewAreaTestSupport.h"

namespace zek::view_area_arrange_test {
namespace {

using test::CAreaTree;
using test::text;

// Gives position and size as one text, so a single comparison covers all four values.
std::string rect(CViewArea const* a) {
    return text(CAreaTree::rect(a));
}

float posX(CViewArea const* a) {
    return a->getValue(CViewArea::PosX);
}

float posY(CViewArea const* a) {
    return a->getValue(CViewArea::PosY);
}

TEST(ViewAreaArrangeTest, DockedChildrenTakeTheirSidesAndInlineChildrenTheRest) {
    CAreaTree tree(200, 100);
    CViewArea* top = tree.add(tree.root, "top", CViewArea::Top);
    // Percent sizes are fractions: 1 is the whole available space.
    top->setSizeXPercent(1);
    top->setSizeYManual(30);
    CViewArea* left = tree.add(tree.root, "left", CViewArea::Left);
    left->setSizeXManual(50);
    // The full height here is 70, not 100, because the top child was added first and took 30.
    left->setSizeYPercent(1);
    CViewArea* inl = CAreaTree::fill(tree.add(tree.root, "inline", CViewArea::Inline));
    tree.update();
    EXPECT_EQ(rect(top), "(0.00 0.00; 200.00 x 30.00)");
    EXPECT_EQ(rect(left), "(0.00 30.00; 50.00 x 70.00)");
    EXPECT_EQ(text(CAreaTree::avail(inl)), "(50.00 30.00; 150.00 x 70.00)");
    EXPECT_EQ(rect(inl), "(50.00 30.00; 150.00 x 70.00)");
}

TEST(ViewAreaArrangeTest, EndDockedChildrenSitAtTheEnd) {
    CAreaTree tree(100, 100);
    CViewArea* right = tree.add(tree.root, "right", CViewArea::Right);
    right->setSizeXPercent(0.404);
    // 0.404 of 100 is 40.4, which is not rounded. The position is: 100 - 40.4 = 59.6 becomes 60.
    right->setSizeYManual(10);
    CViewArea* bottom = tree.add(tree.root, "bottom", CViewArea::Bottom, 10, 20);
    tree.update();
    EXPECT_FLOAT_EQ(right->getValue(CViewArea::SizeX), 40.4f);
    EXPECT_EQ(posX(right), 60.0f);
    EXPECT_EQ(posY(bottom), 80.0f);
    // The bottom child shares what the right one left: 100 - 40.4 wide.
    EXPECT_FLOAT_EQ(bottom->getValue(CViewArea::AvailSizeX), 59.6f);
}

struct AlignCase {
    int alignment;
    float expected;
};

// The top child is 50 wide in 101, which leaves 51 free. Centred it would sit at 25.5, rounded to
// 26; at the end it sits at 51.
class TopAlignmentTest : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TopAlignmentTest, PlacesANarrowTopChild) {
    CAreaTree tree(101, 100);
    CViewArea* top = tree.add(tree.root, "top", CViewArea::Top, 50, 10);
    top->setAlignmentX(GetParam().alignment);
    tree.update();
    EXPECT_EQ(posX(top), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Alignments, TopAlignmentTest,
                         ::testing::Values(AlignCase{0, 26}, AlignCase{-1, 0}, AlignCase{1, 51}));

// Expected positions of two children, along x for the row test and along y for the row block test.
struct RowCase {
    int alignment;
    float first, second;
};

class InlineRowAlignmentTest : public ::testing::TestWithParam<RowCase> {};

// The row is 40 + 30 = 70 wide, leaving 30 free. Centred it starts at 15, so b follows at 15 + 40
// = 55; at the end it starts at 30, with b at 70.
TEST_P(InlineRowAlignmentTest, PlacesTheRow) {
    CAreaTree tree(100, 50);
    tree.root->setInlineAlignmentX(GetParam().alignment);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 40, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 30, 10);
    tree.update();
    EXPECT_EQ(posX(a), GetParam().first);
    EXPECT_EQ(posX(b), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Alignments, InlineRowAlignmentTest,
                         ::testing::Values(RowCase{0, 15, 55}, RowCase{-1, 0, 40}, RowCase{1, 30, 70}));

class RowBlockAlignmentTest : public ::testing::TestWithParam<RowCase> {};

// The mark on b makes two rows, 20 + 30 = 50 high together. Centred in 100 the block starts at 25
// and the second row at 45; at the end they start at 50 and 70.
TEST_P(RowBlockAlignmentTest, PlacesTheRowsAcrossTheFlow) {
    CAreaTree tree(100, 100);
    tree.root->setInlineAlignmentY(GetParam().alignment);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 10, 20);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 10, 30);
    b->setNewInlineRow(true);
    tree.update();
    EXPECT_EQ(posY(a), GetParam().first);
    EXPECT_EQ(posY(b), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Alignments, RowBlockAlignmentTest,
                         ::testing::Values(RowCase{0, 25, 45}, RowCase{-1, 0, 20}, RowCase{1, 50, 70}));

TEST(ViewAreaArrangeTest, ChildIsAlignedWithinItsRow) {
    CAreaTree tree(100, 100);
    // Keeps the row at the top, so the y positions below are offsets within the row, which is 30
    // high.
    tree.root->setInlineAlignmentY(-1);
    CViewArea* tall = tree.add(tree.root, "tall", CViewArea::Inline, 10, 30);
    CViewArea* small = tree.add(tree.root, "small", CViewArea::Inline, 10, 11);
    tree.update();
    EXPECT_EQ(posY(tall), 0.0f);
    EXPECT_EQ(posY(small), 10.0f); // round(9.5)
    small->setAlignmentY(1);
    tree.update();
    // At the end of the row: 30 - 11 = 19.
    EXPECT_EQ(posY(small), 19.0f);
    small->setAlignmentY(-1);
    tree.update();
    EXPECT_EQ(posY(small), 0.0f);
}

TEST(ViewAreaArrangeTest, RowsBreakOnlyAtMarks) {
    CAreaTree tree(100, 100);
    tree.root->setInlineAlignmentX(-1);
    tree.root->setInlineAlignmentY(-1);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 10, 10);
    a->setNewInlineRow(true); // on the first inline child: no effect
    CViewArea* hidden = tree.add(tree.root, "hidden", CViewArea::Inline, 10, 10);
    // The mark counts although its child is hidden: c, the next visible inline child, starts the
    // second row. The hidden child itself takes no space, so c sits at x 0.
    hidden->setNewInlineRow(true);
    hidden->setVisibility(false);
    tree.add(tree.root, "docked", CViewArea::Overlay, 5, 5); // does not break a row
    CViewArea* c = tree.add(tree.root, "c", CViewArea::Inline, 10, 10);
    CViewArea* d = tree.add(tree.root, "d", CViewArea::Inline, 10, 10);
    tree.update();
    ASSERT_EQ(tree.root->getInlineRows().count, 2);
    EXPECT_EQ(rect(a), "(0.00 0.00; 10.00 x 10.00)");
    EXPECT_EQ(rect(c), "(0.00 10.00; 10.00 x 10.00)");
    EXPECT_EQ(rect(d), "(10.00 10.00; 10.00 x 10.00)");
}

TEST(ViewAreaArrangeTest, VerticalFlowMakesColumns) {
    CAreaTree tree(100, 100);
    // With vertical flow the new-row mark starts a new column instead.
    tree.root->setInlineChildsVertical(true);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 40, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 30, 20);
    CViewArea* c = tree.add(tree.root, "c", CViewArea::Inline, 20, 20);
    c->setNewInlineRow(true);
    tree.update();
    // Columns 40 and 20 wide centred in 100; a and b stacked and centred in 100.
    EXPECT_EQ(rect(a), "(20.00 35.00; 40.00 x 10.00)");
    // Column one starts at (100 - 60) / 2 = 20 and is 40 wide, so b, 30 wide, is centred in it at
    // 25. Its y is 35 + 10, below a.
    EXPECT_EQ(rect(b), "(25.00 45.00; 30.00 x 20.00)");
    EXPECT_EQ(rect(c), "(60.00 40.00; 20.00 x 20.00)");
}

TEST(ViewAreaArrangeTest, FullChildLeavesTheFreeSpace) {
    CAreaTree tree(100, 80);
    tree.root->setInnerBorderTop(5);
    CViewArea* full = CAreaTree::fill(tree.add(tree.root, "full", CViewArea::Full));
    CViewArea* inl = CAreaTree::fill(tree.add(tree.root, "inline", CViewArea::Inline));
    tree.update();
    // The full child takes the space inside the border, 80 - 5 = 75 high, without using it up: the
    // inline child gets the same rectangle.
    EXPECT_EQ(rect(full), "(0.00 5.00; 100.00 x 75.00)");
    EXPECT_EQ(rect(inl), "(0.00 5.00; 100.00 x 75.00)");
}

TEST(ViewAreaArrangeTest, ScrollableAreaOffersItsContentPlane) {
    CAreaTree tree(100, 100);
    CViewArea* s = CAreaTree::resize(tree.addScrollable(tree.root, "s", CViewArea::Top), 100, 100);
    s->setScrollerSizeX(10);
    // The scroller leaves 100 - 10 = 90 visible. At a ratio of 0.5 the content plane is 90 / 0.5 =
    // 180 wide, and an offset of 0.25 moves it left by 0.25 * 180 = 45.
    s->setVirtualRatioX(0.5);
    s->setVirtualOffsetX(0.25);
    CViewArea* content = tree.add(s, "content", CViewArea::Inline);
    content->setSizeXPercent(1);
    content->setSizeYManual(10);
    tree.update();
    EXPECT_EQ(content->getValue(CViewArea::AvailSizeX), 180.0f);
    EXPECT_EQ(content->getValue(CViewArea::AvailPosX), -45.0f);
    EXPECT_EQ(posX(content), -45.0f);
}

TEST(ViewAreaArrangeTest, ScrollersCoverTheStrips) {
    CAreaTree tree(100, 100);
    CViewArea* s = CAreaTree::resize(tree.addScrollable(tree.root, "s", CViewArea::Top), 100, 100);
    // The x size is the width of the vertical strip and the y size the height of the horizontal
    // one. Each scroller stops short of the other's strip, at 100 - 12 = 88 and 100 - 8 = 92,
    // which leaves the corner to the third.
    s->setScrollerSizeX(12);
    s->setScrollerSizeY(8);
    CViewArea* h = tree.add(s, "h", CViewArea::ScrollerH);
    h->setSizeXPercent(1);
    h->setSizeYManual(8);
    CViewArea* v = tree.add(s, "v", CViewArea::ScrollerV);
    v->setSizeXManual(12);
    v->setSizeYPercent(1);
    CViewArea* p = tree.add(s, "p", CViewArea::ScrollerP, 12, 8);
    p->setOuterBorderLeft(3); // scrollers ignore their outer borders
    tree.update();
    EXPECT_EQ(rect(h), "(0.00 92.00; 88.00 x 8.00)");
    EXPECT_EQ(rect(v), "(88.00 0.00; 12.00 x 92.00)");
    EXPECT_EQ(rect(p), "(88.00 92.00; 12.00 x 8.00)");
}

TEST(ViewAreaArrangeTest, OverlaysAndWindowOverlays) {
    CAreaTree tree(200, 100);
    tree.root->setInnerBorderLeft(7);
    CViewArea* panel = tree.add(tree.root, "panel", CViewArea::Left, 50, 40);
    // The overlay ignores this border and covers the panel's full 50, less its own outer borders:
    // 48 wide from 7 + 1 = 8. The window overlay ignores the root's border in the same way and is
    // 200 - 2 = 198 wide.
    panel->setInnerBorderLeft(4);
    CViewArea* overlay = tree.add(panel, "overlay", CViewArea::Overlay);
    CViewArea* window = tree.add(panel, "window", CViewArea::WindowOverlay);
    for (CViewArea* a : {overlay, window}) {
        a->setSizeXPercent(1);
        a->setSizeYPercent(1);
        a->setOuterBorderLeft(1);
        a->setOuterBorderRight(1);
    }
    tree.update();
    // The overlay covers the panel with its inner borders; the window overlay the root.
    EXPECT_EQ(rect(panel), "(7.00 30.00; 50.00 x 40.00)");
    EXPECT_EQ(rect(overlay), "(8.00 30.00; 48.00 x 40.00)");
    EXPECT_EQ(rect(window), "(1.00 0.00; 198.00 x 100.00)");
}

TEST(ViewAreaArrangeTest, MatchCopiesItsTargetAtEveryArrangement) {
    CAreaTree tree(200, 100);
    CViewArea* target = tree.add(tree.root, "target", CViewArea::Top, 50, 20);
    CViewArea* match = tree.add(tree.root, "match", CViewArea::None, 10, 10);
    match->setMatchTarget(target);
    match->setPlacement(CViewArea::Match);
    tree.update();
    // The target is centred at (200 - 50) / 2 = 75. The match area takes its position and size,
    // and its own 10 x 10 is not used.
    EXPECT_EQ(rect(match), "(75.00 0.00; 50.00 x 20.00)");
    target->setSizeXManual(60);
    tree.update();
    EXPECT_EQ(rect(match), "(70.00 0.00; 60.00 x 20.00)");
    // A size setter holds until the next arrangement of the parent.
    match->setSizeXManual(5);
    tree.update();
    EXPECT_EQ(match->getValue(CViewArea::SizeX), 5.0f);
    // Setting the parent's alignment makes the next update arrange its children again, so the
    // match area copies its target anew and loses the manual 5.
    tree.root->setInlineAlignmentX(0);
    tree.update();
    EXPECT_EQ(match->getValue(CViewArea::SizeX), 60.0f);
}

TEST(ViewAreaArrangeTest, MatchWithoutTargetKeepsItsPosition) {
    CAreaTree tree(200, 100);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Top, 50, 20);
    tree.update();
    ASSERT_EQ(posX(a), 75.0f);
    a->setPlacement(CViewArea::Match);
    tree.update();
    EXPECT_EQ(rect(a), "(75.00 0.00; 50.00 x 20.00)");
    // Values stay, but nothing ties them to the parent any more.
    tree.root->setInnerBorderLeft(10);
    tree.update();
    // Still docked at the top, it would have been centred in the remaining 190 and moved to 10 +
    // 70 = 80.
    EXPECT_EQ(posX(a), 75.0f);
}

TEST(ViewAreaArrangeTest, FreeSpaceOriginIsRoundedOnlyAtOtherScales) {
    // At scale 2 the origin of 0.5 is rounded to 1. At 1.05, close to 1, it stays as it is.
    for (double scale : {2.0, 1.05}) {
        CAreaTree tree(100, 100, scale);
        tree.root->setInnerBorderLeft(0.5);
        CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 10, 10);
        tree.update();
        EXPECT_EQ(a->getValue(CViewArea::AvailPosX), scale == 2.0 ? 1.0f : 0.5f) << scale;
    }
}

TEST(ViewAreaArrangeTest, LayoutFollowsSizeChangesWithoutRearranging) {
    CAreaTree tree(200, 100);
    tree.root->setInlineAlignmentX(-1);
    CViewArea* a = tree.add(tree.root, "a", CViewArea::Inline, 40, 10);
    CViewArea* b = tree.add(tree.root, "b", CViewArea::Inline, 30, 10);
    tree.update();
    a->setSizeXManual(70);
    // Read without an update: b's position depends on a's width, so it follows as soon as that
    // changes.
    EXPECT_EQ(posX(b), 70.0f);
    // An empty rearrange list shows that the new size did not queue the parent for another
    // arrangement.
    EXPECT_EQ(tree.root->getExpressionSystem()->getRearrangeList(), nullptr);
}

} // namespace
} // namespace zek::view_area_arrange_test
