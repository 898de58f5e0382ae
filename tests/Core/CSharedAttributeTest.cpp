/*
 * Checks two kinds of tree object: CSharedAttribute, which ties one of its attributes to an item
 * in an application data store, and CAttrDoubler, which copies its value attribute to an attribute
 * of other objects. A shared value is written to the store first and reaches the attribute when
 * the tree's bridge runs, which the tests bring about with loop->pump(). A doubler passes its
 * value on at once, without the loop. The fixture registers both classes and can build a second
 * tree, so that two trees can follow one store item.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CAppData.h"
#include "CAttrDoubler.h"
#include "CObjectEventTestSupport.h"
#include "CSharedAttribute.h"
#include "ZekTestEnv.h"

namespace zek::test::shared_attribute_test {
namespace {

namespace fs = std::filesystem;

// Registers the two classes on top of the event registry, which has to be set up first. The mark
// makes a repeated call return early, so every test's SetUp may call it.
void ensureSharedRegistry() {
    ensureEventRegistry();
    static RegistryMark done;
    if (done) return;
    done = true;
    // Static, so that the addresses passed to registerCreator stay valid after this function
    // returns.
    static CObjectHandlers shared, doubler;
    CSharedAttribute::registerHandlers(shared);
    CAttrDoubler::registerHandlers(doubler);
    EXPECT_EQ(CObject::registerCreator(names::TagSharedAttribute, &CSharedAttribute::create, &shared), 0);
    EXPECT_EQ(CObject::registerCreator(names::TagAttrDoubler, &CAttrDoubler::create, &doubler), 0);
}

class SharedTreeTest : public EventTreeTest {
protected:
    void SetUp() override {
        ensureSharedRegistry();
        EventTreeTest::SetUp();
    }
    // The second tree is released first and the loop pumped once more, so that work still queued
    // runs before the base fixture is taken down.
    void TearDown() override {
        secondKeeper.reset();
        loop->pump();
        EventTreeTest::TearDown();
    }

    // Tests that expect init to fail pass err and read the error text from it.
    CSharedAttribute* shared(CObject* parent, char const* name, AttrList const& attrs, long* err = nullptr) {
        return makeWith<CSharedAttribute>(parent, name, names::TagSharedAttribute, attrs, err);
    }

    // A second instance tree with its own bridge owner "ui".
    CObject* secondUi() {
        CObject* second = new CObject;
        // The keeper takes the tree before the init steps run, so TearDown releases it whatever
        // they return. It holds one object: a second call in the same test would release the
        // earlier tree.
        secondKeeper = second;
        second->initRoot(new CNotifyServer);
        EXPECT_EQ(second->init(), 0);
        EXPECT_EQ(second->initAttrs(), 0);
        EXPECT_EQ(second->initChilds(), 0);
        return make(second, "ui", TagBridgeOwner);
    }

    std::string value(CObject* o, char const* name) { return str(o->getStringAttribute(name)); }

    CObjectKeeper<CObject*> secondKeeper;
};

TEST_F(SharedTreeTest, InitRefusesBadStorageTypes) {
    // The words accepted elsewhere in these tests are local, group and global. The cases here are
    // empty, differ in case or have one letter too many, so the match has to be exact.
    for (char const* storage : {"", "Local", "GROUP", "Global", "locals"}) {
        SCOPED_TRACE(storage);
        long err = 0;
        shared(ui, "bad", {{"storage-type", storage}, {"attribute", "v"}}, &err);
        EXPECT_EQ(errorText(err), "Invalid storage type \"" + std::string(storage) + "\" specified.\n");
    }
    long err = 0;
    shared(ui, "nameless", {{"storage-type", "local"}}, &err);
    EXPECT_EQ(errorText(err), "No attached attribute name specified.\n");
}

TEST_F(SharedTreeTest, StoreAndItemNameComeFromAttributes) {
    CObject* group = make(ui, "global-data");
    CSharedAttribute* fps = shared(group, "sa-frames-per-second",
                                   {{"storage-type", "global"}, {"attribute", "frames-per-second"}});
    ASSERT_NE(fps, nullptr);
    EXPECT_EQ(str(fps->getFullName()), "ui.global-data.sa-frames-per-second");
    // Without a data-name the item is called after the object itself, not after its full path.
    EXPECT_EQ(str(fps->getDataName()), "sa-frames-per-second");
    EXPECT_EQ(fps->getStore(), &AppDataGlobal);
    CSharedAttribute* named =
        shared(ui, "x", {{"storage-type", "group"}, {"attribute", "v"}, {"data-name", "sa-explicit"}});
    // An explicit data-name wins over the object's own name, x.
    EXPECT_EQ(str(named->getDataName()), "sa-explicit");
    EXPECT_EQ(named->getStore(), &AppDataGroup);
    EXPECT_EQ(shared(ui, "y", {{"storage-type", "local"}, {"attribute", "v"}})->getStore(), &AppDataLocal);
}

TEST_F(SharedTreeTest, InitLoadsDefaultOrStoredText) {
    AppDataLocal.setString("sa-stored", "Desert", nullptr);
    CAppData::ByteBuffer broken;
    broken.allocinit(3);
    AppDataLocal.setData("sa-broken", broken, nullptr, CAppData::IdString);
    struct Case {
        char const* item;
        // def-value stands in for a missing item only. sa-broken does exist, as three bytes marked
        // as a string, so it gives an empty text and not Military.
        char const* expected;
    } const cases[] = {{"sa-missing", "Military"}, {"sa-stored", "Desert"}, {"sa-broken", ""}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.item);
        CSharedAttribute* attr =
            shared(ui, c.item,
                   {{"storage-type", "local"}, {"attribute", "palette-name"}, {"def-value", "Military"}});
        EXPECT_EQ(value(attr, "palette-name"), c.expected);
    }
}

// Two editors of two instances follow one setting, each on its own tree's thread
// once its bridge runs; before that only the store has the new value.
TEST_F(SharedTreeTest, TwoTreesFollowOneSharedAttributeAfterPumping) {
    const AttrList attrs = {{"storage-type", "global"},
                         {"attribute", "scale"},
                         {"def-value", "1.0"},
                         {"data-name", "sa-two-trees"}};
    CSharedAttribute* first = shared(ui, "scale", attrs);
    CSharedAttribute* second = shared(secondUi(), "scale", attrs);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(value(first, "scale"), "1.0");

    EXPECT_EQ(first->setValue("1.5"), 0);
    // Even first, on which setValue was called, still shows 1.0: it learns of its own write by the
    // same way as second, through the store and the bridge.
    EXPECT_EQ(value(first, "scale"), "1.0");
    EXPECT_EQ(value(second, "scale"), "1.0");
    EXPECT_EQ(str(AppDataGlobal.getString("sa-two-trees", "")), "1.5");
    loop->pump();
    EXPECT_EQ(value(first, "scale"), "1.5");
    EXPECT_EQ(value(second, "scale"), "1.5");

    // A write from another thread reaches both trees only through their bridges.
    std::thread writer([] { AppDataGlobal.setString("sa-two-trees", "2.0", nullptr); });
    // Waiting for the thread makes sure the store already holds 2.0, so the 1.5 read next shows a
    // change that waits for the pump and not a write that has yet to happen.
    writer.join();
    EXPECT_EQ(value(second, "scale"), "1.5");
    loop->pump();
    EXPECT_EQ(value(first, "scale"), "2.0");
    EXPECT_EQ(value(second, "scale"), "2.0");
}

TEST_F(SharedTreeTest, StoredTextIsSetLiterally) {
    // Gives ui a real title, so if the braces in the stored text were resolved as a binding, the
    // result would contain Substituted.
    ui->setAttribute("title", CString("Substituted"), true);
    CSharedAttribute* attr = shared(ui, "sa-literal", {{"storage-type", "local"}, {"attribute", "text"}});
    attr->setValue("{title} and {*/ui title}");
    loop->pump();
    EXPECT_EQ(value(attr, "text"), "{title} and {*/ui title}");
    // A fresh object reading the stored item keeps the braces too.
    CSharedAttribute* again = shared(
        ui, "sa-literal#", {{"storage-type", "local"}, {"attribute", "text"}, {"data-name", "sa-literal"}});
    // data-name points this differently named object at the item written above. No pump has run
    // since it was made, so the text comes from init reading the store.
    EXPECT_EQ(value(again, "text"), "{title} and {*/ui title}");
}

