/*
 * Runs a CVizExchange inside a test editor and checks how its displays are fed. Registering a
 * display raises an enable parameter on the audio side at the next block. Records then come back
 * either through submitVizData(), block() and tick(), or directly from hand-built reply bodies
 * passed to feed(). The exchange holds each record until the reply time reaches it, filters it by
 * slot, group and channel, and calls the displays. These append text lines to the shared Log, so a
 * test clears it between steps to see just the latest deliveries.
 */
#include "CVizExchange.h"

#include "Audio/VizBlockTestSupport.h"
#include "CTimer.h"
#include "CWriteSeqBuffer.h"
#include "Other/ParamInterfaceTestSupport.h"

namespace zek::test::viz_exchange_test {
namespace {

// A display: records what reaches it.
struct Display : CVizListener {
    explicit Display(std::string t) : tag(std::move(t)) {}
    void onClear() override { Log.push_back(tag + ":clear"); }
    // Writes tag, source name and time, plus the value for meter records: a meter of 0.5 at time 2
    // for display a gives "a:src@2=0.5".
    void onData(CString const& name, CAudioVizData* r) override {
        std::string line = tag + ":" + name.getCStr() + "@" + num(r->time);
        if (r->kind == CAudioVizData::KindMeter)
            line.append("=").append(num(static_cast<CAudioVizDataMeter*>(r)->value));
        Log.push_back(line);
    }
    std::string tag;
};

// A timer whose initialisation fails while failures are left.
struct FlakyTimer : CTimer {
    // Static because the exchange creates the timer itself from its tag, so a test has no instance
    // to configure beforehand.
    static inline int failures = 0;
    static CObject* create() { return new FlakyTimer; }
    long init() override {
        // Each refusal uses up one failure, so with failures = 1 the first init fails and the next
        // one reaches CTimer::init().
        if (failures > 0) {
            --failures;
            return ZEK_ERROR(0, "Tests/FlakyTimer", getFullName(), "@zekstr_Test_FlakyTimer Timer refused.");
        }
        return CTimer::init();
    }
};

// The defaults describe a record of the own instance (slot -1) in group 0, channel 0. The result
// is a raw new object that the receiver has to take over, as reply() does with its keeper.
CAudioVizDataMeter* meter(double time, double value, int slot = -1, int group = 0, int channel = 0) {
    auto* r = new CAudioVizDataMeter;
    r->time = time;
    r->value = value;
    r->slot = slot;
    r->group = group;
    r->channel = channel;
    return r;
}

// A "viz-data" body: reply time, one group of the given records, end mark.
Record reply(double time, char const* name, std::vector<CAudioVizData*> records) {
    Record b;
    b.dbl(time);
    // Without records the group is left out entirely, so the body is the time followed by the end
    // mark. Tests use this to advance the reply time without adding data.
    if (!records.empty()) {
        b.u32((long long)records.size()).str(name);
        for (CAudioVizData* r : records) {
            CPtrKeeper<CAudioVizData*> keep(r);
            CWriteSeqBuffer scratch(64);
            b.raw(written([&](CWriteSeqBuffer& out) { return CAudioVizData::storeItem(out, *r, scratch); }));
        }
    }
    return b.u32(0);
}

class VizExchangeTest : public ParamInterfaceTest {
protected:
    void SetUp() override {
        ParamInterfaceTest::SetUp();
        // The mark is static, so the creators are registered once and later SetUp() calls skip the
        // block while it stays set.
        static RegistryMark done;
        if (!done) {
            done = true;
            static const CreatorRow rows[] = {
                {"ui:viz-exchange", &CVizExchange::create, &CVizExchange::registerHandlers},
                {"test:flaky-timer", &FlakyTimer::create, &CTimer::registerHandlers},
            };
            // Static as well, since the handler tables are used by objects created long after this
            // SetUp() has returned.
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        editor = openEditor();
        node = editor.client->getParent();
    }

    // Passing extra replaces the default list, so a caller that leaves out "fps" gets an exchange
    // without a timer. The extras go in last, which puts "fps" after the timer tag and the
    // timeout.
    CVizExchange* makeExchange(AttrList extra = {{"fps", "40"}}) {
        AttrList attrs = {{"interface-client", "^interface-client"},
                          {"timer-tag", "core:timer"},
                          {"inactive-timeout", "0.6"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        return makeWith<CVizExchange>(node, "viz-exchange", "ui:viz-exchange", attrs);
    }
    long feed(CVizExchange* x, Record const& b) {
        CMemoryReader r = b.reader();
        return x->onVizData(r);
    }
    void block() { runVizBlock(*env, *viz); }
    // Gives -1.0 while the parameter has no info, which cannot be mistaken for the 0.0 or 1.0 that
    // a block writes.
    double enable(char const* source) {
        CAudioParam& p = collector->getParam(CString(source) + "-enable");
        return p.getInfo() ? p.getStorage().getElementValue(0, 0, -2.0) : -1.0;
    }

    Editor editor;
    CObject* node = nullptr;
    Display a{"a"}, b{"b"};
};

TEST_F(VizExchangeTest, AttachSetsTheEnableParameterAtTheNextBlock) {
    CVizExchange* x = makeExchange();
    EXPECT_EQ(editor.client->getVizProcessor(), x);
    x->registerVizListener(&a, CString("src"), -1, -1, -1);
    x->registerVizListener(&a, CString("src"), -1, -1, -1);
    EXPECT_EQ(base->getVizListenerCount(), 1) << "one registration per display and name";
    // Registering alone does not switch the source on; the value becomes 1.0 after the block
    // below.
    EXPECT_NE(enable("src"), 1.0);
    block();
    EXPECT_EQ(enable("src"), 1.0);
    x->unregisterVizListener(&a, CString("src"));
    block();
    EXPECT_EQ(enable("src"), 0.0);
}

TEST_F(VizExchangeTest, SubmittedMeterRecordIsDeliveredWhenDue) {
    CVizExchange* x = makeExchange();
    x->registerVizListener(&a, CString("src"), -1, -1, -1);
    block();
    const double due = env->timePosition + 0.02;
    viz->submitVizData(viz->getViz(CString("src")), meter(due, 0.5));
    tick();
    tick();
    EXPECT_EQ(env->pendingVizRequestValue, 40.0) << "polled at the frame rate";
    EXPECT_TRUE(logOf("a:").empty()) << "not yet reached by the audio side";
    EXPECT_EQ(x->getHeldCount(), 1);
    // Audio time has to pass the due time before the next ticks can bring a reply late enough to
    // let the held record out.
    while (env->subBlockEndTime < due)
        block();
    tick();
    tick();
    EXPECT_EQ(logOf("a:"), (std::vector<std::string>{"a:src@" + num(due) + "=0.5"}));
    EXPECT_EQ(x->getHeldCount(), 0);
}

TEST_F(VizExchangeTest, TimerWhoseInitFailedIsReleasedAndTheNextFpsRecreatesIt) {
    CVizExchange* x = makeExchange({{"timer-tag", "test:flaky-timer"}});
    // Set after construction: no "fps" was given there, so the single failure is spent by the
    // first assignment below.
    FlakyTimer::failures = 1;
    EXPECT_EQ(message(x->setAttribute(CString("fps"), 40.0, true)), "Timer refused.");
    EXPECT_EQ(x->getTimer(), nullptr);
    EXPECT_EQ(x->getChilds().getCount(), 0) << "no half-made timer left behind";
    ASSERT_EQ(x->setAttribute(CString("fps"), 40.0, true), 0);
    ASSERT_NE(x->getTimer(), nullptr);
    // Reset so that the 40 seen after the tick must come from the recreated timer.
    env->pendingVizRequestValue = 0.0;
    tick();
    EXPECT_EQ(env->pendingVizRequestValue, 40.0) << "the new timer polls";
}

TEST_F(VizExchangeTest, HeldRecordsComeOutInTimeThenArrivalOrder) {
    CVizExchange* x = makeExchange();
    x->registerVizListener(&a, CString("src"), -1, -1, -1);
    // At reply time 1.0 just the record at 0.5 is due. Those at 2.0 and 3.0 stay held for the
    // later, empty replies.
    ASSERT_EQ(feed(x, reply(1.0, "src", {meter(3.0, 1), meter(2.0, 2), meter(3.0, 3), meter(0.5, 4)})), 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"a:src@0.5=4"}));
    Log.clear();
    ASSERT_EQ(feed(x, reply(2.5, "src", {})), 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"a:src@2=2"}));
    Log.clear();
    ASSERT_EQ(feed(x, reply(3.0, "src", {})), 0);
    // A record whose time equals the reply time counts as due, and the two at 3.0 keep their
    // arrival order, value 1 before value 3.
    EXPECT_EQ(Log, (std::vector<std::string>{"a:src@3=1", "a:src@3=3"}));
    // A reply that ends early keeps what is held.
    ASSERT_EQ(feed(x, reply(0.0, "src", {meter(9.0, 5)})), 0);
    EXPECT_NE(message(feed(x, reply(0.0, "src", {meter(1.0, 6)}).cut(20))), "");
    EXPECT_EQ(x->getHeldCount(), 1);
}

TEST_F(VizExchangeTest, FiltersDecideWhichDisplaysGetARecord) {
    struct Case {
        int slot, group, channel;    // registration
        int rSlot, rGroup, rChannel; // record
        bool delivered;
    };
    // For group and channel, -1 in a registration accepts everything. For slot, -1 is a value of
    // its own and must match the record's slot.
    const Case cases[] = {
        {-1, -1, -1, -1, 3, 2, true},  // no filters
        {-1, 1, -1, -1, 2, 0, false},  // other group
        {-1, 1, -1, -1, 1, 0, true},   // same group
        {-1, -1, 1, -1, 0, 2, false},  // other channel
        {-1, -1, 1, -1, 0, -1, true},  // the record is for every channel
        {4, 1, -1, 4, 2, 0, true},     // export slots pass every group filter
        {4, -1, -1, 5, 0, 0, false},   // other slot
        {-1, -1, -1, 4, 0, 0, false},  // an export record is not the own instance's
    };
    CVizExchange* x = makeExchange();
    for (Case const& c : cases) {
        x->registerVizListener(&a, CString("src"), c.slot, c.group, c.channel);
        Log.clear();
        ASSERT_EQ(feed(x, reply(1.0, "src", {meter(0.0, 1, c.rSlot, c.rGroup, c.rChannel)})), 0);
        EXPECT_EQ(Log.size(), c.delivered ? 1u : 0u) << c.slot << " " << c.group << " " << c.channel;
        // Removes the registration so the next case's filters start from a clean list under the
        // same display and name.
        x->unregisterVizListener(&a, CString("src"));
    }
    EXPECT_EQ(base->getVizListenerCount(), 0);
}

TEST_F(VizExchangeTest, SilentDisplayIsClearedOnceAfterTheTimeout) {
    CVizExchange* x = makeExchange();
    // 0.6 seconds at 40 ticks per second gives 24 ticks. That many silent ticks are tolerated, and
    // the 25th clears the display.
    EXPECT_EQ(x->getInactiveTickLimit(), 24);
    x->registerVizListener(&a, CString("src"), -1, -1, -1);
    x->registerVizListener(&b, CString("other"), -1, -1, -1);
    ASSERT_EQ(feed(x, reply(1.0, "src", {meter(0.0, 1)})), 0);
    Log.clear();
    for (int i = 0; i < 24; ++i)
        ASSERT_EQ(x->onTimer(), 0);
    EXPECT_TRUE(Log.empty());
    ASSERT_EQ(x->onTimer(), 0);
    EXPECT_EQ(Log, (std::vector<std::string>{"a:clear"})) << "b never received anything";
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(x->onTimer(), 0);
    EXPECT_EQ(Log.size(), 1u);
    // While the instance is not processing, pictures stay.
    ASSERT_EQ(feed(x, reply(1.0, "src", {meter(0.0, 1)})), 0);
    x->stopViz();
    Log.clear();
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(x->onTimer(), 0);
    EXPECT_TRUE(Log.empty());
    x->clearViz();
    // Unlike the timeout, clearViz() also reaches b, which received nothing. The order follows the
    // source names, "other" before "src", not the order of registration.
    EXPECT_EQ(Log, (std::vector<std::string>{"b:clear", "a:clear"})) << "in name order";
}

TEST_F(VizExchangeTest, InactiveTimeoutBelowOneHundredthIsHalfASecond) {
    CVizExchange* x = makeExchange({{"inactive-timeout", "0.001"}, {"fps", "40"}});
    // The fallback of 0.5 seconds at 40 ticks per second gives 20 ticks.
    EXPECT_EQ(x->getInactiveTickLimit(), 20);
}

TEST_F(VizExchangeTest, ExportSlotNamesAreKeptAndAnnounced) {
    CVizExchange* x = makeExchange();
    Record names;
    // The body is a count followed by pairs of slot number and name. Slot numbers may have gaps,
    // and a number not listed, such as 4, reads as an empty name.
    names.u32(2).u32(3).str("Bass (1)").u32(7).str("Drums (2)");
    CMemoryReader r = names.reader();
    ASSERT_EQ(x->onExportSlotNames(r), 0);
    EXPECT_EQ(std::string(x->getExportSlotName(7).getCStr()), "Drums (2)");
    EXPECT_EQ(std::string(x->getExportSlotName(4).getCStr()), "");
}

TEST_F(VizExchangeTest, ClosedEditorLeavesNoVizListenerBehind) {
    for (int i = 0; i < 50; ++i) {
        Editor e = openEditor();
        CObject* n = e.client->getParent();
        auto* x = makeWith<CVizExchange>(n, "viz-exchange", "ui:viz-exchange",
                                         {{"interface-client", "^interface-client"},
                                          {"timer-tag", "core:timer"},
                                          {"fps", "40"}});
        x->registerVizListener(&a, CString("src"), -1, -1, -1);
        tick();
        // Releases the exchange along with its parent while the display is still registered, so
        // the teardown itself has to remove the listener from base.
        n->release();
        tick();
    }
    EXPECT_EQ(base->getVizListenerCount(), 0);
}

} // namespace
} // namespace zek::test::viz_exchange_test
