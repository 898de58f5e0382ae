/*
 * Tests live parameters, which keep one storage for the main side and another for the audio side.
 * A write alters the main storage at once and queues an event in the collector; drain then brings
 * the audio storage up to date. Most tests therefore write, look at the main storage or the
 * pending events, and drain before checking the audio side. Other cases cover subscribers, resets,
 * export and import, locking and late definition.
 */
#include "CAudioParam.h"

#include <gtest/gtest.h>

#include "AudioParamObjTestSupport.h"
#include "CAudioEvent.h"

namespace zek::test::audio_param_test {
namespace {

using Vec = std::vector<double>;

class ParamTest : public ParamObjTest {};

TEST_F(ParamTest, WideningFillsTheGapWithDefaults) {
    CAudioParam& p = live("p", declareNumber("p", "10,11,12,13;7"));
    write(p, 0, 0, {1, 2}, true);
    // Empties the queue, so that the pending event examined below comes from the next write alone.
    drain();
    write(p, 0, 5, {99});
    // The write at 5 finds two elements. Indices 2 and 3 take their defaults 12 and 13, index 4
    // lies past the four defaults and takes default 0, which is 10.
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{1, 2, 12, 13, 10, 99}));
    // The audio side receives one widened change.
    CAudioEventList* pending = collector->getPendingEvents();
    ASSERT_NE(pending, nullptr);
    ASSERT_EQ(pending->getCount(), 1);
    // The range now starts at the old end of the group: elements 2 to 5, so first is 2 and count
    // is 4.
    EXPECT_EQ(pending->head->change.first, 2);
    EXPECT_EQ(pending->head->change.count, 4);
    drain();
    EXPECT_EQ(values(p.getAudioStorage(), 0), (Vec{1, 2, 12, 13, 10, 99}));
}

TEST_F(ParamTest, DefiningChangeIsNeverWidenedAndOtherLayoutsStillReachTheAudioSide) {
    CAudioParam& p = live("p", declareNumber("p", "1,2"));
    CAudioParamChangeData c;
    c.group = CAudioParamChangeData::DefiningGroup;
    c.first = 0;
    c.count = 1;
    c.truncate = true;
    // Two numbers for a count of 1, because the second change below has two components per element
    // and reads both.
    const double v[2] = {5, 6};
    c.values = v;
    c.layout = p.getStorage().getInfo();
    p.setElements(c, nullptr, {});
    EXPECT_EQ(collector->getPendingEvents()->head->change.first, 0);
    drain();
    c.group = 0;
    c.layout.elementSize = 2; // the main storage ignores it
    p.setElements(c, nullptr, {});
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{5}));
    // The queue was drained before, so this one event is the change that the main storage ignored.
    EXPECT_EQ(collector->getPendingEvents()->getCount(), 1);
}

TEST_F(ParamTest, SetSingleElementLeavesOneElementAndNamesTheParameter) {
    CAudioParam& p = live("p", declareNumber("p", "1,2,3"));
    write(p, 0, 0, {4, 5, 6}, true);
    env->processingActive = true; // keeps the events apart
    p.setSingleElement(8, nullptr, nullptr);
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{8}));
    // The caller gave no source, yet the event carries the parameter itself. The tail is the
    // newest event.
    EXPECT_EQ(collector->getPendingEvents()->tail->change.source, &p);
    CAudioParam& s = live("s", declareString("s", "a"));
    // A number given to a string parameter must not end up as an item id: there is one element and
    // it still reads "a".
    s.setSingleElement(3, nullptr, nullptr);
    EXPECT_EQ(s.getStorage().getElementCount(0), 1);
    CAudioParamSync sync(&s, nullptr);
    EXPECT_EQ(s.getStringElement(0, 0, sync), "a");
    // The opposite mismatch: a string written to a number parameter leaves its value at 8.
    p.setStringElement(0, 0, CString("x"), nullptr, nullptr, {});
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{8}));
}

