/*
 * Checks how CParamGroupSelector keeps its selected group among those its list offers. The
 * selection is held in a bridged parameter or, without one, in the object itself; when it is not
 * in the list, it moves to the first listed group. Changes of the parameter and of the list both
 * lead to this check, and the watcher logs each group change that is broadcast.
 */
#include "CParamGroupSelector.h"

#include "ListTestSupport.h"

namespace zek::test::param_group_selector_test {
namespace {

using Items = std::vector<std::string>;

class GroupSelectorTest : public ListTest {
protected:
    // The bridges must exist and have run a tick before declared() loads the XML, whose selector
    // works on them.
    void SetUp() override {
        ListTest::SetUp();
        routingBridges();
        bridge("group-sel", "io-params.group-sel");
        tick();
    }
    // Failures here are only recorded and the result can be null, so callers assert on it before
    // use.
    CParamGroupSelector* declared() {
        EXPECT_EQ(errorLines(ui->loadXMLData(CString("GroupSelectorTest.xml"), false)), "");
        cptr<CParamGroupSelector*> found;
        EXPECT_EQ(errorMessage(ui->findObjectChecked(found, CString("ui.groupsel"))), "");
        return found.get();
    }
};

TEST_F(GroupSelectorTest, SnapsToTheFirstListedGroup) {
    set("grouping", 0, {0, 0, 2, 2, 2, 2, 2, 2});
    set("group-sel", 0, {2});
    CParamGroupSelector* sel = declared();
    ASSERT_NE(sel, nullptr);
    watcher->watch(sel, "group-change", "on-group");
    EXPECT_EQ(sel->getGroupIndex(), 2);
    // Group 1 is not in use: the selection goes to group 0, the first listed.
    set("group-sel", 0, {1});
    EXPECT_EQ(sel->getGroupIndex(), 0);
    EXPECT_EQ(Log, (Items{"watcher:group:0"}));
    // Group 2 falls out of use: a selection of 2 moves too, on the list's change.
    set("group-sel", 0, {2});
    set("grouping", 0, {0, 0, 1, 1, 1, 1, 1, 1});
    // The log still holds the earlier entries: going back to 2 adds the second, and the changed
    // list adds the third without a new selection being set.
    EXPECT_EQ(Log, (Items{"watcher:group:0", "watcher:group:2", "watcher:group:0"}));
}

TEST_F(GroupSelectorTest, SettingTheSameGroupTwiceBroadcastsOnce) {
    CParamGroupSelector* sel = declared();
    ASSERT_NE(sel, nullptr);
    watcher->watch(sel, "group-change", "on-group");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(sel->setGroupIndex(3), 0);
        tick();
    }
    EXPECT_EQ(Log, (Items{"watcher:group:3"}));
    // The index also reaches the plug-in's parameter, as the plain number 3.
    EXPECT_EQ(collector->getParam(CString("plugin.modMain.io-params.group-sel")).getStorage().getElementValue(0, 0, -1),
              3.0);
}

TEST_F(GroupSelectorTest, StoredIndexWithoutParameterIgnoresTheListWhenNegative) {
    auto* sel = makeWith<CParamGroupSelector>(ui, "plain", "ui:param-group-selector",
                                              {{"interface-client", "ui.interface-client"},
                                               {"active-groups-list", "ui.manual.plain"}});
    ASSERT_NE(sel, nullptr);
    // Nothing is selected yet, and -1 stays as it is instead of moving to the first listed group.
    EXPECT_EQ(sel->getGroupIndex(), -1);
    // The list "20", "30", "40" has no ';': every item stands for group 0.
    ASSERT_EQ(sel->setGroupIndex(5), 0);
    EXPECT_EQ(sel->getGroupIndex(), 0);
}

TEST_F(GroupSelectorTest, GroupNumbersAfterTheLastSemicolon) {
    // The number in the text counts from 1 and the index from 0, so "a;b;3" gives 2. Without a
    // semicolon the item belongs to group 0; a semicolon with no number after it gives -1, yet the
    // name before it is still returned.
    struct Case {
        char const* item;
        int index;
        char const* name;
    } const cases[] = {
        {"Main;1", 0, "Main"}, {"a;b;3", 2, "a;b"}, {"x;y", -1, "x"}, {"plain", 0, "plain"}, {";", -1, ""},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(CParamGroupSelector::extractGroupIndexFromString(CString(c.item)), c.index) << c.item;
        EXPECT_EQ(std::string(CParamGroupSelector::extractGroupNameFromString(CString(c.item)).getCStr()), c.name);
    }
}

} // namespace
} // namespace zek::test::param_group_selector_test
