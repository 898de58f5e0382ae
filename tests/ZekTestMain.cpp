// The main of every test program. Tests and the programs they start keep their
// preferences, caches and data in the build folder, never in the user's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

#include <gmock/gmock.h>

namespace {

// The preferences and data folder of the process, and the process that made it.
std::string Own = ZEK_TEST_HOME "/process-XXXXXX";
pid_t Owner = 0;

// At any exit, also a test's own (a death test's child is a process of its own); a forked child
// leaves its parent's folder alone.
void removeOwn() {
    std::error_code ignored;
    if (getpid() == Owner) std::filesystem::remove_all(Own, ignored);
}

// Names each skipped case with its reason on a line of its own, "Skipped Suite.Case: why", in brief
// output too, so that test.sh lists the skips in its summary.
class SkipReporter : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        if (!result.Skipped()) return;
        std::string why;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped()) why = result.GetTestPartResult(i).message();
        std::replace(why.begin(), why.end(), '\n', ' ');
        std::printf("Skipped %s.%s: %s\n", test.test_suite_name(), test.name(),
                    why.empty() ? "no reason given" : why.c_str());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv) {
    // Preferences and data of the process's own, gone at its end, so that a run never reads what
    // an earlier run, or a program running beside it, stored. The cache folder is the build
    // folder's, shared by its test processes.
    std::error_code ignored;
    std::filesystem::create_directories(ZEK_TEST_HOME, ignored);
    if (!mkdtemp(Own.data())) {
        std::perror(ZEK_TEST_HOME);
        return 1;
    }
    Owner = getpid();
    std::atexit(&removeOwn);
    setenv("XDG_CONFIG_HOME", (Own + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Own + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", ZEK_TEST_HOME "/cache", 1);
    testing::InitGoogleMock(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SkipReporter);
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
    return RUN_ALL_TESTS();
}
