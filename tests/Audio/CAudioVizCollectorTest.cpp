/*
 * Tests the collector that queues visualisation records from audio sources and hands them to
 * polls, within one plug-in instance or across instances through a shared table of 48 export
 * slots. addInstance() builds an environment, a parameter collector and a viz collector; block()
 * stands for one audio block, and poll() fetches a reply that readReply() parses back into items.
 * Attachments and slot ownership take effect at the exporting instance's next block, so tests call
 * block() between attaching and submitting. Shown slot names follow parameter writes without a
 * block. The slot table belongs to the process, so SetUp() resets it.
 */
#include "CAudioVizCollector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "AudioParamObjTestSupport.h"
#include "CAudioEnv.h"
#include "VizBlockTestSupport.h"
#include "ZekTestThreads.h"

namespace zek::test::audio_viz_collector_test {
namespace {

// One record as a poll delivered it.
struct Item {
    std::string source;
    unsigned kind = 0;
    // -1 for a record of the instance's own sources, otherwise the export slot, counted from 0,
    // that it was imported from.
    int slot = 0;
    // Local records keep the time they were submitted with; imported ones arrive with 0.
    double time = 0.0;
    double value = 0.0; // meters only
};

struct Reply {
    double replyTime = 0.0;
    std::vector<Item> items;
    // Bytes of the whole reply. An empty one is 12: 8 for the reply time and 4 for the zero count
    // that ends it.
    std::size_t size = 0;
};

// Reads a poll reply back: reply time, groups (count, name, items), end mark.
Reply readReply(std::vector<unsigned char> const& bytes) {
    Reply reply;
    reply.size = bytes.size();
    CMemoryReader reader(bytes.data(), (int)bytes.size());
    EXPECT_EQ(0, reader.read(&reply.replyTime, 8));
    // Each group opens with its record count, and a count of 0 is the end mark. A read that fails
    // before that mark means the reply was cut short.
    for (;;) {
        unsigned count = 0;
        if (reader.read(&count, 4) != 0) {
            ADD_FAILURE() << "reply ends without its end mark";
            break;
        }
        if (count == 0) break;
        CString name;
        EXPECT_EQ(0, reader.readString(name));
        for (unsigned i = 0; i < count; ++i) {
            CPtrKeeper<CAudioVizData*> record;
            EXPECT_EQ(0, CAudioVizData::createAndLoad(reader, record));
            // Without a record the fields below would be read through a null pointer; the loop
            // goes on, so the rest of the reply is still checked.
            if (!record) continue;
            Item item{str(name), record->kind, record->slot, record->time, 0.0};
            // value is a member of the meter type, so the cast needs the kind check first.
            if (record->kind == CAudioVizData::KindMeter)
                item.value = static_cast<CAudioVizDataMeter*>(record.get())->value;
            reply.items.push_back(item);
        }
    }
    // Bytes left after the end mark would mean that writer and reader disagree on the layout.
    long long left = -1;
    EXPECT_TRUE(reader.getBytesLeft(left));
    EXPECT_EQ(0, left);
    return reply;
}

CAudioVizData* meter(double value, int group = 0) {
    // The caller gets a bare pointer and passes it to submitVizData(), after which no test touches
    // or deletes it. The group decides which export slot the record can go to; the fixed time 1.25
    // makes it recognisable in a reply.
    auto* record = new CAudioVizDataMeter;
    record->value = value;
    record->group = group;
    record->time = 1.25;
    return record;
}

// One plug-in instance: environment, parameters and visualisation collector.
struct Instance {
    CObject* node = nullptr;
    CAudioEnv* env = nullptr;
    CAudioParamCollector* params = nullptr;
    CAudioVizCollector* viz = nullptr;

