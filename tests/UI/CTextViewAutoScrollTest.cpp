#include "CTextViewAutoScroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "CErrorCode.h"
#include "TextNames.h"
#include "UI/ViewTestSupport.h"

namespace zek::test {
void enterTextViewFonts();
} // namespace zek::test

namespace zek::test::text_view_auto_scroll_test {

namespace {

class AutoScrollTest : public ViewTreeTest {
protected:
    char const* fixture() const override { return "AutoScrollTest.xml"; }
    void SetUp() override {
        enterTextViewFonts();
        ensureViewRegistry();
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static CObjectHandlers handlers;
            CTextViewAutoScroll::registerHandlers(handlers);
            ASSERT_EQ(0, CObject::registerCreator(
                             "test:autoscroll", +[]() -> CObject* { return new CTextViewAutoScroll; }, &handlers));
        }
        ViewTreeTest::SetUp();
        ASSERT_EQ("", errorLines(view("")->updateDelayedOperations()));
    }

    CTextViewAutoScroll* label(char const* name = "long") { return view<CTextViewAutoScroll>(name); }
    CView* arrow(char const* side, char const* name = "long") {
        return dynamic_cast<CView*>(label(name)->findObject(CString((std::string(".auto-scroll-arrow-") + side).c_str())));
    }
    // "<left><right>" with "L"/"R" for a shown arrow, "-" for a hidden one.
    std::string arrows(char const* name = "long") {
        std::string s;
        s += arrow("left", name)->isStateActive(CString(names::StateShow)) ? "L" : "-";
        s += arrow("right", name)->isStateActive(CString(names::StateShow)) ? "R" : "-";
        return s;
    }
    long moveTo(CTextViewAutoScroll* v, double x) {
        CAttributeMap args;
        args[CString(names::ArgX)] = x;
        args[CString(names::ArgY)] = 10.0;
        return v->onMouseMove(args);
    }
    void tick(CTextViewAutoScroll* v, int count) {
        for (int i = 0; i < count && v->getAutoScrollTimer(); ++i)
            ASSERT_EQ("", errorLines(v->getAutoScrollTimer()->sendEvent(CString(names::EventTick), false)));
    }
};

TEST_F(AutoScrollTest, ThePointerPositionChoosesTheOffsetAndTheArrowsOfTheHiddenSides) {
    struct Case {
        double x; // of 100
        double offset;
        char const* arrows;
        double clipX, clipWidth;
    } const cases[] = {
        {0.0, 0.0, "-R", 0, 88},
        {18.75, 0.0, "-R", 0, 88},     // up to 0.1875 the text stays at its start
        {25.0, -6.0, "-R", 0, 88},     // the start is cut, but the left arrow waits for 0.3
        {50.0, -30.0, "LR", 11, 77},   // 1.6 x 0.5 - 0.3 of the 60 hidden pixels
        {75.0, -54.0, "L-", 11, 89},   // the end is cut, but the right arrow went at 0.7
        {81.25, -60.0, "L-", 11, 89},  // from 0.8125 on the end shows
        {100.0, -60.0, "L-", 11, 89},
    };
    CTextViewAutoScroll* v = label();
    EXPECT_DOUBLE_EQ(60.0, v->getOverflow());
    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    ASSERT_NE(nullptr, v->getAutoScrollTimer());
    for (Case const& c : cases) {
        ASSERT_EQ("", errorLines(moveTo(v, c.x)));
        tick(v, 300);
        EXPECT_NEAR(c.offset, v->getTextOffsetX(), 1e-6) << c.x;
        EXPECT_EQ(c.arrows, arrows()) << c.x;
        // The text draws beside the shown arrows only.
        CViewClipRegion const* region = v->getClipRegion(v->getViewClipRegion());
        EXPECT_LT(1, v->getViewClipRegion()); // not the main region
        EXPECT_EQ(c.clipX, region->requestedRect.x) << c.x;
        EXPECT_EQ(c.clipWidth, region->requestedRect.width) << c.x;
    }
}

// The left arrow shows while the smoothed position is above 0.3, the right one while it is below
// 0.7, each only for a text more than a pixel wider than the view; a text a pixel wider scrolls
// by that pixel all the same. The view's width sets the overflow of the 160-pixel text.
TEST_F(AutoScrollTest, TheArrowsFollowThePositionForAnOverflowAboveAPixel) {
    struct Case {
        double width;
        double position; // where the pointer rests, of the width
        char const* arrows;
    } const cases[] = {
        {100.0, 0.0, "-R"},  {100.0, 0.29, "-R"}, {100.0, 0.31, "LR"}, {100.0, 0.69, "LR"},
        {100.0, 0.71, "L-"}, {100.0, 1.0, "L-"},  {158.0, 0.0, "-R"},  {158.0, 0.5, "LR"},
        {158.0, 1.0, "L-"},  {159.0, 0.0, "--"},  {159.0, 0.5, "--"},  {159.0, 1.0, "--"},
        {160.0, 1.0, "--"},
    };
    CTextViewAutoScroll* v = label();
    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, at " + std::to_string(c.position));
        ASSERT_EQ("", errorLines(v->setAttribute(CString("width"), c.width, true)));
        ASSERT_EQ("", errorLines(view("")->updateDelayedOperations()));
        ASSERT_DOUBLE_EQ(c.width, v->getViewArea()->getTotalArea().width);
        const double overflow = std::max(0.0, 160.0 - c.width);
        ASSERT_DOUBLE_EQ(overflow, v->getOverflow());
        ASSERT_EQ("", errorLines(moveTo(v, c.position * c.width)));
        tick(v, 300);
        EXPECT_NEAR(c.position, v->getScrollPosition(), 1e-9);
        EXPECT_EQ(c.arrows, arrows());
        EXPECT_NEAR(-std::clamp(1.6 * c.position - 0.3, 0.0, 1.0) * overflow, v->getTextOffsetX(), 1e-9);
    }
}

