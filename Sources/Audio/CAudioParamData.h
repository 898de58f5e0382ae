#pragma once
#include "CBuffer.h"
#include "CInputStream.h"
#include "CMap.h"
#include "COutputStream.h"
#include "CPtr.h"
#include "CString.h"

namespace zek {

// One value of a string or raw parameter element. Owned by the CAudioParamData
// that holds it; `copy` hands a new item to the caller. No locks.
class CAudioParamDataItem : public CCheckedObject {
public:
    virtual ~CAudioParamDataItem() = default;
    virtual CAudioParamDataItem* copy() const = 0;
    virtual long store(COutputStream& os) = 0;
    virtual long load(CInputStream& is) = 0;
    // 1 string, 2 raw.
    virtual int getDataType() const = 0;
};

// A text item: one string field in records.
class CAudioParamDataItemString : public CAudioParamDataItem {
public:
    CAudioParamDataItemString() = default;
    explicit CAudioParamDataItemString(CString const& text) : text(text) {}

    CAudioParamDataItem* copy() const override { return new CAudioParamDataItemString(text); }
    long store(COutputStream& os) override;
    long load(CInputStream& is) override;
    int getDataType() const override { return 1; }

    CString text;
};

// A byte item: u32 length and the bytes in records.
class CAudioParamDataItemRaw : public CAudioParamDataItem {
public:
    using ByteBuffer = CBuffer<unsigned char, 48>;

    // Largest payload accepted from a stream.
    static constexpr int MaxRawLength = 0x1000000;

    CAudioParamDataItemRaw() = default;
    explicit CAudioParamDataItemRaw(ByteBuffer const& bytes) : bytes(bytes) {}

    CAudioParamDataItem* copy() const override { return new CAudioParamDataItemRaw(bytes); }
    long store(COutputStream& os) override;
    long load(CInputStream& is) override;
    int getDataType() const override { return 2; }

    // The capacity is the length.
    ByteBuffer bytes;
};

// The string and raw items that the elements of a storage or a change name by id.
// Ids come from a running counter and mean something only with their object; a
// copied item always gets a new id in the receiving object. Owns its items. No
// locks: the owner serialises access (the parameter lock, or the audio thread).
class CAudioParamData {
public:
    using ByteBuffer = CBuffer<unsigned char, 48>;
    using ItemMap = CMap<int, CPtrKeeper<CAudioParamDataItem*>>;

    // Largest item id accepted from a stream; keeps the id counter far from overflow.
    static constexpr int MaxItemId = 0x3FFFFFFF;
    // Least bytes of one item in a record: id, type and a payload length.
    static constexpr int MinItemBytes = 12;

    // Returned for ids without a raw item; never changed.
    static ByteBuffer const EmptyRawData;

    CAudioParamData() = default;
    CAudioParamData(CAudioParamData const&) = delete;
    CAudioParamData& operator=(CAudioParamData const&) = delete;

    int addString(CString const& text);
    int addRawData(ByteBuffer const& bytes);
    int addEmptyRawData();
    // Takes over bytes and leaves them empty.
    int moveRawData(ByteBuffer& bytes);
    // Stores a copy of source's item id under the next id and returns that id. An
    // id that source does not hold gets an empty item of missingType (1 string,
    // 2 raw) so the caller's element still names an item of its kind.
    int copyItem(int id, CAudioParamData const* source, int missingType = 1);
    void removeItem(int id);
    bool hasItem(int id) const { return items_.findNode(id) != nullptr; }

    CString const& getString(int id) const;
    ByteBuffer const& getRawData(int id) const;

    void assign(CAudioParamData const& other);
    // Exchanges the items and id counters of the two objects.
    void swap(CAudioParamData& other);
    // Destroys every item and restarts the ids at 1.
    void clear();

    long store(COutputStream& os) const;
    // Replaces the content by the record; on failure the object is unchanged.
    long load(CInputStream& is);

    int getLastId() const { return lastId_; }
    int getItemCount() const { return items_.getCount(); }
    ItemMap const& getItems() const { return items_; }

private:
    int put(CAudioParamDataItem* item);

    int lastId_ = 0;
    ItemMap items_;
};

} // namespace zek
