#pragma once
// Test helpers of the object tree: a class registry filled once as start-up would,
// a few test classes, and a fixture with a fresh shared root and instance root.
#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "CErrorCode.h"
#include "ZekTestClasses.h"
#include "ZekTestErrors.h"
#include "ZekTestStores.h"
#include "CNotifyServer.h"
#include "CObject.h"

namespace zek::test {

inline constexpr char TagRecorder[] = "tree:recorder";
inline constexpr char TagTyped[] = "tree:typed";
inline constexpr char TagProbe[] = "tree:probe";
inline constexpr char TagOverride[] = "tree:override";
inline constexpr char TagPicky[] = "tree:picky";

inline constexpr char AttrA[] = "a";
inline constexpr char AttrB[] = "b";
inline constexpr char AttrC[] = "c";
inline constexpr char AttrZ[] = "z";
inline constexpr char AttrTitle[] = "title";
inline constexpr char AttrWidth[] = "width";

// Every handler call of the recorder classes: "<full name>:<attribute>=<text>".
inline std::vector<std::string> HandlerLog;
// Release steps of probes: "<full name>:<step>".
inline std::vector<std::string> ReleaseLog;

inline std::string str(CString const& s) {
    return s.isWide() ? s.convertToASCII().getCStr() : s.getCStr();
}

// Records the call; fails when the object's bool attribute "fail-<name>" is true.
template <char const* Name> long recordAttr(CObject* object, CAttribute& attr) {
    HandlerLog.push_back(str(object->getFullName()) + ":" + Name + "=" + str(attr.getString()));
    CString failName("fail-");
    failName += Name;
    if (object->getBoolAttribute(failName))
        return ZEK_ERROR(0, "Tests/CObject", object->getFullName(),
                         "@zekstr_Test_handler_Fail Handler '%1' failed.", CString(Name));
    return 0;
}

// A class with handlers for a, b, c, z, title and width.
class CRecorder : public CObject {
public:
    static CObject* create() { return new CRecorder; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regAttr(AttrA, &recordAttr<AttrA>);
        handlers.regAttr(AttrB, &recordAttr<AttrB>);
        handlers.regAttr(AttrC, &recordAttr<AttrC>);
        handlers.regAttr(AttrZ, &recordAttr<AttrZ>);
        handlers.regAttr(AttrTitle, &recordAttr<AttrTitle>);
        handlers.regAttr(AttrWidth, &recordAttr<AttrWidth>);
    }
};

// A class of its own without handlers of its own.
class CTyped : public CObject {
public:
    static CObject* create() { return new CTyped; }
};

// Logs its release steps and its destruction.
class CProbe : public CObject {
public:
    static CObject* create() { return new CProbe; }
    ~CProbe() override { ReleaseLog.push_back(name_ + ":deleted"); }
    void releaseListeners() override {
        name_ = str(getFullName());
        ReleaseLog.push_back(name_ + ":listeners");
        CObject::releaseListeners();
    }
    void performRelease() override {
        ReleaseLog.push_back(name_ + ":detach");
        CObject::performRelease();
    }

private:
    std::string name_;
};

// Replaces the base's "release-child-bridged" for its own objects.
class COverride : public CObject {
public:
    static CObject* create() { return new COverride; }
    static long _onReleaseOther(CObject*, CAttributeMap&) { return 0; }
    static void registerHandlers(CObjectHandlers& handlers) {
        CObject::registerHandlers(handlers);
        handlers.regEvent(names::EventReleaseChildBridged, &COverride::_onReleaseOther);
    }
};

// Refuses children named "bad" after they were attached.
class CPicky : public CObject {
public:
    static CObject* create() { return new CPicky; }
    long performAddChild(CObject* child) override {
        if (child->getName() == "bad")
            return ZEK_ERROR(0, "Tests/CObject", getFullName(),
                             "@zekstr_Test_performAddChild_Bad Bad child.");
        return 0;
    }
};

// A test class as start-up's class table names it.
struct CreatorRow {
    char const* tag;
    CObject* (*create)();
    void (*registrar)(CObjectHandlers&);
};

// Registers each row with its handler table; the tables must live for the
// process, as start-up owns its own.
template <std::size_t N>
void registerCreators(CreatorRow const (&rows)[N], CObjectHandlers (&tables)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        rows[i].registrar(tables[i]);
        EXPECT_EQ(CObject::registerCreator(rows[i].tag, rows[i].create, &tables[i]), 0) << rows[i].tag;
    }
}

// Fills the class registry in use once, as the start-up code does.
inline void ensureRegistry() {
    static RegistryMark done;
    if (done) return;
    done = true;
    static const CreatorRow rows[] = {
        {names::TagObject, &CObject::create, &CObject::registerHandlers},
        {TagRecorder, &CRecorder::create, &CRecorder::registerHandlers},
        {TagTyped, &CTyped::create, &CObject::registerHandlers},
        {TagProbe, &CProbe::create, &CObject::registerHandlers},
        {TagOverride, &COverride::create, &COverride::registerHandlers},
        {TagPicky, &CPicky::create, &CObject::registerHandlers},
    };
    static CObjectHandlers tables[std::size(rows)];
    CObject::registerHandlers(CObject::DefHandlers);
    registerCreators(rows, tables);
}

// Line 0 of an error record ("" for 0); frees the record.
inline std::string errorText(long code) {
    CString text;
    isError(code, text, false);
    return str(text);
}

// Attributes of a child made at run time, in the order given.
using AttrList = std::vector<std::pair<char const*, char const*>>;

// A fresh shared root, class registry, application-data stores and instance root with a notify
// server for each test.
class ObjectTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureRegistry();
        HandlerLog.clear();
        ReleaseLog.clear();
        CObject* shared = new CObject;
        CObject::SharedObject = shared;
        shared->initRoot(nullptr);
        ASSERT_EQ(shared->init(), 0);
        ASSERT_EQ(shared->initAttrs(), 0);
        ASSERT_EQ(shared->initChilds(), 0);
        root = new CObject;
        rootKeeper = root;
        root->initRoot(new CNotifyServer);
        ASSERT_EQ(root->init(), 0);
        ASSERT_EQ(root->initAttrs(), 0);
        ASSERT_EQ(root->initChilds(), 0);
    }
    void TearDown() override {
        rootKeeper.reset();
        CObject::SharedObject.reset();
    }

    // A fully initialised child made at run time.
    template <class T = CObject>
    T* make(CObject* parent, char const* name, char const* tag = names::TagObject) {
        T* child = nullptr;
        EXPECT_EQ(parent->createChild(child, tag, name, false, nullptr, nullptr), 0);
        return child;
    }

    // A child made at run time with creation attributes, in the order given
    // (templates apply); err receives the result, else it must succeed.
    template <class T = CObject>
    T* makeWith(CObject* parent, char const* name, char const* tag, AttrList const& attrs, long* err = nullptr) {
        CAttributeMap& map = creationMaps.emplace_back();
        for (auto const& [key, value] : attrs)
            map[CString(key)].assignOptimal(CString(value));
        T* child = nullptr;
        const long result = parent->createChild(child, tag, name, false, &map, nullptr);
        if (err)
            *err = result;
        else
            EXPECT_EQ(result, 0) << errorLines(result);
        return child;
    }

    CObject* shared() const { return CObject::SharedObject.get(); }

    ScopedClassRegistry classes;
    ScopedStores stores;
    CObject* root = nullptr;
    CObjectKeeper<CObject*> rootKeeper;
    // The creation maps of makeWith, kept for the test's length.
    std::list<CAttributeMap> creationMaps;
};

} // namespace zek::test