    void block() { runVizBlock(*env, *viz); }
    Reply poll(double rate = 30.0) {
        return readReply(written([&](CWriteSeqBuffer& out) { return viz->requestVizData(out, rate); }));
    }
    // Value of the source's enable parameter; -1 while it has no information.
    double enable(char const* source) {
        CAudioParam& p = params->getParam(CString(source) + "-enable");
        // Checked before the storage is read, as a parameter nobody has switched yet has no
        // information. The -2.0 below differs from off (0), on (1) and this -1.
        if (!p.getInfo()) return -1.0;
        return p.getStorage().getElementValue(0, 0, -2.0);
    }
};

class VizCollectorTest : public ParamObjTest {
protected:
    void SetUp() override {
        // A fresh export-slot table: the process keeps one for its life, with the
        // attachments the instances of earlier tests left in it.
        CAudioVizCollector::GlobalVizSlotManager.reset();
        ParamObjTest::SetUp();
        ASSERT_EQ(registerAudioVizCollectorClass(), 0);
        CAudioParamDef* enableDef = nullptr;
        ASSERT_EQ(tryMake(audio, names::TagAudioParam, "param-enable-viz",
                          {{"element-size", "1"},
                           {"converter", "shared::audio.paramcvt.enum-enable"},
                           {"min-values", "0"},
                           {"max-values", "1"},
                           {"def-values", "0"}},
                          enableDef),
                  0);
        slotDef = declareNumber("export-slot", "0");
        colorDef = declareNumber("export-color", "0");
        nameDef = declareString("instance-name", "x");
        ASSERT_NE(slotDef, nullptr);
    }
    // A new instance under the root; exporting ones take part in the slot table.
    Instance& addInstance(bool exporting) {
        Instance i;
        const std::string name = "inst" + std::to_string(instances.size());
        i.node = make(root, name.c_str());
        EXPECT_EQ(tryMake(i.node, "audio:audio-env", "audio-env", {}, i.env), 0);
        EXPECT_EQ(
            tryMake(i.node, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, i.params),
            0);
        if (exporting) {
            // Defined before the collector reads them.
            i.params->getParam(CString("audio.export-slot")).assignParamInfo(slotDef->getInfo(), nullptr, {});
            i.params->getParam(CString("audio.export-color"))
                .assignParamInfo(colorDef->getInfo(), nullptr, {});
            i.params->getParam(CString("plugin.modMain.instance-name"))
                .assignParamInfo(nameDef->getInfo(), nullptr, {});
            i.params->getParam(CString("plugin.modMain.io-params.group-names"))
                .assignParamInfo(nameDef->getInfo(), nullptr, {});
        }
        EXPECT_EQ(tryMake(i.node, "audio:viz-collector", "viz-collector",
                          {{"env", "^audio-env"},
                           {"param-collector", "^param-collector"},
                           {"export-slot-param", exporting ? "audio.export-slot" : ""},
                           {"export-color-param", exporting ? "audio.export-color" : ""}},
                          i.viz),
                  0);
        instances.push_back(i);
        return instances.back();
    }
    // Sets group g's wanted slot value (0 none, 1 ... 48 the slots 0 ... 47).
    static void wantSlot(Instance& i, int group, double value) {
        write(i.params->getParam(CString("audio.export-slot")), group, 0, {value}, true);
    }
    static void setText(Instance& i, char const* param, int element, char const* text) {
        i.params->getParam(CString(param)).setStringElement(0, element, CString(text), nullptr, nullptr, {});
    }
    static std::vector<unsigned char> slotNames(Instance& i) {
        return written([&](CWriteSeqBuffer& out) { return i.viz->requestExportSlotNames(out); });
    }
    // The shown name of a slot in a names reply ("" when absent).
    static std::string shownName(std::vector<unsigned char> const& bytes, unsigned wanted) {
        CMemoryReader reader(bytes.data(), (int)bytes.size());
        // The reply is a count, then a slot number and a text for each slot shown. Returning at
        // the first match leaves the rest unread.
        unsigned count = 0;
        EXPECT_EQ(0, reader.read(&count, 4));
        for (unsigned k = 0; k < count; ++k) {
            unsigned slot = 0;
            CString text;
            EXPECT_EQ(0, reader.read(&slot, 4));
            EXPECT_EQ(0, reader.readString(text));
            if (slot == wanted) return str(text);
        }
        return "";
    }

