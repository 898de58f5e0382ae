/*
 * Checks the life of CObject trees: how a tag picks a class and its handler tables, how children
 * get their names and notify ids, how templates are found, and in what order a release takes a
 * subtree down. The registry tests call ensureRegistry and then inspect CObject::Creators
 * directly, while the tree tests grow objects under the fixture's root and shared() trees through
 * make, addChild or createChild. Test classes such as CRecorder and CProbe are created by tag, and
 * their activity ends up in HandlerLog and ReleaseLog, which the tests compare with exact
 * sequences. The registry and CObject::SharedObject are global, so a test that changes the shared
 * pointer has to put it back.
 */
#include "CObject.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "CNotifyServer.h"
#include "CObjectTestSupport.h"
#include "LogCapture.h"

namespace zek::object_test {
namespace {

using test::CPicky;
using test::CProbe;
using test::CRecorder;
using test::CTyped;
using test::errorLines;
using test::errorText;
using test::HandlerLog;
using test::ReleaseLog;
using test::str;

// Only the addresses of these two handlers matter, since no test calls them. Their signatures
// differ so that regEvent files one as a plain handler and the other as one that takes arguments.
long plainHandler(CObject*) {
    return 0;
}
long argHandler(CObject*, CAttributeMap&) {
    return 0;
}
// A rival creator that must not get into the registry. Only its address is used, so it has nothing
// to build.
CObject* otherCreate() {
    return nullptr;
}

// --- Class registry ---

TEST(CObjectRegistry, RegisteringATagTwiceKeepsTheFirstEntry) {
    test::ensureRegistry();
    CObjectHandlers handlers;
    // The refused call passes both a different creator and a different table, so the checks below
    // can tell whether either one replaced the first entry. The registry keeps a pointer to the
    // table, and this one lives only as long as the test.
    const long err = CObject::registerCreator(names::TagObject, &otherCreate, &handlers);
    const std::string lines = errorLines(err);
    // The expected head stops right after the opening parenthesis, so the position printed behind
    // it is not compared. The check on the last three characters then shows that the line closes
    // without any context text.
    const std::string head =
        "Creator for 'core:object' has already been registered.\n/derize/Sources/Core/CObject( ";
    EXPECT_EQ(lines.substr(0, head.size()), head);
    EXPECT_EQ(lines.substr(lines.size() - 3), " )\n"); // no context
    auto* entry = CObject::Creators.findNode(names::TagObject);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value.create, &CObject::create);
    EXPECT_NE(entry->value.handlers, &handlers);
}

TEST(CObjectRegistry, CoreObjectTablesHoldOnlyTheBridgedRelease) {
    test::ensureRegistry();
    // The table registered for the core tag and DefHandlers have equal content but must be two
    // separate objects, which the last check of this test confirms.
    for (CObjectHandlers const* tables :
         {static_cast<CObjectHandlers const*>(CObject::Creators.findNode(names::TagObject)->value.handlers),
          static_cast<CObjectHandlers const*>(&CObject::DefHandlers)}) {
        EXPECT_EQ(tables->attrHandlers.getCount(), 0);
        ASSERT_EQ(tables->eventHandlers.getCount(), 1);
        auto* entry = tables->eventHandlers.findNode(names::EventReleaseChildBridged);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->value.takesArgs);
        // An event entry has a slot for each handler shape. takesArgs tells which slot is in use,
        // and the other one stays null.
        EXPECT_EQ(entry->value.handler, nullptr);
        EXPECT_NE(entry->value.argHandler, nullptr);
    }
    EXPECT_NE(CObject::Creators.findNode(names::TagObject)->value.handlers, &CObject::DefHandlers);
}

