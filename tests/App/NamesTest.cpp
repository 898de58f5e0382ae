// All names headers together: each name is defined once, so a declaration's
// attribute means the same to every subsystem that reads it.
#include <gtest/gtest.h>

#include <cstring>

#include "AllNames.h"

namespace zek::names_test {

TEST(NamesTest, NamesSharedByAudioAndUserInterfaceAreDefinedOnce) {
    EXPECT_STREQ(names::AttrParam, "param");
    EXPECT_STREQ(names::AttrIndex, "index");
    EXPECT_STREQ(names::AttrIsInverted, "is-inverted");
    EXPECT_STREQ(names::AttrMinMax, "min-max");
}

} // namespace zek::names_test
