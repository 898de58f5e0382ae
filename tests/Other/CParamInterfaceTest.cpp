/*
 * Exercises the message channel between one audio side and the editors opened on it: ids,
 * parameter changes, undo records, registry and visualisation requests, timers and error texts. An
 * editor's request runs on the base at once, while the base's answers wait in a queue per client
 * until a tick or an explicit drain hands them to the listeners, which write what they hear into
 * Log. A typical test therefore opens an editor, listens, ticks, clears Log, acts and ticks again
 * before it compares. Raw records stand in where an id, a sender or a byte layout is needed that
 * the client's own calls do not produce. The last part walks handler tables of refusing subclasses
 * to check the error trail.
 */
#include "Other/ParamInterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace zek::test::param_interface_test {
namespace {

// An id is the client's number times 65536 plus a counter that starts at 1. Parameters,
// registries, visualisations and undo records each count on their own, so client 1 gets 65536 + 2
// = 65538 for its second parameter listener but 65536 + 1 = 65537 for its first undo record.
TEST_F(ParamInterfaceTest, ClientAndListenerIds) {
    Editor a = openEditor();
    Editor b = openEditor();
    EXPECT_EQ(a.client->getClientId(), 0);
    EXPECT_EQ(b.client->getClientId(), 1);
    ParamRecorder ra("a"), rb("b");
    RegistryRecorder qa("qa");
    // Client a's first listener id went to the group names; the counters are separate.
    EXPECT_EQ(a.client->listenParam(CString(Gains), &ra), 2);
    EXPECT_EQ(b.client->listenParam(CString(Gains), &rb), 65538);
    EXPECT_EQ(a.client->createUndoData(CString("x"), false, 0), 1);
    EXPECT_EQ(b.client->createUndoData(CString("y"), false, 0), 65537);
    int id = 0;
    a.client->listenRegistry(master->getFullName(), &qa, id);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(a.client->listenViz(-1, CString("meter")), 1);
    EXPECT_EQ(b.client->listenViz(-1, CString("meter")), 65537);
    EXPECT_EQ(b.client->listenViz(-1, CString("meter")), 65538);

    // A closed editor's id is never reused.
    b.connector->getParent()->release();
    Editor c = openEditor();
    EXPECT_EQ(c.client->getClientId(), 2);
    // Client 2 starts a range of its own, so its first visualisation id is 131073 whatever client
    // 1 had used up.
    EXPECT_EQ(c.client->listenViz(3, CString("meter")), 2 * 65536 + 1);
}

// A listener learns of a parameter through messages alone: the info first, then the group numbered
// 9999, then the ordinary groups. Group 1 was given 2.0 beforehand, hence "a:change:g1:0+1 2" at
// the end. An undeclared parameter answers "info:0" and sends no change.
TEST_F(ParamInterfaceTest, ListenParamAnswersInfoThenEveryGroupAtTheNextTick) {
    std::vector<double> two = {2.0};
    gains().setElements(change(gains(), 1, 0, two), nullptr, CAudioParamDist{});
    drain();
    Editor a = openEditor();
    // Takes the answers to the editor's own opening requests, so that Log later holds nothing but
    // the answers to the two listen requests.
    tick();
    Log.clear();
    ParamRecorder r("a"), none("none");
    const int id = a.client->listenParam(CString(Gains), &r);
    a.client->listenParam(CString("plugin.modMain.undeclared"), &none);
    EXPECT_TRUE(Log.empty()) << "nothing reaches a listener inside the request";
    tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"a:info:1", "a:change:g9999:0+1 1", "a:change:g0:0+1 1",
                                             "a:change:g1:0+1 2", "none:info:0"}));
    // The id not in the table any more: later updates are ignored.
    a.client->unlistenParam(id);
    Log.clear();
    // Group 0 really changes here, so the empty log comes from the dropped id and not from a tick
    // with nothing to deliver.
    gains().setElements(change(gains(), 0, 0, two), nullptr, CAudioParamDist{});
    tick();
    EXPECT_TRUE(logOf("a:").empty());
}

// The number in a gesture is the element times 256 plus the group. Elements 2, 3 and 4 of group 1
// give 513, 769 and 1025.
TEST_F(ParamInterfaceTest, ChangeUnderUndoBracketsGesturesAndReachesEveryClient) {
    Editor a = openEditor();
    Editor b = openEditor();
    ParamRecorder ra("a"), rb("b");
    const int la = a.client->listenParam(CString(Gains), &ra);
    b.client->listenParam(CString(Gains), &rb);
    tick();
    Log.clear();

    const int undo = a.client->createUndoData(CString("Gain edit"), false, 0);
    std::vector<double> three = {1.25, 1.5, 2.0}, two = {0.5, 0.75};
    a.client->changeParam(la, change(gains(), 1, 2, three), undo);
    // Elements 3 and 4 already have gestures open under this record, so the second change begins
    // none and the log still lists three.
    a.client->changeParam(la, change(gains(), 1, 3, two), undo);
    EXPECT_EQ(logOf("begin"), (std::vector<std::string>{"begin:513", "begin:769", "begin:1025"}));
    a.client->submitUndoData(undo, CString());
    EXPECT_EQ(logOf("end"), (std::vector<std::string>{"end:513", "end:769", "end:1025"}));
    tick();
    // The sender hears its own change, as does the other editor.
    EXPECT_EQ(logOf("a:change:g1").back(), "a:change:g1:3+2 0.5 0.75");
    EXPECT_EQ(logOf("b:change:g1").back(), "b:change:g1:3+2 0.5 0.75");
    for (Editor const& e : {a, b}) {
        // One edit makes two names: entry 0 is the start of the history and entry 1 the edit, with
        // the position standing at the edit. Both editors have to know this, not just the one that
        // submitted.
        ASSERT_EQ(e.client->getUndoHistoryNames().getCount(), 2);
        EXPECT_STREQ(e.client->getUndoHistoryNames()[1].getCStr(), "Gain edit");
        EXPECT_EQ(e.client->getUndoHistoryPos(), 1);
    }
    EXPECT_EQ(base->getOpenUndoCount(), 0);

    // Undo through the channel restores the group and tells both editors.
    a.client->setUndoHistoryPos(0);
    tick();
    EXPECT_EQ(b.client->getUndoHistoryPos(), 0);
    // Group 1 had no elements before the edit, so undoing it takes the elements away again instead
    // of giving them some earlier value.
    EXPECT_EQ(gains().getStorage().getElementCount(1), 0);

    // An id that names no open record: no gesture, no step.
    Log.clear();
    a.client->changeParam(la, change(gains(), 0, 0, two), 12345);
    EXPECT_TRUE(logOf("begin").empty());
    EXPECT_EQ(base->getOpenUndoCount(), 0);
}

