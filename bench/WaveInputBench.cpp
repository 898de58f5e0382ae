// The command-line host's reading of a wave file (WaveInput::open and the chunks it keeps for the
// output) with many chunks of one kind: damaged metadata chunks that are left out, labelled cue
// points, chunks it keeps, odd-sized chunks with and without their pad bytes, chunks behind
// samples whose length the header leaves as a placeholder, chunks around one whose damaged size
// holds the data chunk. Each family runs at 200, 2,000 and 20,000 chunks (the labelled points at
// 20,000 to 200,000; a placeholder's samples at 1, 10 and 100 MiB); the program prints, per family,
// what the most chunks cost against the fewest: a reading that grows linearly costs about 100
// times, one that grows with the square 10,000 (10 and 100 for the labelled points).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CWaveFile.h"
#include "Vst3WaveInput.h"

namespace {

using zek::vst3host::leBytes;
using zek::vst3host::WaveInput;

std::string chunk(const std::string& id, const std::string& payload) {
    return id + leBytes(payload.size(), 4) + payload + std::string(payload.size() % 2, '\0');
}

std::string guid(const zek::CWaveFile::CGUID& g) {
    return leBytes(g.Data1, 4) + leBytes(g.Data2, 2) + leBytes(g.Data3, 2) +
           std::string(reinterpret_cast<const char*>(g.Data4), 8);
}

std::string wave64Chunk(const zek::CWaveFile::CGUID& g, const std::string& payload) {
    return guid(g) + leBytes(24 + payload.size(), 8) + payload + std::string((8 - payload.size() % 8) % 8, '\0');
}

// 100 frames of 16-bit mono at 8000 Hz.
const std::string Format = leBytes(1, 2) + leBytes(1, 2) + leBytes(8000, 4) + leBytes(16000, 4) + leBytes(2, 2) +
                           leBytes(16, 2);
const std::string Samples(200, '\x20');

std::string riff(const std::string& chunks) {
    const std::string body = "WAVE" + chunk("fmt ", Format) + chunks + chunk("data", Samples);
    return "RIFF" + leBytes(body.size(), 4) + body;
}

// The chunk of each family, the i-th of the file.
using Maker = std::function<std::string(int)>;

// A cue chunk that gives one point and holds none.
const Maker DamagedCue = [](int) { return chunk("cue ", leBytes(1, 4)); };
// A damaged chunk of each kind the wave file reads, in turn: a cue chunk as above, a sampler chunk
// of more loops than the host reads, an INFO list whose last text lacks its pad byte, a broadcast
// extension too short for its fields.
const Maker DamagedMixed = [](int i) {
    switch (i % 4) {
    case 0:
        return DamagedCue(i);
    case 1:
        return chunk("smpl", std::string(28, '\0') + leBytes(9000, 4) + leBytes(0, 4));
    case 2:
        return chunk("LIST", "INFO" + std::string("INAM") + leBytes(5, 4) + "Take1");
    default:
        return chunk("bext", std::string(300, 'b'));
    }
};
// One-point cue chunks, each followed by a list that labels its point.
const Maker CueLabels = [](int i) {
    const std::string id = leBytes(static_cast<unsigned>(i) + 1, 4),
                      position = leBytes(static_cast<unsigned>(i), 4);
    return chunk("cue ", leBytes(1, 4) + id + position + "data" + leBytes(0, 8) + position) +
           chunk("LIST", "adtl" + chunk("labl", id + "Take " + std::to_string(i) + '\0'));
};
// Chunks the wave file does not read, which go to the output as they stand.
const Maker Kept = [](int i) { return chunk("iXML", "<take n=\"" + std::to_string(i) + "\"/>"); };
// Odd-sized chunks with their pad bytes, and without: the host refuses the file, naming the first.
const Maker PaddedOdd = [](int) { return chunk("odd ", "abc"); };
const Maker UnpaddedOdd = [](int) { return "odd " + leBytes(3, 4) + "abc"; };

std::string fileOf(const Maker& make, int n) {
    std::string chunks;
    for (int i = 0; i < n; ++i)
        chunks += make(i);
    return riff(chunks);
}

// A Wave64 file of marker chunks that give one marker and hold none.
std::string wave64DamagedMarkers(int n) {
    using zek::CWaveFile;
    CWaveFile::CGUID fmt = CWaveFile::W64CHUNKID_FMT, data = CWaveFile::W64CHUNKID_FMT;
    data.Data1 = 0x61746164; // "data"
    std::string body = guid(CWaveFile::W64CHUNKID_WAVE) + wave64Chunk(fmt, Format);
    for (int i = 0; i < n; ++i)
        body += wave64Chunk(CWaveFile::W64CHUNKID_MARKER, leBytes(1, 4));
    body += wave64Chunk(data, Samples);
    return guid(CWaveFile::W64CHUNKID_RIFF) + leBytes(24 + body.size(), 8) + body;
}

// A RIFF file written to a pipe, its sizes 0xFFFFFFFF: its samples (100 frames unless given) and,
// behind them, chunks the host keeps, where the samples end.
std::string placeholderThen(const std::string& behind, const std::string& samples = Samples) {
    return "RIFF" + leBytes(0xFFFFFFFF, 4) + "WAVE" + chunk("fmt ", Format) + "data" +
           leBytes(0xFFFFFFFF, 4) + samples + behind;
}

// Bytes of no pattern, as samples are.
std::string noise(long long n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    unsigned state = 12345;
    for (char& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A file of n chunks the host keeps, then an INFO list whose size, damaged, runs over its data
// chunk and n chunks behind it, to where one more begins: each chunk before the end the RIFF size
// gives is looked through for the data chunk.
std::string holdingThen(int n) {
    const std::string info = chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)));
    std::string before, behind;
    for (int i = 0; i < n; ++i) {
        before += Kept(i);
        behind += Kept(n + i);
    }
    // riff() puts the samples last.
    const std::string last = Kept(2 * n);
    std::string bytes = riff(before + info) + behind + last;
    bytes.replace(4, 4, leBytes(bytes.size() - 8, 4));
    const size_t listAt = 12 + 8 + Format.size() + before.size();
    bytes.replace(listAt + 4, 4, leBytes(bytes.size() - last.size() - listAt - 8, 4));
    return bytes;
}

