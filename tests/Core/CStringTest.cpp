/*
 * Checks a string class that holds its text either as single bytes or as wide codes, mostly
 * through tables of cases walked by a loop. The storage tests pin down exact block sizes in bytes,
 * so they depend on the growth rules and on a four-byte wchar_t. Later tests compare contents code
 * by code through codes(), whatever the width, and check the width separately where it matters.
 * UTF-8 is read by three decoders that have to agree on malformed input, and the pattern matcher
 * is measured against a slow recursive reference. The tests build their own strings, so their
 * order does not matter.
 */
#include "CString.h"
#include "CMemoryReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zek {

// Readable failure messages: the codes, with printable ASCII as characters.
static void PrintTo(CString const& s, std::ostream* os) {
    *os << (s.isWide() ? "L\"" : "\"");
    // GoogleTest looks for PrintTo() in the namespace of the printed type, so this must not move
    // into the test namespace below.
    for (int i = 0; i < s.getLength(); ++i) {
        const int c = s[i];
        // The braces close the code, so a digit that follows in the text is not taken for part of
        // it; std::dec then sets the stream back for whatever is printed next.
        if (c >= 32 && c < 127)
            *os << char(c);
        else
            *os << "\\u{" << std::hex << c << std::dec << "}";
    }
    *os << "\"";
}
} // namespace zek

namespace zek::string_test {

namespace {

// Codes of a string, for comparing contents of either width.
std::vector<int> codes(CString const& s) {
    std::vector<int> v;
    for (int i = 0; i < s.getLength(); ++i)
        v.push_back(s[i]);
    return v;
}

// A string of the given codes, built with operator+=(int).
CString fromCodes(std::vector<int> const& v) {
    // Starts as an 8-bit string and turns wide at the first code above 255, so the codes decide
    // the width of the result.
    CString s;
    for (int c : v)
        s += c;
    return s;
}

CString wide(wchar_t const* s) {
    return CString(s);
}

// Takes the whole capacity, terminator included, which gives the exact bytes just because the
// UTF-8 converters size their buffers to fit.
std::vector<unsigned char> bytesOf(CString::ByteBuffer const& b) {
    return std::vector<unsigned char>(b.getPtr(), b.getPtr() + b.getCapacity());
}

// --- Storage ------------------------------------------------------------------

TEST(CStringStorage, EmptyStringIsShared8BitEmpty) {
    EXPECT_TRUE(CString::EmptyString.isEmpty());
    EXPECT_FALSE(CString::EmptyString.isWide());
    EXPECT_TRUE(CString::EmptyString.isInline());
    EXPECT_EQ(CString::EmptyString.getCharPtr()[0], 0);
}

TEST(CStringStorage, NarrowInlineLimitAndGrowthSlack) {
    // 26 characters and the terminator fill the 27 inline bytes; one more character needs 28 and
    // moves the text to a block.
    CString s(std::string(26, 'a').c_str());
    EXPECT_TRUE(s.isInline());
    s += 'b';
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.getLength(), 27);
    EXPECT_EQ(s.getCapacity(), 36); // 28 needed + 8
    EXPECT_EQ(s[26], 'b');
    EXPECT_EQ(s.getCharPtr()[27], 0);
}

TEST(CStringStorage, FreshCopySizing) {
    CString s(std::string(30, 'x').c_str());
    CString copy(s);
    EXPECT_EQ(copy.getCapacity(), 39); // 31 + 8
    EXPECT_EQ(copy, s);
    // Capacity counts bytes: 40 for ten four-byte codes, 4 for the terminator and 32 of slack.
    CString w(L"abcdefghij");
    CString wcopy(w);
    EXPECT_TRUE(wcopy.isWide());
    EXPECT_EQ(wcopy.getCapacity(), 76); // 4 * 10 + 36
}

TEST(CStringStorage, WideInlineLimitAndGrowthSlack) {
    // Five codes and the terminator take 24 bytes and stay inline; a sixth code needs 28, past the
    // 27 there are.
    CString s(L"abcde");
    EXPECT_TRUE(s.isWide()); // wide even though every code is below 256
    EXPECT_TRUE(s.isInline());
    s += 0x20AC;
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.getCapacity(), 60); // 28 needed + 32
    EXPECT_EQ(codes(s), (std::vector<int>{'a', 'b', 'c', 'd', 'e', 0x20AC}));
    EXPECT_EQ(s.getWideCharPtr()[6], 0);
}

TEST(CStringStorage, SetLengthNeverShrinksTheBlock) {
    CString s(std::string(40, 'x').c_str());
    const int cap = s.getCapacity();
    s.setLength(2, true);
    EXPECT_EQ(s.getLength(), 2);
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.getCapacity(), cap);
    EXPECT_EQ(s, "xx");
    s.setLength(cap - 1, false); // still fits: no new block
    EXPECT_EQ(s.getCapacity(), cap);
    // The block holds 49 bytes, so 48 characters are the most that fit beside the terminator; 49
    // need a new block of 50 + 8.
    s.setLength(cap, true);
    EXPECT_EQ(s.getCapacity(), cap + 1 + 8);
}

