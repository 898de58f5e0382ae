#pragma once
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "CArray.h"
#include "CBuffer.h"
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

static_assert(sizeof(wchar_t) == 4, "wide characters are 32-bit codes");

// The framework's string. Each string holds its characters either as 8-bit codes
// (one byte each, codes 0-255, Latin-1) or as wide codes (one 32-bit wchar_t each),
// chosen per string at run time; the wide width is sticky until 8-bit content is
// assigned. Characters are always followed by a terminator of the string's width.
// Short contents (storage up to N bytes, terminator included) live inside the
// object; longer ones in a block of the allocator Alloc, which the string owns and
// never shrinks. Copies always copy the characters. No locking: one thread at a
// time. Indexes and counts are int characters; searches return -1 for "not found".
template <class Alloc, int N, class Derived> class CStringBase : public CCheckedObject {
public:
    static constexpr int InlineBytes = N;

    // The shared empty 8-bit string; constant-initialised, never changed.
    static Derived const EmptyString;

    // 10^0 .. 10^20, indexed by a number of decimals.
    static constexpr double PowersOfTen[21] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                               1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                               1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};

    constexpr CStringBase() noexcept : chars_(inline_), capacity_(0), length_(0), inline_{}, wide_(0) {}
    CStringBase(char const* s);
    // Always wide, even when every code is below 256.
    CStringBase(wchar_t const* s);
    CStringBase(CStringBase const& other);
    ~CStringBase() {
        if (!isInline()) Alloc::release(chars_);
    }

    // --- Raw initialisation of a fresh (default-constructed) string ---
    // Sets length n and 8-bit width and returns the character buffer; the caller
    // writes the n characters (the terminator is already written).
    unsigned char* setLengthInitASCII(int n);
    wchar_t* setLengthInitWideChar(int n);

    // --- Length and access ---
    int getLength() const { return length_; }
    bool isWide() const { return wide_ != 0; }
    bool isEmpty() const { return length_ == 0; }
    // Storage details, for callers that size or inspect blocks.
    bool isInline() const { return chars_ == inline_; }
    int getCapacity() const { return capacity_; }
    unsigned char* getCharPtr() { return chars_; }
    unsigned char const* getCharPtr() const { return chars_; }
    wchar_t* getWideCharPtr() { return reinterpret_cast<wchar_t*>(chars_); }
    wchar_t const* getWideCharPtr() const { return reinterpret_cast<wchar_t const*>(chars_); }
    // The bytes of an 8-bit string as a C string.
    char const* getCStr() const { return reinterpret_cast<char const*>(chars_); }
    // Code at i (8-bit characters as 0-255); unchecked.
    int operator[](int i) const { return wide_ ? getWideCharPtr()[i] : chars_[i]; }

    // Makes the length n (terminator at n), growing with slack of 8 characters;
    // never shrinks the storage or changes the width. Characters beyond the old
    // length are left for the caller; with keep false a grown string's contents
    // are undefined.
    void setLength(int n, bool keep);
    void clear() { setLength(0, false); }
    // Room for extra more characters of the present width; when the storage must grow, it grows
    // to twice the length at least. Builders of long texts call it before appending, so that
    // the text is not copied again at every few characters (setLength adds only a little slack).
    void makeRoom(int extra);
    // Cuts the length at the first zero character, if one lies inside.
    void findZeroAndShrink();

    // --- Assignment and width ---
    // 8-bit string of exactly the n bytes at s (zero bytes included).
    Derived& assign(char const* s, int n);
    Derived& operator=(char const* s) { return assign(s, (int)std::strlen(s)); }
    // Takes over the source's width and contents.
    Derived& operator=(CStringBase const& other);
    // Replaces the contents with decoded zero-terminated UTF-8.
    Derived& assignUTF8(unsigned char const* s);
    // Converts an 8-bit string to wide in place; the caller ensures it is 8-bit.
    void forceWideCharNoCheck();
    // 8-bit copy keeping the low byte of every code.
    Derived convertToASCII() const;

    // --- Appending ---
    Derived& append(CStringBase const& other);
    Derived& append(char const* s);
    Derived& operator+=(CStringBase const& other) { return append(other); }
    Derived& operator+=(char const* s) { return append(s); }
    // One 8-bit character; into a wide string it is stored as c & 255.
    Derived& operator+=(char c);
    // One character by code; a code of 256 or more makes the string wide.
    Derived& operator+=(int code);

    // --- Comparison: ordinal by code, case-sensitive, across widths ---
    int compare(CStringBase const& other) const;
    // s is 8-bit text.
    int compare(char const* s) const;
    bool operator==(CStringBase const& other) const { return compare(other) == 0; }
    bool operator!=(CStringBase const& other) const { return compare(other) != 0; }
    bool operator==(char const* s) const { return compare(s) == 0; }
    bool operator!=(char const* s) const { return compare(s) != 0; }
    // Whether the string starts with the zero-terminated text; "" always matches.
    bool isBeginningEqual(char const* s) const;
    bool isBeginningEqual(wchar_t const* s) const;
    // Mixed-width comparison of two zero-terminated texts: -1, 0 or 1.
    template <class A, class B> static int istrcmp(A const* a, B const* b);

    // --- Searching ---
    int find(char const* s, int from = 0) const;
    int find(CStringBase const& s, int from = 0) const;
    int findInner(char const* s, int n, int from) const;
    int findInner(wchar_t const* s, int n, int from) const;
    // Last occurrence at or before from (-1: anywhere).
    int rfind(CStringBase const& s, int from = -1) const;
    template <class T> int rfindInner(T const* s, int n, int from) const;
    int findChar(char c, int from = 0) const;
    int rfindChar(char c, int from = -1) const;

    // --- Extracting and editing ---
    // count -1: to the end. Keeps the width; an empty result is 8-bit.
    Derived substr(int start, int count = -1) const;
    // Replaces count characters at pos with text (a string or a C string); pos at
    // or past the end appends.
    template <class T> void replace(int pos, int count, T const& text) {
        Derived tail = substr(pos + count, -1);
        if (length_ > pos) setLength(pos, true);
        append(text);
        append(tail);
    }
    // Replaces every occurrence of from; replaced text is not searched again.
    void replace(char const* from, char const* to);
    // Copy without leading and trailing space, tab, line feed and carriage return.
    Derived trim() const;
    // Copy of the same width with ASCII letters lowered by the C library.
    Derived tolower() const;
    Derived operator+(CStringBase const& other) const;
    Derived operator+(char const* s) const;

    // Wildcard match of this text from textPos against pattern from patternPos:
    // '*' any run, '?' one character, no escape. Defaults match whole strings.
    // Time at most text length times pattern length; no recursion.
    bool doPatternMatch(CStringBase const& pattern, int textPos = 0, int patternPos = 0) const;

    // --- Numbers (the framework's own formatters; locale-independent) ---
    // Zero-padded to minWidth characters (sign included); radix 2 to 36.
    template <class T> static Derived itos(T value, int minWidth = 0, int radix = 10);
    // value / 10^decimals with exactly decimals (1 to 20) digits after a '.'.
    static Derived convertIntToStringDec(long long value, int decimals);
    // Rounded half away from zero to decimals (0 to 20) digits.
    static Derived ftos(double value, int decimals);

    // Whole-string parses; defaultValue (and *ok false) when the text spells none.
    int getInt(int defaultValue = 0, bool* ok = nullptr) const;
    double getDouble(double defaultValue = 0.0, bool* ok = nullptr) const;
    // Integer: optional '-', then hex after 0x, '#' or '$', else decimal. 0 on failure.
    template <class T> static int stoiInner(T const* text, bool* ok);
    // Decimal with ',' or '.' and an optional exponent; returns the value read so
    // far even on failure. A result that is not finite is a failure.
    template <class T> static double stofInner(T const* text, bool* ok);

