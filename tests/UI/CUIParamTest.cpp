/*
 * Most of these tests write through CUIParam handles bound to one shared parameter and check the
 * storage, the echo to the handles and the undo history. A write goes from the handle to the
 * parameter and comes back as an update with the first element and the count, logged as
 * "a:update:0+1". Writes between startChange and finishChange form one gesture, whose undo entry
 * is looked up after a tick. Group selectors decide which group a handle acts on, and
 * CUIParamGroupUndo joins changes of several handles into one entry.
 */
#include "CUIParam.h"

#include "CParamBridge.h"
#include "CUIParamGroupUndo.h"
#include "UIParamTestSupport.h"

namespace zek::test::ui_param_test {
namespace {

TEST_F(UIParamTest, HandleWriteReachesTheInstanceAndEchoesToEveryHandle) {
    CUIParam* a = handle("a");
    CUIParam* b = handle("b");
    tick();
    ASSERT_TRUE(a->isActive() && b->isActive());
    // Drops what was logged while the handles were set up, so that only the echo of the write
    // remains.
    Log.clear();
    a->startChange(false, -1, nullptr);
    a->setRealValue(0, CSubDouble(3.0), -1);
    a->finishChange();
    EXPECT_EQ(gains().getStorage().getElementValue(0, 0, -99.0), 3.0);
    // The writing handle hears of its own change too, and just once.
    EXPECT_EQ(logOf("a:update"), (std::vector<std::string>{"a:update:0+1"}));
    EXPECT_EQ(logOf("b:update"), (std::vector<std::string>{"b:update:0+1"}));
    EXPECT_EQ(double(b->getRealValue(0, -1)), 3.0);
    tick();
    // The undo name counts groups from 1, so group index 0 reads as "(1)".
    EXPECT_EQ(lastUndoName(), visual() + " change (1)");
    EXPECT_EQ(base->getOpenUndoCount(), 0);
}

TEST_F(UIParamTest, GestureWithoutWriteLeavesNoUndoEntry) {
    CUIParam* a = handle("a");
    tick();
    // Compared with the count before, as the history need not be empty at this point.
    const int before = editor.client->getUndoHistoryNames().getCount();
    a->startChange(false, -1, nullptr);
    // Gestures nest: each start needs its own finish, and the open entry count is back at 0 only
    // after both.
    a->startChange(false, -1, nullptr);
    a->finishChange();
    a->finishChange();
    tick();
    EXPECT_EQ(editor.client->getUndoHistoryNames().getCount(), before);
    EXPECT_EQ(base->getOpenUndoCount(), 0);
}

TEST_F(UIParamTest, HostAutomationReachesEveryHandleWithinOneTick) {
    CUIParam* a = handle("a");
    handle("b");
    tick();
    Log.clear();
    std::vector<double> v = {5.0};
    // Changes the parameter directly, past the handles and without a gesture; they hear of it
    // through the drain and the tick below.
    gains().setElements(change(gains(), 0, 0, v), nullptr, CAudioParamDist{});
    drain();
    tick();
    EXPECT_EQ(logOf("a:update"), (std::vector<std::string>{"a:update:0+1"}));
    EXPECT_EQ(logOf("b:update"), (std::vector<std::string>{"b:update:0+1"}));
    EXPECT_EQ(double(a->getRealValue(0, -1)), 5.0);
}

TEST_F(UIParamTest, HeldUpdatesAreReportedAsRuns) {
    CUIParam* a = handle("a");
    tick();
    // Feeds the handle a change notice by hand, so the test decides on the ranges and their order.
    auto notice = [&](int first, int count, int replacing) {
        CAttributeMap args;
        args[CString("group")] = 0;
        args[CString("element-offset")] = first;
        args[CString("element-count")] = count;
        args[CString("is-replacing")] = replacing;
        EXPECT_EQ(a->onParamChange(args), 0);
    };
    Log.clear();
    a->holdUpdates();
    // Elements 3 to 5 and element 9 do not touch, so they stay two runs when the hold ends.
    notice(3, 3, 0);
    notice(9, 1, 0);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(a->unholdUpdates(), 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"a:update:3+3", "a:update:9+1"}));
    Log.clear();
    a->holdUpdates();
    notice(3, 2, 0);
    // A replacing notice overrides the run held before it: 3+2 followed by a replacing 0+5 comes
    // out as a single 0+0.
    notice(0, 5, 1);
    EXPECT_EQ(a->unholdUpdates(), 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"a:update:0+0"}));
}