TEST_F(ParamInterfaceTest, RegistryListsAndRequestedPresets) {
    Editor a = openEditor();
    RegistryRecorder q("q"), missing("missing");
    int id = 0, none = 0;
    a.client->listenRegistry(master->getFullName(), &q, id);
    // A registry that is not found still uses up an id, here 2. The raw command at the end relies
    // on this: its expected error names object '2'.
    a.client->listenRegistry(CString("plugin.nothing"), &missing, none);
    tick();
    EXPECT_EQ(logOf("q:"), (std::vector<std::string>{"q:session:168a:0:7:168a:Default",
                                                     "q:factory:168a:-1:7:168a:Default"}));
    EXPECT_TRUE(logOf("missing:").empty());

    Log.clear();
    a.client->setCurrentProgram(id, 2);
    // 7 and 8 are the caller's own request numbers. They come back in "q:preset:7:..." and
    // "q:bank:8:7", which lets an editor match an answer that arrives a tick later to its
    // question.
    a.client->requestPreset(id, 7, false, -1, -1);
    a.client->requestBank(id, 8, true);
    tick();
    EXPECT_EQ(master->getCurrentProgram(), 2);
    ASSERT_FALSE(logOf("q:session").empty());
    // The switch shows in the third field, which goes from 0 to 2. Only the last session entry is
    // compared, so it does not matter how many updates the three requests cause.
    EXPECT_EQ(logOf("q:session").back(), "q:session:168a:2:7:168a:Default");
    EXPECT_EQ(logOf("q:preset"), (std::vector<std::string>{"q:preset:7:168a:Presence"}));
    EXPECT_EQ(logOf("q:bank"), (std::vector<std::string>{"q:bank:8:7"}));
    // Commands under a listener without registry fail with the registry's error.
    CPtrKeeper<CAudioPreset*> preset(new CAudioPreset);
    EXPECT_FALSE(a.client->activatePreset(none, *preset, -1));
    Record cmd;
    cmd.str("set-current-program").u32(none).u32(1);
    EXPECT_EQ(runRaw(cmd, 0), "Param registry object '2' is NULL.");
}

// A failed acquisition is logged and "registry-data" still goes out with what was written (here
// nothing past the request's numbers): the editor's reading fails and its listener hears nothing.
TEST_F(ParamInterfaceTest, FailedAcquisitionIsLoggedAndItsMessageStillSent) {
    Editor a = openEditor();
    RegistryRecorder q("q");
    int id = 0;
    a.client->listenRegistry(master->getFullName(), &q, id);
    tick();
    // Placed after the first tick, so that the console text checked below comes from the failed
    // request.
    ScopedCaptureConsole capture;
    Log.clear();
    a.client->requestPreset(id, 1, true, 99, -1);
    // The base has run the request inside the call: the error is on the console already, and still
    // one answer waits in the queue.
    EXPECT_EQ(baseConnector->getQueueLength(0), 1);
    EXPECT_FALSE(capture.console.texts().empty());
    // An answer that cannot be read must not hold up the next one. Log gets request 2 alone, and
    // the same tick leaves the queue empty.
    a.client->requestPreset(id, 2, true, 1, -1);
    tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"q:preset:2:168a:Brighter and Bassy"}));
    EXPECT_EQ(baseConnector->getQueueLength(0), 0);
}

// The first message that fails ends its batch: the messages before it have run, the rest is discarded.
TEST_F(ParamInterfaceTest, FailingMessageEndsItsBatch) {
    Editor a = openEditor();
    ParamRecorder r("a");
    const int id = a.client->listenParam(CString(Gains), &r);
    tick();
    Log.clear();
    // Builds a one-element update by hand as the base would send it, so that a damaged copy can be
    // fed to the client.
    auto update = [&](int group, double v) {
        Record b;
        b.str("update-param").u32(id).u32(group).u32(0).u32(1).u32(1).u32(1).u32(0).u32(0).u32(0).dbl(v);
        return b;
    };
    // The middle message is shortened so that reading it fails. Group 0 gets its 1.25, while group
    // 1 gets neither the 9.0 nor the 1.5 of the intact third message.
    std::vector<Record> batch = {update(0, 1.25), update(1, 9.0).cut(30), update(1, 1.5)};
    ScopedCaptureConsole capture;
    // Handed over from another thread, the three messages run as one batch.
    std::thread host([&] {
        for (Record const& b : batch) {
            CParamInterfaceMessage m;
            m.allocinit((int)b.data.size());
            std::memcpy(m.data, b.data.data(), b.data.size());
            a.connector->processBaseData(m);
        }
    });
    // Joining before the pump makes sure that all three messages wait when the loop runs. If the
    // loop took them in separate batches, the third would no longer be discarded with the second.
    host.join();
    loop->pump();
    EXPECT_EQ(Log, (std::vector<std::string>{"a:change:g0:0+1 1.25"}));
    EXPECT_FALSE(capture.console.texts().empty());
}

TEST_F(ParamInterfaceTest, ChangesFromClientsAreChecked) {
    Editor a = openEditor();
    ParamRecorder r("a");
    const int id = a.client->listenParam(CString(Gains), &r);
    tick();
    struct Case {
        int group, first, count;
        char const* error;
    };
    // Each row has a single field out of bounds. 32 is the first index after the 32 groups
    // numbered 0 to 31, and the last row covers elements 1048575 and 1048576, which reaches across
    // 1 << 20.
    const Case refused[] = {
        {9999, 0, 1, "Change refused (group 9999, elements 0 + 1)."},
        // A parameter has at most 32 groups, one bit each in the change masks.
        {32, 0, 1, "Invalid change group 32."},
        {256, 0, 1, "Invalid change group 256."},
        {0, (1 << 20) - 1, 2, "Change refused (group 0, elements 1048575 + 2)."},
    };
    for (Case const& c : refused) {
        EXPECT_EQ(runRaw(changeMessage(id, 0, c.group, c.first, c.count, 1.0), 0), c.error);
        // A refusal has to come before anything is written: no group may be added and the defaults
        // keep their one definition.
        EXPECT_EQ(gains().getStorage().getGroupCount(), 1) << c.group;
        EXPECT_EQ(gains().getDefaultValues().getDefCount(), 1) << c.group;
    }
    // A negative first element does not even load.
    EXPECT_NE(runRaw(changeMessage(id, 0, 0, -1, 1, 1.0), 0), "");

    // Values outside the range are clamped: +-12 dB as linear gains.
    EXPECT_EQ(runRaw(changeMessage(id, 0, 0, 0, 1, 100.0), 0), "");
    // 10^(12/20) is about 3.981, so 100.0 is cut down to that, and -5.0 below is raised to
    // 10^(-12/20), about 0.251. Clamping is no error, so both requests answer with an empty text.
    EXPECT_NEAR(gains().getStorage().getGroupValues(0)[0], std::pow(10.0, 12.0 / 20.0), 1e-9);
    EXPECT_EQ(runRaw(changeMessage(id, 0, 0, 0, 1, -5.0), 0), "");
    EXPECT_NEAR(gains().getStorage().getGroupValues(0)[0], std::pow(10.0, -12.0 / 20.0), 1e-9);
}

