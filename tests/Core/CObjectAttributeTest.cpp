/*
 * Tests how objects in a tree store attributes, resolve references inside their texts, run
 * handlers and follow attributes of other objects. A text given to setAttribute has its brace
 * references replaced first and is then stored with a fitting kind. After that its handler runs at
 * once or waits for updateState, depending on the last argument, and the new value goes on to the
 * objects bound to it. The setAttributeLiteral calls skip the replacement. Most tests read the
 * order of handler calls from HandlerLog, which the recorder objects write.
 */
#include "CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CObjectTestSupport.h"
#include "LogCapture.h"

namespace zek::object_attribute_test {
namespace {

using test::errorText;
using test::HandlerLog;
using test::str;

using Log = std::vector<std::string>;

// This tree: ui (title Main, is-active true, target ui.dest, ratio 2.0, a pointer,
// window-full-name ui.win) with children panel (recorder) and win (title-message
// Hello); other.panel without anything to inherit. Shared: project with
// app-full-name and app-version.
class CObjectAttribute : public test::ObjectTreeTest {
protected:
    void SetUp() override {
        test::ObjectTreeTest::SetUp();
        ui = make(root, "ui");
        ASSERT_EQ(ui->setAttribute("title", CString("Main"), true), 0);
        ASSERT_EQ(ui->setAttribute("is-active", CString("true"), true), 0);
        ASSERT_EQ(ui->setAttribute("target", CString("ui.dest"), true), 0);
        ASSERT_EQ(ui->setAttribute("ratio", 2.0, true), 0);
        ASSERT_EQ(ui->setAttribute("ptr", static_cast<void*>(this), true), 0);
        ASSERT_EQ(ui->setAttribute("window-full-name", CString("ui.win"), true), 0);
        panel = make(ui, "panel", test::TagRecorder);
        win = make(ui, "win");
        ASSERT_EQ(win->setAttribute("title-message", CString("Hello"), true), 0);
        // This object shares the base name of ui.panel but has no attributes to inherit, so the
        // same reference falls back to its default here.
        bare = make(make(root, "other"), "panel", test::TagRecorder);
        CObject* project = make(shared(), "project");
        ASSERT_EQ(project->setAttribute("app-full-name", CString("Tamsel ZIZ"), true), 0);
        ASSERT_EQ(project->setAttribute("app-version", CString("1.2"), true), 0);
        // Each test starts with an empty log, whatever the set-up calls recorded.
        HandlerLog.clear();
    }