protected:
    static constexpr int SlackNarrow = 8;
    static constexpr int SlackWide = 32;

    // Storage for n characters of the given width, terminator included.
    static int neededBytes(int n, bool wide) { return wide ? 4 * n + 4 : n + 1; }
    // Chooses the inline buffer or a fresh block for n characters of the given
    // width on a string without a block; sets length and width, no terminator.
    void initFresh(int n, bool wide);
    void writeTerminator() {
        if (wide_)
            getWideCharPtr()[length_] = 0;
        else
            chars_[length_] = 0;
    }

    unsigned char* chars_;               // inline_ or a block of Alloc
    int capacity_;                       // block size in bytes; only while in a block
    int length_;                         // characters, terminator excluded
    alignas(4) unsigned char inline_[N]; // inline storage; 4-aligned for wide characters
    unsigned char wide_;                 // 0: 8-bit characters, 1: wchar_t
};

class CString;

using CStringList = CStructArray<CString, 32>;
using CStringArgs = CArray<CString const*, 32>;

// The framework string type (see CStringBase), with the conversions and helpers
// that need the containers.
class CString : public CStringBase<CZekMemAllocator, 27, CString> {
public:
    using Base = CStringBase<CZekMemAllocator, 27, CString>;
    using ByteBuffer = CBuffer<unsigned char, 48, CZekMemAllocator>;