// The last argument of runRaw is the client that sends. Naming another client's listener or record
// in a change, remove, submit or unlisten is ignored without an error, whereas asking for a new
// listener or record under an id outside the sender's range is refused with a message.
TEST_F(ParamInterfaceTest, ListenersAndUndoRecordsBelongToTheirClient) {
    Editor a = openEditor();
    openEditor(); // client 1
    ParamRecorder ra("a");
    const int la = a.client->listenParam(CString(Gains), &ra);
    const int undo = a.client->createUndoData(CString("A's edit"), false, 0);
    tick();
    Log.clear();
    const double before = gains().getStorage().getGroupValues(0)[0];

    // Editor b names a's listener and a's open record: nothing happens.
    EXPECT_EQ(runRaw(changeMessage(la, undo, 0, 0, 1, 2.0), 1), "");
    EXPECT_EQ(gains().getStorage().getGroupValues(0)[0], before);
    Record remove, submit, unlisten;
    remove.str("remove-undo-data").u32(undo);
    submit.str("submit-undo-data").u32(undo).str("");
    unlisten.str("unlisten-param").u32(la);
    for (Record const* m : {&remove, &submit, &unlisten})
        EXPECT_EQ(runRaw(*m, 1), "");
    // The foreign remove and submit both reported success, so only the count shows that a's record
    // is still open.
    EXPECT_EQ(base->getOpenUndoCount(), 1);

    // Ids outside the sender's range, as after a counter overflow, are refused.
    Record listen, create;
    listen.str("listen-param").str(Gains).u32(65536 + 7);
    create.str("create-undo-data").u32(3).str("B").u32(0).u32(0);
    // Client 0 owns the ids up to 65535, and 65536 + 7 = 65543 falls into client 1's range. The 3
    // sent by client 1 falls into client 0's.
    EXPECT_EQ(runRaw(listen, 0), "Identifier 65543 does not belong to client 0.");
    EXPECT_EQ(runRaw(create, 1), "Identifier 3 does not belong to client 1.");
    EXPECT_EQ(base->getOpenUndoCount(), 1);

    // a's own listener still hears a's change.
    a.client->changeParam(la, change(gains(), 0, 0, {2.0}), undo);
    tick();
    EXPECT_EQ(logOf("a:change"), (std::vector<std::string>{"a:change:g0:0+1 2"}));
    // A single "begin:0" since Log was cleared: b's attempt under a's record opened no gesture,
    // and a's own change of element 0 in group 0 opened one.
    EXPECT_EQ(logOf("begin"), (std::vector<std::string>{"begin:0"}));
}

// A change also carries elements it leaves as they are: the one an editor writes beyond the group's
// elements comes with the elements before it, at their defaults. The host's gesture opens only on
// the elements whose values move, also on one that a later change of the record moves.
TEST_F(ParamInterfaceTest, GesturesOpenOnlyOnTheElementsAChangeMoves) {
    Editor a = openEditor();
    ParamRecorder r("a");
    const int id = a.client->listenParam(CString(Gains), &r);
    const double held = 2.0;
    // Gives group 1 exactly one element, so that elements 1 to 3 of the change below lie beyond
    // it.
    gains().setElements(change(gains(), 1, 0, {held}), nullptr, CAudioParamDist{});
    tick();
    ASSERT_EQ(gains().getStorage().getElementCount(1), 1);
    const double fallback = gains().getStorage().getDefElement(1)[0];
    Log.clear();
    const int undo = a.client->createUndoData(CString("Drag"), true, 0);
    // Element 0 repeats its 2.0 and elements 1 and 2 are written at the default, so only element 3
    // moves: 3 * 256 + 1 = 769.
    a.client->changeParam(id, change(gains(), 1, 0, {held, fallback, fallback, fallback + 0.5}), undo);
    EXPECT_EQ(logOf("begin"), (std::vector<std::string>{"begin:769"}));
    // Element 1 exists by now, still at its default, and moves for the first time. That opens 1 *
    // 256 + 1 = 257 beside 769 in the same record.
    a.client->changeParam(id, change(gains(), 1, 1, {fallback + 0.25}), undo);
    EXPECT_EQ(logOf("begin"), (std::vector<std::string>{"begin:769", "begin:257"}));
    a.client->submitUndoData(undo, CString());
    // The gestures end by element, 257 before 769, and not in the order in which they began.
    EXPECT_EQ(logOf("end"), (std::vector<std::string>{"end:257", "end:769"}));
    // The second change covered element 1 alone, so element 3 keeps what the first one wrote.
    EXPECT_EQ(gains().getStorage().getGroupValues(1)[3], fallback + 0.5);
}

