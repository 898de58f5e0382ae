// The main of every test program. Tests and the programs they start keep their
// preferences, caches and data in the build folder, never in the user's.
#include <cstdlib>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    setenv("XDG_CONFIG_HOME", ZEK_TEST_HOME "/config", 1);
    setenv("XDG_CACHE_HOME", ZEK_TEST_HOME "/cache", 1);
    setenv("XDG_DATA_HOME", ZEK_TEST_HOME "/data", 1);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
