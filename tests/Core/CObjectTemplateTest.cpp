#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CObjectTestSupport.h"
#include "CResourceReader.h"

// Built from tests/Core/Resources by zek_embed_resources.
extern zek::CResourceReader::CResourceRow const TemplateTestResources[];

namespace zek::test::object_template_test {
namespace {

inline constexpr char TagStage[] = "tmpl:stage";

// Stages of CStage objects: "<stage> a=<a> b=<b|-> c=<c|-> childs=<n>".
std::vector<std::string> StageLog;

class CStage : public CObject {
public:
    static CObject* create() { return new CStage; }
    long init() override {
        if (long err = CObject::init()) return ZEK_PASS_ERROR(err, "Tests/CStage", getFullName());
        note("init");
        return 0;
    }
    long initAttrs() override {
        if (long err = CObject::initAttrs()) return ZEK_PASS_ERROR(err, "Tests/CStage", getFullName());
        note("initAttrs");
        return 0;
    }

private:
    std::string value(char const* name) { return hasAttribute(name) ? str(getStringAttribute(name)) : "-"; }
    void note(char const* stage) {
        StageLog.push_back(std::string(stage) + " a=" + value("a") + " b=" + value("b") + " c=" + value("c") +
                           " childs=" + std::to_string(getChilds().count));
    }
};

class CObjectTemplateTest : public ObjectTreeTest {
protected:
    void SetUp() override {
        static CObjectHandlers stageHandlers;
        if (!CObject::Creators.findNode(CString(TagStage))) {
            CObject::registerHandlers(stageHandlers);
            ASSERT_EQ(CObject::registerCreator(TagStage, &CStage::create, &stageHandlers), 0);
        }
        CResourceReader::enterResources(TemplateTestResources);
        ObjectTreeTest::SetUp();
        StageLog.clear();
        ASSERT_EQ(shared()->loadXMLData("TemplateShared.xml", false), 0);
        ASSERT_EQ(root->loadXMLData("TemplateTest.xml", false), 0);
    }

    // The "where" attribute of a new object made by tag under parent.
    std::string madeWhere(CObject* parent, char const* tag) {
        CObject* child = nullptr;
        EXPECT_EQ(parent->createChild(child, tag, "made", true, nullptr, nullptr), 0);
        if (!child) return "?";
        std::string where = str(child->getStringAttribute("where"));
        child->release();
        return where;
    }
};

TEST_F(CObjectTemplateTest, AttributesCombineInOrderPreBodyAttributes) {
    CAttributeMap pre, attrs;
    pre["a"] = "pre";
    pre["b"] = "pre";
    pre["c"] = "pre";
    pre["z"] = "pre";
    attrs["a"] = "given";
    CStage* box = nullptr;
    ASSERT_EQ(root->createChild(box, "tmpl:box", "box", true, &attrs, &pre), 0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(str(box->getTag()), TagStage);
    EXPECT_EQ(box->getMadeFrom(), root->findObjectInternal("tmpl:box"));
    EXPECT_EQ(box->getState(), CObject::StateChildsDone);
    // Body values replace the pre-attributes, empty and "false" ones included;
    // the given attributes come last. Children appear in initAttrs, after init.
    EXPECT_EQ(StageLog, (std::vector<std::string>{"init a=given b= c=false childs=0",
                                                  "initAttrs a=given b= c=false childs=3"}));
    EXPECT_EQ(str(box->getStringAttribute("z")), "pre");
    // A body reference resolves from the new object's place.
    EXPECT_EQ(str(box->getStringAttribute("title")), "box");
    ASSERT_EQ(box->getChilds().count, 3);
    EXPECT_EQ(str(box->getChilds()[0]->getFullName()), "box.first");
    EXPECT_EQ(str(box->getChilds()[0]->getStringAttribute("x")), "1");
    EXPECT_EQ(str(box->getChilds()[1]->getFullName()), "box.second");
    // A template in the body is visible below the new object only.
    EXPECT_TRUE(box->isTemplateAvailable("inner"));
    EXPECT_FALSE(root->isTemplateAvailable("inner"));
}

// A body reference looks at the object's own attributes, then its ancestors': the attributes
// given to createChild are applied after the body and are not among them, while the
// pre-attributes are set before it. The given value still ends on the object.
TEST_F(CObjectTemplateTest, BodyReferencesSeeTheObjectAndItsAncestorsOnly) {
    struct Case {
        char const* given;    // "wanted" passed as a creation attribute, null for none
        char const* pre;      // "wanted" passed as a pre-attribute, null for none
        bool isUnderArea;     // made under "area", which has "wanted" = "area"
        char const* size;
        char const* wanted;
    } const cases[] = {
        {"given", nullptr, false, "none", "given"},
        {"given", nullptr, true, "area", "given"},
        {nullptr, nullptr, true, "area", "body"},
        {nullptr, nullptr, false, "none", "body"},
        {nullptr, "pre", true, "pre", "body"},
        {"given", "pre", false, "pre", "given"},
    };
    CObject* area = root->findObject("area");
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->setAttribute("wanted", CString("area"), true), 0);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.given ? c.given : "-") + " " + (c.pre ? c.pre : "-") +
                     (c.isUnderArea ? " under area" : ""));
        CObject* parent = c.isUnderArea ? area : root;
        CAttributeMap attrs, pre;
        if (c.given) attrs["wanted"] = c.given;
        if (c.pre) pre["wanted"] = c.pre;
        CObject* made = nullptr;
        ASSERT_EQ(parent->createChild(made, "tmpl:sized", "made", true, &attrs, c.pre ? &pre : nullptr), 0);
        EXPECT_EQ(str(made->getStringAttribute("size")), c.size);
        EXPECT_EQ(str(made->getStringAttribute("wanted")), c.wanted);
        made->release();
    }
}

