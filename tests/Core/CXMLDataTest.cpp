/*
 * Checks the decoder of a binary XML format, in which a pool of strings is followed by node
 * records that name their strings by index. Documents come from an embedded resource or are put
 * together byte by byte, and are decoded both in place and through a stream. The walk reports
 * attributes, children and templates to a visitor, which writes them as indented text that the
 * tests compare. Truncated or damaged documents must end in an error, and both routes must agree
 * on which documents are sound.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CMemoryReader.h"
#include "CResourceReader.h"
#include "CXMLData.h"

// Built from tests/Core/Resources by zek_embed_resources.
extern zek::CResourceReader::CResourceRow const XMLDataTestResources[];

namespace zek::xml_data_test {
namespace {

using Bytes = std::vector<unsigned char>;

std::string utf8(CString const& s) {
    // The buffer has a name so that it lives until its bytes are copied. The copy ends at the
    // first zero byte.
    CString::ByteBuffer b = s.convertToUTF8();
    return std::string(reinterpret_cast<char const*>(b.data));
}

// Writes the walked content as indented lines; template bodies are decoded too,
// so a walk touches every byte of the document.
class Dumper : public CXMLNodeVisitor {
public:
    // Keeps references to the map and the output string, so both must outlive the dumper.
    Dumper(CXMLStringMap const& map, std::string& out, int depth = 0) : map_(map), out_(out), depth_(depth) {}

    long onAttribute(CString const& name, CString const& value) override {
        line(utf8(name) + "=" + utf8(value));
        return 0;
    }
    long onChildBegin(CString const& tag, CString const& name) override {
        line(std::string("<").append(utf8(tag)).append(" ").append(utf8(name)).append(">"));
        // Raised after the line is written, so the tag stands at the parent's level and its
        // content two spaces further in. onChildEnd takes it back.
        ++depth_;
        return 0;
    }
    long onChildEnd() override {
        --depth_;
        return 0;
    }
    long onTemplate(CString const& baseTag, CXMLCursor const& body) override {
        line("(template of " + utf8(baseTag) + ")");
        // Reading moves a cursor and the given one is const, so the walk uses a copy.
        CXMLCursor c = body;
        // A template body opens with a four-byte name index, as the document does before its root
        // record; walkNode expects to start behind it.
        if (long err = c.skip(4)) return err;
        // Starts at the current depth, so the body's lines stand directly under the template's own
        // line.
        Dumper inner(map_, out_, depth_);
        if (long err = CXMLData::walkNode(c, map_, inner, depth_)) return err;
        // The record states the length of the body, so bytes left over mean that the length and
        // the content disagree.
        if (c.getLeft() != 0) return c.corrupt("bytes after the template body");
        return 0;
    }

private:
    void line(std::string const& text) { out_ += std::string(2 * (size_t)depth_, ' ') + text + "\n"; }

    CXMLStringMap const& map_;
    std::string& out_;
    int depth_;
};

// Whole-document decode in place: pool, root name index, root record, nothing after.
long decodeInPlace(unsigned char const* doc, int size, std::string& dump) {
    CXMLStringMap map;
    CXMLCursor c;
    // The map refers to the document's own bytes, which must stay in place while it is used. The
    // cursor is left at the first byte after the pool.
    if (long err = map.initInPlace(doc, size, c)) return err;
    if (long err = c.skip(4)) return err;
    Dumper d(map, dump);
    if (long err = CXMLData::walkNode(c, map, d)) return err;
    return c.getLeft() ? c.corrupt("bytes after the root") : 0;
}

// The same through a stream: the pool with readData, the rest from a buffer.
long decodeStreamed(unsigned char const* doc, int size, std::string& dump) {
    CMemoryReader reader(doc, size);
    CXMLStringMap map;
    if (long err = map.readData(reader)) return err;
    long long pos = 0;
    reader.getPosition(pos);
    // What follows the pool. This may be empty if the document was cut there; the skip below then
    // reports the error.
    Bytes rest((size_t)(size - pos));
    if (long err = reader.read(rest.data(), (int)rest.size())) return err;
    // The cursor points into the buffer and does not own it, so the buffer has to live until the
    // walk is over.
    CXMLCursor c(rest.data(), rest.data(), rest.data() + rest.size());
    if (long err = c.skip(4)) return err;
    Dumper d(map, dump);
    if (long err = CXMLData::walkNode(c, map, d)) return err;
    return c.getLeft() ? c.corrupt("bytes after the root") : 0;
}

CResourceReader::CResourceRow const* findRow(char const* name) {
    // The table has no count; a row with a null blob ends it.
    for (auto const* row = XMLDataTestResources; row->blob; ++row)
        if (std::strcmp(row->name, name) == 0) return row;
    return nullptr;
}

Bytes embedded(char const* name) {
    auto const* row = findRow(name);
    // An unknown name gives an empty result, which is why the tests check for that before they
    // decode.
    if (!row) return {};
    // A blob starts with its size in four bytes, lowest first; 0C 00 00 00 would be the 12 bytes
    // of the sample text. The top byte is made unsigned before the shift, since a value of 128 or
    // more would otherwise run into the sign bit of an int.
    const unsigned size =
        row->blob[0] | row->blob[1] << 8 | row->blob[2] << 16 | (unsigned)row->blob[3] << 24;
    return Bytes(row->blob + 4, row->blob + 4 + size);
}

void put32(Bytes& b, long long v) {
    // Lowest byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        b.push_back((unsigned char)(v >> (8 * i)));
}

// A document from a string list and the node bytes after the pool.
Bytes makeDocument(std::vector<std::string> const& strings, Bytes const& nodes) {
    Bytes doc;
    // Offsets count from the start of the string block, which opens with the offset table itself,
    // so the first string lies behind four bytes per entry. For "" and "t" the offsets are 8 and
    // 9, and the block is 11 bytes long with the closing zeros.
    long long s = 4LL * (long long)strings.size();
    Bytes offsets, text;
    for (auto const& str : strings) {
        put32(offsets, s);
        text.insert(text.end(), str.begin(), str.end());
        text.push_back(0);
        s += (long long)str.size() + 1;
    }
    // The header is two 32-bit numbers: the count of strings and the size of the block, table
    // included.
    put32(doc, (long long)strings.size());
    put32(doc, s);
    doc.insert(doc.end(), offsets.begin(), offsets.end());
    doc.insert(doc.end(), text.begin(), text.end());
    doc.insert(doc.end(), nodes.begin(), nodes.end());
    return doc;
}

// The root has no tag line of its own, because the walk reports only what is inside a node; its
// attributes therefore start at the left edge.
char const* const ExpectedDump = "title=Test\n"
                                 "flag=false\n"
                                 "note=\n"
                                 "<core:object project>\n"
                                 "  bundle-id=com.example.test\n"
                                 "  caption=Caf\xC3\xA9 5\xE2\x82\xAC\n"
                                 "  flag=false\n"
                                 "  empty=\n"
                                 "  shout=FALSE\n"
                                 "<template core:timer>\n"
                                 "  (template of core:timer)\n"
                                 "  fps=\n"
                                 "  interval=\n"
                                 "<template panel>\n"
                                 "  (template of core:object)\n"
                                 "  kind=panel\n"
                                 "  <core:object inner>\n"
                                 "    size=3\n"
                                 "    <template nested>\n"
                                 "      (template of core:object)\n"
                                 "      deep=yes\n"
                                 "<core:object list>\n"
                                 "  <core:object a>\n"
                                 "    index=1\n"
                                 "  <core:object b>\n"
                                 "    index=2\n"
                                 "    <content content>\n"
                                 "      value=Text of b\n";

// The child record of the timer template as the editor resource holds it, with
// its string indexes 1 "template", 23 "fps", 24 "interval", 234 "core:timer".
TEST(CXMLDataTest, ReadsTheTimerTemplateRecord) {
    // The pool has to reach index 234, as the record's indexes are used unchanged. The strings
    // between are fillers, and index 0 stays empty.
    std::vector<std::string> strings(235);
    for (int i = 2; i < 234; ++i)
        strings[(size_t)i] = std::string("s").append(std::to_string(i));
    strings[1] = "template";
    strings[23] = "fps";
    strings[24] = "interval";
    strings[234] = "core:timer";
    Bytes nodes = {0, 0, 0, 0, 0, 0, 0, 1, 0}; // root name, kind 0, no attributes, one child
    // Tag 1, name 234, kind 1 for a template, base tag 234 and the body size 0x11 = 17. The body
    // is the name index 234 in four bytes, kind 0, two attributes (23 and 24, each with the empty
    // string 0) and no children: 4 + 1 + 2 + 4 + 4 + 2 = 17.
    const Bytes record = {0x01, 0x00, 0xEA, 0x00, 0x01, 0xEA, 0x00, 0x11, 0x00, 0x00, 0x00, 0xEA, 0x00, 0x00,
                          0x00, 0x00, 0x02, 0x00, 0x17, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00};
    nodes.insert(nodes.end(), record.begin(), record.end());
    const Bytes doc = makeDocument(strings, nodes);

    std::string dump;
    ASSERT_EQ(decodeInPlace(doc.data(), (int)doc.size(), dump), 0);
    EXPECT_EQ(dump, "<template core:timer>\n  (template of core:timer)\n  fps=\n  interval=\n");

    // The head of the definition: base tag and a 17-byte body starting with index 234.
    CXMLStringMap map;
    CXMLCursor c;
    ASSERT_EQ(map.initInPlace(doc.data(), (int)doc.size(), c), 0);
    // Steps over the root's name index, kind, attribute count and child count, then over the
    // child's tag and name and its kind byte. The cursor now stands at the base tag, where the
    // template head begins.
    ASSERT_EQ(c.skip(4 + 1 + 2 + 2 + 4 + 1), 0);
    CString base;
    CXMLCursor body;
    ASSERT_EQ(CXMLData::readTemplateHead(c, map, base, body), 0);
    EXPECT_EQ(base, "core:timer");
    EXPECT_EQ(body.getLeft(), 17);
    EXPECT_EQ(body.pos[0], 0xEA);
    // Reading the head also moves the outer cursor past the body, which is the last thing in this
    // document.
    EXPECT_EQ(c.getLeft(), 0);
}

TEST(CXMLDataTest, EmbeddedTableHoldsCompiledAndRawResources) {
    auto const* doc = findRow("XMLDataTest.xml");
    auto const* raw = findRow("../Data/sample.txt");
    ASSERT_TRUE(doc && raw);
    EXPECT_EQ(embedded("../Data/sample.txt"),
              Bytes({'s', 'a', 'm', 'p', 'l', 'e', ' ', 'd', 'a', 't', 'a', '\n'}));
    int rows = 0;
    for (auto const* row = XMLDataTestResources; row->blob; ++row)
        ++rows;
    EXPECT_EQ(rows, 3);
    // The closing row has no name either.
    EXPECT_EQ(XMLDataTestResources[rows].name, nullptr);
}

TEST(CXMLDataTest, PoolAndNodesRoundTripInPlaceAndStreamed) {
    const Bytes doc = embedded("XMLDataTest.xml");
    ASSERT_FALSE(doc.empty());
    std::string inPlace, streamed;
    ASSERT_EQ(decodeInPlace(doc.data(), (int)doc.size(), inPlace), 0);
    ASSERT_EQ(decodeStreamed(doc.data(), (int)doc.size(), streamed), 0);
    EXPECT_EQ(inPlace, ExpectedDump);
    EXPECT_EQ(streamed, ExpectedDump);

    // Widths follow the codes: Latin-1 text stays 8-bit, a code above 255 makes it wide.
    CXMLStringMap map;
    CXMLCursor c;
    ASSERT_EQ(map.initInPlace(doc.data(), (int)doc.size(), c), 0);
    EXPECT_TRUE(map.externalData);
    // In place, the data starts right behind the two header numbers of four bytes each, with no
    // copy made.
    EXPECT_EQ(map.data, doc.data() + 8);
    EXPECT_EQ(map.strings[0], "");
    // The euro sign is the code above 255 that makes this string wide; the accented letter alone
    // would still fit in 8 bits.
    const int caption = map.strings.find(CString(L"Caf\u00e9 5\u20ac"));
    const int bundle = map.strings.find(CString("com.example.test"));
    ASSERT_GE(caption, 0);
    ASSERT_GE(bundle, 0);
    EXPECT_TRUE(map.strings[caption].isWide());
    EXPECT_FALSE(map.strings[bundle].isWide());

    CMemoryReader reader(doc.data(), (int)doc.size());
    CXMLStringMap owned;
    ASSERT_EQ(owned.readData(reader), 0);
    EXPECT_FALSE(owned.externalData);
    ASSERT_EQ(owned.count, map.count);
    // Compares by value, since one map reads the document's bytes and the other holds its own
    // copy.
    for (int i = 0; i < map.count; ++i)
        EXPECT_EQ(owned.strings[i], map.strings[i]) << i;
}

TEST(CXMLDataTest, EveryTruncationFails) {
    const Bytes doc = embedded("XMLDataTest.xml");
    ASSERT_FALSE(doc.empty());
    // Stops one short of the full size, because the whole document is sound and would decode.
    for (size_t n = 0; n < doc.size(); ++n) {
        // An exact-size copy, so a read past the end is caught.
        Bytes cut(doc.begin(), doc.begin() + (long)n);
        std::string dump;
        long err = decodeInPlace(cut.data(), (int)n, dump);
        EXPECT_NE(err, 0) << n;
        // The caller owns an error code, so this one is freed before the variable takes the next.
        freeErrorCode(err);
        err = decodeStreamed(cut.data(), (int)n, dump);
        EXPECT_NE(err, 0) << n;
        freeErrorCode(err);
    }
}

TEST(CXMLDataTest, EveryBitFlipDecodesOrFails) {
    const Bytes doc = embedded("XMLDataTest.xml");
    ASSERT_FALSE(doc.empty());
    int failures = 0;
    for (size_t i = 0; i < doc.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes damaged(doc);
            damaged[i] ^= (unsigned char)(1 << bit);
            std::string a, b;
            long errA = decodeInPlace(damaged.data(), (int)damaged.size(), a);
            long errB = decodeStreamed(damaged.data(), (int)damaged.size(), b);
            // Both routes agree on whether the document is sound.
            EXPECT_EQ(errA != 0, errB != 0) << i << ":" << bit;
            if (errA) ++failures;
            if (!errA && !errB) {
                // A flip may leave a sound document, for example when it only changes a letter.
                // Both routes must then read the same changed content.
                EXPECT_EQ(a, b);
            }
            freeErrorCode(errA);
            freeErrorCode(errB);
        }
    }
    // Guards against a decoder that accepts everything, for which the comparisons above would also
    // hold.
    EXPECT_GT(failures, 0);
}

TEST(CXMLDataTest, RefusesDamage) {
    const std::vector<std::string> strings = {"", "t"};
    // Four bytes of root name index, kind 0, one attribute whose name and value are both string 1,
    // and a child count of 0.
    const Bytes good = {0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0}; // root: t = t, no children
    struct Case {
        char const* what;
        Bytes doc;
        char const* message;
    };
    std::vector<Case> cases;
    // Overwrites only the two header numbers. The sound values are 2 and 11, so each case below
    // gets exactly one of them wrong.
    auto withHeader = [&](long long n, long long s) {
        Bytes d = makeDocument(strings, good);
        for (int i = 0; i < 4; ++i) {
            d[(size_t)i] = (unsigned char)(n >> (8 * i));
            d[4 + (size_t)i] = (unsigned char)(s >> (8 * i));
        }
        return d;
    };
    cases.push_back({"negative count", withHeader(-1, 11), "string count out of range"});
    // Indexes in the node records have 16 bits and reach 65536 strings; this is one more.
    cases.push_back({"too many strings", withHeader(65537, 11), "string count out of range"});
    cases.push_back({"negative block", withHeader(2, -1), "string block runs past the end"});
    cases.push_back({"block past end", withHeader(2, 1000), "string block runs past the end"});
    // Three offsets need 12 bytes, but the block has only 11.
    cases.push_back({"offsets past block", withHeader(3, 11), "offset table runs past the string block"});
    Bytes d = makeDocument(strings, good);
    // Byte 8 is the low byte of the first offset. Sound offsets here run from 8, the end of the
    // table, to 10, the last byte of the block.
    d[8] = 200; // offset of string 0 beyond the block
    cases.push_back({"offset out of range", d, "string offset out of range"});
    d = makeDocument(strings, good);
    d[8] = 0; // offset pointing into the offset table
    cases.push_back({"offset into table", d, "string offset out of range"});
    d = makeDocument({"", "t"}, good);
    // Behind the 8 header bytes and the 8-byte table the text is 0, 't', 0, so this is its last
    // byte.
    d[8 + 8 + 2] = 'x'; // the last string loses its zero
    cases.push_back({"unterminated", d, "string offset out of range"});
    // The attribute's name has index 2, while the pool ends at 1.
    d = makeDocument(strings, {0, 0, 0, 0, 0, 1, 0, 2, 0, 1, 0, 0, 0});
    cases.push_back({"index past pool", d, "string index out of range"});
    // The child is a template whose body size is four bytes of 0xff, read as -1.
    d = makeDocument(strings, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 0xff, 0xff, 0xff, 0xff});
    cases.push_back({"negative body", d, "template body runs past the end"});
    // The body claims 9 bytes, but only 3 follow.
    d = makeDocument(strings, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 9, 0, 0, 0, 1, 2, 3});
    cases.push_back({"body past end", d, "template body runs past the end"});
    // Claims 65535 attributes and ends right there.
    d = makeDocument(strings, {0, 0, 0, 0, 0, 0xff, 0xff});
    cases.push_back({"attribute count past end", d, "unexpected end"});
    // Children nested beyond the limit.
    Bytes deep = {0, 0, 0, 0};
    // Each pass adds a node with no attributes and one child, then that child's tag and name. This
    // makes MaxDepth + 2 levels, so the depth limit is met before the bytes run out, which would
    // give a different message.
    for (int i = 0; i <= CXMLData::MaxDepth + 1; ++i)
        deep.insert(deep.end(), {0, 0, 0, 1, 0, 1, 0, 1, 0});
    cases.push_back({"too deep", makeDocument(strings, deep), "nested too deeply"});

    for (auto const& c : cases) {
        std::string dump;
        long err = decodeInPlace(c.doc.data(), (int)c.doc.size(), dump);
        CString text;
        ASSERT_TRUE(isError(err, text, true)) << c.what;
        // The message is compared as well, so a document refused for some other reason does not
        // pass.
        EXPECT_NE(utf8(text).find(c.message), std::string::npos) << c.what << ": " << utf8(text);
        EXPECT_NE(utf8(text).find("Damaged binary XML document"), std::string::npos) << c.what;
    }
    std::string dump;
    // The undamaged document decodes, so the refusals above come from the damage alone. The
    // temporary holding its bytes lives until the call has returned.
    ASSERT_EQ(
        decodeInPlace(makeDocument(strings, good).data(), (int)makeDocument(strings, good).size(), dump), 0);
    EXPECT_EQ(dump, "t=t\n");
}

TEST(CXMLDataTest, CountedHolderDeletesAtTheLastReference) {
    auto* map = new CXMLStringMap;
    {
        // The count is kept in the map itself, so holders made from the raw pointer and from
        // another holder share it.
        CPtrKeeperRef<CXMLStringMap*> a(map);
        EXPECT_EQ(map->refCount, 1);
        {
            CPtrKeeperRef<CXMLStringMap*> b(a);
            CPtrKeeperRef<CXMLStringMap*> c;
            c = map;
            // One for a, one for its copy b and one for c, which was given the raw pointer.
            // Leaving the scope drops b and c, so 1 remains.
            EXPECT_EQ(map->refCount, 3);
        }
        EXPECT_EQ(map->refCount, 1);
    } // deleted here; the sanitizer build reports a leak otherwise
}

} // namespace
} // namespace zek::xml_data_test
