// The parameter read-out on the loopback instance of the parameter tests: the ruler's
// read-out on a band gain with its edit box, and read-outs on a group name.
#include "CReadOut.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <utility>
#include <vector>

#include "CGlobalSettings.h"
#include "CHIDInfo.h"
#include "CUIParamController.h"
#include "CValueList.h"
#include "ControlNames.h"
#include "TextNames.h"
#include "UI/UIParamTestSupport.h"
#include "UI/ViewTestSupport.h"
#include "WindowNames.h"

namespace zek::test {
// Drives read-outs with synthetic mouse, key and focus events and checks what reaches the
// parameter, the undo history and the gesture log. The fixture registers the view classes, loads
// the layout and adds a read-out for band 0; its helpers then open an edit box, type into it or
// commit a field through a window that tracks the focus. Edits take effect in stages, so the tests
// run delayed operations to open a box, tick before they read values, and pump the loop before
// they expect a box to be gone. The gesture log is shared and keeps growing, so a test clears it
// just before the edit it measures.
void enterTextViewFonts();
} // namespace zek::test

namespace zek::test::read_out_test {

namespace {

// Moves the key focus as the window renderer does: the focused view gets its blur,
// the named one its focus.
class CFocusingWindow : public CTestWindow {
public:
    static CObject* create() { return new CFocusingWindow; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CTestWindow::registerHandlers(handlers);
        handlers.regEvent(names::EventChangeKeyFocus, &onChangeKeyFocus);
        handlers.regEvent(names::EventFocusLost, &onFocusLost);
    }

private:
    // Also serves as the first half of a focus change. A focused view that can no longer be found
    // counts as success, so its removal does not block the next focus.
    static long onFocusLost(CObject* o) {
        auto* self = static_cast<CFocusingWindow*>(o);
        CObject* old = self->findObject(self->focused);
        // Cleared after the lookup but before the blur runs, so a blur handler that comes back
        // here does not blur the same view twice.
        self->focused = CString();
        return old ? old->runEvent(CString(names::EventBlur)) : 0;
    }
    // The old view is blurred first, and an error from its blur stops the change before the new
    // view hears of it. When the requested view is not found, the window is left with nothing
    // focused and reports no error.
    static long onChangeKeyFocus(CObject* o, CAttributeMap& args) {
        auto* self = static_cast<CFocusingWindow*>(o);
        if (long err = onFocusLost(o)) return err;
        CObject* next = self->findObject(args[CString(names::ArgKeyFocusView)].getString());
        if (!next) return 0;
        // Recorded before the focus event, so a handler that gives the focus up again finds the
        // right view to blur.
        self->focused = next->getFullName();
        CAttributeMap focus;
        // The tab flag is passed on because a field focused by Tab has its text selected; a
        // request without the flag counts as false.
        focus[CString(names::ArgIsTab)].assignBool(args[CString(names::ArgIsTab)].getBool(false));
        return next->runEvent(CString(names::EventFocus), focus);
    }
    // Full name of the focused view. A name rather than a pointer, so a view destroyed in the
    // meantime gives a failed lookup and not a dangling access.
    CString focused;
};

// Each test gets a freshly loaded layout with one band read-out, while the class registrations
// made in SetUp outlast the single test.
class ReadOutTest : public UIParamTest {
protected:
    void SetUp() override {
        enterTextViewFonts();
        ensureViewRegistry();
        UIParamTest::SetUp();
        // The creator registry is shared by the tests of the process, so registration happens
        // once. The read-out's tag stands for the whole group of four: a class added to this block
        // is registered only when that tag is still absent.
        if (!CObject::Creators.findNode(CString(names::TagReadOut))) {
            // Static because the registry is handed their addresses and later tests still create
            // objects through them.
            static CObjectHandlers readOut, window, list, controller;
            CReadOut::registerHandlers(readOut);
            CUIParamController::registerHandlers(controller);
            CFocusingWindow::registerHandlers(window);
            CValueList::registerHandlers(list);
            ASSERT_EQ(0, CObject::registerCreator(names::TagReadOut, &CReadOut::create, &readOut));
            ASSERT_EQ(0, CObject::registerCreator("test:focus-window", &CFocusingWindow::create, &window));
            ASSERT_EQ(0, CObject::registerCreator("test:value-list", &CValueList::create, &list));
            ASSERT_EQ(0, CObject::registerCreator(names::TagUIParamController, &CUIParamController::create,
                                                  &controller));
        }
        // Has a check of its own, since this tag may be registered independently of the four
        // above.
        if (!CObject::Creators.findNode(CString(names::TagGlobalSettings))) {
            static CObjectHandlers settings;
            CGlobalSettings::registerHandlers(settings);
            ASSERT_EQ(0, CObject::registerCreator(names::TagGlobalSettings, &CGlobalSettings::create, &settings));
        }
        makeWith<CParamBridge>(node, "group-names-bridge", "ui:param-bridge",
                               {{"interface-client", editor.client->getFullName().getCStr()},
                                {"param", "plugin.modMain.io-params.group-names"}});
        ASSERT_EQ("", errorLines(ui->loadXMLData("ReadOutTest.xml", false)));
        auto* rootView = dynamic_cast<CView*>(root->findObject(CString("ui.root")));
        ASSERT_NE(nullptr, rootView);
        // A ruler's value label of the first band.
        addBand(rootView, "band", "0");
        // The new band goes through its delayed operations and one tick here, so a test starts
        // from a settled text and undo count.
        ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
        tick();
    }