TEST_F(AutoScrollTest, AFittingTextNeverMovesAndShowsNoArrow) {
    CTextViewAutoScroll* v = label("short");
    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    EXPECT_NE(nullptr, v->getAutoScrollTimer());
    ASSERT_EQ("", errorLines(moveTo(v, 100.0)));
    tick(v, 100);
    EXPECT_EQ(0.0, v->getTextOffsetX());
    EXPECT_EQ("--", arrows("short"));

    // Text that grows past the view scrolls at once; shrinking again resets at once.
    ASSERT_EQ("", errorLines(v->setAttribute(CString(names::AttrTitle), CString("0123456789ABCDEF"), true)));
    EXPECT_DOUBLE_EQ(60.0, v->getOverflow());
    EXPECT_LT(v->getTextOffsetX(), -50.0);
    EXPECT_EQ("L-", arrows("short"));
    ASSERT_EQ("", errorLines(v->setAttribute(CString(names::AttrTitle), CString("0123"), true)));
    EXPECT_EQ(0.0, v->getOverflow());
    EXPECT_EQ(0.0, v->getTextOffsetX());
    EXPECT_EQ(0.0, v->getScrollPosition());
    EXPECT_EQ("--", arrows("short"));
    // The room kept for the arrow that went goes back to the text: the view's area did not change.
    CViewClipRegion const* region = v->getClipRegion(v->getViewClipRegion());
    ASSERT_NE(nullptr, region);
    EXPECT_EQ(0, region->requestedRect.x);
    EXPECT_EQ(100, region->requestedRect.width);
}

TEST_F(AutoScrollTest, AfterTheExitTheTextGlidesBackAndTheTimerGoesOnceSettled) {
    CTextViewAutoScroll* v = label();
    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    ASSERT_EQ("", errorLines(moveTo(v, 100.0)));
    tick(v, 300);
    ASSERT_EQ("", errorLines(v->onMouseExit()));
    int ticks = 0;
    while (v->getAutoScrollTimer() && ticks < 1000) {
        tick(v, 1);
        ++ticks;
    }
    EXPECT_EQ(66, ticks); // 1.65 s at 40 frames per second
    EXPECT_EQ(0.0, v->getTextOffsetX());
    EXPECT_EQ("-R", arrows());
    EXPECT_NE(nullptr, v->findObject(CString(".") + names::NameAutoScrollTimer));
    loop->pump(); // released on the next turn: it was running its own tick
    EXPECT_EQ(nullptr, v->findObject(CString(".") + names::NameAutoScrollTimer));
}

