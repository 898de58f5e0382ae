// The view object on the compiled fixture: colour tables and colour slots,
// palettes, image and brush resources, the gradient animation, clip regions of a
// view, area reports and the two ready events.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "ViewTestSupport.h"

namespace zek::test::view_test {
namespace {

class ViewTest : public ViewTreeTest {
protected:
    CColor const* named(char const* name) {
        auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject("ui.palette"));
        return palette->findColor(CString(name), 0.0);
    }
    CColor const* fallback() {
        return dynamic_cast<CDynamicPalette*>(root->findObject("ui.palette"))->getDefaultColor();
    }
};

TEST_F(ViewTest, ColourNamesTakeBaseEntryAndState) {
    CView* paint = view("paint");
    CViewColors* colors = paint->getViewColors();
    ASSERT_NE(nullptr, colors);
    EXPECT_EQ(named("Button"), colors->getColor(0));
    colors->setColor(1, CString("Text"));
    colors->setColorState(CString("Active"));
    EXPECT_EQ(named("ButtonText_Active"), colors->getColor(1));
    EXPECT_EQ(named("Button_Active"), colors->getColor(0));

    // The states' colour states join ("ActiveHover"); "/Hover" stands alone.
    ASSERT_EQ("", errorLines(paint->setState(CString("active hover"), true)));
    paint->prepareDrawColors();
    EXPECT_EQ(named("Button_ActiveHover"), colors->getColor(0));
    ASSERT_EQ("", errorLines(paint->unsetState(CString("active hover"), true)));
    ASSERT_EQ("", errorLines(paint->setState(CString("only-hover"), true)));
    paint->prepareDrawColors();
    EXPECT_EQ(named("Button_Hover"), colors->getColor(0));
    EXPECT_EQ(named("ButtonText_Hover"), colors->getColor(1));
    // A suffix beginning with "/" replaces the base name.
    colors->setColor(2, CString("/Selection"));
    EXPECT_EQ(named("Selection_Hover"), colors->getColor(2));
}

TEST_F(ViewTest, KnownStatesCostNothingAndNewOnesResolveAgain) {
    CViewColors* colors = view("paint")->getViewColors();
    colors->setColorState(CString("Active"));
    colors->update();
    colors->setColorState(CString(""));
    EXPECT_FALSE(colors->getIsDirty());
    EXPECT_EQ(0, colors->getColorStateIndex());
    colors->setColorState(CString("Hover"));
    EXPECT_TRUE(colors->getIsDirty());
    EXPECT_EQ(named("Button_Hover"), colors->getColor(0));
}

TEST_F(ViewTest, OnlyTheCombinedIndexIsBoundedOutsideItTheDefaultColour) {
    CViewColors* colors = view("paint")->getViewColors();
    colors->setColor(1, CString("Text"));
    colors->setColorState(CString("Active"));
    ASSERT_EQ(1, colors->getColorStateIndex());
    ASSERT_EQ(2, colors->getColorStateCount());
    // state x entries + index is all that is tested: -1 and -2 in state 1 read the
    // entries 1 and 0 of state 0, and the slot -1 in state 1 the one slot of state 0.
    ASSERT_NE(fallback(), named("Button"));
    EXPECT_EQ(named("ButtonText"), colors->getColor(-1));
    EXPECT_EQ(named("Button"), colors->getColor(-2));
    EXPECT_TRUE(colors->isColorExists(-2));
    EXPECT_EQ(named("Button"), colors->getSlotColor(-1));
    EXPECT_EQ(0, logged("WRONG COLOR INDEX -1 // ui.root.paint"));
    EXPECT_EQ(0, logged("WRONG COLOR INDEX -2 // ui.root.paint"));
    EXPECT_EQ(0, logged("WRONG SLOT INDEX -1 // ui.root.paint"));
    struct Case {
        int index;
        char const* line;
    };
    // Beyond the last state's entries, or before the first state's.
    for (Case c : {Case{-3, "WRONG COLOR INDEX -3"}, Case{2, "WRONG COLOR INDEX 2"}}) {
        EXPECT_EQ(fallback(), colors->getColor(c.index)) << c.index;
        EXPECT_FALSE(colors->isColorExists(c.index)) << c.index;
        EXPECT_EQ(1, logged(std::string(c.line) + " // ui.root.paint")) << c.line;
    }
    EXPECT_EQ(fallback(), colors->getSlotColor(-3));
    EXPECT_EQ(1, logged("WRONG SLOT INDEX -3"));

    // Negative indexes write nothing.
    colors->setColor(-1, CString("X"));
    colors->setSlotColor(-2, CString("X"));
    EXPECT_EQ(1, logged("WRONG COLOR INDEX -1"));
    EXPECT_EQ(1, logged("WRONG SLOT INDEX -2"));
    EXPECT_EQ(2, colors->getColorCount());
    EXPECT_EQ(1, colors->getSlotCount());
    EXPECT_TRUE(colors->isColorExists(1));
}

TEST(ViewColorsTest, WithoutPaletteColoursAreNullAndEveryReadIsLogged) {
    ScopedCaptureConsole capture;
    CViewColors colors;
    EXPECT_EQ(nullptr, colors.getColor(0));
    colors.setRootColors(&colors);
    EXPECT_EQ(nullptr, colors.getColor(0));
    EXPECT_EQ(nullptr, colors.getColor(-1));
    EXPECT_EQ(nullptr, colors.getSlotColor(0));
    EXPECT_EQ(nullptr, colors.getDisabledColor());
    EXPECT_EQ(nullptr, colors.findColor(CString("Panel")));
    EXPECT_FALSE(colors.isColorExists(0));
    // Nothing was resolved: each read is out of range.
    const std::vector<std::string> lines = {"RootColors IS NULL",   "WRONG COLOR INDEX 0",
                                            "PALETTE IS NULL",      "WRONG COLOR INDEX 0",
                                            "WRONG COLOR INDEX -1", "WRONG SLOT INDEX 0"};
    ASSERT_EQ(lines.size(), capture.console.texts().size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], capture.console.texts()[i]) << i;
    // Nothing changed: later updates return at once.
    colors.update();
    EXPECT_EQ(lines.size(), capture.console.texts().size());
}

