/*
 * Follows parameter changes from the collector's pending list to the audio side's storage. While
 * processing is stopped, a change may be merged into an earlier event of the same parameter; while
 * it runs, changes are queued one by one. Tests switch between the two through
 * env->processingActive, look at the pending list, and call takeEvents or drain to empty it.
 * Ownership of lists, copies of string items, immediate writes and a run with two threads are
 * covered as well.
 */
#include "CAudioEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "AudioParamObjTestSupport.h"
#include "ZekTestThreads.h"

namespace zek::test::audio_event_test {
namespace {

using Vec = std::vector<double>;

struct Change {
    int group;
    int first;
    Vec values;
    bool truncate = false;
    int elementSize = 1;
};

class EventTest : public ParamObjTest {
protected:
    // The result points into c.values, so it lives only as long as the Change. A temporary lasts
    // to the end of the full statement, which is enough for addEvent(p, make({...}), false), but a
    // result kept in a variable would dangle.
    CAudioParamChangeData make(Change const& c) {
        CAudioParamChangeData d;
        d.group = c.group;
        d.first = c.first;
        // Counts elements, not numbers: {3, 4} with element size 2 is one element.
        d.count = (int)c.values.size() / c.elementSize;
        d.truncate = c.truncate;
        d.layout.elementSize = c.elementSize;
        d.values = c.values.empty() ? nullptr : c.values.data();
        return d;
    }
    static Vec eventValues(CAudioEvent const& e) {
        // The count is in elements, so it takes the element size to find the end of the numbers.
        return Vec(e.change.values, e.change.values + e.change.count * e.change.layout.elementSize);
    }
};

// The merge table: a first change E, a later change C of the same parameter, and
// the events the queue holds afterwards while processing is stopped.
TEST_F(EventTest, MergeTableWhileStoppedAndRunning) {
    struct Row {
        char const* what;
        Change e, c;
        int events; // while stopped
        // In rows with two events, this and the fields below describe the first event, which must
        // be unchanged.
        int first;  // of the merged event
        Vec merged; // its values
        bool truncate;
    };
    // Two changes merge if group and element size agree and their ranges overlap or touch; the
    // later values win. In "overlap" elements 0 to 3 and 2 to 5 become 0 to 5. In "gap" nobody has
    // set element 4, so one event could not describe both. A truncating change ends the group
    // behind its last element, so "truncating before" drops elements 4 to 7 and merges in spite of
    // the gap.
    static const Row rows[] = {
        {"same element twice", {0, 3, {1}}, {0, 3, {2}}, 1, 3, {2}, false},
        {"overlap", {0, 0, {1, 2, 3, 4}}, {0, 2, {7, 8, 9, 10}}, 1, 0, {1, 2, 7, 8, 9, 10}, false},
        {"gap", {0, 0, {1, 2, 3, 4}}, {0, 5, {7, 8}}, 2, 0, {1, 2, 3, 4}, false},
        {"adjacent after", {0, 0, {1, 2, 3, 4}}, {0, 4, {7, 8}}, 1, 0, {1, 2, 3, 4, 7, 8}, false},
        {"adjacent before", {0, 2, {1, 2}}, {0, 0, {7, 8}}, 1, 0, {7, 8, 1, 2}, false},
        {"gap before", {0, 3, {1, 2}}, {0, 0, {7, 8}}, 2, 3, {1, 2}, false},
        {"truncating before", {0, 4, {1, 2, 3, 4}}, {0, 0, {7, 8}, true}, 1, 0, {7, 8}, true},
        {"truncating inside",
         {0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
         {0, 2, {7, 8}, true},
         1,
         0,
         {1, 2, 7, 8},
         true},
        {"covering", {0, 2, {1, 2}}, {0, 0, {7, 8, 9, 10, 11}}, 1, 0, {7, 8, 9, 10, 11}, false},
        {"other group", {0, 0, {1}}, {1, 0, {2}}, 2, 0, {1}, false},
        {"other element size", {0, 0, {1, 2}}, {0, 0, {3, 4}, false, 2}, 2, 0, {1, 2}, false},
        {"defining", {0, 0, {1}}, {CAudioParamChangeData::DefiningGroup, 0, {2}}, 2, 0, {1}, false},
    };
    CAudioParam* p = &collector->getParam(CString("a"));
    for (bool running : {false, true}) {
        for (Row const& r : rows) {
            // While processing runs nothing may be merged, so the rows must leave two events each
            // and the first one untouched.
            env->processingActive = running;
            collector->addEvent(p, make(r.e), false);
            collector->addEvent(p, make(r.c), false);
            CAudioEventList* list = collector->getPendingEvents();
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->getCount(), running ? 2 : r.events) << r.what;
            if (!running) {
                EXPECT_EQ(list->head->change.first, r.first) << r.what;
                EXPECT_EQ(eventValues(*list->head), r.merged) << r.what;
                EXPECT_EQ(list->head->change.truncate, r.truncate) << r.what;
            } else {
                EXPECT_EQ(eventValues(*list->head), r.e.values) << r.what;
            }
            CAudioParamCollector::EventHolder taken;
            // Empties the collector; otherwise the next row would merge with or count this row's
            // events.
            collector->takeEvents(taken);
        }
    }
}

// Five changes leave four events. {2} must not join {1}, as the defining event between them would
// then apply after it and the order would be lost. {4} does join {2}, since no defining event lies
// between those.
TEST_F(EventTest, NoMergeIntoAnEventBeforeADefiningOne) {
    CAudioParam* p = &collector->getParam(CString("a"));
    CAudioParam* q = &collector->getParam(CString("b"));
    collector->addEvent(p, make({0, 0, {1}}), false);
    collector->addEvent(p, make({CAudioParamChangeData::DefiningGroup, 0, {5}}), false);
    collector->addEvent(q, make({0, 0, {3}}), false);
    collector->addEvent(p, make({0, 0, {2}}), false);
    collector->addEvent(p, make({0, 0, {4}}), false);
    CAudioEventList* list = collector->getPendingEvents();
    ASSERT_EQ(list->getCount(), 4);
    EXPECT_EQ(eventValues(*list->tail), (Vec{4}));
    EXPECT_EQ(eventValues(*list->head), (Vec{1}));
}

TEST_F(EventTest, AttachEventListTakesOverOrMerges) {
    CAudioParam* p = &collector->getParam(CString("a"));
    CAudioParamCollector::EventHolder batch(new CAudioEventList);
    CAudioEventList* raw = batch.get();
    // The Change behind make ends with this statement, yet the values are read further down, so
    // the event must hold its own copy.
    batch->append(new CAudioEvent(p, make({0, 0, {1, 2}})));
    collector->attachEventList(batch);
    // With nothing pending, the collector takes the list object itself and leaves the holder
    // empty.
    EXPECT_EQ(collector->getPendingEvents(), raw);
    EXPECT_FALSE(batch);

    CAudioParamCollector::EventHolder second(new CAudioEventList);
    second->append(new CAudioEvent(p, make({0, 1, {9}})));
    second->append(new CAudioEvent(p, make({1, 0, {3}})));
    // With a list already pending, the events move over one by one and the holder keeps an empty
    // list. {9} lands on element 1 and turns {1, 2} into {1, 9}; the change to group 1 becomes a
    // second event.
    collector->attachEventList(second);
    EXPECT_TRUE(second->isEmpty());
    ASSERT_EQ(raw->getCount(), 2);
    EXPECT_EQ(eventValues(*raw->head), (Vec{1, 9}));

    env->processingActive = true;
    CAudioParamCollector::EventHolder third(new CAudioEventList);
    third->append(new CAudioEvent(p, make({0, 1, {7}})));
    collector->attachEventList(third);
    // Processing is active now, so {7} is added as an event though it overlaps the first one.
    EXPECT_EQ(raw->getCount(), 3);
}

TEST_F(EventTest, StringItemsAreCopiedIntoTheEvent) {
    CAudioParam& s = live("s", declareString("s", "a"));
    s.setStringElement(0, 0, CString("first"), nullptr, nullptr, {});
    s.setStringElement(0, 1, CString("second"), nullptr, nullptr, {});
    // The model side drops its items; the queued event keeps its own copies.
    s.resetToDefaults(0, -1, true, nullptr, {});
    CAudioEventList* list = collector->getPendingEvents();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 1); // all three merged
    drain();
    CAudioParamStorage const& audioSide = s.getAudioStorage();
    ASSERT_EQ(audioSide.getElementCount(0), 1);
    // The audio side stores the id of a string as a number and looks it up in its own data, not in
    // the model's.
    EXPECT_EQ(audioSide.getData().getString((int)audioSide.getGroupValues(0)[0]), "a");

