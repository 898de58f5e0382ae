// Number formatting and parsing of CString: the framework's own routines, free of
// the C library's formatted I/O and so of the locale.
#include "CString.h"
#include "CStringChars.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace zek {

namespace {

using detail::codeOf;

// Value of a digit character in any radix up to 16, or -1.
inline int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Rounded half away from zero and saturated to the 64-bit range (NaN gives 0),
// so that out-of-range input cannot make the conversion undefined.
long long roundToInt64(double v) {
    const double r = std::round(v);
    if (std::isnan(r)) return 0;
    if (r >= 9223372036854775808.0) return 9223372036854775807LL;
    if (r < -9223372036854775808.0) return -9223372036854775807LL - 1;
    return (long long)r;
}

} // namespace

template <class Alloc, int N, class Derived>
template <class T>
Derived CStringBase<Alloc, N, Derived>::itos(T value, int minWidth, int radix) {
    using U = std::make_unsigned_t<T>;
    if (radix < 2 || radix > 36) radix = 10; // a bad radix would divide by zero or never end
    // 64 characters as the text allows, and room for the sign of a 64-digit value.
    constexpr int Size = 72;
    char buf[Size];
    int pos = Size;
    const bool negative = value < 0;
    U mag = negative ? U(U(0) - U(value)) : U(value);
    if (mag == 0) buf[--pos] = '0';
    while (mag != 0) {
        const int d = int(mag % U(radix));
        buf[--pos] = char(d < 10 ? '0' + d : 'A' + d - 10);
        mag = U(mag / U(radix));
    }
    const int limit = negative ? (minWidth - 1 < 63 ? minWidth - 1 : 63) : (minWidth < 64 ? minWidth : 64);
    while (Size - pos < limit)
        buf[--pos] = '0';
    if (negative) buf[--pos] = '-';
    Derived result;
    std::memcpy(result.setLengthInitASCII(Size - pos), buf + pos, size_t(Size - pos));
    return result;
}

namespace {

// Fixed-point text of n / 10^d (d >= 1) into out, reversed then turned round;
// returns its length. out holds at least d + 24 characters.
int fixedPointDigits(long long n, int d, char* out) {
    unsigned long long m = n < 0 ? 0ULL - (unsigned long long)n : (unsigned long long)n;
    int k = 0;
    while (m > 0) {
        out[k++] = char('0' + m % 10);
        m /= 10;
        if (--d == 0) {
            out[k++] = '.';
            break;
        }
    }
    if (d > 0) {
        while (d-- > 0)
            out[k++] = '0';
        out[k++] = '.';
        out[k++] = '0';
    } else if (m == 0) {
        out[k++] = '0';
    } else {
        while (m > 0) {
            out[k++] = char('0' + m % 10);
            m /= 10;
        }
    }
    if (n < 0) out[k++] = '-';
    for (int i = 0, j = k - 1; i < j; ++i, --j) {
        const char c = out[i];
        out[i] = out[j];
        out[j] = c;
    }
    return k;
}

} // namespace

template <class Alloc, int N, class Derived>
Derived CStringBase<Alloc, N, Derived>::convertIntToStringDec(long long value, int decimals) {
    if (decimals < 1) return itos(value, 0, 10);
    if (decimals > 20) decimals = 20; // keeps the text inside its buffer
    char buf[48];
    const int n = fixedPointDigits(value, decimals, buf);
    Derived result;
    std::memcpy(result.setLengthInitASCII(n), buf, size_t(n));
    return result;
}

template <class Alloc, int N, class Derived>
Derived CStringBase<Alloc, N, Derived>::ftos(double value, int decimals) {
    if (decimals <= 0) return itos(roundToInt64(value), 0, 10);
    if (decimals > 20) decimals = 20; // the table of powers ends at 10^20
    return convertIntToStringDec(roundToInt64(value * PowersOfTen[decimals]), decimals);
}