TEST(CObjectRegistry, ALaterEventEntryReplacesTheEarlierInItsTableOnly) {
    test::ensureRegistry();
    CObjectHandlers handlers;
    handlers.regEvent("x", &plainHandler);
    // The second registration under the same name has to switch the entry over completely:
    // takesArgs turns true, argHandler is set and the earlier plain pointer is cleared.
    handlers.regEvent("x", &argHandler);
    CEventHandler const& x = handlers.eventHandlers.findNode("x")->value;
    EXPECT_TRUE(x.takesArgs);
    EXPECT_EQ(x.argHandler, &argHandler);
    EXPECT_EQ(x.handler, nullptr);
    handlers.regEvent("x", &plainHandler);
    // Going back to the plain shape is compared as a whole entry, so a leftover argHandler or
    // takesArgs flag would fail as well.
    EXPECT_EQ(handlers.eventHandlers.findNode("x")->value, (CEventHandler{&plainHandler, nullptr, false}));

    // The derived class's own handler, and the base's tables untouched.
    auto const& overridden = CObject::Creators.findNode(test::TagOverride)
                                 ->value.handlers->eventHandlers.findNode(names::EventReleaseChildBridged)
                                 ->value;
    // Looks at the base table after the derived class has registered its own handler for the same
    // event, to show that the override was not written into the table other classes use.
    auto const& base = CObject::DefHandlers.eventHandlers.findNode(names::EventReleaseChildBridged)->value;
    EXPECT_EQ(overridden.argHandler, &test::COverride::_onReleaseOther);
    EXPECT_NE(base.argHandler, &test::COverride::_onReleaseOther);
}

// --- Creation and naming ---

using CObjectTree = test::ObjectTreeTest;

TEST_F(CObjectTree, TagsChooseTheClassAndTheHandlerTables) {
    CObject* recorder = make(root, "r", test::TagRecorder);
    EXPECT_NE(dynamic_cast<CRecorder*>(recorder), nullptr);
    EXPECT_EQ(str(recorder->getTag()), test::TagRecorder);
    CObject* plain = make(root, "p", names::TagObject);
    // typeid demands exactly CObject, whereas a dynamic_cast would also accept a derived class.
    EXPECT_EQ(typeid(*plain), typeid(CObject));

    // Handlers of the class are found; a plain object has none for the same name.
    ASSERT_EQ(recorder->setAttribute(test::AttrA, CString("1"), true), 0);
    // Both objects get the same attribute, but the log holds one line, from the recorder. The
    // plain object's tables have no handler for it, and that is not an error.
    ASSERT_EQ(plain->setAttribute(test::AttrA, CString("1"), true), 0);
    EXPECT_EQ(HandlerLog, (std::vector<std::string>{"r:a=1"}));
}

// One action in a naming scenario. Release looks the child up by its final name, such as "band#1",
// and leaves expected null because it is not read.
struct NamingStep {
    enum { Add, Release } op;
    char const* name;     // requested name, or the final name to release
    char const* expected; // final name after an Add
};

// Steps of one case run in order under the same parent, so each expected name depends on the
// siblings left by the steps before it.
struct NamingCase {
    char const* title;
    std::vector<NamingStep> steps;
};

TEST_F(CObjectTree, SiblingsGetUniqueNames) {
    // A taken name gets a number above the highest in use for its base name: with "band#5" and
    // "band" present, another "band#5" becomes "band#6". Gaps are not filled by themselves: after
    // "band#1" is released beside "band#2", a new "band" becomes "band#3", yet asking for "band#1"
    // outright succeeds. Index 0 and an unreadable index both mean the bare name if it is free,
    // and "0x10" is read as 16.
    const std::vector<NamingCase> cases = {
        {"repeats",
         {{NamingStep::Add, "band", "band"},
          {NamingStep::Add, "band", "band#1"},
          {NamingStep::Add, "band", "band#2"}}},
        {"numbered first",
         {{NamingStep::Add, "band#5", "band#5"},
          {NamingStep::Add, "band", "band"},
          {NamingStep::Add, "band#5", "band#6"}}},
        {"index zero", {{NamingStep::Add, "x#0", "x"}, {NamingStep::Add, "x#0", "x#1"}}},
        {"no number, no x", {{NamingStep::Add, "x#abc", "x"}}},
        {"no number, x present", {{NamingStep::Add, "x", "x"}, {NamingStep::Add, "x#abc", "x#1"}}},
        {"hex index", {{NamingStep::Add, "x#0x10", "x#16"}}},
        {"freed index comes back only on request",
         {{NamingStep::Add, "band", "band"},
          {NamingStep::Add, "band", "band#1"},
          {NamingStep::Add, "band", "band#2"},
          {NamingStep::Release, "band#1", nullptr},
          {NamingStep::Add, "band", "band#3"},
          {NamingStep::Add, "band#1", "band#1"}}},
        {"released name asked again",
         {{NamingStep::Add, "x", "x"}, {NamingStep::Release, "x", nullptr}, {NamingStep::Add, "x", "x"}}},
    };
    CObject* ui = make(root, "ui");
    for (NamingCase const& c : cases) {
        SCOPED_TRACE(c.title);
        // Every case starts with an empty panel. The release at the end of the loop frees the name
        // again; without it the second panel would be called "panel#1" and the full name check
        // would stop the test.
        CObject* panel = make(ui, "panel");
        ASSERT_EQ(str(panel->getFullName()), "ui.panel");
        for (NamingStep const& step : c.steps) {
            if (step.op == NamingStep::Add) {
                CObject* child = make(panel, step.name);
                ASSERT_NE(child, nullptr);
                EXPECT_EQ(str(child->getName()), step.expected);
                EXPECT_EQ(str(child->getFullName()), std::string("ui.panel.") + step.expected);
                EXPECT_EQ(panel->getNamedChild(step.expected), child);
            } else {
                CObject* child = panel->getNamedChild(step.name);
                ASSERT_NE(child, nullptr);
                child->release();
                // The pointer is dead after the release, so the check goes through the name index
                // instead.
                EXPECT_EQ(panel->getNamedChild(step.name), nullptr);
            }
        }
        panel->release();
    }
}