    // Element 1 is written before element 0, so the merge has to put the newer value in front and
    // keep each string with its element.
    s.setStringElement(0, 1, CString("kept"), nullptr, nullptr, {});
    s.setStringElement(0, 0, CString("zero"), nullptr, nullptr, {});
    ASSERT_EQ(collector->getPendingEvents()->getCount(), 1);
    drain();
    EXPECT_EQ(audioSide.getData().getString((int)audioSide.getGroupValues(0)[0]), "zero");
    EXPECT_EQ(audioSide.getData().getString((int)audioSide.getGroupValues(0)[1]), "kept");
}

TEST_F(EventTest, ImmediateChangesSkipTheQueue) {
    CAudioParam& p = live("p", declareNumber("p", "1"));
    write(p, 0, 0, {42}, true, CAudioParamDist{nullptr, nullptr, true});
    // No drain is needed: the pending list stays null and the value is already in the audio
    // storage.
    EXPECT_EQ(collector->getPendingEvents(), nullptr);
    EXPECT_EQ(p.getAudioStorage().getGroupValues(0)[0], 42);
}

// The host edits a parameter while the audio thread takes the pending list block
// after block: the queue is only ever looked at under its lock, and the last change
// reaches the audio side.
TEST_F(EventTest, ChangesBesideTheAudioThreadTakingTheList) {
    CAudioParam& p = live("p", declareNumber("p", "0"));
    env->processingActive = true;
    // Atomic because the writing thread sets it and this thread reads it afterwards.
    std::atomic<int> last{0};
    runSideBySide(std::chrono::milliseconds(1500), {
                                                       [&](int i) {
                                                           write(p, 0, 0, {double(i % 1000)});
                                                           // Set after the write, so it names a change that has
                                                           // already been made.
                                                           last = i;
                                                       },
                                                       [&](int) { drain(); },
                                                   });
    // Picks up changes queued after the other thread's last drain.
    drain();
    EXPECT_EQ(p.getAudioStorage().getGroupValues(0)[0], double(last % 1000));
}

} // namespace
} // namespace zek::test::audio_event_test