// The name operations store names and raise the re-resolution flag only when a name
// or a list length changed. Each case starts from a fresh table whose flag an update
// has cleared.
TEST(ViewColorsTest, NameOperationsRaiseTheFlagOnlyForAChange) {
    ScopedCaptureConsole capture; // the table has no palette to resolve with
    struct Case {
        char const* what;
        std::function<void(CViewColors&)> run;
        int slots, states, stateIndex;
        bool isDirty;
    } const cases[] = {
        {"slot 3 set to the empty name grows the list", [](CViewColors& c) { c.setSlotColor(3, CString("")); }, 4,
         1, 0, true},
        {"slot 0 set twice to one name",
         [](CViewColors& c) {
             c.setSlotColor(0, CString("Edge"));
             c.update();
             c.setSlotColor(0, CString("Edge"));
         },
         1, 1, 0, false},
        {"the empty state of a fresh table", [](CViewColors& c) { c.setColorState(CString("")); }, 1, 1, 0, false},
        {"a new state", [](CViewColors& c) { c.setColorState(CString("Hover")); }, 1, 2, 1, true},
        {"Hover, the empty state, Hover again",
         [](CViewColors& c) {
             c.setColorState(CString("Hover"));
             c.update();
             c.setColorState(CString(""));
             c.setColorState(CString("Hover"));
         },
         1, 2, 1, false},
        {"the base name it has", [](CViewColors& c) { c.setBaseColorName(CString("")); }, 1, 1, 0, false},
        {"a new base name", [](CViewColors& c) { c.setBaseColorName(CString("Panel")); }, 1, 1, 0, true},
        {"wide names equal to the stored 8-bit ones",
         [](CViewColors& c) {
             c.setSlotColor(0, CString("Edge"));
             c.setColorState(CString("Hover"));
             c.setBaseColorName(CString("Panel"));
             c.update();
             c.setSlotColor(0, CString(L"Edge"));
             c.setColorState(CString(L"Hover"));
             c.setBaseColorName(CString(L"Panel"));
         },
         1, 2, 1, false},
    };
    for (Case const& c : cases) {
        CViewColors colors;
        colors.setRootColors(&colors);
        colors.update();
        ASSERT_FALSE(colors.getIsDirty());
        c.run(colors);
        EXPECT_EQ(colors.getSlotCount(), c.slots) << c.what;
        EXPECT_EQ(colors.getColorStateCount(), c.states) << c.what;
        EXPECT_EQ(colors.getColorStateIndex(), c.stateIndex) << c.what;
        EXPECT_EQ(colors.getIsDirty(), c.isDirty) << c.what;
    }
}