TEST_F(CObjectTree, ReleasingTheLastOfABaseNameDropsItFromTheIndex) {
    CObject* a = make(root, "x");
    CObject* b = make(root, "x");
    a->release();
    // The index is keyed by base name, so "x" and "x#1" share the node "x". It has to survive the
    // first release because "x#1" is still in it, and it goes with the second.
    ASSERT_NE(root->getNamedChildIndex().findNode("x"), nullptr);
    b->release();
    EXPECT_EQ(root->getNamedChildIndex().findNode("x"), nullptr);
    EXPECT_EQ(root->getChilds().count, 0);
}

TEST_F(CObjectTree, RootsHaveEmptyNamesAndTheirChildrenBareOnes) {
    CObject* child = make(root, "plugin");
    EXPECT_EQ(str(root->getFullName()), "");
    EXPECT_EQ(str(root->getName()), "");
    // The root's empty full name is not stored as an attribute. Its children therefore start
    // without a leading dot: "plugin", not ".plugin".
    EXPECT_FALSE(root->hasAttribute(names::AttrFullName));
    EXPECT_EQ(str(child->getFullName()), "plugin");
    EXPECT_EQ(str(child->getName()), "plugin");
    EXPECT_EQ(child->getRoot(), root);
    EXPECT_EQ(child->getParent(), root);
    EXPECT_EQ(make(child, "deep")->getRoot(), root);
}

TEST_F(CObjectTree, NotifyIdsCountUpWithinATreeAndAreMinusOneWithoutServer) {
    CObject* a = make(root, "a");
    CObject* b = make(a, "b");
    // Ids follow the order of creation within the tree, starting with 0 for the root, so another
    // object made before these would shift the numbers. Objects in the shared tree have no server
    // and report -1.
    EXPECT_EQ(root->getNotifyId(), 0);
    EXPECT_EQ(a->getNotifyId(), 1);
    EXPECT_EQ(b->getNotifyId(), 2);
    EXPECT_EQ(b->getNotifyServer(), root->getNotifyServer());
    EXPECT_EQ(make(shared(), "project")->getNotifyId(), -1);
    EXPECT_EQ(shared()->getNotifyId(), -1);
}

TEST_F(CObjectTree, ReadOnlyObjectsRefuseChildren) {
    // Stages run while no shared tree exists make a read-only object.
    CObjectKeeper<CObject*> savedShared(CObject::SharedObject.take());
    // With the shared pointer taken out above, the stages run as if there were no shared tree,
    // which is what makes this object read-only.
    CObjectKeeper<CObject*> lonely(new CObject);
    lonely->initRoot(nullptr);
    ASSERT_EQ(lonely->initChilds(), 0);
    // The shared tree goes back before the next assertion, which may leave the test early. After
    // take() the keeper holds nothing, so its end does not release the shared object.
    CObject::SharedObject = savedShared.take();
    ASSERT_TRUE(lonely->isReadOnly());

    // The output starts at a known non-null object, so the test can tell "left untouched" from
    // "set to null". A refused add must do neither harm to the output nor leave a trace in the
    // child list or name index.
    CObject* sentinel = root;
    CObject* child = sentinel;
    EXPECT_EQ(errorText(lonely->addChild(child, names::TagObject, "x", false)),
              "Error adding child to read-only object.\n");
    EXPECT_EQ(child, sentinel);
    EXPECT_EQ(lonely->getChilds().count, 0);
    EXPECT_TRUE(lonely->getNamedChildIndex().isEmpty());
}

