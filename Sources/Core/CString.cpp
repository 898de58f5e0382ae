// Storage, width, assignment, appending, comparison and UTF-8 of CString.
#include "CString.h"
#include "CStringChars.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

namespace zek {

namespace {

using detail::codeOf;

// Ordinal comparison of two counted texts: -1, 0 or 1.
template <class A, class B> int compareCounted(A const* a, int na, B const* b, int nb) {
    // When one text is a prefix of the other, the shorter sorts first: "ab" against "abc" gives
    // -1.
    const int n = na < nb ? na : nb;
    for (int i = 0; i < n; ++i) {
        const int ca = codeOf(a[i]), cb = codeOf(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// Counted text against zero-terminated 8-bit text.
template <class A> int compareWithCStr(A const* a, int na, unsigned char const* b) {
    // Finds the end of b while walking, so no strlen is needed. A zero character counted in a
    // still sorts after the end of b: "a" plus a zero byte against "a" gives 1.
    for (int i = 0;; ++i) {
        if (i == na) return b[i] == 0 ? 0 : -1;
        if (b[i] == 0) return 1;
        const int ca = codeOf(a[i]), cb = b[i];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

template <class A, class B> bool beginsWith(A const* a, int na, B const* prefix) {
    for (int i = 0; prefix[i] != 0; ++i)
        if (i >= na || codeOf(a[i]) != codeOf(prefix[i])) return false;
    return true;
}

} // namespace

// Constant initialisation: usable by other static objects before dynamic
// initialisation runs.
template <class Alloc, int N, class Derived>
constinit Derived const CStringBase<Alloc, N, Derived>::EmptyString{};

// Overwrites chars_ without releasing it, so a caller must have freed any block first. With N =
// 27, 26 narrow characters stay inline and 27 need 28 bytes, giving a block of 36. Wide text stays
// inline up to 5 characters; 6 need 28 bytes, giving a block of 60.
template <class Alloc, int N, class Derived>
void CStringBase<Alloc, N, Derived>::initFresh(int n, bool wide) {
    const int needed = neededBytes(n, wide);
    if (needed > N) {
        const int size = needed + (wide ? SlackWide : SlackNarrow);
        chars_ = static_cast<unsigned char*>(Alloc::allocate((unsigned long)size));
        capacity_ = size;
    } else {
        chars_ = inline_;
    }
    length_ = n;
    wide_ = wide ? 1 : 0;
}

template <class Alloc, int N, class Derived>
CStringBase<Alloc, N, Derived>::CStringBase(char const* s) : CStringBase() {
    const int n = (int)std::strlen(s);
    initFresh(n, false);
    std::memcpy(chars_, s, (size_t)n + 1);
}

template <class Alloc, int N, class Derived>
CStringBase<Alloc, N, Derived>::CStringBase(wchar_t const* s) : CStringBase() {
    const int n = (int)std::wcslen(s);
    initFresh(n, true);
    std::memcpy(chars_, s, 4 * ((size_t)n + 1));
}

template <class Alloc, int N, class Derived>
CStringBase<Alloc, N, Derived>::CStringBase(CStringBase const& other) : CStringBase() {
    initFresh(other.length_, other.wide_ != 0);
    // Copies the characters and terminator only; the source's slack is not carried over.
    std::memcpy(chars_, other.chars_, (size_t)neededBytes(length_, wide_ != 0));
}

template <class Alloc, int N, class Derived>
unsigned char* CStringBase<Alloc, N, Derived>::setLengthInitASCII(int n) {
    // Released first, since initFresh drops the pointer; the old contents are lost.
    if (!isInline()) Alloc::release(chars_);
    initFresh(n, false);
    writeTerminator();
    return chars_;
}

template <class Alloc, int N, class Derived>
wchar_t* CStringBase<Alloc, N, Derived>::setLengthInitWideChar(int n) {
    if (!isInline()) Alloc::release(chars_);
    initFresh(n, true);
    writeTerminator();
    return getWideCharPtr();
}

template <class Alloc, int N, class Derived>
void CStringBase<Alloc, N, Derived>::setLength(int n, bool keep) {
    const bool wide = wide_ != 0;
    const int needed = neededBytes(n, wide);
    // The slack counts only when a block must be made. Growing an inline 8-bit string to 30
    // characters needs 31 bytes and allocates 39, so it can reach 38 characters before the next
    // growth.
    const int size = needed + (wide ? SlackWide : SlackNarrow);
    if (isInline()) {
        if (needed > N) {
            auto* block = static_cast<unsigned char*>(Alloc::allocate((unsigned long)size));
            // length_ is still the old length here, so just the existing characters and their
            // terminator are copied.
            if (keep) std::memcpy(block, inline_, (size_t)neededBytes(length_, wide));
            chars_ = block;
            capacity_ = size;
        }
    } else if (needed > capacity_) {
        if (keep) {
            chars_ = static_cast<unsigned char*>(Alloc::reallocate(chars_, (unsigned long)size));
        } else {
            // With nothing to keep, releasing first avoids the copy that a reallocation may make.
            Alloc::release(chars_);
            chars_ = static_cast<unsigned char*>(Alloc::allocate((unsigned long)size));
        }
        capacity_ = size;
    }
    length_ = n;
    writeTerminator();
}

template <class Alloc, int N, class Derived> void CStringBase<Alloc, N, Derived>::makeRoom(int extra) {
    // Room in characters, less one for the terminator: inline that is 26 narrow or 27 / 4 - 1 = 5
    // wide.
    const int room = (isInline() ? N : capacity_) / (wide_ ? 4 : 1) - 1;
    const int n = length_;
    if (n + extra <= room) return;
    // The first call grows the storage and the second restores the length, which leaves the larger
    // storage in place. At length 100 without room for one more, the string is sized for 200
    // characters.
    setLength(std::max(n + extra, 2 * n), true);
    setLength(n, true);
}

template <class Alloc, int N, class Derived> void CStringBase<Alloc, N, Derived>::findZeroAndShrink() {
    int i = 0;
    if (wide_) {
        wchar_t const* w = getWideCharPtr();
        while (i < length_ && w[i] != 0)
            ++i;
    } else {
        while (i < length_ && chars_[i] != 0)
            ++i;
    }
    // No terminator is written: position i already holds a zero, either the one found or the old
    // terminator.
    length_ = i;
}

template <class Alloc, int N, class Derived>
Derived& CStringBase<Alloc, N, Derived>::assign(char const* s, int n) {
    // The width flag must drop before the size test below, which counts one byte per character.
    // The storage is kept, so a former wide block is reused.
    if (wide_) {
        setLength(0, false);
        chars_[0] = 0;
        wide_ = 0;
    }
    const int needed = n + 1;
    if (isInline() ? needed > N : needed > capacity_) {
        if (!isInline()) Alloc::release(chars_);
        chars_ = static_cast<unsigned char*>(Alloc::allocate((unsigned long)n + SlackNarrow + 1));
        capacity_ = n + SlackNarrow + 1;
    }
    length_ = n;
    // s may lie inside this string's own storage (which was not reallocated then).
    std::memmove(chars_, s, (size_t)n);
    chars_[n] = 0;
    return static_cast<Derived&>(*this);
}

template <class Alloc, int N, class Derived>
Derived& CStringBase<Alloc, N, Derived>::operator=(CStringBase const& other) {
    // Copying a wide string onto itself would hand memcpy overlapping ranges.
    if (&other == this) return static_cast<Derived&>(*this);
    if (other.wide_) {
        if (!wide_) {
            // Emptied first, so widening converts just the terminator and not characters about to
            // be replaced.
            setLength(0, false);
            forceWideCharNoCheck();
        }
        setLength(other.length_, false);
        std::memcpy(chars_, other.chars_, 4 * (size_t)other.length_);
        return static_cast<Derived&>(*this);
    }
    return assign(other.getCStr(), other.length_);
}

// Sizes the storage exactly, without slack, so a caller that goes on to append grows it again
// through setLength. Five inline characters widen in place (24 bytes), while six need 28 and move
// to a block.
template <class Alloc, int N, class Derived> void CStringBase<Alloc, N, Derived>::forceWideCharNoCheck() {
    const int n = length_;
    const int needed = 4 * n + 4;
    if (isInline()) {
        if (needed > N) {
            auto* block = static_cast<wchar_t*>(Alloc::allocate((unsigned long)needed));
            // Runs to n inclusive, so the terminator is widened too.
            for (int i = 0; i <= n; ++i)
                block[i] = inline_[i];
            chars_ = reinterpret_cast<unsigned char*>(block);
            capacity_ = needed;
            wide_ = 1;
            return;
        }
    } else if (capacity_ < needed) {
        chars_ = static_cast<unsigned char*>(Alloc::reallocate(chars_, (unsigned long)needed));
        capacity_ = needed;
    }
    // Last to first, so no code overwrites a byte not yet read.
    wchar_t* w = getWideCharPtr();
    for (int i = n; i >= 0; --i)
        w[i] = chars_[i];
    wide_ = 1;
}

// Narrows a copy in place, so the result keeps the storage size of the wide text. Code 0x141
// becomes 0x41, and 0x100 becomes a zero byte inside the text, with the length unchanged.
template <class Alloc, int N, class Derived> Derived CStringBase<Alloc, N, Derived>::convertToASCII() const {
    Derived result(static_cast<Derived const&>(*this));
    CStringBase& r = result;
    if (r.wide_) {
        // First to last: each byte lands at or before the code it comes from.
        wchar_t const* w = r.getWideCharPtr();
        for (int i = 0; i <= r.length_; ++i)
            r.chars_[i] = (unsigned char)w[i];
        r.wide_ = 0;
    }
    return result;
}

template <class Alloc, int N, class Derived>
Derived& CStringBase<Alloc, N, Derived>::append(CStringBase const& other) {
    // Both lengths are taken before growing, because when other is this string setLength changes
    // its length as well.
    const int n = length_;
    const int on = other.length_;
    if (!wide_ && !other.wide_) {
        setLength(n + on, true);
        // Read other's pointer after growing: other may be this string.
        std::memcpy(chars_ + n, other.chars_, (size_t)on);
    } else if (wide_) {
        setLength(n + on, true);
        wchar_t* w = getWideCharPtr() + n;
        if (other.wide_)
            std::memcpy(w, other.chars_, 4 * (size_t)on);
        else
            for (int i = 0; i < on; ++i)
                w[i] = other.chars_[i];
    } else {
        // Widened before growing, so that setLength counts four bytes per character. The two
        // widths differ, so other cannot be this string here.
        forceWideCharNoCheck();
        setLength(n + on, true);
        std::memcpy(getWideCharPtr() + n, other.chars_, 4 * (size_t)on);
    }
    return static_cast<Derived&>(*this);
}

template <class Alloc, int N, class Derived> Derived& CStringBase<Alloc, N, Derived>::append(char const* s) {
    const int n = length_;
    // Measured before growing, since setLength moves the terminator. For "abc" and an s pointing
    // at its "b", the offset is 1 and sn is 2, which gives "abcbc".
    const int sn = (int)std::strlen(s);
    if (!wide_) {
        // s may point into this string's storage, which growing can move.
        const auto base = reinterpret_cast<std::uintptr_t>(chars_);
        const auto at = reinterpret_cast<std::uintptr_t>(s);
        const bool inside = at >= base && at <= base + (std::uintptr_t)n;
        setLength(n + sn, true);
        if (inside) s = reinterpret_cast<char const*>(chars_) + (at - base);
        std::memmove(chars_ + n, s, (size_t)sn);
    } else {
        setLength(n + sn, true);
        wchar_t* w = getWideCharPtr() + n;
        // The cast keeps bytes above 127 as codes 128 to 255 where char is signed.
        for (int i = 0; i < sn; ++i)
            w[i] = (unsigned char)s[i];
    }
    return static_cast<Derived&>(*this);
}

template <class Alloc, int N, class Derived> Derived& CStringBase<Alloc, N, Derived>::operator+=(char c) {
    const int n = length_;
    setLength(n + 1, true);
    if (wide_)
        getWideCharPtr()[n] = (unsigned char)c;
    else
        chars_[n] = (unsigned char)c;
    return static_cast<Derived&>(*this);
}

// A wide string stays wide for a small code; a narrow one is widened only when the code does not
// fit a byte.
template <class Alloc, int N, class Derived> Derived& CStringBase<Alloc, N, Derived>::operator+=(int code) {
    const int n = length_;
    if (!wide_ && code < 256) {
        setLength(n + 1, true);
        chars_[n] = (unsigned char)code;
        return static_cast<Derived&>(*this);
    }
    if (!wide_) forceWideCharNoCheck();
    setLength(n + 1, true);
    getWideCharPtr()[n] = (wchar_t)code;
    return static_cast<Derived&>(*this);
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::compare(CStringBase const& other) const {
    if (!wide_ && !other.wide_) {
        const int n = length_ < other.length_ ? length_ : other.length_;
        // memcmp orders bytes as unsigned, which matches the order of codes 0 to 255; its result
        // is reduced to -1 or 1.
        const int r = std::memcmp(chars_, other.chars_, (size_t)n);
        if (r != 0) return r < 0 ? -1 : 1;
        return length_ == other.length_ ? 0 : (length_ < other.length_ ? -1 : 1);
    }
    if (wide_ && other.wide_)
        return compareCounted(getWideCharPtr(), length_, other.getWideCharPtr(), other.length_);
    // Mixed widths compare code by code, so narrow and wide spellings of the same text are equal.
    if (wide_) return compareCounted(getWideCharPtr(), length_, other.chars_, other.length_);
    return compareCounted(chars_, length_, other.getWideCharPtr(), other.length_);
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::compare(char const* s) const {
    // Read as unsigned so that a byte such as 0xE9 compares as 233, the way the string stores it.
    auto const* b = reinterpret_cast<unsigned char const*>(s);
    return wide_ ? compareWithCStr(getWideCharPtr(), length_, b) : compareWithCStr(chars_, length_, b);
}

template <class Alloc, int N, class Derived>
bool CStringBase<Alloc, N, Derived>::isBeginningEqual(char const* s) const {
    return wide_ ? beginsWith(getWideCharPtr(), length_, s) : beginsWith(chars_, length_, s);
}

template <class Alloc, int N, class Derived>
bool CStringBase<Alloc, N, Derived>::isBeginningEqual(wchar_t const* s) const {
    return wide_ ? beginsWith(getWideCharPtr(), length_, s) : beginsWith(chars_, length_, s);
}

template <class Alloc, int N, class Derived>
template <class A, class B>
int CStringBase<Alloc, N, Derived>::istrcmp(A const* a, B const* b) {
    for (int i = 0;; ++i) {
        const int ca = codeOf(a[i]), cb = codeOf(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
        // One test is enough: if only one text ends here, its zero already differed above, so
        // neither is read past its terminator.
        if (ca == 0) return 0;
    }
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {

// Lead byte: the number of continuation bytes, the code bits it carries and the range its first
// continuation byte must lie in; -1 for a byte that cannot start a character. The ranges admit
// exactly the shortest forms of the codes up to U+10FFFF other than surrogates, so an overlong
// form (C0 AF, E0 80 AF), a surrogate and a code past U+10FFFF break off at their second byte, and
// every byte that no sequence takes reads as U+FFFD on its own.
inline int leadOf(unsigned b, int& code, unsigned& low, unsigned& high) {
    low = 0x80;
    high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        code = (int)(b & 0x1F);
        return 1;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        code = (int)(b & 0x0F);
        // E0 9F BF would give 0x7FF, which fits in two bytes, so the second byte starts at A0.
        if (b == 0xE0) low = 0xA0;
        // ED A0 80 would give 0xD800, the first surrogate.
        if (b == 0xED) high = 0x9F;
        return 2;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        code = (int)(b & 0x07);
        // F0 needs 90 or more to reach 0x10000; F4 followed by 90 would start at 0x110000.
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
        return 3;
    }
    return -1;
}

constexpr int ReplacementChar = 0xFFFD;

// The character at p from at most `left` bytes, `used` set to the bytes it takes; -1 (used 0)
// when the bytes end inside a sequence and more may follow.
int decodeUTF8(unsigned char const* p, int left, bool textEnds, int& used) {
    // Reads a byte without looking at left, so callers must have at least one.
    const unsigned b = p[0];
    used = 1;
    if (b < 0x80) return (int)b;
    int code = 0;
    unsigned low = 0, high = 0;
    const int extra = leadOf(b, code, low, high);
    if (extra < 0) return ReplacementChar; // a stray continuation byte, C0, C1 or F5-FF
    for (int k = 1; k <= extra; ++k) {
        // Tested before p[k] is read. E2 82 at the end of the text gives a single U+FFFD for both
        // bytes.
        if (k >= left) {
            used = textEnds ? k : 0;
            return textEnds ? ReplacementChar : -1;
        }
        // A Latin-1 letter before a line end, a terminator, an overlong form ...
        if (p[k] < low || p[k] > high) {
            // The byte that broke the sequence is left unread: C3 0A gives U+FFFD, then the line
            // feed.
            used = k;
            return ReplacementChar;
        }
        // Each continuation byte adds six bits. For E2 82 AC the code goes 0x2, 0x82, 0x20AC.
        code = code << 6 | (p[k] & 0x3F);
        // The narrowed range applies to the first continuation byte only.
        low = 0x80;
        high = 0xBF;
    }
    used = extra + 1;
    return code;
}

} // namespace

int readCharUTF8(unsigned char const*& p, int& left, bool textEnds) {
    if (left <= 0) return 0;
    int used = 0;
    const int code = decodeUTF8(p, left, textEnds, used);
    // Returns 0 with left unchanged, so a caller tells a cut sequence from the end by left still
    // being positive. A zero byte in the range also gives 0, but is consumed.
    if (code < 0) return 0;
    p += used;
    left -= used;
    return code;
}

int readCharUTF8(unsigned char const*& p) {
    // The terminator continues no sequence, so a cut one ends before it.
    int used = 0;
    // The large count never runs out: a zero lies outside every continuation range and stops the
    // decoding.
    const int code = decodeUTF8(p, INT_MAX, true, used);
    if (*p != 0) p += used;
    return code;
}

int writeCharUTF8(int code, unsigned char* out) {
    // As unsigned, a negative code becomes a huge one and falls through to the final return of 0.
    const auto c = (unsigned)code;
    if (c <= 0x7F) {
        out[0] = (unsigned char)c;
        return 1;
    }
    if (c <= 0x7FF) {
        // The lead byte takes the top bits and the next byte the low six: 0xE9 becomes C3 A9.
        out[0] = (unsigned char)(0xC0 | c >> 6);
        out[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c <= 0xFFFF) {
        if (c >= 0xD800 && c <= 0xDFFF) return 0;
        out[0] = (unsigned char)(0xE0 | c >> 12);
        out[1] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
        out[2] = (unsigned char)(0x80 | (c & 0x3F));
        return 3;
    }
    if (c <= 0x10FFFF) {
        // 0x1F600 becomes F0 9F 98 80.
        out[0] = (unsigned char)(0xF0 | c >> 18);
        out[1] = (unsigned char)(0x80 | (c >> 12 & 0x3F));
        out[2] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
        out[3] = (unsigned char)(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

template <class Alloc, int N, class Derived>
Derived& CStringBase<Alloc, N, Derived>::assignUTF8(unsigned char const* s) {
    // Also makes the string 8-bit, so the result is wide only if this text needs it. While
    // decoding, count is the number of characters stored and length_ the room made so far.
    assign("", 0);
    int count = 0;
    for (;;) {
        const int code = readCharUTF8(s);
        if (code == 0) break;
        // Room grows 32 characters at a time.
        if (count == length_) setLength(length_ + 32, true);
        if (!wide_) {
            if (code <= 255) {
                chars_[count++] = (unsigned char)code;
                continue;
            }
            // First code above 255: widen what is stored so far, exactly sized.
            setLength(count, true);
            // The length was cut to count so that unwritten room is not widened. For "ab" followed
            // by 0x20AC, the length goes from 32 to 2, the two letters are widened, and the next
            // line makes it 34.
            forceWideCharNoCheck();
            setLength(length_ + 32, true);
        }
        // Once the string is wide, later codes below 256 are stored here as well.
        getWideCharPtr()[count++] = (wchar_t)code;
    }
    // Cuts off the unused room and puts the terminator after the last character.
    setLength(count, true);
    return static_cast<Derived&>(*this);
}

CString::ByteBuffer CString::encodeUTF8(bool path) const {
    ByteBuffer out;
    // One byte per character is enough for ASCII; longer forms grow the buffer as they come.
    int cap = length_;
    out.allocinit(cap);
    int used = 0;
    unsigned char seq[4];
    for (int i = 0; i < length_; ++i) {
        int code = (*this)[i];
        if (code == 0) break; // the text ends at its first zero character
        if (path && code == '\\') code = '/';
        // A surrogate or a code past 0x10FFFF gives n = 0, so nothing is copied and the character
        // is dropped.
        const int n = writeCharUTF8(code, seq);
        if (used + n > cap) {
            cap = ByteBuffer::grownCapacity(cap, used + n);
            out.increaseCapacity(cap);
        }
        std::memcpy(out.data + used, seq, (size_t)n);
        used += n;
    }
    // ASCII text fills the first allocation exactly, so the closing zero needs this extra byte.
    if (used + 1 > cap) out.increaseCapacity(used + 1);
    out.data[used] = 0;
    // Set to the bytes in use, so that callers can read the size of the result from capacity.
    out.capacity = used + 1;
    return out;
}

CString::ByteBuffer CString::convertToUTF8() const {
    return encodeUTF8(false);
}

CString::ByteBuffer CString::convertToUTF8Path() const {
    return encodeUTF8(true);
}

// The template bodies above are visible in this source only, so other sources link against this
// instantiation.
template class CStringBase<CZekMemAllocator, 27, CString>;
// Instantiating the class does not cover its member templates; each pair of character types used
// elsewhere needs its own line.
template int CString::Base::istrcmp<wchar_t, unsigned char>(wchar_t const*, unsigned char const*);
template int CString::Base::istrcmp<wchar_t, char>(wchar_t const*, char const*);
template int CString::Base::istrcmp<unsigned char, unsigned char>(unsigned char const*, unsigned char const*);
template int CString::Base::istrcmp<wchar_t, wchar_t>(wchar_t const*, wchar_t const*);

bool isSingleDoubleFormat(char const* format) {
    int conversions = 0;
    for (char const* p = format; *p; ++p) {
        if (*p != '%') continue;
        // Steps onto the second sign of "%%", which the loop then passes, so "%.2f%%" counts as
        // one conversion.
        if (*++p == '%') continue;
        // The test for the end comes first because strchr also finds the terminator and would let
        // the loop run past it.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        // Digits after the point are optional, so "%.f" is accepted.
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // Whatever else stands here fails the whole format at once: "%d", "%lf", "%*f" or a format
        // ending in "%5".
        if (!*p || !std::strchr("fFeEgGaA", *p)) return false;
        ++conversions;
    }
    // Plain text without a conversion fails as well, and so does "%f %f" with its two.
    return conversions == 1;
}

} // namespace zek
