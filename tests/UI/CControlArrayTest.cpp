// The control array as an output-routing panel (ControlArrayTest.xml): plain buttons
// made per channel, on a routing parameter whose values start at 1.
#include "CControlArray.h"

#include <gtest/gtest.h>

#include "Controls/CButton.h"
#include "ListTestSupport.h"
#include "ViewTestSupport.h"

namespace zek::test::control_array_test {
namespace {

// A stand-in routing value list: the '|'-separated "items", each carrying the value
// at its position in the blank-separated "values".
struct CRoutingSources : CDynListObject {
    static CObject* create() { return new CRoutingSources; }
    // Pairs the text at each position with the number at the same position. A text beyond the end
    // of "values" gets -1, so uneven lists still give every item a record.
    void generateList(int listId, CStringList& items) override {
        CStringList texts, values;
        getStringAttribute("items").split(texts, '|', true, true);
        getStringAttribute("values").split(values, ' ', true, true);
        for (int i = 0; i < texts.getCount(); ++i) {
            items.add(texts[i]);
            // The record is filed under i while the text is appended, so record and text match as
            // long as items arrives empty. Value and position are separate things: "Side 1" sits
            // at position 3 but carries value 5.
            listItems[listId][i].value = i < values.getCount() ? values[i].getInt(-1) : -1;
        }
    }
};

// The window of the panel: a chosen popup item asks it to close the popup.
struct CPanelWindow : CTestWindow {
    static CObject* create() { return new CPanelWindow; }
    // The inherited handlers go in first, then the one for closing the popup. It answers 0, the
    // success code, so a popup choice in the tests does not fail for want of a window that can
    // close. The unary plus turns the lambda into a plain function pointer.
    static void registerHandlers(CObjectHandlers& handlers) {
        CTestWindow::registerHandlers(handlers);
        handlers.regEvent(names::EventPopupClose, +[](CObject*) { return 0L; });
    }
};

// Holds the loaded panel and reads it from both ends: button and children show what the array made
// of the parameter, while element and undoCount show what a choice on the panel wrote back.
class ControlArrayTest : public ListTest {
protected:
    // The parameter is declared, made live and bridged before the XML is loaded, so it exists by
    // the time the objects of the panel are created. The ticks on both sides of the load let
    // pending updates run before array is looked up.
    void SetUp() override {
        ensureViewRegistry();
        ListTest::SetUp();
        static RegistryMark registered;
        if (!registered) {
            registered = true;
            static const CreatorRow rows[] = {
                {"ui:button-base", &CButton::create, &CButton::registerHandlers},
                {"ui:control-array", &CControlArray::create, &CControlArray::registerHandlers},
                {"test:routing-sources", &CRoutingSources::create, &CObject::registerHandlers},
                {"test:panel-window", &CPanelWindow::create, &CPanelWindow::registerHandlers},
            };
            // registerCreator is given the address of a table, so the tables are static and
            // outlive the fixture, which googletest builds anew for each test.
            static CObjectHandlers tables[std::size(rows)];
            for (std::size_t i = 0; i < std::size(rows); ++i) {
                // A tag that already has a creator keeps it, and its entry in tables stays
                // unfilled. Registration therefore does not depend on which other tests ran
                // earlier in the process.
                if (CObject::Creators.findNode(CString(rows[i].tag))) continue;
                rows[i].registrar(tables[i]);
                ASSERT_EQ(0, CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]));
            }
        }
        CObject* io = audio->findObject(CString(".modMain.io-params"));
        // The minimum is 1 and the four channels default to 2, 3, 1 and 5. The expected texts and
        // the toggle test below rest on these numbers.
        declare(io, "out-routing", "", "shared::audio.paramcvt.enum", "1", "8", "2,3,1,5");
        live("plugin.modMain.io-params.out-routing", defs.back().second);
        bridge("out-routing", "io-params.out-routing");
        tick();
        ASSERT_EQ(errorLines(ui->loadXMLData(CString("ControlArrayTest.xml"), false)), "");
        tick();
        array = dynamic_cast<CControlArray*>(ui->findObject(CString("ui.root.routing")));
        ASSERT_NE(array, nullptr);
    }