// Render threads paint with the state they are given; preparing the frame put
// every state they need into the table and resolved it on the UI thread.
TEST_F(ViewTest, PreparedStatesAreReadWithoutChangingTheTable) {
    CView* paint = view("paint");
    CViewColors* colors = paint->getViewColors();
    frame(1.0);
    ASSERT_EQ("", errorLines(paint->setState(CString("active"), false)));
    auto const& morph = paint->getStateData()->morph;
    ASSERT_EQ("", str(morph.from.colorState));
    ASSERT_EQ("Active", str(morph.to.colorState));
    paint->prepareDrawColors();
    EXPECT_FALSE(colors->getIsDirty());
    const int from = colors->findColorState(morph.from.colorState);
    const int to = colors->findColorState(morph.to.colorState);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    EXPECT_EQ(from, colors->getColorStateIndex());
    const int states = colors->getColorStateCount();
    EXPECT_EQ(named("Button_Active"), colors->getColorOfState(0, to));
    EXPECT_EQ(named("Button"), colors->getColorOfState(0, from));
    EXPECT_EQ(named("Button"), colors->getSlotColorOfState(0, from));
    EXPECT_EQ(-1, colors->findColorState(CString("Unknown")));
    EXPECT_EQ(fallback(), colors->getColorOfState(0, -1));
    EXPECT_EQ(states, colors->getColorStateCount());
    EXPECT_EQ(from, colors->getColorStateIndex());
    EXPECT_FALSE(colors->getIsDirty());
}

TEST_F(ViewTest, SharedColourTableBelongsToItsOwner) {
    CView* owner = view("paint");
    CView* borrower = view("paint.borrower");
    EXPECT_TRUE(borrower->getIsColorShared());
    EXPECT_FALSE(owner->getIsColorShared());
    EXPECT_EQ(owner->getViewColors(), borrower->getViewColors());
    // "disabled-color" on the borrower changed the owner's table.
    owner->getViewColors()->update();
    EXPECT_EQ("Invisible", str(owner->getViewColors()->getDisabledColorName()));
    EXPECT_EQ(named("Invisible"), owner->getViewColors()->getDisabledColor());
    EXPECT_EQ(named("Invisible"), owner->getViewColors()->getDisabledTextColor());
    // "color" on the borrower leaves the borrowed table alone.
    ASSERT_EQ("", errorLines(borrower->setAttribute("color", "Other", true)));
    EXPECT_EQ("Button", str(owner->getViewColors()->getBaseColorName()));
    // Releasing the borrower frees nothing; the owner frees the table (the
    // sanitizer build catches a double or missing free).
    borrower->release();
    EXPECT_NE(nullptr, owner->getViewColors());
    EXPECT_EQ(named("Button"), owner->getViewColors()->getColor(0));
    owner->release();
}

TEST_F(ViewTest, DefaultTableAndColourSlots) {
    CViewColors* plain = view("plain")->getViewColors();
    EXPECT_EQ(named("Panel"), plain->getColor(0));
    EXPECT_EQ(named("Panel"), plain->getSlotColor(0));
    EXPECT_EQ(named("Disabled"), plain->getDisabledColor());
    EXPECT_EQ(named("DisabledText"), plain->getDisabledTextColor());

    // "A||.|B": empty pieces take no index, "." is the base colour.
    CViewColors* slotted = view("slotted")->getViewColors();
    ASSERT_EQ(3, slotted->getSlotCount());
    EXPECT_EQ(named("PanelA"), slotted->getSlotColor(0));
    EXPECT_EQ(named("Panel"), slotted->getSlotColor(1));
    EXPECT_EQ(named("PanelB"), slotted->getSlotColor(2));

    // Two "ui:view-color-slot" children: slot 0 (no "slot-index") and slot 1.
    CViewColors* ab = view("ab")->getViewColors();
    EXPECT_EQ(named("ButtonAB"), ab->getSlotColor(0));
    EXPECT_EQ(named("ButtonABIndicator"), ab->getSlotColor(1));

    // A colour slot under an object that is not a view fails its init.
    CObject* slot = nullptr;
    ASSERT_EQ("", errorLines(root->findObject("ui")->addChild(slot, CString("ui:view-color-slot"),
                                                              CString("stray"), false)));
    const std::string lines = errorLines(slot->init());
    EXPECT_NE(std::string::npos, lines.find("Parent object is not a view.")) << lines;
}