// One thread goes from the name parameter into the registry, the other from a program switch to
// the name parameter. If the two sides took their locks in opposite order, the test would hang
// instead of failing an expectation.
TEST_F(ParamInterfaceTest, EditorEditAndProgramChangeDoNotDeadlock) {
    Editor a = openEditor();
    ParamRecorder r("a");
    CAudioParam& name = collector->getParam(CString("plugin.modMain.preset-name"));
    const int id = a.client->listenParam(CString("plugin.modMain.preset-name"), &r);
    // Read once: program switches on the other thread rewrite the storage.
    const CAudioParamStorageInfo layout = name.getStorage().getInfo();
    // A string travels as a number: addString puts the text into data and returns the item that
    // stands for it among the values. The change merely points at item and data, which live on
    // this function's stack, so it is valid only while changeParam runs.
    auto rename = [&](char const* text, int undo) {
        CAudioParamData data;
        const double item = data.addString(CString(text));
        CAudioParamChangeData c;
        c.count = 1;
        c.layout = layout;
        c.values = &item;
        c.data = &data;
        a.client->changeParam(id, c, undo);
    };
    // The edit of the name parameter renames the current program through the registry.
    rename("Mine", 0);
    EXPECT_STREQ(master->getCurrentProgramName().getCStr(), "168a:Mine");
    std::thread editor([&] {
        for (int i = 0; i < 100; ++i) {
            const int undo = a.client->createUndoData(CString("Rename"), false, 0);
            // The two texts alternate so that successive edits differ, and each edit has a record
            // of its own, opened and submitted on this thread.
            rename(i % 2 ? "Odd" : "Even", undo);
            a.client->submitUndoData(undo, CString());
        }
    });
    for (int i = 0; i < 100; ++i) {
        master->setCurrentProgram(i % 3, nullptr);
        // Lets the editor thread run between two switches, so that the calls interleave instead of
        // one loop finishing before the other gets going.
        std::this_thread::yield();
    }
    editor.join();
    // Which name ends up in which program depends on timing, so the check is limited to the
    // records: the 100 opened by the editor must be closed.
    EXPECT_EQ(base->getOpenUndoCount(), 0);
}

// What an editor's listener knows of a parameter: the values of each group, as the changes that
// reached it left them.
struct ValueMirror : CParamInterfaceParamListener {
    long onParamInfoChange(CInputStream& s) override {
        int has = 0;
        return readParamInfo(s, has);
    }
    long onParamChange(CAudioParamChangeData const& c) override {
        // Counted before the early return, so messages for the defining group are in the total
        // too. The flooding test holds this total against the bound of a drain.
        ++changes;
        if (c.group == CAudioParamChangeData::DefiningGroup) return 0;
        std::vector<double>& g = groups[c.group];
        // With truncate the group ends where the change ends, otherwise it can only grow. For a
        // group of 4 values, a change of elements 1 + 2 leaves 4 entries, but 3 when truncate is
        // set. Elements skipped by a growing group read 0.0 until a change writes them.
        if (c.truncate || int(g.size()) < c.first + c.count) g.resize(std::size_t(c.first + c.count));
        for (int i = 0; i < c.count; ++i)
            g[std::size_t(c.first + i)] = c.values[i];
        return 0;
    }
    std::map<int, std::vector<double>> groups;
    int changes = 0;
};

// Values of the same elements that wait for an editor merge into the latest, which moves to the
// end of the queue; other messages keep their places.
TEST_F(ParamInterfaceTest, WaitingValuesOfTheSameElementsMergeIntoTheLatest) {
    Editor a = openEditor();
    ParamRecorder r("a");
    a.client->listenParam(CString(Gains), &r);
    // Creates the sixteen elements up front. A write beyond a group's end brings the elements
    // before it along, and the message would then cover a different range from the ones expected
    // below.
    gains().setElements(change(gains(), 0, 0, std::vector<double>(16, 1.0)), nullptr, CAudioParamDist{});
    tick();
    Log.clear();
    for (int i = 0; i < 1000; ++i)
        gains().setElements(change(gains(), 0, 3, {0.5 + i / 2000.0}), nullptr, CAudioParamDist{});
    gains().setElements(change(gains(), 0, 5, {1.5}), nullptr, CAudioParamDist{});
    gains().setElements(change(gains(), 0, 3, {2.0}), nullptr, CAudioParamDist{});
    gains().setElements(change(gains(), 0, 3, {1.0, 1.25}), nullptr, CAudioParamDist{});
    // The 1000 writes of element 3 shrink to one message, and element 5 queues behind it. The 2.0
    // for element 3 replaces that message and moves behind element 5. The change of elements 3 + 2
    // covers another range, so it stays a message of its own. That makes three, in the order Log
    // shows.
    EXPECT_EQ(baseConnector->getQueueLength(0), 3);
    tick();
    EXPECT_EQ(Log, (std::vector<std::string>{"a:change:g0:5+1 1.5", "a:change:g0:3+1 2", "a:change:g0:3+2 1 1.25"}));
    EXPECT_EQ(baseConnector->getQueueLength(0), 0);
}

// A drain runs until the queue is empty, taking what its handlers queue meanwhile; messages that
// never stop coming end it after MaxMessagesPerDrain, and the rest waits for the next drain.
TEST_F(ParamInterfaceTest, ADrainTakesWhatHandlersQueueMeanwhileUpToItsBound) {
    Editor a = openEditor();
    // Answers a change it hears with another change until it has heard limit of them, so one write
    // starts a chain of known length. With limit 3 the starting write is heard first and queues
    // the second, the second queues the third, and there the chain stops.
    struct Echo : CParamInterfaceParamListener {
        long onParamInfoChange(CInputStream&) override { return 0; }
        long onParamChange(CAudioParamChangeData const&) override {
            if (++changes < limit) again(changes);
            return 0;
        }
        // A limit of 0 keeps the changes that arrive during the setup tick from starting a chain.
        int changes = 0, limit = 0;
        std::function<void(int)> again;
    } echo;
    echo.again = [&](int k) {
        // Each link writes a slightly different value, so no change in the chain repeats the one
        // before it.
        gains().setElements(change(gains(), 0, 1, {1.0 + k / 1e7}), nullptr, CAudioParamDist{});
    };
    a.client->listenParam(CString(Gains), &echo);
    tick();
    const int bound = CParamInterfaceClientConnectorUni::MaxMessagesPerDrain;
    // With bound + 10 the first drain delivers bound changes and leaves one message, the one
    // queued by its last handler. The second drain delivers the other 10. The two smaller limits
    // end within the first drain, and the second finds nothing.
    for (int limit : {3, bound - 1, bound + 10}) {
        SCOPED_TRACE(limit);
        echo.changes = 0;
        echo.limit = limit;
        gains().setElements(change(gains(), 0, 1, {1.25}), nullptr, CAudioParamDist{});
        a.connector->retrieveAndProcessBaseData();
        EXPECT_EQ(echo.changes, std::min(limit, bound));
        EXPECT_EQ(baseConnector->getQueueLength(0), limit > bound ? 1 : 0);
        a.connector->retrieveAndProcessBaseData();
        EXPECT_EQ(echo.changes, limit);
    }
}