TEST_F(SharedTreeTest, BoundAttributesFollowTheSharedValue) {
    CObject* data = make(ui, "global-data");
    shared(data, "sa-fps", {{"storage-type", "global"}, {"attribute", "fps"}, {"def-value", "40"}});
    CObject* view = make(ui, "view");
    // Here the braces are a binding: an object path, then the name of its attribute. The new value
    // travels in two steps, from the store to fps during the pump and from fps on to rate.
    ASSERT_EQ(view->setAttribute("rate", CString("{*/ui.global-data.sa-fps fps}"), true), 0);
    EXPECT_EQ(value(view, "rate"), "40");
    AppDataGlobal.setString("sa-fps", "60", nullptr);
    loop->pump();
    EXPECT_EQ(value(view, "rate"), "60");
}

TEST_F(SharedTreeTest, WithoutBridgeOrAfterReleaseNothingIsReloaded) {
    // Sits directly under root and not under ui, so it has no bridge. Its setValue below still
    // writes the store, but its own attribute stays at a.
    CSharedAttribute* unbridged =
        shared(root, "sa-unbridged", {{"storage-type", "group"}, {"attribute", "v"}, {"def-value", "a"}});
    CSharedAttribute* released =
        shared(ui, "sa-released", {{"storage-type", "group"}, {"attribute", "v"}, {"def-value", "a"}});
    const CString item("sa-released");
    // Listeners are counted by the item's filter. release() has to take the object's listener
    // away, or the write that follows would notify an object that is gone.
    const long filter = AppDataGroup.getFilter(&item);
    EXPECT_EQ(AppDataGroup.getListenerCount(filter), 1);
    released->release();
    EXPECT_EQ(AppDataGroup.getListenerCount(filter), 0);
    AppDataGroup.setString("sa-released", "b", nullptr);
    unbridged->setValue("b");
    EXPECT_EQ(loop->pump(), 0);
    EXPECT_EQ(value(unbridged, "v"), "a");
}

