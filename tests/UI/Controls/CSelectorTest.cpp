// The button-row selectors and the scale drop-down (SelectorsTest.xml).
#include "CSelector.h"

#include <gtest/gtest.h>

#include "SelectorTestSupport.h"

namespace zek::test::selector_test {
namespace {

using Row = std::vector<std::string>;

// --- The base row ---

TEST_F(SelectorsTest, TitlesShowTheTextBeforeTheLastSeparator) {
    auto* s = find<CSelector>("ui.root.plain");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(row(s), Row{});
    setTitles("ui.titles", {"Left;1", "a;b;c", "plain"});
    EXPECT_EQ(row(s), (Row{"Left", "a;b", "plain"}));
    EXPECT_EQ(str(s->getButton(1)->getStringAttribute("real-title")), "a;b;c");
    // Each button reports its index to the selector through its commands.
    mouse(s, 2, "mouse-release");
    EXPECT_EQ(row(s), (Row{"Left", "a;b", "plain*"}));
    mouse(s, 0, "mouse-release");
    EXPECT_EQ(s->getActiveButton(), 0);
}

TEST_F(SelectorsTest, WithoutAListTheCountComesFromTheAttribute) {
    auto* s = find<CSelector>("ui.root.plain");
    ASSERT_EQ(errorLines(s->setAttribute(CString("button-title-list"), CString("ui.nothing"), true)), "");
    ASSERT_EQ(errorLines(s->setAttribute(CString("button-count"), 3, true)), "");
    ASSERT_EQ(errorLines(s->rebuildButtons()), "");
    loop->pump();
    EXPECT_EQ(row(s), (Row{"?", "?", "?"}));
    EXPECT_EQ(str(s->getButton(2)->getStringAttribute("real-title")), "?");
}

// A rebuilt row keeps the active position while its key stays; a changed key, and
// a row too short to hold the old position, fall back to the first button.
TEST_F(SelectorsTest, RebuildKeepsTheActivePositionOnlyForTheSameKey) {
    auto* s = find<CSelector>("ui.root.plain");
    struct Case {
        std::vector<char const*> titles;
        Row expected;
    } const cases[] = {
        {{"x;1", "y;2", "Renamed;3"}, {"x", "y", "Renamed*"}},
        {{"x;1", "y;2", "z;4"}, {"x*", "y", "z"}},
        {{"x;1", "y;2"}, {"x*", "y"}},
        {{}, {}},
    };
    for (auto const& c : cases) {
        setTitles("ui.titles", {"a;1", "b;2", "c;3"});
        ASSERT_EQ(errorLines(s->setActiveButton(2, false)), "");
        setTitles("ui.titles", c.titles);
        EXPECT_EQ(row(s), c.expected) << c.titles.size();
    }
    EXPECT_EQ(s->getActiveButton(), -1);
}

TEST_F(SelectorsTest, SelectionOutsideTheRowOrWithoutIndexDeselectsAll) {
    auto* s = find<CSelector>("ui.root.plain");
    setTitles("ui.titles", {"a", "b"});
    ASSERT_EQ(errorLines(s->setAttribute(CString("active-button"), 1, true)), "");
    EXPECT_EQ(row(s), (Row{"a", "b*"}));
    CAttributeMap noIndex;
    ASSERT_EQ(errorLines(s->runEvent(CString("button-released"), noIndex)), "");
    EXPECT_EQ(row(s), (Row{"a", "b"}));
    EXPECT_EQ(s->getActiveButton(), -1);
    ASSERT_EQ(errorLines(s->setActiveButton(7, true)), "");
    EXPECT_EQ(s->getActiveButton(), -1);
}

TEST_F(SelectorsTest, AMissingButtonTemplateFailsTheRebuild) {
    auto* s = find<CSelector>("ui.root.plain");
    ASSERT_EQ(errorLines(s->setAttribute(CString("button-tag"), CString("test:no-such-button"), true)), "");
    CStringList list;
    list.add(CString("a"));
    EXPECT_NE(errorLines(find<CValueList>("ui.titles")->setValues(list)).find("Run-time template 'test:no-such-button' does not exist."),
              std::string::npos);
    EXPECT_EQ(s->getButtonCount(), 0);
}

// --- The frame-rate row ---

TEST_F(SelectorsTest, FrameRateRowFollowsAndStoresTheSharedRate) {
    auto* fps = find<CSelectorFPS>("ui.root.fps");
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(row(fps), (Row{"20", "30", "40*", "50", "60"}));
    EXPECT_EQ(fps->getIntAttribute("active-button"), 2);

    // A second editor tree of another instance reads the same item.
    CObjectKeeper<CObject*> secondRoot(new CObject);
    secondRoot->initRoot(new CNotifyServer);
    ASSERT_EQ(secondRoot->init(), 0);
    CObject* secondUi = make(secondRoot.get(), "ui", TagBridgeOwner);
    auto* secondFps = makeWith<CSharedAttribute>(
        secondUi, "frames-per-second", "core:shared-attribute",
        {{"storage-type", "global"}, {"attribute", "frames-per-second"}, {"def-value", "40"},
         {"data-name", "test-selectors-fps"}});
    ASSERT_NE(secondFps, nullptr);

    mouse(fps, 4, "mouse-release");
    EXPECT_EQ(str(AppDataGlobal.getString("test-selectors-fps", "")), "60");
    loop->pump();
    EXPECT_EQ(str(secondFps->getStringAttribute("frames-per-second")), "60");
    EXPECT_EQ(str(fps->getStringAttribute("value")), "60");
    EXPECT_EQ(row(fps), (Row{"20", "30", "40", "50", "60*"}));

    // A rate from elsewhere moves the row without writing; one not listed clears it.
    AppDataGlobal.setString("test-selectors-fps", "30", nullptr);
    loop->pump();
    EXPECT_EQ(row(fps), (Row{"20", "30*", "40", "50", "60"}));
    AppDataGlobal.setString("test-selectors-fps", "45", nullptr);
    loop->pump();
    EXPECT_EQ(fps->getActiveButton(), -1);
    EXPECT_EQ(str(AppDataGlobal.getString("test-selectors-fps", "")), "45");
}

// --- The group rows ---

TEST_F(SelectorsTest, GroupRowFollowsItsGroupSelector) {
    auto* edit = find<CSelectorGroup>("ui.root.edit-group");
    auto* sel = find<CParamGroupSelector>("ui.groupsel");
    auto* sel2 = find<CParamGroupSelector>("ui.groupsel2");
    ASSERT_EQ(errorLines(sel->setGroupIndex(1)), "");
    EXPECT_EQ(row(edit), (Row{"A", "B*", "C"}));
    // A group no title carries changes nothing.
    ASSERT_EQ(errorLines(sel->setGroupIndex(5)), "");
    EXPECT_EQ(row(edit), (Row{"A", "B*", "C"}));
    // A click makes the group current; the other row stays with its own selector.
    mouse(edit, 2, "mouse-release");
    EXPECT_EQ(sel->getGroupIndex(), 2);
    EXPECT_EQ(row(find<CSelectorGroup>("ui.root.underlay-group")), (Row{"A*", "B", "C"}));
    EXPECT_EQ(sel2->getGroupIndex(), 0);
    // A rebuilt row selects the current group, wherever it moved.
    setTitles("ui.group-titles", {"C;3", "A;1"});
    EXPECT_EQ(row(edit), (Row{"C*", "A"}));
}

TEST_F(SelectorsTest, RightButtonPushesTheOppositeRowAndChoosesThere) {
    auto* edit = find<CSelectorGroup>("ui.root.edit-group");
    auto* under = find<CSelectorGroup>("ui.root.underlay-group");
    auto* sel2 = find<CParamGroupSelector>("ui.groupsel2");
    mouse(edit, 1, "mouse-press-r");
    EXPECT_EQ(row(under), (Row{"A*", "B^", "C"}));
    mouse(edit, 2, "mouse-enter");  // another button: nothing
    mouse(edit, 1, "mouse-exit");
    EXPECT_EQ(row(under), (Row{"A*", "B", "C"}));
    mouse(edit, 1, "mouse-enter");
    EXPECT_EQ(row(under), (Row{"A*", "B^", "C"}));
    mouse(edit, 1, "mouse-release-r");
    EXPECT_EQ(row(under), (Row{"A", "B*", "C"}));
    EXPECT_EQ(sel2->getGroupIndex(), 1);
    EXPECT_EQ(row(edit), (Row{"A*", "B", "C"}));

    // A cancelled press clears the push and chooses nothing.
    mouse(edit, 2, "mouse-press-r");
    mouse(edit, 2, "mouse-cancel-r");
    EXPECT_EQ(row(under), (Row{"A", "B*", "C"}));
    EXPECT_EQ(edit->getRightPressedIndex(), -1);
}

TEST_F(SelectorsTest, AnOppositeRowThatIsGoneIsLoggedAndLeftAlone) {
    auto* edit = find<CSelectorGroup>("ui.root.edit-group");
    find("ui.root.underlay-group")->release();
    const std::size_t first = capture.console.texts().size();
    mouse(edit, 1, "mouse-press-r");
    mouse(edit, 1, "mouse-release-r");
    EXPECT_EQ(logged(first, "Opposite group selector not found: ^underlay-group // ui.root.edit-group"), 2);
    EXPECT_EQ(row(edit), (Row{"A*", "B", "C"}));
}

// --- The scale drop-down ---

TEST_F(SelectorsTest, ScaleTitlesTheButtonAsAPercentage) {
    auto* scale = find<CSelectorScale>("ui.root.scale");
    auto* button = find("ui.root.scale.button");
    EXPECT_EQ(attr(button, "title"), "100%");
    struct Case {
        char const* scale;
        char const* title;
    } const cases[] = {{"1.25", "125%"}, {"0.8", "80%"}, {"0.125", "13%"}, {"", "0%"}, {"x", "0%"}, {"1e300", "1000000000%"}};
    for (auto const& c : cases) {
        ASSERT_EQ(errorLines(scale->setAttribute(CString("scale"), CString(c.scale), true)), "");
        EXPECT_EQ(attr(button, "title"), c.title) << c.scale;
    }
}

// An entry of two parts is stored, its scale 0 when it is no number (1e400 does not parse); a scale
// whose four-decimal text would not fit its 64-bit integer (from about 9.2e14) is not.
TEST_F(SelectorsTest, ChosenScaleIsStoredWithFourDecimals) {
    auto* scale = find<CSelectorScale>("ui.root.scale");
    struct Case {
        char const* text;
        char const* stored;
    } const cases[] = {
        {"125%;1.25", "1.2500"}, {"80%;0.8", "0.8000"},    {"bad;abc", "0.0000"}, {"neg;-1", "-1.0000"},
        {"huge;1e15", "-1.0000"}, {"huge;-9.3e14", "-1.0000"}, {"big;1e12", "1000000000000.0000"},
        {"big;-900000000000000", "-900000000000000.0000"}, {"huge;1e400", "0.0000"}, {"zero;0", "0.0000"},
        {"150%;1.5", "1.5000"},
        {"125%", "1.5000"},      {"a;1.1;", "1.5000"},
    };
    for (auto const& c : cases) {
        CAttributeMap args;
        args[CString("text")].assignOptimal(CString(c.text));
        args[CString("index")] = 4;
        ASSERT_EQ(errorLines(scale->runEvent(CString("select-scale"), args)), "");
        EXPECT_EQ(str(AppDataLocal.getString("test-selectors-scale", "")), c.stored) << c.text;
    }
    loop->pump();
    EXPECT_EQ(attr(find("ui.root.scale.button"), "title"), "150%");
}

} // namespace
} // namespace zek::test::selector_test
