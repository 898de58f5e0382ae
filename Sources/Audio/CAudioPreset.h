#pragma once
#include "CArray.h"
#include "CBuffer.h"
#include "CInputStream.h"
#include "CMap.h"
#include "COutputStream.h"
#include "CString.h"

namespace zek {

// Four-character tags of the compressed blocks that carry a preset, a bank, or a
// list of banks (a u32 count, then each bank's record).
constexpr int PresetBlockTag = 0x73727061;      // 'aprs'
constexpr int BankBlockTag = 0x6B6E6261;        // 'abnk'
constexpr int SharedBanksBlockTag = 0x74736C61; // 'alst'

// Names (of programs, presets, banks, groups, channels, colour schemes) are kept whole, up to what
// their readers take back: a string field holds at most CInputStream::MaxStringLength bytes of UTF-8,
// the whole "id:name" of a program or preset included. A text read from bytes that are no UTF-8 can
// grow when written (each stray byte reads as U+FFFD, three bytes), so one read is bounded the same.

// The bytes text takes as UTF-8 when written (codes that are not written take none).
long long encodedLength(CString const& text);
// text's longest head of whole characters that takes at most maxBytes as UTF-8.
CString clipName(CString const& text, long long maxBytes = CInputStream::MaxStringLength);

// The bytes one parameter exported into a preset (definition name, then its storage
// record). Capacity and length are the same number. Plain value.
class CAudioPresetItem {
public:
    CBuffer<unsigned char, 48, CZekMemAllocator> data;

    int getLength() const { return data.capacity; }
};

// A named snapshot of a registry's storable parameters: item key (the parameter's
// name relative to the registry's hierarchy) to its exported bytes, in ordinal key
// order. Plain value class with no lock of its own; its holder serialises access.
class CAudioPreset : public CCheckedObject {
public:
    using ItemMap = CMap<CString, CAudioPresetItem>;

    CAudioPreset() = default;
    CAudioPreset(CAudioPreset const& other) : name(other.name), items(other.items) {}
    CAudioPreset& operator=(CAudioPreset const& other);

    // Removes every item; the name stays.
    void clear() { items.clear(); }

    long exportData(COutputStream& os) const;
    // Clears the items, then reads a preset record, its name clipped after the id; an item whose key
    // would not fit a string field when written is passed over, as no parameter's name is that
    // long. On failure the items read so far stay: callers that need all or nothing read into a
    // temporary.
    long importData(CInputStream& is);
    // A whole preset file or embedded resource: one 'aprs' block.
    long load(CString const& name);
    // Names the preset "id:name", the name clipped so that the whole fits a string field.
    void setIdAndName(CString const& id, CString const& displayName);

    CString name;
    ItemMap items;
};

// A named, ordered list of presets, each allocated on its own. Plain value class
// with no lock of its own.
class CAudioPresetBank : public CCheckedObject {
public:
    CAudioPresetBank() = default;
    CAudioPresetBank(CAudioPresetBank const& other) { *this = other; }
    CAudioPresetBank& operator=(CAudioPresetBank const& other);

    CAudioPreset& operator[](int i) { return presets[i]; }
    CAudioPreset const& operator[](int i) const { return presets[i]; }
    int getItemCount() const { return presets.getCount(); }
    // The name, clipped.
    void setName(CString const& text) { name = clipName(text); }
    void setName(char const* text) { setName(CString(text)); }
    void setName(wchar_t const* text) { setName(CString(text)); }
    CString const& getName() const { return name; }

    long exportData(COutputStream& os) const;
    // Reads the name, clipped, resizes to the count read and imports every preset in place; a
    // failure leaves what was read so far.
    long importData(CInputStream& is);
    // A whole bank file or embedded resource: one 'abnk' block.
    long load(CString const& name);

    CString name;
    CStructArray<CAudioPreset> presets;
};

} // namespace zek
