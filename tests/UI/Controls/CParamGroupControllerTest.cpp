// The group controller over the loopback instance (SelectorsTest.xml): "group-ctl-a"
// holds the gains bridge, "group-ctl-b" (titled "Gains") takes it over.
#include "CParamGroupController.h"

#include <gtest/gtest.h>

#include "SelectorTestSupport.h"

namespace zek::test::param_group_controller_test {
namespace {

class GroupControllerTest : public SelectorsTest {
protected:
    double gain(int group, int band) {
        return collector->getParam(CString(Gains)).getStorage().getElementValue(group, band, -99.0);
    }
    int undoCount() { return client->getUndoHistoryNames().getCount(); }
    std::string lastUndo() {
        auto const& names = client->getUndoHistoryNames();
        return names.getCount() ? str(names[names.getCount() - 1]) : "";
    }
    // The text carries the target group behind the semicolon, counted from 1: "Group 3;3" copies
    // to the group at index 2, and ";2", without a label, to the one at index 1. The event's error
    // code is returned for the caller to check.
    long copy(char const* controller, char const* text) {
        CAttributeMap args;
        args[CString("text")].assignOptimal(CString(text));
        return find<CObject>(controller)->runEvent(CString("copy-group"), args);
    }
};

TEST_F(GroupControllerTest, CopyMakesOneNamedUndoStep) {
    auto* a = find<CParamGroupController>("ui.group-ctl-a");
    ASSERT_EQ(a->getItemCount(), 1);
    ASSERT_EQ(find<CParamGroupController>("ui.group-ctl-b")->getItemCount(), 1);
    // The two bands get different values, so a copy that swapped them or wrote one of them twice
    // would be noticed. The ASSERT_NE further down confirms that they still differ once stored.
    std::vector<double> v = {2.0, 0.5};
    gains().setElements(change(gains(), 0, 0, v), nullptr, CAudioParamDist{});
    drain();
    tick();

    // Counted only after the edit above has been drained and ticked, so that the difference of one
    // belongs to the copy alone.
    const int before = undoCount();
    ASSERT_EQ(errorLines(copy("ui.group-ctl-a", "Group 3;3")), "");
    tick();
    EXPECT_EQ(undoCount(), before + 1);
    EXPECT_EQ(lastUndo(), "Group 1 to 3 copy");
    ASSERT_NE(gain(0, 0), gain(0, 1));
    EXPECT_EQ(gain(2, 0), gain(0, 0));
    EXPECT_EQ(gain(2, 1), gain(0, 1));

    ASSERT_EQ(errorLines(copy("ui.group-ctl-b", ";2")), "");
    tick();
    // Names in the history count groups from 1, so the source at index 0 is "Group 1". The title
    // of this controller follows in brackets.
    EXPECT_EQ(lastUndo(), "Group 1 to 2 copy (Gains)");
    EXPECT_EQ(gain(1, 0), gain(0, 0));
}

// A text that names no other group does nothing.
TEST_F(GroupControllerTest, CopyToNoOtherGroupDoesNothing) {
    const int before = undoCount();
    // Among these, "x;1" names the current group itself, "3;" has its number on the wrong side of
    // the semicolon, and "0" and "-2" lie below the first group, 1.
    for (char const* text : {"1", "x;1", "abc", "3;", "", "0", "-2"})
        ASSERT_EQ(errorLines(copy("ui.group-ctl-a", text)), "") << text;
    tick();
    EXPECT_EQ(undoCount(), before);
}

TEST_F(GroupControllerTest, ResetFollowsTheSelectedGroup) {
    // Read before any edit, as this is the value the reset has to bring back.
    const double byDefault = gain(1, 0);
    std::vector<double> v = {4.0};
    // Both groups get the same edit, so the reset can be seen to restore the selected group and
    // leave the other at its set value.
    for (int group : {0, 1}) {
        gains().setElements(change(gains(), group, 0, v), nullptr, CAudioParamDist{});
        drain();
    }
    const double set = gain(0, 0);
    ASSERT_NE(set, byDefault);
    // The index counts from 0: 1 selects the group that the history calls 2.
    ASSERT_EQ(errorLines(find<CParamGroupSelector>("ui.groupsel")->setGroupIndex(1)), "");
    tick();
    ASSERT_EQ(find<CParamGroupController>("ui.group-ctl-a")->getCurrentGroup(), 1);
    ASSERT_EQ(errorLines(find<CObject>("ui.group-ctl-b")->runEvent(CString("reset-group"))), "");
    tick();
    EXPECT_EQ(lastUndo(), "Gains (2) reset");
    EXPECT_EQ(gain(1, 0), byDefault);
    EXPECT_EQ(gain(0, 0), set);
    // Band 0 of the group is back at its default by now, yet this reset still records a step,
    // named in the form of the controller without a title.
    ASSERT_EQ(errorLines(find<CObject>("ui.group-ctl-a")->runEvent(CString("reset-group"))), "");
    tick();
    EXPECT_EQ(lastUndo(), "Group 2 reset");
}

// Without a client neither copy nor reset sends anything.
TEST_F(GroupControllerTest, WithoutAClientNothingIsSent) {
    auto* a = find<CParamGroupController>("ui.group-ctl-a");
    ASSERT_EQ(errorLines(a->setAttribute(CString("interface-client"), CString("ui.nothing"), true)), "");
    const int before = undoCount();
    ASSERT_EQ(errorLines(copy("ui.group-ctl-a", ";3")), "");
    ASSERT_EQ(errorLines(a->runEvent(CString("reset-group"))), "");
    tick();
    EXPECT_EQ(undoCount(), before);
    // An undo step that was begun and never closed would not show among the names, so the open
    // ones are counted as well.
    EXPECT_EQ(base->getOpenUndoCount(), 0);
}

} // namespace
} // namespace zek::test::param_group_controller_test
