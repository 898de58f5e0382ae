/*
 * Checks how a path, read from a starting object, leads to an object or to a full name. The
 * fixture builds two small trees with repeated names, so that a wrong start or a wrong tree gives
 * a visibly different result. Tables of paths pin down the grammar for lookups and for name
 * building, which differ when an object is missing. Further cases compare remembered lookups with
 * fresh ones, follow shortcuts up to their limit, and check which error text and which pointer
 * value a failed lookup leaves behind.
 */
#include "CObject.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CObjectTestSupport.h"
#include "CPathCache.h"
#include "LogCapture.h"

namespace zek::object_path_test {
namespace {

using test::CTyped;
using test::errorText;
using test::str;

// This tree: ui (b), ui.panel (band, band#1, band#2), b, x. Shared tree: project, x.
// Lookups run on ui.panel.
class CObjectPath : public test::ObjectTreeTest {
protected:
    // The base set-up must come first, since it provides the root and the shared tree that the
    // objects below hang on.
    void SetUp() override {
        test::ObjectTreeTest::SetUp();
        ui = make(root, "ui");
        panel = make(ui, "panel");
        // Children of the same name are told apart by index in order of creation: band, band#1,
        // band#2.
        for (int i = 0; i < 3; ++i)
            band[i] = make(panel, "band");
        // "b" and "x" each exist in two places, so the result shows where a lookup began.
        uiB = make(ui, "b");
        rootB = make(root, "b");
        rootX = make(root, "x");
        project = make(shared(), "project");
        sharedX = make(shared(), "x");
    }

    // Gives each fixture object its own label, because full names do not say which tree an object
    // is in: the shared "project" is named just "project".
    std::string nameOf(CObject* o) const {
        if (!o) return "null";
        const std::map<CObject*, std::string> known = {
            {root, "root"},     {ui, "ui"},           {panel, "panel"},     {band[0], "band0"},
            {band[1], "band1"}, {band[2], "band2"},   {uiB, "ui.b"},        {rootB, "root.b"},
            {rootX, "root.x"},  {shared(), "shared"}, {project, "project"}, {sharedX, "shared.x"},
        };
        auto it = known.find(o);
        return it == known.end() ? "other:" + str(o->getFullName()) : it->second;
    }

