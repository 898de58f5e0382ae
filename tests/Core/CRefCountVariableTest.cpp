#include "CRefCountVariable.h"

#include <gtest/gtest.h>

#include <thread>

namespace zek::ref_count_variable_test {
namespace {

TEST(CRefCountVariable, HandlesShareOneValue) {
    auto* window = new CRefCountVariable<bool>(false);
    auto* job = new CRefCountVariable<bool>(*window);
    EXPECT_EQ(window->getRefCount(), 2u);

    std::thread closer([window] { window->set(true); });
    closer.join();
    EXPECT_TRUE(job->get());

    delete window; // the block survives for the remaining handle
    EXPECT_EQ(job->getRefCount(), 1u);
    EXPECT_TRUE(job->get());
    delete job; // last handle frees the block (checked by the leak checker)
}

TEST(CRefCountVariable, AssignmentMovesToTheOtherBlock) {
    CRefCountVariable<bool> a(true), b(false);
    {
        CRefCountVariable<bool> c(b);
        c = a;
        EXPECT_TRUE(c.get());
        EXPECT_EQ(a.getRefCount(), 2u);
        EXPECT_EQ(b.getRefCount(), 1u);
    }
    EXPECT_EQ(a.getRefCount(), 1u);
}

} // namespace
} // namespace zek::ref_count_variable_test
