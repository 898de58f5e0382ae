// Searching, editing, splitting, joining, placeholders and wildcard matching of
// CString.
#include "CString.h"
#include "CStringChars.h"

#include <cctype>
#include <cstring>
#include <cwchar>

namespace zek {

namespace {

using detail::codeOf;

// First index in [from, end - n] where the n-character needle occurs, by code.
template <class H, class T> int scanForward(H const* hay, int end, T const* needle, int n, int from) {
    // A needle longer than the range gives -1 without a read. Both sides go through codeOf, so
    // byte 0xE9 equals wide code 0xE9 even where char is signed.
    for (int i = from; i <= end - n; ++i) {
        int k = 0;
        while (k < n && codeOf(hay[i + k]) == codeOf(needle[k]))
            ++k;
        if (k == n) return i;
    }
    return -1;
}

// Same-width search as the C library's substring search does it: the haystack
// ends at its first zero character.
int searchNarrow(unsigned char const* hay, int length, char const* needle, int n, int from) {
    // Only the part from the start index up to the next zero is searched: with length 7 and a zero
    // at index 3, from 0 gives end 3 and from 4 gives end 7. The callers turn away a from at or
    // past the length, which keeps the size passed here positive.
    const int end = from + (int)strnlen(reinterpret_cast<char const*>(hay) + from, (size_t)(length - from));
    if (end - from < n) return -1;
    void const* hit = memmem(hay + from, (size_t)(end - from), needle, (size_t)n);
    return hit ? (int)(static_cast<unsigned char const*>(hit) - hay) : -1;
}

int searchWide(wchar_t const* hay, int length, wchar_t const* needle, int n, int from) {
    const int end = from + (int)wcsnlen(hay + from, (size_t)(length - from));
    return scanForward(hay, end, needle, n, from);
}

template <class H, class T> int scanBackward(H const* hay, int length, T const* needle, int n, int from) {
    // from is the highest start index tried; -1, or a start where the needle would not fit,
    // becomes the last fitting one: length 5, n 2 and from 4 begin at 3. A needle longer than the
    // text makes this negative, so the loop does not run. Zeros inside the text do not stop this
    // search.
    int first = (from != -1 && from + n <= length) ? from : length - n;
    for (int i = first; i >= 0; --i) {
        int k = 0;
        while (k < n && codeOf(hay[i + k]) == codeOf(needle[k]))
            ++k;
        if (k == n) return i;
    }
    return -1;
}

inline bool isTrimSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::find(char const* s, int from) const {
    const int n = (int)std::strlen(s);
    if (n == 0 || from >= length_) return -1;
    if (!wide_) return searchNarrow(chars_, length_, s, n, from);
    // Mixed widths are compared code by code over the whole length_, so here a zero inside the
    // text does not end the search.
    return scanForward(getWideCharPtr(), length_, reinterpret_cast<unsigned char const*>(s), n, from);
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::findInner(char const* s, int n, int from) const {
    if (n == 0 || from >= length_) return -1;
    if (!wide_) return searchNarrow(chars_, length_, s, n, from);
    return scanForward(getWideCharPtr(), length_, reinterpret_cast<unsigned char const*>(s), n, from);
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::findInner(wchar_t const* s, int n, int from) const {
    if (n == 0 || from >= length_) return -1;
    if (wide_) return searchWide(getWideCharPtr(), length_, s, n, from);
    return scanForward(chars_, length_, s, n, from);
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::find(CStringBase const& s, int from) const {
    return s.wide_ ? findInner(s.getWideCharPtr(), s.length_, from) : findInner(s.getCStr(), s.length_, from);
}

template <class Alloc, int N, class Derived>
template <class T>
int CStringBase<Alloc, N, Derived>::rfindInner(T const* s, int n, int from) const {
    // Without this test scanBackward would report an empty needle as found at its first start
    // index.
    if (n == 0) return -1;
    return wide_ ? scanBackward(getWideCharPtr(), length_, s, n, from)
                 : scanBackward(chars_, length_, s, n, from);
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::rfind(CStringBase const& s, int from) const {
    return s.wide_ ? rfindInner(s.getWideCharPtr(), s.length_, from)
                   : rfindInner(s.getCharPtr(), s.length_, from);
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::findChar(char c, int from) const {
    if (from >= length_) return -1;
    const int code = (unsigned char)c;
    // The loop needs no upper bound because the terminator at length_ stops it. Zero is tested
    // before the match, so looking for character 0 gives -1.
    for (int i = from;; ++i) {
        const int unit = (*this)[i];
        if (unit == 0) return -1; // the terminator, or a zero inside, ends the search
        if (unit == code) return i;
    }
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::rfindChar(char c, int from) const {
    const int code = (unsigned char)c;
    // An empty text starts at -1 and skips the loop. Zeros inside the text are passed over, unlike
    // in findChar.
    for (int i = (from == -1 || from >= length_) ? length_ - 1 : from; i >= 0; --i)
        if ((*this)[i] == code) return i;
    return -1;
}

template <class Alloc, int N, class Derived>
Derived CStringBase<Alloc, N, Derived>::substr(int start, int count) const {
    // A count of -1 means up to the end, and one that is too long is cut: length 5, start 3 and
    // count 10 copy 2. A start at or past the end leaves count below 1, which gives an empty
    // string.
    if (count == -1 || start + count > length_) count = length_ - start;
    Derived result;
    if (count < 1) return result;
    CStringBase& r = result;
    r.initFresh(count, wide_ != 0);
    const int unit = wide_ ? 4 : 1;
    // chars_ is addressed in bytes, so start 2 of a wide text copies from byte 8. The copied range
    // excludes the terminator, which is written afterwards.
    std::memcpy(r.chars_, chars_ + (size_t)start * unit, (size_t)count * unit);
    r.writeTerminator();
    return result;
}

template <class Alloc, int N, class Derived>
void CStringBase<Alloc, N, Derived>::replace(char const* from, char const* to) {
    const int nf = (int)std::strlen(from);
    const int nt = (int)std::strlen(to);
    if (nf == 0) return;
    int pos = 0;
    for (int i; (i = find(from, pos)) >= 0;) {
        replace(i, nf, to);
        // Going on behind the inserted text lets replacing "a" by "aa" come to an end. Text that a
        // removal joins up is not searched again: taking "ab" out of "aabb" leaves "ab".
        pos = i + nt;
    }
}

template <class Alloc, int N, class Derived> Derived CStringBase<Alloc, N, Derived>::trim() const {
    int first = 0;
    while (first < length_ && isTrimSpace((*this)[first]))
        ++first;
    // An all-space text has to leave here, because the backward loop has no lower bound and relies
    // on the non-space character at first to stop it.
    if (first == length_) return Derived();
    int last = length_ - 1;
    while (isTrimSpace((*this)[last]))
        --last;
    return substr(first, last - first + 1);
}

template <class Alloc, int N, class Derived> Derived CStringBase<Alloc, N, Derived>::tolower() const {
    Derived result;
    CStringBase& r = result;
    if (wide_) r.forceWideCharNoCheck();
    r.setLength(length_, false);
    if (wide_) {
        wchar_t const* src = getWideCharPtr();
        wchar_t* dst = r.getWideCharPtr();
        // The C library's tolower is defined only for byte values; other codes stay.
        for (int i = 0; i < length_; ++i)
            dst[i] = (src[i] >= 0 && src[i] <= 255) ? (wchar_t)std::tolower((int)src[i]) : src[i];
    } else {
        // Bytes from 128 up are kept, so the locale's tolower cannot alter the bytes of a
        // multi-byte UTF-8 character.
        for (int i = 0; i < length_; ++i)
            r.chars_[i] = chars_[i] < 128 ? (unsigned char)std::tolower(chars_[i]) : chars_[i];
    }
    return result;
}

template <class Alloc, int N, class Derived>
Derived CStringBase<Alloc, N, Derived>::operator+(CStringBase const& other) const {
    Derived result(static_cast<Derived const&>(*this));
    result.append(other);
    return result;
}

template <class Alloc, int N, class Derived>
Derived CStringBase<Alloc, N, Derived>::operator+(char const* s) const {
    Derived result(static_cast<Derived const&>(*this));
    result.append(s);
    return result;
}

template <class Alloc, int N, class Derived>
bool CStringBase<Alloc, N, Derived>::doPatternMatch(CStringBase const& pattern, int t, int p) const {
    // Iterative, with one backtracking point: only the latest '*' needs to be
    // retried, since it can absorb whatever an earlier one would have. Time is
    // bounded by text length times pattern length, memory is constant.
    const int tl = length_, pl = pattern.length_;
    // Text "abcbd" against "a*bd": the '*' sets starP 2 and starT 1, 'b' matches at 1, but 'd'
    // fails on 'c'. The retry from 2 fails at once, and the one from 3 matches "bd" to the end.
    int starP = -1, starT = 0; // pattern index after the latest '*', text index it resumes at
    while (t < tl) {
        if (p < pl) {
            const int pc = pattern[p];
            if (pc == '*') {
                starP = ++p;
                starT = t;
                continue;
            }
            if (pc == '?' || pc == (*this)[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        // A mismatch, or text left over behind the pattern, is final without a '*'; otherwise the
        // latest '*' absorbs one more character.
        if (starP < 0) return false;
        p = starP;
        t = ++starT;
    }
    // The text is used up, so only stars may remain: "ab" matches "ab**" but not "ab?".
    while (p < pl && pattern[p] == '*')
        ++p;
    return p >= pl;
}

void CString::split(CStringList& out, int separator, bool skipEmpty, bool clearFirst) const {
    if (clearFirst) out.clear();
    int pos = 0;
    while (pos < length_) {
        int i = pos;
        for (; i < length_; ++i) {
            const int code = (*this)[i];
            if (code == separator) break;
            if (code == 0) { // a zero character ends the search like the terminator
                i = length_;
                break;
            }
        }
        // No separator lies ahead, so the rest is the last piece, including anything behind a zero
        // character.
        if (i >= length_) {
            out.add(substr(pos, -1));
            return;
        }
        // Nothing lies between two separators, or before a leading one. "a,,b," split at ',' gives
        // "a", "", "b" and ""; with skipEmpty it gives "a" and "b".
        if (i > pos)
            out.add(substr(pos, i - pos));
        else if (!skipEmpty)
            out.add(EmptyString);
        pos = i + 1;
    }
    // Empty, or ended right after a separator.
    if (!skipEmpty && pos > 0) out.add(EmptyString);
}

void CString::join(CStringList const& items, int separator) {
    // This string must not itself be an item of the list, since it is emptied before the items are
    // read.
    clear();
    if (items.count == 0) return;
    append(items[0]);
    for (int k = 1; k < items.count; ++k) {
        *this += separator;
        append(items[k]);
    }
}

// "%1" to "%9" stand for arguments 0 to 8 and "%%" for a percent sign: with the single argument
// "x", "%1-%2%%" becomes "x-%". Inserted text is not scanned for placeholders, as the loop reads
// only this string.
CString CString::substArgs(CStringArgs const& args) const {
    CString result;
    for (int i = 0; i < length_; ++i) {
        const int c = (*this)[i];
        if (c != '%') {
            result += c;
            continue;
        }
        if (i + 1 >= length_) break; // a trailing '%' is dropped
        const int d = (*this)[++i];
        if (d == '%')
            result += '%';
        else if (d >= '1' && d <= '9' && d - '1' < args.count)
            result.append(*args[d - '1']);
        // Any other character after '%' vanishes with it.
    }
    return result;
}

using StringBase = CString::Base;
// The template bodies are defined in this source, so other sources can link only to the
// instantiations listed here. A member or character type newly used elsewhere needs its own line.
template int StringBase::find(char const*, int) const;
template int StringBase::find(StringBase const&, int) const;
template int StringBase::findInner(char const*, int, int) const;
template int StringBase::findInner(wchar_t const*, int, int) const;
template int StringBase::rfind(StringBase const&, int) const;
template int StringBase::rfindInner<unsigned char>(unsigned char const*, int, int) const;
template int StringBase::rfindInner<char>(char const*, int, int) const;
template int StringBase::rfindInner<wchar_t>(wchar_t const*, int, int) const;
template int StringBase::findChar(char, int) const;
template int StringBase::rfindChar(char, int) const;
template CString StringBase::substr(int, int) const;
template void StringBase::replace(char const*, char const*);
template CString StringBase::trim() const;
template CString StringBase::tolower() const;
template CString StringBase::operator+(StringBase const&) const;
template CString StringBase::operator+(char const*) const;
template bool StringBase::doPatternMatch(StringBase const&, int, int) const;

} // namespace zek