// A step that moves the text by a tenth of a pixel or less is not drawn, the step onto the start
// included; a larger one, or a shown or hidden arrow, redraws the view. The pointer rests just
// left of 0.1875, so that the glide back ends in ever smaller steps.
TEST_F(AutoScrollTest, StepsOfATenthOfAPixelOrLessAreNotDrawnUpToTheStart) {
    CTextViewAutoScroll* v = label();
    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    ASSERT_EQ("", errorLines(moveTo(v, 100.0)));
    tick(v, 300);
    renderPass();
    ASSERT_EQ("", errorLines(moveTo(v, 18.7)));
    int small = 0, ticks = 0;
    bool landingDrawn = true;
    while (v->getTextOffsetX() != 0.0 && ticks++ < 1000) {
        const double before = v->getTextOffsetX();
        const std::string arrowsBefore = arrows();
        tick(v, 1);
        const double step = std::fabs(v->getTextOffsetX() - before);
        const bool arrowChanged = arrows() != arrowsBefore;
        bool drawn = false;
        for (std::string const& name : renderPass()) drawn |= name == "long";
        EXPECT_EQ(step > 0.1 || arrowChanged, drawn) << "a step of " << step << " at tick " << ticks;
        small += step <= 0.1 ? 1 : 0;
        if (v->getTextOffsetX() == 0.0) landingDrawn = drawn;
    }
    ASSERT_EQ(0.0, v->getTextOffsetX());
    EXPECT_GT(small, 0);
    EXPECT_FALSE(landingDrawn) << "the step onto the start was drawn";
}

// Entering again while the text glides back keeps the stop the exit asked for: the timer stays
// while the pointer holds the text away from its start, and goes once it rests at the left edge;
// from then on the pointer moves the text no more until it leaves and enters again.
TEST_F(AutoScrollTest, EnteringAgainKeepsThePendingStop) {
    CTextViewAutoScroll* v = label();
    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    ASSERT_EQ("", errorLines(moveTo(v, 100.0)));
    tick(v, 50);
    ASSERT_EQ("", errorLines(v->onMouseExit()));
    tick(v, 5);
    CObject* timer = v->getAutoScrollTimer();
    ASSERT_NE(nullptr, timer);

    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    EXPECT_EQ(timer, v->getAutoScrollTimer());
    ASSERT_EQ("", errorLines(moveTo(v, 100.0)));
    tick(v, 300);
    EXPECT_EQ(timer, v->getAutoScrollTimer()) << "the timer went with the text away from its start";
    EXPECT_NEAR(-60.0, v->getTextOffsetX(), 1e-6);
    ASSERT_EQ("", errorLines(moveTo(v, 0.0)));
    tick(v, 300);
    EXPECT_EQ(nullptr, v->getAutoScrollTimer()) << "the stop was forgotten";
    EXPECT_EQ(0.0, v->getTextOffsetX());
    ASSERT_EQ("", errorLines(moveTo(v, 100.0)));
    tick(v, 300);
    EXPECT_EQ(0.0, v->getTextOffsetX());

    // A new entry starts the scrolling again.
    ASSERT_EQ("", errorLines(v->onMouseExit()));
    ASSERT_EQ("", errorLines(v->onMouseEnter()));
    ASSERT_NE(nullptr, v->getAutoScrollTimer());
    ASSERT_EQ("", errorLines(moveTo(v, 100.0)));
    tick(v, 300);
    EXPECT_NEAR(-60.0, v->getTextOffsetX(), 1e-6);
}

TEST_F(AutoScrollTest, WithoutItsArrowsTheViewFailsToInitialise) {
    CAttributeMap attrs;
    attrs[CString(names::AttrFontName)].assignOptimal(CString("ui.font"));
    attrs[CString(names::AttrTimerTag)].assignOptimal(CString("test:timer"));
    CObject* created = nullptr;
    const std::string text =
        errorLines(view("")->createChild(created, CString("test:autoscroll"), CString("bare"), false, &attrs, nullptr));
    EXPECT_NE(std::string::npos, text.find("Unable to find object '.auto-scroll-arrow-left'")) << text;
}

} // namespace
} // namespace zek::test::text_view_auto_scroll_test
