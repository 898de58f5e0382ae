/*
 * Checks what view attributes turn into: placement, borders, z-index and sizes first, then
 * opacity, disabled and hidden state and the redraws these cause. A test looks a view up by its
 * path, changes it through setAttribute or a direct setter, and reads the outcome from the view,
 * its layout area, the log or the returned error record, where an empty errorLines() text means
 * success. Lengths come back multiplied by the tree's visual scale of 2. Redraw tests start with a
 * render pass that empties the waiting list, so later listings show just what the test caused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ViewTestSupport.h"

namespace zek::test::view_base_placement_test {
namespace {

using Lines = std::vector<std::string>;

// Compares whole lines, so an expected log line has to be spelled out in full, including the " //
// " part with the view's name.
bool contains(Lines const& lines, std::string const& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The order left, top, right, bottom matters: the case tables fill this struct by position.
struct Borders {
    double left, top, right, bottom;
};

// Reads the values the layout area holds, which are already scaled: a border written as 1 comes
// back as 2.
Borders innerBorders(CView* v) {
    Borders b{};
    v->getViewArea()->getInnerBorder(b.left, b.top, b.right, b.bottom);
    return b;
}

// A failure here is reported at these lines and not at the caller, so loops over cases need a
// SCOPED_TRACE to tell which case broke.
void expectBorders(Borders const& b, double left, double top, double right, double bottom) {
    EXPECT_DOUBLE_EQ(left, b.left);
    EXPECT_DOUBLE_EQ(top, b.top);
    EXPECT_DOUBLE_EQ(right, b.right);
    EXPECT_DOUBLE_EQ(bottom, b.bottom);
}

using PlacementTest = ViewTreeTest;

TEST_F(PlacementTest, BindsEveryViewToItsParentRootAndLayoutNode) {
    // The empty path stands for the root view; other paths are relative to it.
    CView* rootView = view("");
    CView* inner = view("faded.inner");
    EXPECT_EQ(nullptr, rootView->getParentView());
    EXPECT_EQ(rootView, rootView->getRootView());
    // The sector map hangs on the root view; the nested view below has none and has to go through
    // its root.
    EXPECT_NE(nullptr, rootView->getSectorMap());
    EXPECT_EQ(view("faded"), inner->getParentView());
    EXPECT_EQ(rootView, inner->getRootView());
    EXPECT_EQ(nullptr, inner->getSectorMap());
    // The layout nodes form a tree that runs parallel to the view tree, so a view's node has its
    // parent view's node as parent.
    EXPECT_EQ(view("faded")->getViewArea(), inner->getViewArea()->getParent());
    // This factor explains the doubled numbers in the other tests, such as a width of 12 that is
    // stored as 24.
    EXPECT_EQ(2.0, inner->getViewArea()->getVisualScale());
    EXPECT_EQ(rootView, inner->getRootCView());
    EXPECT_EQ(view("faded"), inner->getParentCView());
}

TEST_F(PlacementTest, PlacementOnTheRootViewIsIgnored) {
    // The root declares "diagonal" and still loads, with its node's own placement.
    EXPECT_EQ(CViewArea::Full, view("")->getPlacement());
    EXPECT_EQ(CViewArea::Top, view("borders")->getPlacement());
}

// A plain token replaces the sides it names and a starred one adds to them. LR2 sets left and
// right to 2, B1 sets bottom to 1, *LT1 makes left 3 and top 1, and *RB-1 brings right to 1 and
// bottom to 0.
TEST_F(PlacementTest, BorderSyntax) {
    // "LR2 B1 *LT1 *RB-1" gives 3, 1, 1, 0, scaled by 2.
    expectBorders(innerBorders(view("borders")), 6, 2, 2, 0);
    // "L2 x": the bad token is logged, the left side keeps its 2.
    expectBorders(innerBorders(view("bad-border")), 4, 0, 0, 0);
    EXPECT_TRUE(contains(logLines(), "Invalid border syntax: 'L2 x' (2) // ui.root.bad-border"));
    // Side letters alone set nothing.
    expectBorders(innerBorders(view("flags-only")), 0, 0, 0, 0);
    // Outer borders have slots of their own: the inner top and right of this same view are 2, not
    // 8.
    EXPECT_EQ(8.0, view("borders")->getViewArea()->getValue(CViewArea::OuterBorderTop));
    EXPECT_EQ(8.0, view("borders")->getViewArea()->getValue(CViewArea::OuterBorderRight));
}

TEST_F(PlacementTest, BorderTextCases) {
    struct Case {
        char const* text;
        // Rounding comes after scaling: 1.25 becomes 2.5 and then 3, whereas rounding first would
        // give 1 and then 2.
        bool isRounded;
        Borders expected;
    };
    // A token without letters means all four sides, so "*2 *3" adds up to 5 and scales to 10, and
    // a following L1 replaces just the left side with 2. Lower-case letters, a plus sign and
    // negative results are accepted. A missing or malformed number, as in "t-" or "T1-2", leaves 0
    // for that side.
    const Case cases[] = {
        {"4", true, {8, 8, 8, 8}},
        {"T3 B-5", true, {0, 6, 0, -10}},
        {"*2 *3", true, {10, 10, 10, 10}},
        {"*2 *3 L1", true, {2, 10, 10, 10}},
        {"l+1.25 t-", false, {2.5, 0, 0, 0}},
        {"L1.25", true, {3, 0, 0, 0}},
        {"L1.2 T1-2", true, {2, 0, 0, 0}},
        {"", true, {0, 0, 0, 0}},
        {"  R1  ", true, {0, 0, 2, 0}},
    };
    CView* v = view("plain");
    for (auto const& c : cases) {
        // Fresh zeros for every case keep one case's sides from leaking into the next.
        Borders b{};
        v->convertStringToBorders(CString(c.text), b.left, b.top, b.right, b.bottom, c.isRounded, true);
        SCOPED_TRACE(c.text);
        expectBorders(b, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST_F(PlacementTest, ZIndexTargetsAndAutomaticValues) {
    // A child of the root: 1000 + n + 100000 n with n its position among the root's children.
    EXPECT_EQ(1000 + 4 + 400000, view("plain")->getZIndex());
    // Kept as the base for the views below, whose values are checked relative to it; with n = 5 it
    // is 501005.
    const int stack = view("stack")->getZIndex();
    EXPECT_EQ(1000 + 5 + 500000, stack);
    EXPECT_EQ(stack - 1, view("stack.shadow")->getZIndex());
    // The target is missing: logged, and the automatic value loses the offset.
    EXPECT_EQ(70000 + 1000 + 2, view("stack.lost")->getZIndex());
    EXPECT_TRUE(contains(logLines(), "Z-index target not found: ^nothing // ui.root.stack.lost"));
    // The offset is added to the automatic value 71003, giving 200071003. That automatic value
    // does not contain the parent's 501005, unlike the values of children under a dynamic view.
    EXPECT_EQ(200000000 + 70000 + 1000 + 3, view("stack.offset")->getZIndex());
    // Dynamic views stack 1500 above their parent and make their subtree dynamic.
    const int dyn = view("stack.dyn")->getZIndex();
    // With n = 4 this is 501005 + 1500 + 4 = 502509, and the child at n = 1 continues from there
    // to 504010.
    EXPECT_EQ(stack + 1500 + 4, dyn);
    EXPECT_TRUE(view("stack.dyn.dyn-child")->getIsDynamic());
    EXPECT_EQ(dyn + 1500 + 1, view("stack.dyn.dyn-child")->getZIndex());
    // A view can opt out of its parent's dynamic state. It is still stacked on that parent, but
    // with the step 1000 instead of 1500.
    EXPECT_FALSE(view("stack.dyn.forced")->getIsDynamic());
    EXPECT_EQ(dyn + 1000 + 2, view("stack.dyn.forced")->getZIndex());
}

TEST_F(PlacementTest, PlacementErrors) {
    CView* v = view("plain");
    EXPECT_EQ("Invalid placement 'diagonal'.", errorMessage(v->setAttribute("placement", "diagonal", true)));
    EXPECT_EQ(CViewArea::None, v->getPlacement());
    // The match target has to be set before the placement, because it is looked up at the moment
    // "match" is assigned.
    v->setAttribute("placement-match", "^nowhere", true);
    EXPECT_EQ("Invalid match '^nowhere'.", errorMessage(v->setAttribute("placement", "match", true)));
    EXPECT_EQ(CViewArea::None, v->getPlacement());
    EXPECT_EQ("Invalid alignment-h 'middle'.", errorMessage(v->setAttribute("alignment-h", "middle", true)));
    // The two axes have separate keyword sets: "left" is valid text for a placement but not for a
    // vertical alignment.
    EXPECT_EQ("Invalid alignment-v 'left'.", errorMessage(v->setAttribute("alignment-v", "left", true)));
    // Keywords are case-sensitive, unlike the side letters in border texts.
    EXPECT_EQ("Invalid inline-alignment-h 'Left'.",
              errorMessage(v->setAttribute("inline-alignment-h", "Left", true)));
    EXPECT_EQ("Invalid inline-alignment-v ''.",
              errorMessage(v->setAttribute("inline-alignment-v", "", true)));
    // The record reads like a back-trace through the placement layer.
    const std::string lines = errorLines(v->setAttribute("placement", "x", true));
    // Two separate searches leave the text between the source name and the view name open.
    EXPECT_NE(std::string::npos, lines.find("/derize/Sources/UI/CViewBasePlacement( ")) << lines;
    EXPECT_NE(std::string::npos, lines.find(") // ui.root.plain")) << lines;
}

TEST_F(PlacementTest, MatchIgnoresLaterSizes) {
    CView* v = view("plain");
    v->setAttribute("placement-match", "^borders", true);
    ASSERT_EQ("", errorLines(v->setAttribute("placement", "match", true)));
    EXPECT_EQ(CViewArea::Match, v->getPlacement());
    // Taken after the match is in force, so the comparison below shows that the width was accepted
    // without an error and yet left the layout node alone.
    const int mode = v->getViewArea()->getSizeModeX();
    ASSERT_EQ("", errorLines(v->setAttribute("width", "compact", true)));
    EXPECT_EQ(mode, v->getViewArea()->getSizeModeX());
}

TEST_F(PlacementTest, SizeKeywordsAndNumbers) {
    // "full-compact" on an inline view turns its placement into "left" for a height.
    CView* inl = view("inline");
    // The attribute text itself is rewritten, not just the layout node, so a later reader of
    // "placement" sees "left" too.
    EXPECT_EQ("left", attr(inl, "placement"));
    EXPECT_EQ(CViewArea::Left, inl->getPlacement());
    EXPECT_EQ(CViewArea::SizeModeFullCompact, inl->getViewArea()->getSizeModeY());
    EXPECT_EQ(60.0, inl->getViewArea()->getValue(CViewArea::SizeX));

    CView* v = view("sized");
    EXPECT_EQ(160.0, v->getViewArea()->getValue(CViewArea::MaxSizeX));
    struct Case {
        char const* text;
        int mode;
    };
    // "full" and "25%" share the percent mode. The case "12" has to stay last, since the check
    // after the loop reads the size it leaves behind.
    for (auto const& c :
         {Case{"full", CViewArea::SizeModePercent}, Case{"balanced", CViewArea::SizeModeBalanced},
          Case{"compact", CViewArea::SizeModeCompact}, Case{"25%", CViewArea::SizeModePercent},
          Case{"12", CViewArea::SizeModeManual}}) {
        ASSERT_EQ("", errorLines(v->setAttribute("width", c.text, true)));
        EXPECT_EQ(c.mode, v->getViewArea()->getSizeModeX()) << c.text;
    }
    // The last case, 12, times the scale of 2.
    EXPECT_EQ(24.0, v->getViewArea()->getValue(CViewArea::SizeX));
    // "full-compact" on a docked view changes only the size mode.
    ASSERT_EQ("", errorLines(v->setAttribute("width", "full-compact", true)));
    EXPECT_EQ(CViewArea::Top, v->getPlacement());
    EXPECT_EQ(CViewArea::SizeModeFullCompact, v->getViewArea()->getSizeModeX());
    // A compact width of "auto" keeps the value; a number is scaled.
    ASSERT_EQ("", errorLines(v->setAttribute("compact-width", "7", true)));
    // "auto" must not overwrite the 7 set before, which is stored as 14.
    ASSERT_EQ("", errorLines(v->setAttribute("compact-width", "auto", true)));
    EXPECT_EQ(14.0, v->getViewArea()->getValue(CViewArea::CompactSizeX));
}

// The result is a fraction, so 50% gives 0.5. It is not limited to 1, and text without a number
// counts as 0.
TEST_F(PlacementTest, PercentTexts) {
    CView* v = view("plain");
    EXPECT_DOUBLE_EQ(0.5, v->convertStringToPercents(CString("50%")));
    EXPECT_DOUBLE_EQ(0.0, v->convertStringToPercents(CString("%")));
    EXPECT_DOUBLE_EQ(1.5, v->convertStringToPercents(CString("150%")));
    EXPECT_DOUBLE_EQ(0.0, v->convertStringToPercents(CString("abc%")));
}

// The level is taken over when the child is created: a parent at 2 gives a child at 3. A parent at
// -1 passes -1 on unchanged; adding one there would make it 0.
TEST_F(PlacementTest, UnclipLevelFollowsTheParent) {
    CView* parent = view("plain");
    parent->getViewArea()->setUnclipLevel(2);
    CView* child = nullptr;
    ASSERT_EQ("", errorLines(parent->createChild(child, names::TagView, "child", false, nullptr, nullptr)));
    EXPECT_EQ(3, child->getViewArea()->getUnclipLevel());
    parent->getViewArea()->setUnclipLevel(-1);
    ASSERT_EQ("", errorLines(parent->createChild(child, names::TagView, "child2", false, nullptr, nullptr)));
    EXPECT_EQ(-1, child->getViewArea()->getUnclipLevel());
}

TEST_F(PlacementTest, InitFailures) {
    // A view under an object that is no view.
    CObject* holder = nullptr;
    ASSERT_EQ(0, root->createChild(holder, names::TagObject, "holder", false, nullptr, nullptr));
    CView* orphan = nullptr;
    // The holder itself is created without trouble; it is the view below it that fails, because a
    // view that is not a root needs a view as parent.
    EXPECT_EQ("Unable to locate parent view.",
              errorMessage(holder->createChild(orphan, names::TagView, "orphan", false, nullptr, nullptr)));

    // A tree without window shared data.
    CObjectKeeper<CObject*> other(new CObject);
    other->initRoot(nullptr);
    CAttributeMap attrs;
    // The parent here is no view either. Marking the new view as a root gets it past that check
    // and on to the search for the shared data.
    attrs[CString(names::AttrIsRootView)].assignBool(true);
    CView* lonely = nullptr;
    // A result of 0 from rfind with start 0 means that the message begins with this text; whatever
    // follows is left open.
    EXPECT_EQ(0u, errorMessage(other->createChild(lonely, names::TagView, "lonely", false, &attrs, nullptr))
                      .rfind("Unable to find object 'ui.window-shared-data'", 0));
}

// --- Opacity, disabled state, hiding and redraw ---

using OpacityTest = ViewTreeTest;

TEST_F(OpacityTest, CumulativeOpacities) {
    CView* faded = view("faded");
    CView* inner = view("faded.inner");
    CView* leaf = view("faded.inner.leaf");
    EXPECT_DOUBLE_EQ(0.5, faded->getOpacity());
    // The product runs along the parent chain: 0.5 for "faded" times 0.5 for "inner".
    EXPECT_DOUBLE_EQ(0.25, inner->getCumulativeOpacity());
    EXPECT_DOUBLE_EQ(0.25, leaf->getCumulativeOpacity());
    EXPECT_DOUBLE_EQ(0.25, leaf->getCumulativeDrawOpacity());

    ASSERT_EQ("", errorLines(faded->setAttribute("opacity", "1", true)));
    EXPECT_DOUBLE_EQ(0.5, leaf->getCumulativeOpacity());
    // The draw opacity has a product of its own, so it stays at 0.25 while the other one rises
    // from 0.25 to 0.5.
    EXPECT_DOUBLE_EQ(0.25, leaf->getCumulativeDrawOpacity());

    // A zero in the chain keeps the subtree at zero whatever lies above it.
    inner->setOpacity(0.0);
    faded->setOpacity(0.3);
    EXPECT_DOUBLE_EQ(0.0, leaf->getCumulativeOpacity());
}

TEST_F(OpacityTest, OpacityTexts) {
    struct Case {
        char const* attribute;
        char const* text;
        double expected;
    };
    // Both values are clamped to 0 to 1, but unreadable text falls back differently: to 0 for
    // "opacity" and to 1 for "draw-opacity". None of these texts is reported as an error.
    const Case cases[] = {
        {"opacity", "abc", 0.0},      {"opacity", "150%", 1.0},    {"opacity", "-20%", 0.0},
        {"opacity", "0.4", 0.4},      {"opacity", "2", 1.0},       {"draw-opacity", "abc", 1.0},
        {"draw-opacity", "0.3", 0.3}, {"draw-opacity", "-1", 0.0},
    };
    CView* v = view("plain");
    for (auto const& c : cases) {
        ASSERT_EQ("", errorLines(v->setAttribute(c.attribute, c.text, true)));
        const double value = std::string(c.attribute) == "opacity" ? v->getOpacity() : v->getDrawOpacity();
        EXPECT_DOUBLE_EQ(c.expected, value) << c.attribute << " " << c.text;
    }
}

TEST_F(OpacityTest, RedrawList) {
    renderPass();
    CView* faded = view("faded");
    // No change within DBL_EPSILON: nothing to redraw.
    faded->setOpacity(0.5 + 1e-17);
    EXPECT_TRUE(renderPass().empty());

    faded->setOpacity(0.8);
    // A second request for the same view must not list it twice.
    faded->redrawAll();
    EXPECT_TRUE(faded->getIsRedrawAllPending());
    EXPECT_EQ((Lines{"faded"}), renderPass());
    EXPECT_FALSE(faded->getIsRedrawAllPending());

    // Areas are stored in window coordinates; degenerate ones are ignored.
    ASSERT_EQ("", errorLines(view("")->updateDelayedOperations()));
    // Drops whatever the layout update queued, so that the checks on "hideable" start from an
    // empty list.
    renderPass();
    CView* v = view("hideable");
    // A width of 0 makes the rectangle degenerate.
    v->redrawArea(CRectangle(1, 2, 0, 5));
    EXPECT_TRUE(renderPass().empty());
    v->redrawArea(CRectangle(1, 2, 3, 4));
    ASSERT_EQ(1, v->getRedrawRects().getCount());
    // The draw origin shifts the position; width and height stay 3 and 4.
    EXPECT_EQ(CRectangle(1 + v->getDrawOriginX(), 2 + v->getDrawOriginY(), 3, 4), v->getRedrawRects()[0]);
    // Once a full redraw is pending and a rectangle queued, no more rectangles.
    v->redrawAll();
    // Not added, because the full redraw covers it; the count stays at the one rectangle queued
    // before.
    v->redrawArea(CRectangle(5, 5, 5, 5));
    EXPECT_EQ(1, v->getRedrawRects().getCount());
    EXPECT_EQ((Lines{"hideable"}), renderPass());
    EXPECT_EQ(0, v->getRedrawRects().getCount());
}

TEST_F(OpacityTest, DisablingRunsMouseExitOnceAndRedrawsTheSubtree) {
    renderPass();
    CView* panel = view("panel");
    // Puts the panel into the hover state, so that disabling it has something to undo.
    ASSERT_EQ("", errorLines(panel->runEvent("mouse-enter")));
    ASSERT_TRUE(panel->isStateActive(CString("hover")));
    ASSERT_EQ("", errorLines(panel->setAttribute("is-disabled", "true", true)));
    // The value flips with each run of the exit handler: 1 after disabling, 0 after enabling.
    // Staying at 1 after the repeated call below therefore shows that the handler did not run
    // again.
    EXPECT_EQ("1", attr(panel, "exited"));
    EXPECT_FALSE(panel->isStateActive(CString("hover")));
    EXPECT_TRUE(view("panel.child")->getIsDisabled());
    // The child is disabled through its parent, and its own flag stays false. That is why enabling
    // the panel is enough to bring it back.
    EXPECT_FALSE(view("panel.child")->getIsOwnDisabled());
    // Kept in a variable because the pass empties the list, so a second call could not find the
    // other name. Views are listed by their short names.
    const Lines listed = renderPass();
    EXPECT_TRUE(contains(listed, "panel"));
    EXPECT_TRUE(contains(listed, "child"));

    ASSERT_EQ("", errorLines(panel->setIsDisabled(true)));
    EXPECT_EQ("1", attr(panel, "exited"));
    // Enabling runs it again.
    ASSERT_EQ("", errorLines(panel->setIsDisabled(false)));
    EXPECT_EQ("0", attr(panel, "exited"));
    EXPECT_FALSE(view("panel.child")->getIsDisabled());
}

// Whether every sector under a window rectangle waits to be drawn.
bool isAreaPending(CSectorMap* map, CRectangle const& area) {
    int x0, x1, y0, y1;
    map->convertAreaToSectorRange(area, x0, x1, y0, y1);
    // The range includes both ends.
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (map->getPendingSectors().find(CPointInt(x, y)) < 0) return false;
    // An empty range skips the loops, and must not count as pending.
    return x1 >= x0 && y1 >= y0;
}

TEST_F(OpacityTest, HidingAndShowing) {
    CView* rootView = view("");
    ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    CSectorMap* map = rootView->getSectorMap();
    ASSERT_EQ("", errorLines(map->resize(rootView, 800, 600)));
    // Forgets the sectors queued up to here, so that those found later come from hiding the view.
    map->getPendingSectors().clear();

    // A static view drops its cached images and its layout is applied at once.
    CView* v = view("hideable");
    // Copied before hiding, because the view's own area is degenerate afterwards.
    const CRectangle area = v->getViewArea()->getTotalArea();
    ASSERT_FALSE(area.isDegenerate());
    int x0, x1, y0, y1;
    map->convertAreaToSectorRange(area, x0, x1, y0, y1);
    ASSERT_EQ("", errorLines(v->setAttribute("is-hidden", "true", true)));
    EXPECT_FALSE(v->getViewArea()->getIsVisible());
    // The dropped images come first; the area report then moves the view out of
    // the same sectors, and the views below it move up.
    EXPECT_TRUE(isAreaPending(map, area));
    // Order matters here: the first queued sector is the top left one of the old area.
    EXPECT_EQ(CPointInt(x0, y0), map->getPendingSectors()[0]);
    EXPECT_TRUE(v->getViewArea()->getTotalArea().isDegenerate());
    ASSERT_EQ("", errorLines(v->setAttribute("is-visible", "true", true)));
    EXPECT_TRUE(v->getViewArea()->getIsVisible());
    // Both attributes describe one state, so setting "is-visible" also writes "is-hidden".
    EXPECT_EQ("0", attr(v, "is-hidden"));
    // Text that is no boolean hides.
    ASSERT_EQ("", errorLines(v->setAttribute("is-visible", "maybe", true)));
    EXPECT_FALSE(v->getViewArea()->getIsVisible());

    // A dynamic view has no cached images; only the area report redraws where it was.
    map->getPendingSectors().clear();
    const CRectangle movingArea = view("moving")->getViewArea()->getTotalArea();
    ASSERT_FALSE(movingArea.isDegenerate());
    ASSERT_EQ("", errorLines(view("moving")->setAttribute("is-hidden", "true", true)));
    EXPECT_TRUE(isAreaPending(map, movingArea));

    // A weak hide waits for the next layout pass.
    CView* weak = view("weak");
    const CRectangle weakArea = weak->getViewArea()->getTotalArea();
    ASSERT_EQ("", errorLines(weak->setAttribute("is-hidden", "true", true)));
    EXPECT_FALSE(weak->getViewArea()->getIsVisible());
    // The visible flag drops at once, while the old area stays until updateDelayedOperations()
    // runs the layout.
    EXPECT_EQ(weakArea, weak->getViewArea()->getTotalArea());
    ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    EXPECT_TRUE(weak->getViewArea()->getTotalArea().isDegenerate());
}

} // namespace
} // namespace zek::test::view_base_placement_test