    CObject* ui = nullptr;
    CObject* panel = nullptr;
    CObject* win = nullptr;
    CObject* bare = nullptr;
};

TEST_F(CObjectAttribute, SubstitutesBraceReferencesOnce) {
    // A reference has the form {path name?default}. The path /^ means the parent, and each further
    // ^ goes one level up. Without a path the object itself is searched and then its ancestors, so
    // {ratio} on panel finds the 2.0 of ui. With the name left out, the name of the attribute
    // being set is used: {?false} for is-active finds "true" above panel and takes "false" on
    // bare.
    const struct {
        bool onBare;
        // The row for "target" also relies on this name: {/^?} reads "target" from the parent, and
        // its empty default leaves the attribute undefined on bare.
        char const* name;
        // A leading @ turns inheritance off, so {@title?none} on panel gives "none" although ui
        // has a title. After the path, as in {/^ @title}, it does not work as a switch and nothing
        // is found. The first question mark ends the name, so {/nowhere x?a?b} yields "a?b". Inner
        // braces are resolved first: {/{window-full-name} title-message} becomes a look-up in
        // ui.win. An unclosed brace leaves the whole text as it was.
        char const* text;
        // The kind is chosen from the finished text: a default of 4 followed by 2 gives "42" and
        // thus an int.
        CAttribute::Kind kind;
        // The pointer row shows that a default stands in for a missing attribute only: ptr is
        // found, has no text, and the result is undefined rather than "default".
        char const* stored;
    } cases[] = {
        {false, "caption", "{/^ title?Untitled}", CAttribute::KindString, "Main"},
        {true, "caption", "{/^ title?Untitled}", CAttribute::KindString, "Untitled"},
        {false, "is-active", "{?false}", CAttribute::KindBool, "true"},
        {true, "is-active", "{?false}", CAttribute::KindBool, "false"},
        {false, "target", "{/^?}", CAttribute::KindString, "ui.dest"},
        {true, "target", "{/^?}", CAttribute::KindUndefined, ""},
        {false, "path", "{full-name}.c.buttons.settings", CAttribute::KindString,
         "ui.panel.c.buttons.settings"},
        {false, "x", "{nothing}abc", CAttribute::KindString, "abc"},
        {false, "x", "{full-name} {", CAttribute::KindString, "{full-name} {"},
        {false, "x", "{nothing?{full-name}}", CAttribute::KindString, "ui.panel"},
        {false, "x", "{ratio}", CAttribute::KindString, "2.0000"},
        {false, "x", "{ptr?default}", CAttribute::KindUndefined, ""},
        {false, "x", "{@title?none}", CAttribute::KindString, "none"},
        {false, "x", "{@full-name?none}", CAttribute::KindString, "ui.panel"},
        {false, "x", "{/^ @title}", CAttribute::KindUndefined, ""},
        {false, "x", "{@/^ title?none}", CAttribute::KindString, "Main"},
        {false, "x", "{@/^^ title?none}", CAttribute::KindString, "none"},
        {false, "width", "5", CAttribute::KindInt, "5"},
        {false, "width", "{/^.win title-message?}7", CAttribute::KindString, "Hello7"},
        {false, "n", "{/shared::project nothing?4}2", CAttribute::KindInt, "42"},
        {false, "about", "{/shared::project app-full-name} v{/shared::project app-version}",
         CAttribute::KindString, "Tamsel ZIZ v1.2"},
        {false, "msg", "{/{window-full-name} title-message}", CAttribute::KindString, "Hello"},
        {false, "q", "{/nowhere x?a?b}", CAttribute::KindString, "a?b"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        CObject* object = c.onBare ? bare : panel;
        ASSERT_EQ(object->setAttribute(c.name, CString(c.text), true), 0);
        // The node exists even when the text came out empty; the value is then undefined and reads
        // as an empty string.
        CAttribute const& attr = object->getAttributes().findNode(c.name)->value;
        EXPECT_EQ(attr.getKind(), c.kind);
        EXPECT_EQ(str(object->getStringAttribute(c.name)), c.stored);
    }
}

TEST_F(CObjectAttribute, AttributeValuesSubstituteOnlyStrings) {
    CAttribute text;
    // Stored as an int, this text would lose its zeros, so it has to stay a string.
    text.assignOptimal(CString("007"));
    ASSERT_EQ(panel->setAttribute("width", text, true), 0);
    EXPECT_EQ(panel->getAttributes().findNode("width")->value.getKind(), CAttribute::KindString);

    ASSERT_EQ(panel->setAttribute("five", CString("5"), true), 0);
    CAttribute reference;
    // A reference inside a CAttribute is resolved like plain text, and the result gets its kind
    // anew: "{five}" is a string, the stored "5" an int.
    reference.assignOptimal(CString("{five}"));
    ASSERT_EQ(panel->setAttribute("width", reference, true), 0);
    EXPECT_EQ(panel->getAttributes().findNode("width")->value.getKind(), CAttribute::KindInt);
    EXPECT_EQ(panel->getIntAttribute("width"), 5);

    CAttribute number;
    number = 12;
    ASSERT_EQ(panel->setAttribute("count", number, true), 0);
    EXPECT_EQ(str(panel->getStringAttribute("count")), "12");
}

TEST_F(CObjectAttribute, GettersReadOwnAttributesWithZeroDefaults) {
    ASSERT_EQ(panel->setAttribute("word", CString("abc"), true), 0);
    ASSERT_EQ(panel->setAttribute("num", 12, true), 0);
    // A missing attribute and a text that is no number both read as 0, so a caller who needs to
    // tell them apart has to ask hasAttribute or look at the node.
    EXPECT_EQ(panel->getIntAttribute("missing"), 0);
    EXPECT_EQ(panel->getIntAttribute("word"), 0);
    EXPECT_EQ(str(panel->getStringAttribute("num")), "12");
    EXPECT_EQ(str(panel->getStringAttribute("title")), ""); // the parent's is not read
    EXPECT_EQ(panel->getDoubleAttribute("missing"), 0.0);
    EXPECT_FALSE(panel->getBoolAttribute("missing"));
    EXPECT_TRUE(ui->getBoolAttribute("is-active"));
    EXPECT_EQ(ui->getDoubleAttribute("ratio"), 2.0);
}

TEST_F(CObjectAttribute, HandlersRunAtOnceOrQueuedInReverseOrder) {
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("1"), false), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrB, CString("2"), false), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrC, CString("3"), false), 0);
    // The attribute is already queued, so it keeps its place and just changes its value. The queue
    // runs from the newest entry back, which gives c, b, a, and a is seen with 4.
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("4"), false), 0);
    ASSERT_EQ(panel->setAttribute("unhandled", CString("5"), false), 0);
    EXPECT_TRUE(HandlerLog.empty());
    ASSERT_EQ(panel->updateState(), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:c=3", "ui.panel:b=2", "ui.panel:a=4"}));

    HandlerLog.clear();
    // The first update emptied the queue, so a second one has nothing to run.
    ASSERT_EQ(panel->updateState(), 0);
    EXPECT_TRUE(HandlerLog.empty());

    // Set at once while queued: runs now and again at the update.
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("6"), false), 0);
    // Running at once does not take the attribute out of the queue. The update then runs the
    // handler again with the current 7; the 6 is not seen by any handler.
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("7"), true), 0);
    ASSERT_EQ(panel->updateState(), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:a=7", "ui.panel:a=7"}));
}