// Room made ahead keeps the text and its width, and appends within it move nothing; growing,
// it at least doubles the length.
TEST(CStringStorage, MakeRoomGrowsToTwiceTheLengthAtLeast) {
    struct Case {
        CString text;
        int extra;
        // Bytes of the block afterwards; 0 stands for inline storage. In the third row 40 + 9
        // characters and the terminator need 50 bytes where 49 exist, and growing then makes room
        // for twice 40 characters instead of 49.
        int capacity;
    } cases[] = {
        {CString("abc"), 10, 0},                              // fits inline: nothing changes
        {CString(std::string(40, 'x').c_str()), 8, 41 + 8},   // fits the slack of the copy
        {CString(std::string(40, 'x').c_str()), 9, 81 + 8},   // twice 40, the terminator, slack
        {CString(std::string(40, 'x').c_str()), 100, 141 + 8},
        {CString(L"abcdefghij"), 30, 4 * 40 + 36},
    };
    for (Case& c : cases) {
        const CString before = c.text;
        c.text.makeRoom(c.extra);
        EXPECT_EQ(c.text, before);
        EXPECT_EQ(c.text.isWide(), before.isWide());
        EXPECT_EQ(c.text.getCapacity(), c.capacity) << before.getLength();
        // Taken after the room is made: the appends below must fill this same storage, so the
        // address may not change.
        unsigned char const* storage = c.text.getCharPtr();
        for (int i = 0; i < c.extra; ++i)
            c.text += 'y';
        EXPECT_EQ(c.text.getCharPtr(), storage) << before.getLength();
        EXPECT_EQ(c.text.getLength(), before.getLength() + c.extra);
    }
}

TEST(CStringStorage, SetLengthKeepsContentWhenGrowing) {
    // The old five characters and the terminator at the new end are what counts; the test says
    // nothing about the bytes between.
    CString s("hello");
    s.setLength(100, true);
    EXPECT_EQ(s.getCapacity(), 109);
    EXPECT_EQ(std::memcmp(s.getCharPtr(), "hello", 5), 0);
    EXPECT_EQ(s.getCharPtr()[100], 0);
}

TEST(CStringStorage, WideningSizesExactly) {
    // Unlike appending, widening adds no slack: 10 codes and the terminator take 44 bytes, 30 take
    // 124. A block is reused when it is large enough, as in the last row, where 16 bytes are
    // needed and 109 exist.
    struct Case {
        int length;
        int presetLength; // grow to this first (then cut back) to give a roomy block
        bool inlineAfter;
        int capacityAfter;
    } cases[] = {
        {5, 0, true, 0},      // 24 bytes: stays inline
        {10, 0, false, 44},   // inline, 44 needed: new exact block
        {30, 0, false, 124},  // block of 39: reallocated to exactly 124
        {3, 100, false, 109}, // block of 109 already large enough
    };
    for (Case const& c : cases) {
        CString s;
        if (c.presetLength) s.setLength(c.presetLength, false);
        s.setLength(c.length, false);
        // Widening in place spreads each byte over four, so a forward pass would overwrite bytes
        // it has yet to read. The codes differ from place to place to expose that, and being above
        // 127 they also expose sign extension.
        for (int i = 0; i < c.length; ++i)
            s.getCharPtr()[i] = (unsigned char)(200 + i % 50);
        s.forceWideCharNoCheck();
        EXPECT_TRUE(s.isWide());
        EXPECT_EQ(s.isInline(), c.inlineAfter) << c.length;
        if (!c.inlineAfter) {
            EXPECT_EQ(s.getCapacity(), c.capacityAfter) << c.length;
        }
        ASSERT_EQ(s.getLength(), c.length);
        for (int i = 0; i < c.length; ++i)
            EXPECT_EQ(s[i], 200 + i % 50);
        EXPECT_EQ(s.getWideCharPtr()[c.length], 0);
    }
}

TEST(CStringStorage, AppendingHighCodeWidens) {
    CString s("abc");
    s += 0x20AC;
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(codes(s), (std::vector<int>{97, 98, 99, 0x20AC}));
}

TEST(CStringStorage, HighLatin1StaysUnsignedInWideStrings) {
    // Where char is signed, (char)233 is -23. Each way of appending must take it as an unsigned
    // byte, or the wide string would hold another code than 233.
    CString w(L"x");
    CString e;
    e += 233;
    EXPECT_FALSE(e.isWide());
    EXPECT_EQ(e[0], 233);
    w += e;
    w += (char)233;
    w.append("\xE9");
    EXPECT_EQ(codes(w), (std::vector<int>{'x', 233, 233, 233}));
}

TEST(CStringStorage, AppendNarrowToWideAndWideToNarrow) {
    CString n("ab");
    n += CString(L"\u20ACd");
    EXPECT_TRUE(n.isWide());
    EXPECT_EQ(codes(n), (std::vector<int>{'a', 'b', 0x20AC, 'd'}));
    CString longNarrow(std::string(20, 'q').c_str());
    longNarrow.append(wide(L"z"));
    EXPECT_EQ(longNarrow.getLength(), 21);
    EXPECT_EQ(longNarrow[19], 'q');
    EXPECT_EQ(longNarrow[20], 'z');
}

TEST(CStringStorage, AppendToItself) {
    // Source and target are one string, and growing from 20 to 40 characters moves it out of the
    // inline storage in the middle of the operation.
    CString s(std::string(20, 'a').c_str());
    s.append(s);
    EXPECT_EQ(s, std::string(40, 'a').c_str());
    CString t("0123456789012345678901234");
    t.append(t.getCStr() + 20); // points into storage that growing moves
    EXPECT_EQ(t, "012345678901234567890123401234");
    // The first appended code overwrites the old terminator, so a copy that ran until the zero
    // would not end; the length has to be taken beforehand.
    CString w(L"\u20ACabcde");
    w.append(w);
    EXPECT_EQ(w.getLength(), 12);
    EXPECT_EQ(w[6], 0x20AC);
}

