/*
 * Compiles small XML texts and compares the bytes, or the error text, with expected values. A
 * compiled document is read as two little-endian 32-bit words (string count, size of the string
 * part), an offset table, the strings and then the node records, which refer to strings by 16-bit
 * index. The tests of good sources go through compile and pool; the refusal tests call the
 * compiler directly, since compile expects success.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ResourceCompiler.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t le32(Bytes const& b, std::size_t at) {
    // Bytes promote to int, so the top one is cast first: 0x80 or more shifted by 24 would not fit
    // a signed int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (std::uint32_t)b[at + 3] << 24;
}

// EXPECT, not ASSERT, because a gtest ASSERT cannot return a value; after a failure the caller
// still gets whatever is in out.
Bytes compile(std::string const& xml) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(zekrc::compileResource(xml, out, error)) << error;
    return out;
}

// The pooled strings, by index, from a compiled document.
std::vector<std::string> pool(Bytes const& doc) {
    std::vector<std::string> strings;
    const std::uint32_t n = le32(doc, 0);
    // Offsets count from byte 8, where the table starts: with 11 strings the first offset is 44,
    // so that string lies at byte 52.
    for (std::uint32_t i = 0; i < n; ++i)
        strings.emplace_back(reinterpret_cast<char const*>(doc.data() + 8 + le32(doc, 8 + 4 * i)));
    return strings;
}

// The child record of the timer template as the editor resource holds it, with the
// same string indexes: 1 "template", 23 "fps", 24 "interval", 234 "core:timer".
TEST(ResourceCompilerTest, TimerTemplateRecordMatchesTheResourceBytes) {
    // Filler declarations give the strings in between their places in the pool.
    std::string xml = "<resources><template name=\"f2\" base=\"f3\"";
    // Each attribute adds two strings, its name and its value, so this loop fills places 4 to 21.
    for (int i = 4; i <= 20; i += 2)
        xml += " f" + std::to_string(i) + "=\"f" + std::to_string(i + 1) + "\"";
    // An empty value reuses index 0, so f22 takes one place only and fps lands on 23.
    xml += " f22=\"\" fps=\"\" interval=\"\"/><core:object name=\"g26\"";
    for (int i = 27; i <= 231; i += 2)
        xml += " g" + std::to_string(i) + "=\"g" + std::to_string(i + 1) + "\"";
    // The loop ends at g232; g233 fills the last place before core:timer at 234.
    xml += " g233=\"\"/>\n  <template name=\"core:timer\" base=\"core:timer\" fps=\"\" "
           "interval=\"\"/>\n</resources>";

    Bytes doc = compile(xml);
    ASSERT_GT(doc.size(), 28u);
    const std::vector<std::string> strings = pool(doc);
    ASSERT_EQ(strings.size(), 235u);
    EXPECT_EQ(strings[1], "template");
    EXPECT_EQ(strings[23], "fps");
    EXPECT_EQ(strings[24], "interval");
    EXPECT_EQ(strings[25], "core:object");
    EXPECT_EQ(strings[234], "core:timer");

    const Bytes expected = {0x01, 0x00, 0xEA, 0x00, 0x01, 0xEA, 0x00, 0x11, 0x00, 0x00,
                            0x00, 0xEA, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x17, 0x00,
                            0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The timer template is the root's last child, so its record ends the document.
    EXPECT_EQ(Bytes(doc.end() - 28, doc.end()), expected);
}

TEST(ResourceCompilerTest, LayoutFollowsFirstUse) {
    const Bytes doc =
        compile("<r mode=\"a\">\n"
                "  <core:object name=\"project\" bundle-id=\"x.y\" mode=\"false\">caf\xC3\xA9</core:object>\n"
                "</r>");
    const std::vector<std::string> strings = pool(doc);
    // The root's tag and the attribute name "name" get no entry, and the second "mode" reuses
    // index 1.
    const std::vector<std::string> expectedStrings = {"",        "mode",      "a",          "core:object",
                                                      "project", "bundle-id", "x.y",        "false",
                                                      "content", "value",     "caf\xC3\xA9"};
    EXPECT_EQ(strings, expectedStrings);

    // S is the offset table plus every string with its zero; offsets ascend without gaps.
    std::uint32_t s = 4 * (std::uint32_t)strings.size();
    for (std::size_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(le32(doc, 8 + 4 * i), s) << i;
        s += (std::uint32_t)strings[i].size() + 1;
    }
    EXPECT_EQ(le32(doc, 4), s);

    const Bytes nodes(doc.begin() + 8 + s, doc.end());
    const Bytes expectedNodes = {0, 0, 0, 0,                       // root name index 0
                                 0, 1, 0, 1, 0, 2,  0,             // root: one attribute, mode = a
                                 1, 0, 3, 0, 4, 0,                 // one child: core:object "project"
                                 0, 2, 0, 5, 0, 6,  0, 1, 0, 7, 0, // bundle-id = x.y, mode = false
                                 1, 0, 8, 0, 8, 0,                 // text: content "content"
                                 0, 1, 0, 9, 0, 10, 0, 0, 0};      // value = café, no children
    EXPECT_EQ(nodes, expectedNodes);
}

TEST(ResourceCompilerTest, RefusesBadSources) {
    struct Case {
        char const* xml;
        char const* error;
    } const cases[] = {
        {"", "no element found"},
        {"<r><a></r>", "mismatched tag"},
        {"<r>\n<template name=\"t\"/></r>", "line 2: template without a \"base\" attribute"},
        {"<r><template base=\"core:object\"/></r>", "template without a \"name\" attribute"},
        {"<r/>text", "junk after document element"},
    };
    for (auto const& c : cases) {
        Bytes out;
        std::string error;
        EXPECT_FALSE(zekrc::compileResource(c.xml, out, error)) << c.xml;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.xml << " -> " << error;
    }
}

// Each element adds two new strings: 65536 in all, and the empty string and "o" make 65538, beyond
// 16-bit indexes.
TEST(ResourceCompilerTest, RefusesMoreStringsThanIndexesReach) {
    std::string xml = "<r>";
    for (int i = 0; i < 32768; ++i)
        xml += "<o name=\"n" + std::to_string(i) + "\" a" + std::to_string(i) + "=\"\"/>";
    xml += "</r>";
    Bytes out;
    std::string error;
    EXPECT_FALSE(zekrc::compileResource(xml, out, error));
    EXPECT_NE(error.find("65536"), std::string::npos) << error;
}

} // namespace