    // Plain pointers into the trees. A test that releases one of these objects must clear or
    // replace its pointer before using it again.
    CObject* ui = nullptr;
    CObject* panel = nullptr;
    CObject* band[3] = {};
    CObject* uiB = nullptr;
    CObject* rootB = nullptr;
    CObject* rootX = nullptr;
    CObject* project = nullptr;
    CObject* sharedX = nullptr;
};

// A leading "." starts at the panel, "^" goes to the parent, and a bare name starts at the root. A
// name directly before "^" or "/" is dropped without a lookup: ".a^b" goes from the panel to its
// parent "ui" and finds ui.b, while "a^b" starts at the root, which has no parent, and gives null.
// An index counts from the front, or from the end with "-": of three bands, "#-1" is 2 - 1 = 1,
// "#-3" falls below 0 and gives null, and "#" alone is the last.
TEST_F(CObjectPath, ResolvesThePathGrammar) {
    const struct {
        char const* path;
        char const* expected;
    } cases[] = {
        {"", "null"},
        {".", "panel"},
        {"^.", "ui"},
        {"^", "ui"},
        {"^^", "root"},
        {"^^^", "null"},
        {".a^b", "ui.b"},
        {"a/b", "root.b"},
        {"a^b", "null"},
        {".band", "band0"},
        {".band#+0", "band0"},
        {".band#", "band2"},
        {".band#-0", "band2"},
        {".band#1", "band1"},
        {".band#+1", "band1"},
        {".band#-1", "band1"},
        {".band#-2", "band0"},
        {".band#0x2", "band2"},
        {".band#$2", "band2"},
        {".band#+3", "null"},
        {".band#-3", "null"},
        {".band#7", "null"},
        {".band#x", "null"},
        {".band#+", "null"},
        {".band.", "band0"},
        {".band..", "band0"},
        {"..band", "band0"},
        {"^.panel.band#2", "band2"},
        {"ui.panel.band#2", "band2"},
        {"ui.missing", "null"},
        {"shared::", "shared"},
        {"shared::project", "project"},
        {"shared::x", "shared.x"},
        {"shared::/x", "root.x"},
        {"x", "root.x"},
        {"/ui", "ui"},
        {"ui^", "null"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(nameOf(panel->findObjectInternal(c.path)), c.expected);
        EXPECT_EQ(panel->findObject(c.path), panel->findObjectInternal(c.path));
    }
    EXPECT_EQ(root->findObjectInternal("^"), nullptr);
    EXPECT_EQ(band[0]->findObjectInternal("^.band#2"), band[2]); // a sibling by index
}

TEST_F(CObjectPath, SharedPathsNeedASharedTree) {
    // Takes the shared root away for the length of this test. The checks are EXPECT, which carries
    // on after a failure, so the line that puts it back is still reached.
    CObjectKeeper<CObject*> saved(CObject::SharedObject.take());
    EXPECT_EQ(panel->findObjectInternal("shared::"), nullptr);
    EXPECT_EQ(panel->findObjectInternal("shared::project"), nullptr);
    EXPECT_EQ(str(panel->buildObjectName("shared::project")), "");
    CObject::SharedObject = saved.take();
}

TEST_F(CObjectPath, WideAndNarrowPathsResolveAlike) {
    // The same path as wide text must parse the same way, index included.
    EXPECT_EQ(panel->findObjectInternal(CString(L"^.panel.band#1")), band[1]);
}

// Missing parts are kept in the built name, as in "ui.missing.y". Below the root, a missing name
// gets a leading dot, because the root adds an empty name before the separator. A path that climbs
// past the root gives an empty name. "ui.b^panel" drops "b", climbs from "ui" to the root and ends
// as ".panel".
TEST_F(CObjectPath, BuildsNamesWithoutResolving) {
    const struct {
        char const* path;
        char const* expected;
    } cases[] = {
        {"", ""},
        {"^.missing.y", "ui.missing.y"},
        {".band#1", "ui.panel.band#1"},
        {"ui.panel", "ui.panel"},
        {".", "ui.panel"},
        {"/", ""},
        {".band.", ""},
        {".band..", "ui.panel.band"},
        {"^", "ui"},
        {"^^^", ""},
        {"missing", ".missing"},
        {"x", "x"},
        {".gone", "ui.panel.gone"},
        {"shared::project", "project"},
        {"shared::nothing.more", ".nothing.more"},
        {"ui.b^panel", ".panel"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(panel->buildObjectName(c.path)), c.expected);
    }
    // The old text shows that the output is overwritten. Unlike buildObjectName, expandObjectName
    // gives an empty name when the object does not exist.
    CString name("junk");
    panel->expandObjectName("^.b", name);
    EXPECT_EQ(str(name), "ui.b");
    panel->expandObjectName("^.none", name);
    EXPECT_EQ(str(name), "");
}

// A remembered look-up answers as the tree does now: after children come and go, from
// another start, into the shared tree and through a shortcut whose target moved.
TEST_F(CObjectPath, RememberedLookUpsAnswerAsTheTreeDoesNow) {
    CPathCache cache;
    for (char const* path : {".b", "b", ".panel.band#", "^.x", "/x", "shared::x", "nothing", ".panel.band#1"})
        for (int twice = 0; twice < 2; ++twice)
            EXPECT_EQ(nameOf(cache.find(ui, path)), nameOf(ui->findObjectInternal(path))) << path;

    // The same path from another start must not return the answer remembered for "ui".
    EXPECT_EQ(cache.find(root, ".b"), rootB);
    EXPECT_EQ(cache.find(ui, ".b"), uiB);
    uiB->release();
    uiB = nullptr;
    EXPECT_EQ(cache.find(ui, ".b"), nullptr);
    CObject* newB = make(ui, "b");
    EXPECT_EQ(cache.find(ui, ".b"), newB);

    EXPECT_EQ(cache.find(ui, ".panel.band#"), band[2]);
    // No band is released here, yet the answer changes, because "#" means the last one. Adding a
    // child must therefore outdate a remembered result as well.
    CObject* fourth = make(panel, "band");
    EXPECT_EQ(cache.find(ui, ".panel.band#"), fourth);

    EXPECT_EQ(cache.find(panel, "shared::x"), sharedX);
    sharedX->release();
    sharedX = make(shared(), "x");
    EXPECT_EQ(cache.find(panel, "shared::x"), sharedX);

    test::ScopedCaptureConsole quiet; // the shortcut tag has no class
    CObject* link = make(make(root, "links", names::TagShortcut), "link");
    ASSERT_EQ(link->setAttribute(names::AttrTarget, CString("/ui"), true), 0);
    EXPECT_EQ(cache.find(root, "links.link"), ui);
    // Only an attribute changes here and no child comes or goes, so a cache that watched children
    // alone would still answer "ui".
    ASSERT_EQ(link->setAttribute(names::AttrTarget, CString("/x"), true), 0);
    EXPECT_EQ(cache.find(root, "links.link"), rootX);
}

TEST_F(CObjectPath, FollowsShortcutTargets) {
    test::ScopedCaptureConsole quiet; // the shortcut tag has no class
    // The tag sits on the container; its children act as shortcuts through their target attribute.
    CObject* links = make(root, "links", names::TagShortcut);
    CObject* a = make(root, "a");
    CObject* ab = make(a, "b");
    CObject* abx = make(ab, "x");
    CObject* link = make(links, "link");
    ASSERT_EQ(link->setAttribute(names::AttrTarget, CString("/a.b"), true), 0);
    CObject* up = make(links, "up");
    // Relative targets start at the shortcut itself: the first "^" reaches "links", the second the
    // root, and "a" is found there.
    ASSERT_EQ(up->setAttribute(names::AttrTarget, CString("^^a"), true), 0);
    CObject* child = make(links, "child");
    CObject* inner = make(child, "inner");
    // A bare name in this target finds the shortcut's own child, not an object below the root.
    ASSERT_EQ(child->setAttribute(names::AttrTarget, CString("inner"), true), 0);
    CObject* empty = make(links, "empty");

    EXPECT_EQ(root->findObjectInternal("links.link.x"), abx);
    EXPECT_EQ(root->findObjectInternal("links.link"), ab);
    EXPECT_EQ(root->findObjectInternal("links.up.b"), ab);
    EXPECT_EQ(root->findObjectInternal("links.child"), inner);
    // A child without a target is returned as itself.
    EXPECT_EQ(root->findObjectInternal("links.empty"), empty);
    // buildObjectName never follows shortcuts.
    EXPECT_EQ(str(root->buildObjectName("links.link.x")), "links.link.x");
}

// With n = 10, l0 to l8 lead on to the next and l9 to "dest", which makes ten steps and succeeds;
// the eleventh step gives null. The limit also ends lookups through shortcuts that point at each
// other in a circle.
TEST_F(CObjectPath, GivesUpAfterTenShortcutsInOneLookup) {
    test::ScopedCaptureConsole quiet;
    CObject* links = make(root, "links", names::TagShortcut);
    CObject* dest = make(root, "dest");
    // l0 -> l1 -> ... -> l<n-1> -> dest: n shortcuts followed.
    for (int n : {10, 11}) {
        SCOPED_TRACE(n);
        for (int i = 0; i < n; ++i) {
            CObject* l = make(links, std::string("l").append(std::to_string(i)).c_str());
            const std::string target = i + 1 < n ? "/links.l" + std::to_string(i + 1) : "/dest";
            ASSERT_EQ(l->setAttribute(names::AttrTarget, CString(target.c_str()), true), 0);
        }
        EXPECT_EQ(root->findObjectInternal("links.l0"), n == 10 ? dest : nullptr);
        // Each release shortens the list, so the first entry is taken until none is left. The
        // names l0, l1 and so on must be free for the second pass, or the new objects would get
        // indexed names.
        while (links->getChilds().count)
            links->getChilds()[0]->release();
    }
}

TEST_F(CObjectPath, CheckedLookupsReportPathAndBuiltName) {
    cptr<CObject*> found(root);
    EXPECT_EQ(panel->findObjectChecked(found, ".band#2"), 0);
    EXPECT_EQ(found.get(), band[2]);

    // Starting from a known object shows that a lookup of a missing object leaves the caller's
    // pointer as it was.
    found = root;
    EXPECT_EQ(errorText(panel->findObjectChecked(found, "^.missing.y")),
              "Unable to find object '^.missing.y' ('ui.missing.y')\n");
    EXPECT_EQ(found.get(), root);

    // Starts non-null to show that a type mismatch clears the pointer, unlike a missing object.
    cptr<CTyped*> typed(reinterpret_cast<CTyped*>(root));
    EXPECT_EQ(errorText(panel->findObjectChecked(typed, "^")), "Incompatible type of object '^' ('ui')\n");
    EXPECT_EQ(typed.get(), nullptr);

    CTyped* real = nullptr;
    ASSERT_EQ(panel->createChild(real, test::TagTyped, "typed", false, nullptr, nullptr), 0);
    EXPECT_EQ(panel->findObjectChecked(typed, ".typed"), 0);
    EXPECT_EQ(typed.get(), real);

    // Errors carry the full name of the object asked as context.
    const std::string lines = test::errorLines(panel->findObjectChecked(found, "nowhere"));
    EXPECT_NE(lines.find(" ) // ui.panel\n"), std::string::npos);
}

TEST_F(CObjectPath, AttributeLookupsReportEachFailure) {
    cptr<CObject*> found(root);
    // The last argument says whether the attribute is required. When it is not, an empty attribute
    // is no error and the pointer is set to null.
    EXPECT_EQ(panel->findObjectByAttr(found, "link", false), 0);
    EXPECT_EQ(found.get(), nullptr);
    EXPECT_EQ(errorText(panel->findObjectByAttr(found, "link", true)),
              "Object name attribute 'link' cannot be empty.\n");

    ASSERT_EQ(panel->setAttributeLiteral("link", CString("^.nothing"), true), 0);
    found = root;
    // The flag excuses only an empty attribute: a name that leads nowhere is an error even with
    // false, and the pointer keeps its value.
    EXPECT_EQ(errorText(panel->findObjectByAttr(found, "link", false)),
              "Name attribute 'link' refers to a non-existent object '^.nothing' ('ui.nothing')\n");
    EXPECT_EQ(found.get(), root);

    // The target exists now but is a plain object, so the typed lookup fails and the untyped one
    // succeeds.
    ASSERT_EQ(panel->setAttributeLiteral("link", CString("^.b"), true), 0);
    cptr<CTyped*> typed;
    EXPECT_EQ(errorText(panel->findObjectByAttr(typed, "link", true)),
              "Name attribute 'link' refers to object '^.b' ('ui.b') of incompatible type.\n");
    EXPECT_EQ(panel->findObjectByAttr(found, "link", true), 0);
    EXPECT_EQ(found.get(), uiB);
}

} // namespace
} // namespace zek::object_path_test
