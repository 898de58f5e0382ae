/*
 * Exercises application start-up and shutdown against the library's process-wide state: the shared
 * object tree, the creator registry, the handler tables and the embedded resources. Because that
 * state outlives a test body, the fixture empties it before and after every test. Tests of the
 * finished product tree go through AppInit; tests of the class table alone call initWith on a
 * local CApplication with no resources and an empty tree name, which still leaves a bare shared
 * object. Instance roots come from CApplication::initRootObject and need such a shared object
 * first. Errors are compared as text, where an empty string stands for success.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "CAppData.h"
#include "CApplication.h"
#include "CAudioEnv.h"
#include "CAudioInterfaceBase.h"
#include "CAudioParamCollector.h"
#include "CAudioParamDef.h"
#include "CAudioParamRegistry.h"
#include "CAudioProcessDef.h"
#include "CAudioVizCollector.h"
#include "CDynamicPalette.h"
#include "CFileDialog.h"
#include "CNotifyServer.h"
#include "CTimer.h"
#include "CView.h"
#include "Converters/CAudioParamConverter.h"
#include "Core/LogCapture.h"
#include "Resources/CBrushSetObject.h"
#include "VST/CAudioCCTable.h"
#include "VST/CAudioExtParam.h"
#include "ZekTestEnv.h"
#include "ZekRunLoop.h"
#include "ZekTestErrors.h"

namespace zek::application_test {
namespace {

using test::errorLines;
using test::errorMessage;

// Each test starts without an application, shared tree or class registry.
class ApplicationTest : public ::testing::Test {
protected:
    // State is cleared up front as well, since a tag still registered by earlier code in the same
    // process would make the next start-up fail as a duplicate. AppDeinit therefore also runs when
    // no application was started.
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // AppDeinit handles what a started application owns; the two lines after it cover tests that
    // call initSharedObject or registerCreator themselves. Creator entries keep a pointer to their
    // handler table, and some tests register a table that is a local variable, so no entry may
    // survive into the next test.
    static void reset() {
        AppDeinit();
        CObject::SharedObject.reset();
        CObject::Creators.clear();
    }
    // Matches a part of a line, so callers can give just the stable beginning of a message and
    // leave out names or numbers that vary. An empty log gives false.
    static bool logHas(std::vector<std::string> const& lines, std::string const& text) {
        for (auto const& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Counts line ends, which equals the number of lines only because each line of an error record
    // ends in a newline.
    static int countLines(std::string const& text) {
        int n = 0;
        for (char c : text)
            n += c == '\n';
        return n;
    }
    // Every object of the subtree whose class is T.
    template <class T> static void collect(CObject* o, std::vector<T*>& out) {
        // The object itself is tested before its children, so the result is in parent-first order
        // with the root included. The dynamic_cast also accepts classes derived from T; with T =
        // CObject the whole subtree is returned. The pointers are plain ones and hold no
        // reference, so the tree has to outlive the vector. o must not be null, as its children
        // are read unconditionally.
        if (auto* t = dynamic_cast<T*>(o)) out.push_back(t);
        auto const& childs = o->getChilds();
        for (int i = 0; i < childs.getCount(); ++i)
            collect(childs[i].get(), out);
    }
};

TEST_F(ApplicationTest, StartUpBuildsTheSharedTree) {
    // Has to exist before AppInit, because the very first line logged during start-up is checked
    // below.
    test::ScopedCaptureConsole capture;
    ASSERT_EQ(AppInit(), 0);
    ASSERT_NE(Application, nullptr);
    EXPECT_TRUE(CApplication::isStarted());

    // A copy of the log as it stands after start-up; the closing line is read later by asking the
    // capture again. The text "Creating CObject" appears when a tag has no row and a plain CObject
    // is made in its place, so its absence shows that the declarations and the class table agree.
    auto lines = capture.console.texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Initializing application...");
    // Every tag of the shared declarations has a class.
    EXPECT_FALSE(logHas(lines, "Creating CObject"));

    CObject* shared = CObject::SharedObject.get();
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared->findObject(CString("shared::project")), nullptr);
    CObject* audio = shared->findObject(CString("shared::audio"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(std::string(audio->getStringAttribute(CString("plugin-tag")).getCStr()), "plugin");

    // The typed pointer passed to findObjectChecked sets the class that is looked for. The name is
    // streamed into the expectation so that a failure tells which entry of the loop it was.
    for (char const* name : {"gain", "freq", "text", "real", "time", "enum", "enum-enable"}) {
        cptr<CAudioParamConverter*> cvt;
        EXPECT_EQ(errorMessage(shared->findObjectChecked(cvt, CString("shared::audio.paramcvt.") + name)), "")
            << name;
    }
    // Paths relative to shared::audio, where each dot goes one level down: modFilterFIRSpline is a
    // child of modTamselZIZ, which is a child of modMain.
    for (char const* name :
         {"modMain", "modOutput", "modMain.modInRouter", "modMain.modInputNode", "modMain.modMSEncoder",
          "modMain.modPreUpsampler", "modMain.modMainPre", "modMain.modTamselZIZ",
          "modMain.modTamselZIZ.modFilterFIRSpline", "modMain.modOutGain", "modMain.modPostDownsampler",
          "modMain.modGroupSolo", "modMain.modMSDecoder", "modMain.modBypass", "modMain.modOutRouter"}) {
        cptr<CAudioProcessDefBase*> def;
        EXPECT_EQ(errorMessage(shared->findObjectChecked(def, CString("shared::audio.") + name)), "") << name;
    }
    std::vector<CAudioParamDef*> params;
    collect(audio, params);
    // The instance test near the end expects the same number of declarations, so adding or
    // removing a parameter means changing both places.
    EXPECT_EQ(params.size(), 54u);
    for (auto* p : params)
        EXPECT_GT(p->getInfo().defaultValues.getGroupCount(), 0) << p->getFullName().getCStr();
    // The main graph holds its link, both bypass states and the three filters.
    cptr<CAudioProcessDef*> main;
    // An ASSERT rather than an EXPECT, since the counts below read through the pointer. They
    // describe the declared graph and change along with the shared declarations.
    ASSERT_EQ(shared->findObjectChecked(main, CString("shared::audio.modMain")), 0);
    EXPECT_EQ(main->linksByState.getCount(), 1);
    EXPECT_EQ(main->bypassStates.getCount(), 2);
    EXPECT_EQ(main->paramFilters.getCount(), 2);
    EXPECT_EQ(main->sharedStorages.getCount(), 7);
    EXPECT_EQ(main->childDefs.getCount(), 12);
    // The equaliser maps the filter's points onto its bands; its filter lays them out.
    cptr<CAudioProcessDef*> eq;
    ASSERT_EQ(shared->findObjectChecked(eq, CString("shared::audio.modMain.modTamselZIZ")), 0);
    EXPECT_EQ(eq->nameRemaps.getCount(), 1);
    EXPECT_EQ(eq->paramFilters.getCount(), 1);
    EXPECT_TRUE(eq->isStacked);
    cptr<CAudioProcessDefBase*> fir;
    ASSERT_EQ(
        shared->findObjectChecked(fir, CString("shared::audio.modMain.modTamselZIZ.modFilterFIRSpline")), 0);
    // Its allocations run from 0 without gaps, its count and index among them.
    EXPECT_EQ(fir->allocSlots.getCount(), 11);
    // The count and the lookups work together: with exactly 11 slots, finding each of the keys 0
    // to 10 leaves no room for any other key, so the range has neither a gap nor an extra entry.
    for (int index = 0; index < 11; ++index)
        EXPECT_TRUE(fir->allocSlots.find(index) != fir->allocSlots.end()) << index;

    // Called here and not left to TearDown, because the effects of the shutdown are what is
    // checked, with the capture still in place to receive the final line. TearDown then calls it a
    // second time.
    AppDeinit();
    EXPECT_EQ(Application, nullptr);
    EXPECT_EQ(capture.console.texts().back(), "Finalizing application...");
    EXPECT_FALSE(CApplication::isStarted());
}

TEST_F(ApplicationTest, TheBuiltSharedTreeIsReadOnly) {
    test::ScopedCaptureConsole quiet;
    ASSERT_EQ(AppInit(), 0);
    // Collecting with CObject as the class yields every object of the tree, the root included, so
    // no subtree can be left unsealed unnoticed.
    std::vector<CObject*> all;
    collect(CObject::SharedObject.get(), all);
    for (CObject* o : all)
        EXPECT_TRUE(o->isReadOnly()) << o->getFullName().getCStr();

    CObject* project = CObject::SharedObject->findObject(CString("shared::project"));
    ASSERT_NE(project, nullptr);
    // Writing an attribute of a read-only object is ignored without an error: the call returns 0,
    // the old value stays and a new name is not added. Adding a child is different and fails with
    // a message. Callers that depend on a write taking effect cannot tell from the return code.
    EXPECT_EQ(project->setAttribute(CString("app-vendor"), CString("Other"), true), 0);
    EXPECT_EQ(project->setAttribute(CString("added"), 1, true), 0);
    EXPECT_EQ(std::string(project->getStringAttribute(CString("app-vendor")).getCStr()), "Zekoran");
    EXPECT_FALSE(project->hasAttribute(CString("added")));
    CObject* child = nullptr;
    EXPECT_EQ(errorMessage(project->addChild(child, CString("core:object"), CString("x"), false)),
              "Error adding child to read-only object.");

    // Instance roots stay writable.
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(root, CString()), 0);
    CObjectKeeper<CObject*> keep(root);
    EXPECT_FALSE(root->isReadOnly());
    ASSERT_EQ(root->addChild(child, CString("core:object"), CString("x"), false), 0);
    // The same write as on the shared project above, with the same arguments; here it does change
    // the value, which shows that the difference lies in the read-only state and not in the call.
    ASSERT_EQ(child->setAttribute(CString("app-vendor"), CString("Other"), true), 0);
    EXPECT_EQ(std::string(child->getStringAttribute(CString("app-vendor")).getCStr()), "Other");
}

TEST_F(ApplicationTest, EveryTagCreatesItsClassWithItsOwnTable) {
    // ObjectHandlers is static and initWith appends to it, so its size is taken before the call.
    // The table of row i is then at before + i; starting from an empty list, the third row (i = 2)
    // has ObjectHandlers[2].
    const int before = CApplication::ObjectHandlers.getCount();
    CApplication app;
    // Without a tree name no project can be found, yet initWith returns 0 and a shared object
    // exists afterwards. That is enough for initRootObject below, which refuses to work with no
    // shared object at all.
    ASSERT_EQ(app.initWith(CApplication::Creators, nullptr, CString()), 0);

    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(root, CString()), 0);
    CObjectKeeper<CObject*> keep(root);
    int i = 0;
    // The class table has no length; it ends at the row whose create pointer is null.
    for (auto const* row = CApplication::Creators; row->create; ++row, ++i) {
        SCOPED_TRACE(row->tag);
        CObject* child = nullptr;
        ASSERT_EQ(root->addChild(child, CString(row->tag), CString("x"), false), 0);
        // Made straight from the row's factory, bypassing the registry, to have something to
        // compare with. typeid on the dereferenced pointers compares the dynamic classes exactly,
        // so a base or derived class in place of the right one is noticed. This object belongs to
        // no parent and is released by hand.
        CObject* reference = row->create();
        EXPECT_EQ(typeid(*child), typeid(*reference));
        reference->release();
        auto* creator = CObject::Creators.findNode(CString(row->tag));
        ASSERT_NE(creator, nullptr);
        // The row's own table, filled by the row's registrar.
        CObjectHandlers& table = CApplication::ObjectHandlers[before + i];
        EXPECT_EQ(creator->value.handlers, &table);
        // Filled by the same registrar, so only the sizes are compared here: a table that two rows
        // had shared would hold too many names. The names themselves are checked in the two tests
        // that follow.
        CObjectHandlers expected;
        row->registerHandlers(expected);
        EXPECT_EQ(table.attrHandlers.getCount(), expected.attrHandlers.getCount());
        EXPECT_EQ(table.eventHandlers.getCount(), expected.eventHandlers.getCount());
        child->release();
    }
    EXPECT_EQ(CApplication::ObjectHandlers.getCount(), before + i);
    // Tags are exact: another letter case has no row.
    test::ScopedCaptureConsole capture;
    // Differs from the registered "core:timer" in one capital letter. An unknown tag is no error:
    // addChild succeeds with a plain CObject, and only the log tells that the class was not found.
    CObject* plain = nullptr;
    ASSERT_EQ(root->addChild(plain, CString("core:Timer"), CString("y"), false), 0);
    EXPECT_EQ(typeid(*plain), typeid(CObject));
    EXPECT_TRUE(logHas(capture.console.texts(), "Creating CObject 'y' (tag 'core:Timer')"));
}

TEST_F(ApplicationTest, HandlerTablesHoldTheClassNames) {
    CApplication app;
    ASSERT_EQ(app.initWith(CApplication::Creators, nullptr, CString()), 0);
    // The default table: no attribute, one event of the argument form.
    EXPECT_EQ(CObject::DefHandlers.attrHandlers.getCount(), 0);
    // An event entry has two handler pointers, one for the form without arguments and one for the
    // form with them, and takesArgs tells which applies. This event takes arguments, so its plain
    // handler is null.
    ASSERT_EQ(CObject::DefHandlers.eventHandlers.getCount(), 1);
    auto* release = CObject::DefHandlers.eventHandlers.findNode(CString("release-child-bridged"));
    ASSERT_NE(release, nullptr);
    EXPECT_TRUE(release->value.takesArgs);
    EXPECT_EQ(release->value.handler, nullptr);

    // With exact set, the two lists are the complete table apart from "release-child-bridged";
    // without it they are a sample, and further names in the table are accepted.
    struct Case {
        char const* tag;
        std::vector<char const*> attrs;
        std::vector<char const*> events; // besides "release-child-bridged"
        bool exact;
    };
    const Case cases[] = {
        {"core:object", {}, {}, true},
        {"core:timer", {"fps", "interval"}, {}, true},
        {"core:attr-doubler", {"value"}, {}, true},
        {"core:shared-attribute", {}, {"update"}, true},
        {"audio:cvt-enum", {"state-names"}, {}, true},
        {"audio:cvt-gain", {}, {}, true},
        {"audio:param", {}, {}, true},
        {"audio:modFilterFIR", {}, {}, true},
        {"audio:process-def", {}, {}, true},
        {"audio:interface-base",
         {},
         {"change-param", "create-undo-data", "listen-viz", "import-channel-labels"},
         false},
        {"audio:interface-client", {}, {"update-param", "start-viz", "export-slot-names"}, false},
        {"other:param-interface-client-connector-uni", {"fps"}, {"process-base-data", "timer"}, true},
        {"brushset", {"file"}, {}, true},
        {"imageset", {"file"}, {}, true},
        {"font", {}, {}, true},
        {"ui:color-swatch", {}, {}, true},
        {"ui:view",
         {"alignment-h", "inner-border", "is-hidden", "is-visible", "height", "is-click-through"},
         {"set-state", "timer", "unset-state", "blur", "mouse-enter-top", "mouse-xbutton-release"},
         false},
        {"ui:view-state", {}, {}, true},
        {"ui:view-command", {}, {}, true},
        {"ui:param-data", {}, {}, true},
        {"ui:view-color-slot", {}, {}, true},
        {"ui:dynamic-palette", {}, {}, true},
        {"ui:dynamic-color", {"brightness", "contrast", "opacity", "tone", "tone2", "tone3"}, {}, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.tag);
        auto* creator = CObject::Creators.findNode(CString(c.tag));
        ASSERT_NE(creator, nullptr);
        // Reached through the registry entry of the tag, which points to the row's table.
        CObjectHandlers const& table = *creator->value.handlers;
        for (auto* a : c.attrs)
            EXPECT_NE(table.attrHandlers.findNode(CString(a)), nullptr) << a;
        EXPECT_NE(table.eventHandlers.findNode(CString("release-child-bridged")), nullptr);
        for (auto* e : c.events)
            EXPECT_NE(table.eventHandlers.findNode(CString(e)), nullptr) << e;
        // The extra 1 is "release-child-bridged", which is in every table checked here. For
        // "core:shared-attribute" this gives 0 attributes and 1 + 1 = 2 events; for "core:timer"
        // it gives 2 attributes and 0 + 1 = 1 event.
        if (c.exact) {
            EXPECT_EQ(table.attrHandlers.getCount(), int(c.attrs.size()));
            EXPECT_EQ(table.eventHandlers.getCount(), int(c.events.size()) + 1);
        }
    }
}

// Every row whose class keeps the common view registrar answers exactly the
// names of the view base classes, each event in its form; the handlers of
// "release-child-bridged" come from CObject.
TEST_F(ApplicationTest, ViewRowsRegisterTheNamesOfTheViewBaseClasses) {
    CApplication app;
    ASSERT_EQ(app.initWith(CApplication::Creators, nullptr, CString()), 0);
    // Grouped by the class that registers the name. A name added to one of these classes belongs
    // in its group, and the total asserted below goes up with it.
    const std::vector<char const*> attrs = {
        // CViewBasePlacement
        "alignment-h", "alignment-v", "compact-width", "compact-height", "draw-opacity", "inline-alignment-h",
        "inline-alignment-v", "inner-border", "is-disabled", "is-hidden", "is-inline-vertical",
        "is-new-inline-row", "is-visible", "max-width", "max-height", "min-ratio-x", "min-ratio-y", "min-width",
        "min-height", "offset-x", "offset-y", "opacity", "outer-border", "placement", "ratio-x", "ratio-y",
        "scroller-width", "scroller-height", "spread", "width", "height",
        // CViewBaseCtlEvents
        "is-click-through",
        // CView
        "brush-set", "color", "image-set", "image-set-range", "is-gradient-animated", "palette"};
    struct Event {
        char const* name;
        bool takesArgs;
    };
    // The flag is part of what is checked: "mouse-enter" is called without arguments while
    // "mouse-move" gets them, and an entry of the wrong form would have the other pointer set.
    const std::vector<Event> events = {
        {"release-child-bridged", true},
        // CViewBaseState
        {"set-state", true}, {"timer", false}, {"unset-state", true},
        // CViewBaseCtlEvents
        {"blur", false}, {"focus", true}, {"key-press", true}, {"key-release", true}, {"mouse-cancel", false},
        {"mouse-cancel-r", false}, {"mouse-enter", false}, {"mouse-enter-top", false}, {"mouse-exit", false},
        {"mouse-exit-top", false}, {"mouse-top-exit", false}, {"mouse-move", true}, {"mouse-press", true},
        {"mouse-press-r", true}, {"mouse-release", true}, {"mouse-release-r", true}, {"mouse-wheel", true},
        {"mouse-xbutton-press", true}, {"mouse-xbutton-release", true},
        // CView
        {"close-window", false}, {"dynamic-palette-updated", false}, {"gradient-timer", false},
        {"pre-close-window", true}, {"popup-closed", false}, {"popup-created", true}, {"popup-result", true},
        {"popup-toggle", true}, {"request-view-area-updates", false}};
    // Guards the lists themselves: 31 + 1 + 6 attributes and 1 + 3 + 19 + 9 events. As the names
    // are distinct, equal sizes and a successful lookup of each name together prove that a table
    // holds these names and no others.
    ASSERT_EQ(38u, attrs.size());
    ASSERT_EQ(32u, events.size());

    int rows = 0;
    for (auto const* row = CApplication::Creators; row->create; ++row) {
        // Rows are chosen by comparing the registrar's address. A view class with a registrar of
        // its own is passed over, as its table may hold more names.
        if (row->registerHandlers != &CView::registerHandlers) continue;
        SCOPED_TRACE(row->tag);
        ++rows;
        CObjectHandlers const& table = *CObject::Creators.findNode(CString(row->tag))->value.handlers;
        EXPECT_EQ(int(attrs.size()), table.attrHandlers.getCount());
        for (auto* name : attrs) {
            auto const* entry = table.attrHandlers.findNode(CString(name));
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_NE(entry->value, nullptr) << name;
        }
        EXPECT_EQ(int(events.size()), table.eventHandlers.getCount());
        for (auto const& e : events) {
            auto const* entry = table.eventHandlers.findNode(CString(e.name));
            ASSERT_NE(entry, nullptr) << e.name;
            EXPECT_EQ(e.takesArgs, entry->value.takesArgs) << e.name;
            // For the event that comes from CObject only the presence and the form are checked.
            // For the others, the pointer that matches the form must be set.
            if (std::string(e.name) != "release-child-bridged") {
                EXPECT_TRUE(e.takesArgs ? entry->value.argHandler != nullptr : entry->value.handler != nullptr)
                    << e.name;
            }
        }
    }
    // Without this, a class table in which no row uses the common registrar would pass with
    // nothing checked.
    EXPECT_GE(rows, 1);
}

TEST_F(ApplicationTest, SharedBrushSetIsLoadedInPlaceAndThenSealed) {
    ASSERT_EQ(AppInit(), 0);
    cptr<CBrushSetObject*> object;
    ASSERT_EQ(errorMessage(CObject::SharedObject->findObjectChecked(object, CString("shared::bs.brushes"))),
              "");
    CBrushSet const* set = object->getResource();
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getCount(), 12);
    auto const* resource =
        CResourceReader::MemoryResList.findNode(CString("../../../Gfx/Brushes/brushes.bs"));
    ASSERT_NE(resource, nullptr);
    // A capacity of 0 means the brush owns no buffer and points into the embedded resource
    // instead. The two bounds put the brush's whole data inside the blob: it starts after the
    // blob's first byte and ends no later than the blob does. The blob must therefore stay in
    // memory for as long as the set is used.
    for (int i = 0; i < set->getCount(); ++i) {
        CBrush const& brush = set->getBrush(i);
        EXPECT_EQ(brush.ownData.capacity, 0) << i;
        EXPECT_GT(brush.borrowedData, resource->value.data) << i;
        EXPECT_LE(brush.borrowedData + brush.getDataLength(), resource->value.data + resource->value.size)
            << i;
    }
    // The lookup does not need an exact size: asking for 2.375 gives the brush of size 2.25.
    ASSERT_NE(set->findBrush(2.375), nullptr);
    EXPECT_EQ(set->findBrush(2.375)->size, 2.25);

    // The shared tree is read-only once built: a later "file" changes nothing.
    EXPECT_TRUE(object->isReadOnly());
    // Tried in two ways, through setAttribute and by calling the handler directly. The second does
    // not pass through setAttribute, so the handler itself has to leave a sealed object alone.
    // Neither reports an error, and the unchanged resource pointer shows that nothing was loaded
    // again.
    EXPECT_EQ(errorMessage(object->setAttribute(CString("file"), CString("../../../Gfx/none.bs"), true)), "");
    CAttribute other;
    other = "../../../Gfx/none.bs";
    EXPECT_EQ(errorMessage(object->attrFile(other)), "");
    EXPECT_EQ(object->getResource(), set);
    EXPECT_EQ(std::string(object->getStringAttribute(CString("file")).getCStr()),
              "../../../Gfx/Brushes/brushes.bs");
}

// The embedded resources in their table order.
TEST_F(ApplicationTest, ResourceTableHoldsTheProductsResourcesInOrder) {
    // Built in the order of the table: 1 brush set, 8 fonts, 22 image sets and 8 data items, 39 in
    // all. The order is not alphabetical ("base_b" comes before "base", "popup2" before "popup"),
    // so these lists must not be sorted.
    std::vector<std::string> expected = {"../../../Gfx/Brushes/brushes.bs"};
    for (char const* font : {"base_b", "base", "compact", "micro", "micro-sm", "readout", "small", "title"})
        expected.push_back(std::string("../../../Gfx/Fonts/") + font + ".fnt");
    for (char const* set :
         {"autoscroll", "button",    "buttonab",     "checkbox",     "colorpicker", "csurface",
          "editbox",    "frame",     "groupcaption", "instancename", "listoutline", "multichange",
          "popup2",     "popup",     "ruler",        "screenshots",  "scroller",    "shadow",
          "shadowhard", "statusbar", "texture",      "zekoran"})
        expected.push_back(std::string("../../../Gfx/Imagesets/") + set + ".is");
    for (char const* name :
         {"FactoryROM.cbf", "SharedData.xml", "UserInterface.xml", "AppDataGlobal_routing-presets-sys",
          "AppDataLocal_ui-palette-cache", "AppDataLocal_uicolor-name", "AppDataLocal_uicolor-palette",
          "AppDataGlobal_uicolor-presets"})
        expected.push_back(name);
    ASSERT_EQ(expected.size(), 39u);

    std::vector<std::string> actual;
    // The resource table ends at the row whose blob is null. Comparing the vectors as a whole
    // checks order and length as well as the names.
    for (auto const* row = CApplication::Resources; row->blob; ++row)
        actual.push_back(row->name);
    EXPECT_EQ(actual, expected);
}

// With no preferences file, the scheme's items read as their embedded defaults: the name of
// the scheme the theme is ("Dark", the first shipped one), and the declared editable colours.
// The scheme-name parameter itself declares "Default".
TEST_F(ApplicationTest, SchemeDefaultsAreEmbedded) {
    // Declared before AppInit so that start-up already runs with the test's preferences, and not
    // with those of the user running the tests.
    test::ScopedPreferences prefs;
    ASSERT_EQ(AppInit(), 0);
    // The fallback "none" differs from the expected text, so "Dark" can only have come from a
    // stored item.
    EXPECT_EQ(std::string(AppDataLocal.getString(CString("uicolor-name"), CString("none")).getCStr()), "Dark");
    CObject* name = CObject::SharedObject->findObject(CString("shared::audio.modMain.uicolor-params.mode-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name->getStringAttribute(CString("def-values")).getCStr()), "Default");
    CAppData::ByteBuffer bytes;
    AppDataLocal.getData(CString("uicolor-palette"), bytes, CDynamicPalette::CacheItemId, true);
    // Checked before the read, and as an ASSERT, because the next lines copy from the start of the
    // buffer. The item begins with a four-byte version number; memcpy reads it without requiring
    // the bytes to be aligned for an int.
    ASSERT_GT(bytes.capacity, 8);
    int version = 0;
    std::memcpy(&version, bytes.data, 4);
    EXPECT_EQ(version, CDynamicPalette::Version);
}

TEST_F(ApplicationTest, DuplicateTagStopsRegistration) {
    // The third row repeats the tag of the first. The row before it and the row after it show
    // where registration stops, and the last one with its null factory ends the table.
    static const CApplication::CCreatorRow rows[] = {
        {"core:object", &CObject::create, &CObject::registerHandlers},
        {"core:timer", &CTimer::create, &CTimer::registerHandlers},
        {"core:object", &CObject::create, &CObject::registerHandlers},
        {"core:zzz", &CObject::create, &CObject::registerHandlers},
        {"", nullptr, nullptr},
    };
    CApplication app;
    // The real resources and the real tree file are passed, so the absence of a shared object
    // below is due to the failed registration and not to a lack of input.
    const long err = app.initWith(rows, CApplication::Resources, CString("SharedData.xml"));
    // The registry's line, then the application's, each at its fixed line.
    EXPECT_EQ(errorLines(err), "Creator for 'core:object' has already been registered.\n"
                               "/derize/Sources/Core/CObject( 1596 )\n"
                               "/derize/Sources/Core/CApplication( 44 )\n");
    // Registration is not rolled back: the tag taken before the duplicate stays registered, while
    // the row behind it is never reached. A caller that wants to try again has to clear the
    // registry first.
    EXPECT_NE(CObject::Creators.findNode(CString("core:timer")), nullptr);
    EXPECT_EQ(CObject::Creators.findNode(CString("core:zzz")), nullptr);
    EXPECT_EQ(CObject::SharedObject.get(), nullptr);
}

TEST_F(ApplicationTest, UnknownEventFailsNamingTheEventAndTheObject) {
    CApplication app;
    ASSERT_EQ(app.initWith(CApplication::Creators, nullptr, CString()), 0);
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(root, CString()), 0);
    CObjectKeeper<CObject*> keep(root);
    CObject* param = nullptr;
    ASSERT_EQ(root->addChild(param, CString("audio:param"), CString("p"), false), 0);
    // The event name is a real one, found in the table of "audio:interface-base". The table of
    // "audio:param" has only "release-child-bridged", so the lookup goes by the object's own
    // class.
    EXPECT_EQ(errorMessage(param->runEvent(CString("change-param"))), "Unknown event 'change-param'.");
}

// A timer whose "fps" handler fails with a record of two lines.
class FailingTimer : public CTimer {
public:
    // An override of a virtual handler. The entry registered for "core:timer" calls attrFPS on the
    // object it is given, so it reaches this body when given a FailingTimer, with no registration
    // of its own.
    long attrFPS(CAttribute&) override {
        return ZEK_ERROR(0, "Test/FailingTimer", CString::EmptyString, "@zekstr_Test Refused.");
    }
};

TEST_F(ApplicationTest, FailingHandlerAddsOneLocationLine) {
    CApplication app;
    ASSERT_EQ(app.initWith(CApplication::Creators, nullptr, CString()), 0);
    auto* creator = CObject::Creators.findNode(CString("core:timer"));
    ASSERT_NE(creator, nullptr);
    auto* fps = creator->value.handlers->attrHandlers.findNode(CString("fps"));
    ASSERT_NE(fps, nullptr);

    // The table entry is called directly with this object, without a tree or setAttribute around
    // it, so the only location line added is the one of the entry itself.
    FailingTimer timer;
    CAttribute value;
    const std::string lines = errorLines(fps->value(&timer, value));
    // Two lines from the record made in attrFPS and one added on the way out.
    ASSERT_EQ(countLines(lines), 3);
    // Cuts out the last line with its newline. The search starts at size - 2 to step over the
    // final newline: for "a\nb\nc\n", of size 6, it starts at index 4, finds the newline at 3 and
    // takes the text from 4 on, "c\n".
    const std::string last = lines.substr(lines.rfind('\n', lines.size() - 2) + 1);
    // An rfind limited to position 0 tests for a prefix. The number between the parentheses is
    // left open, unlike in the duplicate-tag test; only the form around it is fixed.
    EXPECT_EQ(last.rfind("/derize/Sources/Core/CTimer( ", 0), 0u) << last;
    EXPECT_EQ(last.find(" // "), std::string::npos);
    EXPECT_EQ(last.substr(last.size() - 3), " )\n");

    // The same entry succeeds with a plain CTimer and a rate of 25, so the failure above came from
    // the override and not from the entry.
    CTimer good;
    CAttribute rate;
    rate.assignOptimal(CString("25"));
    EXPECT_EQ(fps->value(&good, rate), 0);
    good.deinitTimer();
}

TEST_F(ApplicationTest, RootNeedsTheSharedTree) {
    // Taken beforehand to show that a refused root leaves nothing behind: no notify server is
    // added and the output pointer stays null.
    const int servers = CNotifyServer::NotifyServers.getCount();
    CObject* root = nullptr;
    EXPECT_EQ(errorMessage(CApplication::initRootObject(root, CString())), "No shared object created.");
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(CNotifyServer::NotifyServers.getCount(), servers);
}

TEST_F(ApplicationTest, SharedObjectOnlyOnce) {
    // Without "project" the tree stands but is not complete.
    std::string lines = errorLines(CApplication::initSharedObject(CString()));
    // Compared in two pieces, the beginning and the location lines, because the text inside the
    // parentheses after the object's name is not fixed here.
    EXPECT_EQ(lines.rfind("Unable to find object 'shared::project' (", 0), 0u) << lines;
    EXPECT_NE(lines.find(")\n/derize/Sources/Core/CObject( 655 )\n/derize/Sources/Core/CApplication( 107 )\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(CObject::SharedObject.get(), nullptr);
    // The failed call above still left a shared object. The second call must refuse and keep that
    // very object, even though it now names a complete tree file; replacing it would invalidate
    // pointers others hold.
    CObject* first = CObject::SharedObject.get();
    EXPECT_EQ(errorMessage(CApplication::initSharedObject(CString("SharedData.xml"))),
              "Shared object already exists.");
    EXPECT_EQ(CObject::SharedObject.get(), first);

    CObject* a = nullptr;
    CObject* b = nullptr;
    // A shared object without a project is enough to make roots. Each root gets its own notify
    // server, numbered in order of creation, so nothing that creates a server may come between
    // these two calls.
    ASSERT_EQ(CApplication::initRootObject(a, CString()), 0);
    ASSERT_EQ(CApplication::initRootObject(b, CString()), 0);
    CObjectKeeper<CObject*> ka(a), kb(b);
    ASSERT_NE(a->getNotifyServer(), nullptr);
    ASSERT_NE(b->getNotifyServer(), nullptr);
    EXPECT_EQ(b->getNotifyServer()->getId(), a->getNotifyServer()->getId() + 1);
}

TEST_F(ApplicationTest, FailedSharedTreeIsLoggedAndNotStarted) {
    test::ScopedCaptureConsole capture;
    // On the heap, unlike the local applications of the other tests, because it is put in the
    // global Application and is still there when TearDown calls AppDeinit; a local object would be
    // gone by then.
    auto* app = new CApplication;
    Application = app;
    // A tree that cannot be built is not reported by the return value, which is 0: the error goes
    // to the log. Whoever goes on to use the tree has to ask isStarted(). A failed class
    // registration, by contrast, is returned.
    EXPECT_EQ(app->initWith(CApplication::Creators, CApplication::Resources, CString("Missing.xml")), 0);
    EXPECT_TRUE(logHas(capture.console.texts(), "/derize/Sources/Core/CApplication( "));
    // No factory may be built on a tree that failed.
    EXPECT_FALSE(CApplication::isStarted());
}

// Stands for a factory that cannot make its object; it is registered under a test tag below.
CObject* makeNothing() {
    return nullptr;
}

TEST_F(ApplicationTest, FactoryWithoutObjectFailsTheChild) {
    // The registry stores the address of this local table and not a copy, so it must live as long
    // as children are created here. The fixture clears the registry after the test.
    CObjectHandlers table;
    CObject::registerHandlers(table);
    ASSERT_EQ(CObject::registerCreator(CString("test:none"), &makeNothing, &table), 0);
    // An empty shared root (it lacks the project, which is reported).
    EXPECT_NE(errorMessage(CApplication::initSharedObject(CString())), "");
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(root, CString()), 0);
    CObjectKeeper<CObject*> keep(root);
    CObject* child = nullptr;
    EXPECT_EQ(errorMessage(root->addChild(child, CString("test:none"), CString("n"), false)),
              "Unable to create object 'n' of class 'test:none'.");
    // The failure leaves nothing half done: the output pointer is null and the root has gained no
    // child.
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(root->getChilds().getCount(), 0);
}

TEST_F(ApplicationTest, InstanceFromThePluginTemplate) {
    ASSERT_EQ(AppInit(), 0);
    CObject* root = nullptr;
    ASSERT_EQ(CApplication::initRootObject(root, CString()), 0);
    CObjectKeeper<CObject*> keep(root);
    CObject* plugin = nullptr;
    {
        // The capture is limited to this block, as only the lines logged while the template is
        // built are of interest.
        test::ScopedCaptureConsole capture;
        ASSERT_EQ(errorLines(root->createChild(plugin, CString("plugin"), CString("plugin"), true, nullptr,
                                               nullptr)),
                  "");
        // Every tag of the template has a class.
        EXPECT_FALSE(logHas(capture.console.texts(), "Creating CObject"));
    }
    // What the plug-in wrapper looks up in its instance.
    {
        cptr<CAudioEnv*> env;
        cptr<CAudioVizCollector*> viz;
        cptr<CAudioInterfaceBase*> base;
        cptr<CAudioExtParamList*> extParams;
        cptr<CAudioCCTable*> ccTable;
        EXPECT_EQ(errorMessage(root->findObjectChecked(env, CString("plugin.audio-env"))), "");
        EXPECT_EQ(errorMessage(root->findObjectChecked(viz, CString("plugin.viz-collector"))), "");
        EXPECT_EQ(errorMessage(root->findObjectChecked(base, CString("plugin.interface-base"))), "");
        // An EXPECT lets the test go on after a failure, hence the null check before ccTable is
        // used. The parameter list further down is looked up with ASSERT and needs none.
        EXPECT_EQ(errorMessage(root->findObjectChecked(ccTable, CString("plugin.cctable"))), "");
        // The controller table listens to the local store for its item.
        if (ccTable) {
            const CString item(CAudioCCTable::CCItemName);
            EXPECT_TRUE(ccTable->isAttached());
            EXPECT_EQ(ccTable->getUpdateNotifier(), &AppDataLocal);
            // The item name is turned into a filter by AppDataLocal itself, so equality means that
            // the table listens for this one item.
            EXPECT_EQ(ccTable->getUpdateFilter(), AppDataLocal.getFilter(&item));
        }
        ASSERT_EQ(errorMessage(root->findObjectChecked(extParams, CString("plugin.ext-param-list"))), "");
        EXPECT_EQ(extParams->getCount(), 35);
    }

    cptr<CAudioParamCollector*> collector;
    ASSERT_EQ(errorMessage(root->findObjectChecked(collector, CString("plugin.param-collector"))), "");
    for (char const* name :
         {"plugin.param-registry-io", "plugin.param-registry", "plugin.param-registry-uicolor"}) {
        cptr<CAudioParamRegistry*> registry;
        EXPECT_EQ(errorMessage(root->findObjectChecked(registry, CString(name))), "") << name;
    }

    // Every declaration defines the instance's parameter of its name.
    std::vector<CAudioParamDef*> defs;
    collect(CObject::SharedObject->findObject(CString("shared::audio")), defs);
    ASSERT_EQ(defs.size(), 54u);
    CAudioParam::RemapList remaps;
    // Tells the lookup that an instance name beginning with "plugin" is declared under "audio", so
    // that "plugin.modMain.preset-name" finds the declaration "audio.modMain.preset-name".
    remaps.add(CPair<CString, CString>(CString("plugin"), CString("audio")));
    for (auto* def : defs) {
        const CString full = def->getFullName();
        // Drops the five letters of "audio" and keeps the dot behind them:
        // "audio.modMain.preset-name" becomes "plugin.modMain.preset-name". This goes the opposite
        // way to the remap above.
        const CString name = CString("plugin") + full.substr(5);
        SCOPED_TRACE(name.getCStr());
        CAudioParam& param = collector->getParam(name);
        CAudioParamSync sync(&param, nullptr);
        EXPECT_TRUE(param.forceDefined(remaps, sync, {}));
        // Compares addresses: the instance's parameter refers to the declaration's own info and
        // holds no copy. The shared tree therefore has to outlive the instance.
        ASSERT_EQ(param.getInfo(), &def->getInfo());
        CAudioParamStorage const& values = param.getStorage();
        CAudioParamStorage const& declared = def->getInfo().defaultValues;
        ASSERT_EQ(values.getGroupCount(), declared.getGroupCount());
        for (int g = 0; g < declared.getGroupCount(); ++g) {
            ASSERT_EQ(values.getElementCount(g), declared.getElementCount(g));
            if (declared.getInfo().dataType != 0) continue;
            // The two fallbacks differ on purpose: if an element could be read on neither side,
            // the values would be -1 and -2 and the comparison would fail, where equal fallbacks
            // would let it pass.
            for (int e = 0; e < declared.getElementCount(g); ++e)
                EXPECT_EQ(values.getElementValue(g, e, -1.0), declared.getElementValue(g, e, -2.0));
        }
        if (declared.getInfo().dataType == 1) {
            // Text items: element by element as the declaration writes them.
            std::string text(def->getStringAttribute(CString("def-values")).getCStr());
            std::vector<std::string> items;
            // Splits at commas and keeps empty items. The condition is <= so that the text after
            // the last comma counts even when it is empty: "a,,b" gives "a", "" and "b", after
            // which at is 5, past the size of 4. An empty text gives one empty item.
            for (std::size_t at = 0, comma; at <= text.size(); at = comma + 1) {
                comma = text.find(',', at);
                if (comma == std::string::npos) comma = text.size();
                items.push_back(text.substr(at, comma - at));
            }
            ASSERT_EQ(values.getElementCount(0), int(items.size()));
            for (int e = 0; e < int(items.size()); ++e)
                EXPECT_EQ(std::string(param.getStringElement(0, e, sync).convertToASCII().getCStr()),
                          items[e]);
        }
    }
    // Golden defaults: 16 bands at 0 dB (factor 1), the preset named "Default".
    auto value = [&](char const* name) {
        // The fallback of -1 is none of the values expected below, so an element that cannot be
        // read fails the check. The loop above has already forced the parameters to be defined.
        return collector->getParam(CString(name)).getStorage().getElementValue(0, 0, -1);
    };
    // Written as literals, because the loop above only shows that the instance agrees with its
    // declaration; a changed declaration would pass there and is caught here. The gain is stored
    // as a factor: 0 dB is 10^(0/20) = 1.
    EXPECT_EQ(value("plugin.modMain.modTamselZIZ.band-count"), 16.0);
    EXPECT_DOUBLE_EQ(value("plugin.modMain.modTamselZIZ.gains"), 1.0);
    CAudioParam& presetName = collector->getParam(CString("plugin.modMain.preset-name"));
    CAudioParamSync sync(&presetName, nullptr);
    EXPECT_EQ(std::string(presetName.getStringElement(0, 0, sync).convertToASCII().getCStr()), "Default");
}

// A tag taken before start-up: the library starts without an application, and the
// record is the registration's own.
TEST_F(ApplicationTest, ATakenTagLeavesNoApplication) {
    // An empty table is enough, since the tag is refused before its handlers matter.
    CObjectHandlers handlers;
    ASSERT_EQ(CObject::registerCreator(CString("core:object"), &CObject::create, &handlers), 0);
    // Here the error is returned by AppInit, and Application is null afterwards. This differs from
    // a tree that fails to build, where initWith returns 0 and the application object stays.
    EXPECT_EQ(errorLines(AppInit()), "Creator for 'core:object' has already been registered.\n"
                                     "/derize/Sources/Core/CObject( 1596 )\n"
                                     "/derize/Sources/Core/CApplication( 44 )\n");
    EXPECT_EQ(Application, nullptr);
    EXPECT_FALSE(CApplication::isStarted());
    EXPECT_EQ(CObject::SharedObject.get(), nullptr);
}

// Start-up gives the file dialog its title, and the dialog keeps no run loop of an earlier
// editor as its fallback.
TEST_F(ApplicationTest, StartUpInitialisesTheFileDialog) {
    // Puts a run loop into the entry as an earlier editor would have left it, so that the null
    // below is the work of AppInit and not just the initial state.
    FileDialog.fallbackEntry.window = platform::RunLoop::current();
    ASSERT_EQ(AppInit(), 0);
    EXPECT_EQ(FileDialog.fallbackEntry.window, nullptr);
}

TEST_F(ApplicationTest, StopsCompletelyAndStartsAgain) {
    ASSERT_EQ(AppInit(), 0);
    // Kept from the first start, to be compared with the second: a restart must register the same
    // number of classes, no more and no fewer.
    const int rows = CObject::Creators.getCount();
    AppDeinit();
    EXPECT_EQ(CObject::SharedObject.get(), nullptr);
    EXPECT_EQ(CObject::Creators.getCount(), 0);
    EXPECT_EQ(CApplication::ObjectHandlers.getCount(), 0);
    // Every tag is free again.
    ASSERT_EQ(errorLines(AppInit()), "");
    EXPECT_TRUE(CApplication::isStarted());
    EXPECT_EQ(CObject::Creators.getCount(), rows);
    EXPECT_EQ(CApplication::ObjectHandlers.getCount(), rows);
}

} // namespace
} // namespace zek::application_test
