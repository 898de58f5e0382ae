/*
 * Drives control surfaces through named events and attributes, then checks the results from
 * outside: gains, undo steps, a timer child and a filter type parameter. The reset and copy tests
 * go through one fixture helper, which runs the event and then ticks before any value is read. The
 * timer and pop-up tests call the surface directly and first register the creators they need.
 * Steps inside a test build on each other, so the order of cases and attribute calls matters.
 */
#include "CControlSurfaceEvents.h"

#include <gtest/gtest.h>

#include "CUpdateTimer.h"
#include "CUpdateTimerGroup.h"
#include "CValueList.h"
#include "ControlSurfaceTestSupport.h"

namespace zek::test::control_surface_commands_test {
namespace {

class ControlSurfaceCommandsTest : public SliderGestureTest {
protected:
    // Turns the key and text pairs into an attribute map for the event. An empty result means that
    // the event reported no errors.
    std::string command(CControlSurface* target, char const* event, AttrList args) {
        CAttributeMap map;
        for (auto const& [key, text] : args)
            map[CString(key)].assignOptimal(CString(text));
        // The errors are taken before the tick, so the returned text covers the event alone.
        const std::string errors = errorLines(target->runEvent(CString(event), map));
        tick();
        return errors;
    }
    // Group 0 reads the "sliders" layer; any other number reads "underlays".
    double gainOf(int group, int band) {
        char const* layer = group == 0 ? "sliders" : "underlays";
        return value(layer, band);
    }
};

// One undo step for the whole reset, named after the title and the group it
// names; the read-only layer keeps its values.
TEST_F(ControlSurfaceCommandsTest, ResetIsOneNamedUndoStep) {
    // An empty title gives the fixed name without a group, even though a group is passed.
    struct Case {
        char const* title;
        char const* group;
        std::string name;
    } const cases[] = {
        {"", "1", "Control surface reset"},
        {"Bands", "1", "Bands (" + std::string(editor.client->getGroupName(1).getCStr()) + ") reset"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        // Both gains are set again for each case, because the previous reset has already put band
        // 3 of the sliders back to its default.
        hostSets(0, 3, 6.0);
        hostSets(1, 3, -6.0);
        const double underlay = gainOf(1, 3);
        // Counted after the host's changes, so the difference of one belongs to the reset alone.
        const int steps = undoSteps();
        ASSERT_EQ("", command(bars, "reset", {{"title", c.title}, {"group", c.group}}));
        EXPECT_NEAR(gainOf(0, 3), gainParam("sliders")->getDefAutomationValue(3, 0), 1e-12);
        EXPECT_EQ(gainOf(1, 3), underlay);
        EXPECT_EQ(undoSteps(), steps + 1);
        EXPECT_EQ(lastUndoName(), c.name);
    }
}

// "text" counts groups from 1: "2" copies the gains of group 0 into group 1, "1"
// names the group shown and copies nothing.
TEST_F(ControlSurfaceCommandsTest, CopyGroupCountsGroupsFromOne) {
    CObject* view = root->findObject(CString("ui.root"));
    auto* copier = makeWith<CControlSurface>(view, "copier", names::TagControlSurface,
                                             {{"interface-client", "ui.editor0.interface-client"}});
    // Sixteen points are enough to cover band 7, which the cases compare.
    CObject* layer = makeWith(copier, "gains", names::TagControlSurfaceLayer,
                              {{"point-count", "16"}, {"is-editable", "true"}});
    makeWith(layer, names::NameUIParamY, "ui:ui-param", {{"bridge", "ui.editor0.gains-bridge"}});
    struct Case {
        char const* text;
        bool copied;
    } const cases[] = {{"1", false}, {"2", true}};
    // "1" has to run first: it leaves the two gains different, while "2" makes them equal and the
    // check below would then stop a later case.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        const double own = gainOf(0, 7), other = gainOf(1, 7);
        ASSERT_NE(own, other);
        const int steps = undoSteps();
        ASSERT_EQ("", command(copier, "copy-group", {{"text", c.text}}));
        EXPECT_EQ(gainOf(0, 7), own);
        EXPECT_EQ(gainOf(1, 7), c.copied ? own : other);
        EXPECT_EQ(undoSteps(), steps + (c.copied ? 1 : 0));
    }
}

// "update-fps" makes the timer child, retunes it and releases it.
TEST_F(ControlSurfaceCommandsTest, UpdateFpsCreatesRetunesAndReleasesTheTimer) {
    static RegistryMark registered;
    if (!registered) {
        registered = true;
        static const CreatorRow rows[] = {
            {names::TagUpdateTimer, &CUpdateTimer::create, &CUpdateTimer::registerHandlers},
            {names::TagUpdateTimerGroup, &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerHandlers},
        };
        static CObjectHandlers tables[std::size(rows)];
        registerCreators(rows, tables);
    }
    // Looks the child up afresh on each call and gives null when there is none, so creation and
    // release both show.
    auto timer = [&] { return dynamic_cast<CUpdateTimer*>(bars->findObject(CString(".update-timer"))); };
    auto setFps = [&](char const* fps) {
        return errorLines(bars->setAttribute(CString(names::AttrUpdateFPS), CString(fps), true));
    };
    // The tag names the template, so it is set before the first rate above zero asks for a timer.
    ASSERT_EQ("", errorLines(bars->setAttribute(CString(names::AttrTimerTag), CString("cs:update-timer"), true)));
    ASSERT_EQ("", setFps("0"));
    EXPECT_EQ(timer(), nullptr);
    ASSERT_EQ("", setFps("40"));
    CUpdateTimer* first = timer();
    ASSERT_NE(first, nullptr);
    // The interval is 1000 / rate: 40 gives 25, and 20 gives 50 below.
    EXPECT_EQ(first->getInterval(), 25);
    ASSERT_EQ("", setFps("20"));
    // The same pointer shows that the existing timer was retuned, not replaced.
    EXPECT_EQ(timer(), first);
    EXPECT_EQ(first->getInterval(), 50);
    // From here on "first" must not be dereferenced, since its timer has been released.
    ASSERT_EQ("", setFps("0"));
    EXPECT_EQ(timer(), nullptr);
    ASSERT_EQ("", setFps("40"));
    ASSERT_NE(timer(), nullptr);
    EXPECT_EQ(timer()->getInterval(), 25);

    // A name that is no template makes no timer and says so.
    ASSERT_EQ("", setFps("0"));
    // With the rate at 0 the unknown name is accepted without an error; it is reported only once a
    // rate asks for a timer.
    ASSERT_EQ("", errorLines(bars->setAttribute(CString(names::AttrTimerTag), CString("cs:no-such-timer"), true)));
    EXPECT_NE(setFps("40").find("Run-time template 'cs:no-such-timer' does not exist."), std::string::npos);
    EXPECT_EQ(bars->findObject(CString(".update-timer")), nullptr);
}

// The pop-up's choice sets the filter type of each selected point, counted after
// the list's leading entries.
TEST_F(ControlSurfaceCommandsTest, PopupResultSetsTheSelectedPointsFilterType) {
    static RegistryMark registered;
    if (!registered) {
        registered = true;
        static const CreatorRow rows[] = {{"test:popup-value-list", &CValueList::create, &CValueList::registerHandlers}};
        static CObjectHandlers tables[std::size(rows)];
        registerCreators(rows, tables);
    }
    auto* modes = makeWith<CValueList>(ui, "popup-modes", "test:popup-value-list", {});
    // Positions in the list stand for the types: Off is 0, Bell 1 and Shelf 2.
    CStringList titles;
    for (char const* t : {"Off", "Bell", "Shelf"})
        titles.add(CString(t));
    ASSERT_EQ("", errorLines(modes->setValues(titles)));
    CObject* view = root->findObject(CString("ui.root"));
    auto* typed = makeWith<CTestControlSurface>(view, "p-typed", TagTestControlSurface, {{"width", "100"}, {"height", "20"}});
    CObject* layer = makeWith(typed, "bands", names::TagControlSurfaceLayer,
                              {{"point-count", "3"}, {"is-editable", "true"}, {"filter-mode-value-list", "ui.popup-modes"}});
    // Starts at type 1, so both choices below, 0 and 2, have to change it.
    auto* mode = makeWith<CUIParam>(layer, names::NameUIParamFilterMode, "ui:ui-param",
                                    {{"is-simple-attr", "true"}, {"shared-attribute-value", "1"}});
    // The event carries only an index, so the point it applies to must be selected beforehand.
    typed->getSelection()->selectPoint(CCSPointIndex(0, 0), false);
    ASSERT_EQ(typed->getSelection()->getSelectedPointCount(false), 1);
    for (int index : {0, 2}) {
        CAttributeMap args;
        args[CString(names::ArgIndex)] = index;
        ASSERT_EQ("", errorLines(typed->runEvent(CString(names::EventPopupResult), args)));
        // This list has no leading entries, so nothing is subtracted and index 2 gives type 2.
        EXPECT_EQ(double(mode->getRealValue(0, -1)), index);
    }
}

} // namespace
} // namespace zek::test::control_surface_commands_test