    constexpr CString() noexcept = default;
    CString(char const* s) : Base(s) {}
    CString(wchar_t const* s) : Base(s) {}
    CString(CString const& other) : Base(other) {}
    CString(Base const& other) : Base(other) {}

    CString& operator=(CString const& other) { return Base::operator=(other); }
    CString& operator=(Base const& other) { return Base::operator=(other); }
    CString& operator=(char const* s) { return Base::operator=(s); }

    // UTF-8 bytes followed by one zero byte; the buffer's capacity is the byte
    // count including that zero. Surrogates and codes above 0x10FFFF are dropped.
    ByteBuffer convertToUTF8() const;
    // The same with every backslash written as a forward slash.
    ByteBuffer convertToUTF8Path() const;

    // Appends the pieces between separator codes to out (emptied first when
    // clearFirst); empty pieces are dropped when skipEmpty.
    void split(CStringList& out, int separator, bool skipEmpty, bool clearFirst) const;
    // Makes this string the items joined by the separator code.
    void join(CStringList const& items, int separator);
    // Copy with %1..%9 replaced by args, %% by '%'; other '%' sequences vanish.
    CString substArgs(CStringArgs const& args) const;

private:
    ByteBuffer encodeUTF8(bool path) const;
};

// The UTF-8 decoders. A byte that can neither start nor continue a character, a
// sequence broken off by a byte that does not continue it, a surrogate and a code
// past 0x10FFFF each give U+FFFD (none of them could be written back); the byte
// that broke a sequence off is read afresh.
//
// One character from a counted range, advancing p and decreasing left; 0 at the
// end. When the range ends inside a sequence: 0 with nothing consumed, as more
// bytes may follow; with textEnds, U+FFFD for the cut sequence.
int readCharUTF8(unsigned char const*& p, int& left, bool textEnds = false);
// One character from zero-terminated text; 0 at the terminator, leaving p on it
// (a sequence it cuts short gives U+FFFD first).
int readCharUTF8(unsigned char const*& p);
// Writes the UTF-8 form of code to out (room for 4 bytes) and returns its byte
// count; 0 for surrogates and codes above 0x10FFFF.
int writeCharUTF8(int code, unsigned char* out);

// Whether a printf format holds exactly one conversion and that one takes a double:
// flags, width and precision as digits; no '*' and no length modifier; "%%" is
// text. Formats from resources are checked with it before they meet snprintf.
bool isSingleDoubleFormat(char const* format);

} // namespace zek
