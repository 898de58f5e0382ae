#pragma once
// Text conversion between our UTF-8 strings and the host's fixed-size fields: UTF-16 String128 and
// the 8-bit arrays of the factory structs. Every copy is bounded by the destination, truncates on a
// code-point boundary, always NUL-terminates a non-empty destination and never allocates, so these
// are safe on any thread. Malformed input becomes U+FFFD as CString.h says.
#include "CString.h"
#include "VstBase.h"

namespace zek::vst3 {

namespace detail {

inline constexpr char32_t kReplacement = 0xFFFD;

} // namespace detail

// Length in units of a NUL-terminated UTF-16 string, reading at most maxUnits units.
inline int32 strlen16(const char16* s, int32 maxUnits) {
    int32 n = 0;
    if (s)
        while (n < maxUnits && s[n] != 0)
            ++n;
    return n;
}

// Copies UTF-8 `src` (null = empty) into `dest` of destUnits units including the NUL. Returns the
// units written before the NUL; writes nothing if destUnits <= 0.
inline int32 utf8ToUtf16(const char* src, char16* dest, int32 destUnits) {
    if (!dest || destUnits <= 0) return 0;
    int32 out = 0;
    if (src) {
        const auto* s = reinterpret_cast<const unsigned char*>(src);
        // The framework's decoder: the host's strings read as every text the product reads.
        for (int code; (code = readCharUTF8(s)) != 0;) {
            const auto cp = static_cast<char32_t>(code);
            const int32 need = cp >= 0x10000 ? 2 : 1;
            if (out + need > destUnits - 1) break;
            if (need == 2) {
                dest[out++] = static_cast<char16>(0xD800 + ((cp - 0x10000) >> 10));
                dest[out++] = static_cast<char16>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                dest[out++] = static_cast<char16>(cp);
            }
        }
    }
    dest[out] = 0;
    return out;
}

// Fills a host String128 (a pointer to its 128 units): at most 127 units of text.
inline int32 utf8ToString128(const char* src, char16* dest) {
    return utf8ToUtf16(src, dest, kString128Units);
}

// Converts UTF-16 `src` (up to its NUL or maxSrcUnits units; null = empty) into UTF-8 `dest` of
// destBytes bytes including the NUL. Unpaired surrogates become U+FFFD. Returns the bytes written
// before the NUL; writes nothing if destBytes <= 0.
inline int32 utf16ToUtf8(const char16* src, int32 maxSrcUnits, char* dest, int32 destBytes) {
    if (!dest || destBytes <= 0) return 0;
    const int32 srcUnits = strlen16(src, maxSrcUnits);
    int32 out = 0;
    for (int32 i = 0; i < srcUnits;) {
        char32_t cp = src[i++];
        if (cp >= 0xD800 && cp <= 0xDBFF && i < srcUnits && src[i] >= 0xDC00 && src[i] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i++] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = detail::kReplacement;
        }
        const int32 need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (out + need > destBytes - 1) break;
        auto put = [&](char32_t b) { dest[out++] = static_cast<char>(static_cast<unsigned char>(b)); };
        if (need == 1) {
            put(cp);
        } else if (need == 2) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (need == 3) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    dest[out] = '\0';
    return out;
}

// Copies UTF-8 `src` (null = empty) into an 8-bit field of destBytes bytes including the NUL,
// cutting before a multi-byte sequence that does not fit whole. Returns the bytes written before
// the NUL; writes nothing if destBytes <= 0.
inline int32 copyUtf8(const char* src, char* dest, int32 destBytes) {
    if (!dest || destBytes <= 0) return 0;
    int32 n = 0;
    if (src) {
        while (n < destBytes - 1 && src[n] != '\0')
            ++n;
        if (src[n] != '\0')
            while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
                --n;
        for (int32 i = 0; i < n; ++i)
            dest[i] = src[i];
    }
    dest[n] = '\0';
    return n;
}

} // namespace zek::vst3