    // Children are named "object" plus their zero-based index. The result is null both for a
    // missing child and for one that is not a button.
    CButton* button(int i) {
        return dynamic_cast<CButton*>(ui->findObject(CString("ui.root.routing.object") + CString::itos(i)));
    }
    // The fallback of -99 equals none of the expected values, so an element that cannot be read
    // fails the comparison.
    double element(int i) {
        return collector->getParam(CString("plugin.modMain.io-params.out-routing")).getStorage().getElementValue(
            0, i, -99.0);
    }
    int undoCount() { return client->getUndoHistoryNames().getCount(); }

    // Each child as "title value value-title [error]".
    std::vector<std::string> children() {
        std::vector<std::string> out;
        for (int i = 0; i < array->getObjectCount(); ++i) {
            CButton* b = button(i);
            // Stopping here returns a short list, so the comparison in the test fails with a
            // readable difference instead of a null access.
            if (!b) return out;
            std::string line = str(b->getStringAttribute("object-title")) + " " +
                               std::to_string(b->getIntAttribute("object-value")) + " " +
                               str(b->getStringAttribute("object-value-title"));
            if (b->isStateActive(CString("error"))) line += " error";
            out.push_back(line);
        }
        return out;
    }

    CControlArray* array = nullptr;
};

// Follows the way from parameter value to button: the minimum is subtracted, the item whose record
// carries the result is looked up, and the button gets that item's position and text. Without such
// an item it gets -1, the placeholder and the error state.
TEST_F(ControlArrayTest, BuildsOneButtonPerChannelWithItsSourceOrAnError) {
    ASSERT_EQ(array->getObjectCount(), 4);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(button(i), nullptr) << i;
        EXPECT_EQ(button(i)->getIntAttribute("object-index"), i);
        EXPECT_EQ(button(i)->getIntAttribute("object-index-incr"), i + 1);
        EXPECT_EQ(str(button(i)->getStringAttribute("object-value-list")), "ui.sources");
    }
    // Values 2, 3, 1 are sources 1, 2, 0 (minimum 1); 5 has no item.
    EXPECT_EQ(children(), (std::vector<std::string>{"L 1 In 1", "R 2 In 2", "SC1 0 Off", "SC2 -1 ? error"}));

    // The instance routes SC2 to a listed source: the error goes.
    set("out-routing", 3, {6});
    // 6 minus the minimum 1 is 5, the value of "Side 1". The button shows that item's position, 3,
    // and not its value.
    EXPECT_EQ(children().back(), "SC2 3 Side 1");
    set("out-routing", 0, {8});
    // 8 minus 1 is 7, which no item carries.
    EXPECT_EQ(children().front(), "L -1 ? error");

    // Disabled: no value titles, and the error states stay as they were.
    ASSERT_EQ(errorLines(array->setAttribute(CString("is-disabled"), CString("true"), true)), "");
    // The double blank in the first text comes from the empty value title between "-1" and "
    // error"; the other texts end in a blank for the same reason.
    EXPECT_EQ(children(), (std::vector<std::string>{"L -1  error", "R 2 ", "SC1 0 ", "SC2 3 "}));
    ASSERT_EQ(errorLines(array->setAttribute(CString("is-disabled"), CString("false"), true)), "");
    // Enabling brings the titles back without a new write to the parameter.
    EXPECT_EQ(children(), (std::vector<std::string>{"L -1 ? error", "R 2 In 2", "SC1 0 Off", "SC2 3 Side 1"}));
}

