/*
 * Checks how named states change a view's attributes, either at once or as a transition over time,
 * and how colour states fade into each other. The clock is driven by hand: setTime() fixes the
 * moment at which a change starts, and frame() moves on to a later time and lets running
 * transitions advance. A view listens to the window's "render" event while something is running
 * and stops when it ends, which the tests use as the sign of completion. Most tests begin with a
 * frame at 1.0 to finish the transition started by loading.
 */
#include <gtest/gtest.h>

#include <string>

#include "ViewTestSupport.h"

namespace zek::test::view_base_state_test {
namespace {

using StateTest = ViewTreeTest;

// Joins the active state names with blanks in the order in which the container holds them. Sharing
// a name with the names:: scope is fine, because lookup before :: ignores functions.
std::string names(CViewBaseState* v) {
    std::string out;
    for (auto const& entry : v->getStateData()->activeStates) {
        if (!out.empty()) out += " ";
        out += str(entry.key);
    }
    return out;
}

// The sender may have no record at all, so its node is checked before the event is looked up in
// it.
bool isListening(CObject* v) {
    auto const* sender = v->getListenRecords().findNode(CString("ui.window"));
    return sender && sender->value.findNode(CString("render"));
}

TEST_F(StateTest, HeightGrowsFrom0To22Over01Seconds) {
    CView* bar = view("bar");
    frame(1.0); // the load's own zero-length transition ends
    ASSERT_FALSE(isListening(bar));

    shared->setTime(2.0);
    ASSERT_EQ("", errorLines(bar->setState(CString("shown"), false)));
    // Starting a rise leaves the old value in place; the first change comes with the next frame.
    EXPECT_DOUBLE_EQ(0.0, bar->getDoubleAttribute("height"));
    EXPECT_TRUE(isListening(bar));
    // A numeric attribute runs as a plain transition; the morph is for colour states.
    EXPECT_FALSE(bar->getStateData()->isMorphRunning);
    frame(2.05);
    // Halfway through 0.1 seconds the ease is at one half, so 0 to 22 gives 11. The layout size
    // below is that value times the scale of 2.
    EXPECT_NEAR(11.0, bar->getDoubleAttribute("height"), 1e-9);
    EXPECT_NEAR(22.0, bar->getViewArea()->getValue(CViewArea::SizeY), 1e-4);
    // Past the end at 2.1, the exact target is written, which allows the strict comparison.
    frame(2.2);
    EXPECT_DOUBLE_EQ(22.0, bar->getDoubleAttribute("height"));
    EXPECT_FALSE(isListening(bar));

    // Unset: the duration is the view's own 0, so 0 is written at once.
    shared->setTime(3.0);
    ASSERT_EQ("", errorLines(bar->unsetState(CString("shown"), false)));
    EXPECT_DOUBLE_EQ(0.0, bar->getDoubleAttribute("height"));
}

// A transition to a smaller value writes its target at its first advance, when it starts, and
// still runs until its end; one to a larger value follows the ease.
TEST_F(StateTest, AFallIsWrittenAtOnceAndARiseEases) {
    CView* fader = view("fader");
    frame(1.0);
    shared->setTime(5.0);
    ASSERT_EQ("", errorLines(fader->setState(CString("dim"), false)));
    EXPECT_DOUBLE_EQ(0.2, fader->getDoubleAttribute("opacity"));
    EXPECT_DOUBLE_EQ(0.2, fader->getOpacity());
    EXPECT_TRUE(isListening(fader));
    frame(5.1);
    EXPECT_DOUBLE_EQ(0.2, fader->getOpacity());
    frame(5.3);
    EXPECT_DOUBLE_EQ(0.2, fader->getOpacity());
    EXPECT_FALSE(isListening(fader));

    // Back up with the view's own duration of 0.2.
    shared->setTime(6.0);
    ASSERT_EQ("", errorLines(fader->unsetState(CString("dim"), false)));
    EXPECT_DOUBLE_EQ(0.2, fader->getOpacity());
    frame(6.1);
    // Half of 0.2 seconds has passed: 0.2 + 0.8 * 0.5 = 0.6.
    EXPECT_NEAR(0.6, fader->getOpacity(), 1e-9);
    frame(6.3);
    EXPECT_DOUBLE_EQ(1.0, fader->getOpacity());
}

TEST_F(StateTest, ImmediateChangesWriteTheTargetAtOnce) {
    CView* bar = view("bar");
    frame(1.0);
    shared->setTime(2.0);
    ASSERT_EQ("", errorLines(bar->setState(CString("shown"), true)));
    EXPECT_DOUBLE_EQ(22.0, bar->getDoubleAttribute("height"));
    // It still ends only at a later frame.
    EXPECT_TRUE(isListening(bar));
    // The same time as the start does not count as later, so the transition is still open; 2.01 is
    // enough to close it.
    frame(2.0);
    EXPECT_TRUE(isListening(bar));
    frame(2.01);
    EXPECT_FALSE(isListening(bar));
}

TEST_F(StateTest, PercentValuesAnimateInPercent) {
    CView* v = view("percent");
    frame(1.0);
    shared->setTime(2.0);
    ASSERT_EQ("", errorLines(v->setState(CString("wide"), false)));
    frame(2.05);
    // Halfway from 50% to 100%. The written text keeps the percent sign and has four decimals.
    EXPECT_EQ("75.0000%", attr(v, "width"));
    frame(2.2);
    EXPECT_EQ("100.0000%", attr(v, "width"));

    // A percent text and a plain number: nothing is animated or written.
    ASSERT_EQ("", errorLines(v->unsetState(CString("wide"), true)));
    frame(2.3);
    EXPECT_EQ("50.0000%", attr(v, "width"));
    ASSERT_EQ("", errorLines(v->setState(CString("fixed"), false)));
    frame(2.5);
    EXPECT_EQ("50.0000%", attr(v, "width"));
}

TEST_F(StateTest, MorphKeepsTheRunningFadeAndOnlyTheLatestRequest) {
    CView* v = view("morpher");
    // A reference into the state data, so it follows the fade through the frames below.
    auto const& morph = v->getStateData()->morph;
    frame(1.0);
    // Reset by hand, so that "yes" at the end can only come from the fade having finished.
    v->setAttribute("ready", "no", true);

    shared->setTime(10.0);
    ASSERT_EQ("", errorLines(v->setState(CString("b"), false)));
    EXPECT_EQ("", str(morph.from.stateNames));
    EXPECT_EQ("b", str(morph.to.stateNames));
    EXPECT_EQ("B", str(morph.to.colorState));
    ASSERT_EQ("", errorLines(v->setState(CString("c"), false)));
    ASSERT_EQ("", errorLines(v->setState(CString("d"), false)));
    EXPECT_EQ("b", str(morph.to.stateNames));
    // One request can wait at a time: the one for "b c" was overwritten by this one. States add
    // up, which is why the names of the earlier calls are still included.
    EXPECT_EQ("b c d", str(morph.next.stateNames));

    // Half the fade is done after 0.03 seconds, so it lasts 0.06.
    frame(10.03);
    EXPECT_NEAR(0.5, morph.progress, 1e-6);
    EXPECT_EQ("b", str(morph.to.stateNames));
    frame(10.06);
    // B passed 0.95: the fade to the latest request starts; C was never shown.
    EXPECT_EQ("b", str(morph.from.stateNames));
    EXPECT_EQ("b c d", str(morph.to.stateNames));
    EXPECT_EQ("BCD", str(morph.to.colorState));
    EXPECT_EQ(0.0, morph.progress);
    EXPECT_TRUE(v->getStateData()->isMorphRunning);

    // The second fade started at 10.06 and reaches its target here, but its end is handled one
    // frame later.
    frame(10.12);
    EXPECT_EQ("b c d", str(morph.from.stateNames));
    EXPECT_EQ("no", attr(v, "ready"));
    frame(10.13);
    EXPECT_FALSE(v->getStateData()->isMorphRunning);
    EXPECT_EQ("yes", attr(v, "ready"));
    EXPECT_FALSE(isListening(v));
}

TEST_F(StateTest, ColorStatesJoinInNameOrder) {
    CView* v = view("colors");
    auto const& morph = v->getStateData()->morph;
    EXPECT_EQ("Base", str(v->getStateData()->baseState.colorState));
    ASSERT_EQ("", errorLines(v->setState(CString("hover"), true)));
    ASSERT_EQ("", errorLines(v->setState(CString("active"), true)));
    frame(1.0);
    // "hover" was set first, yet "active" leads: the order comes from the names, not from the
    // calls.
    EXPECT_EQ("active hover", str(morph.from.stateNames));
    EXPECT_EQ("BaseActiveHover", str(morph.from.colorState));
    // Other attributes of a state are set at once, and back when it goes.
    EXPECT_EQ("3", attr(v, "inner-border"));
    ASSERT_EQ("", errorLines(v->setState(CString("solo"), true)));
    frame(2.0);
    // This state replaces the joined name instead of adding to it.
    EXPECT_EQ("Solo", str(morph.from.colorState));
    // One call can take several names, separated by blanks.
    ASSERT_EQ("", errorLines(v->unsetState(CString("active solo"), true)));
    frame(3.0);
    EXPECT_EQ("BaseHover", str(morph.from.colorState));
    EXPECT_EQ("", attr(v, "inner-border"));
}

TEST_F(StateTest, SettingAndToggling) {
    CView* v = view("button.frame");
    ASSERT_EQ("", errorLines(v->toggleState(CString("hover"), true)));
    EXPECT_EQ("hover", names(v));
    ASSERT_EQ("", errorLines(v->toggleState(CString("hover"), true)));
    EXPECT_EQ("", names(v));
    ASSERT_EQ("", errorLines(v->toggleState(CString("a b"), true)));
    // Unlike a single name, a list is not switched off by a second toggle: both names stay active.
    ASSERT_EQ("", errorLines(v->toggleState(CString("a b"), true)));
    EXPECT_EQ("a b", names(v));
    CAttributeMap args;
    args[CString("state")].assignOptimal(CString("c"));
    ASSERT_EQ("", errorLines(v->runEvent("set-state", args)));
    ASSERT_EQ("", errorLines(v->runEvent("unset-state", args)));
    EXPECT_EQ("a b", names(v));
    ASSERT_EQ("", errorLines(v->setState(CString(""), false)));
    // An empty name changes nothing and is no error.
    EXPECT_EQ("a b", names(v));

    // A view without state data ignores states.
    CView* plain = view("plain");
    ASSERT_EQ(nullptr, plain->getStateData());
    ASSERT_EQ("", errorLines(plain->setState(CString("x"), false)));
    EXPECT_EQ(nullptr, plain->getStateData());
}

TEST_F(StateTest, OutsideTextIsWrittenBackLiterally) {
    CView* v = view("button");
    // A name from a file, holding what looks like a reference.
    ASSERT_EQ(0, v->setAttributeLiteral(CString("caption"), CString("Song {name}.cpf"), true));
    // "state-attrs" lists the attributes the state takes over, and the value for each is given
    // under its own name.
    CAttributeMap decl;
    decl[CString("state-name")].assignOptimal(CString("error"));
    decl[CString("state-attrs")].assignOptimal(CString("caption"));
    decl[CString("caption")].assignOptimal(CString("Error"));
    CViewState* state = nullptr;
    ASSERT_EQ("", errorLines(v->createChild(state, names::TagViewState, "error", false, &decl, nullptr)));
    ASSERT_EQ("", errorLines(v->setState(CString("error"), true)));
    EXPECT_EQ("Error", attr(v, "caption"));
    // The saved text has to go back literally; if it were parsed, {name} would be taken for a
    // reference.
    ASSERT_EQ("", errorLines(v->unsetState(CString("error"), true)));
    EXPECT_EQ("Song {name}.cpf", attr(v, "caption"));
}

TEST_F(StateTest, DeclarationErrors) {
    CView* v = view("plain");
    struct Case {
        char const* stateName;
        char const* stateAttrs;
        char const* message;
    };
    const Case cases[] = {
        {"", "width", "State name is empty."},
        {"s", "", "The state-attrs attribute is empty in ui.root.plain.s"},
        {"s", "width duration", "Reserved attribute name specified in state-attrs in ui.root.plain.s"},
        {"s", "full-name", "Reserved attribute name specified in state-attrs in ui.root.plain.s"},
    };
    for (auto const& c : cases) {
        CAttributeMap decl;
        decl[CString("state-name")].assignOptimal(CString(c.stateName));
        decl[CString("state-attrs")].assignOptimal(CString(c.stateAttrs));
        CViewState* state = nullptr;
        EXPECT_EQ(c.message,
                  errorMessage(v->createChild(state, names::TagViewState, "s", false, &decl, nullptr)));
        // A failed declaration can leave its object behind. It is released so that the next case
        // can use the name "s" again.
        if (CObject* made = v->findObject(".s")) made->release();
    }
    CObject* holder = nullptr;
    ASSERT_EQ(0, root->createChild(holder, names::TagObject, "holder", false, nullptr, nullptr));
    CViewState* stray = nullptr;
    // No attributes are passed, so the state name is missing too; the parent is checked first.
    EXPECT_EQ("Parent object is not a view.",
              errorMessage(holder->createChild(stray, names::TagViewState, "s", false, nullptr, nullptr)));
}

TEST_F(StateTest, ReleasedDeclarationsAreForgotten) {
    CView* v = view("colors");
    CObject* hover = v->findObject(".hover");
    ASSERT_NE(nullptr, hover);
    hover->release();
    EXPECT_EQ(nullptr, v->getStateData()->viewStates.findNode(CString("hover")));
    // Activating a name without a declaration still succeeds, but adds nothing to the colour
    // state.
    ASSERT_EQ("", errorLines(v->setState(CString("hover"), true)));
    frame(1.0);
    EXPECT_EQ("Base", str(v->getStateData()->morph.from.colorState));
}

} // namespace
} // namespace zek::test::view_base_state_test
