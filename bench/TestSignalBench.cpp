// The test-signal tool as a user runs it, in its own process: how long until the first samples
// reach the file (the header is there at once; the noise is worked through once before any sample)
// and how long the whole run takes, for a few lengths and formats.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The formats, by the benchmark's second argument.
const char* const Formats[][2] = {{"pcm24", "2"}, {"float32", "2"}, {"pcm24", "1"}};

// The size of the one file in `folder` (the temporary output while the run writes), -1 for none.
long long writtenSize(const fs::path& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto size = entry.file_size(ec);
        return ec ? -1 : static_cast<long long>(size);
    }
    return -1;
}

// Arguments: the signal's length in seconds, the format (Formats: stereo 24-bit PCM, stereo float,
// mono 24-bit PCM) at 48 kHz. Manual time: the whole run; `first_byte_s`: from the start until the
// file holds its header; `first_sample_s`: until it holds more than a header; `first_share`: that
// part of the run.
void BM_TestSignal(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "zek-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = pattern, out = folder / "signal.wav";
    const std::string seconds = std::to_string(state.range(0));
    const char* const* format = Formats[state.range(1)];
    std::vector<std::string> args{ZEK_BENCH_TEST_SIGNAL, out.string(), "--seconds", seconds, "--format",
                                  format[0], "--channels", format[1]};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Past the header and the first buffer of samples the writer fills.
    constexpr long long FirstSamples = 1 << 16;
    double header = 0, first = 0, whole = 0;
    for (auto _ : state) {
        fs::remove(out);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            state.SkipWithError("the tool does not start");
            break;
        }
        int status = 0;
        bool headed = false, sampled = false;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            const long long size = writtenSize(folder);
            const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!headed && size > 0) {
                headed = true;
                header += now;
            }
            if (!sampled && size > FirstSamples) {
                sampled = true;
                first += now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !sampled) {
            state.SkipWithError("the run failed, or was over before it was seen writing");
            break;
        }
        state.SetIterationTime(total);
        whole += total;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_byte_s"] = runs > 0 ? header / runs : 0;
    state.counters["first_sample_s"] = runs > 0 ? first / runs : 0;
    state.counters["first_share"] = whole > 0 ? first / whole : 0;
    fs::remove_all(folder);
}

} // namespace

BENCHMARK(BM_TestSignal)
    ->ArgsProduct({{200, 2000}, {0, 1, 2}})
    ->Args({20000, 0})
    ->ArgNames({"seconds", "format"})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