TEST_F(CObjectTree, UnregisteredTagsGivePlainObjectsAndALogLine) {
    CObject* ui = make(root, "ui");
    test::ScopedCaptureConsole capture;
    CObject* child = nullptr;
    ASSERT_EQ(ui->addChild(child, "test:unknown", "thing", false), 0);
    EXPECT_EQ(typeid(*child), typeid(CObject));
    EXPECT_EQ(str(child->getTag()), "test:unknown");
    ASSERT_EQ(root->addChild(child, "test:unknown", "top", false), 0);
    // The template and content tags also give plain objects here, but add no line to the expected
    // log.
    ASSERT_EQ(root->addChild(child, names::TagTemplate, "t", false), 0);
    ASSERT_EQ(root->addChild(child, names::TagContent, "c", false), 0);
    // The part after the slashes is the parent's full name. It is absent from the second line
    // because the root's name is empty.
    EXPECT_EQ(capture.console.texts(), (std::vector<std::string>{
                                           "Creating CObject 'thing' (tag 'test:unknown') // ui",
                                           "Creating CObject 'top' (tag 'test:unknown')",
                                       }));
}

TEST_F(CObjectTree, ShortcutMarkFollowsTheParentsTag) {
    test::ScopedCaptureConsole quiet;
    CObject* links = make(root, "links", names::TagShortcut);
    // The object's own shortcut tag does not count: its parent is the root, so it is unmarked,
    // while a core object below it is marked.
    EXPECT_FALSE(links->isShortcut());
    EXPECT_TRUE(make(links, "l")->isShortcut());
    EXPECT_FALSE(make(root, "other")->isShortcut());
}

TEST_F(CObjectTree, AFailingAddHookLeavesTheChildAttached) {
    CObject* picky = make(root, "picky", test::TagPicky);
    CObject* child = nullptr;
    // An error from the hook comes after the child has been attached, so the caller gets both the
    // error and a live child. This differs from the read-only refusal, which leaves the output and
    // the child list alone.
    const long err = picky->addChild(child, names::TagObject, "bad", false);
    EXPECT_EQ(errorText(err), "Bad child.\n");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(picky->getChilds().count, 1);
    EXPECT_EQ(picky->getNamedChild("bad"), child);
}

TEST_F(CObjectTree, CreateChildRunsTheStagesAndCombinesAttributes) {
    CAttributeMap pre, attrs;
    // AttrA is in both maps to show which wins: the pre-attribute sets 1 first, then the creation
    // attribute replaces it with 2. The handler runs once, with 2.
    pre[test::AttrA] = "1";
    attrs[test::AttrA] = "2";
    attrs[test::AttrB] = "3";
    CRecorder* child = nullptr;
    ASSERT_EQ(root->createChild(child, test::TagRecorder, "r", false, &attrs, &pre), 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getState(), CObject::StateChildsDone);
    EXPECT_FALSE(child->isReadOnly());
    EXPECT_EQ(child->getIntAttribute(test::AttrA), 2);
    // Queued at the front as first set: b then a, each once, with the last value.
    EXPECT_EQ(HandlerLog, (std::vector<std::string>{"r:b=3", "r:a=2"}));
}

TEST_F(CObjectTree, CreateChildReportsMissingTemplatesAndWrongClasses) {
    cptr<CObject*> out(root);
    EXPECT_EQ(errorText(root->createChild(out, "ui:missing", "m", true, nullptr, nullptr)),
              "Run-time template 'ui:missing' does not exist.\n");
    // The template search fails before anything is made, so the output keeps its old value.
    EXPECT_EQ(out.get(), root);
    EXPECT_EQ(root->getChilds().count, 0);

    // This pointer is only a non-null marker and is never dereferenced as CTyped. Unlike the
    // missing template, a wrong class must reset the output to null.
    CTyped* typed = reinterpret_cast<CTyped*>(root);
    EXPECT_EQ(errorText(root->createChild(typed, names::TagObject, "w", false, nullptr, nullptr)),
              "Object of invalid class created (child tag 'core:object', child name 'w').\n");
    EXPECT_EQ(typed, nullptr);
    // Here an object had already been made, so the failure must also take it out of both the child
    // list and the name index.
    EXPECT_EQ(root->getChilds().count, 0);
    EXPECT_TRUE(root->getNamedChildIndex().isEmpty());

    ASSERT_EQ(root->createChild(typed, test::TagTyped, "t", false, nullptr, nullptr), 0);
    EXPECT_NE(typed, nullptr);
}