    // A band's read-out as a ruler makes it.
    static void addBand(CView* rootView, char const* name, char const* element) {
        CAttributeMap attrs;
        // Only the first pair spells out its type; the braced ones after it take the same type,
        // two C strings. That is why the element index is passed as text, such as "1".
        for (auto [key, value] : {std::pair{"placement", "overlay"}, {"width", "60"}, {"height", "20"},
                                  {"bridge", "ui.editor0.gains-bridge"}, {"element", element}})
            attrs[CString(key)].assignOptimal(CString(value));
        CReadOut* band = nullptr;
        ASSERT_EQ("", errorLines(rootView->createChild(band, CString(names::TemplateRulerReadOut), CString(name), true,
                                                        &attrs, nullptr)));
    }

    // Records a failure and returns null when the view is missing or of another class. EXPECT is
    // used because ASSERT can only return from a function without a result.
    CReadOut* readOut(char const* name) {
        const std::string path = std::string("ui.root.") + name;
        auto* found = dynamic_cast<CReadOut*>(root->findObject(CString(path.c_str())));
        EXPECT_NE(nullptr, found) << path;
        return found;
    }
    // Reads the first paragraph only, which is enough for a one-line read-out.
    static std::string text(CTextView* v) { return str(v->getEditor()->getParagraph(0)->text); }
    // Takes character codes and platform key codes alike; the result is the handler's error, 0 on
    // success.
    static long press(CObject* target, int code) {
        CAttributeMap args;
        args[CString(names::ArgKeyCode)] = code;
        return target->runEvent(CString(names::EventKeyPress), args);
    }
    // Double-clicks the read-out; the edit box opens in the next area update.
    CReadOut* openEditBox(CReadOut* owner) {
        CAttributeMap args;
        // The point (10, 8) lies inside the 60 by 20 band.
        args[CString(names::ArgX)] = 10.0;
        args[CString(names::ArgY)] = 8.0;
        args[CString(names::ArgIsDoubleClick)].assignBool(true);
        EXPECT_EQ("", errorLines(owner->onMousePress(args)));
        EXPECT_EQ("", errorLines(owner->onMouseRelease(args)));
        EXPECT_EQ("", errorLines(owner->updateDelayedOperations()));
        // Null when no box has opened, so callers check the result before typing.
        return dynamic_cast<CReadOut*>(owner->findObject(CString(".temp-editbox.readout")));
    }
    // Sends one key press per character and stops at the first error. An empty string sends
    // nothing, which is why commit() needs another way to erase a field.
    long type(CReadOut* box, char const* keys) {
        for (char const* k = keys; *k; ++k)
            if (long err = press(box, *k)) return err;
        return 0;
    }
    // The host's edit gestures, in order.
    static std::vector<std::string> gestures() {
        // Looks at the whole log since it was last cleared; rfind with position 0 is a prefix
        // test, so other log lines are skipped.
        std::vector<std::string> out;
        for (auto const& line : Log)
            if (line.rfind("begin:", 0) == 0 || line.rfind("end:", 0) == 0) out.push_back(line);
        return out;
    }
    // Focuses the field as Tab does (its text selected whole), types, and moves the
    // focus away; an empty text erases the field.
    long commit(CReadOut* field, char const* typed) {
        CObject* window = root->findObject(CString("ui.window"));
        CAttributeMap args;
        args[CString(names::ArgKeyFocusView)].assignOptimal(field->getFullName());
        args[CString(names::ArgIsTab)].assignBool(true);
        if (long err = window->runEvent(CString(names::EventChangeKeyFocus), args)) return err;
        // With the old text selected, the first typed character replaces it and a single Backspace
        // removes it whole. An error returns early and leaves the field focused.
        if (long err = *typed ? type(field, typed) : press(field, platform::KeyBackspace)) return err;
        return window->runEvent(CString(names::EventFocusLost));
    }
    // Asks the parameter itself for the text of the read-out's element, so comparing it with
    // text() shows whether the display has kept up.
    std::string paramText(CReadOut* v) {
        CString out;
        v->getUIParam()->getStringValue(v->getElement(), out, -1, -1, 0);
        return str(out);
    }
    int undoCount() { return editor.client->getUndoHistoryNames().getCount(); }
    // The stored gain of a band of group 0.
    double gain(int element) { return gains().getStorage().getElementValue(0, element, -99.0); }
};

TEST_F(ReadOutTest, TypingAValueInTheEditBoxIsOneGestureAndOneUndoStepAndEscapeRestores) {
    CReadOut* band = readOut("band");
    ASSERT_NE(nullptr, band->getUIParam());
    const std::string before = text(band);
    EXPECT_FALSE(band->getIsDisabled());

    CReadOut* box = openEditBox(band);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(nullptr, box->getUIParam()); // the edit box's read-out is a plain line
    EXPECT_EQ(before, text(box));
    // Taken once the box is open, so the difference counted below comes from the typing and Return
    // alone.
    const int undo = undoCount();
    Log.clear();
    ASSERT_EQ("", errorLines(type(box, "3.5")));
    ASSERT_EQ("", errorLines(press(box, platform::KeyReturn)));
    tick();
    // Typed in dB and stored as a linear factor: 10^(3.5/20) is about 1.496.
    EXPECT_DOUBLE_EQ(std::pow(10.0, 3.5 / 20.0), gain(0)); // stored as a factor
    EXPECT_EQ(undo + 1, undoCount());
    EXPECT_EQ((std::vector<std::string>{"begin:0", "end:0"}), gestures());
    // Compares just the number, leaving what the format appends after it open.
    EXPECT_EQ("3.5", text(band).substr(0, 3));
    // The box is removed through the loop, not within the Return key's handler, so it is looked up
    // only after the pump.
    loop->pump();
    EXPECT_EQ(nullptr, band->findObject(CString(".temp-editbox")));

    // Escape: the old text comes back in the box, and nothing reaches the parameter.
    const std::string shown = text(band);
    box = openEditBox(band);
    ASSERT_NE(nullptr, box);
    Log.clear();
    ASSERT_EQ("", errorLines(type(box, "9")));
    ASSERT_EQ("", errorLines(press(box, platform::KeyEscape)));
    // Read before the loop is pumped again, while the box still exists.
    EXPECT_EQ(shown, text(box));
    tick();
    EXPECT_EQ(shown, text(band));
    EXPECT_DOUBLE_EQ(std::pow(10.0, 3.5 / 20.0), gain(0));
    // Still measured from the count before the first edit: Return added the one step, Escape none.
    EXPECT_EQ(undo + 1, undoCount());
    EXPECT_TRUE(gestures().empty());
}

// The band read-outs share the ruler's tab group: Tab in a band's edit box opens the
// next band's, Shift+Tab the previous one's, both wrapping at the ends.
TEST_F(ReadOutTest, TabAndShiftTabMoveBetweenTheBandEditBoxesAndWrap) {
    auto* rootView = dynamic_cast<CView*>(root->findObject(CString("ui.root")));
    ASSERT_NE(nullptr, rootView);
    addBand(rootView, "band1", "1");
    addBand(rootView, "band2", "2");
    ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
    tick();
    CReadOut* bands[] = {readOut("band"), readOut("band1"), readOut("band2")};
    // The band whose edit box is open; -1 when none, -2 when several.
    auto openBand = [&] {
        // The first open box sets the index and a second turns it into -2, which then sticks: with
        // bands 0 and 1 open it goes -1, 0, -2.
        int open = -1;
        for (int i = 0; i < 3; ++i)
            if (bands[i]->findObject(CString(".temp-editbox.readout"))) open = open == -1 ? i : -2;
        return open;
    };
    auto tab = [&](bool shift) {
        // Looked up afresh on each call, because the previous Tab has closed the box it was sent
        // to.
        CReadOut* box = nullptr;
        for (CReadOut* band : bands)
            if (!box) box = dynamic_cast<CReadOut*>(band->findObject(CString(".temp-editbox.readout")));
        ASSERT_NE(nullptr, box);
        CAttributeMap args;
        args[CString(names::ArgKeyCode)] = platform::KeyTab;
        args[CString(names::ArgIsShift)].assignBool(shift);
        ASSERT_EQ("", errorLines(box->runEvent(CString(names::EventKeyPress), args)));
        // Opening a box takes a delayed update, as in openEditBox(), so the loop is pumped for
        // what the key queued, the views are updated, and the loop is pumped again for what the
        // update queued.
        loop->pump();
        ASSERT_EQ("", errorLines(rootView->updateDelayedOperations()));
        loop->pump();
    };

    ASSERT_NE(nullptr, openEditBox(bands[0]));
    EXPECT_EQ(0, openBand());
    // Starting from band 0, the third Tab wraps from 2 to 0; going backward, the first Shift+Tab
    // already wraps from 0 to 2.
    const int forward[] = {1, 2, 0};
    for (int expected : forward) {
        tab(false);
        EXPECT_EQ(expected, openBand());
    }
    const int backward[] = {2, 1, 0};
    for (int expected : backward) {
        tab(true);
        EXPECT_EQ(expected, openBand());
    }
}

TEST_F(ReadOutTest, DraggingAndTheWheelChangeTheValueEachAsOneUndoStep) {
    CReadOut* band = readOut("band");
    ASSERT_NE(nullptr, band->getController());
    CHIDInfo* hid = band->getHIDInfo();
    ASSERT_NE(nullptr, hid);
    // The event arguments stay at y = 8 throughout the drag, so the movement is told by the HID
    // info alone.
    auto pointerAt = [hid](double y) {
        hid->x = hid->prevX = 10.0;
        hid->y = hid->prevY = y;
    };
    CAttributeMap args;
    args[CString(names::ArgX)] = 10.0;
    args[CString(names::ArgY)] = 8.0;
    int undo = undoCount();
    double before = gain(0);
    Log.clear();
    pointerAt(8.0);
    ASSERT_EQ("", errorLines(band->onMousePress(args)));
    // Moves up 14 px in three steps and ends above the band's top edge; the drag carries on
    // outside the view and still makes one gesture.
    for (double y : {4.0, 0.0, -6.0}) {
        pointerAt(y);
        ASSERT_EQ("", errorLines(band->onMouseMove(args)));
    }
    ASSERT_EQ("", errorLines(band->onMouseRelease(args)));
    tick();
    EXPECT_GT(gain(0), before); // moving up raises it
    EXPECT_EQ(undo + 1, undoCount());
    EXPECT_EQ((std::vector<std::string>{"begin:0", "end:0"}), gestures());
    EXPECT_EQ(paramText(band), text(band));

    // Both baselines are taken again, so the wheel's step is judged apart from the drag's.
    undo = undoCount();
    before = gain(0);
    args[CString(names::ArgDelta)] = -1.0;
    ASSERT_EQ("", errorLines(band->onMouseWheel(args)));
    tick();
    EXPECT_LT(gain(0), before);
    EXPECT_EQ(undo + 1, undoCount());
}

// The press of a double click starts a drag and opens the edit box; its release comes over
// the box, so the window sends the read-out "mouse-cancel" (and, while the box's keyboard is
// open, no release). The drag ends there: typing -9 and then moving the pointer over the
// read-out leaves -9.
TEST_F(ReadOutTest, ACancelledPressEndsTheDragSoALaterMoveKeepsTheTypedValue) {
    CReadOut* band = readOut("band");
    ASSERT_NE(nullptr, band->getController());
    CHIDInfo* hid = band->getHIDInfo();
    ASSERT_NE(nullptr, hid);
    hid->x = hid->prevX = 10.0;
    hid->y = hid->prevY = 8.0;
    CAttributeMap args;
    args[CString(names::ArgX)] = 10.0;
    args[CString(names::ArgY)] = 8.0;
    args[CString(names::ArgIsDoubleClick)].assignBool(true);
    // The events are sent by hand because openEditBox() would also send a release, which ends the
    // drag by itself and would hide what the cancel does.
    ASSERT_EQ("", errorLines(band->onMousePress(args)));
    ASSERT_EQ("", errorLines(band->runEvent(CString(names::EventMouseCancel))));
    ASSERT_EQ("", errorLines(band->updateDelayedOperations()));
    auto* box = dynamic_cast<CReadOut*>(band->findObject(CString(".temp-editbox.readout")));
    ASSERT_NE(nullptr, box);
    ASSERT_EQ("", errorLines(type(box, "-9")));
    ASSERT_EQ("", errorLines(press(box, platform::KeyReturn)));
    tick();
    loop->pump();
    const double typed = gain(0);
    // A gain of about 0.355 is -9 dB. It is asserted because the comparisons below mean nothing
    // unless the typed value was stored.
    ASSERT_NEAR(-9.0, 20.0 * std::log10(typed), 1e-9);

    const int undo = undoCount();
    Log.clear();
    ASSERT_EQ("", errorLines(band->onMouseMove(args)));
    tick();
    // Compared with the stored factor itself, as no write at all is expected; the undo count and
    // the empty gesture log confirm it.
    EXPECT_DOUBLE_EQ(typed, gain(0));
    EXPECT_EQ(undo, undoCount());
    EXPECT_TRUE(gestures().empty());
}

TEST_F(ReadOutTest, ACommittedTextReachesTheParameterOnlyWhenItDiffersAndEmptyMeansTheDefault) {
    CReadOut* field = readOut("group-name");
    ASSERT_NE(nullptr, field->getUIParam());
    // Created before the first commit, so its count starts with the cases below.
    auto* changes = makeWith(ui, "changes", TagTestEventCounter,
                             {{"sender", "ui.root.group-name"}, {"event", names::EventTextChanged}});
    // The rows build on each other: the second is "unchanged" only because the first stored
    // "Bass". Over the three rows there are two undo steps but three announcements.
    struct Case {
        char const* typed;
        char const* stored;
        int undoSteps;
    } const cases[] = {
        {" Bass ", "Bass", 1}, // trimmed
        {"Bass", "Bass", 0},   // unchanged: the parameter is not touched
        {"", "G", 1},          // empty: "default-value"
    };
    int sent = 0;
    for (Case const& c : cases) {
        const int undo = undoCount();
        ASSERT_EQ("", errorLines(commit(field, c.typed)));
        tick();
        EXPECT_EQ(c.stored, paramText(field)) << c.typed;
        EXPECT_EQ(c.stored, text(field)) << c.typed;
        EXPECT_EQ(undo + c.undoSteps, undoCount()) << c.typed;
        EXPECT_EQ(++sent, changes->getIntAttribute("count")) << c.typed; // announced in every case
    }
}

TEST_F(ReadOutTest, WithoutAnElementItShowsTheDefaultDisabledUntilOneIsSet) {
    CReadOut* v = readOut("unset");
    // 0 is a valid element, so having none is shown as -1.
    EXPECT_EQ(-1, v->getElement());
    EXPECT_EQ("n/a", text(v));
    EXPECT_TRUE(v->getIsDisabled());
    ASSERT_EQ("", errorLines(v->setAttribute(CString(names::AttrElement), 0, true)));
    EXPECT_EQ(0, v->getElement());
    EXPECT_FALSE(v->getIsDisabled());
    EXPECT_EQ(paramText(v), text(v));
    // Rules out that the comparison above passes merely because the default text is still showing.
    EXPECT_NE("n/a", text(v));
}

} // namespace
} // namespace zek::test::read_out_test