// A host thread automates 16 bands as fast as it can while the editor drains at its rate: each
// drain ends, within its bound, and the editor ends on every band's last value.
TEST_F(ParamInterfaceTest, DrainsUnderAFloodingHostEndAndTheEditorEndsOnTheLastValues) {
    Editor a = openEditor();
    ValueMirror mirror;
    a.client->listenParam(CString(Gains), &mirror);
    tick();
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::atomic<int> drains{0};
    std::thread host([&] {
        // The host's own thread, until the editor has drained many times under it, however slow
        // the machine.
        for (int i = 0; rounds <= 100 || drains <= 5; ++i) {
            for (int band = 0; band < 16; ++band)
                gains().setElements(change(gains(), 0, band, {0.5 + ((i + band) % 100) / 100.0}), nullptr,
                                    CAudioParamDist{});
            drain();
            ++rounds;
        }
        // Set after the last write, so once the loop below sees it, no further value will come
        // from the host.
        stop = true;
    });
    int most = 0;
    while (!stop) {
        const int before = mirror.changes;
        tick();
        ++drains;
        // The mirror is a plain object without a lock. That works because tick delivers on this
        // thread, which is also the one that reads the count.
        most = std::max(most, mirror.changes - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    host.join();
    // Takes what the host queued after the loop's last drain. Without it the mirror could stop
    // short of the final values.
    tick();
    EXPECT_LE(most, CParamInterfaceClientConnectorUni::MaxMessagesPerDrain);
    CAudioParamSync sync(&gains(), nullptr);
    std::vector<double> const last = values(gains().getStorage(), 0);
    // The mirror grows only as changes arrive, so its size is asserted before bands 0 to 15 are
    // indexed.
    ASSERT_GE(mirror.groups[0].size(), 16u);
    for (int band = 0; band < 16; ++band)
        EXPECT_EQ(mirror.groups[0][std::size_t(band)], last[std::size_t(band)]) << band;
}

// More values wait than an editor has room for: those that find none are dropped, and the next
// drain has the base send the editor every value anew, so that it still ends on the last ones.
TEST_F(ParamInterfaceTest, ValuesBeyondTheEditorsRoomComeAnewAtTheNextDrain) {
    Editor a = openEditor();
    // Three listeners on one parameter triple the traffic: 8 * 64 * 3 = 1536 value messages. No
    // element is written twice, so waiting messages cannot merge and the queue has to reach its
    // limit.
    ValueMirror mirrors[3];
    for (ValueMirror& m : mirrors)
        a.client->listenParam(CString(Gains), &m);
    tick();
    // 8 groups of 64 elements, each heard by three listeners: more than the room.
    for (int g = 0; g < 8; ++g)
        for (int e = 0; e < 64; ++e)
            gains().setElements(change(gains(), g, e, {0.5 + (g * 64 + e) / 1024.0}), nullptr, CAudioParamDist{});
    EXPECT_LE(baseConnector->getQueueLength(0), CParamInterfaceBaseConnectorUni::ValueRoom);
    // The first tick drains what found room and has the values sent anew. The second takes
    // whatever of them the first did not deliver.
    tick();
    tick();
    CAudioParamSync sync(&gains(), nullptr);
    // The 512 written values all differ, so a listener left with an old or misplaced value shows
    // up in the comparison.
    for (ValueMirror& m : mirrors)
        for (int g = 0; g < 8; ++g)
            EXPECT_EQ(m.groups[g], values(gains().getStorage(), g)) << g;
}

// Fixes the byte layout that both ends of the channel must agree on. Record builds the expected
// bytes independently of the writer, and each comparison spans the message's whole capacity, so
// surplus bytes fail as well.
TEST_F(ParamInterfaceTest, GoldenMessageBytes) {
    openEditor();
    // The answer to the client's own "request-undo-history" waits first in its queue,
    // behind it the answers to the audio requests.
    CParamInterfaceMessage m;
    ASSERT_TRUE(baseConnector->popMessage(0, m));
    Record undo;
    undo.str("update-undo-history").u32(0).u32(1).str("Undo history start");
    EXPECT_EQ(std::vector<unsigned char>(m.data, m.data + m.capacity), undo.data);
    ASSERT_TRUE(baseConnector->popMessage(0, m));
    Record count;
    count.str("update-internal-channel-count").u32(6);
    EXPECT_EQ(std::vector<unsigned char>(m.data, m.data + m.capacity), count.data);
    // Discards the remaining opening answers, so that the next message popped is the answer to the
    // raw request.
    while (baseConnector->popMessage(0, m)) {
    }

    // Raw client bytes run on the base; the answer for an undefined parameter.
    Record listen;
    // 0x7FFF lies within client 0's range of ids, so the base accepts it although the client never
    // handed it out.
    listen.str("listen-param").str("plugin.nothing").u32(0x7FFF);
    EXPECT_EQ(runRaw(listen, 0), "");
    ASSERT_TRUE(baseConnector->popMessage(0, m));
    Record info;
    info.str("update-param-info").u32(0x7FFF).u32(0).u32(0);
    EXPECT_EQ(std::vector<unsigned char>(m.data, m.data + m.capacity), info.data);

    // A writer puts -1 as FF FF FF FF and booleans as u32.
    CParamInterfaceMessageWriter w(CString("reset-param"));
    w.putInt(65537);
    w.putInt(-1);
    w.putInt(2);
    w.putInt(0);
    w.putBool(true);
    w.finish(m);
    Record reset;
    reset.str("reset-param").u32(65537).u32(0xFFFFFFFFLL).u32(2).u32(0).u32(1);
    EXPECT_EQ(std::vector<unsigned char>(m.data, m.data + m.capacity), reset.data);
}

TEST_F(ParamInterfaceTest, BroadcastQueuesOneMessagePerClientAndDropsTheRest) {
    CParamInterfaceMessage m;
    m.allocinit(3);
    baseConnector->sendDataToClient(-1, m); // no editor: nothing
    openEditor();
    openEditor();
    // The right side of the || runs only when client 0's queue is empty, so the loop empties first
    // one queue and then the other. Opening answers left in either would spoil the lengths checked
    // below.
    while (baseConnector->popMessage(0, m) || baseConnector->popMessage(1, m)) {
    }
    base->clearClient();
    EXPECT_EQ(baseConnector->getQueueLength(0), 1);
    EXPECT_EQ(baseConnector->getQueueLength(1), 1);
    // Two kinds of message are dropped without an error: one that has no bytes, and one for a
    // client number that no editor holds. Client 0 keeps just the message from clearClient.
    CParamInterfaceMessage empty, stray;
    stray.allocinit(4);
    baseConnector->sendDataToClient(0, empty);
    baseConnector->sendDataToClient(7, stray);
    EXPECT_EQ(baseConnector->getQueueLength(0), 1);
    // An unknown message name fails the request.
    Record unknown;
    unknown.str("no-such-message");
    EXPECT_EQ(runRaw(unknown, 0), "Unknown event 'no-such-message'.");
}

TEST_F(ParamInterfaceTest, CountsAndSampleRateCounterRule) {
    Editor a = openEditor();
    // Before the first tick the client reports its starting values, because the answers to its
    // opening requests still wait in the queue.
    EXPECT_EQ(a.client->getInternalChannelCount(), 2);
    EXPECT_EQ(a.client->getSidechainChannelCount(), 0);
    EXPECT_EQ(a.client->getSampleRate(), 44100.0);
    tick();
    EXPECT_EQ(a.client->getInternalChannelCount(), 6);
    EXPECT_EQ(a.client->getGroupCount(), 3);
    EXPECT_EQ(a.client->getInputChannelCount(), 4);
    EXPECT_EQ(a.client->getOutputChannelCount(), 5);
    EXPECT_EQ(a.client->getSidechainChannelCount(), 2);
    EXPECT_EQ(a.client->getSampleRate(), 48000.0);
    EXPECT_EQ(a.client->getSampleRateCounter(), 1);

    // Called on the editor's own thread, the message takes effect within processBaseData, so the
    // expectations below need no tick. From another thread it would wait for the loop, as in the
    // batch test.
    auto rate = [&](int counter, double value) {
        Record b;
        b.str("update-sample-rate").u32(counter).dbl(value);
        CParamInterfaceMessage m;
        m.allocinit((int)b.data.size());
        std::memcpy(m.data, b.data.data(), b.data.size());
        a.connector->processBaseData(m);
    };
    // An update applies unless its counter is below the last one applied. After 7 the update with
    // 5 is ignored and 96000 stays. A second 7 is not older, so it replaces the rate with 88200.
    rate(7, 96000.0);
    rate(5, 22050.0);
    EXPECT_EQ(a.client->getSampleRate(), 96000.0);
    rate(7, 88200.0);
    EXPECT_EQ(a.client->getSampleRate(), 88200.0);

    provider.rate = 44100.0;
    base->updateSampleRate(-1);
    tick();
    EXPECT_EQ(a.client->getSampleRate(), 88200.0) << "counter 2 is older than 7";
}

TEST_F(ParamInterfaceTest, GroupNamesAndVisualisationListeners) {
    Editor a = openEditor();
    // A group without a name is called by its index plus one, so index 3 answers "4", both before
    // and after the first tick.
    EXPECT_STREQ(a.client->getGroupName(3).getCStr(), "4");
    tick();
    collector->getParam(CString("plugin.modMain.io-params.group-names"));
    EXPECT_STREQ(a.client->getGroupName(3).getCStr(), "4");
    EXPECT_STREQ(a.client->getGroupName(0).getCStr(), "1");
    collector->getParam(CString("plugin.modMain.io-params.group-names"))
        .setStringElement(0, 3, CString("Bass"), nullptr, nullptr, CAudioParamDist{});
    tick();
    EXPECT_STREQ(a.client->getGroupName(3).getCStr(), "Bass");
    // Only element 3 was given a text. Index 2 lies before it and still answers with its number.
    EXPECT_STREQ(a.client->getGroupName(2).getCStr(), "3");

    const int v = a.client->listenViz(-1, CString("meter"));
    Record again;
    // Repeats the request under the id already in use. It must succeed without adding a second
    // entry to the base's listeners.
    again.str("listen-viz").u32(0xFFFFFFFFLL).str("meter").u32(v);
    EXPECT_EQ(runRaw(again, 0), "");
    EXPECT_EQ(base->getVizListenerCount(), 1);
    EXPECT_EQ(viz->getViz(CString("meter"))->attachCount, 0u) << "the audio thread takes attachments over";
    a.client->unlistenViz(v);
    // The id is gone after the first call, so the second has nothing to remove and the count stays
    // at 0.
    a.client->unlistenViz(v);
    EXPECT_EQ(base->getVizListenerCount(), 0);

    a.client->runEvent(CString("import-channel-labels"));
    EXPECT_EQ(provider.imports, 1);
}

// A group-names message that cannot be read names the client that read it.
TEST_F(ParamInterfaceTest, UnreadableGroupNamesInfoNamesTheClient) {
    Editor a = openEditor();
    CAudioInterfaceClient::CGroupNamesParamListener listener;
    // The listener takes the client it names from owner, which has to be set by hand because the
    // test builds the listener itself.
    listener.owner = a.client;
    const unsigned char flagOnly[4] = {1, 0, 0, 0};
    // Three ways to end too early: no bytes at all, half of the flag, and a complete flag of 1
    // that announces an info with nothing behind it.
    for (int size : {0, 2, 4}) {
        SCOPED_TRACE(size);
        CMemoryReader stream(flagOnly, size);
        const long code = listener.onParamInfoChange(stream);
        ASSERT_NE(code, 0);
        EXPECT_NE(errorLines(code).find("/derize/Sources/Other/CAudioInterfaceClient( "), std::string::npos);
    }
}

TEST_F(ParamInterfaceTest, MissingConnectorsFailInitialisation) {
    CParamInterfaceClientConnectorUni* c = nullptr;
    EXPECT_EQ(message(tryMake(ui, "other:param-interface-client-connector-uni", "lost",
                              {{"base-connector", "plugin.nowhere"}}, c)),
              "Unable to find object 'plugin.nowhere' ('plugin.nowhere')");
    CParamInterfaceBaseConnectorUni* other = nullptr;
    ASSERT_EQ(tryMake(plugin, "other:param-interface-base-connector-uni", "other-connector", {}, other), 0);
    CAudioInterfaceBase* b = nullptr;
    EXPECT_EQ(
        message(tryMake(plugin, "audio:interface-base", "second",
                        {{"base-connector", "^other-connector"}, {"param-collector", "param-collector"}}, b)),
        "Object name attribute 'viz-collector' cannot be empty.");
    // The connector itself was created and found, and the base failed on a different attribute. A
    // base that fails to initialise must not stay registered with the connector it named.
    EXPECT_EQ(other->getBaseObject(), nullptr);
}

// A new rate has to reach the existing timer: from 40 to 20 ticks a second the period goes from
// 0.025 to 0.05 seconds. A replaced timer would change the pointer, and an additional one would
// raise the child count above 1.
TEST_F(ParamInterfaceTest, FpsRetunesTheOneTimer) {
    Editor a = openEditor();
    auto* timer = dynamic_cast<CTimer*>(a.connector->getTimer());
    ASSERT_NE(timer, nullptr);
    EXPECT_DOUBLE_EQ(timer->getPeriod(), 1.0 / 40.0);
    ASSERT_EQ(a.connector->setAttribute(CString("fps"), 20.0, true), 0);
    EXPECT_EQ(a.connector->getTimer(), timer);
    EXPECT_DOUBLE_EQ(timer->getPeriod(), 1.0 / 20.0);
    EXPECT_EQ(a.connector->getChilds().count, 1);
}

// Any rate is taken: the timer clamps it to 0.001 ... 1000 ticks a second, a text that is no
// number counting as 0, at creation and at a later change alike.
TEST_F(ParamInterfaceTest, FpsIsTakenAsTheTimerClampsIt) {
    // The period is one divided by the clamped rate. "0" becomes 0.001 ticks a second and so 1000
    // seconds, "5000" becomes 1000 and so 0.001 seconds, and "0.5" is within the range and gives 2
    // seconds.
    struct Case {
        char const* fps;
        double period;
    } const cases[] = {{"", 1000.0},     {"0", 1000.0},     {"-30", 1000.0}, {"fast", 1000.0},
                       {"{/nowhere frames-per-second}", 1000.0}, {"5000", 0.001}, {"0.5", 2.0}};
    int n = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.fps);
        // The connectors are all created under the same object, so each gets a name of its own:
        // rate0, rate1 and so on.
        const std::string name = "rate" + std::to_string(n++);
        CParamInterfaceClientConnectorUni* connector = nullptr;
        ASSERT_EQ(message(tryMake(ui, "other:param-interface-client-connector-uni", name.c_str(),
                                  {{"timer-tag", "core:timer"},
                                   {"base-connector", "plugin.interface-base-connector"},
                                   {"fps", c.fps}},
                                  connector)),
                  "");
        auto* timer = dynamic_cast<CTimer*>(connector->getTimer());
        ASSERT_NE(timer, nullptr);
        EXPECT_DOUBLE_EQ(timer->getPeriod(), c.period);
    }

    Editor a = openEditor();
    auto* timer = dynamic_cast<CTimer*>(a.connector->getTimer());
    ASSERT_NE(timer, nullptr);
    // The same clamping on a connector already running: "-1" gives the period of "-30" above, and
    // the timer object stays.
    EXPECT_EQ(message(a.connector->setAttribute(CString("fps"), CString("-1"), true)), "");
    EXPECT_EQ(a.connector->getTimer(), timer);
    EXPECT_DOUBLE_EQ(timer->getPeriod(), 1000.0);
}