// A template object as the loader leaves it: tag "template", a definition, entered
// in its parent's template map.
CObject* addTemplate(CObject* parent, char const* name, char const* baseTag) {
    CObject* t = nullptr;
    // The template's name is the tag that callers ask for, its own tag remains the template tag,
    // and baseTag below selects the class to build.
    EXPECT_EQ(parent->addChild(t, names::TagTemplate, name, false), 0);
    auto* data = new CObject::CTemplateData;
    data->baseTag = baseTag;
    t->getTemplateData() = data;
    parent->enterTemplate(t);
    return t;
}

TEST_F(CObjectTree, TemplatesChooseTheClassWhereTheyAreVisible) {
    CObject* ui = make(root, "ui");
    CObject* panel = make(ui, "panel");
    CObject* sibling = make(ui, "sibling");
    CObject* tmpl = addTemplate(panel, "ui:thing", test::TagRecorder);
    addTemplate(shared(), "ui:plain", "test:none");

    // The search starts at the object itself and climbs through its ancestors, then tries the
    // shared root. So panel and objects below it see "ui:thing", while ui above and sibling beside
    // it do not. A template in the shared root is seen from this tree too.
    EXPECT_TRUE(panel->isTemplateAvailable("ui:thing"));
    EXPECT_TRUE(make(panel, "deep")->isTemplateAvailable("ui:thing"));
    EXPECT_FALSE(sibling->isTemplateAvailable("ui:thing"));
    EXPECT_FALSE(ui->isTemplateAvailable("ui:thing"));
    EXPECT_TRUE(sibling->isTemplateAvailable("ui:plain"));

    CObject* made = nullptr;
    ASSERT_EQ(panel->createChild(made, "ui:thing", "m", true, nullptr, nullptr), 0);
    EXPECT_NE(dynamic_cast<CRecorder*>(made), nullptr);
    // With a registered base tag the new object carries that tag, and getMadeFrom is what still
    // leads to the template.
    EXPECT_EQ(str(made->getTag()), test::TagRecorder);
    EXPECT_EQ(made->getMadeFrom(), tmpl);

    test::ScopedCaptureConsole quiet;
    ASSERT_EQ(sibling->createChild(made, "ui:plain", "p", true, nullptr, nullptr), 0);
    EXPECT_EQ(typeid(*made), typeid(CObject));
    // No class is registered for "test:none", so the result is a plain object that keeps the
    // requested tag instead of the base tag.
    EXPECT_EQ(str(made->getTag()), "ui:plain");

    // Without the template search the tag itself is the class tag.
    ASSERT_EQ(panel->addChild(made, "ui:thing", "n", false), 0);
    EXPECT_EQ(made->getMadeFrom(), nullptr);

    // Releasing a template must also remove it from its parent's template map, or a later search
    // would return a dead object.
    tmpl->release();
    EXPECT_FALSE(panel->isTemplateAvailable("ui:thing"));
}

// --- Release ---

TEST_F(CObjectTree, ReleaseTakesChildrenLastToFirstBeforeDetaching) {
    CObject* top = make(root, "top", test::TagProbe);
    CObject* a = make(top, "a", test::TagProbe);
    make(a, "a1", test::TagProbe);
    make(top, "b", test::TagProbe);
    make(root, "keep");
    top->release();
    // An object logs its listeners step before its children go, and detaches and is deleted only
    // after them. Siblings go in reverse order of creation, so b precedes a, and a1 is finished
    // before a detaches. The full names stay whole, as in "top.a.a1:deleted", because each parent
    // is still in place while its children leave.
    EXPECT_EQ(ReleaseLog, (std::vector<std::string>{
                              "top:listeners",
                              "top.b:listeners",
                              "top.b:detach",
                              "top.b:deleted",
                              "top.a:listeners",
                              "top.a.a1:listeners",
                              "top.a.a1:detach",
                              "top.a.a1:deleted",
                              "top.a:detach",
                              "top.a:deleted",
                              "top:detach",
                              "top:deleted",
                          }));
    EXPECT_EQ(root->getChilds().count, 1);
    EXPECT_EQ(root->getNamedChild("top"), nullptr);
    EXPECT_NE(root->getNamedChild("keep"), nullptr);
}

