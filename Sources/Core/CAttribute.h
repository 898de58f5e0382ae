#pragma once
#include <cstddef>

#include "CMemoryBlockPoolAllocator.h"
#include "CString.h"

namespace zek {

class CObject;
class CAttribute;

// An attribute handler of an object class: runs after the named attribute got a new
// value; returns an error code (0 for success).
using CAttributeHandler = long (*)(CObject*, CAttribute&);

// The value of one attribute of a tree object, and the value type of every attribute
// map and event argument map. Holds one value of one kind (bool, double, int, string,
// pointer or undefined) and converts it on demand to bool, double, int or text through
// a fixed table, caching each successful conversion until the next assignment, so each
// kind is converted at most once per value. Owns its cached text (a pool-allocated
// CString); a stored pointer is not owned. Also carries two links of the owning
// object's handler machinery (pending list, remembered handler), which assignments
// between attributes never copy. Reads may run on several threads at once (a cache
// is filled under a process-wide lock and published through the flags); assignments
// and the handler links belong to the owning object's thread and must not overlap
// any read.
class CAttribute {
public:
    enum Kind : unsigned char {
        KindBool = 0,
        KindDouble = 1,
        KindInt = 2,
        KindString = 3,
        KindPointer = 4,
        KindUndefined = 5,
    };
    static constexpr int KindCount = 6;

    enum Flag : unsigned char {
        FlagBoolCached = 0x01,
        FlagDoubleCached = 0x02,
        FlagIntCached = 0x04,
        FlagStringCached = 0x08,
        FlagPointerSet = 0x10,
        FlagHandlerPending = 0x20,
        FlagHandlerKnown = 0x40,
        // Final text from users, files or hosts: object setters never read its braces
        // as references.
        FlagLiteral = 0x80,
        ValueFlags = 0x9F,
        HandlerFlags = 0x60,
    };

    // Undefined, all flags clear.
    constexpr CAttribute() noexcept = default;
    // Same as assignValuesInit: the copy's handler links are clear.
    CAttribute(CAttribute const& other) { assignValuesInit(other); }
    ~CAttribute() {
        if (flags_ & FlagStringCached) deleteString();
    }
    // Same as assignValues: this attribute keeps its own handler links.
    CAttribute& operator=(CAttribute const& other) {
        assignValues(other);
        return *this;
    }

    // Attributes live in map nodes; a separately created one comes from the pool too.
    static void* operator new(std::size_t size) noexcept { return CMemoryBlockPoolAllocator::allocmem(size); }
    static void operator delete(void* p) { freemem(p); }

    // --- Reading: the value in the requested kind, caller's default when it has none ---
    bool getBool(bool defaultValue = false);
    int getInt(int defaultValue = 0);
    double getDouble(double defaultValue = 0.0);
    // The value as text, cached and owned by the attribute; valid until the next
    // assignment or destruction. The shared empty string when it has no text (pointer).
    CString const& getString();
    // Writes the text into out (defaultValue when it has none); caches nothing.
    void getStringConst(CString& out, CString const& defaultValue) const;
    // The stored pointer of a pointer attribute; null for every other kind.
    void* getPointer() const { return kind_ == KindPointer ? ptr_.pointer : nullptr; }
    // The owned text while string cached is set (always for a string attribute), else
    // null. Reads without converting, so it works on a const attribute.
    CString const* getCachedString() const { return (flags_ & FlagStringCached) ? ptr_.text : nullptr; }

    Kind getKind() const { return Kind(kind_); }
    bool isUndefined() const { return kind_ == KindUndefined; }
    bool isString() const { return kind_ == KindString; }
    bool isPointer() const { return kind_ == KindPointer; }
    unsigned char getFlags() const { return flags_; }
    bool hasFlag(Flag f) const { return (flags_ & f) != 0; }

