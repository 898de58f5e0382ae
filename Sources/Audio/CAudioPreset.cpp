#include "CAudioPreset.h"

#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CResourceReader.h"

namespace zek {

namespace {

// As the UTF-8 writer encodes a code: surrogates and codes past U+10FFFF are dropped.
int encodedLength(int code) {
    const unsigned c = (unsigned)code;
    if (c <= 0x7F) return 1;
    if (c <= 0x7FF) return 2;
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    if (c <= 0xFFFF) return 3;
    return c <= 0x10FFFF ? 4 : 0;
}

} // namespace

long long encodedLength(CString const& text) {
    long long bytes = 0;
    for (int i = 0; i < text.getLength(); ++i)
        bytes += encodedLength(text[i]);
    return bytes;
}

CString clipName(CString const& text, long long maxBytes) {
    long long bytes = 0;
    for (int i = 0; i < text.getLength(); ++i) {
        bytes += encodedLength(text[i]);
        if (bytes > maxBytes) return text.substr(0, i);
    }
    return text;
}

void CAudioPreset::setIdAndName(CString const& id, CString const& displayName) {
    name = id;
    name += ":";
    name += clipName(displayName, CInputStream::MaxStringLength - encodedLength(name));
}

namespace {

// Upper limits of the counts in a record; the bytes left bound them further.
constexpr long long MaxItemCount = 1 << 20;
constexpr long long MaxPresetCount = 1 << 20;
// Least bytes of one item block (key length, data length) and of one preset record
// (name length, item count).
constexpr int MinItemBytes = 8;
constexpr int MinPresetBytes = 8;

// Whether the text fits a string field when written. A parameter's full name is written as
// one, so a key that does not fit names no parameter.
bool fitsStringField(CString const& text) {
    return encodedLength(text) <= CInputStream::MaxStringLength;
}

long readCount(CInputStream& is, int& count) {
    long long raw = 0;
    if (long err = is.readDWord32LE(raw)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    count = (int)(unsigned)raw; // the record's count is a signed 32-bit number
    return 0;
}

// Opens name, reads one compressed block tagged tag and imports it into target.
template <class T> long loadBlock(T& target, CString const& name, int tag) {
    CResourceReader reader;
    if (long err = reader.open(name)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    CInputStream::ByteBuffer payload;
    if (long err = reader.readCompressedData(payload, tag)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    CMemoryReader memory(payload);
    if (long err = target.importData(memory)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    return 0;
}

} // namespace

CAudioPreset& CAudioPreset::operator=(CAudioPreset const& other) {
    if (&other != this) {
        name = other.name;
        items = other.items;
    }
    return *this;
}

long CAudioPreset::exportData(COutputStream& os) const {
    if (long err = os.writeString(name)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    if (long err = os.writeDWord32LE(items.getCount())) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    for (auto const& node : items) {
        if (long err = os.writeString(node.key)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
        const int n = node.value.getLength();
        if (long err = os.writeDWord32LE(n)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
        if (n > 0)
            if (long err = os.write(node.value.data.data, n))
                return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    }
    return 0;
}

long CAudioPreset::importData(CInputStream& is) {
    items.clear();
    if (long err = is.readString(name)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    // Whole, unless the record written next would not read back; the id stays whole when it can.
    if (encodedLength(name) > CInputStream::MaxStringLength) {
        const int colon = name.findChar(':');
        const CString id = colon < 0 ? CString() : name.substr(0, colon);
        if (colon < 0 || encodedLength(id) >= CInputStream::MaxStringLength)
            name = clipName(name);
        else
            setIdAndName(id, name.substr(colon + 1));
    }
    int count = 0;
    if (long err = readCount(is, count)) return err;
    if (count < 1) return 0;
    // A count the remaining bytes cannot hold is refused before anything grows.
    if (long err = is.checkReadSize(count, MaxItemCount, MinItemBytes))
        return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    for (int i = 0; i < count; ++i) {
        CString key;
        if (long err = is.readString(key)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
        long long length = 0;
        if (long err = is.readDWord32LE(length)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
        if (long err = is.checkReadSize(length, CInputStream::MaxBlockSize))
            return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
        // Such an item (its key read from bytes that are no UTF-8, each a character of three bytes)
        // is passed over: stored, it would make the record written next unreadable.
        if (!fitsStringField(key)) {
            if (length > 0)
                if (long err = is.skip((int)length)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
            continue;
        }
        CAudioPresetItem& item = items[key];
        item.data.freeData();
        item.data.data = nullptr;
        item.data.capacity = 0;
        item.data.allocinit((int)length);
        if (length > 0)
            if (long err = is.read(item.data.data, (int)length))
                return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    }
    return 0;
}

long CAudioPreset::load(CString const& resName) {
    return loadBlock(*this, resName, PresetBlockTag);
}

CAudioPresetBank& CAudioPresetBank::operator=(CAudioPresetBank const& other) {
    if (&other == this) return *this;
    name = other.name;
    presets.setItemCount(other.presets.getCount());
    for (int i = 0; i < other.presets.getCount(); ++i)
        presets[i] = other.presets[i];
    return *this;
}

long CAudioPresetBank::exportData(COutputStream& os) const {
    if (long err = os.writeString(name)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    if (long err = os.writeDWord32LE(presets.getCount())) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    for (CAudioPreset const& preset : presets)
        if (long err = preset.exportData(os)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    return 0;
}

long CAudioPresetBank::importData(CInputStream& is) {
    if (long err = is.readString(name)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    name = clipName(name);
    int count = 0;
    if (long err = readCount(is, count)) return err;
    if (count < 1) {
        presets.setItemCount(0);
        return 0;
    }
    if (long err = is.checkReadSize(count, MaxPresetCount, MinPresetBytes))
        return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    presets.setItemCount(count);
    for (int i = 0; i < count; ++i)
        if (long err = presets[i].importData(is)) return ZEK_PASS_ERROR(err, "Audio/CAudioPreset");
    return 0;
}

long CAudioPresetBank::load(CString const& resName) {
    return loadBlock(*this, resName, BankBlockTag);
}

} // namespace zek