TEST(CStringStorage, WidthIsStickyUntilNarrowAssignment) {
    // Clearing empties the text but keeps the width, and so does appending an 8-bit character.
    // Assigning 8-bit text is what brings the string back.
    CString s(L"\u20AC");
    s.clear();
    EXPECT_TRUE(s.isWide());
    EXPECT_TRUE(s.isEmpty());
    s += 'a';
    EXPECT_TRUE(s.isWide());
    s = "plain";
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s, "plain");
}

TEST(CStringStorage, AssignCountedBytesAndWideSource) {
    CString s(L"wide text that is long enough for a block");
    // The count decides the length, so the zero in the middle is taken as an ordinary character
    // until findZeroAndShrink() cuts the text there.
    s.assign("a\0b", 3);
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(s.getLength(), 3);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 'b');
    s.findZeroAndShrink();
    EXPECT_EQ(s.getLength(), 1);

    CString n("narrow");
    CString w(L"w\u20ACide");
    n = w;
    EXPECT_TRUE(n.isWide());
    EXPECT_EQ(n, w);
    n = n; // self-assignment
    EXPECT_EQ(codes(n), (std::vector<int>{'w', 0x20AC, 'i', 'd', 'e'}));
    CString m("x");
    w = m;
    EXPECT_FALSE(w.isWide());
    EXPECT_EQ(w, "x");
}

TEST(CStringStorage, AssignTakesExactBlock) {
    CString s;
    const std::string text(50, 'k');
    // The 9 are the terminator and 8 bytes of slack. The shorter text assigned next stays in this
    // block although it would fit inline.
    s.assign(text.c_str(), 50);
    EXPECT_EQ(s.getCapacity(), 59); // n + 9
    s.assign("short", 5);
    EXPECT_EQ(s.getCapacity(), 59);
    EXPECT_FALSE(s.isInline());
}

TEST(CStringStorage, ConvertToASCIIKeepsLowBytes) {
    // This cuts codes rather than translating them: 0x20AC keeps its low byte, 0xAC. The source
    // string stays wide.
    CString w(L"a\u20ACb\u00E9");
    CString a = w.convertToASCII();
    EXPECT_FALSE(a.isWide());
    EXPECT_EQ(codes(a), (std::vector<int>{'a', 0xAC, 'b', 0xE9}));
    EXPECT_TRUE(w.isWide());
    CString longWide(L"0123456789");
    CString longAscii = longWide.convertToASCII();
    EXPECT_EQ(longAscii, "0123456789");
    EXPECT_EQ(longAscii.getCapacity(), 76); // made at the wide size, not reallocated
}

TEST(CStringStorage, SetLengthInitASCII) {
    CString s;
    unsigned char* p = s.setLengthInitASCII(40);
    std::memset(p, 'z', 40);
    EXPECT_EQ(s.getCapacity(), 49);
    EXPECT_EQ(s, std::string(40, 'z').c_str());
    CString w;
    wchar_t* q = w.setLengthInitWideChar(6);
    for (int i = 0; i < 6; ++i)
        q[i] = 0x400 + i;
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(w.getCapacity(), 60);
    EXPECT_EQ(w[5], 0x405);
}

// --- Comparison -----------------------------------------------------------------

TEST(CStringCompare, AcrossWidths) {
    // Code 233 in an 8-bit string must sort after 'z' (122); read as a signed char it would be -23
    // and come first.
    CString e;
    e += 233;
    struct Case {
        CString a, b;
        int sign;
    } cases[] = {
        {wide(L"abc"), CString("abc"), 0},
        {CString("abc"), wide(L"abc"), 0},
        {CString("ab"), CString("abc"), -1},
        {wide(L"ab"), CString("abc"), -1},
        {CString("abc"), wide(L"ab"), 1},
        {e, CString("z"), 1},
        {wide(L"z"), e, -1},
        {wide(L"\u20AC"), e, 1},
        {CString("B"), CString("a"), -1},
        {CString(""), CString(""), 0},
        {CString(""), wide(L"a"), -1},
        {wide(L"\u20ACa"), wide(L"\u20ACb"), -1},
    };
    for (Case const& c : cases) {
        const int r = c.a.compare(c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign)
            << c.a.convertToASCII().getCStr() << " vs " << c.b.convertToASCII().getCStr();
        EXPECT_EQ(c.a == c.b, c.sign == 0);
    }
}

TEST(CStringCompare, WithCStringsAndPrefixes) {
    EXPECT_EQ(CString("abc").compare("abd"), -1);
    EXPECT_EQ(wide(L"abc").compare("abc"), 0);
    EXPECT_EQ(wide(L"abcd").compare("abc"), 1);
    EXPECT_EQ(CString("ab").compare("abc"), -1);
    EXPECT_TRUE(CString("x") != "y");
    EXPECT_EQ(CString("\xE9").compare("z"), 1);

    EXPECT_TRUE(CString("abc").isBeginningEqual(""));
    EXPECT_TRUE(CString("abc").isBeginningEqual("ab"));
    EXPECT_FALSE(CString("abc").isBeginningEqual("abcd"));
    EXPECT_TRUE(wide(L"\u20ACx").isBeginningEqual(L"\u20AC"));
    EXPECT_TRUE(wide(L"abc").isBeginningEqual("ab"));
    EXPECT_TRUE(CString("abc").isBeginningEqual(L"abc"));
    EXPECT_FALSE(CString("abc").isBeginningEqual(L"b"));

    EXPECT_EQ(CString::istrcmp(L"abc", (unsigned char const*)"abc"), 0);
    EXPECT_EQ(CString::istrcmp(L"ab", (unsigned char const*)"abc"), -1);
    EXPECT_EQ(CString::istrcmp(L"\u20AC", (unsigned char const*)"\xE9"), 1);
}