    CAudioParamDef* slotDef = nullptr;
    CAudioParamDef* colorDef = nullptr;
    CAudioParamDef* nameDef = nullptr;
    // A deque keeps the instances in place while more are added.
    std::deque<Instance> instances;
};

TEST_F(VizCollectorTest, EmptyPollIsTwelveBytesAndCarriesReplyTimeAndRate) {
    Instance& a = addInstance(false);
    Reply first = a.poll(60.0);
    EXPECT_EQ(12u, first.size);
    // No block has run yet, so the environment's time is still 0.
    EXPECT_EQ(0.0, first.replyTime);
    // The rate asked for by a poll waits as pending until a block takes it over.
    EXPECT_EQ(60.0, a.env->pendingVizRequestValue);
    a.block();
    EXPECT_EQ(60.0, a.env->vizRequestValue);
    Reply second = a.poll();
    EXPECT_EQ(12u, second.size);
    // One block of 512 samples at 44100 Hz, about 0.0116 s.
    EXPECT_DOUBLE_EQ(512.0 / 44100.0, second.replyTime);
    // Without a slot table the names reply is a single 0.
    EXPECT_EQ(std::vector<unsigned char>(4, 0), slotNames(a));
}

TEST_F(VizCollectorTest, QueueKeepsNewest1024AndPollEmptiesIt) {
    Instance& a = addInstance(false);
    CAudioViz* src = a.viz->getViz(CString("meter"));
    EXPECT_EQ(src, a.viz->getViz(CString("meter")));
    EXPECT_EQ("meter", str(src->getName()));
    a.viz->attachViz(src);
    a.block();
    // One record more than the queue holds, so the oldest has to make room.
    for (int i = 0; i < 1025; ++i)
        a.viz->submitVizData(src, meter(i));
    EXPECT_EQ(1024, a.viz->getQueuedCount(src));
    Reply reply = a.poll();
    ASSERT_EQ(1024u, reply.items.size());
    EXPECT_EQ(1.0, reply.items.front().value); // record 0 was dropped
    EXPECT_EQ(1024.0, reply.items.back().value);
    EXPECT_EQ(-1, reply.items.front().slot);
    EXPECT_EQ(1.25, reply.items.front().time);
    EXPECT_TRUE(a.poll().items.empty());
}

TEST_F(VizCollectorTest, RecordsWithoutListenersAreDropped) {
    Instance& a = addInstance(false);
    CAudioViz* src = a.viz->getViz(CString("meter"));
    a.viz->submitVizData(src, meter(1.0));
    EXPECT_EQ(0, a.viz->getQueuedCount(src));
    a.viz->attachViz(src);
    a.block();
    a.viz->submitVizData(src, meter(2.0));
    a.viz->detachViz(src);
    a.block();
    a.viz->submitVizData(src, meter(3.0));
    Reply reply = a.poll();
    // Record 2 was queued before the detach took effect and is still delivered; 1 came too early
    // and 3 too late.
    ASSERT_EQ(1u, reply.items.size());
    EXPECT_EQ(2.0, reply.items[0].value);
}

TEST_F(VizCollectorTest, AttachmentsReachTheEnableParameterAtTheNextBlock) {
    Instance& a = addInstance(false);
    CAudioViz* src = a.viz->getViz(CString("meter"));
    a.viz->attachViz(src);
    // Attach and detach cancel out before a block looks at them, so the parameter is not even
    // defined.
    a.viz->detachViz(src);
    a.block();
    EXPECT_EQ(-1.0, a.enable("meter")); // never touched
    a.viz->attachViz(src);
    EXPECT_EQ(-1.0, a.enable("meter")); // waits for the block
    a.block();
    EXPECT_EQ(1.0, a.enable("meter"));
    a.viz->attachViz(src);
    a.block();
    a.viz->detachViz(src);
    a.block();
    EXPECT_EQ(1.0, a.enable("meter")); // one listener left
    a.viz->detachViz(src);
    a.block();
    EXPECT_EQ(0.0, a.enable("meter"));
    EXPECT_EQ(0u, src->attachCount);
}

TEST_F(VizCollectorTest, DetachingMoreThanAttachedSwitchesTheSourceOff) {
    Instance& a = addInstance(false);
    CAudioViz* src = a.viz->getViz(CString("meter"));
    a.viz->attachViz(src);
    a.block();
    a.viz->detachViz(src);
    // One detach too many. The count stops at 0 instead of wrapping round, as an unsigned value
    // would below 0, so the next attach makes it 1 and switches the source on again.
    a.viz->detachViz(src);
    a.block();
    EXPECT_EQ(0u, src->attachCount);
    EXPECT_EQ(0.0, a.enable("meter"));
    a.viz->attachViz(src);
    a.block();
    EXPECT_EQ(1.0, a.enable("meter"));
}

TEST_F(VizCollectorTest, ExportedRecordDiesAtTheSecondImportersPoll) {
    Instance& exporter = addInstance(true);
    Instance& one = addInstance(true);
    Instance& two = addInstance(true);
    wantSlot(exporter, 0, 8); // slot 7
    one.viz->attachExportViz(7, CString("meter"));
    two.viz->attachExportViz(7, CString("meter"));
    exporter.block();
    ASSERT_NE(nullptr, exporter.viz->getGroupSlot(0));
    CAudioViz* src = exporter.viz->getViz(CString("meter"));
    // One count per importer, kept per group: both listen to slot 7, which group 0 holds. That is
    // enough to switch the source on with no local listener.
    EXPECT_EQ(2, src->groupAttachCount[0]);
    EXPECT_EQ(1.0, exporter.enable("meter"));

    exporter.viz->submitVizData(src, meter(0.5, 0));
    CAudioVizSlot* slot = exporter.viz->getGroupSlot(0);
    EXPECT_EQ(1, slot->getDataCount(CString("meter")));
    EXPECT_EQ(0, exporter.viz->getQueuedCount(src)); // nobody listens locally

    Reply r1 = one.poll();
    ASSERT_EQ(1u, r1.items.size());
    EXPECT_EQ(7, r1.items[0].slot);
    EXPECT_EQ(0.0, r1.items[0].time);
    EXPECT_EQ(0.5, r1.items[0].value);
    // The record stays in the slot until as many polls have read it as importers were counted,
    // here two.
    EXPECT_EQ(1, slot->getDataCount(CString("meter")));
    EXPECT_TRUE(one.poll().items.empty()); // read once per importer

    Reply r2 = two.poll();
    ASSERT_EQ(1u, r2.items.size());
    EXPECT_EQ(0, slot->getDataCount(CString("meter")));
}

TEST_F(VizCollectorTest, RecordReadByOneImporterTwiceWaitsForExpiry) {
    Instance& exporter = addInstance(true);
    Instance& importer = addInstance(true);
    wantSlot(exporter, 0, 15); // slot 14
    importer.viz->attachExportViz(14, CString("meter"));
    // The same importer attached twice counts as two readers, but it is given each record once, so
    // the second read never comes. The record goes by age instead, after the time is moved on by
    // 0.8 s and a block runs.
    importer.viz->attachExportViz(14, CString("meter"));
    exporter.block();
    CAudioViz* src = exporter.viz->getViz(CString("meter"));
    exporter.viz->submitVizData(src, meter(0.5, 0));
    CAudioVizSlot* slot = exporter.viz->getGroupSlot(0);
    EXPECT_EQ(1u, importer.poll().items.size());
    EXPECT_TRUE(importer.poll().items.empty());
    EXPECT_EQ(1, slot->getDataCount(CString("meter"))); // two readers expected
    exporter.env->timePosition += 0.8;
    exporter.block();
    EXPECT_EQ(0, slot->getDataCount(CString("meter")));
}

// Lets a number of writes through, then fails every one.
class FailingWriter : public COutputStream {
public:
    explicit FailingWriter(int allowed) : allowed_(allowed) {}
    long write(void const*, int) override {
        // With allowed = 2 the comparison sees 2 and 1, which pass, then 0, which fails; the count
        // goes on falling, so later writes fail too.
        if (allowed_-- <= 0)
            return ZEK_ERROR(0, "Tests/FailingWriter", CString::EmptyString, "@zekstr_Test_Full Full.");
        return 0;
    }

private:
    int allowed_;
};

TEST_F(VizCollectorTest, FailedPollReturnsErrorAndDropsTakenRecords) {
    Instance& a = addInstance(false);
    CAudioViz* src = a.viz->getViz(CString("meter"));
    a.viz->attachViz(src);
    a.block();
    // The error strikes at the first, second, third or fifth write. In each case the record was
    // already taken from the queue and is not put back, so the next round starts empty.
    for (int allowed : {0, 1, 2, 4}) {
        SCOPED_TRACE(allowed);
        a.viz->submitVizData(src, meter(1.0));
        FailingWriter out(allowed);
        EXPECT_EQ("Full.", message(a.viz->requestVizData(out, 30.0)));
        EXPECT_EQ(0, a.viz->getQueuedCount(src));
    }
}

TEST_F(VizCollectorTest, LocalAndExportListenersBothReceive) {
    Instance& exporter = addInstance(true);
    Instance& importer = addInstance(true);
    wantSlot(exporter, 2, 4); // group 2 on slot 3
    CAudioViz* src = exporter.viz->getViz(CString("meter"));
    exporter.viz->attachViz(src);
    importer.viz->attachExportViz(3, CString("meter"));
    exporter.block();
    // Group 2 holds slot 3 and the source has a local listener too, so this record goes both ways.
    exporter.viz->submitVizData(src, meter(0.25, 2));
    // A record of another group stays local.
    exporter.viz->submitVizData(src, meter(0.75, 1));
    Reply local = exporter.poll();
    ASSERT_EQ(2u, local.items.size());
    EXPECT_EQ(-1, local.items[0].slot);
    EXPECT_EQ(1.25, local.items[0].time);
    Reply imported = importer.poll();
    ASSERT_EQ(1u, imported.items.size());
    EXPECT_EQ(0.25, imported.items[0].value);
    EXPECT_EQ(3, imported.items[0].slot);
    EXPECT_EQ(0.0, imported.items[0].time);

    // The importer leaves: the exporter's source falls back to its local listener.
    importer.viz->detachExportViz(3, CString("meter"));
    // The exporter learns of the detach at its own next block.
    exporter.block();
    EXPECT_EQ(1u, src->attachCount);
    EXPECT_EQ(0, src->exportAttachCount);
    EXPECT_EQ(1.0, exporter.enable("meter"));
}

TEST_F(VizCollectorTest, TwoInstancesWantingSlotFive) {
    Instance& a = addInstance(true);
    Instance& b = addInstance(true);
    setText(a, "plugin.modMain.instance-name", 0, "Alpha");
    setText(a, "plugin.modMain.io-params.group-names", 0, "Main");
    setText(b, "plugin.modMain.instance-name", 0, "Beta");
    setText(b, "plugin.modMain.io-params.group-names", 0, "Side");
    write(b.params->getParam(CString("audio.export-color")), 0, 0, {3}, true);
    wantSlot(b, 0, 6); // B names slot 5 first
    wantSlot(a, 0, 6);
    a.block(); // A refreshes first and owns it
    b.block();
    EXPECT_EQ(a.viz->getGroupSlot(0), a.viz->getSlotManager()->getSlot(5));
    EXPECT_EQ(nullptr, b.viz->getGroupSlot(0));
    // B keeps 5 as the slot it wants without owning it. The pending retry lets it claim the slot
    // later, though none of its own parameters changes again.
    EXPECT_EQ(5, b.viz->getGroupSlotNumber(0));
    EXPECT_TRUE(b.viz->isSlotRetryPending());
    // The shown name is the first to arrive, whoever owns the slot.
    EXPECT_EQ("6: Beta (Side)|color=3", shownName(slotNames(a), 5));

    b.block();
    EXPECT_EQ(nullptr, b.viz->getGroupSlot(0)); // still owned by A

    // A gives the slot up; B takes it at its next block though no shown name moved.
    wantSlot(a, 0, 0);
    a.block();
    EXPECT_EQ(0, a.viz->getOwnedSlotCount());
    b.block();
    EXPECT_EQ(b.viz->getSlotManager()->getSlot(5), b.viz->getGroupSlot(0));
    EXPECT_FALSE(b.viz->isSlotRetryPending());
}

// A group renamed on one thread while another picks the export slot: each update
// reads only its own parameter, so neither waits for the other's lock.
TEST_F(VizCollectorTest, RenamesBesideSlotChoicesOnAnotherThread) {
    Instance& a = addInstance(true);
    runSideBySide(
        std::chrono::milliseconds(1500),
        {
            [&](int i) { setText(a, "plugin.modMain.io-params.group-names", 0, i % 2 ? "Main" : "Side"); },
            [&](int i) { wantSlot(a, 0, i % 2 ? 7 : 8); },
        });
    // Which write came last on each thread is open, so both parameters are set once more before
    // the text is compared. No block runs: the shown name follows the writes alone.
    setText(a, "plugin.modMain.io-params.group-names", 0, "Main");
    wantSlot(a, 0, 7);
    EXPECT_EQ("7: x (Main)|color=0", shownName(slotNames(a), 6));
}

TEST_F(VizCollectorTest, LeavingInstanceTakesItsNamesAlong) {
    Instance& a = addInstance(true);
    Instance& b = addInstance(true);
    setText(a, "plugin.modMain.instance-name", 0, "Alpha");
    setText(b, "plugin.modMain.instance-name", 0, "Beta");
    wantSlot(b, 0, 21); // B's text is shown, A owns the slot
    wantSlot(a, 0, 21);
    a.block();
    b.block();
    // The x in brackets is the default of the name parameter, as no group name was set here.
    EXPECT_EQ("21: Beta (x)|color=0", shownName(slotNames(a), 20));
    b.viz->releaseListeners();
    // With B's text withdrawn, the text A had registered for the same slot comes forward.
    EXPECT_EQ("21: Alpha (x)|color=0", shownName(slotNames(a), 20));
}

TEST_F(VizCollectorTest, TwoGroupsWantingOneSlot) {
    Instance& a = addInstance(true);
    setText(a, "plugin.modMain.instance-name", 0, "Alpha");
    setText(a, "plugin.modMain.io-params.group-names", 0, "Left");
    setText(a, "plugin.modMain.io-params.group-names", 1, "Right");
    wantSlot(a, 0, 10);
    wantSlot(a, 1, 10);
    a.block();
    // Group 0 gets the slot and group 1 is left waiting, yet the text shown is that of group 1:
    // name and ownership are settled apart.
    EXPECT_NE(nullptr, a.viz->getGroupSlot(0));
    EXPECT_EQ(nullptr, a.viz->getGroupSlot(1));
    EXPECT_TRUE(a.viz->isSlotRetryPending());
    EXPECT_EQ("10: Alpha (Right)|color=0", shownName(slotNames(a), 9));
    a.block(); // the slot is its own: no endless refresh
    EXPECT_EQ(1, a.viz->getOwnedSlotCount());
}

TEST_F(VizCollectorTest, WantedSlotsOutsideTheTableNameNone) {
    Instance& a = addInstance(true);
    // 0 means no slot, -3 lies below the range and 49 one above the last value, 48. 1e300 does not
    // fit an int and NaN compares unequal to everything, so both have to be caught before a
    // conversion to int, which would be undefined for them.
    const double cases[] = {0.0, -3.0, 49.0, 1e300, std::numeric_limits<double>::quiet_NaN()};
    for (double value : cases) {
        SCOPED_TRACE(value);
        wantSlot(a, 0, value);
        a.block();
        EXPECT_EQ(-1, a.viz->getGroupSlotNumber(0));
        EXPECT_EQ(0, a.viz->getOwnedSlotCount());
        // Slot 47 stays without a name, so large values are refused, not clamped to the last slot.
        EXPECT_EQ("", shownName(slotNames(a), 47));
    }
    wantSlot(a, 0, 48); // the last slot
    a.block();
    EXPECT_EQ(a.viz->getSlotManager()->getSlot(47), a.viz->getGroupSlot(0));
    EXPECT_EQ("48: x (x)|color=0", shownName(slotNames(a), 47));
}

TEST_F(VizCollectorTest, ListenSlotsOutsideTheTableAreIgnored) {
    Instance& importer = addInstance(true);
    // 48 is one past the last slot. -2147483647 - 1 is the lowest int, written this way because
    // 2147483648 does not fit an int.
    for (int slot : {-1, 48, 1000000, -2147483647 - 1})
        importer.viz->attachExportViz(slot, CString("meter"));
    importer.viz->detachExportViz(48, CString("meter"));
    Reply reply = importer.poll();
    EXPECT_EQ(12u, reply.size);
}

TEST_F(VizCollectorTest, RecordGroupsOutsideTheTableStayLocal) {
    Instance& exporter = addInstance(true);
    Instance& importer = addInstance(true);
    wantSlot(exporter, 0, 2);
    CAudioViz* src = exporter.viz->getViz(CString("meter"));
    importer.viz->attachExportViz(1, CString("meter"));
    exporter.block();
    // Export listeners only: a record of no group is dropped.
    exporter.viz->submitVizData(src, meter(1.0, 8));
    // A group number selects a per-group entry such as groupAttachCount[0], so it has to be
    // checked at both ends, 8 as well as -1.
    exporter.viz->submitVizData(src, meter(1.0, -1));
    EXPECT_EQ(0, exporter.viz->getQueuedCount(src));
    EXPECT_TRUE(importer.poll().items.empty());
    // With a local listener it is queued.
    exporter.viz->attachViz(src);
    exporter.block();
    exporter.viz->submitVizData(src, meter(2.0, 9));
    Reply local = exporter.poll();
    ASSERT_EQ(1u, local.items.size());
    EXPECT_EQ(2.0, local.items[0].value);
    EXPECT_TRUE(importer.poll().items.empty());
}

TEST_F(VizCollectorTest, PollAnnouncesChangedSlotNames) {
    Instance& a = addInstance(true);
    // A poll notifies when the slot names have changed since the last one, which the counter makes
    // visible.
    struct Counter : CUpdateListener {
        void onUpdate(CUpdateData const*) override { ++count; }
        int count = 0;
    } counter;
    counter.setUpdateNotifier(a.viz, nullptr);
    a.poll();
    EXPECT_EQ(1, counter.count); // first poll sees the version for the first time
    a.poll();
    EXPECT_EQ(1, counter.count);
    // The wanted slot alone changes the shown names; the next poll reports it with no block in
    // between.
    wantSlot(a, 3, 30);
    a.poll();
    EXPECT_EQ(2, counter.count);
    // The counter is a local while the collector lives on past this scope, so it is unhooked here.
    counter.setUpdateNotifier(nullptr, nullptr);
}

TEST_F(VizCollectorTest, ClearDropsQueuedAndExportedRecords) {
    Instance& exporter = addInstance(true);
    Instance& importer = addInstance(true);
    wantSlot(exporter, 0, 12);
    CAudioViz* src = exporter.viz->getViz(CString("meter"));
    exporter.viz->attachViz(src);
    importer.viz->attachExportViz(11, CString("meter"));
    exporter.block();
    exporter.viz->submitVizData(src, meter(1.0));
    // Empties the local queue and the records already placed in the slot, but keeps the slot
    // itself: getGroupSlot(0) is used right after.
    exporter.viz->clear();
    EXPECT_EQ(0, exporter.viz->getQueuedCount(src));
    EXPECT_EQ(0, exporter.viz->getGroupSlot(0)->getDataCount(CString("meter")));
    EXPECT_TRUE(importer.poll().items.empty());
}

TEST_F(VizCollectorTest, InitFailsOnMissingEnvironment) {
    Instance i;
    // Built by hand, since addInstance() expects every object to be made without error.
    i.node = make(root, "lonely");
    ASSERT_EQ(tryMake(i.node, "audio:audio-env", "audio-env", {}, i.env), 0);
    ASSERT_EQ(tryMake(i.node, "audio:param-collector", "param-collector", {{"env", "^audio-env"}}, i.params),
              0);
    // The environment attribute names nothing.
    const long err = tryMake(i.node, "audio:viz-collector", "viz-collector",
                             {{"env", "^nothing"}, {"param-collector", "^param-collector"}}, i.viz);
    EXPECT_NE("", message(err));
}

} // namespace
} // namespace zek::test::audio_viz_collector_test
