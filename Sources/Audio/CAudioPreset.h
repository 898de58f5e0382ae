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

// The longest name, in characters, that the product gives a program, preset, bank, group,
// channel or colour scheme. Whatever it writes reads back: a string field holds at most 61440 bytes
// of UTF-8 (four to a character at most), a program's name carries its registry id before it, and
// a preset item of at most 65536 bytes holds the names of every group or channel. Longer names read
// from files from elsewhere, the host state or the shared banks keep their first MaxNameLength
// characters too (a name longer than a reader accepts is refused with its record).
constexpr int MaxNameLength = 255;

// A name given to the product: its first MaxNameLength characters.
CString clipName(CString const& name);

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
    // Clears the items, then reads a preset record, its id and name clipped; an item whose key
    // would not fit a string field when written is passed over, as no parameter's name is that
    // long. On failure the items read so far stay: callers that need all or nothing read into a
    // temporary.
    long importData(CInputStream& is);
    // A whole preset file or embedded resource: one 'aprs' block.
    long load(CString const& name);
    // Names the preset "id:name", the name clipped.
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
