// The instance's calls back into the host, made on the host's UI thread at the end of a turn of
// its run loop: every edit inside a gesture of its parameter, gestures whole and in order however
// the waiting calls merge, and no edit of a value that stays.
#include "CAudioWrapperVST3HostCalls.h"
#include "CAudioWrapperVST3RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Audio/VST/EagerRunLoop.h"
#include "Audio/VST/GestureRule.h"
#include "Audio/VST/UiThreadHandler.h"
#include "ZekRunLoop.h"
#include "ZekTestThreads.h"

namespace zek::audio_wrapper_vst3_host_calls_test {
namespace {

using namespace vst3;

// A host's handler that holds the VST3 rule: performEdit only between beginEdit and endEdit of
// its parameter, and no begin inside an open one. It keeps the calls as text, each break of the
// rule and the value it holds of each parameter; onBegin, if given, acts inside beginEdit. Where
// asked, an edit of a parameter to the value it holds, in single precision as Ardour holds it,
// is a fault too (Ardour's Latch mode writes the lane from any edit on).
class BracketHandler : public VstObject<IComponentHandler>, public test::GestureRule {
public:
    tresult beginEdit(ParamID id) override {
        calls.push_back("begin " + std::to_string(id));
        GestureRule::begin(id);
        if (onBegin) onBegin(id);
        return kResultOk;
    }
    tresult performEdit(ParamID id, ParamValue value) override {
        calls.push_back("perform " + std::to_string(id) + " " + std::to_string(value));
        GestureRule::perform(id);
        if (heldEditsAreFaults && held.contains(id) && float(held[id]) == float(value))
            faults.push_back("perform of " + std::to_string(id) + " to the value held, " + std::to_string(value));
        held[id] = value;
        ++performs;
        return kResultOk;
    }
    tresult endEdit(ParamID id) override {
        calls.push_back("end " + std::to_string(id));
        GestureRule::end(id);
        return kResultOk;
    }
    tresult restartComponent(int32) override { return kResultOk; }

    std::vector<std::string> calls;
    std::map<ParamID, ParamValue> held;
    int performs = 0;
    std::function<void(ParamID)> onBegin;
    bool heldEditsAreFaults = false;
};

// The host's run loop, which the test turns itself (each turn a CRunLoopTurn), on a clock that only
// the test moves: the plug-in's own thread then makes nothing.
class TestRunLoop : public VstObject<IRunLoop> {
public:
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return kResultOk; }
    tresult unregisterEventHandler(IEventHandler*) override { return kResultOk; }
    tresult registerTimer(ITimerHandler* handler, TimerInterval) override {
        timer = handler;
        return kResultOk;
    }
    tresult unregisterTimer(ITimerHandler*) override {
        timer = nullptr;
        return kResultOk;
    }
    ITimerHandler* timer = nullptr;
};
std::atomic<std::uint64_t> Clock{1};

class HostCallsTest : public testing::Test {
protected:
    void SetUp() override {
        CAudioWrapperVST3RunLoop::setClock([] { return Clock.load(); });
        CAudioWrapperVST3RunLoop::attach(this, loop.get());
        handler = VstPtr<BracketHandler>::adopt(new BracketHandler);
        calls.setHandler(handler.get());
    }
    void TearDown() override {
        calls.setHandler(nullptr);
        CAudioWrapperVST3RunLoop::detach(this);
        CAudioWrapperVST3RunLoop::setClock(nullptr);
    }

    // A change of the parameter, as the adapter asks for it.
    void set(ParamID id, ParamValue value) {
        const ParamValue before = values[id];
        values[id] = value;
        calls.performEdit(id, before);
    }

    std::map<ParamID, ParamValue> values{{0, 0.5}, {1, 0.5}, {2, 0.5}};
    CAudioWrapperVST3HostCalls calls{[this](ParamID id) { return values[id]; }};
    VstPtr<BracketHandler> handler;
    // Time passes, less than the host's timer may stay silent, the timer having just come.
    void pass(std::uint64_t nanoseconds) {
        ASSERT_NE(loop->timer, nullptr);
        loop->timer->onTimer();
        Clock += nanoseconds;
    }