TEST_F(UIParamTest, GroupUndoNamesTheParameterAndItsGroups) {
    groupSelector(node, "selector", 1);
    CUIParam* g0 = handle("g0");
    CUIParam* g1 = handle("g1", {{"group-selector", "^^selector"}});
    tick();
    ASSERT_EQ(g1->getCurrentGroup(), 1);
    {
        // In a block of its own so that its destructor runs before the last check.
        CUIParamGroupUndo undo;
        undo.setInterfaceClient(editor.client);
        undo.registerParamChange(g0);
        undo.registerParamChange(g1);
        // Registering a handle again does not count it twice.
        undo.registerParamChange(g1);
        EXPECT_EQ(undo.getParamCount(), 2);
        g0->setRealValue(0, CSubDouble(1.0), -1);
        g1->setRealValue(0, CSubDouble(2.0), -1);
        // With an empty name the entry is named after the parameter and the groups changed,
        // indices 0 and 1 here.
        undo.submit(CString());
        tick();
        EXPECT_EQ(lastUndoName(), visual() + " change (1) (2)");
        // One kind changed: the parameter names the step, whatever name was given.
        undo.registerParamChange(g1);
        g1->setRealValue(0, CSubDouble(3.0), -1);
        undo.submit(CString("File load"));
        tick();
        EXPECT_EQ(lastUndoName(), visual() + " change (2)");
        // A gesture that changed nothing leaves no entry.
        const int before = editor.client->getUndoHistoryNames().getCount();
        // Registered without a write, so the submit below has nothing to record and its entry
        // stays open for the next gesture.
        undo.registerParamChange(g0);
        undo.submit(CString("Ignored"));
        tick();
        EXPECT_EQ(editor.client->getUndoHistoryNames().getCount(), before);
        EXPECT_EQ(base->getOpenUndoCount(), 1) << "the next gesture's entry";
    }
    // The destroyed group undo takes its open entry with it.
    EXPECT_EQ(base->getOpenUndoCount(), 0);
}

// A handle made after its selector chose a group starts in that group, reads and writes it, and
// follows the selector's next choice.
TEST_F(UIParamTest, AHandleMadeAfterAGroupChoiceActsOnTheChosenGroup) {
    CParamGroupSelector* selector = groupSelector(node, "selector", 0);
    CUIParam* early = handle("early", {{"group-selector", "^^selector"}});
    // Chosen between the two handles: early has to follow the change, late has to pick it up while
    // it is being made.
    ASSERT_EQ(errorLines(selector->setGroupIndex(2)), "");
    CUIParam* late = handle("late", {{"group-selector", "^^selector"}});
    tick();
    // Group 0 as it was before any write; a handle acting on the wrong group would change it.
    const double first = gains().getStorage().getElementValue(0, 0, -99.0);
    for (CUIParam* h : {early, late}) {
        SCOPED_TRACE(h->getParent()->getName().getCStr());
        // A different value for each handle, so the second check cannot pass on what the first one
        // wrote.
        const double value = h == early ? 2.0 : 3.0;
        EXPECT_EQ(h->getCurrentGroup(), 2);
        h->startChange(false, -1, nullptr);
        h->setRealValue(0, CSubDouble(value), -1);
        h->finishChange();
        tick();
        EXPECT_EQ(gains().getStorage().getElementValue(2, 0, -99.0), value);
        EXPECT_EQ(gains().getStorage().getElementValue(0, 0, -99.0), first) << "group 1 changed";
        EXPECT_EQ(double(h->getRealValue(0, -1)), value);
    }
    // Both handles must still be attached to the selector after their writes.
    ASSERT_EQ(errorLines(selector->setGroupIndex(1)), "");
    EXPECT_EQ(early->getCurrentGroup(), 1);
    EXPECT_EQ(late->getCurrentGroup(), 1);
}

// "group-selector" names a group selector or nothing: an object of another class or a name that
// finds nothing fails the handle's init.
TEST_F(UIParamTest, AGroupSelectorNameThatIsNoSelectorFailsInit) {
    make(node, "plain");
    struct Case {
        char const* selector;
        char const* message;
    } const cases[] = {
        {"^^plain", "of incompatible type"},
        {"^^missing", "refers to a non-existent object"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.selector);
        long err = 0;
        // Skips the "^^" of the selector, giving the owners "owner-plain" and "owner-missing". The
        // handle sits below its owner, so "^^" leads from it to node, where the selector and the
        // bridge are looked up.
        CObject* owner = make(node, (std::string("owner-") + (c.selector + 2)).c_str(), "test:param-owner");
        makeWith<CUIParam>(owner, "ui-param", "ui:ui-param", {{"bridge", "^^gains-bridge"}, {"group-selector", c.selector}},
                           &err);
        const std::string lines = errorLines(err);
        EXPECT_NE(lines.find(c.message), std::string::npos) << lines;
    }
}

TEST_F(UIParamTest, EditorsOpenedAndClosedLeaveNothingBehind) {
    for (int i = 0; i < 50; ++i) {
        // Each round builds an editor with its own bridge and handle below n, so that releasing n
        // takes them all down together.
        Editor e = openEditor();
        CObject* n = e.client->getParent();
        makeWith<CParamBridge>(n, "gains-bridge", "ui:param-bridge",
                               {{"interface-client", e.client->getFullName().getCStr()}, {"param", Gains}});
        CObject* o = make(n, "owner", "test:param-owner");
        CUIParam* h = makeWith<CUIParam>(o, "ui-param", "ui:ui-param", {{"bridge", "^^gains-bridge"}});
        tick();
        {
            // A group undo that is given a client but no parameter, and goes at once; it must not
            // leave an open entry either.
            CUIParamGroupUndo undo;
            undo.setInterfaceClient(e.client);
        }
        // Never finished: the release below has to close the entry this gesture opened.
        h->startChange(false, -1, nullptr);
        h->setRealValue(0, CSubDouble(1.0), -1);
        // Closed in the middle of a gesture.
        n->release();
        // Runs what was put off until the next tick, now that the objects it was meant for are
        // gone.
        tick();
    }
    EXPECT_EQ(base->getOpenUndoCount(), 0);
}

} // namespace
} // namespace zek::test::ui_param_test
