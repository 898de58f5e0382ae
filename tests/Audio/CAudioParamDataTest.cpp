/*
 * Checks a store of strings and raw byte blocks that share one run of integer ids. The tests add,
 * move, copy and remove items, then compare the lookups with the ids handed out. Others write the
 * store to bytes, compare these with a hand-built record, and load such records back, whole and
 * damaged. The id counter ties them together: it follows the largest id loaded and stays put when
 * a load fails.
 */
#include "CAudioParamData.h"

#include <gtest/gtest.h>

#include "AudioParamTestSupport.h"

namespace zek::test::audio_param_data_test {
namespace {

CAudioParamData::ByteBuffer bytesOf(std::vector<unsigned char> const& v) {
    CAudioParamData::ByteBuffer b;
    b.allocinit((int)v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        b.data[i] = v[i];
    return b;
}

// Takes capacity as the length, so it fits only buffers sized exactly to their content.
std::vector<unsigned char> toVector(CAudioParamData::ByteBuffer const& b) {
    return std::vector<unsigned char>(b.data, b.data + b.capacity);
}

TEST(CAudioParamDataTest, IdsLookupsAndRemoval) {
    CAudioParamData data;
    EXPECT_EQ(data.addString(CString("a")), 1);
    EXPECT_EQ(data.addEmptyRawData(), 2);
    EXPECT_EQ(data.addRawData(bytesOf({9, 8})), 3);
    EXPECT_EQ(str(data.getString(1)), "a");
    // Id 2 exists but holds raw data, so asking for a string yields the shared empty object;
    // comparing addresses proves it is that very object.
    EXPECT_EQ(&data.getString(2), &CString::EmptyString);
    EXPECT_EQ(&data.getRawData(1), &CAudioParamData::EmptyRawData);
    EXPECT_EQ(toVector(data.getRawData(3)), (std::vector<unsigned char>{9, 8}));
    data.removeItem(42);
    data.removeItem(1);
    EXPECT_EQ(data.getItemCount(), 2);
    // Freed ids are not handed out again: 1 is vacant, yet the next item gets 4.
    EXPECT_EQ(data.addString(CString("b")), 4);
}

TEST(CAudioParamDataTest, CopyItemTakesTheNextIdAndSurvivesMissingIds) {
    CAudioParamData source, target;
    for (int i = 0; i < 5; ++i)
        source.addString(CString::itos(i + 1));
    target.addString(CString("x"));
    target.addString(CString("y"));
    // The copy takes the target's own next id, 3 after x and y, not the source id 5. Each source
    // string spells its own id, so "5" shows that the right one was read.
    EXPECT_EQ(target.copyItem(5, &source), 3);
    EXPECT_EQ(str(target.getString(3)), "5");
    // A missing id (or no source) still yields an item of the asked kind.
    const int missing = target.copyItem(77, &source, 1);
    EXPECT_EQ(missing, 4);
    EXPECT_TRUE(target.hasItem(missing));
    EXPECT_EQ(str(target.getString(missing)), "");
    const int missingRaw = target.copyItem(77, nullptr, 2);
    EXPECT_EQ(target.getItems().findNode(missingRaw)->value->getDataType(), 2);
}

TEST(CAudioParamDataTest, MoveRawDataTakesTheBlock) {
    CAudioParamData data;
    CAudioParamData::ByteBuffer bytes = bytesOf(std::vector<unsigned char>(100, 7));
    // Kept before the move, which nulls the buffer, so that the address check can show the block
    // changed hands without a copy.
    unsigned char const* block = bytes.data;
    const int id = data.moveRawData(bytes);
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_EQ(bytes.capacity, 0);
    EXPECT_EQ(data.getRawData(id).data, block);
    EXPECT_EQ(data.getRawData(id).capacity, 100);
}

TEST(CAudioParamDataTest, RecordGoldenBytesAndRoundTrip) {
    CAudioParamData data;
    data.addString(CString("ab"));
    data.addRawData(bytesOf({1, 2, 3}));
    Record golden;
    // The item count comes first, then for each item its id, its type (1 string, 2 raw) and its
    // content; raw content is a length, here 3, and the bytes.
    golden.u32(2).u32(1).u32(1).str("ab").u32(2).u32(2).u32(3).raw({1, 2, 3});
    EXPECT_EQ(written([&](COutputStream& os) { return data.store(os); }), golden.data);

    CAudioParamData loaded;
    loaded.addString(CString("old"));
    CMemoryReader in = golden.reader();
    ASSERT_EQ(loaded.load(in), 0);
    EXPECT_EQ(loaded.getItemCount(), 2);
    EXPECT_EQ(str(loaded.getString(1)), "ab");
    EXPECT_EQ(toVector(loaded.getRawData(2)), (std::vector<unsigned char>{1, 2, 3}));

    Record sparse;
    // Ids may have gaps: one item with id 7 lifts the counter to 7, so the next add returns 8.
    sparse.u32(1).u32(7).u32(1).str("z");
    CMemoryReader in2 = sparse.reader();
    ASSERT_EQ(loaded.load(in2), 0);
    EXPECT_EQ(loaded.addString(CString("n")), 8);

    Record empty;
    empty.u32(0);
    CMemoryReader in3 = empty.reader();
    ASSERT_EQ(loaded.load(in3), 0);
    EXPECT_EQ(loaded.getItemCount(), 0);
    EXPECT_EQ(loaded.getLastId(), 0);
}

TEST(CAudioParamDataTest, AssignCopiesItemsUnderTheSameIds) {
    CAudioParamData a, b;
    a.addString(CString("p"));
    a.addString(CString("q"));
    a.removeItem(1);
    b.addString(CString("gone"));
    b.assign(a);
    // Id 1 was held by b and is gone from a, so its absence shows that assign replaces the old
    // items instead of merging.
    EXPECT_FALSE(b.hasItem(1));
    EXPECT_EQ(str(b.getString(2)), "q");
    EXPECT_EQ(b.getLastId(), 2);
}

// Ids are taken as read, 0 included; the counter rises only past a larger one.
TEST(CAudioParamDataTest, RecordWithItemIdZeroLoads) {
    Record record;
    record.u32(2).u32(0).u32(1).str("zero").u32(3).u32(1).str("three");
    CAudioParamData data;
    CMemoryReader in = record.reader();
    ASSERT_EQ(message(data.load(in)), "");
    EXPECT_EQ(str(data.getString(0)), "zero");
    EXPECT_EQ(str(data.getString(3)), "three");
    EXPECT_EQ(data.getLastId(), 3);
    Record only;
    only.u32(1).u32(0).u32(1).str("zero");
    CAudioParamData single;
    CMemoryReader in2 = only.reader();
    ASSERT_EQ(message(single.load(in2)), "");
    EXPECT_EQ(single.getLastId(), 0);
    EXPECT_EQ(single.addString(CString("next")), 1);
    EXPECT_EQ(str(single.getString(0)), "zero");
}

// Bad records fail with a reason and leave the object as it was.
TEST(CAudioParamDataTest, BadRecordsFailAndLeaveTheObjectUnchanged) {
    Record good;
    good.u32(2).u32(1).u32(1).str("ab").u32(2).u32(2).u32(3).raw({1, 2, 3});
    struct Case {
        char const* what;
        Record record;
        char const* expected; // line 0, or "" for any message
    } cases[] = {
        {"type 3", Record().u32(1).u32(1).u32(3).u32(0), "Unknown data type 3 encountered"},
        {"truncated", good.cut(good.data.size() - 1), ""},
        {"item count beyond the bytes", Record().u32(0xFFFFFFFF).u32(1).u32(1).u32(0), ""},
        {"raw length beyond the bytes", Record().u32(1).u32(1).u32(2).u32(0x7FFFFFFF).raw({1}), ""},
        {"huge id", Record().u32(1).u32(0x7FFFFFFF).u32(1).u32(0),
         "Invalid data item id 2147483647 encountered"},
    };
    // The kept item has id 1, which most of the records use too, so a partly applied load would
    // show in its text, the count or the counter. The huge id is the top of a signed 32-bit int
    // and leaves no room for a next one.
    for (auto const& c : cases) {
        CAudioParamData data;
        data.addString(CString("keep"));
        CMemoryReader in = c.record.reader();
        const std::string text = message(data.load(in));
        EXPECT_FALSE(text.empty()) << c.what;
        if (*c.expected) {
            EXPECT_EQ(text, c.expected) << c.what;
        }
        EXPECT_EQ(data.getItemCount(), 1) << c.what;
        EXPECT_EQ(str(data.getString(1)), "keep") << c.what;
        EXPECT_EQ(data.getLastId(), 1) << c.what;
    }
}

} // namespace
} // namespace zek::test::audio_param_data_test
