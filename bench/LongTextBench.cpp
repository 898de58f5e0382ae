// Builders and readers of long texts: the CSV table's text form, CSV files of many rows and
// one long line. Each runs at n and 2n; the program fails when doubling the input costs more
// than MaxDoublingRatio times the time (a builder that appends a few characters at a time is
// quadratic: about 4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "CCSVTable.h"

namespace {

using namespace zek;

constexpr double MaxDoublingRatio = 2.2;

CCSVTable makeTable(int rows) {
    CCSVTable table;
    for (int r = 0; r < rows; ++r) {
        const int row = table.addRow();
        table.addValue(row, 0, CString::itos(20 + r));
        table.addValue(row, 1, "-3.250000");
        table.addValue(row, 2, "peak;1");
    }
    return table;
}

// A file of this process, removed when the benchmark ends.
class BenchFile {
public:
    explicit BenchFile(std::string const& bytes)
        : path_((std::filesystem::temp_directory_path() / ("zek-longtext-bench-" + std::to_string(getpid()) + ".csv"))
                    .string()) {
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~BenchFile() { std::filesystem::remove(path_); }
    CString path() const { return CString(path_.c_str()); }

private:
    std::string path_;
};

void BM_CSVTableAsString(benchmark::State& state) {
    const CCSVTable table = makeTable(int(state.range(0)));
    for (auto _ : state) {
        CString text = table.getAsString();
        benchmark::DoNotOptimize(text.getCharPtr());
    }
}
BENCHMARK(BM_CSVTableAsString)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_CSVReadRows(benchmark::State& state) {
    const CString text = makeTable(int(state.range(0))).getAsString();
    const BenchFile file(text.getCStr());
    for (auto _ : state) {
        CCSVTable table;
        if (!table.loadFromFile(file.path())) state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(table.getRowCount());
    }
}
BENCHMARK(BM_CSVReadRows)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// One line of numbers without a line feed (line ends of a lone carriage return read so).
void BM_CSVReadOneLine(benchmark::State& state) {
    std::string line;
    while (int(line.size()) < state.range(0))
        line += "1234.5678,";
    const BenchFile file(line);
    for (auto _ : state) {
        CCSVTable table;
        if (!table.loadFromFile(file.path())) state.SkipWithError("cannot read the file");
        benchmark::DoNotOptimize(table.getRowCount());
    }
}
BENCHMARK(BM_CSVReadOneLine)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

// Keeps the least CPU time of each benchmark ("name/arg"), over its repetitions: steadier than
// wall time on a busy machine.
class FastestReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            // Single runs, or the medians when only aggregates are reported.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred) continue;
            const std::string name = run.run_name.str();
            const double t = run.GetAdjustedCPUTime();
            auto [it, added] = fastest.emplace(name, t);
            if (!added) it->second = std::min(it->second, t);
        }
    }
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Pairs "family/n" and "family/2n" among the runs.
    bool failed = false;
    for (auto const& [name, time] : reporter.fastest) {
        const std::size_t slash = name.rfind('/');
        if (slash == std::string::npos) continue;
        const long n = std::stol(name.substr(slash + 1));
        auto twice = reporter.fastest.find(name.substr(0, slash + 1) + std::to_string(2 * n));
        if (twice == reporter.fastest.end() || time <= 0) continue;
        const double ratio = twice->second / time;
        const bool tooSlow = ratio > MaxDoublingRatio;
        failed |= tooSlow;
        std::printf("%s: doubling the input costs %.2f times the time%s\n", name.substr(0, slash).c_str(), ratio,
                    tooSlow ? " (more than 2.2: FAILED)" : "");
    }
    return failed ? 1 : 0;
}
