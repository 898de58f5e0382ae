// The main of every test program. Tests and the programs they start keep their
// preferences, caches and data in the build folder, never in the user's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    // Preferences and data of the process's own, gone at its end, so that a run never reads what
    // an earlier run, or a program running beside it, stored. The cache (the FFT wisdom) is
    // shared, so that a build folder measures its plans once.
    std::error_code ignored;
    std::filesystem::create_directories(ZEK_TEST_HOME, ignored);
    std::string own = ZEK_TEST_HOME "/process-XXXXXX";
    if (!mkdtemp(own.data())) {
        std::perror(ZEK_TEST_HOME);
        return 1;
    }
    setenv("XDG_CONFIG_HOME", (own + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (own + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", ZEK_TEST_HOME "/cache", 1);
    testing::InitGoogleMock(&argc, argv);
    // A shuffled run says its order's seed even in brief output, so that a failure that depends
    // on the order can be repeated (GoogleTest names the seed only in its full output).
    if (GTEST_FLAG_GET(shuffle) && GTEST_FLAG_GET(brief)) {
        if (GTEST_FLAG_GET(random_seed) == 0) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            GTEST_FLAG_SET(random_seed, int(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 99999) + 1);
        }
        std::printf("Shuffled with --gtest_random_seed=%d\n", GTEST_FLAG_GET(random_seed));
        std::fflush(stdout);
    }
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(own, ignored);
    return result;
}
