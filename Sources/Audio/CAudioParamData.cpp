/*
 * Stores the string and byte values that parameter elements refer to by integer id, and turns them
 * into stream records and back. Adding or copying an item ends in put, which takes the next id
 * from the running counter, while assign and swap carry ids and counter over unchanged. The
 * getters fall back to a shared empty value when an id is missing or names the other kind. load
 * fills a separate object and swaps it in last, which makes it all or nothing.
 */
#include "CAudioParamData.h"

#include "CErrorCode.h"

namespace zek {

CAudioParamData::ByteBuffer const CAudioParamData::EmptyRawData{};

long CAudioParamDataItemString::store(COutputStream& os) {
    if (long err = os.writeString(text)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    return 0;
}

long CAudioParamDataItemString::load(CInputStream& is) {
    if (long err = is.readString(text)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    return 0;
}

long CAudioParamDataItemRaw::store(COutputStream& os) {
    if (long err = os.writeDWord32LE(bytes.capacity)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    if (bytes.capacity > 0)
        if (long err = os.write(bytes.data, bytes.capacity))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    return 0;
}

long CAudioParamDataItemRaw::load(CInputStream& is) {
    long long length = 0;
    if (long err = is.readDWord32LE(length)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    // Checked before allocinit, so a length beyond the limit costs no memory and the casts to int
    // below lose nothing.
    if (long err = is.checkReadSize(length, MaxRawLength))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    // A local buffer takes the bytes, so a read that breaks off leaves the item's old content in
    // place.
    ByteBuffer read;
    read.allocinit((int)length);
    if (length > 0)
        if (long err = is.read(read.data, (int)length)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    bytes.moveFrom(read);
    return 0;
}

int CAudioParamData::put(CAudioParamDataItem* item) {
    // The counter is raised first, so a new or cleared object hands out 1 as its first id.
    const int id = ++lastId_;
    items_[id] = item; // replaces (and destroys) an item already under that id
    return id;
}

int CAudioParamData::addString(CString const& text) {
    return put(new CAudioParamDataItemString(text));
}

int CAudioParamData::addRawData(ByteBuffer const& bytes) {
    return put(new CAudioParamDataItemRaw(bytes));
}

int CAudioParamData::addEmptyRawData() {
    return put(new CAudioParamDataItemRaw(EmptyRawData));
}

int CAudioParamData::moveRawData(ByteBuffer& bytes) {
    auto* item = new CAudioParamDataItemRaw;
    item->bytes.moveFrom(bytes);
    return put(item);
}

// missingType matters only when nothing is found; an existing item is copied with its own type.
// With lastId_ at 3, copying id 7 returns 4, so the caller must put the returned id into its
// element.
int CAudioParamData::copyItem(int id, CAudioParamData const* source, int missingType) {
    auto* node = source ? source->items_.findNode(id) : nullptr;
    if (node && node->value) return put(node->value->copy());
    if (missingType == 2) return addEmptyRawData();
    return addString(CString::EmptyString);
}

void CAudioParamData::removeItem(int id) {
    items_.erase(id);
}

// The type check is what makes the static_cast valid. A found text is returned by reference into
// the item, so it holds only until that item is removed or replaced.
CString const& CAudioParamData::getString(int id) const {
    auto* node = items_.findNode(id);
    if (node && node->value && node->value->getDataType() == 1)
        return static_cast<CAudioParamDataItemString const*>(node->value.get())->text;
    return CString::EmptyString;
}

CAudioParamData::ByteBuffer const& CAudioParamData::getRawData(int id) const {
    auto* node = items_.findNode(id);
    if (node && node->value && node->value->getDataType() == 2)
        return static_cast<CAudioParamDataItemRaw const*>(node->value.get())->bytes;
    return EmptyRawData;
}

void CAudioParamData::assign(CAudioParamData const& other) {
    if (&other == this) return;
    items_.clear();
    // Ids stay the same here, unlike in copyItem, so elements copied along with the data still
    // name the right items.
    lastId_ = other.lastId_;
    for (auto& node : other.items_)
        if (node.value) items_[node.key] = node.value->copy();
}

void CAudioParamData::swap(CAudioParamData& other) {
    if (&other == this) return;
    // Ownership moves through held in three steps. Only pointers change hands, so no item is
    // copied or destroyed.
    ItemMap held;
    for (auto& node : items_)
        held[node.key] = node.value.take();
    items_.clear();
    for (auto& node : other.items_)
        items_[node.key] = node.value.take();
    other.items_.clear();
    for (auto& node : held)
        other.items_[node.key] = node.value.take();
    const int id = lastId_;
    lastId_ = other.lastId_;
    other.lastId_ = id;
}

void CAudioParamData::clear() {
    items_.clear();
    lastId_ = 0;
}

long CAudioParamData::store(COutputStream& os) const {
    if (long err = os.writeDWord32LE(items_.getCount())) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    for (auto& node : items_) {
        CAudioParamDataItem* item = node.value.get();
        if (long err = os.writeDWord32LE(node.key)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
        if (long err = os.writeDWord32LE(item->getDataType()))
            return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
        if (long err = item->store(os)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    }
    return 0;
}

long CAudioParamData::load(CInputStream& is) {
    CAudioParamData loaded;
    long long n = 0;
    if (long err = is.readDWord32LE(n)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    if (long err = is.checkReadSize(n, MaxItemId, MinItemBytes))
        return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    for (long long i = 0; i < n; ++i) {
        long long id = 0, type = 0;
        if (long err = is.readDWord32LE(id)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
        if (id > MaxItemId)
            return ZEK_ERROR(0, "Audio/CAudioParamData", CString::EmptyString,
                             "@zekstr_CAudioParamData_load_IdError Invalid data item id %1 encountered",
                             CString::itos(id));
        // The counter ends at the highest id read, whatever the order: ids 2, 9, 5 leave 9, and
        // the next put gives 10 instead of replacing a loaded item.
        if (id > loaded.lastId_) loaded.lastId_ = (int)id;
        if (long err = is.readDWord32LE(type)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
        CAudioParamDataItem* item = nullptr;
        if (type == 1)
            item = new CAudioParamDataItemString;
        else if (type == 2)
            item = new CAudioParamDataItemRaw;
        else
            return ZEK_ERROR(0, "Audio/CAudioParamData", CString::EmptyString,
                             "@zekstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                             CString::itos(type));
        // The map owns the item before its payload is read, so a failing load frees it together
        // with loaded.
        loaded.items_[(int)id] = item;
        if (long err = item->load(is)) return ZEK_PASS_ERROR(err, "Audio/CAudioParamData");
    }
    swap(loaded);
    return 0;
}

} // namespace zek