TEST_F(ParamInterfaceTest, RemovedRecordEndsItsGesturesAndKeepsTheValues) {
    Editor a = openEditor();
    ParamRecorder r("a");
    const int id = a.client->listenParam(CString(Gains), &r);
    const int undo = a.client->createUndoData(CString("Drag"), true, 3);
    a.client->changeParam(id, change(gains(), 0, 0, {2.0}), undo);
    // Opening the same id again closes the open record first.
    Record reopen;
    reopen.str("create-undo-data").u32(undo).str("Drag").u32(1).u32(3);
    EXPECT_EQ(runRaw(reopen, 0), "");
    EXPECT_EQ(logOf("end"), (std::vector<std::string>{"end:0"}));
    // The reopened record knows nothing of the gesture that was ended, so writing element 0 begins
    // a second one.
    a.client->changeParam(id, change(gains(), 0, 0, {1.5}), undo);
    a.client->removeUndoData(undo);
    EXPECT_EQ(logOf("begin"), (std::vector<std::string>{"begin:0", "begin:0"}));
    EXPECT_EQ(logOf("end"), (std::vector<std::string>{"end:0", "end:0"}));
    // Removing a record is not an undo: the value stays at 1.5, and no step is left that could
    // take it back.
    EXPECT_EQ(gains().getStorage().getGroupValues(0)[0], 1.5);
    EXPECT_EQ(base->getOpenUndoCount(), 0);
    tick();
    // The one name is the start of the history. Neither the record closed by reopening nor the
    // removed one became a step.
    EXPECT_EQ(a.client->getUndoHistoryNames().getCount(), 1);

    // A reset returns the element to its default, without a gesture.
    a.client->resetParam(id, 0, 0, 0, false);
    EXPECT_EQ(gains().getStorage().getGroupValues(0)[0], 1.0);
    EXPECT_EQ(logOf("begin").size(), 2u);
}