TEST_F(ViewTest, PalettesOfRootAndOtherViews) {
    // A non-root view's "palette" did nothing at load and reports no error.
    CView* other = view("own-palette");
    EXPECT_EQ(nullptr, other->getViewColors()->getPalette());
    EXPECT_EQ("", errorLines(other->setAttribute("palette", "other", true)));

    CView* rootView = view("");
    EXPECT_NE(nullptr, rootView->getViewColors()->getDynamicPalette());
    EXPECT_EQ(rootView->getViewColors(), rootView->getViewColors()->getRootColors());
    EXPECT_EQ(rootView->getViewColors(), other->getViewColors()->getRootColors());
    EXPECT_EQ("Unable to find palette object 'none'.",
              errorMessage(rootView->setAttribute("palette", "none", true)));

    // "dynamic-palette-updated" marks the root table and redraws the root view.
    rootView->getViewColors()->update();
    rootView->clearRedrawRequests();
    ASSERT_EQ(
        "", errorLines(root->findObject("ui.palette")->sendEvent(CString("dynamic-palette-updated"), false)));
    EXPECT_TRUE(rootView->getViewColors()->getIsDirty());
    EXPECT_TRUE(rootView->getIsRedrawAllPending());
}

TEST_F(ViewTest, ResourcePathErrors) {
    CView* v = view("plain");
    struct Case {
        char const* attr;
        char const* path;
        char const* message;
    };
    const Case cases[] = {
        {"brush-set", "ui.nothing",
         "Name attribute 'brush-set' refers to a non-existent object 'ui.nothing' ('ui.nothing')"},
        {"brush-set", "^",
         "Name attribute 'brush-set' refers to object '^' ('ui.root') of incompatible type."},
        {"image-set", "shared::is.none", "Name attribute 'image-set' refers to a non-existent object"},
        {"image-set", "ui.palette",
         "Name attribute 'image-set' refers to object 'ui.palette' ('ui.palette') of incompatible type."},
    };
    for (Case const& c : cases) {
        const std::string lines = errorLines(v->setAttribute(CString(c.attr), CString(c.path), true));
        EXPECT_EQ(0u, lines.find(c.message)) << lines;
        // The handler's line, then the forwarder's, then the dispatch's.
        EXPECT_NE(std::string::npos, lines.find("/derize/Sources/UI/CView")) << lines;
    }
    // An empty name clears the resource without error.
    EXPECT_EQ("", errorLines(v->setAttribute("brush-set", "", true)));
    EXPECT_EQ(nullptr, v->getBrushSet());
    EXPECT_EQ("", errorLines(v->setAttribute("image-set", "", true)));
    EXPECT_EQ(nullptr, v->getImageSet());
    EXPECT_EQ(nullptr, v->getImageNoContext(-1, false));
    EXPECT_EQ(nullptr, v->getImageNoContext(2, true));
}

bool listensToFrames(CObject* v) {
    auto const* sender = v->getListenRecords().findNode(CString("ui.window"));
    return sender && sender->value.findNode(CString("render"));
}

TEST_F(ViewTest, GradientSwingsOncePerPeriodAndStopsOnTheNextFrame) {
    CView* paint = view("paint");
    CView* child = view("paint.borrower");
    shared->setTime(10.0);
    ASSERT_EQ("", errorLines(paint->setAttribute("is-gradient-animated", "true", true)));
    ASSERT_EQ("", errorLines(paint->setAttribute("is-gradient-animated", "true", true)));
    EXPECT_TRUE(child->getIsGradientAnimated());
    EXPECT_TRUE(listensToFrames(paint));
    const double halfPeriod = std::numbers::pi * std::numbers::pi / 20.0;
    frame(10.0);
    EXPECT_NEAR(0.0, paint->getViewColors()->getGradientPosition(), 1e-12);
    frame(10.0 + halfPeriod);
    EXPECT_NEAR(1.0, paint->getViewColors()->getGradientPosition(), 1e-12);
    EXPECT_TRUE(paint->getViewColors()->getIsDirty());

    ASSERT_EQ("", errorLines(paint->setAttribute("is-gradient-animated", "false", true)));
    EXPECT_FALSE(child->getIsGradientAnimated());
    EXPECT_TRUE(listensToFrames(paint));
    frame(11.0);
    EXPECT_EQ(0.0, paint->getViewColors()->getGradientPosition());
    EXPECT_FALSE(listensToFrames(paint));
}

