/*
 * Checks how the plain value list turns markup into items, splits display text from the full text,
 * limits its length and announces changes. Most tests look up lists that already exist below
 * ui.manual; the last creates its own in order to observe the first build. items() returns the
 * display texts, or the full texts when its second argument is true.
 */
#include "CValueList.h"

#include "ListTestSupport.h"

namespace zek::test::value_list_test {
namespace {

using Items = std::vector<std::string>;

class ValueListTest : public ListTest {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed
    // lookup is reported here under the test that asked.
    CValueList* list(char const* name) {
        cptr<CValueList*> found;
        EXPECT_EQ(errorMessage(ui->findObjectChecked(found, CString("ui.manual.") + name)), "");
        return found.get();
    }
};

TEST_F(ValueListTest, ParagraphsGiveOneItemEach) {
    EXPECT_EQ(items(list("plain")), (Items{"20", "30", "40"}));
    EXPECT_EQ(items(list("plain"), true), (Items{"20", "30", "40"}));
}

TEST_F(ValueListTest, DisplayTextEndsBeforeTheLastSeparator) {
    CValueList* l = list("split");
    // The split is at the last semicolon, so a;b;c shows a;b. With nothing before the separator
    // the display text is empty, and without a separator the whole text is shown.
    EXPECT_EQ(items(l), (Items{"110%", "a;b", "", "whole"}));
    EXPECT_EQ(items(l, true), (Items{"110%;1.1", "a;b;c", ";x", "whole"}));
}

TEST_F(ValueListTest, MarkupTextsJoinAndParagraphsCloseTheItemBefore) {
    EXPECT_EQ(items(list("markup")), (Items{"lead+closes", "one[BR]two", "tail"}));
}

TEST_F(ValueListTest, CapacityCutsComputedItemsAfterTheLeadingOnes) {
    CValueList* l = list("capped");
    EXPECT_EQ(l->getLeadCount(), 1);
    EXPECT_EQ(items(l), (Items{"---", "a", "b"}));
    // A capacity of 0 lifts the limit, and the change rebuilds the list at once.
    ASSERT_EQ(l->setAttribute(CString("max-capacity"), 0, true), 0);
    EXPECT_EQ(items(l), (Items{"---", "a", "b", "c", "d", "e"}));
}

TEST_F(ValueListTest, OnlyChangesAreAnnouncedButSetValuesAlwaysIs) {
    CValueList* l = list("plain");
    watcher->watch(l, "values-changed", "on-values");
    // The rebuild yields the same three items, so nothing is announced.
    ASSERT_EQ(l->runEvent(CString("update-values")), 0);
    EXPECT_TRUE(Log.empty());
    CStringList same;
    for (char const* t : {"20", "30", "40"})
        same.add(CString(t));
    ASSERT_EQ(l->setValues(same), 0);
    EXPECT_EQ(Log, (Items{"watcher:values"}));
    // setValues does not split: both forms are the given texts.
    CStringList split;
    split.add(CString("x;1"));
    ASSERT_EQ(l->setValues(split), 0);
    EXPECT_EQ(items(l), (Items{"x;1"}));
}

TEST_F(ValueListTest, FirstBuildIsAnnouncedThenReady) {
    ListWatcher* w = watcher;
    CObject* node = make(ui, "late");
    CValueList* l = nullptr;
    // The watcher subscribes by name before the list exists.
    w->listenObject(CString("ui.late.l"), CString("values-changed"), CString("on-values"));
    w->listenObject(CString("ui.late.l"), CString("value-list-ready"), CString("on-dyn"));
    // The values are announced before the ready event, so a listener for ready can already read
    // the items.
    ASSERT_EQ(tryMake(node, "ui:value-list-manual", "l", {{"add-empty-value", "true"}}, l), 0);
    EXPECT_EQ(Log, (Items{"watcher:values", "watcher:dyn"}));
}

} // namespace
} // namespace zek::test::value_list_test