TEST_F(ParamTest, SubscriberInitialMasksAndNotification) {
    CAudioParam& p = live("p", declareNumber("p", "1,2,3,4,5;1;1"));
    bool f1 = false, f2 = false, f3 = false;
    int m1 = 99, m2 = 99, m3 = 99;
    CAudioParamStorage const* storage = nullptr;
    // Arguments four and five choose a group and an element, with -1 for any. The mask gets one
    // bit per existing group that matches: group 1 gives 2, groups 0 to 2 give 7. Starting from 99
    // shows that registration overwrites it.
    CAudioParamSubscriber* a = p.registerSubscriber(storage, &f1, &m1, 1, -1);
    CAudioParamSubscriber* b = p.registerSubscriber(storage, &f2, &m2, -1, 4);
    CAudioParamSubscriber* c = p.registerSubscriber(storage, &f3, &m3, 3, -1);
    EXPECT_EQ(storage, &p.getAudioStorage());
    EXPECT_EQ(m1, 2);
    EXPECT_EQ(m2, 7);
    EXPECT_EQ(m3, 0); // group 3 does not exist yet
    EXPECT_FALSE(f1 || f2 || f3);

    struct Case {
        bool truncate;
        bool hitA, hitB;
    } cases[] = {{false, true, false}, {true, true, true}};
    // Subscriber b watches element 4. Writing elements 0 to 2 does not touch it, but truncating
    // affects everything behind them, so b is notified as well.
    for (Case const& k : cases) {
        f1 = f2 = false;
        m1 = m2 = 0;
        write(p, 1, 0, {1, 2, 3}, k.truncate);
        drain();
        EXPECT_EQ(f1, k.hitA) << k.truncate;
        EXPECT_EQ(f2, k.hitB) << k.truncate;
        EXPECT_EQ(m1, k.hitA ? 2 : 0);
        EXPECT_EQ(m2, k.hitB ? 2 : 0);
    }
    // A defining change reaches everyone with all bits.
    p.resetToDefaults(CAudioParamChangeData::DefiningGroup, -1, true, nullptr, {});
    drain();
    EXPECT_TRUE(f3);
    // As an int, -1 has every bit set, including that of group 3, which gave no bit at
    // registration.
    EXPECT_EQ(m3, -1);
    p.unregisterSubscriber(b);
    f1 = f3 = false;
    write(p, 1, 0, {1}, true);
    drain();
    EXPECT_TRUE(f1);
    // The subscribers write through pointers to local variables, so they are removed before those
    // go out of scope.
    p.unregisterSubscriber(a);
    p.unregisterSubscriber(c);
}

TEST_F(ParamTest, ResetsReturnToDefaults) {
    CAudioParam& p = live("p", declareNumber("p", "1,2,3,4"));
    for (int g = 0; g < 8; ++g)
        write(p, g, 0, {9, 9}, true);
    p.resetToDefaults(-1, -1, false, nullptr, {});
    // Group 0 gets its declared values back; groups 1 to 7 have none declared and end up empty.
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{1, 2, 3, 4}));
    for (int g = 1; g < 8; ++g)
        EXPECT_EQ(p.getStorage().getElementCount(g), 0) << g;
    write(p, 0, 0, {7}, true);
    // Resetting element 3 of a group with one element also fills the gap, so 2 and 3 come from the
    // defaults along with 4.
    p.resetElement(0, 3, nullptr, {}, false);
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{7, 2, 3, 4}));
    // Group 9999, element 7 with four defaults changes nothing.
    p.resetToDefaults(CAudioParamChangeData::DefiningGroup, 7, true, nullptr, {});
    EXPECT_EQ(p.getStorage().getDefCount(), 4);
}

TEST_F(ParamTest, ExportImportRoundTripAndAnnouncesRemovedGroups) {
    CAudioParam& p = live("p", declareNumber("p", "1"));
    write(p, 0, 0, {5, 6}, true);
    CAudioParam::ByteBuffer blob;
    p.exportStorage(blob, nullptr, -1);
    // Added after the export, so the import has to remove this group. Draining next makes sure
    // that the audio side has it too.
    write(p, 1, 0, {8}, true);
    drain();
    ASSERT_EQ(p.importStorage(blob, nullptr, false, {}, -1, -1, false), 0);
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{5, 6}));
    EXPECT_EQ(p.getStorage().getGroupCount(), 1);
    drain();
    EXPECT_EQ(p.getAudioStorage().getElementCount(1), 0);
    EXPECT_EQ(values(p.getAudioStorage(), 0), (Vec{5, 6}));
}

// A damaged blob (cut short, or naming an item that is not there) leaves the
// parameter exactly as it was, for all groups and for one group.
TEST_F(ParamTest, BadBlobLeavesTheParameterUnchanged) {
    CAudioParam& p = live("p", declareNumber("p", "1"));
    write(p, 0, 0, {5, 6, 7}, true);
    write(p, 1, 0, {2}, true);
    CAudioParam::ByteBuffer blob;
    p.exportStorage(blob, nullptr, -1);
    // The values now differ from those in the blob, so anything taken over from a damaged import
    // would show.
    write(p, 0, 0, {1}, true);
    write(p, 2, 0, {3}, true);
    drain();
    for (int group : {-1, 0}) {
        CAudioParam::ByteBuffer cut;
        // The missing bytes belong to the end of group 1. Group 0 is still complete, yet importing
        // it alone has to fail as well.
        cut.allocinit(blob.capacity - 4);
        std::memcpy(cut.data, blob.data, (size_t)cut.capacity);
        EXPECT_NE(message(p.importStorage(cut, nullptr, false, {}, group, -1, false)), "");
        EXPECT_EQ(values(p.getStorage(), 0), (Vec{1}));
        EXPECT_EQ(values(p.getStorage(), 1), (Vec{2}));
        EXPECT_EQ(values(p.getStorage(), 2), (Vec{3}));
        EXPECT_EQ(collector->getPendingEvents(), nullptr);
    }
    // A string blob whose id names no item.
    CAudioParam& s = live("s", declareString("s", "x"));
    s.setStringElement(0, 0, CString("keep"), nullptr, nullptr, {});
    // A blob is the parameter name followed by a storage record. This one has one group, no items
    // and a single element with id 42.
    const Record bad = Record().str("audio.s").u32(1).u32(1).u32(1).u32(1).u32(0).u32(1).u32(42);
    CAudioParam::ByteBuffer badBlob;
    badBlob.allocinit((int)bad.data.size());
    std::memcpy(badBlob.data, bad.data.data(), bad.data.size());
    EXPECT_NE(message(s.importStorage(badBlob, nullptr, false, {}, -1, -1, false)), "");
    CAudioParamSync sync(&s, nullptr);
    EXPECT_EQ(s.getStringElement(0, 0, sync), "keep");
}