TEST_F(ParamInterfaceTest, ParameterDefinedLaterSendsItsInfo) {
    Editor a = openEditor();
    ParamRecorder r("late");
    a.client->listenParam(CString("plugin.modMain.late"), &r);
    tick();
    EXPECT_EQ(logOf("late:"), (std::vector<std::string>{"late:info:0"}));
    auto* def =
        dynamic_cast<CAudioParamDef*>(audio->findObject(CString("shared::audio.modMain.modTamselZIZ.gains")));
    ASSERT_NE(def, nullptr);
    // Giving an info to a parameter that had none reaches listeners registered earlier. They need
    // not listen again: "info:1" and the first values follow their "info:0".
    collector->getParam(CString("plugin.modMain.late"))
        .assignParamInfo(def->getInfo(), nullptr, CAudioParamDist{});
    tick();
    // Asserted before the entries at 1 and 2 are indexed.
    ASSERT_GE(logOf("late:").size(), 3u);
    EXPECT_EQ(logOf("late:")[1], "late:info:1");
    EXPECT_EQ(logOf("late:")[2], "late:change:g9999:0+1 1");
}

TEST_F(ParamInterfaceTest, ConnectorErrorsNameTheirSourceFile) {
    CParamInterfaceClientConnectorUni* c = nullptr;
    const std::string lines = errorLines(tryMake(ui, "other:param-interface-client-connector-uni", "lost",
                                                 {{"base-connector", "plugin.nowhere"}}, c));
    EXPECT_NE(lines.find("\n/derize/Sources/Other/CParamInterfaceConnector( "), std::string::npos) << lines;
    EXPECT_EQ(lines.find('%'), std::string::npos) << lines;
}