TEST_F(CObjectTemplateTest, EmptyBodyValuesCreateNoAttribute) {
    CStage* box = nullptr;
    ASSERT_EQ(root->createChild(box, "tmpl:box", "box", true, nullptr, nullptr), 0);
    EXPECT_FALSE(box->hasAttribute("b"));
    EXPECT_FALSE(box->hasAttribute("c"));
    EXPECT_EQ(str(box->getStringAttribute("a")), "body");
    // The template object itself is unchanged and serves again.
    CStage* again = nullptr;
    ASSERT_EQ(root->createChild(again, "tmpl:box", "box", true, nullptr, nullptr), 0);
    EXPECT_EQ(str(again->getFullName()), "box#1");
    EXPECT_EQ(again->getChilds().count, 3);
}

TEST_F(CObjectTemplateTest, TemplateNamedLikeAClassWinsWhileReachable) {
    CStage* made = make<CStage>(root, "s", TagStage);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(str(made->getStringAttribute("a")), "same-tag");
    // Not reachable from the shared tree: the class alone.
    CStage* plain = nullptr;
    ASSERT_EQ(shared()->createChild(plain, TagStage, "s", false, nullptr, nullptr), 0);
    EXPECT_EQ(plain->getMadeFrom(), nullptr);
    EXPECT_FALSE(plain->hasAttribute("a"));
}

TEST_F(CObjectTemplateTest, UnregisteredBaseGivesAPlainObjectWithTheRequestedTag) {
    CObject* loose = nullptr;
    ASSERT_EQ(root->createChild(loose, "tmpl:loose", "loose", true, nullptr, nullptr), 0);
    EXPECT_EQ(str(loose->getTag()), "tmpl:loose");
    EXPECT_EQ(str(loose->getStringAttribute("k")), "v");
}

TEST_F(CObjectTemplateTest, SearchGoesUpTheTreeThenToTheSharedRoot) {
    CObject* below = root->findObjectInternal("area.deep.below");
    CObject* deep = root->findObjectInternal("area.deep");
    CObject* sibling = root->findObjectInternal("area.sibling");
    ASSERT_TRUE(below && deep && sibling);
    EXPECT_EQ(madeWhere(below, "tmpl:deep"), "deep");
    EXPECT_EQ(madeWhere(deep, "tmpl:deep"), "deep");
    EXPECT_FALSE(sibling->isTemplateAvailable("tmpl:deep"));
    EXPECT_FALSE(root->isTemplateAvailable("tmpl:deep"));
    // The nearest map wins over the shared root's.
    EXPECT_EQ(madeWhere(below, "tmpl:shadow"), "root");
    EXPECT_EQ(madeWhere(below, "tmpl:shared-only"), "shared");

    // Removing the tree's template uncovers the shared one.
    root->findObjectInternal("tmpl:shadow")->release();
    EXPECT_EQ(madeWhere(below, "tmpl:shadow"), "shared");
    deep->findObjectInternal(".tmpl:deep")->release();
    EXPECT_FALSE(below->isTemplateAvailable("tmpl:deep"));
}

