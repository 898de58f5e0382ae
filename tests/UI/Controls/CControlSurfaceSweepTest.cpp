#include "CControlSurfaceSweep.h"

#include <gtest/gtest.h>

#include "ControlSurfaceTestSupport.h"
#include "ViewNames.h"
#include "WindowNames.h"

namespace zek::test::control_surface_sweep_test {
namespace {

using CCSPointIndex = CControlSurfaceStructs::CCSPointIndex;

// Ctrl presses on empty space of "sweeper", whose layer is in group 0 and whose
// temporary bands go to the groups of "sweep-groups".
class ControlSurfaceSweepTest : public ControlSurfaceTest {
protected:
    void SetUp() override {
        ControlSurfaceTest::SetUp();
        sweeper = dynamic_cast<CSweepTestSurface*>(root->findObject(CString("ui.root.sweeper")));
        groups = dynamic_cast<CValueList*>(root->findObject(CString("ui.sweep-groups")));
        ASSERT_NE(sweeper, nullptr);
        ASSERT_NE(groups, nullptr);
        CRectangle const& area = sweeper->getViewArea()->getTotalArea();
        ASSERT_EQ("", errorLines(sweeper->handleViewAreaUpdate(area, area)));
    }
    std::string send(char const* event, bool buttonL) {
        CAttributeMap args;
        args[CString(names::ArgIsCtrl)] = 1;
        args[CString(names::ArgIsButtonL)] = buttonL ? 1 : 0;
        args[CString(names::ArgButton)] = buttonL ? 76 : 0;
        return sendMouse(sweeper, event, CPoint(75.0, 50.0), args);
    }
    std::string title(char const* label) {
        return str(root->findObject(CString(label))->getStringAttribute(CString(names::AttrTitle)));
    }
    void setTitles(char const* x, char const* y) {
        for (auto [label, text] : {std::pair{"ui.unit-x", x}, std::pair{"ui.unit-y", y}})
            ASSERT_EQ("", errorLines(root->findObject(CString(label))
                                         ->setAttributeLiteral(CString(names::AttrTitle), CString(text), true)));
    }

    CSweepTestSurface* sweeper = nullptr;
    CValueList* groups = nullptr;
};

// The groups come from the text after each item's last ";" (counted from 1),
// once each, then the current layer's group; a band is inserted in each, the
// layer's own last, and that one is the sweep point. The release deletes them
// all and gives the labels back the titles they had at the press, even after a
// start that failed half way.
TEST_F(ControlSurfaceSweepTest, PressInsertsATemporaryBandPerGroupAndReleaseRemovesThem) {
    struct Case {
        std::vector<char const*> items;
        int failGroup;
        std::vector<int> inserted, deleted;
        bool isStarted;
    } const cases[] = {
        {{"Left;2", "Right;3"}, -100, {1, 2, 0}, {0, 1, 2}, true},
        {{"a;2", "b;3", "again;3", "none", "empty;", "word;x"}, -100, {1, 2, -1, 0}, {-1, 0, 1, 2}, true},
        {{"Left;2", "Right;3"}, 2, {1}, {1}, false},
    };
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(n);
        const std::string titleX = "Freq " + std::to_string(n), titleY = "Gain " + std::to_string(n++);
        setTitles(titleX.c_str(), titleY.c_str());
        CStringList items;
        for (char const* item : c.items)
            items.add(CString(item));
        ASSERT_EQ("", errorLines(groups->setValues(items)));
        sweeper->failGroup = c.failGroup;
        sweeper->inserted.clear();
        sweeper->deleted.clear();
        const int steps = editor.client->getUndoHistoryNames().getCount();

        const std::string errors = send(names::EventMousePress, true);
        EXPECT_EQ(errors.empty(), c.isStarted) << errors;
        EXPECT_EQ(sweeper->inserted, c.inserted);
        EXPECT_TRUE(sweeper->sweep.hasTempPoint());
        if (c.isStarted) {
            EXPECT_EQ(sweeper->sweep.getTempPoint(), CCSPointIndex(0, 1));
            EXPECT_EQ(sweeper->getSelection()->getSelectedPointCount(false), 1);
            EXPECT_TRUE(sweeper->getSelection()->isSelected(CCSPointIndex(0, 1)));
            EXPECT_EQ(title("ui.unit-x"), "Hz");
            EXPECT_EQ(title("ui.unit-y"), "dB");
        } else {
            EXPECT_EQ(title("ui.unit-x"), titleX);
            EXPECT_EQ(title("ui.unit-y"), titleY);
        }

        ASSERT_EQ("", send(names::EventMouseRelease, false));
        tick();
        EXPECT_EQ(sweeper->deleted, c.deleted);
        EXPECT_FALSE(sweeper->sweep.hasTempPoint());
        EXPECT_EQ(title("ui.unit-x"), titleX);
        EXPECT_EQ(title("ui.unit-y"), titleY);
        EXPECT_EQ(sweeper->getSelection()->getSelectedPointCount(false), 0);
        EXPECT_EQ(editor.client->getUndoHistoryNames().getCount(), steps);
    }
}

} // namespace
} // namespace zek::test::control_surface_sweep_test