// Every handler of the editor channel refuses, so each forwarder's own line shows.
long refuse() {
    return ZEK_ERROR(0, "Test/Forwarders", CString::EmptyString, "@zekstr_Test_refuse Refused.");
}

// Overrides a handler that takes no parameters. The attribute handlers further down take a
// CAttribute&, so their overrides are written out.
#define REFUSE(handler)                                                                                      \
    long handler() override { return refuse(); }

// Only the handlers are overridden, registration stays the inherited one. An entry of the table
// therefore leads through the real forwarder into refuse(). A handler newly registered by the base
// class needs a line here and a higher total in the test below.
struct RefusingBase : CAudioInterfaceBase {
    REFUSE(onCreateUndoData)
    REFUSE(onRemoveUndoData)
    REFUSE(onSubmitUndoData)
    REFUSE(onRequestUndoHistory)
    REFUSE(onSetUndoHistoryPos)
    REFUSE(onListenParam)
    REFUSE(onUnlistenParam)
    REFUSE(onChangeParam)
    REFUSE(onResetParam)
    REFUSE(onListenRegistry)
    REFUSE(onUnlistenRegistry)
    REFUSE(onSetCurrentProgram)
    REFUSE(onRenamePreset)
    REFUSE(onActivateFactoryPreset)
    REFUSE(onActivatePreset)
    REFUSE(onRequestPreset)
    REFUSE(onRequestBank)
    REFUSE(onSetDefaultPreset)
    REFUSE(onActivateDefaultPreset)
    REFUSE(onExchangeShadowPreset)
    REFUSE(onUpdateShadowPreset)
    REFUSE(onListenViz)
    REFUSE(onUnlistenViz)
    REFUSE(onRequestVizData)
    REFUSE(onRequestExportSlotNames)
    REFUSE(onRequestInternalChannelCount)
    REFUSE(onRequestGroupCount)
    REFUSE(onRequestIOChannelCounts)
    REFUSE(onRequestSampleRate)
    REFUSE(onImportChannelLabels)
};

struct RefusingClient : CAudioInterfaceClient {
    REFUSE(onUpdateUndoHistory)
    REFUSE(onUpdateParamInfo)
    REFUSE(onUpdateParam)
    REFUSE(onUpdateRegistry)
    REFUSE(onRegistryData)
    REFUSE(onClearClient)
    REFUSE(onStartViz)
    REFUSE(onStopViz)
    REFUSE(onUpdateInternalChannelCount)
    REFUSE(onUpdateGroupCount)
    REFUSE(onUpdateIOChannelCounts)
    REFUSE(onUpdateSampleRate)
    REFUSE(onVizData)
    REFUSE(onExportSlotNames)
    REFUSE(onImportChannelLabels)
};

struct RefusingConnector : CParamInterfaceClientConnectorUni {
    REFUSE(onProcessBaseData)
    REFUSE(onTimer)
    long attrFPS(CAttribute&) override { return refuse(); }
};

struct RefusingEnum : CAudioParamConverterEnum {
    long attrStateNames(CAttribute&) override { return refuse(); }
};

// Calls the registered entries one by one on a refusing object and looks at the error trail each
// returns. This finds a forwarder that passes an error on without its own line, or with the wrong
// path.
TEST(ParamInterfaceForwarders, EachAddsExactlyItsOwnLocationLine) {
    RefusingBase base;
    RefusingClient client;
    RefusingConnector connector;
    RefusingEnum converter;
    struct Case {
        CObject* object;
        void (*registrar)(CObjectHandlers&);
        char const* path;
    } cases[] = {
        // The headers as the audio side includes them.
        {&base, &CAudioInterfaceBase::registerHandlers, "/derize/Sources/Audio/"},
        {&client, &CAudioInterfaceClient::registerHandlers, "/derize/Sources/Audio/"},
        {&connector, &CParamInterfaceClientConnectorUni::registerHandlers, "/derize/Sources/"},
        {&converter, &CAudioParamConverterEnum::registerHandlers,
         "/derize/Sources/Audio/Converters/CAudioParamConverterEnum( "},
    };
    // Holds the event handlers that CObject registers for itself. They are skipped in the walk, as
    // the refusing structs do not override them.
    CObjectHandlers plain;
    CObject::registerHandlers(plain);
    // The refused message, the handler's line, then the forwarder's line.
    auto check = [](std::string const& what, std::string const& path, long code) {
        const std::string lines = errorLines(code);
        const std::string first = lines.substr(0, lines.find('\n'));
        EXPECT_EQ(first, "Refused.") << what;
        std::size_t count = 0;
        for (char c : lines)
            count += c == '\n';
        // Three line ends: the refusal, the line from refuse() and the forwarder's. A forwarder
        // that added nothing would give 2, and one that added its line twice 4.
        EXPECT_EQ(count, 3u) << what << "\n" << lines;
        // Searching back from size - 2 steps over the final newline, so the hit is the newline
        // before the last line and start is that line's first character.
        const std::size_t start = lines.rfind('\n', lines.size() - 2) + 1;
        const std::string last = lines.substr(start);
        // rfind with position 0 can match only at the beginning, so this tests for a prefix.
        EXPECT_EQ(last.rfind(path, 0), 0u) << what << ": " << last;
        EXPECT_EQ(last.find(" // "), std::string::npos) << what << ": " << last;
        EXPECT_EQ(last.substr(last.size() - 3), " )\n") << what << ": " << last;
    };
    int walked = 0;
    for (Case const& c : cases) {
        CObjectHandlers table;
        c.registrar(table);
        for (auto& entry : table.eventHandlers) {
            if (plain.eventHandlers.findNode(entry.key)) continue;
            const std::string what(entry.key.getCStr());
            // The refusing overrides read no arguments, so an empty map is enough for entries that
            // take one.
            CAttributeMap args;
            check(what, c.path,
                  entry.value.takesArgs ? entry.value.argHandler(c.object, args) : entry.value.handler(c.object));
            ++walked;
        }
        for (auto& entry : table.attrHandlers) {
            CAttribute value;
            check(entry.key.getCStr(), c.path, entry.value(c.object, value));
            ++walked;
        }
    }
    // 30 handlers of the base, 15 of the client, 3 of the connector and 1 of the converter. The
    // loops check only what is registered, so without the fixed total an entry that dropped out of
    // a table would go unnoticed.
    EXPECT_EQ(walked, 49);
}

} // namespace
} // namespace zek::test::param_interface_test