TEST_F(ViewTest, ViewReadyIsSentOnceAndContentReadyToWhateverTheWindowNames) {
    // The root view asks the object its "window" names, of whatever class, once.
    EXPECT_EQ(1, window->getIntAttribute("content-ready"));
    EXPECT_EQ(1, root->findObject("ui.root.root-ready")->getIntAttribute("count"));
    EXPECT_EQ(1, root->findObject("ui.root.paint.ready")->getIntAttribute("count"));
    // A root view whose window names nothing still sends "view-ready".
    CView* rootView = view("");
    rootView->setAttribute("window", "ui.nowhere", true);
    ASSERT_EQ("", errorLines(rootView->initChilds()));
    EXPECT_EQ(2, root->findObject("ui.root.root-ready")->getIntAttribute("count"));
}

TEST_F(ViewTest, AutoRatioLowersTheOffset) {
    CView* scroll = view("scroll");
    ASSERT_EQ("", errorLines(view("")->updateDelayedOperations()));
    // Visible width 300 (150 at scale 2) of a content 600 wide.
    EXPECT_NEAR(300.0, scroll->getViewArea()->getClipArea().width, 1e-4);
    EXPECT_NEAR(600.0, scroll->getViewArea()->getValue(CViewArea::CompactSizeX), 1e-4);
    EXPECT_DOUBLE_EQ(0.5, scroll->getDoubleAttribute("ratio-x"));
    EXPECT_DOUBLE_EQ(0.5, scroll->getDoubleAttribute("offset-x"));
    EXPECT_DOUBLE_EQ(1.0, scroll->getDoubleAttribute("ratio-y"));
    EXPECT_GE(root->findObject("ui.root.scroll-bar")->getIntAttribute("count"), 1);
}

TEST_F(ViewTest, AreaReportsMoveRegionsAndTellListenersOfChanges) {
    CView* v = view("boxed"); // laid out at (0, 0, 100, 50)
    CObject* counter = nullptr;
    ASSERT_EQ("", errorLines(v->addChild(counter, CString("test:event-counter"), CString("area"), false)));
    counter->setAttribute("sender", "^", true);
    counter->setAttribute("event", "view-area-update", true);
    ASSERT_EQ("", errorLines(counter->init()));

    const CRectangle total(0.0, 0.0, 100.0, 50.0), clip(0.0, 0.0, 60.0, 50.0);
    ASSERT_EQ("", errorLines(v->handleViewAreaUpdate(total, clip)));
    EXPECT_EQ(0, counter->getIntAttribute("count")); // not requested yet
    ASSERT_EQ("", errorLines(v->runEvent(CString("request-view-area-updates"))));
    ASSERT_EQ("", errorLines(v->handleViewAreaUpdate(total, clip)));
    EXPECT_EQ(0, counter->getIntAttribute("count")); // no change
    ASSERT_EQ("", errorLines(v->handleViewAreaUpdate(total, CRectangle(0.0, 0.0, 60.96, 50.0))));
    EXPECT_EQ(1, counter->getIntAttribute("count"));
    EXPECT_EQ(CRectangleShort(0, 0, 61, 50), v->getClipRegion(0)->rect);
    EXPECT_EQ(CRectangleShort(0, 0, 61, 50), v->getClipRegion(1)->rect);
    EXPECT_EQ(CRectangleShort(0, 0, 100, 50), v->getClipRegion(1)->requestedRect);

    // Added regions sit relative to the total area and are limited to region 0.
    const int extra = v->addClipRegion();
    EXPECT_EQ(2, extra);
    v->changeClipRegion(extra, CRectangle(5, 5, 100, 10));
    EXPECT_EQ(CRectangleShort(5, 5, 56, 10), v->getClipRegion(extra)->rect);
    v->changeClipRegion(1, CRectangle(0, 0, 1, 1));
    v->clearClipRegion(0);
    v->changeClipRegion(7, CRectangle(0, 0, 1, 1)); // past the regions: ignored
    v->clearClipRegion(-1);
    v->clearClipRegion(3);
    EXPECT_EQ(CRectangleShort(0, 0, 61, 50), v->getClipRegion(0)->rect);
    EXPECT_EQ(CRectangleShort(0, 0, 61, 50), v->getClipRegion(1)->rect);
    EXPECT_EQ(3, v->getClipRegionCount());
    v->clearClipRegion(extra);
    EXPECT_EQ(0, v->getClipRegion(extra)->sectorCountX);

    // A root view's reports run "update-window-bounds" on a window renderer only: the
    // stand-in window, a plain object, never hears it.
    CView* rootView = view("");
    ASSERT_EQ("", errorLines(rootView->handleViewAreaUpdate(rootView->getLastTotalArea(),
                                                            rootView->getLastClipArea())));
    EXPECT_EQ(0, window->getIntAttribute("update-window-bounds"));
}

} // namespace
} // namespace zek::test::view_test