// --- Attribute doublers ---

TEST_F(SharedTreeTest, DoublerSetsTargetsInOrder) {
    CObject* grand = make(ui, "grand", TagRecorder);
    CObject* parent = make(grand, "parent", TagRecorder);
    // Targets are separated by blanks, and extra blanks are ignored. Seen from the doubler, ^ is
    // its parent and ^^ the parent of that, so the list gives grand first and parent second, the
    // order the log must show.
    CAttrDoubler* doubler =
        makeWith<CAttrDoubler>(parent, "d", names::TagAttrDoubler, {{"target", " ^^  ^ "}, {"attr", "a"}});
    ASSERT_NE(doubler, nullptr);
    EXPECT_EQ(doubler->getTargetCount(), 2);
    // Emptied after the setup, so that the log holds just what the doubler writes.
    HandlerLog.clear();
    ASSERT_EQ(doubler->setAttribute("value", CString("7"), true), 0);
    EXPECT_EQ(HandlerLog, (std::vector<std::string>{"ui.grand:a=7", "ui.grand.parent:a=7"}));
    EXPECT_EQ(value(grand, "a"), "7");
}

TEST_F(SharedTreeTest, DoublerFollowsALiveValue) {
    CObject* grand = make(ui, "grand", TagRecorder);
    CObject* parent = make(grand, "parent", TagRecorder);
    parent->setAttribute("width", CString("120"), true);
    // value is bound to the width of the doubler's parent, so a change of width flows into value
    // and on to scroller-width of grand. The first 120 is there right after creation, so a value
    // set during init is passed on too.
    makeWith<CAttrDoubler>(parent, "d", names::TagAttrDoubler,
                           {{"target", "^^"}, {"attr", "scroller-width"}, {"value", "{*/^ width}"}});
    EXPECT_EQ(value(grand, "scroller-width"), "120");
    parent->setAttribute("width", CString("80"), true);
    EXPECT_EQ(value(grand, "scroller-width"), "80");
}

TEST_F(SharedTreeTest, DoublerInitFailuresSetNothing) {
    CObject* parent = make(ui, "parent", TagRecorder);
    struct Case {
        char const* target;
        char const* error;
        // Number of targets found before init failed. In "^ nowhere ^" the first is kept and the
        // search stops at nowhere, so the second ^ is not counted.
        int kept;
    } const cases[] = {
        {"", "No target objects specified.\n", 0},
        {"   ", "No target objects specified.\n", 0},
        {"^ nowhere ^", "Target object 'nowhere' not found.\n", 1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.target);
        long err = 0;
        CAttrDoubler* doubler = makeWith<CAttrDoubler>(parent, "d", names::TagAttrDoubler,
                                                       {{"target", c.target}, {"attr", "a"}}, &err);
        EXPECT_EQ(errorText(err), c.error);
        ASSERT_NE(doubler, nullptr);
        EXPECT_EQ(doubler->getTargetCount(), c.kept);
        HandlerLog.clear();
        // The one target kept in the last case is parent, so a doubler that ignored its failed
        // init would set a=9 there. The set itself still returns 0.
        EXPECT_EQ(doubler->setAttribute("value", CString("9"), true), 0);
        EXPECT_TRUE(HandlerLog.empty());
        EXPECT_FALSE(parent->hasAttribute("a"));
        // Frees the name d under parent for the next case.
        doubler->release();
    }
}

// A target released before its doubler is skipped, never written through a
// stale pointer; one made again at the same path is found by its path.
TEST_F(SharedTreeTest, DoublerSkipsAReleasedTarget) {
    CObject* holder = make(ui, "holder", TagRecorder);
    CObject* victim = make(holder, "victim", TagRecorder);
    // ^.victim goes up to holder and down again to its child; the plain ^ is holder itself.
    CAttrDoubler* doubler =
        makeWith<CAttrDoubler>(holder, "d", names::TagAttrDoubler, {{"target", "^.victim ^"}, {"attr", "a"}});
    ASSERT_EQ(doubler->getTargetCount(), 2);
    victim->release();
    HandlerLog.clear();
    // A target that is gone is no error: the call returns 0 and the remaining target still gets
    // its value.
    ASSERT_EQ(doubler->setAttribute("value", CString("3"), true), 0);
    EXPECT_EQ(HandlerLog, (std::vector<std::string>{"ui.holder:a=3"}));
    CObject* again = make(holder, "victim", TagRecorder);
    ASSERT_EQ(doubler->setAttribute("value", CString("4"), true), 0);
    EXPECT_EQ(value(again, "a"), "4");
}

} // namespace
} // namespace zek::test::shared_attribute_test