    VstPtr<TestRunLoop> loop = VstPtr<TestRunLoop>::adopt(new TestRunLoop);
};

// What the host hears of a short sequence asked for in one turn of its run loop (or, "at once",
// outside any turn), in order.
TEST_F(HostCallsTest, EachEditReachesTheHostInsideAGestureOfItsParameter) {
    using Steps = std::function<void()>;
    struct Case {
        char const* what;
        bool inTurn;
        Steps steps;
        std::vector<std::string> heard;
    } const cases[] = {
        {"a one-off edit at once", false, [&] { set(0, 1.0); }, {"begin 0", "perform 0 1.000000", "end 0"}},
        {"a one-off edit in a turn", true, [&] { set(0, 0.0); }, {"begin 0", "perform 0 0.000000", "end 0"}},
        {"one-offs of one parameter merge into one, with the last value",
         true,
         [&] {
             set(0, 1.0);
             set(1, 0.0);
             set(0, 0.25);
         },
         {"begin 1", "perform 1 0.000000", "end 1", "begin 0", "perform 0 0.250000", "end 0"}},
        {"a gesture's edits merge inside it",
         true,
         [&] {
             calls.beginEdit(0);
             set(0, 0.6);
             set(0, 0.7);
             calls.endEdit(0);
         },
         {"begin 0", "perform 0 0.700000", "end 0"}},
        {"a one-off never merges across a gesture of its parameter",
         true,
         [&] {
             set(0, 0.1);
             calls.beginEdit(0);
             set(0, 0.6);
             calls.endEdit(0);
             set(0, 0.9);
         },
         // Each edit is made with the value at the time, which the host heard once already.
         {"begin 0", "perform 0 0.900000", "end 0", "begin 0", "end 0"}},
        {"gestures of one parameter that overlap reach the host as one",
         true,
         [&] {
             calls.beginEdit(2);
             calls.beginEdit(2);
             set(2, 0.3);
             calls.endEdit(2);
             set(2, 0.4);
             calls.endEdit(2);
             set(2, 0.8);
         },
         {"begin 2", "perform 2 0.800000", "end 2"}},
        {"an end without its begin is not made", true, [&] { calls.endEdit(1); }, {}},
        {"a one-off undone while it waits is not made",
         true,
         [&] {
             set(1, 1.0);
             set(1, 0.0);
         },
         {}},
        {"a one-off of the value held is not made", true, [&] { set(1, 0.0); }, {}},
        {"a gesture whose edits came back to the start has no edit",
         true,
         [&] {
             calls.beginEdit(1);
             set(1, 0.9);
             set(1, 0.0);
             calls.endEdit(1);
         },
         {"begin 1", "end 1"}},
        {"nor have gestures one after another that bring the value back (a jump over a step and its "
         "reverse)",
         true,
         [&] {
             calls.beginEdit(1);
             set(1, 0.9);
             calls.endEdit(1);
             calls.beginEdit(1);
             set(1, 0.0);
             calls.endEdit(1);
         },
         {"begin 1", "end 1", "begin 1", "end 1"}},
        {"a one-off a few steps of double precision off the value held is not made", true, [&] { set(1, 4e-16); }, {}},
        {"nor one of the value the host sets on the controller while it waits",
         true,
         [&] {
             set(1, 0.75);
             calls.hostSet(1, 0.75);
         },
         {}},
        {"nor one the host's value set since overtook in the controller",
         true,
         [&] {
             set(1, 0.2);
             values[1] = 0.6;
             calls.hostSet(1, 0.6);
         },
         {}},
        {"one the controller kept over the host's value set since is made",
         true,
         [&] {
             set(1, 0.3);
             calls.hostSet(1, 0.9);
         },
         {"begin 1", "perform 1 0.300000", "end 1"}},
        {"the program's edit is made of the value held too, once a turn",
         true,
         [&] {
             calls.performEditEvenIfKept(1);
             calls.performEditEvenIfKept(1);
         },
         {"begin 1", "perform 1 0.300000", "end 1"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        handler->calls.clear();
        if (c.inTurn) {
            const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
            c.steps();
            EXPECT_TRUE(handler->calls.empty()) << "made before the end of the turn";
        } else {
            c.steps();
        }
        EXPECT_EQ(handler->calls, c.heard);
        EXPECT_EQ(calls.waitingCount(), 0);
    }
    EXPECT_EQ(handler->faults, std::vector<std::string>{});
}

// Seeded random turns of the editor's gestures and one-off edits on three parameters, with values
// from a few, thousands of calls a turn, with the instance's blocks counted (one-offs' ends held) and
// without. The host sees every edit inside a gesture of its parameter, ends each turn holding every
// value the editor holds, and in a turn of one-off edits alone hears at most one edit of each
// parameter, none of a value it holds already.
TEST_F(HostCallsTest, RandomGesturesAndOneOffsKeepTheHostsBrackets) {
    const ParamValue palette[] = {0.0, 0.5, 1.0, 0.25};
    std::atomic<std::uint64_t> blocks{0};
    for (bool counted : {false, true})
        for (std::uint32_t seed = 124; seed < 124 + 10; ++seed) {
            SCOPED_TRACE(std::string(counted ? "blocks counted" : "no blocks") + ", seed " +
                         std::to_string(seed));
            values = {{0, 0.5}, {1, 0.5}, {2, 0.5}};
            auto host = VstPtr<BracketHandler>::adopt(new BracketHandler);
            CAudioWrapperVST3HostCalls::BlockSource counter;
            if (counted) counter = [&] { return blocks.load(); };
            CAudioWrapperVST3HostCalls queue{[this](ParamID id) { return values[id]; }, {}, counter};
            queue.setHandler(host.get());
            auto change = [&](ParamID id, ParamValue value) {
                const ParamValue before = std::exchange(values[id], value);
                queue.performEdit(id, before);
            };
            std::mt19937 random(seed);
            auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
            // The editor's own gestures, with their depth, open across turns.
            std::map<ParamID, int> open;
            for (int turn = 0; turn < 30; ++turn) {
                const bool oneOffsOnly = open.empty() && pick(3) == 0;
                const int steps = pick(4) == 0 ? 3000 + pick(3000) : 1 + pick(40);
                const std::map<ParamID, ParamValue> atStart = values;
                const int performsBefore = host->performs;
                // Blocks, and now and then a while without any.
                blocks += std::uint64_t(pick(3));
                if (pick(8) == 0)
                    pass(std::chrono::nanoseconds(CAudioWrapperVST3HostCalls::HeldEndLongest).count());
                {
                    const CAudioWrapperVST3HostCalls::CRunLoopTurn inTurn;
                    for (int s = 0; s < steps; ++s) {
                        const ParamID id = ParamID(pick(3));
                        const int what = oneOffsOnly ? 0 : pick(6);
                        if (what <= 2) {
                            change(id, palette[pick(4)]);
                        } else if (what == 3 || (what == 4 && open.contains(id))) {
                            queue.beginEdit(id);
                            ++open[id];
                        } else if (what == 4) {
                            queue.endEdit(id); // none open: the host hears nothing of it
                        } else if (open.contains(id) && --open[id] == 0) {
                            open.erase(id);
                            queue.endEdit(id);
                        } else if (open.contains(id)) {
                            queue.endEdit(id);
                        }
                    }
                }
                ASSERT_EQ(host->faults, std::vector<std::string>{}) << "turn " << turn;
                // What the host holds at the end of a turn is what the editor holds.
                for (auto const& [id, value] : values)
                    ASSERT_EQ(host->held.contains(id) ? host->held.at(id) : 0.5, value)
                        << "turn " << turn << ": the host was left behind on " << id;
                // Its gestures are the editor's, and the held ends of one-offs.
                for (auto const& [id, depth] : open)
                    ASSERT_TRUE(host->open.contains(id)) << "turn " << turn;
                ASSERT_TRUE(counted || host->open.size() == open.size()) << "turn " << turn;
                if (!oneOffsOnly) continue;
                int changed = 0;
                for (auto const& [id, value] : values)
                    changed += value != atStart.at(id) ? 1 : 0;
                ASSERT_EQ(host->performs - performsBefore, changed) << "turn " << turn;
            }
            // The editor's gestures end, and two blocks pass: the host's end.
            for (auto const& [id, depth] : open)
                for (int d = 0; d < depth; ++d)
                    queue.endEdit(id);
            blocks += 2;
            { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
            EXPECT_EQ(host->open, std::set<ParamID>{});
            EXPECT_EQ(host->faults, std::vector<std::string>{});
            queue.setHandler(nullptr);
        }
}

// Seeded random sequences of one-off steps of the editor (an undo, a jump in the change log, an A/B
// switch) beside lanes that a host plays as Ardour does: each lane's value set on the controller
// now and then, which plays, the lanes moving from section to section. A step leaves a parameter
// at its value, or a few steps of double precision off it (what writing a band's gain again gives),
// or moves it; it is asked for in a turn of the host's run loop or inside one of the host's calls,
// and then waits for the next turn, across the host's sets. No edit carries a value the host holds
// (set, or told of), every edit comes inside its gesture, and the host ends each turn holding every
// value the controller holds.
TEST_F(HostCallsTest, RandomStepsBesideLanesTellTheHostOfEveryChangeAndOfNoValueItHolds) {
    const ParamValue palette[] = {0.25, 0.75, double(float(0.3)), double(float(0.6))};
    std::atomic<std::uint64_t> blocks{0};
    for (std::uint32_t seed = 300; seed < 300 + 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
        std::map<ParamID, ParamValue> lane;
        for (ParamID id = 0; id < 3; ++id)
            lane[id] = values[id] = palette[pick(4)];
        auto host = VstPtr<BracketHandler>::adopt(new BracketHandler);
        host->heldEditsAreFaults = true;
        CAudioWrapperVST3HostCalls queue{[this](ParamID id) { return values[id]; }, {}, [&] { return blocks.load(); }};
        queue.setHandler(host.get());
        // The lane's copy to the controller: the controller takes it, and the host holds it.
        auto play = [&](ParamID id) {
            const CAudioWrapperVST3HostCalls::CInHostCall inCall;
            values[id] = lane[id];
            host->held[id] = lane[id];
            queue.hostSet(id, lane[id]);
        };
        for (ParamID id = 0; id < 3; ++id)
            play(id);
        auto step = [&] {
            const ParamID id = ParamID(pick(3));
            ParamValue value = palette[pick(4)];
            if (pick(3) > 0) {
                // Where it was, or where the host holds it, a few steps of double precision off.
                value = pick(2) ? values[id] : host->held[id];
                for (int n = pick(7) - 3; n != 0; n += n > 0 ? -1 : 1)
                    value = std::nextafter(value, n > 0 ? 2.0 : -1.0);
            }
            const ParamValue before = std::exchange(values[id], value);
            queue.performEdit(id, before);
        };
        for (int action = 0; action < 400; ++action) {
            switch (pick(6)) {
            case 0: lane[ParamID(pick(3))] = palette[pick(4)]; [[fallthrough]];
            case 1: play(ParamID(pick(3))); break;
            case 2: {
                const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
                for (int n = 1 + pick(3); n > 0; --n)
                    step();
                break;
            }
            case 3: {
                const CAudioWrapperVST3HostCalls::CInHostCall inCall;
                step();
                break;
            }
            case 4: blocks += std::uint64_t(pick(3)); break;
            default: {
                { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
                ASSERT_EQ(host->faults, std::vector<std::string>{}) << "action " << action;
                for (auto const& [id, value] : values)
                    ASSERT_EQ(float(host->held.at(id)), float(value))
                        << "action " << action << ": the host was left behind on " << id;
            }
            }
        }
        // What waits is made, and two blocks pass: the ends of the one-offs.
        { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
        blocks += 2;
        { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
        EXPECT_EQ(host->open, std::set<ParamID>{});
        EXPECT_EQ(host->faults, std::vector<std::string>{});
        queue.setHandler(nullptr);
    }
}

// A host plays lanes of three parameters while the plug-in's steps wait for the next turn of its
// run loop: a lane's point in a block moves the plug-in's value, its copy to the controller too,
// and in Touch the host sets the lane's value from inside beginEdit. Whatever the lanes send
// meanwhile, each step reaches the host whole: after every turn the host holds the value of each
// parameter's latest step since the turn before, the plug-in plays it, and every edit comes inside
// its gesture.
TEST_F(HostCallsTest, RandomStepsReachTheHostWholeWhileLanesPlay) {
    const ParamValue palette[] = {0.25, 0.75, double(float(0.3)), double(float(0.6)), 0.5};
    for (std::uint32_t seed = 700; seed < 700 + 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int n) { return int(random() % std::uint32_t(n)); };
        std::atomic<std::uint64_t> blocks{0};
        const bool touch = seed % 2 == 1;
        std::map<ParamID, ParamValue> lane;
        for (ParamID id = 0; id < 3; ++id)
            lane[id] = values[id] = palette[pick(5)];
        auto host = VstPtr<BracketHandler>::adopt(new BracketHandler);
        for (ParamID id = 0; id < 3; ++id)
            host->held[id] = lane[id];
        CAudioWrapperVST3HostCalls queue{[this](ParamID id) { return values[id]; },
                                         {},
                                         [&] { return blocks.load(); },
                                         [&](ParamID id, ParamValue value, std::uint64_t) {
                                             values[id] = value;
                                             return true;
                                         }};
        queue.setHandler(host.get());
        // Touch plays the lane until the gesture begins, and sets its value as it does.
        if (touch)
            host->onBegin = [&](ParamID id) {
                values[id] = lane[id];
                queue.hostSet(id, lane[id]);
            };
        // The latest step of each parameter since the last turn, and the value the host held as
        // the first of them came (or set on the controller since): a step back to it is none.
        std::map<ParamID, ParamValue> stepped, base;
        auto check = [&](int action) {
            ASSERT_EQ(host->faults, std::vector<std::string>{}) << "action " << action;
            for (auto const& [id, value] : stepped) {
                if (float(value) == float(base[id])) continue;
                ASSERT_EQ(float(host->held[id]), float(value)) << "action " << action << ": a step of " << id << " lost";
                ASSERT_EQ(values[id], value) << "action " << action << ": " << id << " plays another value";
            }
            stepped.clear();
        };
        for (int action = 0; action < 300; ++action) {
            const ParamID id = ParamID(pick(3));
            switch (pick(6)) {
            case 0: lane[id] = palette[pick(5)]; break;
            case 1:
                // The lane's point in a block: the plug-in plays it, the host holds it.
                values[id] = lane[id];
                host->held[id] = lane[id];
                ++blocks;
                break;
            case 2: {
                // Its copy to the controller.
                const CAudioWrapperVST3HostCalls::CInHostCall inCall;
                values[id] = lane[id];
                host->held[id] = lane[id];
                queue.hostSet(id, lane[id]);
                base[id] = lane[id];
                break;
            }
            case 3: {
                // A step of the editor's, inside one of the host's calls: it waits.
                const CAudioWrapperVST3HostCalls::CInHostCall inCall;
                const ParamValue value = palette[pick(5)];
                const ParamValue before = std::exchange(values[id], value);
                queue.performEdit(id, before);
                if (!stepped.contains(id)) base[id] = before;
                stepped[id] = value;
                break;
            }
            case 4: blocks += std::uint64_t(pick(3)); break;
            default: {
                { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
                ASSERT_NO_FATAL_FAILURE(check(action));
            }
            }
        }
        { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
        ASSERT_NO_FATAL_FAILURE(check(300));
        blocks += 2;
        { const CAudioWrapperVST3HostCalls::CRunLoopTurn turn; }
        EXPECT_EQ(host->open, std::set<ParamID>{});
        queue.setHandler(nullptr);
    }
}

// Where the instance counts its blocks, a one-off's end waits until the host has begun two blocks
// with the gesture open, or a while where none come; an edit or a gesture of the editor meanwhile
// goes on inside that gesture.
TEST_F(HostCallsTest, AOneOffsEndWaitsForTheHostsBlocks) {
    std::atomic<std::uint64_t> blocks{0};
    CAudioWrapperVST3HostCalls counted{
        [this](ParamID id) { return values[id]; }, {}, [&] { return blocks.load(); }};
    auto host = VstPtr<BracketHandler>::adopt(new BracketHandler);
    counted.setHandler(host.get());
    auto oneOff = [&](ParamValue value) {
        const ParamValue before = std::exchange(values[0], value);
        counted.performEdit(0, before);
    };
    struct Case {
        char const* what;
        std::function<void()> steps;
        std::vector<std::string> heard;
    } const cases[] = {
        {"a one-off", [&] { oneOff(1.0); }, {"begin 0", "perform 0 1.000000"}},
        {"no block yet", [] {}, {}},
        {"one block", [&] { ++blocks; }, {}},
        {"another one-off inside the held gesture", [&] { oneOff(0.25); }, {"perform 0 0.250000"}},
        {"two blocks", [&] { blocks += 2; }, {"end 0"}},
        {"a one-off, then the editor's gesture goes on with it",
         [&] {
             oneOff(0.0);
             counted.beginEdit(0);
             oneOff(0.75);
         },
         {"begin 0", "perform 0 0.750000"}},
        {"two blocks: the editor's gesture holds it open", [&] { blocks += 2; }, {}},
        {"the editor's end", [&] { counted.endEdit(0); }, {"end 0"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        host->calls.clear();
        {
            const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
            c.steps();
        }
        EXPECT_EQ(host->calls, c.heard);
    }
    // Without blocks, the end comes after a while.
    host->calls.clear();
    const std::uint64_t longest =
        std::chrono::nanoseconds(CAudioWrapperVST3HostCalls::HeldEndLongest).count();
    {
        const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
        oneOff(0.5);
    }
    for (std::uint64_t const passed : {longest - 1, std::uint64_t(1)}) {
        EXPECT_TRUE(host->open.contains(0)) << "ended early";
        pass(passed);
        const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
    }
    EXPECT_EQ(host->calls, (std::vector<std::string>{"begin 0", "perform 0 0.500000", "end 0"}));
    EXPECT_EQ(host->faults, std::vector<std::string>{});
    counted.setHandler(nullptr);
}

// A host that sets the parameter from inside beginEdit (Ardour's Touch sets its lane's value) has
// it set back, so that the edit carries the value the change in the plug-in gave it; unless the
// instance refuses (a program or a state the host chose since stays).
TEST_F(HostCallsTest, AValueTheHostSetsInsideBeginEditIsSetBack) {
    std::atomic<std::uint64_t> blocks{5};
    bool refuse = false;
    std::vector<std::string> restored;
    CAudioWrapperVST3HostCalls counted{[this](ParamID id) { return values[id]; },
                                       {},
                                       [&] { return blocks.load(); },
                                       [&](ParamID id, ParamValue value, std::uint64_t since) {
                                           restored.push_back(std::to_string(id) + " " +
                                                              std::to_string(value) + " since " +
                                                              std::to_string(since));
                                           if (refuse) return false;
                                           values[id] = value;
                                           return true;
                                       }};
    auto host = VstPtr<BracketHandler>::adopt(new BracketHandler);
    ParamValue lane = 0.3;
    host->onBegin = [&](ParamID id) { values[id] = lane; };
    counted.setHandler(host.get());
    auto oneOff = [&](ParamID id, ParamValue value) {
        const ParamValue before = std::exchange(values[id], value);
        counted.performEdit(id, before);
    };
    struct Case {
        char const* what;
        std::function<void()> steps;
        std::vector<std::string> heard, restored;
        ParamValue value; // of parameter 0 afterwards
    } const cases[] = {
        {"a one-off",
         [&] { oneOff(0, 1.0); },
         {"begin 0", "perform 0 1.000000"},
         {"0 1.000000 since 5"},
         1.0},
        {"its end", [&] { blocks += 2; }, {"end 0"}, {}, 1.0},
        {"a gesture of the editor's with its first edit",
         [&] {
             counted.beginEdit(0);
             oneOff(0, 0.75);
         },
         {"begin 0", "perform 0 0.750000"},
         {"0 0.750000 since 7"},
         0.75},
        {"its end", [&] { counted.endEdit(0); }, {"end 0"}, {}, 0.75},
        {"the host sets the value it had",
         [&] { lane = 0.25, oneOff(0, 0.25); },
         {"begin 0", "perform 0 0.250000"},
         {},
         0.25},
        {"its end", [&] { blocks += 2; }, {"end 0"}, {}, 0.25},
        {"refused: the host's value stays",
         [&] { refuse = true, lane = 0.3, oneOff(0, 0.5); },
         {"begin 0", "perform 0 0.300000"},
         {"0 0.500000 since 9"},
         0.3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        host->calls.clear();
        restored.clear();
        {
            const CAudioWrapperVST3HostCalls::CRunLoopTurn turn;
            c.steps();
        }
        EXPECT_EQ(host->calls, c.heard);
        EXPECT_EQ(restored, c.restored);
        EXPECT_EQ(values[0], c.value);
    }
    EXPECT_EQ(host->faults, std::vector<std::string>{});
    counted.setHandler(nullptr);
}

// A host's handler that notes where each call came: "turn" on the test's thread inside a turn of
// its run loop, "message thread" on another thread, "outside a turn" on the test's thread
// elsewhere.
class WhereHandler : public VstObject<IComponentHandler, IUnitHandler> {
public:
    tresult beginEdit(ParamID) override { return note("begin"); }
    tresult performEdit(ParamID, ParamValue) override { return note("perform"); }
    tresult endEdit(ParamID) override { return note("end"); }
    tresult restartComponent(int32) override { return note("restart"); }
    tresult notifyUnitSelection(UnitID) override { return kResultOk; }
    tresult notifyProgramListChange(ProgramListID, int32) override { return note("notice"); }

    // The calls made so far, each with where it came.
    std::vector<std::string> heard() {
        std::lock_guard<std::mutex> lock(sync);
        return calls;
    }
    std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> inTurn{false};

private:
    tresult note(char const* what) {
        std::lock_guard<std::mutex> lock(sync);
        const bool onUi = std::this_thread::get_id() == ui;
        calls.push_back(std::string(what) + " " +
                        (!onUi ? "message thread" : inTurn ? "turn" : "outside a turn"));
        return kResultOk;
    }
    std::mutex sync;
    std::vector<std::string> calls;
};

// Who makes a call asked for inside one of the host's calls: the end of a turn of the host's run
// loop on its UI thread, or the plug-in's message thread, by whether an editor is attached, how
// the host's run loop runs, and the kind of call. No call of a gesture comes from the message
// thread where a turn is to come, and none at all while an editor is attached to a host's run loop.
TEST_F(HostCallsTest, WhoMakesWhatWaitsByEditorAndRunLoop) {
    enum class Loop { Driven, Silent, NeverTurned, None };
    struct Row {
        bool editorOpen;
        Loop loop;
        char const *restart, *notice, *gesture;
    } const rows[] = {
        {false, Loop::Driven, "turn", "turn", "turn"},
        {false, Loop::Silent, "message thread", "message thread", "turn"},
        {false, Loop::NeverTurned, "message thread", "message thread", "message thread"},
        {false, Loop::None, "message thread", "message thread", "message thread"},
        {true, Loop::Driven, "turn", "turn", "turn"},
        {true, Loop::Silent, "turn", "turn", "turn"},
        {true, Loop::NeverTurned, "turn", "turn", "turn"},
        {true, Loop::None, "message thread", "message thread", "message thread"},
    };
    constexpr std::uint64_t Second = 1000000000;
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.editorOpen ? "editor open" : "no editor") + ", run loop " +
                     std::to_string(int(row.loop)));
        // A queue for each kind, so that none waits behind another.
        auto host = VstPtr<WhereHandler>::adopt(new WhereHandler);
        CAudioWrapperVST3HostCalls restart{[this](ParamID id) { return values[id]; }};
        CAudioWrapperVST3HostCalls notice{[this](ParamID id) { return values[id]; }};
        CAudioWrapperVST3HostCalls gesture{[this](ParamID id) { return values[id]; }};
        for (CAudioWrapperVST3HostCalls* q : {&restart, &notice, &gesture})
            q->setHandler(host.get());
        auto turn = [&] {
            host->inTurn = true;
            loop->timer->onTimer();
            host->inTurn = false;
        };
        // The fixture's loop, registered afresh: it has never turned.
        CAudioWrapperVST3RunLoop::detach(this);
        if (row.loop != Loop::None) CAudioWrapperVST3RunLoop::attach(this, loop.get());
        if (row.loop == Loop::Driven || row.loop == Loop::Silent) turn();
        if (row.loop == Loop::Silent || row.loop == Loop::NeverTurned) Clock += Second;
        if (row.editorOpen) CAudioWrapperVST3HostCalls::editorAttached();
        {
            const CAudioWrapperVST3HostCalls::CInHostCall inCall;
            restart.restartComponent(kParamValuesChanged);
            notice.notifyProgramListChange(1, 0);
            values[0] = values[0] == 1.0 ? 0.0 : 1.0;
            gesture.performEdit(0, 0.5);
        }
        // The message thread made what it may once it looked twice more: the second look began
        // after the first ended, with the calls waiting and no call of the host in progress.
        const std::uint64_t looks = CAudioWrapperVST3HostCalls::messageThreadLooks();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (CAudioWrapperVST3HostCalls::messageThreadLooks() < looks + 2 && host->heard().size() < 5 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        if (row.loop != Loop::None) turn();
        std::vector<std::string> expected;
        for (auto const& [call, place] : {std::pair{"restart", row.restart}, std::pair{"notice", row.notice}})
            expected.push_back(std::string(call) + " " + place);
        for (char const* call : {"begin", "perform", "end"})
            expected.push_back(std::string(call) + " " + row.gesture);
        std::vector<std::string> heard = host->heard();
        // The message thread's calls first, each queue's in order.
        std::stable_partition(heard.begin(), heard.end(),
                              [](std::string const& c) { return c.ends_with("message thread"); });
        std::stable_partition(expected.begin(), expected.end(),
                              [](std::string const& c) { return c.ends_with("message thread"); });
        EXPECT_EQ(heard, expected);
        if (row.editorOpen) CAudioWrapperVST3HostCalls::editorRemoved();
        for (CAudioWrapperVST3HostCalls* q : {&restart, &notice, &gesture})
            q->setHandler(nullptr);
    }
    CAudioWrapperVST3RunLoop::detach(this);
    CAudioWrapperVST3RunLoop::attach(this, loop.get());
}

// A host tears down while a call of the plug-in is in progress: its handler, called off its UI
// thread, hands the call to that thread and waits for it there, or it tears down from inside a
// call made at the end of a turn of its run loop. Taking the handler away, replacing it and the
// queue's end (the instance's last release) wait for nothing; no call starts on the handler
// afterwards (the restart's batch holds a notice and an edit besides); and the thread, as the call
// returns, reads nothing of the queue or the instance's values, freed with it (the address
// sanitizer tells).
TEST_F(HostCallsTest, TearingDownWhileTheHostIsCalledWaitsForNothingAndCallsItNoMore) {
    enum class Where { MessageThread, TurnsEnd };
    enum class Teardown { TakenAway, Replaced, Gone };
    for (Where where : {Where::MessageThread, Where::TurnsEnd})
        for (Teardown teardown : {Teardown::TakenAway, Teardown::Replaced, Teardown::Gone}) {
            SCOPED_TRACE(std::string(where == Where::MessageThread ? "message thread" : "a turn's end") +
                         ", handler " +
                         (teardown == Teardown::TakenAway  ? "taken away"
                          : teardown == Teardown::Replaced ? "replaced"
                                                           : "gone with the queue"));
            // With no run loop, the message thread makes what waits; with the fixture's, which the
            // test's clock keeps turning, the end of a turn on this thread.
            if (where == Where::MessageThread) CAudioWrapperVST3RunLoop::detach(this);
            auto host = VstPtr<test::UiThreadHandler>::adopt(new test::UiThreadHandler);
            auto other = VstPtr<test::UiThreadHandler>::adopt(new test::UiThreadHandler);
            auto instance = std::make_unique<std::map<ParamID, ParamValue>>(values);
            auto queue = std::make_unique<CAudioWrapperVST3HostCalls>(
                [held = instance.get()](ParamID id) { return held->at(id); });
            queue->setHandler(host.get());
            auto tearDown = [&] {
                if (teardown == Teardown::TakenAway) queue->setHandler(nullptr);
                if (teardown == Teardown::Replaced) queue->setHandler(other.get());
                if (teardown != Teardown::Gone) return;
                queue.reset();
                instance.reset();
            };
            host->inside = [&](std::string const&) { tearDown(); };
            {
                const CAudioWrapperVST3HostCalls::CInHostCall inCall;
                queue->restartComponent(kParamValuesChanged);
                queue->notifyProgramListChange(1, 0);
                (*instance)[0] = 1.0;
                queue->performEdit(0, 0.5);
            }
            if (where == Where::TurnsEnd) loop->timer->onTimer();
            if (where == Where::MessageThread) {
                ASSERT_TRUE(host->awaitHanded());
                // The message thread waits inside the look that made the call: its end is the next.
                const std::uint64_t looks = CAudioWrapperVST3HostCalls::messageThreadLooks();
                host->inside = nullptr;
                test::endsWithoutHanging("the teardown", tearDown);
                host->serve();
                EXPECT_TRUE(host->awaitReturned());
                // The message thread's look that made the call has ended.
                const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (CAudioWrapperVST3HostCalls::messageThreadLooks() <= looks &&
                       std::chrono::steady_clock::now() < limit)
                    std::this_thread::yield();
            }
            EXPECT_EQ(host->heard(), std::vector<std::string>{"restart"});
            EXPECT_EQ(other->heard(), std::vector<std::string>{});
            host->letGo();
            other->letGo();
            queue.reset();
            if (where == Where::MessageThread) CAudioWrapperVST3RunLoop::attach(this, loop.get());
        }
}

// A run loop that fires a timer as it registers it takes the timer, and again as the main loop's
// timers ask for another interval in a tick (the timer fired inside that registration wants it
// again), without a hang: the plug-in holds no lock of its own across registerTimer. It is the
// timer's one run loop, and gives it back as it leaves.
TEST_F(HostCallsTest, ARunLoopThatFiresATimerAsItRegistersItTakesIt) {
    constexpr std::uint64_t Ms = 1000000;
    auto eager = VstPtr<test::EagerRunLoop<>>::adopt(new test::EagerRunLoop<>);
    int eagerOwner = 0;
    test::endsWithoutHanging("the registration",
                             [&] { CAudioWrapperVST3RunLoop::attach(&eagerOwner, eager.get()); });
    ASSERT_EQ(eager->timers.size(), 1u);
    EXPECT_EQ(loop->timer, nullptr) << "registered on two run loops";
    EXPECT_EQ(eager->intervals, std::vector<TimerInterval>{CAudioWrapperVST3RunLoop::LongestIntervalMs});

    const std::shared_ptr<platform::RunLoop> main = platform::RunLoop::main();
    const int frame = main->addTimer(17 * Ms, 17 * Ms, [](void*) {}, nullptr);
    test::endsWithoutHanging("a tick that registers again", [&] { eager->timers.front()->onTimer(); });
    ASSERT_EQ(eager->timers.size(), 1u);
    EXPECT_EQ(eager->intervals, (std::vector<TimerInterval>{CAudioWrapperVST3RunLoop::LongestIntervalMs, 17}));
    main->removeTimer(frame);

    CAudioWrapperVST3RunLoop::detach(&eagerOwner);
    EXPECT_TRUE(eager->timers.empty());
    EXPECT_NE(loop->timer, nullptr) << "the fixture's run loop did not take the timer back";
}

} // namespace
} // namespace zek::audio_wrapper_vst3_host_calls_test