TEST_F(CObjectTemplateTest, MissingRunTimeTemplateIsReportedBeforeCreating) {
    CObject* child = nullptr;
    const long err = root->createChild(child, "tmpl:none", "x", true, nullptr, nullptr);
    EXPECT_EQ(errorText(err), "Run-time template 'tmpl:none' does not exist.\n");
    EXPECT_EQ(root->findObjectInternal("x"), nullptr);
    // Without the template flag a missing template is no error.
    ASSERT_EQ(root->createChild(child, "core:object", "x", false, nullptr, nullptr), 0);
    EXPECT_EQ(child->getMadeFrom(), nullptr);
}

// An existing object takes a named template's children as its own, complete, without the
// template's attributes; a template that cannot be reached makes nothing and says so.
TEST_F(CObjectTemplateTest, AnObjectTakesANamedTemplatesChildren) {
    CObject* holder = root->findObjectInternal("area.sibling");
    ASSERT_NE(holder, nullptr);
    const int before = holder->getChilds().count;
    ASSERT_EQ(errorText(holder->createChildsFromTemplate("tmpl:box")), "");
    ASSERT_EQ(holder->getChilds().count, before + 3);
    CObject* first = holder->findObjectInternal(".first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(str(first->getStringAttribute("x")), "1");
    EXPECT_EQ(first->getState(), CObject::StateLoaded);
    EXPECT_FALSE(holder->hasAttribute("a")) << "the template's attributes came too";
    EXPECT_TRUE(holder->isTemplateAvailable("inner"));

    EXPECT_EQ(errorText(holder->createChildsFromTemplate("tmpl:deep")),
              "Run-time template 'tmpl:deep' does not exist.\n");
    EXPECT_EQ(holder->getChilds().count, before + 3);
}

// A template's own attributes are read from its stored body, before anything is made
// from it; its children's attributes are not the top node's.
TEST_F(CObjectTemplateTest, TopAttributesAreReadWithoutMakingAnObject) {
    CObject* box = root->findTemplate("tmpl:box");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->getTemplateData().get(), nullptr);
    struct Case {
        char const* name;
        bool found;
        char const* value;
    };
    const Case cases[] = {
        {"a", true, "body"}, {"b", true, ""}, {"title", true, "{full-name}"}, {"x", false, "kept"}, {"deep", false, "kept"},
    };
    for (Case const& c : cases) {
        CString value("kept");
        EXPECT_EQ(box->getTemplateData()->getTopAttribute(c.name, value), c.found) << c.name;
        EXPECT_EQ(str(value), c.value) << c.name;
    }
    EXPECT_EQ(box->getChilds().count, 0);
}

TEST_F(CObjectTemplateTest, DescendsByFullName) {
    CObject* a = make(root, "a");
    CObject* ab = make(a, "b");
    CObject* longer = make(root, "ab");
    struct Case {
        CObject* object;
        char const* name;
        bool from;
        bool fromOrEqual;
    };
    const Case cases[] = {
        {ab, "a", true, true},   {ab, "a.b", false, true}, {longer, "a", false, false},
        {a, "a", false, true},   {a, "", true, true},      {root, "", true, true},
        {ab, "A", false, false}, {a, "a.b", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(str(c.object->getFullName()) + " vs '" + c.name + "'");
        EXPECT_EQ(c.object->descendsFrom(c.name), c.from);
        EXPECT_EQ(c.object->descendsFromOrEqual(c.name), c.fromOrEqual);
    }
    EXPECT_TRUE(ab->descendsFrom(a));
    EXPECT_FALSE(a->descendsFrom(a));
    EXPECT_TRUE(a->descendsFromOrEqual(a));
    // The root has the empty full name: everything descends from it.
    EXPECT_TRUE(root->descendsFrom(root));
    EXPECT_TRUE(longer->descendsFrom(root));
}

} // namespace
} // namespace zek::test::object_template_test
