/*
 * Drives the undo history of parameter changes and compares a live parameter's values before and
 * after moves through it. Each step passes one CAudioParamUndoData through a write, which fills it
 * with the values before and after, and then hands it to addUndoData, so the record has to exist
 * before the write and be added after it. The fixture supplies a fresh history with a limit of 32
 * and a number parameter that starts at 1, 2. Further tests use parameters of their own to see
 * which elements a move writes and how texts compare, or work on undo states and records directly.
 */
#include "CAudioParamUndo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "AudioParamObjTestSupport.h"

namespace zek::test::audio_param_undo_test {
namespace {

using Vec = std::vector<double>;

// Counts the reports of history changes.
class CCountingUndo : public CAudioParamUndo {
public:
    // Has the form registerCreator takes, so that tryMake can build this subclass by its tag, with
    // nothing but the tag and attributes given.
    static CObject* create() { return new CCountingUndo; }
    void reportUndoChange() override { ++reports; }
    int reports = 0;
};

// The creator is registered and looked up under this tag, and makeUndo asks for the same one, so
// all three uses have to agree.
constexpr char TagUndo[] = "test:param-undo";

class UndoTest : public ParamObjTest {
protected:
    void SetUp() override {
        ParamObjTest::SetUp();
        // SetUp runs before each test, but a registration stays for the tests that follow. The
        // handlers are therefore static, so that the address registered with the creator stays
        // valid, and the lookup below keeps a second test from registering the tag again.
        static CObjectHandlers handlers;
        if (!CObject::Creators.findNode(CString(TagUndo))) {
            CObject::registerHandlers(handlers);
            ASSERT_EQ(CObject::registerCreator(TagUndo, &CCountingUndo::create, &handlers), 0);
        }
        undo = makeUndo("32");
        // Group 0 starts with the two elements 1 and 2, the values the tests expect back at
        // history position 0.
        p = &live("plugin.p", declareNumber("p", "1,2"));
    }
    CCountingUndo* makeUndo(char const* max) {
        CCountingUndo* u = nullptr;
        const std::string name = "undo" + std::to_string(undoCount++);
        // A null max leaves the attribute out altogether, which is a different case from giving it
        // as "0".
        if (max)
            EXPECT_EQ(tryMake(root, TagUndo, name.c_str(), {{"undo-count-max", max}}, u), 0);
        else
            EXPECT_EQ(tryMake(root, TagUndo, name.c_str(), {}, u), 0);
        if (u) u->setCollector(collector);
        return u;
    }
    // One step that writes values to group 0 of the parameter.
    void step(char const* name, Vec const& v, bool combinable = false, int id = -1, int group = 0) {
        auto* record = new CAudioParamUndoData(CString(name), combinable, id);
        // The true cuts the group off after the values written: a step of {30} on top of {20, 21,
        // 22} leaves one element, so undoing it has to bring back the count as well as the values.
        // Nothing here deletes the record, since addUndoData takes it over.
        write(*p, group, 0, v, true, CAudioParamDist{record, nullptr, false});
        undo->addUndoData(record);
    }
    // The names begin with the start entry, so a history of n steps gives n + 1 names, and pos
    // counts the steps in effect: 0 at the start, n after the last.
    std::vector<std::string> history(int& pos) {
        CStructArray<CString, 32> names;
        undo->getUndoHistory(names, pos);
        std::vector<std::string> out;
        for (CString const& n : names)
            out.push_back(str(n));
        return out;
    }