TEST_F(CObjectAttribute, BulkSetsGoInNameOrderAndRunInReverse) {
    CAttributeMap values;
    // The map hands out its entries by name, so a is set before z although z was inserted first.
    values[test::AttrZ] = "26";
    values[test::AttrA] = "1";
    ASSERT_EQ(panel->setAttributes(values, false), 0);
    EXPECT_EQ(panel->getIntAttribute(test::AttrZ), 26);
    EXPECT_TRUE(HandlerLog.empty());
    // The handlers still wait until all values are stored and then run in reverse order, so each
    // can read the others' new values. The entries queued by the call before are not doubled: the
    // log has one line per attribute.
    ASSERT_EQ(panel->setAttributes(values, true), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:z=26", "ui.panel:a=1"}));
}

TEST_F(CObjectAttribute, OtherSettersRunHandlersToo) {
    ASSERT_EQ(panel->setAttribute(test::AttrA, 3, true), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrB, 0.5, true), 0);
    // A null pointer is still stored as a pointer kind, not as undefined, and its text is empty.
    ASSERT_EQ(panel->setAttribute(test::AttrC, static_cast<void*>(nullptr), true), 0);
    ASSERT_EQ(panel->setAttributeLiteral(test::AttrZ, CString("{x}"), true), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:a=3", "ui.panel:b=0.5000", "ui.panel:c=", "ui.panel:z={x}"}));
    EXPECT_EQ(panel->getAttributes().findNode(test::AttrC)->value.getKind(), CAttribute::KindPointer);
}

TEST_F(CObjectAttribute, ReadOnlyObjectsAndEmptyNamesChangeNothing) {
    // An object created while no shared object is set comes out read-only. The keeper owns the
    // shared object in the meantime, so it is not lost if the next assertion ends the test.
    CObjectKeeper<CObject*> savedShared(CObject::SharedObject.take());
    CObject* frozen = nullptr;
    ASSERT_EQ(root->createChild(frozen, test::TagRecorder, "frozen", false, nullptr, nullptr), 0);
    CObject::SharedObject = savedShared.take();
    ASSERT_TRUE(frozen->isReadOnly());

    // The object may have attributes from its creation, so the count is compared with this value
    // and not with zero.
    const std::size_t attrCount = frozen->getAttributes().getCount();
    // Setting on a read-only object returns 0, not an error, so a caller has to ask isReadOnly to
    // learn that nothing was stored.
    EXPECT_EQ(frozen->setAttribute(test::AttrA, CString("1"), true), 0);
    EXPECT_EQ(frozen->setAttribute(test::AttrA, 1, true), 0);
    EXPECT_EQ(frozen->setAttribute(test::AttrA, 1.0, true), 0);
    EXPECT_EQ(frozen->setAttributeLiteral(test::AttrA, CString("1"), true), 0);
    CAttributeMap values;
    values[test::AttrA] = "1";
    EXPECT_EQ(frozen->setAttributes(values, true), 0);
    EXPECT_EQ(frozen->updateState(), 0);
    EXPECT_EQ(std::size_t(frozen->getAttributes().getCount()), attrCount);
    EXPECT_EQ(panel->setAttribute("", CString("1"), true), 0);
    EXPECT_FALSE(panel->hasAttribute(""));
    EXPECT_TRUE(HandlerLog.empty());
}

TEST_F(CObjectAttribute, AFailingHandlerKeepsTheValueAndReportsLocations) {
    // The recorder's handler for a fails while this attribute is true; other tests use the same
    // switch for b and title.
    ASSERT_EQ(panel->setAttribute("fail-a", CString("true"), true), 0);
    const std::string lines = test::errorLines(panel->setAttribute(test::AttrA, CString("9"), true));
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "Handler 'a' failed.");
    EXPECT_NE(lines.find("/derize/Sources/Core/CObject( "), std::string::npos);
    EXPECT_NE(lines.find(" ) // ui.panel\n"), std::string::npos);
    // The value is stored before the handler runs and is not rolled back when the handler fails.
    EXPECT_EQ(panel->getIntAttribute(test::AttrA), 9);
}

