// The vertical scroll bar of a scrollable view 100 x 200 pixels: the window is set
// through the view's attributes, the pointer and the clock by hand, and the scroll
// timer ticked by hand.
#include "CScrollerBar.h"

#include <gtest/gtest.h>

#include "CViewArea.h"
#include "GestureTestSupport.h"

namespace zek::test::scroller_bar_test {
namespace {

// Each test gets its own view, container, bar and scroll timer from SetUp. Offsets, ratios and
// thumb sizes are fractions of the whole, so on the 200-pixel bar a distance of 10 pixels is 0.05.
class ScrollerBarTest : public GestureTest {
protected:
    void SetUp() override {
        GestureTest::SetUp();
        // The registry is given the address of the handler table, so the table is static and
        // outlives the test that fills it. Registration has to come before the container is made,
        // because its ".bar" child is expected to be a CScrollerBar.
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static CObjectHandlers table;
            CScrollerBar::registerHandlers(table);
            ASSERT_EQ(0, CObject::registerCreator(names::TagScrollerBar, &CScrollerBar::create, &table));
        }
        ASSERT_EQ("", errorLines(ui->loadXMLData(CString("GestureTest.xml"), false)));
        list = makeWith<CView>(rootView, "list", names::TagView,
                               {{"placement", "overlay"}, {"width", "100"}, {"height", "200"}, {"is-scrollable", "true"}});
        container = makeWith<CView>(list, "scroller-v", "test:scroller-v", {});
        bar = dynamic_cast<CScrollerBar*>(container->findObject(CString(".bar")));
        ASSERT_NE(bar, nullptr);
        timer = dynamic_cast<CUpdateTimer*>(bar->findObject(CString(".scroll-timer")));
        ASSERT_NE(timer, nullptr);
        layout();
    }

    void layout() { ASSERT_EQ("", errorLines(rootView->getViewArea()->updateDelayedOperations())); }
    // The content scrolls to this window, as a layout change of the view would.
    void window(double offset, double ratio) {
        ASSERT_EQ("", errorLines(list->setAttribute(CString(names::AttrRatioY), ratio, true)));
        ASSERT_EQ("", errorLines(list->setAttribute(CString(names::AttrOffsetY), offset, true)));
        layout();
        // The layout pass comes first, so the scrollers are redrawn from the new window and not
        // from the previous one.
        ASSERT_EQ("", errorLines(list->redrawScrollers()));
    }
    double viewOffset() { return list->getViewArea()->getValue(CViewArea::VirtualOffsetY); }
    double viewRatio() { return list->getViewArea()->getValue(CViewArea::VirtualRatioY); }

    std::string mouse(char const* event, double y, AttrList extra = {}) {
        // The pointer and the event arguments use different origins, 500 pixels apart vertically.
        // Both shift by the same y, so a drag covers the same distance in either.
        pointerAt(10, 500 + y);
        CAttributeMap args;
        args[CString(names::ArgX)] = 5.0;
        args[CString(names::ArgY)] = y;
        // Extra arguments go in last, so one with the same name replaces the default x or y.
        for (auto const& a : extra)
            args[CString(a.first)] = a.second;
        return errorLines(bar->runEvent(CString(event), args));
    }
    // The clock moves on to t seconds after the start, and the scroll timer ticks.
    void tickAt(double t) {
        // The time is absolute, not a step from the previous tick: tickAt(0.21) puts the clock
        // 210,000,000 ns after start. A test must therefore copy FakeNow into start before its
        // first tick.
        FakeNow = start + std::uint64_t(t * 1e9);
        ASSERT_EQ("", errorLines(timer->tick()));
    }

