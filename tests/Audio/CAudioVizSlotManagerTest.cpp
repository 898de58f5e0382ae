#include "CAudioVizSlotManager.h"
#include "CErrorCode.h"
#include "CMemoryReader.h"
#include "CWriteSeqBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zek::audio_viz_slot_manager_test {
namespace {

using NameList = std::vector<std::pair<unsigned, std::string>>;

std::string ascii(CString const& s) {
    return s.convertToASCII().getCStr();
}

// Reads a slot-names reply back.
NameList readNames(CAudioVizSlotManager& manager) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ(0, manager.requestExportSlotNames(out));
    CInputStream::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    CMemoryReader reader(buffer);
    unsigned count = 0;
    EXPECT_EQ(0, reader.read(&count, 4));
    NameList names;
    for (unsigned i = 0; i < count; ++i) {
        unsigned slot = 0;
        CString text;
        EXPECT_EQ(0, reader.read(&slot, 4));
        EXPECT_EQ(0, reader.readString(text));
        names.emplace_back(slot, ascii(text));
    }
    long long left = -1;
    EXPECT_TRUE(reader.getBytesLeft(left));
    EXPECT_EQ(0, left);
    return names;
}

CMap<int, CString> namesMap(std::vector<std::pair<int, const char*>> const& entries) {
    CMap<int, CString> map;
    for (auto const& [slot, text] : entries)
        map[slot] = text;
    return map;
}

CAudioVizData* meter(double value) {
    auto* record = new CAudioVizDataMeter;
    record->value = value;
    return record;
}

// Reads the groups of one that storeUndelivered wrote; returns the meter values.
std::vector<double> readGroups(CInputStream::ByteBuffer const& buffer, const char* name) {
    CMemoryReader reader(buffer);
    std::vector<double> values;
    long long left = 0;
    while (reader.getBytesLeft(left) && left > 0) {
        unsigned count = 0;
        CString text;
        EXPECT_EQ(0, reader.read(&count, 4));
        EXPECT_EQ(1u, count);
        EXPECT_EQ(0, reader.readString(text));
        EXPECT_EQ(name, ascii(text));
        CPtrKeeper<CAudioVizData*> record;
        EXPECT_EQ(0, CAudioVizData::createAndLoad(reader, record));
        if (!record) break;
        values.push_back(static_cast<CAudioVizDataMeter*>(record.get())->value);
    }
    return values;
}

std::vector<double> poll(CAudioVizSlot& slot, const char* name, int instance) {
    CWriteSeqBuffer out(256);
    EXPECT_EQ(0, slot.storeUndelivered(out, name, instance));
    CInputStream::ByteBuffer buffer;
    out.moveToBuffer(buffer);
    return readGroups(buffer, name);
}

TEST(CAudioVizSlotManagerTest, EmptyTableRepliesWithACountOfZero) {
    CAudioVizSlotManager manager;
    CWriteSeqBuffer out(256);
    ASSERT_EQ(0, manager.requestExportSlotNames(out));
    EXPECT_EQ(4, out.getWriteSize());
    EXPECT_TRUE(readNames(manager).empty());
}

TEST(CAudioVizSlotManagerTest, TwoInstancesWantingSlotFive) {
    CAudioVizSlotManager manager;
    const int first = (int)manager.addInstance();
    const int second = (int)manager.addInstance();
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, second);

    // The second instance names its wish first; the first one refreshes first.
    manager.updateSlotNames(namesMap({{5, "6: B (Stereo)|color=2"}}), second);
    manager.updateSlotNames(namesMap({{5, "6: A (Stereo)|color=1"}}), first);
    CAudioVizSlot* owned = manager.acquireExportSlot(5, first);
    ASSERT_NE(nullptr, owned);
    EXPECT_EQ(first, owned->getOwner());
    EXPECT_EQ(nullptr, manager.acquireExportSlot(5, second));
    // The same instance cannot take it twice (two of its groups wanting one slot).
    EXPECT_EQ(nullptr, manager.acquireExportSlot(5, first));

    // The shown name is whoever named it first, independent of ownership.
    EXPECT_EQ((NameList{{5, "6: B (Stereo)|color=2"}}), readNames(manager));

    // A non-owner's release leaves the slot owned.
    manager.releaseExportSlot(5, second);
    EXPECT_EQ(first, owned->getOwner());

    // The owner's release frees it and drops its name; the other can take it now.
    const int version = manager.getNamesVersion();
    manager.releaseExportSlot(5, first);
    EXPECT_EQ(-1, owned->getOwner());
    EXPECT_EQ(version, manager.getNamesVersion()); // its entry was not the shown one
    EXPECT_EQ(owned, manager.acquireExportSlot(5, second));
}

TEST(CAudioVizSlotManagerTest, NameUpdatesBumpTheVersionWhenTheShownNameMayChange) {
    CAudioVizSlotManager manager;
    EXPECT_EQ(0, manager.getNamesVersion());
    manager.updateSlotNames(namesMap({{0, "1: A"}, {47, "48: A"}}), 1);
    EXPECT_EQ(1, manager.getNamesVersion());
    manager.updateSlotNames(namesMap({{0, "1: B"}}), 2);
    EXPECT_EQ(1, manager.getNamesVersion()); // appended behind A
    manager.updateSlotNames(namesMap({{0, "1: B2"}}), 2);
    EXPECT_EQ(1, manager.getNamesVersion()); // not the shown entry
    manager.updateSlotNames(namesMap({{0, "1: A (renamed)"}, {47, "48: A"}}), 1);
    EXPECT_EQ(2, manager.getNamesVersion());
    EXPECT_EQ((NameList{{0, "1: A (renamed)"}, {47, "48: A"}}), readNames(manager));

    // Dropping A's entries: B becomes the shown name of slot 0, slot 47 goes.
    manager.updateSlotNames(CMap<int, CString>(), 1);
    EXPECT_EQ(3, manager.getNamesVersion());
    EXPECT_EQ((NameList{{0, "1: B2"}}), readNames(manager));
}