// A failing queued handler must not lose the attributes behind it.
TEST_F(CObjectAttribute, AttributesBehindAFailingQueuedHandlerStayQueued) {
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("1"), false), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrB, CString("2"), false), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrC, CString("3"), false), 0);
    ASSERT_EQ(panel->setAttribute("fail-b", CString("true"), true), 0);
    // The queue runs c, then b, which fails and ends the update. The failed entry is used up,
    // while a, not reached yet, keeps its pending mark.
    EXPECT_EQ(errorText(panel->updateState()), "Handler 'b' failed.\n");
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:c=3", "ui.panel:b=2"}));
    EXPECT_TRUE(panel->getAttributes().findNode(test::AttrA)->value.isHandlerPending());
    EXPECT_FALSE(panel->getAttributes().findNode(test::AttrB)->value.isHandlerPending());

    // A later deferred set of a still queued attribute keeps one entry; new ones
    // run first, the left-over ones after them.
    HandlerLog.clear();
    ASSERT_EQ(panel->setAttribute("fail-b", CString("false"), true), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("4"), false), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrZ, CString("5"), false), 0);
    ASSERT_EQ(panel->updateState(), 0);
    // b does not come back, since its entry was consumed by the failure. The new z runs before the
    // left-over a, which now has the value 4.
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:z=5", "ui.panel:a=4"}));
    EXPECT_FALSE(panel->getAttributes().findNode(test::AttrA)->value.isHandlerPending());
}

TEST_F(CObjectAttribute, NewTablesDropTheQueue) {
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("1"), false), 0);
    // Queued entries belong to the old handler tables, so changing the tables clears the queue and
    // the pending marks. The value itself stays.
    panel->setHandlers(&CObject::DefHandlers);
    EXPECT_FALSE(panel->getAttributes().findNode(test::AttrA)->value.isHandlerPending());
    ASSERT_EQ(panel->updateState(), 0);
    ASSERT_EQ(panel->setAttribute(test::AttrA, CString("2"), true), 0);
    EXPECT_TRUE(HandlerLog.empty());
}

// Text from users, files or stored data must never be read as references.
TEST_F(CObjectAttribute, LiteralTextIsStoredAndPassedOnAsWritten) {
    ASSERT_EQ(panel->setAttributeLiteral("user-title", CString("{full-name} {/^ title}"), true), 0);
    EXPECT_EQ(str(panel->getStringAttribute("user-title")), "{full-name} {/^ title}");
    CAttribute stored;
    stored.assignOptimal(CString("{/shared::project app-version}"));
    // This overload takes a CAttribute, the form in which a stored value comes back; its braces
    // must stay untouched too.
    ASSERT_EQ(panel->setAttributeLiteral("restored", stored, true), 0);
    EXPECT_EQ(str(panel->getStringAttribute("restored")), "{/shared::project app-version}");

    // A declared reference to such text takes it as data, not as further references.
    const struct {
        char const* text;
        char const* stored;
    } cases[] = {
        {"{user-title}", "{full-name} {/^ title}"},
        {"[{user-title}]", "[{full-name} {/^ title}]"},
        {"{nothing?{user-title}}", "{full-name} {/^ title}"},
        {"{@restored}", "{/shared::project app-version}"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(panel->setAttribute("caption", CString(c.text), true), 0);
        EXPECT_EQ(str(panel->getStringAttribute("caption")), c.stored);
    }
}

// --- Schemes ---

TEST_F(CObjectAttribute, SchemeReferencesFollowTheSchemeAttribute) {
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("Panel"), true), 0);
    // The star makes a binding instead of a single copy: the value is taken now, and later changes
    // of the parent's title are pushed to panel.
    ASSERT_EQ(panel->setAttribute(test::AttrTitle, CString("{*/^ title}"), true), 0);
    EXPECT_EQ(str(panel->getStringAttribute(test::AttrTitle)), "Panel");
    HandlerLog.clear();
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("Main"), true), 0);
    EXPECT_EQ(str(panel->getStringAttribute(test::AttrTitle)), "Main");
    // Only panel shows up because ui is no recorder; the pushed value runs the handler of the
    // bound object.
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:title=Main"}));

    // Deferred on the scheme, at once on the bound object; every setter passes on.
    HandlerLog.clear();
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, 7, false), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.panel:title=7"}));
    EXPECT_EQ(panel->getAttributes().findNode(test::AttrTitle)->value.getKind(), CAttribute::KindInt);

    // Direct sets of the bound attribute stay local until the scheme changes.
    ASSERT_EQ(panel->setAttribute(test::AttrTitle, CString("Local"), true), 0);
    EXPECT_EQ(str(ui->getStringAttribute(test::AttrTitle)), "7");
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("Again"), true), 0);
    EXPECT_EQ(str(panel->getStringAttribute(test::AttrTitle)), "Again");
}

