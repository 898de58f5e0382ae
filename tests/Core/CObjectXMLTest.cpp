/*
 * Loads binary XML documents into object trees through loadXMLData and checks the resulting tree,
 * stage order, log lines and error records. The documents come from the embedded resource table,
 * from a temporary file, or from a byte vector that enterBlob registers as "damaged.xml", so that
 * a test can cut or alter it first. dumpTree turns a loaded tree into text to compare with
 * ExpectedTree, while Probe objects write their stages to ProbeLog. The resource list, class
 * registry, ProbeLog and blob_ are static state shared by the tests, so a document must be entered
 * before it is loaded.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CObject.h"
#include "CResourceReader.h"
#include "LogCapture.h"

// Built from tests/Core/Resources by zek_embed_resources.
extern zek::CResourceReader::CResourceRow const XMLDataTestResources[];

namespace zek::object_xml_test {
namespace {

using Bytes = std::vector<unsigned char>;

// The buffer must stay in a local until the string has copied its bytes. The copy ends at the
// first zero byte, as no length is passed.
std::string utf8(CString const& s) {
    CString::ByteBuffer b = s.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(b.data));
}

// Shared by all Probe objects and not emptied by the fixture, so a test that compares it must
// clear it first.
std::vector<std::string> ProbeLog;

// Records its stages with what it holds at each.
class Probe : public CObject {
public:
    static CObject* create() { return new Probe; }

    // Each override logs before it calls the base, so a line shows the object as the stage finds
    // it, not as the stage leaves it.
    long init() override {
        note("init");
        return CObject::init();
    }
    long initAttrs() override {
        note("initAttrs");
        return CObject::initAttrs();
    }
    long initChilds() override {
        note("initChilds");
        return CObject::initChilds();
    }

private:
    // Builds one line such as "init p1 a=1 childs=0". A missing attribute "a" shows as "a=" with
    // nothing after it.
    void note(char const* stage) {
        ProbeLog.push_back(std::string(stage) + " " + utf8(getName()) + " a=" +
                           utf8(getStringAttribute("a")) + " childs=" + std::to_string(getChilds().count));
    }
};

// Copies a document out of the resource table so that tests can alter it. The scan ends at the row
// with a null blob, and an unknown name gives an empty vector, which the damage loops rule out
// before they start.
Bytes embedded(char const* name) {
    for (auto const* row = XMLDataTestResources; row->blob; ++row) {
        if (std::strcmp(row->name, name) != 0) continue;
        // The first four bytes hold the document size, lowest byte first: 44, 1, 0, 0 gives 44 +
        // 256 = 300. The top byte is cast to unsigned because shifting it as an int could reach
        // the sign bit.
        const unsigned size =
            row->blob[0] | row->blob[1] << 8 | row->blob[2] << 16 | (unsigned)row->blob[3] << 24;
        return Bytes(row->blob + 4, row->blob + 4 + size);
    }
    return {};
}

// Tag, name, state, attributes (but the full name), template head, children.
std::string dumpTree(CObject* o, int depth = 0) {
    // Two spaces per level; the cast keeps the product in size_t, the type the string constructor
    // takes.
    std::string indent(2 * (size_t)depth, ' ');
    // The root has an empty tag and an empty name, so its line is the two separating spaces
    // followed by "[4]", which is how ExpectedTree starts.
    std::string out =
        indent + utf8(o->getTag()) + " " + utf8(o->getName()) + " [" + std::to_string(o->getState()) + "]\n";
    for (auto const& entry : o->getAttributes()) {
        if (entry.key == "full-name") continue;
        CString value;
        entry.value.getStringConst(value, CString::EmptyString);
        out += indent + "  " + utf8(entry.key) + "=" + utf8(value) + "\n";
    }
    // Template data exists on template objects alone, so this line tells a template from an
    // ordinary child. The body is given by size here; its bytes are compared in the tests.
    if (auto* t = o->getTemplateData().get())
        out +=
            indent + "  (template of " + utf8(t->baseTag) + ", " + std::to_string(t->bodySize) + " bytes)\n";
    for (auto const& child : o->getChilds())
        out += dumpTree(child.get(), depth + 1);
    return out;
}

// Gives the tests their resources, the "test:probe" class, bare roots and a way to load a document
// from memory.
class CObjectXMLTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        CResourceReader::enterResources(XMLDataTestResources);
        // Static because the registry is handed its address and uses it after this function has
        // returned.
        static CObjectHandlers probeHandlers;
        // The suite setup runs again when the tests are repeated in one process, while the
        // registry keeps its entries. The check stops a second registration and a second filling
        // of the handler table.
        if (!CObject::Creators.findNode(CString("test:probe"))) {
            CObject::registerHandlers(probeHandlers);
            ASSERT_EQ(CObject::registerCreator("test:probe", &Probe::create, &probeHandlers), 0);
        }
    }

    // Returns a root without a notify server whose own stages have not run, so a test can see
    // whether loadXMLData ran them. The caller takes ownership and puts it in a keeper.
    static CObject* makeRoot() {
        auto* root = new CObject;
        root->initRoot(nullptr);
        return root;
    }

    // Enters doc as "damaged.xml", from a blob of exactly its size.
    static void enterBlob(Bytes const& doc) {
        // Reassigning blob_ ends the life of the previous document, and templates loaded in place
        // point into those bytes. A tree with such templates must therefore be gone before the
        // next call.
        blob_.assign(4 + doc.size(), 0);
        // Writes the size prefix that embedded reads back, lowest byte first: a document of 22
        // bytes gets 22, 0, 0, 0.
        for (int i = 0; i < 4; ++i)
            blob_[(size_t)i] = (unsigned char)(doc.size() >> (8 * i));
        std::copy(doc.begin(), doc.end(), blob_.begin() + 4);
        const CResourceReader::CResourceRow rows[] = {{blob_.data(), "damaged.xml"}, {nullptr, nullptr}};
        CResourceReader::enterResources(rows);
    }
    // Removes the name but leaves the bytes in blob_, so template bodies that point into them can
    // still be read afterwards.
    static void leaveBlob() { CResourceReader::MemoryResList.erase(CString("damaged.xml")); }

    // Loads doc into a new root.
    static long loadFromMemory(Bytes const& doc, CObjectKeeper<CObject*>& root, bool runInit) {
        // The result is kept rather than checked here, so the resource name is removed after a
        // failed load too. The root is handed back in both cases, which lets a test look at what a
        // failed load left behind.
        enterBlob(doc);
        root = makeRoot();
        const long err = root->loadXMLData("damaged.xml", runInit);
        leaveBlob();
        return err;
    }

    // Static so that the bytes outlive the load that reads them.
    static Bytes blob_;
};

Bytes CObjectXMLTest::blob_;

// The dump of XMLDataTest.xml after a load with init. The attributes "flag" and "note" of the
// document's root are absent, because a false or empty value does not create an attribute, while
// the text "FALSE" under shout is kept as it is. The caption mixes a two-byte and a three-byte
// UTF-8 character to check the decoding of both.
char const* const ExpectedTree = "  [4]\n"
                                 "  title=Test\n"
                                 "  core:object project [4]\n"
                                 "    bundle-id=com.example.test\n"
                                 "    caption=Caf\xC3\xA9 5\xE2\x82\xAC\n"
                                 "    shout=FALSE\n"
                                 "  template core:timer [4]\n"
                                 "    (template of core:timer, 17 bytes)\n"
                                 "  template panel [4]\n"
                                 "    (template of core:object, 50 bytes)\n"
                                 "  core:object list [4]\n"
                                 "    core:object a [4]\n"
                                 "      index=1\n"
                                 "    core:object b [4]\n"
                                 "      index=2\n"
                                 "      content content [4]\n"
                                 "        value=Text of b\n";

TEST_F(CObjectXMLTest, LoadsEmbeddedDocumentInPlace) {
    CObjectKeeper<CObject*> root(makeRoot());
    ASSERT_EQ(root->loadXMLData("XMLDataTest.xml", true), 0);
    EXPECT_EQ(dumpTree(root.get()), ExpectedTree);

    // Templates are entered under their names and point into the embedded bytes.
    CObject* timer = root->findTemplate("core:timer");
    ASSERT_NE(timer, nullptr);
    auto* data = timer->getTemplateData().get();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->inPlace);
    auto const* info = CResourceReader::MemoryResList.findNode(CString("XMLDataTest.xml"));
    ASSERT_NE(info, nullptr);
    // Both ends are checked: the body must start and finish inside the resource's own bytes, which
    // shows that nothing was copied.
    EXPECT_GE(data->body, info->value.data);
    EXPECT_LE(data->body + data->bodySize, info->value.data + info->value.size);
    EXPECT_EQ(data->stringMap->refCount, 2); // both templates; the loader let go of its own
    CString tag;
    CXMLCursor body(data->body, data->body + 4, data->body + data->bodySize);
    body.pos = data->body;
    int index = 0;
    // The body starts with an index into the shared string map instead of the tag's text, so a
    // template can be read only together with its map.
    ASSERT_EQ(body.readInt32(index), 0);
    EXPECT_EQ(data->stringMap->strings[index], "core:timer");
}

TEST_F(CObjectXMLTest, FileGivesTheSameTreeAsMemory) {
    const Bytes doc = embedded("XMLDataTest.xml");
    // Named by the process: another test run on the machine uses the same folder.
    const std::string path = testing::TempDir() + "xmlres_CObjectXMLTest-" + std::to_string(getpid()) + ".bin";
    {
        // The inner block closes the stream, which flushes the bytes before loadXMLData opens the
        // file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<char const*>(doc.data()), (std::streamsize)doc.size());
    }
    CObjectKeeper<CObject*> root(makeRoot());
    ASSERT_EQ(root->loadXMLData(path.c_str(), true), 0);
    // Removed before the comparison, so the tree has to stand without the file.
    std::remove(path.c_str());
    EXPECT_EQ(dumpTree(root.get()), ExpectedTree);

    // Bodies read through a stream are copies that outlive the reader.
    auto* data = root->findTemplate("panel")->getTemplateData().get();
    EXPECT_FALSE(data->inPlace);
    EXPECT_EQ(data->body, data->bodyCopy.data);
    CObjectKeeper<CObject*> other(makeRoot());
    ASSERT_EQ(other->loadXMLData("XMLDataTest.xml", true), 0);
    auto* inPlace = other->findTemplate("panel")->getTemplateData().get();
    // The sizes must match first, since memcmp reads the same number of bytes from both bodies.
    ASSERT_EQ(data->bodySize, inPlace->bodySize);
    EXPECT_EQ(std::memcmp(data->body, inPlace->body, (size_t)data->bodySize), 0);
}

// The document's attributes are already set when init runs, and an object's initChilds waits until
// its children are complete. So p2 and p3 run all their stages between initAttrs and initChilds of
// p1. The template "t" logs nothing although its base tag is "test:probe", yet it counts among the
// three children of p1.
TEST_F(CObjectXMLTest, StagesRunInDocumentOrder) {
    ProbeLog.clear();
    CObjectKeeper<CObject*> root(makeRoot());
    ASSERT_EQ(root->loadXMLData("XMLLoaderTest.xml", false), 0);
    const std::vector<std::string> expected = {
        "init p1 a=1 childs=0",      "initAttrs p1 a=1 childs=0",  "init p2 a=2 childs=0",
        "initAttrs p2 a=2 childs=0", "initChilds p2 a=2 childs=0", "init p3 a= childs=0",
        "initAttrs p3 a= childs=0",  "initChilds p3 a= childs=0",  "initChilds p1 a=1 childs=3",
    };
    EXPECT_EQ(ProbeLog, expected);
    // The target's own stages did not run.
    EXPECT_EQ(root->getState(), CObject::StateConstructed);
    CObject* p1 = root->findObject("p1");
    ASSERT_NE(p1, nullptr);
    EXPECT_FALSE(p1->hasAttribute("off"));
    EXPECT_NE(p1->findTemplate("t"), nullptr);
    EXPECT_EQ(p1->findTemplate("t")->getTemplateData()->baseTag, "test:probe");
}

TEST_F(CObjectXMLTest, EmptyDocumentSucceedsAndLogsTheLoad) {
    // One pooled empty string; root name 0; root with no attributes and no children.
    const Bytes doc = {1, 0, 0, 0, 5, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    test::ScopedCaptureConsole capture;
    CObjectKeeper<CObject*> root;
    ASSERT_EQ(loadFromMemory(doc, root, true), 0);
    EXPECT_EQ(root->getChilds().count, 0);
    EXPECT_EQ(root->getState(), CObject::StateLoaded);

    CObjectKeeper<CObject*> other(makeRoot());
    CObject* target = nullptr;
    // A second load goes into a named child, because the log line differs between a root and an
    // object with a name.
    ASSERT_EQ(other->addChild(target, "core:object", "target", false), 0);
    enterBlob(doc);
    EXPECT_EQ(target->loadXMLData("damaged.xml", true), 0);
    leaveBlob();

    std::vector<std::string> loads;
    // Other lines may reach the console as well; rfind with position 0 keeps those that begin with
    // the prefix.
    for (auto const& line : capture.console.texts())
        if (line.rfind("loadXMLData ", 0) == 0) loads.push_back(line);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].rfind("loadXMLData \"damaged.xml\" init time: ", 0), 0u) << loads[0];
    EXPECT_EQ(loads[0].find(" // "), std::string::npos) << loads[0];
    // The suffix " // target" is 4 + 6 = 10 characters long. The root has no name, so its line
    // must lack the " // " part.
    EXPECT_EQ(loads[1].substr(loads[1].size() - 10), " // target") << loads[1];
}

TEST_F(CObjectXMLTest, EmptyAndFalseValuesChangeOnlyExistingAttributes) {
    CObjectKeeper<CObject*> root(makeRoot());
    ASSERT_EQ(root->setAttribute("flag", CString("true"), true), 0);
    ASSERT_EQ(root->setAttribute("note", CString("x"), true), 0);
    // Loaded without init. Both attributes exist beforehand, so the document's false and empty
    // values overwrite them, whereas "title" is created by the load.
    ASSERT_EQ(root->loadXMLData("XMLDataTest.xml", false), 0);
    EXPECT_EQ(root->getStringAttribute("flag"), "false");
    EXPECT_TRUE(root->hasAttribute("note"));
    EXPECT_EQ(root->getStringAttribute("note"), "");
    EXPECT_EQ(root->getStringAttribute("title"), "Test");
}

TEST_F(CObjectXMLTest, MissingResourceBuildsNothing) {
    CObjectKeeper<CObject*> root(makeRoot());
    const long err = root->loadXMLData("NoSuchResource.xml", true);
    CString text;
    // Passing true gives the whole error text, not just its first line.
    ASSERT_TRUE(isError(err, text, true));
    EXPECT_NE(text.find("NoSuchResource.xml"), -1) << utf8(text);
    EXPECT_EQ(root->getChilds().count, 0);
}

TEST_F(CObjectXMLTest, DamageKeepsEarlierObjectsAndReleasesTheFailingChild) {
    const Bytes doc = embedded("XMLDataTest.xml");
    // Cut inside the content record of "list.b".
    const Bytes cut(doc.begin(), doc.end() - 3);
    CObjectKeeper<CObject*> root;
    // The error passes up from the content record through b to list. The list object is released,
    // while the project and the two templates, complete before it, stay: 3 children.
    const long err = loadFromMemory(cut, root, true);
    CString text;
    ASSERT_TRUE(isError(err, text, true));
    const std::string lines = utf8(text);
    EXPECT_NE(lines.find("Damaged binary XML document"), std::string::npos) << lines;
    EXPECT_NE(lines.find("/derize/Sources/Core/CObject( "), std::string::npos) << lines;
    EXPECT_NE(lines.find("// list.b"), std::string::npos) << lines;
    EXPECT_NE(root->findObject("project"), nullptr);
    EXPECT_NE(root->findTemplate("panel"), nullptr);
    EXPECT_EQ(root->findObject("list"), nullptr);
    EXPECT_EQ(root->getChilds().count, 3);
}

TEST_F(CObjectXMLTest, EveryTruncationFailsWithoutStrayReads) {
    const Bytes doc = embedded("XMLDataTest.xml");
    ASSERT_FALSE(doc.empty());
    // Covers each proper prefix, from the empty document to one byte short; the full document is
    // left out because it loads.
    for (size_t n = 0; n < doc.size(); ++n) {
        CObjectKeeper<CObject*> root;
        const long err = loadFromMemory(Bytes(doc.begin(), doc.begin() + (long)n), root, true);
        EXPECT_NE(err, 0) << n;
        // A failed load returns an error record that the caller must free, here once per round.
        freeErrorCode(err);
    }
}

TEST_F(CObjectXMLTest, EveryBitFlipLoadsOrFails) {
    const Bytes doc = embedded("XMLDataTest.xml");
    ASSERT_FALSE(doc.empty());
    int failures = 0;
    // Makes eight loads per byte, each with a fresh copy and a fresh root, so that one flip cannot
    // affect the next.
    for (size_t i = 0; i < doc.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged(doc);
            // A flip may still leave a valid document: bit 3 turns the letter 0x61 into 0x69,
            // another letter. The result is therefore counted and not required to be an error.
            damaged[i] ^= (unsigned char)(1 << bit);
            CObjectKeeper<CObject*> root;
            const long err = loadFromMemory(damaged, root, true);
            if (err) ++failures;
            freeErrorCode(err);
        }
    }
    EXPECT_GT(failures, 0);
}

} // namespace
} // namespace zek::object_xml_test