    CView* list = nullptr;
    CView* container = nullptr;
    CScrollerBar* bar = nullptr;
    CUpdateTimer* timer = nullptr;
    std::uint64_t start = 0;
};

TEST_F(ScrollerBarTest, AShortWindowHasAFortyPixelThumbThatKeepsTheWindowInside) {
    window(0.0, 0.05);
    EXPECT_NEAR(bar->getRatio(), 0.05, 1e-6);
    // In proportion, the thumb would be 0.05 x 200 = 10 pixels long; the minimum of 40 pixels
    // makes it 40 / 200 = 0.2.
    EXPECT_NEAR(bar->getThumbLength(), 0.2, 1e-12);
    EXPECT_NEAR(bar->getHitArea(CScrollerBar::AreaThumb).height, 40.0, 1e-9);
    EXPECT_TRUE(container->isStateActive(CString(names::StateShown)));
    ASSERT_EQ("", mouse(names::EventMousePress, 20));
    ASSERT_EQ("", mouse(names::EventMouseMove, 30));
    // Ten pixels move the window by 0.05 and the thumb by half that.
    EXPECT_NEAR(bar->getOffset(), 0.05, 1e-6);
    EXPECT_NEAR(viewOffset(), 0.05, 1e-6);
    EXPECT_NEAR(bar->getThumbPosition(), 0.025, 1e-6);
    // The longer thumb must still cover the window it stands for: 0.025 to 0.225 encloses 0.05 to
    // 0.10.
    EXPECT_LE(bar->getThumbPosition(), bar->getOffset());
    EXPECT_GE(bar->getThumbPosition() + bar->getThumbLength(), bar->getOffset() + bar->getRatio());
    ASSERT_EQ("", mouse(names::EventMouseRelease, 30));
    EXPECT_EQ(bar->getDragArea(), CScrollerBar::AreaNone);
}

TEST_F(ScrollerBarTest, APressOnTheTrackPagesAtOnceThenAfterTheHoldTimeUntilThePointer) {
    window(0.0, 0.05);
    start = FakeNow;
    // The thumb covers 0..40 pixels; the press at 150 pages towards 0.75.
    ASSERT_EQ("", mouse(names::EventMousePress, 150));
    EXPECT_TRUE(bar->getIsAutoScrolling());
    // A page is nine tenths of the window, here 0.045, so a tenth of the old window stays in view.
    const double page = 0.9 * 0.05;
    struct Step {
        double t;
        int pages;
    };
    // The press itself makes the first page, and the tick at 0 adds none. The second comes between
    // 0.19 and 0.201 s, and later ones follow at a shorter interval: 0.3 is too early for the
    // third, 0.327 is not.
    for (Step s : {Step{0.0, 1}, Step{0.19, 1}, Step{0.201, 2}, Step{0.3, 2}, Step{0.327, 3}, Step{0.46, 4}}) {
        SCOPED_TRACE(s.t);
        tickAt(s.t);
        EXPECT_NEAR(bar->getOffset(), s.pages * page, 1e-6);
    }
    // Paging stops once the window holds the pointer's place.
    for (double t = 0.6; t < 5.0; t += 0.13)
        tickAt(t);
    // The press at 150 pixels is at 150 / 200 = 0.75. Fifteen pages reach only 0.675 to 0.725,
    // while sixteen give 0.72 to 0.77, which holds it.
    EXPECT_LE(bar->getOffset(), 0.75);
    EXPECT_GE(bar->getOffset() + bar->getRatio(), 0.75);
    ASSERT_EQ("", mouse(names::EventMouseRelease, 150));
    EXPECT_FALSE(bar->getIsAutoScrolling());
}

TEST_F(ScrollerBarTest, ArrowButtonsScrollContinuouslyUntilStopped) {
    window(0.5, 0.1);
    start = FakeNow;
    CAttributeMap args;
    args[CString(names::ArgDelta)] = 0.0; // towards the start
    ASSERT_EQ("", errorLines(bar->runEvent(CString(names::EventScrollStart), args)));
    // The start event scrolls at once, by a tenth of the window, before the timer has ticked.
    EXPECT_NEAR(bar->getOffset(), 0.5 - 0.1 * 0.1, 1e-6);
    // Although 0.21 s have passed, this one tick moves the window by 25 ms worth of scrolling,
    // 0.01, and not by the whole elapsed time.
    tickAt(0.21);
    // 4 windows a second at 25 ms a tick.
    EXPECT_NEAR(bar->getOffset(), 0.49 - 0.1 * 0.025 * 4, 1e-6);
    ASSERT_EQ("", errorLines(bar->runEvent(CString(names::EventScrollStop))));
    // After the stop event a further tick must leave the offset at 0.48.
    tickAt(0.5);
    EXPECT_NEAR(bar->getOffset(), 0.48, 1e-6);
}

TEST_F(ScrollerBarTest, DoubleClicksSwitchBetweenTheWholeContentAndTheStoredWindow) {
    window(0.3, 0.2);
    // The first double-click has to remember 0.3 and 0.2 before it shows everything, as the second
    // has nothing else to restore them from.
    ASSERT_EQ("", mouse(names::EventMousePress, 100, {{names::ArgIsDoubleClick, "1"}}));
    layout();
    EXPECT_NEAR(viewOffset(), 0.0, 1e-6);
    EXPECT_NEAR(viewRatio(), 1.0, 1e-6);
    EXPECT_NEAR(bar->getRatio(), 1.0, 1e-6);
    ASSERT_EQ("", mouse(names::EventMousePress, 100, {{names::ArgIsDoubleClick, "1"}}));
    layout();
    EXPECT_NEAR(viewOffset(), 0.3, 1e-6);
    EXPECT_NEAR(viewRatio(), 0.2, 1e-6);
    EXPECT_NEAR(bar->getOffset(), 0.3, 1e-6);
    EXPECT_NEAR(bar->getRatio(), 0.2, 1e-6);
}

TEST_F(ScrollerBarTest, ContentThatFitsHidesTheContainerAndDoesNotScroll) {
    window(0.0, 0.5);
    EXPECT_TRUE(container->isStateActive(CString(names::StateShown)));
    window(0.0, 1.0);
    EXPECT_FALSE(container->isStateActive(CString(names::StateShown)));
    EXPECT_EQ(bar->getThumbLength(), 1.0);
    // A delta of -1 scrolls towards the end, but a window of ratio 1.0 leaves no room, so the
    // offset stays 0.
    ASSERT_EQ("", mouse(names::EventMouseWheel, 100, {{names::ArgDelta, "-1"}}));
    EXPECT_EQ(bar->getOffset(), 0.0);
    window(0.2, 0.5);
    ASSERT_EQ("", mouse(names::EventMouseWheel, 100, {{names::ArgDelta, "1"}}));
    // One wheel step is 0.1 of the content, towards the start for a positive delta: 0.2 - 0.1.
    EXPECT_NEAR(bar->getOffset(), 0.1, 1e-6);
}

TEST_F(ScrollerBarTest, ABarBoundToTheOffsetParameterAloneAppliesOnlyTheOffset) {
    window(0.0, 0.25);
    // The bar gets a parameter for its offset and none for its ratio, so the view must keep the
    // 0.25 set above.
    auto* offset = makeWith<CUIParam>(bar, "ui-param-offset", names::TagUIParam,
                                      {{"is-simple-attr", "true"}, {"shared-attribute-value", "0"}});
    ASSERT_EQ("", errorLines(offset->setAttribute(CString(names::AttrSharedAttributeValue), CString("0.4"), true)));
    layout();
    EXPECT_NEAR(viewOffset(), 0.4, 1e-6);
    EXPECT_NEAR(viewRatio(), 0.25, 1e-6);
    EXPECT_NEAR(bar->getOffset(), 0.4, 1e-6);
    // Scrolling writes the bound parameter.
    ASSERT_EQ("", mouse(names::EventMouseWheel, 100, {{names::ArgDelta, "1"}}));
    // The wheel step is again 0.1 with a window half as long, so it does not depend on the ratio:
    // 0.4 - 0.1 = 0.3.
    EXPECT_NEAR(double(offset->getAutomationValue(0, -1)), 0.3, 1e-6);
}

} // namespace
} // namespace zek::test::scroller_bar_test