template <class Alloc, int N, class Derived>
template <class T>
int CStringBase<Alloc, N, Derived>::stoiInner(T const* text, bool* ok) {
    int i = 0;
    bool negative = false;
    if (codeOf(text[0]) == '-') {
        negative = true;
        ++i;
    }
    int radix = 10;
    const int c0 = codeOf(text[i]);
    if (c0 == '0') {
        const int c1 = codeOf(text[i + 1]);
        if (c1 == 'x' || c1 == 'X') {
            radix = 16;
            i += 2;
        } else if (c1 == 0) {
            if (ok) *ok = true;
            return 0;
        } else {
            i += 1; // no octal: decimal from the next character
        }
    } else if (c0 == '#' || c0 == '$') {
        radix = 16;
        ++i;
    }
    bool good = codeOf(text[i]) != 0;
    unsigned value = 0; // wraps in 32 bits without an overflow check
    for (; good && codeOf(text[i]) != 0; ++i) {
        const int d = hexDigit(codeOf(text[i]));
        if (d < 0 || d >= radix)
            good = false;
        else
            value = value * unsigned(radix) + unsigned(d);
    }
    if (ok) *ok = good;
    if (!good) return 0;
    return int(negative ? 0u - value : value);
}

template <class Alloc, int N, class Derived>
template <class T>
double CStringBase<Alloc, N, Derived>::stofInner(T const* text, bool* ok) {
    // States: 0 start, 1 integer part, 2 fraction, 3 exponent, 4 exponent after its sign.
    int state = 0, digits = 0, fractionDigits = 0;
    bool negative = false, negativeExponent = false, good = false;
    double integer = 0.0, fraction = 0.0, exponent = 0.0;
    for (int i = 0;; ++i) {
        const int c = codeOf(text[i]);
        if (c == 0) {
            good = digits > 0;
            break;
        }
        if (c == '+' || c == '-') {
            if (state == 0) {
                negative = c == '-';
                state = 1;
            } else if (state == 3 && digits == 0) {
                negativeExponent = c == '-';
                state = 4;
            } else {
                break;
            }
        } else if (c == ',' || c == '.') {
            if (state > 1) break;
            state = 2;
            digits = 0;
        } else if (c == 'e' || c == 'E') {
            if ((state != 1 && state != 2) || digits == 0) break;
            state = 3;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            const int d = c - '0';
            if (state <= 1) {
                integer = integer * 10.0 + d;
                state = 1;
            } else if (state == 2) {
                fraction = fraction * 10.0 + d;
                ++fractionDigits;
            } else {
                exponent = exponent * 10.0 + d;
            }
            ++digits;
        } else {
            break;
        }
    }
    double value = (integer + fraction * std::pow(10.0, -fractionDigits)) *
                   std::pow(10.0, negativeExponent ? -exponent : exponent);
    if (negative) value = -value;
    // 0e400 (0 times infinity) and over-long texts would pass as NaN or infinity.
    if (!std::isfinite(value)) good = false;
    if (ok) *ok = good;
    return value;
}

template <class Alloc, int N, class Derived>
int CStringBase<Alloc, N, Derived>::getInt(int defaultValue, bool* ok) const {
    bool good = false;
    const int value = wide_ ? stoiInner(getWideCharPtr(), &good) : stoiInner(getCharPtr(), &good);
    if (ok) *ok = good;
    return good ? value : defaultValue;
}

template <class Alloc, int N, class Derived>
double CStringBase<Alloc, N, Derived>::getDouble(double defaultValue, bool* ok) const {
    bool good = false;
    const double value = wide_ ? stofInner(getWideCharPtr(), &good) : stofInner(getCharPtr(), &good);
    if (ok) *ok = good;
    return good ? value : defaultValue;
}

using StringBase = CString::Base;
template CString StringBase::itos<short>(short, int, int);
template CString StringBase::itos<int>(int, int, int);
template CString StringBase::itos<long>(long, int, int);
template CString StringBase::itos<long long>(long long, int, int);
template CString StringBase::convertIntToStringDec(long long, int);
template CString StringBase::ftos(double, int);
template int StringBase::stoiInner<unsigned char>(unsigned char const*, bool*);
template int StringBase::stoiInner<char>(char const*, bool*);
template int StringBase::stoiInner<wchar_t>(wchar_t const*, bool*);
template double StringBase::stofInner<unsigned char>(unsigned char const*, bool*);
template double StringBase::stofInner<char>(char const*, bool*);
template double StringBase::stofInner<wchar_t>(wchar_t const*, bool*);
template int StringBase::getInt(int, bool*) const;
template double StringBase::getDouble(double, bool*) const;

} // namespace zek