TEST_F(CObjectTree, KeeperReleasesWithTheReleaseSequence) {
    {
        CObjectKeeper<CObject*> keeper(make(root, "held", test::TagProbe));
        // Assigning a new object releases the one held before, through the full sequence and not a
        // bare delete.
        keeper = make(root, "next", test::TagProbe);
        EXPECT_EQ(ReleaseLog, (std::vector<std::string>{"held:listeners", "held:detach", "held:deleted"}));
        CObject* taken = keeper.take();
        EXPECT_EQ(root->getNamedChild("next"), taken);
    }
    // take() gave up ownership, so the end of the scope released nothing and the log still has the
    // three entries of "held".
    EXPECT_EQ(ReleaseLog.size(), 3u);
}

TEST_F(CObjectTree, BridgedReleaseHandlerReleasesTheNamedChild) {
    CObject* ui = make(root, "ui");
    make(ui, "gone", test::TagProbe);
    CAttributeMap args;
    args[names::ArgSender] = "ui.gone";
    EXPECT_EQ(ui->onReleaseChildBridged(args), 0);
    EXPECT_EQ(ui->getChilds().count, 0);
    EXPECT_EQ(ReleaseLog.back(), "ui.gone:deleted");
    // The handler takes the map by reference, so the sender is set anew to make the second call
    // independent of the first. A child that is already gone counts as success, so a repeated
    // notice does no harm.
    args[names::ArgSender] = "ui.gone";
    EXPECT_EQ(ui->onReleaseChildBridged(args), 0);
}

// --- Derivation by full name ---

TEST_F(CObjectTree, DescendsFromComparesFullNames) {
    CObject* ui = make(root, "ui");
    CObject* panel = make(ui, "panel");
    // "uix" begins with "ui" but is no descendant of it: a match has to end at a dot or at the end
    // of the name. For the same reason "u" and "ui.pan" do not match below.
    CObject* longer = make(root, "uix");
    struct Case {
        CObject* object;
        char const* name;
        bool from;
        bool fromOrEqual;
    } const cases[] = {
        {panel, "ui", true, true}, {panel, "ui.panel", false, true}, {longer, "ui", false, false},
        {root, "", true, true},    {ui, "u", false, false},          {panel, "ui.pan", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(str(c.object->getFullName())) + " / " + c.name);
        EXPECT_EQ(c.object->descendsFrom(CString(c.name)), c.from);
        EXPECT_EQ(c.object->descendsFromOrEqual(CString(c.name)), c.fromOrEqual);
    }
    // The overloads that take an object follow the same rule: an object does not descend from
    // itself, but passes the OrEqual form.
    EXPECT_TRUE(panel->descendsFrom(root));
    EXPECT_TRUE(panel->descendsFromOrEqual(panel));
    EXPECT_FALSE(panel->descendsFrom(panel));
}

// --- Names that would break the named-child index ---

TEST_F(CObjectTree, ADotInANameCannotUnlinkASibling) {
    CObject* ui = make(root, "ui");
    CObject* b = make(ui, "b");
    // The index entry is keyed by the requested "a.b", while getName returns only what follows the
    // last dot, "b". Removing the entry by getName would hit the sibling b.
    CObject* dotted = make(ui, "a.b");
    EXPECT_EQ(str(dotted->getFullName()), "ui.a.b");
    EXPECT_EQ(str(dotted->getName()), "b");
    EXPECT_NE(ui->getNamedChildIndex().findNode("a.b"), nullptr);
    dotted->release();
    // The sibling whose name the full name ends in keeps its entry; the dotted
    // name leaves no entry pointing to a released object.
    EXPECT_EQ(ui->getNamedChild("b"), b);
    EXPECT_EQ(ui->getNamedChildIndex().findNode("a.b"), nullptr);
    EXPECT_EQ(ui->getChilds().count, 1);
}

TEST_F(CObjectTree, RemovingAStrangerLeavesTheNamedChildInPlace) {
    CObject* a = make(root, "a");
    CObject* x = make(a, "x");
    CObject* b = make(root, "b");
    CObject* strangerX = make(b, "x");
    // The stranger has the same name as a's own child, so removal has to go by identity. A match
    // by name alone would unlink x while it is still a child of a.
    a->removeChild(strangerX); // not a child of a
    EXPECT_EQ(a->getNamedChild("x"), x);
    EXPECT_EQ(a->getChilds().count, 1);
}

} // namespace
} // namespace zek::object_test