TEST(CAudioVizSlotManagerTest, SlotNumbersOutsideTheTableAreIgnored) {
    CAudioVizSlotManager manager;
    for (int slot : {-1, 48, 1000, -2147483647 - 1}) {
        EXPECT_EQ(nullptr, manager.getSlot(slot));
        EXPECT_EQ(nullptr, manager.acquireExportSlot(slot, 1));
        manager.releaseExportSlot(slot, 1);
        manager.attachViz(slot, "meter");
        manager.detachViz(slot, "meter");
    }
    manager.updateSlotNames(namesMap({{-1, "none"}, {48, "none"}, {3, "4: A"}}), 1);
    EXPECT_EQ((NameList{{3, "4: A"}}), readNames(manager));
}

TEST(CAudioVizSlotManagerTest, PendingAttachmentsNetOut) {
    CAudioVizSlotManager manager;
    manager.attachViz(7, "meter");
    manager.attachViz(7, "meter");
    manager.detachViz(7, "spectrum");
    manager.attachViz(7, "spectrum"); // back to 0: removed
    manager.attachViz(7, "waveform");
    manager.detachViz(7, "waveform");

    CPtrKeeper<CAudioVizSlot::CountMap*> changes;
    manager.getSlot(7)->takePendingAttachments(changes);
    ASSERT_TRUE(changes);
    EXPECT_EQ(1, changes->getCount());
    ASSERT_NE(nullptr, changes->findNode("meter"));
    EXPECT_EQ(2, changes->findNode("meter")->value);

    // The slot keeps none after the hand-over.
    manager.getSlot(7)->takePendingAttachments(changes);
    EXPECT_FALSE(changes);

    // Applied counts survive the owner; a count back at 0 is removed.
    CAudioVizSlot& slot = *manager.getSlot(7);
    EXPECT_EQ(2, slot.applyAttachment("meter", 2));
    EXPECT_EQ(0, slot.applyAttachment("meter", -2));
    EXPECT_TRUE(slot.getAttachments()->isEmpty());
}

TEST(CAudioVizSlotManagerTest, RecordWithTwoImportersDiesAtTheSecondRead) {
    CAudioVizSlotManager manager;
    CAudioVizSlot& slot = *manager.acquireExportSlot(2, 1);
    slot.submitVizData("meter", meter(0.5), 10.0, 2);
    slot.submitVizData("meter", meter(0.6), 10.1, 2);

    EXPECT_EQ((std::vector<double>{0.6, 0.5}), poll(slot, "meter", 2)); // newest first
    EXPECT_EQ(2, slot.getDataCount("meter"));
    EXPECT_TRUE(poll(slot, "meter", 2).empty()); // read once per importer
    EXPECT_EQ((std::vector<double>{0.6, 0.5}), poll(slot, "meter", 3));
    EXPECT_EQ(0, slot.getDataCount("meter"));

    // A newer record reaches an importer that already read the older ones.
    slot.submitVizData("meter", meter(0.7), 10.2, 2);
    slot.submitVizData("meter", meter(0.8), 10.3, 1);
    EXPECT_EQ((std::vector<double>{0.8, 0.7}), poll(slot, "meter", 2));
    EXPECT_EQ(1, slot.getDataCount("meter"));
    EXPECT_TRUE(poll(slot, "other", 2).empty());
}

TEST(CAudioVizSlotManagerTest, UnreadRecordsExpireAfterThreeQuarterSeconds) {
    CAudioVizSlotManager manager;
    CAudioVizSlot& slot = *manager.acquireExportSlot(0, 1);
    // One reader attached twice expects two reads: one poll does not free it.
    slot.submitVizData("meter", meter(0.1), 1.0, 2);
    slot.submitVizData("meter", meter(0.2), 1.5, 2);
    EXPECT_EQ(2u, poll(slot, "meter", 4).size());
    EXPECT_EQ(2, slot.getDataCount("meter"));

    slot.cleanup(1.75); // limit 1.0: nothing is older
    EXPECT_EQ(2, slot.getDataCount("meter"));
    slot.cleanup(1.8);
    EXPECT_EQ(1, slot.getDataCount("meter"));
    slot.cleanup(10.0);
    EXPECT_EQ(0, slot.getDataCount("meter"));
    ASSERT_TRUE(slot.dataMap);
    EXPECT_NE(nullptr, slot.dataMap->findNode("meter")); // the name stays

    slot.submitVizData("meter", meter(0.3), 11.0, 1);
    slot.removeData("meter");
    EXPECT_EQ(nullptr, slot.dataMap->findNode("meter"));
    slot.submitVizData("meter", meter(0.4), 11.0, 1);
    manager.releaseExportSlot(0, 1);
    EXPECT_FALSE(slot.dataMap);
}

} // namespace
} // namespace zek::audio_viz_slot_manager_test