TEST_F(CObjectAttribute, SchemeReferencesThatBindOrNot) {
    const struct {
        char const* text;
        // Binding and value are separate results: a reference can bind while the value stays
        // empty, because the scheme may get its attribute later.
        bool binds;
        char const* stored;
    } cases[] = {
        {"{*/^ later}", true, ""},               // the scheme lacks it: empty, yet bound
        {"{*/^ later2?dflt}", true, ""},         // the default is ignored
        {"{*/^}", false, ""},                    // no attribute name
        {"{*/^ }", false, ""},                   // an empty one
        {"{*/. title}", false, ""},              // the object itself
        {"{*/^.child title}", false, ""},        // a path back to it
        {"{*/nowhere title}", false, ""},        // nothing there
        {"{*/^ scheme}", true, ""},              // bound, no text
        {"{*win title-message}", true, "Hello"}, // a base name among the ancestors' children
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // A new child for each row starts with no bindings, so the count below is exactly what
        // this text made. Its name also matters, since one row leads back to it through the
        // parent.
        CObject* child = make(panel, "child");
        ASSERT_EQ(child->setAttribute("v", CString(c.text), true), 0);
        EXPECT_EQ(str(child->getStringAttribute("v")), c.stored);
        EXPECT_EQ(child->getSchemes().getCount(), c.binds ? 1 : 0);
        child->release();
    }
    // A binding made before the scheme had the attribute delivers it later.
    CObject* child = make(panel, "child");
    // From this child /^^ leads past panel to ui, where "later" does not exist yet. Setting it
    // there fills v through the binding.
    ASSERT_EQ(child->setAttribute("v", CString("{*/^^ later}"), true), 0);
    EXPECT_TRUE(child->getAttributes().findNode("v")->value.isUndefined());
    ASSERT_EQ(ui->setAttribute("later", CString("now"), true), 0);
    EXPECT_EQ(str(child->getStringAttribute("v")), "now");
}

TEST_F(CObjectAttribute, OneSchemeAttributeFollowedByOneAttributePerObject) {
    ASSERT_EQ(panel->setAttribute("first", CString("{*/^ title}"), true), 0);
    // An object can follow a given scheme attribute with one of its own only, so this binding
    // replaces that of "first". That one keeps the "Main" it received when it was bound.
    ASSERT_EQ(panel->setAttribute("second", CString("{*/^ title}"), true), 0);
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("New"), true), 0);
    EXPECT_EQ(str(panel->getStringAttribute("first")), "Main");
    EXPECT_EQ(str(panel->getStringAttribute("second")), "New");
}