    // --- Assigning: each replaces kind and value, keeping the handler links ---
    void assignBool(bool value);
    CAttribute& operator=(int value);
    CAttribute& operator=(double value);
    // Text in its most specific kind (assignOptimal); null counts as empty text.
    CAttribute& operator=(char const* text);
    // A bool would silently become an int here; use assignBool.
    CAttribute& operator=(bool) = delete;
    // Stores a pointer (kind pointer); the attribute does not own it.
    void assignPointer(void* value);
    // Undefined, keeping the handler links.
    void assignUndefined();
    // Int for the canonical decimal text of a 32-bit integer, undefined for the empty
    // text, bool for "true"/"false", else a string holding a copy in the text's width.
    void assignOptimal(CString const& text);
    // assignOptimal, and a string result is marked literal.
    void assignLiteral(CString const& text);
    bool isLiteral() const { return (flags_ & FlagLiteral) != 0; }
    // Takes the other's kind, value and cached conversions (not its cached text unless
    // it is a string attribute); keeps this attribute's handler links.
    void assignValues(CAttribute const& other);
    // The same into an attribute that holds nothing yet; handler links become clear.
    void assignValuesInit(CAttribute const& other);
    // Frees the owned text when string cached is set; leaves flags and field to the
    // caller.
    void deleteString();

    // --- Handler links, written only by the owning object ---
    bool isHandlerPending() const { return (flags_ & FlagHandlerPending) != 0; }
    void setHandlerPending(bool pending) { setFlag(FlagHandlerPending, pending); }
    bool isHandlerKnown() const { return (flags_ & FlagHandlerKnown) != 0; }
    void setHandlerKnown(bool known) { setFlag(FlagHandlerKnown, known); }
    CAttribute* getNextPending() const { return nextPending_; }
    void setNextPending(CAttribute* next) { nextPending_ = next; }
    // The remembered handler; meaningful only while handler known is set.
    CAttributeHandler getHandler() const { return handler_; }
    // Remembers the handler and sets handler known.
    void setHandler(CAttributeHandler handler) {
        handler_ = handler;
        flags_ |= FlagHandlerKnown;
    }

private:
    // A conversion from this attribute's kind into the destination (the cache field of
    // the target kind, or a CString for text); false when there is none.
    using Converter = bool (CAttribute::*)(void*) const;
    // Indexed [source kind][target kind].
    static Converter const Converters[KindCount][KindCount];

    bool convert(int targetKind, void* dest) const;
    // Whether the cache of flag is filled (acquire), and its publication (release).
    bool isCached(unsigned char flag) const;
    void publish(unsigned char flag);
    // The cached value of kind, converted and published on the first read that
    // succeeds; the caller's default while the conversion fails.
    template <class T, class Cache> T readCached(unsigned char flag, int kind, Cache& cache, T defaultValue);

    bool convertBoolToDouble(void* dest) const;
    bool convertBoolToInt(void* dest) const;
    bool convertBoolToString(void* dest) const;
    bool convertDoubleToBool(void* dest) const;
    bool convertDoubleToInt(void* dest) const;
    bool convertDoubleToString(void* dest) const;
    bool convertIntToBool(void* dest) const;
    bool convertIntToDouble(void* dest) const;
    bool convertIntToString(void* dest) const;
    bool convertStringToBool(void* dest) const;
    bool convertStringToDouble(void* dest) const;
    bool convertStringToInt(void* dest) const;
    bool convertPointerToBool(void* dest) const;
    bool convertPointerToDouble(void* dest) const;
    bool convertPointerToInt(void* dest) const;
    bool convertPointerToString(void* dest) const;
    bool convertUndefToBool(void* dest) const;
    bool convertUndefToDouble(void* dest) const;
    bool convertUndefToInt(void* dest) const;
    bool convertUndefToString(void* dest) const;

    // Frees the cached text and clears the value flags, keeping the handler flags.
    void resetValue();
    // Makes the attribute own a copy of text, reusing an owned string object.
    void storeText(CString const& text);
    void setFlag(Flag f, bool on) {
        if (on)
            flags_ |= f;
        else
            flags_ &= (unsigned char)~f;
    }

    union TextOrPointer {
        CString* text; // owned, while string cached is set
        void* pointer; // not owned, while pointer set is set
    };

    CAttribute* nextPending_ = nullptr;
    CAttributeHandler handler_ = nullptr;
    double double_ = 0.0;
    TextOrPointer ptr_{nullptr};
    int int_ = 0;
    unsigned char bool_ = 0;
    unsigned char flags_ = 0;
    unsigned char kind_ = KindUndefined;
};

} // namespace zek