// --- UTF-8 ---------------------------------------------------------------------

TEST(CStringUTF8, DecodeCases) {
    struct Case {
        // Some literals are split after an escape because a hex escape takes every hex digit that
        // follows: "\x80b" would be one escape, not a byte and a 'b'.
        char const* bytes;
        // A sequence that is broken off yields one U+FFFD for its valid part, so E2 82 41 gives
        // one and then 'A'. ED A0 is no valid beginning, so there each byte gets its own.
        std::vector<int> expect;
        bool wide;
    } cases[] = {
        {"a\xC3\xA9", {97, 233}, false},
        {"a\xE2\x82\xAC", {97, 0x20AC}, true},
        {"\xF0\x9F\x98\x80!", {0x1F600, '!'}, true},
        {"a\x80"
         "b\xFF"
         "c",
         {'a', 0xFFFD, 'b', 0xFFFD, 'c'},
         true},                                  // bytes that start no character
        {"caf\xE9\nx", {'c', 'a', 'f', 0xFFFD, '\n', 'x'}, true}, // Latin-1: the line feed stays
        {"\xC3\x28", {0xFFFD, '('}, true},      // a sequence broken off; its breaker read afresh
        {"\xE2\x82\x41", {0xFFFD, 'A'}, true},
        {"\xF0\x9F\x98!", {0xFFFD, '!'}, true},
        {"ab\xC3", {'a', 'b', 0xFFFD}, true},    // cut short by the terminator
        {"ab\xE2\x82", {'a', 'b', 0xFFFD}, true},
        // Surrogates (CESU-8) and codes past U+10FFFF break off at their second byte.
        {"\xED\xA0\x80-\xED\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD, '-', 0xFFFD, 0xFFFD, 0xFFFD}, true},
        {"\xF4\x90\x80\x80\xF7\xBF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}, true},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}, true},
        {"\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}, true},
        {"", {}, false},
    };
    for (Case const& c : cases) {
        CString s("previous contents");
        s.assignUTF8(reinterpret_cast<unsigned char const*>(c.bytes));
        EXPECT_EQ(codes(s), c.expect) << c.bytes;
        EXPECT_EQ(s.isWide(), c.wide) << c.bytes;
        // What is read is what is written.
        CString back;
        back.assignUTF8(s.convertToUTF8().getPtr());
        EXPECT_EQ(codes(back), c.expect) << c.bytes;
    }
}

// An overlong form spells a code in more bytes than it needs. Every reader takes it as malformed,
// each of its bytes as U+FFFD, so that "/" or a zero cannot hide in a longer form: the decoders of
// strings, of counted text (text files) and of string fields (presets, banks, the host state).
TEST(CStringUTF8, OverlongFormsReadAsReplacementCharacters) {
    constexpr int R = 0xFFFD;
    struct Case {
        std::string bytes;
        std::vector<int> read;
    } const cases[] = {
        {"\xC0\xAF", {R, R}},               // "/" in two bytes
        {"\xE0\x80\xAF", {R, R, R}},        // "/" in three
        {"\xF0\x80\x80\xAF", {R, R, R, R}}, // "/" in four
        {"\xC1\x81", {R, R}},               // "A"
        {"\xC0\x80", {R, R}},               // a zero, which would cut the text
        {"\xE0\x9F\xBF", {R, R, R}},        // U+07FF in three bytes
        {"\xF0\x8F\xBF\xBF", {R, R, R, R}}, // U+FFFF in four
        // The shortest forms at the same edges are characters.
        {"\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", {0x80, 0x800, 0x10000}},
        {"a\xC0\x80z", {'a', R, R, 'z'}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        auto const* bytes = reinterpret_cast<unsigned char const*>(c.bytes.data());
        const int n = (int)c.bytes.size();

        CString decoded;
        // No row contains a zero byte, so this decoder, which stops at one, sees the same bytes as
        // the counted readers below.
        decoded.assignUTF8(reinterpret_cast<unsigned char const*>(c.bytes.c_str()));
        EXPECT_EQ(codes(decoded), c.read);

        std::vector<int> counted;
        unsigned char const* p = bytes;
        // The true says that nothing follows the given bytes, so a sequence cut at the end reads
        // as U+FFFD. A 0 then means that nothing is left, which ends the loop; p and left advance
        // with each character read.
        for (int left = n, code; (code = readCharUTF8(p, left, true)) != 0;)
            counted.push_back(code);
        EXPECT_EQ(counted, c.read);

        // A string field is a four-byte count, low byte first, and then the bytes. Setting just
        // the first count byte works because the rows are far shorter than 256 bytes.
        std::vector<unsigned char> field = {(unsigned char)n, 0, 0, 0};
        field.insert(field.end(), bytes, bytes + n);
        CMemoryReader reader(field.data(), (int)field.size());
        CString read;
        ASSERT_EQ(reader.readString(read), 0);
        EXPECT_EQ(codes(read), c.read);
    }
}

TEST(CStringUTF8, DecodeGrowsIn32CharacterSteps) {
    CString s;
    // Room is made for 32 characters at once, even for a single one: 32 + 1 for the terminator + 8
    // of slack is 41, which is past the inline storage.
    s.assignUTF8(reinterpret_cast<unsigned char const*>("a"));
    EXPECT_FALSE(s.isInline());
    EXPECT_EQ(s.getCapacity(), 41); // 33 + 8
    std::string longText(70, 'x');
    longText += "\xE2\x82\xAC";
    s.assignUTF8(reinterpret_cast<unsigned char const*>(longText.c_str()));
    ASSERT_EQ(s.getLength(), 71);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(s[69], 'x');
    EXPECT_EQ(s[70], 0x20AC);
}

TEST(CStringUTF8, ReadCharCounted) {
    unsigned char const e2[] = {0xE2};
    unsigned char const* p = e2;
    // One byte of a three-byte character: 0 asks for more, and pointer and count stay put so that
    // the caller can try again once the rest has arrived.
    int left = 1;
    EXPECT_EQ(readCharUTF8(p, left), 0);
    EXPECT_EQ(p, e2);
    EXPECT_EQ(left, 1);

    // Read in order: a stray byte, 'A', a two-byte character, a byte that starts nothing, a
    // three-byte character, a lead broken off by the line feed, the line feed itself, and an
    // unfinished four-byte character.
    unsigned char const text[] = {0x80, 0x41, 0xC3, 0xA9, 0xFF, 0xE2, 0x82, 0xAC, 0xC3, 0x0A, 0xF0, 0x9F};
    p = text;
    left = sizeof text;
    EXPECT_EQ(readCharUTF8(p, left), 0xFFFD);
    EXPECT_EQ(left, 11);
    EXPECT_EQ(readCharUTF8(p, left), 0x41);
    EXPECT_EQ(readCharUTF8(p, left), 0xE9);
    EXPECT_EQ(readCharUTF8(p, left), 0xFFFD);
    EXPECT_EQ(readCharUTF8(p, left), 0x20AC);
    EXPECT_EQ(readCharUTF8(p, left), 0xFFFD);
    EXPECT_EQ(readCharUTF8(p, left), 0x0A);
    EXPECT_EQ(left, 2);
    // A four-byte lead with two bytes left: more may follow, unless the text ends there.
    EXPECT_EQ(readCharUTF8(p, left), 0);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(readCharUTF8(p, left, true), 0xFFFD);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(readCharUTF8(p, left, true), 0);
}

TEST(CStringUTF8, ReadCharZeroTerminatedStopsAtTerminator) {
    // The 0x41 behind the terminator would be read if the cut sequence were skipped by the three
    // bytes its lead announces.
    unsigned char const text[] = {0xE2, 0x82, 0x00, 0x41, 0x00};
    unsigned char const* p = text;
    EXPECT_EQ(readCharUTF8(p), 0xFFFD); // the sequence the terminator cuts
    EXPECT_EQ(p, text + 2);
    EXPECT_EQ(readCharUTF8(p), 0);
    EXPECT_EQ(p, text + 2);
    EXPECT_EQ(readCharUTF8(p), 0); // stays on the terminator
    EXPECT_EQ(p, text + 2);
}

TEST(CStringUTF8, EncodeBoundaries) {
    // The rows sit on both sides of each change of length (0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
    // and 0x10000) and around the surrogates. Codes with no encoding give no bytes.
    struct Case {
        int code;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {0x41, {0x41}},
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0xE9, {0xC3, 0xA9}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xD7FF, {0xED, 0x9F, 0xBF}},
        {0xD800, {}},
        {0xDFFF, {}},
        {0xE000, {0xEE, 0x80, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x110000, {}},
        {-1, {}},
    };
    for (Case const& c : cases) {
        unsigned char out[4];
        const int n = writeCharUTF8(c.code, out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes) << std::hex << c.code;
    }
}

TEST(CStringUTF8, ConvertToUTF8) {
    CString e("a");
    e += 233;
    EXPECT_EQ(bytesOf(e.convertToUTF8()), (std::vector<unsigned char>{'a', 0xC3, 0xA9, 0}));

    CString w(L"x");
    // A surrogate and a code past U+10FFFF are dropped without a replacement, so just x and y
    // remain.
    w += 0xD800;
    w += 0x110000;
    w += 'y';
    EXPECT_EQ(bytesOf(w.convertToUTF8()), (std::vector<unsigned char>{'x', 'y', 0}));

    EXPECT_EQ(bytesOf(CString().convertToUTF8()), (std::vector<unsigned char>{0}));
    EXPECT_EQ(bytesOf(CString("a\\b").convertToUTF8Path()), (std::vector<unsigned char>{'a', '/', 'b', 0}));
    EXPECT_EQ(bytesOf(CString("a\\b").convertToUTF8()), (std::vector<unsigned char>{'a', '\\', 'b', 0}));

    // Buffer capacity is exactly the byte count plus the zero, also after growth.
    CString big;
    for (int i = 0; i < 60; ++i)
        big += 0x20AC;
    CString::ByteBuffer b = big.convertToUTF8();
    EXPECT_EQ(b.getCapacity(), 181);
    EXPECT_EQ(b[180], 0);
}

TEST(CStringUTF8, RoundTrip) {
    const CString s = fromCodes({'A', 0xE9, 0x7FF, 0x800, 0x20AC, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF, 'z'});
    CString::ByteBuffer b = s.convertToUTF8();
    CString back;
    back.assignUTF8(b.getPtr());
    EXPECT_EQ(back, s);
    EXPECT_EQ(codes(back), codes(s));
}

// --- Searching and editing -------------------------------------------------------

TEST(CStringSearch, Find) {
    // An empty needle is not found, unlike in std::string. A start at or past the end finds
    // nothing either.
    const CString s("abcabc");
    EXPECT_EQ(s.find("bc"), 1);
    EXPECT_EQ(s.find("bc", 2), 4);
    EXPECT_EQ(s.find(""), -1);
    EXPECT_EQ(s.find("a", 6), -1);
    EXPECT_EQ(s.find("a", 7), -1);
    EXPECT_EQ(s.find("cab", 0), 2);
    EXPECT_EQ(s.find("x"), -1);
    EXPECT_EQ(s.find(CString("ca")), 2);
    EXPECT_EQ(s.find(wide(L"ca")), 2);
    EXPECT_EQ(s.find(wide(L"\u20AC")), -1);

    CString w(L"a\u20ACbcbc");
    EXPECT_EQ(w.find("bc"), 2);
    EXPECT_EQ(w.find("bc", 3), 4);
    EXPECT_EQ(w.find("bcx"), -1);
    EXPECT_EQ(w.find(wide(L"\u20ACb")), 1);
    EXPECT_EQ(w.find(CString("cbc")), 3);
    EXPECT_EQ(w.findInner(L"bc", 2, 5), -1);
}

TEST(CStringSearch, RFind) {
    // The second argument is the last place where a match may begin: "bc" at 1 is found from 1 but
    // not from 0. -1 stands for the end.
    const CString s("abcabc");
    EXPECT_EQ(s.rfind(CString("bc"), 1), 1);
    EXPECT_EQ(s.rfind(CString("bc"), -1), 4);
    EXPECT_EQ(s.rfind(CString("bc"), 0), -1);
    EXPECT_EQ(s.rfind(CString("bc"), 5), 4); // from + n beyond the end: from the last place
    EXPECT_EQ(s.rfind(CString("")), -1);
    EXPECT_EQ(s.rfind(CString("abcabcd")), -1);
    EXPECT_EQ(s.rfind(wide(L"ca")), 2);
    CString w(L"\u20ACx\u20ACx");
    EXPECT_EQ(w.rfind(wide(L"\u20ACx")), 2);
    EXPECT_EQ(w.rfind(CString("x"), 2), 1);
}

TEST(CStringSearch, FindChar) {
    const CString s("a/b/c");
    EXPECT_EQ(s.findChar('/'), 1);
    EXPECT_EQ(s.findChar('/', 2), 3);
    EXPECT_EQ(s.findChar('/', 4), -1);
    EXPECT_EQ(s.findChar('/', 5), -1);
    EXPECT_EQ(s.rfindChar('/'), 3);
    EXPECT_EQ(s.rfindChar('/', 2), 1);
    EXPECT_EQ(s.rfindChar('/', 99), 3);
    EXPECT_EQ(s.rfindChar('a', 0), 0);
    EXPECT_EQ(CString().rfindChar('/'), -1);
    EXPECT_EQ(CString().findChar('/'), -1);

    CString z;
    z.assign("ab\0/", 4);
    EXPECT_EQ(z.findChar('/'), -1); // the zero inside ends the forward search
    EXPECT_EQ(z.rfindChar('/'), 3);

    CString w(L"\u20AC\u00E9/");
    EXPECT_EQ(w.findChar('/'), 2);
    EXPECT_EQ(w.findChar((char)0xE9), 1);
    EXPECT_EQ(w.rfindChar((char)0xAC), -1); // 0x20AC is not the byte 0xAC
}

TEST(CStringEdit, Substr) {
    // A count of -1, also the default, runs to the end; a count larger than the remaining text is
    // cut. A start at or past the end gives an empty string.
    const CString s("abcdef");
    EXPECT_EQ(s.substr(2, -1), "cdef");
    EXPECT_EQ(s.substr(2), "cdef");
    EXPECT_EQ(s.substr(4, 10), "ef");
    EXPECT_EQ(s.substr(0, 3), "abc");
    EXPECT_TRUE(s.substr(6, 1).isEmpty());
    EXPECT_TRUE(s.substr(7, 1).isEmpty());
    EXPECT_TRUE(s.substr(2, 0).isEmpty());

    CString w(L"abcdef");
    CString ws = w.substr(1, 2);
    EXPECT_TRUE(ws.isWide());
    EXPECT_EQ(ws, "bc");
    // An empty piece is a plain 8-bit empty string, even when its source is wide.
    EXPECT_FALSE(w.substr(3, 0).isWide());
    CString longText(std::string(40, 'm').c_str());
    EXPECT_EQ(longText.substr(0, 30).getCapacity(), 39);
}

TEST(CStringEdit, ReplaceRange) {
    struct Case {
        char const* text;
        // Both are cut to the text: position 10 in "abcd" becomes 4, so the new text is appended,
        // and a count of 10 from 2 removes the last two characters. A count of 0 inserts.
        int pos, count;
        char const* with;
        char const* expect;
    } cases[] = {
        {"abcd", 1, 2, "X", "aXd"},   {"abcd", 10, 0, "X", "abcdX"}, {"abcd", 2, 10, "XY", "abXY"},
        {"abcd", 0, 0, "X", "Xabcd"}, {"abcd", 4, 0, "X", "abcdX"},  {"abcd", 0, 4, "", ""},
    };
    for (Case const& c : cases) {
        CString s(c.text);
        s.replace(c.pos, c.count, c.with);
        EXPECT_EQ(s, c.expect) << c.text << " " << c.pos << " " << c.count;
    }
    CString s("abcd");
    s.replace(1, 1, wide(L"\u20AC"));
    EXPECT_EQ(codes(s), (std::vector<int>{'a', 0x20AC, 'c', 'd'}));
    CString t("abcd");
    t.replace(1, 2, CString("BC-"));
    EXPECT_EQ(t, "aBC-d");
}

TEST(CStringEdit, ReplaceAll) {
    struct Case {
        char const* text;
        // The search goes on behind the inserted text. That is why "aaaa" ends as "aa" rather than
        // "a", and why replacing "ab" by "abab" comes to an end at all. An empty search text
        // changes nothing.
        char const* from;
        char const* to;
        char const* expect;
    } cases[] = {
        {"aaaa", "aa", "a", "aa"},          {"a.b.c", ".", "::", "a::b::c"}, {"abc", "", "x", "abc"},
        {"abab", "ab", "abab", "abababab"}, {"xyz", "q", "r", "xyz"},        {"abc", "abc", "", ""},
    };
    for (Case const& c : cases) {
        CString s(c.text);
        s.replace(c.from, c.to);
        EXPECT_EQ(s, c.expect) << c.text;
    }
}

TEST(CStringEdit, Trim) {
    EXPECT_EQ(CString("\t a b\r\n").trim(), "a b");
    CString spaces("    ");
    CString t = spaces.trim();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_FALSE(t.isWide());
    EXPECT_EQ(CString("\fx\v").trim(), "\fx\v"); // form feed and vertical tab are not white space
    EXPECT_TRUE(CString().trim().isEmpty());
    EXPECT_EQ(CString(L" \u20AC ").trim().getLength(), 1);
}

TEST(CStringEdit, ToLower) {
    EXPECT_EQ(CString("MiXeD 123").tolower(), "mixed 123");
    CString e("\xC9"); // 8-bit 201 stays as it is
    EXPECT_EQ(e.tolower()[0], 0xC9);
    CString w(L"AB\u20AC");
    CString lw = w.tolower();
    EXPECT_TRUE(lw.isWide());
    EXPECT_EQ(codes(lw), (std::vector<int>{'a', 'b', 0x20AC}));
}

TEST(CStringEdit, Concatenation) {
    EXPECT_EQ(CString("ab") + "cd", "abcd");
    CString r = CString("ab") + wide(L"\u20AC");
    EXPECT_TRUE(r.isWide());
    EXPECT_EQ(r.getLength(), 3);
}

// --- Splitting, joining, placeholders, patterns -------------------------------------

std::vector<std::string> piecesOf(CStringList const& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.count; ++i)
        v.push_back(list[i].convertToASCII().getCStr());
    return v;
}

TEST(CStringSplit, Cases) {
    using V = std::vector<std::string>;
    // Without skipping, n separators make n + 1 pieces, so "," gives two empty ones; yet empty
    // text gives none. Blanks around a piece stay.
    struct Case {
        char const* text;
        bool skipEmpty;
        V expect;
    } cases[] = {
        {"a,,b", false, V{"a", "", "b"}},
        {"a,,b", true, V{"a", "b"}},
        {"a,", false, V{"a", ""}},
        {"a,", true, V{"a"}},
        {"", false, V{}},
        {"", true, V{}},
        {",a", false, V{"", "a"}},
        {",a", true, V{"a"}},
        {",", false, V{"", ""}},
        {"abc", false, V{"abc"}},
        {" a , b ", false, V{" a ", " b "}},
    };
    for (Case const& c : cases) {
        CStringList out;
        CString(c.text).split(out, ',', c.skipEmpty, true);
        EXPECT_EQ(piecesOf(out), c.expect) << c.text << " skip=" << c.skipEmpty;
    }
}

TEST(CStringSplit, AppendsOrClearsAndKeepsWidth) {
    CStringList out;
    CString("x").split(out, ',', false, true);
    CString("a;b").split(out, ';', false, false);
    EXPECT_EQ(piecesOf(out), (std::vector<std::string>{"x", "a", "b"}));
    CString("c").split(out, ';', false, true);
    EXPECT_EQ(piecesOf(out), (std::vector<std::string>{"c"}));

    CString w(L"a\u20ACb\u20AC");
    // The text ends with the separator, so the last piece is empty and therefore 8-bit, while the
    // others keep the wide form.
    w.split(out, 0x20AC, false, true);
    ASSERT_EQ(out.count, 3);
    EXPECT_TRUE(out[0].isWide());
    EXPECT_EQ(out[0], "a");
    EXPECT_EQ(out[1], "b");
    EXPECT_FALSE(out[2].isWide());

    CString e("1\xE9"
              "2");
    e.split(out, 0xE9, false, true); // 8-bit characters compare as unsigned codes
    EXPECT_EQ(piecesOf(out), (std::vector<std::string>{"1", "2"}));
}

TEST(CStringJoin, Cases) {
    CStringList items;
    CString s("old");
    s.join(items, ',');
    EXPECT_TRUE(s.isEmpty());
    items.add(CString("a"));
    items.add(CString("b"));
    items.add(CString("c"));
    s.join(items, ',');
    EXPECT_EQ(s, "a,b,c");
    s.join(items, 0x20AC);
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(codes(s), (std::vector<int>{'a', 0x20AC, 'b', 0x20AC, 'c'}));

    CStringList pieces;
    CString("p/q//r").split(pieces, '/', false, true);
    CString back;
    back.join(pieces, '/');
    EXPECT_EQ(back, "p/q//r");
}

TEST(CStringSubstArgs, Cases) {
    CString x("X"), y(L"\u20AC");
    CStringArgs one;
    one.add(&x);
    struct Case {
        // Placeholders count from 1, and one without an argument vanishes, as do "%a" and a lone
        // percent sign at the end. In "%%1" the doubled sign is used up first, so the 1 stays
        // plain text.
        char const* text;
        char const* expect;
    } cases[] = {
        {"a%1b", "aXb"}, {"%2", ""},     {"%%", "%"},       {"%a", ""},    {"end%", "end"},
        {"%0", ""},      {"%1%1", "XX"}, {"100%%", "100%"}, {"%%1", "%1"}, {"no args", "no args"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(CString(c.text).substArgs(one), c.expect) << c.text;

    CStringArgs two;
    two.add(&x);
    two.add(&y);
    // The number picks the argument, not its place in the text, and a wide argument widens the
    // result.
    CString r = CString("%2=%1").substArgs(two);
    EXPECT_TRUE(r.isWide());
    EXPECT_EQ(codes(r), (std::vector<int>{0x20AC, '=', 'X'}));
    CStringArgs none;
    EXPECT_EQ(CString("%1!").substArgs(none), "!");
    EXPECT_EQ(CString(L"\u20AC%1").substArgs(one).getLength(), 2);
}

TEST(CStringPattern, Cases) {
    struct Case {
        // A star takes any run, also an empty one, a question mark exactly one character, and the
        // pattern must cover the whole text. For "*ab" on "aab" a star that takes nothing fails at
        // the second 'a'; it has to take one character for the rest to fit.
        char const* pattern;
        char const* text;
        bool match;
    } cases[] = {
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "a", false},
        {"*%", "50%", true},
        {"*%", "50", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*", "bbb", false},
        {"*a", "", false},
        {"*a*", "bab", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"**x", "abx", true},
        {"?*", "", false},
        {"?*", "q", true},
        {"*.txt", "notes.txt", true},
        {"*.txt", "notes.txt.bak", false},
        {"*?", "ab", true},
        {"A*", "abc", false},
        {"*ab", "aab", true},
        {"a", "ab", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(CString(c.text).doPatternMatch(CString(c.pattern)), c.match)
            << c.pattern << " / " << c.text;
    EXPECT_TRUE(wide(L"x\u20ACy").doPatternMatch(CString("x?y")));
    EXPECT_TRUE(CString("abc").doPatternMatch(wide(L"a*")));
    // The whole code counts: 0x20AC does not match the 8-bit 0xAC, its low byte.
    EXPECT_FALSE(wide(L"\u20AC").doPatternMatch(CString("\xAC")));
}

// The plain backtracking definition of the match, as a reference.
bool referenceMatch(std::string const& text, std::string const& pattern, size_t t, size_t p) {
    if (p >= pattern.size()) return t >= text.size();
    if (pattern[p] != '*') {
        if (t >= text.size() || (pattern[p] != '?' && pattern[p] != text[t])) return false;
        return referenceMatch(text, pattern, t + 1, p + 1);
    }
    // The star tries each length from nothing up to the whole rest, hence the <=. The cost grows
    // very fast with the number of stars, so this is fit for short words alone.
    for (size_t u = t; u <= text.size(); ++u)
        if (referenceMatch(text, pattern, u, p + 1)) return true;
    return false;
}

std::vector<std::string> allWords(std::string const& alphabet, size_t maxLength) {
    std::vector<std::string> words{""};
    // From begin to end lie the words of the last length; each is extended by each letter, which
    // gives the next length. The alphabet needs at least one letter, or the loop would not end
    // unless maxLength is 0.
    for (size_t begin = 0; words.back().size() < maxLength;) {
        const size_t end = words.size();
        for (size_t i = begin; i < end; ++i)
            for (char c : alphabet)
                words.push_back(words[i] + c);
        begin = end;
    }
    return words;
}

TEST(CStringPattern, AgreesWithBacktrackingOnEveryShortPatternAndText) {
    // 1365 patterns (1 + 4 + 16 + 64 + 256 + 1024) meet 63 texts, few enough for the slow
    // reference.
    const std::vector<std::string> patterns = allWords("ab?*", 5);
    const std::vector<std::string> texts = allWords("ab", 5);
    int mismatches = 0;
    for (std::string const& p : patterns) {
        const CString pattern(p.c_str());
        for (std::string const& t : texts) {
            const CString text(t.c_str());
            // Starting at 1 leaves out the first character of both text and pattern, which checks
            // that the start positions are honored.
            for (int from = 0; from <= 1; ++from) {
                if (size_t(from) > t.size() || size_t(from) > p.size()) continue;
                const bool expected = referenceMatch(t, p, size_t(from), size_t(from));
                // Every mismatch is counted but ten at most are reported, so a broken matcher does
                // not flood the log.
                if (text.doPatternMatch(pattern, from, from) != expected && ++mismatches <= 10)
                    ADD_FAILURE() << p << " / " << t << " from " << from;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(CStringPattern, HostilePatternsEndQuicklyWithoutDeepRecursion) {
    // Backtracking tries every way to place the stars: C(60, 20) attempts here.
    std::string stars;
    for (int i = 0; i < 20; ++i)
        stars += "*a";
    EXPECT_FALSE(CString(std::string(60, 'a').c_str()).doPatternMatch(CString((stars + "b").c_str())));
    EXPECT_TRUE(CString((std::string(60, 'a') + "b").c_str()).doPatternMatch(CString((stars + "b").c_str())));

    // One level per star would overflow the stack.
    std::string deep;
    for (int i = 0; i < 150000; ++i)
        deep += "*a";
    const CString longText(std::string(150000, 'a').c_str());
    // With as many letters as stars, each star takes nothing and the pattern just fits; one more
    // 'a' in the pattern asks for 150001 letters.
    EXPECT_TRUE(longText.doPatternMatch(CString(deep.c_str())));
    EXPECT_FALSE(longText.doPatternMatch(CString((deep + "a").c_str())));
}

} // namespace
} // namespace zek::string_test
