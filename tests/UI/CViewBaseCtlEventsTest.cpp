/*
 * Sends events and commands to views of the tree prepared by ViewTreeTest and checks what they
 * leave behind. runEvent() goes through a view's event handling and reaches the commands attached
 * to that event, while runCommand() names the commands directly. Results show up as attributes,
 * active states, calls recorded by listener objects and log lines. The first half covers commands,
 * including their removal; the second covers what views do with control events by default and how
 * their handlers are registered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ViewTestSupport.h"

namespace zek::test::view_base_ctl_events_test {
namespace {

using Lines = std::vector<std::string>;

std::string argText(CListener* listener, char const* name) {
    auto* node = listener->lastArgs.findNode(CString(name));
    return node ? str(node->value.getString()) : "<none>";
}

// --- View commands ---

using CommandTest = ViewTreeTest;

// One event carries commands with different conditions. In the resting state only the one writing
// "idle" runs, so is-active stays empty.
TEST_F(CommandTest, ConditionsOnTheViewsStates) {
    CView* button = view("button");
    CAttributeMap args;
    ASSERT_EQ("", errorLines(button->runEvent("mouse-release", args)));
    EXPECT_EQ("", attr(button, "is-active"));
    EXPECT_EQ("idle", attr(button, "released"));

    // While "pushed" fades in, no condition holds.
    button->setAttribute("released", "", true);
    shared->setTime(1.0);
    ASSERT_EQ("", errorLines(button->setState(CString("pushed"), false)));
    ASSERT_TRUE(button->getStateData()->isMorphRunning);
    ASSERT_EQ("", errorLines(button->runEvent("mouse-release", args)));
    EXPECT_EQ("", attr(button, "is-active"));

    // These frames carry the clock past the end of the fade. From then on "pushed" counts as
    // reached, and each release flips is-active, first to 1 and then to 0.
    frame(1.1);
    frame(1.2);
    ASSERT_FALSE(button->getStateData()->isMorphRunning);
    ASSERT_EQ("", errorLines(button->runEvent("mouse-release", args)));
    EXPECT_EQ("1", attr(button, "is-active"));
    ASSERT_EQ("", errorLines(button->runEvent("mouse-release", args)));
    EXPECT_EQ("0", attr(button, "is-active"));
    EXPECT_EQ("", attr(button, "released"));
}

TEST_F(CommandTest, RunEventOnEachTargetWithParametersAndForwarding) {
    CView* button = view("button");
    CAttributeMap args;
    // The command declares "mode", so the value sent with the event replaces the declared one. It
    // does not declare "other", so that argument is not passed on.
    args[CString("mode")].assignOptimal(CString("forwarded"));
    args[CString("other")].assignOptimal(CString("kept back"));
    ASSERT_EQ("", errorLines(button->runEvent("mouse-press", args)));
    EXPECT_EQ((Lines{"ui.root.peer-a:on-ping", "ui.root.peer-b:on-ping"}), callNames());
    for (char const* name : {"peer-a", "peer-b"}) {
        auto* peer = view<CListener>(name);
        EXPECT_EQ("forwarded", argText(peer, "mode"));
        EXPECT_EQ(3, peer->lastArgs.findNode(CString("count"))->value.getInt(0));
        EXPECT_EQ("ui:win-message", argText(peer, "popup-tag"));
        EXPECT_EQ("<none>", argText(peer, "other"));
        EXPECT_EQ("<none>", argText(peer, "missing"));
    }
    const Lines log = logLines();
    // A target that cannot be found is logged but does not fail the event, and both peers still
    // receive their calls.
    EXPECT_NE(log.end(), std::find(log.begin(), log.end(),
                                   "Target not found: '^ghost' (command mouse-press) // ui.root.button"));

    // Without arguments nothing is forwarded; the declared value stays.
    clearCalls();
    ASSERT_EQ("", errorLines(button->runCommand(CString("mouse-press"), nullptr)));
    EXPECT_EQ("declared", argText(view<CListener>("peer-b"), "mode"));
}

TEST_F(CommandTest, NoTargetRunsAndLogsNothing) {
    // The log may already hold lines from earlier work, so its length is compared before and
    // after. A command without a target stays silent, unlike one whose target cannot be found.
    const size_t before = logLines().size();
    CAttributeMap args;
    ASSERT_EQ("", errorLines(view("button")->runEvent("mouse-press-r", args)));
    EXPECT_TRUE(callNames().empty());
    EXPECT_EQ(before, logLines().size());
}

TEST_F(CommandTest, AParameterObjectWithOtherChildrenFails) {
    // The wrong child is detected before anything is called, so the event fails as a whole and no
    // listener has been reached.
    EXPECT_EQ("Unexpected tag 'core:object', expected <param>.",
              errorMessage(view("button")->runEvent("mouse-cancel")));
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CommandTest, CommandsOfOneEventRunInLoadOrder) {
    CView* button = view("button");
    // The two commands write to different objects, so neither result overwrites the other and both
    // can be checked afterwards.
    ASSERT_EQ("", errorLines(button->runCommand(CString("twice"), nullptr)));
    EXPECT_EQ("first", attr(button, "order"));
    EXPECT_EQ("second", attr(view<CObject>("peer-a"), "order"));
}

TEST_F(CommandTest, SetAttrWritesTheValueLiterally) {
    CView* button = view("button");
    CObject* command = button->findObject(".caption");
    ASSERT_NE(nullptr, command);
    // A preset name handed to the command from outside.
    ASSERT_EQ(0,
              command->setAttributeLiteral(CString("set-attr-value"), CString("Preset {full-name}"), true));
    ASSERT_EQ("", errorLines(button->runCommand(CString("set-caption"), nullptr)));
    // The braces must arrive unchanged. If either storing the value on the command or writing it
    // to the button expanded them, the name in braces would be gone.
    EXPECT_EQ("Preset {full-name}", attr(button, "caption"));
}

TEST_F(CommandTest, ToggleStateAndReleasedCommands) {
    CView* button = view("button");
    ASSERT_EQ("", errorLines(button->runCommand(CString("toggle"), nullptr)));
    EXPECT_TRUE(button->isStateActive(CString("hover")));
    ASSERT_EQ("", errorLines(button->runCommand(CString("toggle"), nullptr)));
    EXPECT_FALSE(button->isStateActive(CString("hover")));

    // Releasing one command leaves the event's others; the last one takes the entry.
    auto const& commands = button->getStateData()->commands;
    button->findObject(".first")->release();
    ASSERT_NE(nullptr, commands.findNode(CString("twice")));
    EXPECT_EQ(1, commands.findNode(CString("twice"))->value.getCount());
    // With its last command gone the event's entry must disappear as well, rather than remain as
    // an empty list.
    button->findObject(".second")->release();
    EXPECT_EQ(nullptr, commands.findNode(CString("twice")));
}

TEST_F(CommandTest, AReleasedCommandIsGoneEvenAfterItsEventChanged) {
    CView* button = view("button");
    CObject* command = button->findObject(".caption");
    // The command was loaded under "set-caption". Its release has to clear that entry although the
    // attribute now says something else; otherwise the table would keep pointing to a released
    // command.
    command->setAttribute("on-event", "renamed", true);
    command->release();
    EXPECT_EQ(nullptr, button->getStateData()->commands.findNode(CString("set-caption")));
    // Running an event that has no commands left succeeds and does nothing.
    ASSERT_EQ("", errorLines(button->runCommand(CString("set-caption"), nullptr)));
}

TEST_F(CommandTest, ACommandOutsideAViewFails) {
    CObject* holder = nullptr;
    // A plain object accepts children but is no view, so the command has nowhere to register and
    // its creation returns an error.
    ASSERT_EQ(0, root->createChild(holder, names::TagObject, "holder", false, nullptr, nullptr));
    CViewCommand* command = nullptr;
    EXPECT_EQ(
        "Parent object is not a view.",
        errorMessage(holder->createChild(command, names::TagViewCommand, "c", false, nullptr, nullptr)));
}

// --- Control-event defaults ---

using CtlEventsTest = ViewTreeTest;

TEST_F(CtlEventsTest, MouseEnterSetsHoverAndRunsItsCommands) {
    CView* button = view("button");
    CView* frameView = view("button.frame");
    // Two effects come from one event: the view itself takes "hover", and its own commands give
    // "shown" to the frame inside it. Leaving has to undo both.
    ASSERT_EQ("", errorLines(button->runEvent("mouse-enter")));
    EXPECT_TRUE(button->isStateActive(CString("hover")));
    EXPECT_TRUE(frameView->isStateActive(CString("shown")));
    ASSERT_EQ("", errorLines(button->runEvent("mouse-exit")));
    EXPECT_FALSE(button->isStateActive(CString("hover")));
    EXPECT_FALSE(frameView->isStateActive(CString("shown")));

    // Without commands of its own a view still takes "hover".
    ASSERT_EQ("", errorLines(frameView->runEvent("mouse-enter")));
    EXPECT_TRUE(frameView->isStateActive(CString("hover")));
}

TEST_F(CtlEventsTest, OtherInputChangesNothingOnAPlainView) {
    CView* v = view("panel.child");
    CAttributeMap args;
    // The events in this loop are sent with an argument map and those in the next one without,
    // matching the two kinds of handler. The event name is added to a failed check, since the loop
    // alone would not show which one failed.
    for (char const* event : {"focus", "key-press", "key-release", "mouse-wheel", "mouse-xbutton-press",
                              "mouse-xbutton-release", "mouse-move", "mouse-press", "mouse-release-r"})
        EXPECT_EQ("", errorLines(v->runEvent(event, args))) << event;
    for (char const* event :
         {"blur", "mouse-enter-top", "mouse-exit-top", "mouse-top-exit", "mouse-cancel-r"})
        EXPECT_EQ("", errorLines(v->runEvent(event))) << event;
    EXPECT_TRUE(callNames().empty());
}

TEST_F(CtlEventsTest, RoutingFlags) {
    // A view built directly lets clicks through, whereas one loaded with the tree does not until
    // the attribute says so.
    CView constructed;
    EXPECT_TRUE(constructed.getIsClickThrough());
    CView* v = view("plain");
    EXPECT_FALSE(v->getIsClickThrough());
    EXPECT_FALSE(v->getIsFocusable());
    ASSERT_EQ("", errorLines(v->setAttribute("is-click-through", "true", true)));
    EXPECT_TRUE(v->getIsClickThrough());
}

TEST_F(CtlEventsTest, ResetFocusTellsTheWindow) {
    ASSERT_EQ("", errorLines(view("faded.inner")->resetFocus()));
    // The window counts the notices it receives, so 1 means that the inner view's reset reached it
    // once.
    EXPECT_EQ(1, window->getIntAttribute("focus-lost"));
    view("")->setAttribute("window", "ui.nowhere", true);
    // With the window name changed to one that does not lead to this window, the reset still
    // succeeds and the count stays at 1.
    ASSERT_EQ("", errorLines(view("faded.inner")->resetFocus()));
    EXPECT_EQ(1, window->getIntAttribute("focus-lost"));
}

TEST_F(CtlEventsTest, HandlerTableOfTheViewBaseClasses) {
    // Registration fills a table passed in from outside, so the handlers can be examined without
    // creating a view.
    CObjectHandlers table;
    CView::registerHandlers(table);
    // The placement and control names, and CView's own six attributes and nine
    // events (the class table's test checks every name).
    EXPECT_EQ(38, table.attrHandlers.getCount());
    EXPECT_EQ(32, table.eventHandlers.getCount());
    for (char const* name :
         {"alignment-h", "height", "is-hidden", "is-visible", "spread", "is-click-through"})
        EXPECT_NE(nullptr, table.attrHandlers.findNode(CString(name))) << name;
    // Events whose handlers are registered without an argument map. Together with the 14 names in
    // the next list, 23 of the 32 events have their kind checked.
    const Lines plain{"blur",       "mouse-cancel",   "mouse-cancel-r", "mouse-enter", "mouse-enter-top",
                      "mouse-exit", "mouse-exit-top", "mouse-top-exit", "timer"};
    const Lines withArgs{"release-child-bridged",
                         "set-state",
                         "unset-state",
                         "focus",
                         "key-press",
                         "key-release",
                         "mouse-move",
                         "mouse-press",
                         "mouse-press-r",
                         "mouse-release",
                         "mouse-release-r",
                         "mouse-wheel",
                         "mouse-xbutton-press",
                         "mouse-xbutton-release"};
    for (auto const& name : plain) {
        auto const* entry = table.eventHandlers.findNode(CString(name.c_str()));
        // Stops the test when a name is missing, because the next line reads the entry.
        ASSERT_NE(nullptr, entry) << name;
        EXPECT_FALSE(entry->value.takesArgs) << name;
    }
    for (auto const& name : withArgs) {
        auto const* entry = table.eventHandlers.findNode(CString(name.c_str()));
        ASSERT_NE(nullptr, entry) << name;
        EXPECT_TRUE(entry->value.takesArgs) << name;
    }
    // Three distinct handlers, no aliases.
    auto handler = [&](char const* name) {
        return table.eventHandlers.findNode(CString(name))->value.handler;
    };
    EXPECT_NE(handler("mouse-enter-top"), handler("mouse-exit-top"));
    EXPECT_NE(handler("mouse-exit-top"), handler("mouse-top-exit"));
    EXPECT_NE(handler("mouse-enter-top"), handler("mouse-top-exit"));
}

} // namespace
} // namespace zek::test::view_base_ctl_events_test