TEST_F(ParamTest, ImportOfOneGroupAndOfTheDefiningElement) {
    CAudioParam& p = live("p", declareNumber("p", "1,2,3,4"));
    CAudioParam& q = live("q", declareNumber("q", "1"));
    write(q, 0, 0, {50}, true);
    CAudioParam::ByteBuffer blob;
    q.exportStorage(blob, nullptr, 0);
    // The blob's only value goes to element 2 of group 3, and the gap in front takes the defaults
    // 1 and 2.
    ASSERT_EQ(p.importStorage(blob, nullptr, false, {}, 3, 2, false), 0);
    EXPECT_EQ(values(p.getStorage(), 3), (Vec{1, 2, 50}));
    // With four defaults, index 4 is the next free place, so this appends a fifth.
    ASSERT_EQ(p.importStorage(blob, nullptr, false, {}, CAudioParamChangeData::DefiningGroup, 4, false), 0);
    EXPECT_EQ(p.getStorage().getDefCount(), 5);
    EXPECT_EQ(p.getStorage().getDefValues()[4], 50);
    // Index 9 would leave a gap behind the five defaults. The call still returns 0 but changes
    // nothing.
    ASSERT_EQ(p.importStorage(blob, nullptr, false, {}, CAudioParamChangeData::DefiningGroup, 9, false), 0);
    EXPECT_EQ(p.getStorage().getDefCount(), 5);
}

TEST_F(ParamTest, AssignSameInfoDoesNothingAndSyncBorrowsTheLock) {
    CAudioParamDef* def = declareNumber("p", "1");
    CAudioParam& p = live("p", def);
    write(p, 0, 0, {3}, true);
    p.assignParamInfo(def->getInfo(), nullptr, {});
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{3}));
    // The one pending event is the earlier write; assigning the same info adds none.
    EXPECT_EQ(collector->getPendingEvents()->getCount(), 1);

    struct Host : CAudioAutomationHost {
        std::vector<double> seen;
        CAudioParam* p = nullptr;
        void setAutomationValue(int, double v) override {
            // Delivered after unlocking: another thread could take the lock now.
            EXPECT_TRUE(p->getLock().tryAcquireInternal());
            p->getLock().releaseInternal();
            seen.push_back(v);
        }
    } host;
    host.p = &p;
    {
        CAudioParamSync outer(&p, nullptr);
        CAudioParamSync inner(&p, &outer);
        EXPECT_EQ(inner.getOwner(), &outer);
        inner.addAutomationItem(&host, 1, 0.25);
        // The inner sync borrowed the lock, so its release neither unlocks nor delivers. The item
        // waits until outer ends with the scope.
        inner.release();
        EXPECT_TRUE(host.seen.empty());
    }
    EXPECT_EQ(host.seen, (Vec{0.25}));
}

TEST_F(ParamTest, ForceDefinedFollowsTheDefinitionRemaps) {
    declareNumber("bypass-enable", "0");
    CAudioParam::RemapList remaps;
    // Maps the prefix plugin to audio, so "plugin.bypass-enable" finds the declared definition,
    // while "other.bypass-enable" matches no pair and stays undefined.
    remaps.add(CPair<CString, CString>(CString("plugin"), CString("audio")));
    CAudioParam& p = collector->getParam(CString("plugin.bypass-enable"));
    CAudioParam& q = collector->getParam(CString("other.bypass-enable"));
    CAudioParamSync sp(&p, nullptr), sq(&q, nullptr);
    EXPECT_FALSE(q.forceDefined(remaps, sq, {}));
    EXPECT_EQ(q.getInfo(), nullptr);
    EXPECT_TRUE(p.forceDefined(remaps, sp, {}));
    ASSERT_NE(p.getInfo(), nullptr);
    EXPECT_EQ(p.getInfo()->name, "audio.bypass-enable");
    EXPECT_TRUE(p.getStorage().isDefined());
}

TEST_F(ParamTest, OversizedIndicesAreRefused) {
    CAudioParam& p = live("p", declareNumber("p", "1"));
    // Valid indices end at MaxElementCount - 1, so this is the first one refused.
    write(p, 0, CAudioParamStorage::MaxElementCount, {1});
    write(p, -3, 0, {1});
    EXPECT_EQ(values(p.getStorage(), 0), (Vec{1}));
    EXPECT_EQ(p.getStorage().getGroupCount(), 1);
    EXPECT_EQ(collector->getPendingEvents(), nullptr);
}

} // namespace
} // namespace zek::test::audio_param_test
