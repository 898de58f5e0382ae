/*
 * Checks that a group label's title follows the value list it is bound to. The list is changed
 * through setValues and the title is read back at once from the first paragraph of the label's
 * editor, so the label has to update before setValues returns. A label whose list cannot be found
 * is checked through its unchanged title and the message in the log.
 */
#include "CGroupLabel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UI/Controls/TextControlsTestSupport.h"

namespace zek::test::group_label_test {
namespace {

class GroupLabelTest : public TextControlsTest {
protected:
    std::string title(char const* name) {
        return str(view<CGroupLabel>(name)->getEditor()->getParagraph(0)->text);
    }
};

TEST_F(GroupLabelTest, ShowsNoActiveChannelsThenTheJoinedLabelsInListOrder) {
    EXPECT_EQ("No active channels", title("group"));
    auto* list = dynamic_cast<CValueList*>(root->findObject("ui.routing-labels"));
    ASSERT_NE(nullptr, list);
    struct Case {
        std::vector<char const*> labels;
        char const* title;
    } const cases[] = {
        {{"L", "R", "C"}, "L, R, C"},
        {{"Side"}, "Side"},
        {{"{full-name}", "R"}, "{full-name}, R"}, // a user's label is text, never a reference
        {{}, "No active channels"},
    };
    // The rows share one label, so the last one, without labels, also shows that the title returns
    // from "{full-name}, R" to the placeholder.
    for (Case const& c : cases) {
        CStringList labels;
        for (char const* label : c.labels) labels.add(CString(label));
        ASSERT_EQ("", errorLines(list->setValues(labels)));
        EXPECT_EQ(c.title, title("group")) << c.title;
    }
}

TEST_F(GroupLabelTest, AMissingListIsLoggedAndLeavesTheTitle) {
    EXPECT_EQ("kept", title("orphan"));
    EXPECT_GE(logged("Target object not found: ui.no-such-list"), 1);
}

} // namespace
} // namespace zek::test::group_label_test
