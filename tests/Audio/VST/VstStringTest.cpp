#include "vst3/VstString.h"

#include <gtest/gtest.h>

#include <string>

namespace zek::vst3 {
namespace vst_string_test {
namespace {

constexpr char16 kGuard = 0xABCD;

std::u16string units(const char16* s) {
    return std::u16string(s, strlen16(s, 1 << 20));
}

TEST(VstString, Utf8IntoString128) {
    const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E, two UTF-16 units
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"ascii", "Gain", u"Gain"},
        {"empty", "", u""},
        {"two and three byte forms", "\xC3\xA9 \xE2\x82\xAC", u"\u00E9 \u20AC"},
        {"surrogate pair", "a" + clef, u"a\U0001D11E"},
        {"127 units fit", std::string(127, 'x'), std::u16string(127, u'x')},
        {"128 units cut to 127", std::string(128, 'x'), std::u16string(127, u'x')},
        {"long input", std::string(1000, 'y'), std::u16string(127, u'y')},
        {"pair not split at the end", std::string(126, 'z') + clef, std::u16string(126, u'z')},
        {"pair fits exactly", std::string(125, 'z') + clef, std::u16string(125, u'z') + u"\U0001D11E"},
        {"stray continuation",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"bad lead byte", "\xFF", u"\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"sequence cut by the end", "ok\xE2\x82", u"ok\uFFFD"},
    };
    for (const Case& c : cases) {
        char16 buffer[130];
        std::fill(std::begin(buffer), std::end(buffer), kGuard);
        const int32 written = utf8ToString128(c.in.c_str(), buffer);
        EXPECT_EQ(units(buffer), c.out) << c.name;
        EXPECT_EQ(written, static_cast<int32>(c.out.size())) << c.name;
        EXPECT_EQ(buffer[128], kGuard) << c.name;
        EXPECT_EQ(buffer[129], kGuard) << c.name;
    }
}

TEST(VstString, Utf8ToUtf16EdgeArguments) {
    char16 buffer[4] = {kGuard, kGuard, kGuard, kGuard};
    EXPECT_EQ(utf8ToUtf16("abc", buffer, 0), 0);
    EXPECT_EQ(buffer[0], kGuard);
    EXPECT_EQ(utf8ToUtf16("abc", buffer, 1), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(utf8ToUtf16(nullptr, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(utf8ToUtf16("abc", nullptr, 4), 0);
}

TEST(VstString, Utf16ToUtf8) {
    struct Case {
        const char* name;
        std::u16string in;
        int32 maxUnits;
        int32 destBytes;
        std::string out;
    } cases[] = {
        {"round trip", u"Q \u00E9\u20AC\U0001D11E", 128, 64, "Q \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {"lone high surrogate", std::u16string(1, char16(0xD800)) + u"a", 128, 64,
         "\xEF\xBF\xBD"
         "a"},
        {"lone low surrogate", std::u16string(1, char16(0xDC00)), 128, 64, "\xEF\xBF\xBD"},
        {"reads at most maxUnits", u"abcdef", 3, 64, "abc"},
        {"pair cut by maxUnits", u"a\U0001D11E", 2, 64, "a\xEF\xBF\xBD"},
        {"code point not split", u"a\u20AC", 128, 4, "a"},
        {"fits exactly", u"a\u20AC", 128, 5, "a\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        char buffer[70];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        const int32 written = utf16ToUtf8(c.in.c_str(), c.maxUnits, buffer, c.destBytes);
        EXPECT_EQ(std::string(buffer), c.out) << c.name;
        EXPECT_EQ(written, static_cast<int32>(c.out.size())) << c.name;
        EXPECT_EQ(buffer[c.destBytes], '#') << c.name;
    }
    char untouched = '#';
    EXPECT_EQ(utf16ToUtf8(u"abc", 128, &untouched, 0), 0);
    EXPECT_EQ(untouched, '#');
}

TEST(VstString, CopyUtf8IntoFixedField) {
    struct Case {
        const char* name;
        const char* in;
        int32 destBytes;
        std::string out;
    } cases[] = {
        {"fits", "Zek EQ", 64, "Zek EQ"},
        {"null", nullptr, 8, ""},
        {"cut", "abcdef", 4, "abc"},
        {"two-byte form not split", "ab\xC3\xA9", 4, "ab"},
        {"two-byte form fits", "ab\xC3\xA9", 5, "ab\xC3\xA9"},
        {"four-byte form not split", "a\xF0\x9D\x84\x9E", 5, "a"},
        {"single byte field", "abc", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[70];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(copyUtf8(c.in, buffer, c.destBytes), static_cast<int32>(c.out.size())) << c.name;
        EXPECT_EQ(std::string(buffer), c.out) << c.name;
        EXPECT_EQ(buffer[c.destBytes], '#') << c.name;
    }
}

} // namespace
} // namespace vst_string_test

} // namespace zek::vst3
