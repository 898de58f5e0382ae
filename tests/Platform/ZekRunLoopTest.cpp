#include "ZekRunLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace zek::platform {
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

} // namespace
} // namespace zek::platform
