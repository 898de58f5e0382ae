// Attribute values: storage, the conversion table and the caches.
#include "CAttribute.h"

#include <atomic>
#include <climits>
#include <cmath>

#include "CSyncObject.h"

namespace zek {

namespace {

// Serialises cache fills: the attributes of a tree that several threads read at once
// (the shared declarations, while instances are built side by side) are filled by
// whichever reader comes first. Built with the framework's other static mutexes, so
// it outlives every tree.
__attribute__((init_priority(102))) CSyncObject FillSync;

} // namespace

// Rows are the stored kind, columns the kind asked for. For bool, double, int and string the
// diagonal is null because assigning such a value also sets its cache flag, so a reader returns
// before it needs a conversion. A null entry and a converter returning false both mean that the
// value has no such form.
CAttribute::Converter const CAttribute::Converters[KindCount][KindCount] = {
    // to: bool, double, int, string, pointer, undefined
    {nullptr, &CAttribute::convertBoolToDouble, &CAttribute::convertBoolToInt,
     &CAttribute::convertBoolToString, nullptr, nullptr},
    {&CAttribute::convertDoubleToBool, nullptr, &CAttribute::convertDoubleToInt,
     &CAttribute::convertDoubleToString, nullptr, nullptr},
    {&CAttribute::convertIntToBool, &CAttribute::convertIntToDouble, nullptr, &CAttribute::convertIntToString,
     nullptr, nullptr},
    {&CAttribute::convertStringToBool, &CAttribute::convertStringToDouble, &CAttribute::convertStringToInt,
     nullptr, nullptr, nullptr},
    {&CAttribute::convertPointerToBool, &CAttribute::convertPointerToDouble, &CAttribute::convertPointerToInt,
     &CAttribute::convertPointerToString, nullptr, nullptr},
    {&CAttribute::convertUndefToBool, &CAttribute::convertUndefToDouble, &CAttribute::convertUndefToInt,
     &CAttribute::convertUndefToString, nullptr, nullptr},
};

// dest must point to the type that belongs to targetKind: bool, double, int or CString. It is left
// untouched on failure.
bool CAttribute::convert(int targetKind, void* dest) const {
    const Converter c = Converters[kind_][targetKind];
    return c && (this->*c)(dest);
}

// --- Reading ---

// A filled cache is published by a release on the flags and read after an acquire,
// so a reader never sees a flag before its value.
bool CAttribute::isCached(unsigned char flag) const {
    // atomic_ref needs a non-const object; the cast serves a load only, so nothing is written.
    return (std::atomic_ref<unsigned char>(const_cast<unsigned char&>(flags_))
                .load(std::memory_order_acquire) &
            flag) != 0;
}

// Call this after the cached value is stored and with FillSync held. fetch_or leaves the flags of
// the other caches as they are.
void CAttribute::publish(unsigned char flag) {
    std::atomic_ref<unsigned char>(flags_).fetch_or(flag, std::memory_order_release);
}

// Takes the lock only on a miss, then tests the flag again, since another thread may have filled
// the cache during the wait. Text "12" asked for as an int is parsed once, kept in int_ and
// published, while kind_ stays KindString. A failed conversion sets no flag, so the next read
// tries again and may pass another default.
template <class T, class Cache>
T CAttribute::readCached(unsigned char flag, int kind, Cache& cache, T defaultValue) {
    if (isCached(flag)) return T(cache);
    CSyncKeeper keep(FillSync);
    if (!isCached(flag)) {
        T value{};
        if (!convert(kind, &value)) return defaultValue;
        cache = Cache(value);
        publish(flag);
    }
    return T(cache);
}

bool CAttribute::getBool(bool defaultValue) {
    return readCached(FlagBoolCached, KindBool, bool_, defaultValue);
}

int CAttribute::getInt(int defaultValue) {
    return readCached(FlagIntCached, KindInt, int_, defaultValue);
}

double CAttribute::getDouble(double defaultValue) {
    return readCached(FlagDoubleCached, KindDouble, double_, defaultValue);
}

// The result refers to the string object this attribute owns, so it must not be kept across an
// assignment, which may delete or overwrite that object. A pointer value has no text form: it
// gives the shared empty string and ptr_ stays as it is.
CString const& CAttribute::getString() {
    if (isCached(FlagStringCached)) return *ptr_.text;
    CSyncKeeper keep(FillSync);
    if (!isCached(FlagStringCached)) {
        CString text;
        if (!convert(KindString, &text)) return CString::EmptyString;
        ptr_.text = new CString(text);
        publish(FlagStringCached);
    }
    return *ptr_.text;
}

// Fills no cache and takes no lock: an int is formatted anew on each call until getString has
// cached its text. The default is used only when the conversion fails; an undefined attribute
// gives empty text instead.
void CAttribute::getStringConst(CString& out, CString const& defaultValue) const {
    if (isCached(FlagStringCached)) {
        out = *ptr_.text;
        return;
    }
    if (!convert(KindString, &out)) out = defaultValue;
}

// --- Conversions ---

bool CAttribute::convertBoolToDouble(void*) const {
    // Bool and double do not convert into each other, so getDouble on a bool returns the caller's
    // default.
    return false;
}

bool CAttribute::convertBoolToInt(void* dest) const {
    *static_cast<int*>(dest) = bool_ ? 1 : 0;
    return true;
}

bool CAttribute::convertBoolToString(void* dest) const {
    *static_cast<CString*>(dest) = bool_ ? "true" : "false";
    return true;
}

bool CAttribute::convertDoubleToBool(void*) const {
    return false;
}

bool CAttribute::convertDoubleToInt(void* dest) const {
    // Half away from zero; out-of-range values saturate and NaN gives 0, so the
    // conversion never traps.
    const double r = std::round(double_);
    // The limits are tested before the cast because casting an out-of-range double to int is
    // undefined behaviour. Within range, 2.5 gives 3 and -2.5 gives -3.
    int value;
    if (std::isnan(r))
        value = 0;
    else if (r >= 2147483647.0)
        value = INT_MAX;
    else if (r <= -2147483648.0)
        value = INT_MIN;
    else
        value = (int)r;
    *static_cast<int*>(dest) = value;
    return true;
}

bool CAttribute::convertDoubleToString(void* dest) const {
    // ftos rounds value * 10^4 half away from zero (saturating, NaN as 0) and writes
    // it with exactly four decimals.
    *static_cast<CString*>(dest) = CString::ftos(double_, 4);
    return true;
}

bool CAttribute::convertIntToBool(void* dest) const {
    *static_cast<bool*>(dest) = int_ != 0;
    return true;
}

bool CAttribute::convertIntToDouble(void* dest) const {
    *static_cast<double*>(dest) = int_;
    return true;
}

bool CAttribute::convertIntToString(void* dest) const {
    *static_cast<CString*>(dest) = CString::itos(int_, 0, 10);
    return true;
}

// Only these four spellings convert. Text such as "yes" fails, and getBool then returns its
// default.
bool CAttribute::convertStringToBool(void* dest) const {
    CString const& text = *ptr_.text;
    if (text == "1" || text == "true") {
        *static_cast<bool*>(dest) = true;
        return true;
    }
    if (text == "0" || text == "false") {
        *static_cast<bool*>(dest) = false;
        return true;
    }
    return false;
}

bool CAttribute::convertStringToDouble(void* dest) const {
    bool ok = false;
    const double value = ptr_.text->getDouble(0.0, &ok);
    if (ok) *static_cast<double*>(dest) = value;
    return ok;
}

bool CAttribute::convertStringToInt(void* dest) const {
    bool ok = false;
    const int value = ptr_.text->getInt(0, &ok);
    if (ok) *static_cast<int*>(dest) = value;
    return ok;
}

bool CAttribute::convertPointerToBool(void*) const {
    return false;
}
bool CAttribute::convertPointerToDouble(void*) const {
    return false;
}
bool CAttribute::convertPointerToInt(void*) const {
    return false;
}
bool CAttribute::convertPointerToString(void*) const {
    return false;
}

// Undefined converts successfully to false, 0.0, 0 or empty text, so the getters return these and
// not the caller's default.
bool CAttribute::convertUndefToBool(void* dest) const {
    *static_cast<bool*>(dest) = false;
    return true;
}
bool CAttribute::convertUndefToDouble(void* dest) const {
    *static_cast<double*>(dest) = 0.0;
    return true;
}
bool CAttribute::convertUndefToInt(void* dest) const {
    *static_cast<int*>(dest) = 0;
    return true;
}
bool CAttribute::convertUndefToString(void* dest) const {
    static_cast<CString*>(dest)->clear();
    return true;
}

// --- Assigning ---

void CAttribute::deleteString() {
    // The flag, not the pointer, tells whether a string is owned: after assignPointer, ptr_ holds
    // a caller's pointer that must not be deleted.
    if (flags_ & FlagStringCached) delete ptr_.text;
}

// Drops the value and its caches but keeps the handler flags. bool_, int_ and double_ keep their
// old numbers, which mean nothing without their flags. kind_ is not touched, so the caller has to
// set it. No lock is taken, so no other thread may read the attribute during an assignment.
void CAttribute::resetValue() {
    deleteString();
    ptr_.text = nullptr;
    flags_ &= HandlerFlags;
}

void CAttribute::assignBool(bool value) {
    resetValue();
    bool_ = value ? 1 : 0;
    flags_ |= FlagBoolCached;
    kind_ = KindBool;
}

CAttribute& CAttribute::operator=(int value) {
    resetValue();
    int_ = value;
    flags_ |= FlagIntCached;
    kind_ = KindInt;
    return *this;
}

CAttribute& CAttribute::operator=(double value) {
    resetValue();
    double_ = value;
    flags_ |= FlagDoubleCached;
    kind_ = KindDouble;
    return *this;
}

CAttribute& CAttribute::operator=(char const* text) {
    // Null counts as empty text and leaves the attribute undefined.
    const CString s(text ? text : "");
    assignOptimal(s);
    return *this;
}

void CAttribute::assignPointer(void* value) {
    resetValue();
    ptr_.pointer = value;
    flags_ |= FlagPointerSet;
    kind_ = KindPointer;
}

void CAttribute::assignUndefined() {
    resetValue();
    kind_ = KindUndefined;
}

void CAttribute::storeText(CString const& text) {
    if (flags_ & FlagStringCached) {
        // Reuse the owned string object; the text may be that very object.
        if (ptr_.text != &text) *ptr_.text = text;
    } else {
        ptr_.text = new CString(text);
    }
    // Also drops the caches derived from the previous value; an int parsed from the old text would
    // otherwise still be returned.
    flags_ = (unsigned char)((flags_ & HandlerFlags) | FlagStringCached);
    kind_ = KindString;
}

void CAttribute::assignOptimal(CString const& text) {
    // Only the canonical decimal form of a 32-bit integer (at most 11 characters)
    // becomes an int: it must read back identically.
    const int n = text.getLength();
    // Eleven characters are enough for -2147483648. "42" becomes an int, while "007" reads back as
    // "7" and "-0" as "0", so both stay text.
    if (n > 0 && n <= 11) {
        const int c = text[0];
        if (c == '-' || (c >= '0' && c <= '9')) {
            bool ok = false;
            const int value = text.getInt(0, &ok);
            if (ok && CString::itos(value, 0, 10) == text) {
                *this = value;
                return;
            }
        }
    }
    if (n == 0) {
        assignUndefined();
        return;
    }
    if ((n == 4 && text == "true") || (n == 5 && text == "false")) {
        // text may be this attribute's own string, which assignBool deletes; the comparison is
        // done before the call, and text is not used afterwards.
        assignBool(text[0] == 't');
        return;
    }
    storeText(text);
}

void CAttribute::assignLiteral(CString const& text) {
    assignOptimal(text);
    // Set after assignOptimal because storeText rebuilds the flags. Text that became an int, a
    // bool or undefined does not get the mark.
    if (kind_ == KindString) flags_ |= FlagLiteral;
}

void CAttribute::assignValues(CAttribute const& other) {
    // For a number, resetValue would clear the flags before they are copied below, so
    // self-assignment has to stop here.
    if (&other == this) return;
    if (other.kind_ == KindString) {
        storeText(*other.ptr_.text);
    } else {
        resetValue();
        if (other.flags_ & FlagPointerSet) ptr_.pointer = other.ptr_.pointer;
    }
    // The source's value flags without its cached text (copied above only for a
    // string source); the handler flags stay this attribute's own.
    flags_ = (unsigned char)((flags_ & HandlerFlags) | (other.flags_ & ValueFlags));
    // An int 5 already read as text has "5" cached in the source, but ptr_ was reset here; with
    // the flag kept, getString would follow a null pointer.
    if (other.kind_ != KindString) flags_ &= (unsigned char)~FlagStringCached;
    kind_ = other.kind_;
    if (other.flags_ & FlagBoolCached) bool_ = other.bool_;
    if (other.flags_ & FlagDoubleCached) double_ = other.double_;
    if (other.flags_ & FlagIntCached) int_ = other.int_;
}

// For an attribute that holds no value yet: members are overwritten without releasing a string, so
// one that owns text must not be passed through here. Unlike assignValues, this also clears the
// handler, the pending link and the handler flags.
void CAttribute::assignValuesInit(CAttribute const& other) {
    nextPending_ = nullptr;
    handler_ = nullptr;
    flags_ = 0;
    ptr_.text = nullptr;
    kind_ = other.kind_;
    if (other.kind_ == KindString)
        ptr_.text = new CString(*other.ptr_.text);
    else if (other.flags_ & FlagPointerSet)
        ptr_.pointer = other.ptr_.pointer;
    flags_ = other.flags_ & ValueFlags;
    if (other.kind_ != KindString) flags_ &= (unsigned char)~FlagStringCached;
    // Copied whether or not their flags are set; readers go by flags_, so a number without its
    // flag is ignored.
    bool_ = other.bool_;
    double_ = other.double_;
    int_ = other.int_;
}

} // namespace zek