    CCountingUndo* undo = nullptr;
    CAudioParam* p = nullptr;
    int undoCount = 0;
};

TEST_F(UndoTest, LimitFromTheDeclaration) {
    struct Row {
        // An absent limit, 0 and 3 all end up as 4, which makes 4 both the default and the least;
        // 32 is taken as given.
        char const* max;
        int limit;
    } rows[] = {{nullptr, 4}, {"0", 4}, {"3", 4}, {"4", 4}, {"32", 32}};
    for (Row const& r : rows)
        EXPECT_EQ(makeUndo(r.max)->getMaximum(), r.limit) << (r.max ? r.max : "absent");

    // One step more than the limit of 32: s1 drops out, and the 32 steps left plus the start entry
    // make 33 names, with the position on the last of them, 32.
    for (int i = 1; i <= 33; ++i)
        step(std::string("s").append(std::to_string(i)).c_str(), {(double)i});
    int pos = -1;
    const auto names = history(pos);
    ASSERT_EQ(names.size(), 33u);
    EXPECT_EQ(names[0], "Undo history start");
    EXPECT_EQ(names[1], "s2");
    EXPECT_EQ(names[32], "s33");
    EXPECT_EQ(pos, 32);
}

TEST_F(UndoTest, UndoRedoAndTheRedoTail) {
    step("a", {10});
    step("b", {20, 21, 22});
    step("c", {30});
    undo->reports = 0;
    // Position 1 is the state after "a", so this undoes both c and b in one call, which still
    // counts as one report.
    undo->setUndoHistoryPos(1, true);
    EXPECT_EQ(values(p->getStorage(), 0), (Vec{10}));
    EXPECT_EQ(undo->reports, 1);
    undo->setUndoHistoryPos(1, true); // no move, no report
    EXPECT_EQ(undo->reports, 1);
    undo->setUndoHistoryPos(2, false);
    EXPECT_EQ(values(p->getStorage(), 0), (Vec{20, 21, 22}));
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(values(p->getStorage(), 0), (Vec{1, 2}));
    undo->setUndoHistoryPos(7, false); // out of range
    undo->setUndoHistoryPos(1, false);
    // Adding a step at position 1 discards b and c, which were waiting for redo, so d becomes step
    // 2.
    step("d", {40});
    int pos = -1;
    EXPECT_EQ(history(pos), (std::vector<std::string>{"Undo history start", "a", "d"}));
    EXPECT_EQ(pos, 2);
    // The audio side received the undo as events.
    drain();
    EXPECT_EQ(values(p->getAudioStorage(), 0), (Vec{40}));
}

TEST_F(UndoTest, CombiningFoldsADrag) {
    // Three combinable records with id 7 become one step that keeps the first one's original
    // values and the last one's new ones: undo goes straight from {7} to {1, 2}, never to 5 or 6.
    step("drag", {5}, true, 7);
    step("drag", {6}, true, 7);
    step("drag", {7}, true, 7);
    int pos = -1;
    EXPECT_EQ(history(pos).size(), 2u);
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(values(p->getStorage(), 0), (Vec{1, 2}));
    undo->setUndoHistoryPos(1, false);
    EXPECT_EQ(values(p->getStorage(), 0), (Vec{7}));

    step("other id", {8}, true, 9);
    // This has the same id as the record before it but writes group 1, and stays a step of its
    // own: start, drag, other id and other group make 4.
    step("other group", {8}, true, 9, 1);
    EXPECT_EQ(history(pos).size(), 4u);
    // Never into an undone step: after undoing, a combinable record starts a new one.
    undo->setUndoHistoryPos(1, false);
    step("again", {9}, true, 9);
    EXPECT_EQ(history(pos), (std::vector<std::string>{"Undo history start", "drag", "again"}));
    // A record that changed nothing is dropped.
    undo->addUndoData(new CAudioParamUndoData(CString("empty")));
    EXPECT_EQ(history(pos).size(), 3u);
}

TEST_F(UndoTest, StringsAreRestoredExactly) {
    CAudioParam& s = live("plugin.s", declareString("s", "first"));
    auto* record = new CAudioParamUndoData(CString("rename"));
    s.setStringElement(0, 0, CString("Ünïcode ✓ text"), nullptr, nullptr,
                       CAudioParamDist{record, nullptr, false});
    // Both writes go into the same record, so a single move undoes or redoes the two elements
    // together.
    s.setStringElement(0, 1, CString("added"), nullptr, nullptr, CAudioParamDist{record, nullptr, false});
    undo->addUndoData(record);
    // The model side's items change afterwards; the record keeps its own copies.
    s.setStringElement(0, 0, CString("other"), nullptr, nullptr, {});
    undo->setUndoHistoryPos(0, false);
    {
        CAudioParamSync sync(&s, nullptr);
        // The parameter began with one text, so undo removes the element the step added and also
        // replaces "other", which was written without a record.
        EXPECT_EQ(s.getStorage().getElementCount(0), 1);
        EXPECT_EQ(s.getStringElement(0, 0, sync), "first");
    }
    // The history's mutex comes before parameter locks: none is held here.
    undo->setUndoHistoryPos(1, false);
    CAudioParamSync sync(&s, nullptr);
    EXPECT_EQ(s.getStringElement(0, 0, sync), CString("Ünïcode ✓ text"));
    EXPECT_EQ(s.getStringElement(0, 1, sync), "added");
}

// The elements of one parameter that changes write, as its listeners hear them.
struct WriteRecorder : CUpdateListener {
    void onUpdate(CUpdateData const* data) override {
        auto const& c = *static_cast<CAudioParamUpdateData const*>(data)->change;
        // A change with a count of 0 inserts nothing, so an undo that merely shortens the group is
        // heard as an empty set.
        for (int e = c.first; e < c.first + c.count; ++e)
            written.insert(e);
    }
    // Empties the set as it returns it, so each check sees the writes since the check before.
    std::set<int> take() { return std::exchange(written, {}); }
    std::set<int> written;
};

// Undo and redo (a jump in the change log alike) write back the elements their steps changed and
// the group's count; every other element keeps what it holds now, as a host's automation moved it.
TEST_F(UndoTest, UndoAndRedoWriteBackOnlyWhatTheirStepsChanged) {
    struct Write {
        int first;
        Vec values;
        // With truncate set, the group ends after the values written: {2, {}, true} on four
        // elements writes none and leaves two.
        bool truncate;
    };
    struct Row {
        char const* what;
        Vec start;
        std::vector<Write> steps;
        Vec outside; // the group as changed after the steps, past the history; empty: unchanged
        Vec undone;
        // In the second row, undo writes 2 back to element 1 and leaves the 30 and 40 written
        // since, so just 1 is heard. In the row where outside cut the group to {6}, the count has
        // to return to 4, so elements 1 to 3 are filled from the record and all four are heard.
        std::set<int> undoWrites;
        Vec redone;
        std::set<int> redoWrites;
    } const rows[] = {
        {"nothing moved since: as the step left it", {1, 2, 3, 4}, {{1, {20}, false}}, {},
         {1, 2, 3, 4}, {1}, {1, 20, 3, 4}, {1}},
        {"elements the step did not change keep the values moved since", {1, 2, 3, 4}, {{1, {20}, false}},
         {1, 20, 30, 40}, {1, 2, 30, 40}, {1}, {1, 20, 30, 40}, {1}},
        {"the step's own element moved since goes back", {1, 2, 3, 4}, {{1, {20}, false}}, {1, 25, 3, 4},
         {1, 2, 3, 4}, {1}, {1, 20, 3, 4}, {1}},
        {"an element written again at its value is no change", {1, 2, 3, 4}, {{0, {1, 2, 30, 4}, false}},
         {5, 6, 30, 8}, {5, 6, 3, 8}, {2}, {5, 6, 30, 8}, {2}},
        {"elements the step added go again", {1, 2}, {{2, {3, 4}, false}}, {9, 2, 3, 4}, {9, 2}, {},
         {9, 2, 3, 4}, {2, 3}},
        {"elements the step removed come back", {1, 2, 3, 4}, {{2, {}, true}}, {9, 2}, {9, 2, 3, 4},
         {2, 3}, {9, 2}, {}},
        {"a count changed since is the step's again", {1, 2}, {{0, {5}, false}}, {5, 2, 7}, {1, 2}, {0},
         {5, 2}, {0}},
        {"elements lost since get the record's values", {1, 2, 3, 4}, {{0, {5}, false}}, {6},
         {1, 2, 3, 4}, {0, 1, 2, 3}, {5, 2, 3, 4}, {0}},
        {"a jump over two steps", {1, 2, 3, 4}, {{0, {10}, false}, {3, {40}, false}}, {10, 2, 30, 40},
         {1, 2, 30, 4}, {0, 3}, {10, 2, 30, 40}, {0, 3}},
    };
    int made = 0;
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        // A new history for each row makes position 0 mean this row's start and keeps earlier
        // rows' steps out of the count.
        undo = makeUndo("32");
        const std::string name = "plugin.w" + std::to_string(made++);
        // Adding 7 skips "plugin.", so the parameter is declared as "w0" and found as "plugin.w0".
        CAudioParam& w = live(name.c_str(), declareNumber(name.c_str() + 7, "0"));
        // Written without a record, so it is no step: these values are what position 0 stands for.
        write(w, 0, 0, r.start, true);
        for (Write const& s : r.steps) {
            auto* record = new CAudioParamUndoData(CString("step"));
            write(w, 0, s.first, s.values, s.truncate, CAudioParamDist{record, nullptr, false});
            undo->addUndoData(record);
        }
        if (!r.outside.empty()) write(w, 0, 0, r.outside, true);
        drain();
        WriteRecorder heard;
        // Attached after the start, the steps and the outside change, so that it hears just the
        // moves below.
        heard.setUpdateNotifier(collector, &w);
        undo->setUndoHistoryPos(0, true);
        EXPECT_EQ(values(w.getStorage(), 0), r.undone);
        EXPECT_EQ(heard.take(), r.undoWrites);
        undo->setUndoHistoryPos(int(r.steps.size()), true);
        EXPECT_EQ(values(w.getStorage(), 0), r.redone);
        EXPECT_EQ(heard.take(), r.redoWrites);
        // The recorder is local to this pass of the loop, so it is detached before it goes out of
        // scope.
        heard.setUpdateNotifier(nullptr, nullptr);
        // The audio side plays what the model holds.
        drain();
        EXPECT_EQ(values(w.getAudioStorage(), 0), r.redone);
    }
}

// Texts are compared by content: a text written again is no change, though its item is a new one.
TEST_F(UndoTest, ATextWrittenAgainIsNoChange) {
    CAudioParam& s = live("plugin.s", declareString("s", "a"));
    s.setStringElement(0, 1, CString("b"), nullptr, nullptr, {});
    auto* record = new CAudioParamUndoData(CString("rename"));
    const CAudioParamDist recorded{record, nullptr, false};
    s.setStringElement(0, 0, CString("x"), nullptr, nullptr, recorded);
    // Element 1 is in the record with the same text before and after, so neither undo nor redo
    // touches it and "moved since" survives both.
    s.setStringElement(0, 1, CString("b"), nullptr, nullptr, recorded);
    undo->addUndoData(record);
    s.setStringElement(0, 1, CString("moved since"), nullptr, nullptr, {});
    WriteRecorder heard;
    heard.setUpdateNotifier(collector, &s);
    for (int pos : {0, 1}) {
        undo->setUndoHistoryPos(pos, false);
        EXPECT_EQ(heard.take(), std::set<int>{0}) << pos;
        CAudioParamSync sync(&s, nullptr);
        EXPECT_EQ(s.getStringElement(0, 0, sync), pos ? "x" : "a");
        EXPECT_EQ(s.getStringElement(0, 1, sync), "moved since");
    }
    heard.setUpdateNotifier(nullptr, nullptr);
}

TEST_F(UndoTest, SwapAndCopyOfTheLiveState) {
    step("a", {10});
    CPtrKeeper<CAudioParamUndoState*> copy, parked, empty;
    undo->copyUndoData(copy);
    ASSERT_TRUE(copy);
    // The start line is no entry of the state: one step gives one entry here but two names in the
    // history.
    EXPECT_EQ(copy->entries.getCount(), 1);
    EXPECT_NE(copy->entries[0].get(), nullptr);
    // The second argument supplies the state to put in place, and an empty one leaves a history
    // with just its start line.
    undo->swapUndoData(parked, empty);
    int pos = -1;
    EXPECT_EQ(history(pos).size(), 1u);
    // Installing the copy brings the step back, and undoing it still restores {1, 2}, so the copy
    // carries the recorded values along with the names.
    undo->swapUndoData(empty, copy);
    EXPECT_EQ(history(pos).size(), 2u);
    undo->setUndoHistoryPos(0, false);
    EXPECT_EQ(values(p->getStorage(), 0), (Vec{1, 2}));
}

TEST_F(UndoTest, RecordsOfManyGroupsKeepEachGroupApart) {
    constexpr int Groups = 3000;
    CAudioParamStorage storage;
    storage.setInfo({1, 0, false, false});
    // Gives each group g the single value base + g, so a value found under the wrong group shows
    // at once.
    auto fill = [&](double base) {
        for (int g = 0; g < Groups; ++g) {
            const double v = base + g;
            CAudioParamChangeData c;
            c.group = g;
            c.count = 1;
            c.truncate = true;
            c.layout = storage.getInfo();
            c.values = &v;
            storage.setElements(c);
        }
    };
    fill(0.0);
    CAudioParamUndoData record;
    // The groups arrive backwards first and forwards after, and still have to end as one item per
    // group: 3000, not 6000.
    for (int g = Groups - 1; g >= 0; --g) // twice each: the second call keeps the first values
        record.storeOriginalData(CString("p"), g, storage, false);
    for (int g = 0; g < Groups; ++g)
        record.storeOriginalData(CString("p"), g, storage, false);
    fill(100000.0);
    // Just the even groups get new data, so the odd ones have to keep a new count of 0.
    for (int g = 0; g < Groups; g += 2)
        record.storeNewData(CString("p"), g, storage, false);
    CPtrKeeper<CAudioParamUndoData*> copy(record.clone());
    for (CAudioParamUndoData const* r : {&record, copy.get()}) {
        auto const& entry = r->entries.findNode(CString("p"))->value;
        ASSERT_EQ(entry.items.getCount(), Groups);
        for (auto const& item : entry.items) {
            ASSERT_EQ(item.origValues.data[0], double(item.group));
            // Group 2 holds 2 and 100002, while group 3 holds 3 and no new values; the clone has
            // to match the record in this.
            ASSERT_EQ(item.newCount, item.group % 2 == 0 ? 1 : 0) << item.group;
            if (item.newCount) {
                ASSERT_EQ(item.newValues.data[0], 100000.0 + item.group);
            }
        }
    }
}

} // namespace
} // namespace zek::test::audio_param_undo_test