// A file of this process, removed when the benchmark ends.
class BenchFile {
public:
    explicit BenchFile(const std::string& bytes)
        : path_((std::filesystem::temp_directory_path() / ("zek-waveinput-bench-" + std::to_string(getpid()) + ".wav"))
                    .string()) {
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~BenchFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads the file as the host does before it processes it; `loads` says whether it must load.
void readAsTheHost(benchmark::State& state, const std::string& bytes, bool loads) {
    const BenchFile file(bytes);
    for (auto _ : state) {
        WaveInput input;
        std::string error;
        if (input.open(file.path(), error) != loads) {
            state.SkipWithError(loads ? ("refused: " + error).c_str() : "read, where it should be refused");
            break;
        }
        if (loads) benchmark::DoNotOptimize(input.otherChunks(true).size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DamagedCue(benchmark::State& state) { readAsTheHost(state, fileOf(DamagedCue, int(state.range(0))), true); }
void BM_DamagedMixed(benchmark::State& state) {
    readAsTheHost(state, fileOf(DamagedMixed, int(state.range(0))), true);
}
void BM_DamagedWave64Markers(benchmark::State& state) {
    readAsTheHost(state, wave64DamagedMarkers(int(state.range(0))), true);
}
void BM_CueLabels(benchmark::State& state) {
    readAsTheHost(state, fileOf(CueLabels, int(state.range(0))), true);
}
void BM_Kept(benchmark::State& state) { readAsTheHost(state, fileOf(Kept, int(state.range(0))), true); }
void BM_PaddedOdd(benchmark::State& state) { readAsTheHost(state, fileOf(PaddedOdd, int(state.range(0))), true); }
void BM_UnpaddedOdd(benchmark::State& state) {
    readAsTheHost(state, fileOf(UnpaddedOdd, int(state.range(0))), false);
}

void BM_PlaceholderThenKept(benchmark::State& state) {
    std::string behind;
    for (int i = 0; i < int(state.range(0)); ++i)
        behind += Kept(i);
    readAsTheHost(state, placeholderThen(behind), true);
}
// The samples of a pipe's file, in MiB, with nothing behind them: every byte is looked at once.
void BM_PlaceholderSamplesMiB(benchmark::State& state) {
    readAsTheHost(state, placeholderThen("", noise(state.range(0) << 20)), true);
}
void BM_HoldingChunkThenKept(benchmark::State& state) {
    readAsTheHost(state, holdingThen(int(state.range(0))), false);
}

#define CHUNK_COUNTS ->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_DamagedCue) CHUNK_COUNTS;
BENCHMARK(BM_DamagedMixed) CHUNK_COUNTS;
BENCHMARK(BM_DamagedWave64Markers) CHUNK_COUNTS;
// Labels were quadratic in their count; at a few thousand the file and the reader's tables fit the
// caches, so the family runs where they do not.
BENCHMARK(BM_CueLabels)->Arg(20000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kept) CHUNK_COUNTS;
BENCHMARK(BM_PaddedOdd) CHUNK_COUNTS;
BENCHMARK(BM_UnpaddedOdd) CHUNK_COUNTS;
BENCHMARK(BM_PlaceholderThenKept) CHUNK_COUNTS;
BENCHMARK(BM_HoldingChunkThenKept) CHUNK_COUNTS;
BENCHMARK(BM_PlaceholderSamplesMiB)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Keeps the median wall time of each benchmark ("name/n") over its repetitions, or its single run.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration || run.repetitions > 1) && !median) continue;
            if (!run.error_occurred) times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Per family, the most chunks against the fewest.
    std::map<std::string, std::map<long, double>> families;
    for (const auto& [name, time] : reporter.times) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) families[name.substr(0, slash)][std::stol(name.substr(slash + 1))] = time;
    }
    for (const auto& [family, byCount] : families) {
        if (byCount.size() < 2) continue;
        const auto& [fewest, fewestTime] = *byCount.begin();
        const auto& [most, mostTime] = *byCount.rbegin();
        const char* unit = family.ends_with("MiB") ? "MiB" : "chunks";
        std::printf("%s: %ld %s cost %.0f times %ld %s (linear: %.0f)\n", family.c_str(), most, unit,
                    mostTime / fewestTime, fewest, unit,
                    static_cast<double>(most) / static_cast<double>(fewest));
    }
    return 0;
}