// A value without an item shows the array's own placeholder, else its ancestor's.
TEST_F(ControlArrayTest, APlaceholderTitleOfItsOwnWinsOverTheInheritedOne) {
    for (auto [path, placeholder] : {std::pair{"ui.placeholders.own.object3", "-"}, {"ui.placeholders.inherited.object3", "~"}}) {
        CObject* child = ui->findObject(CString(path));
        ASSERT_NE(child, nullptr) << path;
        EXPECT_EQ(str(child->getStringAttribute("object-value-title")), placeholder) << path;
    }
}

// Runs the same choice with and without "combine-changes". Either way one element changes and the
// history grows by one entry.
TEST_F(ControlArrayTest, APopupChoiceWritesMinimumPlusValueAsOneUndoStep) {
    struct Case {
        char const* name;
        bool combine;
    };
    for (Case const& c : {Case{"one change of the parameter", false}, Case{"one gesture of the group undo", true}}) {
        SCOPED_TRACE(c.name);
        set("out-routing", 0, {2, 3, 1, 5});
        // Counted after the reset above, so undo entries made by the reset do not enter the
        // comparison.
        const int before = undoCount();
        // The button's popup offered the sources; "Side 1" (position 3, value 5) was chosen.
        CAttributeMap args;
        // The argument is the position in the list. The array has to turn it into the item's value
        // before writing: position 3 has value 5, and 1 + 5 gives the 6 expected below.
        args[CString("index")] = 3;
        if (c.combine) args[CString("combine-changes")] = 1;
        ASSERT_EQ(errorLines(button(1)->runEvent(CString("popup-result"), args)), "");
        tick();
        EXPECT_EQ(element(1), 6.0);
        // The neighbouring channel must keep its value, as the write concerns a single element.
        EXPECT_EQ(element(0), 2.0);
        EXPECT_EQ(undoCount(), before + 1);
        EXPECT_EQ(children()[1], "R 3 Side 1");
    }
}

TEST_F(ControlArrayTest, ToggleSwitchesBetweenTheDefaultAndTheLastOtherValue) {
    // Toggles one channel and ticks, so the new value has arrived before the caller reads the
    // element.
    auto toggle = [&](int index) {
        CAttributeMap args;
        args[CString("object-index")] = index;
        EXPECT_EQ(errorLines(array->runEvent(CString("toggle-default-value"), args)), "");
        tick();
    };
    set("out-routing", 1, {7}); // the default is 3
    // 7 differs from the default 3, so 3 is written and 7 is remembered; the second call finds the
    // default and goes back to 7.
    toggle(1);
    EXPECT_EQ(element(1), 3.0);
    toggle(1);
    EXPECT_EQ(element(1), 7.0);
    // Never toggled and at its default: stays there.
    toggle(2);
    EXPECT_EQ(element(2), 1.0);
}

// Each case breaks the creation of the first child at a different point: no tag given, a tag
// without a template, and a tag whose object is not a view.
TEST_F(ControlArrayTest, ChildCreationErrorsNameTheCause) {
    struct Case {
        char const* name;
        AttrList attrs;
        char const* message;
    };
    const Case cases[] = {
        {"no template name", {{"object-count", "1"}}, "Object tag not defined."},
        {"unknown template", {{"object-count", "1"}, {"object-tag", "test:none"}},
         "Run-time template 'test:none' does not exist."},
        {"template of a non-view", {{"object-count", "1"}, {"object-tag", "ui:ui-param"}},
         "Object of invalid class created (child tag 'ui:ui-param', child name 'object0')."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        long err = 0;
        makeWith<CControlArray>(ui->findObject(CString("ui.root")), "broken", "ui:control-array", c.attrs, &err);
        const std::string lines = errorLines(err);
        // The message is searched for within the text, as the error may carry further lines around
        // it.
        EXPECT_NE(lines.find(c.message), std::string::npos) << lines;
        // A failed array can still be in the tree. It is released so that the next case can use
        // the name "broken" again.
        if (CObject* broken = ui->findObject(CString("ui.root.broken"))) broken->release();
    }
}

} // namespace
} // namespace zek::test::control_array_test