TEST_F(CObjectAttribute, ReleasingListenersEndsBindingsBothWays) {
    CObject* a = make(ui, "a");
    CObject* b = make(ui, "b");
    ASSERT_EQ(a->setAttribute(test::AttrTitle, CString("{*/^ title}"), true), 0);
    ASSERT_EQ(b->setAttribute(test::AttrTitle, CString("{*/^ title}"), true), 0);
    // Called on the bound object, this ends what it follows and leaves other followers alone: b
    // still gets "Next" while a keeps "Main".
    a->releaseListeners();
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("Next"), true), 0);
    EXPECT_EQ(str(a->getStringAttribute(test::AttrTitle)), "Main");
    EXPECT_EQ(str(b->getStringAttribute(test::AttrTitle)), "Next");

    // Called on the scheme, it cuts off its followers, and the links have to vanish on their side
    // too. Values already received stay.
    ui->releaseListeners();
    EXPECT_TRUE(b->getSchemes().isEmpty());
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("Last"), true), 0);
    EXPECT_EQ(str(b->getStringAttribute(test::AttrTitle)), "Next");

    // Released bound objects leave no link behind (checked by the sanitizers).
    CObject* c = make(ui, "c");
    ASSERT_EQ(c->setAttribute(test::AttrTitle, CString("{*/^ title}"), true), 0);
    // Releasing a bound object must take it off the scheme's list. Otherwise the next set on ui
    // would push into freed memory.
    c->release();
    EXPECT_TRUE(ui->getSchemedObjects().isEmpty());
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("After"), true), 0);
}

