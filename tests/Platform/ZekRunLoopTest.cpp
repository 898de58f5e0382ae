#include "ZekRunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zek::platform {
namespace zek_run_loop_test {
namespace {

struct Counts {
    int ran = 0;
    int discarded = 0;
};

void run(void* data) {
    ++static_cast<Counts*>(data)->ran;
}

void discard(void* data) {
    ++static_cast<Counts*>(data)->discarded;
}

// A call whose loop ends unpumped (its thread gone, an editor closed while a worker finished) is
// discarded, so what it carries is freed; a call that runs is never discarded as well.
TEST(RunLoopTest, CallsALoopNeverRunsAreDiscardedWithIt) {
    Counts pumped, orphaned, plain;
    auto loop = std::make_shared<RunLoop>();
    loop->post(&run, &pumped, &discard);
    loop->pump();
    loop->post(&run, &orphaned, &discard);
    loop->post(&run, &plain);
    loop.reset();

    EXPECT_EQ(pumped.ran, 1);
    EXPECT_EQ(pumped.discarded, 0);
    EXPECT_EQ(orphaned.ran, 0);
    EXPECT_EQ(orphaned.discarded, 1);
    EXPECT_EQ(plain.ran, 0);
}

// runCalls runs the queued calls and no timer; a call posted meanwhile waits for the next run. Run
// from a timer inside pump (as the editors' event dispatch is), it takes the calls that the pump's
// own calls posted.
TEST(RunLoopTest, RunningTheCallsLeavesTheTimersAndTakesWhatCameMeanwhileOnlyNextTime) {
    auto loop = std::make_shared<RunLoop>();
    struct Log {
        RunLoop* loop;
        std::string text;
    } log{loop.get(), ""};
    auto note = [](void* data) { static_cast<Log*>(data)->text += "c"; };
    auto noteAndPost = [](void* data) {
        auto* l = static_cast<Log*>(data);
        l->text += "p";
        l->loop->post([](void* d) { static_cast<Log*>(d)->text += "n"; }, data);
    };
    // Due at once, and again only after an hour.
    constexpr std::uint64_t Hour = 3600'000'000'000ull;
    loop->addTimer(0, Hour, [](void* data) { static_cast<Log*>(data)->text += "t"; }, &log);

    loop->post(noteAndPost, &log);
    loop->post(note, &log);
    EXPECT_EQ(loop->runCalls(), 2);
    EXPECT_EQ(log.text, "pc") << "no timer, and the call posted meanwhile waits";
    EXPECT_EQ(loop->runCalls(), 1);
    EXPECT_EQ(log.text, "pcn");
    EXPECT_EQ(loop->runCalls(), 0);

    log.text.clear();
    loop->addTimer(0, Hour, [](void* data) {
        auto* l = static_cast<Log*>(data);
        l->text += "r";
        l->loop->runCalls();
    }, &log);
    loop->post(noteAndPost, &log);
    loop->pump();
    EXPECT_EQ(log.text, "ptrn") << "the timer's run took the call the pump's call posted";
}

} // namespace
} // namespace zek_run_loop_test

} // namespace zek::platform
