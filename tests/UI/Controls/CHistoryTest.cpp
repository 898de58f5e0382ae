// The undo history view over the loopback instance (SelectorsTest.xml).
#include "CHistory.h"

#include <gtest/gtest.h>

#include "SelectorTestSupport.h"

namespace zek::test::history_test {
namespace {

class HistoryTest : public SelectorsTest {
protected:
    // The base class is set up first, because the view is looked up in the tree it prepares. A
    // fatal failure here makes gtest skip the test body, so the tests use history without checking
    // it again.
    void SetUp() override {
        SelectorsTest::SetUp();
        history = find<CHistory>("ui.root.history");
        ASSERT_NE(history, nullptr);
    }
    // The instance announces a history: position and entry names.
    void announce(int position, std::vector<char const*> const& entries) {
        // The order of the fields is fixed: the position, the number of names, then the names.
        // announce(1, {"Undo history start", "One"}) writes 1, 2 and the two strings. The closing
        // tick lets the client and the view take the message, so callers may check the result at
        // once.
        CParamInterfaceMessageWriter w(CString("update-undo-history"));
        w.putInt(position);
        w.putInt(int(entries.size()));
        for (char const* e : entries)
            w.putString(CString(e));
        CParamInterfaceMessage m;
        w.finish(m);
        baseConnector->sendDataToClient(client->getClientId(), m);
        tick();
    }
    // "undo redo": each "on" or "off".
    std::string buttons() {
        // The attribute is the reverse of the answer: a nonzero is-disabled reads "off". "on off"
        // therefore means that undo can be clicked and redo cannot.
        auto state = [this](char const* path) {
            return find(path)->getIntAttribute("is-disabled") ? std::string("off") : std::string("on");
        };
        return state("ui.root.history.button-undo") + " " + state("ui.root.history.button-redo");
    }
    // One change of band 1 in group 0, as a gesture of the editor.
    void changeGain(double value) {
        auto* gains = find<CParamBridge>("ui.gains-bridge");
        // Start and finish enclose the value so that each call becomes one step of the history;
        // two calls bring the position to 2 in the undo test.
        gains->startParamChange(0, false, -1, nullptr);
        gains->setRealValue(0, 0, CSubDouble(value));
        gains->finishParamChange();
        tick();
    }
    double gain() { return collector->getParam(CString(Gains)).getStorage().getElementValue(0, 0, -99.0); }

    CHistory* history = nullptr;
};

TEST_F(HistoryTest, ButtonStatesFollowTheAnnouncedHistory) {
    // The client's first copy: the start entry only.
    EXPECT_EQ(items(find<CValueList>("ui.root.history.history-list")), (std::vector<std::string>{"Undo history start"}));
    EXPECT_EQ(buttons(), "off off");
    // Undo needs a position above 0 and redo a position below the last entry. With three entries,
    // 2 is the last and leaves only undo, 0 leaves only redo, and 1 leaves both. A position of -1
    // or a history without entries turns both off, but the position is still passed on to the
    // select button unchanged.
    struct Case {
        int position;
        std::vector<char const*> entries;
        char const* expected;
    } const cases[] = {
        {2, {"Undo history start", "One", "Two"}, "on off"},
        {0, {"Undo history start", "One", "Two"}, "off on"},
        {1, {"Undo history start", "One", "Two"}, "on on"},
        {-1, {"Undo history start", "One", "Two"}, "off off"},
        {0, {}, "off off"},
    };
    for (auto const& c : cases) {
        announce(c.position, c.entries);
        EXPECT_EQ(buttons(), c.expected) << c.position << " of " << c.entries.size();
        EXPECT_EQ(find("ui.root.history.button-select")->getIntAttribute("selected-item"), c.position);
        EXPECT_EQ(int(find<CValueList>("ui.root.history.history-list")->getValues(false).getCount()),
                  int(c.entries.size()));
    }
}

TEST_F(HistoryTest, UndoRedoAndTheLogMoveTheInstancesHistory) {
    // The gains are compared as the instance reports them, not with the 5.0 and -7.0 that were
    // sent. The two ASSERT_NE below make sure that each gesture changed the value; without them
    // the undo checks could pass with nothing undone.
    const double before = gain();
    changeGain(5.0);
    const double first = gain();
    changeGain(-7.0);
    const double second = gain();
    ASSERT_NE(first, before);
    ASSERT_NE(second, first);
    ASSERT_EQ(client->getUndoHistoryPos(), 2);
    EXPECT_EQ(buttons(), "on off");

    ASSERT_EQ(errorLines(history->runEvent(CString("undo-clicked"))), "");
    tick();
    EXPECT_EQ(client->getUndoHistoryPos(), 1);
    EXPECT_EQ(gain(), first);
    EXPECT_EQ(buttons(), "on on");

    ASSERT_EQ(errorLines(history->runEvent(CString("redo-clicked"))), "");
    tick();
    EXPECT_EQ(gain(), second);

    // The first log line undoes everything; a result without a number does too.
    for (char const* index : {"0", "x"}) {
        // A new change moves the position away from 0 before each jump. Without it the second pass
        // would start at 0, where the first one ended, and would prove nothing about the index
        // "x".
        changeGain(2.0);
        CAttributeMap result;
        result[CString("index")].assignOptimal(CString(index));
        ASSERT_EQ(errorLines(history->onPopupResult(result)), "");
        tick();
        EXPECT_EQ(client->getUndoHistoryPos(), 0) << index;
        EXPECT_EQ(gain(), before) << index;
        EXPECT_EQ(buttons(), "off on");
    }
}

// Without a client the view shows and sends nothing.
TEST_F(HistoryTest, WithoutAClientNothingHappens) {
    // Position 1 of two entries gives "on off", which differs from the "off off" the view starts
    // with. The checks at the end can so tell a state that was kept from one that was reset.
    announce(1, {"Undo history start", "One"});
    ASSERT_EQ(errorLines(history->setAttribute(CString("interface-client"), CString("ui.nothing"), true)), "");
    for (char const* event : {"undo-clicked", "redo-clicked", "history-change"})
        EXPECT_EQ(errorLines(history->runEvent(CString(event))), "") << event;
    tick();
    EXPECT_EQ(client->getUndoHistoryPos(), 1);
    EXPECT_EQ(buttons(), "on off");
}

} // namespace
} // namespace zek::test::history_test