TEST_F(CObjectAttribute, ChangesTravelDownChainsOfBindings) {
    CObject* mid = make(ui, "mid", test::TagRecorder);
    CObject* leaf = make(mid, "leaf", test::TagRecorder);
    ASSERT_EQ(mid->setAttribute(test::AttrTitle, CString("{*/^ title}"), true), 0);
    // The two ends of a binding may have different names: the title of mid arrives at leaf as a.
    // The change goes from ui to mid, whose new title is passed on in turn.
    ASSERT_EQ(leaf->setAttribute(test::AttrA, CString("{*/^ title}"), true), 0);
    HandlerLog.clear();
    ASSERT_EQ(ui->setAttribute(test::AttrTitle, CString("Deep"), true), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.mid:title=Deep", "ui.mid.leaf:a=Deep"}));
}

TEST_F(CObjectAttribute, AFailingBoundObjectStopsThePropagation) {
    CObject* first = make(ui, "first", test::TagRecorder);
    CObject* second = make(ui, "second", test::TagRecorder);
    ASSERT_EQ(first->setAttribute(test::AttrTitle, CString("{*/^ title}"), true), 0);
    ASSERT_EQ(second->setAttribute(test::AttrTitle, CString("{*/^ title}"), true), 0);
    CObject* failing = first < second ? first : second; // bound objects go by address
    CObject* after = failing == first ? second : first;
    // The object with the lower address is served first, so making that one fail leaves the other
    // unreached. With the failure on the higher one, both would have the new value.
    ASSERT_EQ(failing->setAttribute("fail-title", CString("true"), true), 0);

    const long err = ui->setAttribute(test::AttrTitle, CString("Broken"), true);
    EXPECT_EQ(errorText(err), "Handler 'title' failed.\n");
    EXPECT_EQ(str(ui->getStringAttribute(test::AttrTitle)), "Broken");
    // Both the scheme and the failing object keep the new value; only the object behind them stays
    // at "Main". A failed set can thus leave bound objects out of step.
    EXPECT_EQ(str(failing->getStringAttribute(test::AttrTitle)), "Broken");
    EXPECT_EQ(str(after->getStringAttribute(test::AttrTitle)), "Main");

    // A handler failing on the scheme itself keeps the change from every bound object.
    CObject* scheme = make(ui, "scheme", test::TagRecorder);
    CObject* bound = make(ui, "bound");
    ASSERT_EQ(scheme->setAttribute(test::AttrA, CString("1"), true), 0);
    ASSERT_EQ(bound->setAttribute("copy", CString("{*/^.scheme a}"), true), 0);
    ASSERT_EQ(scheme->setAttribute("fail-a", CString("true"), true), 0);
    EXPECT_EQ(errorText(scheme->setAttribute(test::AttrA, CString("2"), true)), "Handler 'a' failed.\n");
    EXPECT_EQ(scheme->getIntAttribute(test::AttrA), 2);
    // The scheme's handler runs before the value is passed on, so its failure leaves the copy at 1
    // while the scheme already has 2.
    EXPECT_EQ(bound->getIntAttribute("copy"), 1);
}

// Bound values are final text; a user's braces reach the bound object unchanged.
TEST_F(CObjectAttribute, SchemesPassValuesLiterally) {
    ASSERT_EQ(panel->setAttribute("caption", CString("{*/^ title}"), true), 0);
    // Read as a reference, this text would become "ui.panel" on the bound object. It has to arrive
    // with its braces.
    ASSERT_EQ(ui->setAttributeLiteral(test::AttrTitle, CString("{full-name}"), true), 0);
    EXPECT_EQ(str(panel->getStringAttribute("caption")), "{full-name}");
}

// A cycle of bindings stops and is logged instead of recursing without end.
TEST_F(CObjectAttribute, ACycleOfSchemesStopsAndIsLogged) {
    CObject* a = make(ui, "a", test::TagRecorder);
    CObject* b = make(ui, "b", test::TagRecorder);
    CObject* c = make(ui, "c", test::TagRecorder);
    ASSERT_EQ(b->setAttribute(test::AttrTitle, CString("{*/^.a title}"), true), 0);
    ASSERT_EQ(c->setAttribute(test::AttrTitle, CString("{*/^.b title}"), true), 0);
    // This third binding closes the ring: b follows a, c follows b, and a follows c.
    ASSERT_EQ(a->setAttribute(test::AttrTitle, CString("{*/^.c title}"), true), 0);
    HandlerLog.clear();

    test::ScopedCaptureConsole capture;
    // The change runs through a, b and c and is stopped when it comes back to a. The set still
    // returns 0 and the cycle is only logged.
    ASSERT_EQ(a->setAttribute(test::AttrTitle, CString("Round"), true), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.a:title=Round", "ui.b:title=Round", "ui.c:title=Round"}));
    EXPECT_EQ(capture.console.texts(), (Log{"Scheme binding cycle stopped at attribute 'title' // ui.a"}));
    for (CObject* o : {a, b, c})
        EXPECT_EQ(str(o->getStringAttribute(test::AttrTitle)), "Round");

    // The guard is per attribute: the next change goes round once more.
    HandlerLog.clear();
    ASSERT_EQ(c->setAttribute(test::AttrTitle, CString("Again"), true), 0);
    EXPECT_EQ(HandlerLog, (Log{"ui.c:title=Again", "ui.a:title=Again", "ui.b:title=Again"}));
    // The second message shows that the guard was lifted after the first round; a guard left set
    // would have blocked the change or its log entry.
    EXPECT_EQ(capture.console.texts().size(), 2u);
}

TEST_F(CObjectAttribute, WholeObjectSchemesCopyAndFollowAllAttributes) {
    CObject* scheme = make(ui, "style");
    ASSERT_EQ(scheme->setAttribute("color", CString("red"), true), 0);
    ASSERT_EQ(scheme->setAttribute("size", 3, true), 0);
    CObject* all = make(ui, "all");
    // Naming a whole object copies the attributes it has now and binds to those it gets later,
    // such as "weight" below.
    ASSERT_EQ(all->processSchemeAttribute(CString("style"), true), 0);
    EXPECT_EQ(str(all->getStringAttribute("color")), "red");
    EXPECT_EQ(all->getIntAttribute("size"), 3);
    // The scheme has a full name as well, but copying it would give this object the wrong
    // identity, so its own must remain.
    EXPECT_EQ(str(all->getFullName()), "ui.all");
    ASSERT_EQ(scheme->setAttribute("weight", CString("bold"), true), 0);
    EXPECT_EQ(str(all->getStringAttribute("weight")), "bold");

    CObject* some = make(ui, "some");
    // A list after the path limits the binding to the named attributes. Here color is stored under
    // the name tint, size keeps its name, and weight is left out.
    ASSERT_EQ(some->processSchemeAttribute(CString("/^.style color=tint size"), true), 0);
    EXPECT_EQ(str(some->getStringAttribute("tint")), "red");
    EXPECT_EQ(some->getIntAttribute("size"), 3);
    EXPECT_FALSE(some->hasAttribute("weight"));
    ASSERT_EQ(scheme->setAttribute("color", CString("blue"), true), 0);
    // Later changes use the renamed target as well, so the new color arrives in tint.
    EXPECT_EQ(str(some->getStringAttribute("tint")), "blue");

    // The path /. is the object itself, which is reported as an error. A scheme that cannot be
    // found is passed over with 0.
    EXPECT_EQ(errorText(some->processSchemeAttribute(CString("/."), true)),
              "Circular scheme '/.' reference.\n");
    EXPECT_EQ(some->processSchemeAttribute(CString("nowhere"), true), 0);
    EXPECT_EQ(some->processSchemeAttribute(CString(""), true), 0);
}

} // namespace
} // namespace zek::object_attribute_test
