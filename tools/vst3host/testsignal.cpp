// zek-test-signal: writes a test signal as a WAV file: pink noise, a pause, an exponential sine
// sweep from 20 Hz to 20 kHz (or 0.45 x the sample rate) and a pause, faded at every edge.
//   zek-test-signal <out.wav> [--rate <Hz>] [--channels <n>] [--format pcm16|pcm24|float32]
//                   [--level <dBFS>] [--seconds <s>]
// The noise differs per channel (a fixed seed each), the sweep does not. The output is written as
// the host writes its own (TemporaryOutput): a failed or interrupted run leaves what was there.
// Exit status: 0 done, 1 the file cannot be written, 2 a bad command line.
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "CWaveFile.h"
#include "Vst3CommandLine.h"
#include "Vst3EndingSignals.h"
#include "Vst3Signals.h"
#include "Vst3TemporaryOutput.h"
#include "Vst3WaveInput.h"
#include "Vst3WaveProcess.h"

using namespace zek;
using namespace zek::vst3host;

namespace {

void usage(std::FILE* out) {
    std::fprintf(out, "usage: zek-test-signal <out.wav> [--rate <Hz>] [--channels <n>] "
                      "[--format pcm16|pcm24|float32] [--level <dBFS>] [--seconds <s>]\n"
                      "  --seconds is the total length (from 1.2 s up to what a file holds): noise and\n"
                      "  sweep of equal length, each followed by 0.5 s of silence\n"
                      "  defaults: 48000 Hz, 2 channels, pcm24, -12 dBFS peak, 7 s (3 s of noise, 3 s of sweep)\n"
                      "Exit status: 0 done; 1 the file cannot be written; 2 a bad command line.\n");
}

int usageError(const std::string& message) {
    return zek::vst3host::usageError("zek-test-signal", message);
}

int writeError(const std::string& message) {
    std::fprintf(stderr, "zek-test-signal: %s\n", message.c_str());
    return 1;
}

// False with `error` set when the disk of the (empty) file at `path` has less room than the
// signal's samples, `bytes`: a signal that cannot fit is refused at once, not after the noise has
// been worked through.
bool diskHolds(const std::string& path, unsigned long long bytes, std::string& error) {
    struct statvfs disk {};
    if (statvfs(path.c_str(), &disk) != 0) return true;
    // Counted with the blocks kept for root: where they are not the run's, the write says so.
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bfree) * disk.f_frsize;
    if (bytes <= free) return true;
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
    folder = std::filesystem::weakly_canonical(folder, ec);
    error = "the signal's samples take " + std::to_string(bytes) + " bytes, more than the " + std::to_string(free) +
            " bytes free on the disk of " + folder.string();
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // A closed standard output or error (`| true`) loses what is left to print, not the run, whose
    // exit status says how it went. The output itself is never a pipe (maySeek). A file size limit
    // (ulimit -f) fails the write that reaches it, said in words, rather than ending the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
    std::string path, secondsText;
    double rate = 48000, channels = 2, levelDb = -12, seconds = 7;
    int bits = 24;
    bool isFloat = false;
    struct Option {
        const char* name;
        const char* accepted;
    };
    static const Option options[] = {{"--rate", "a sample rate in Hz from 8000 to 768000"},
                                     {"--channels", "a whole number from 1 to 32"},
                                     {"--format", "pcm16, pcm24 or float32"},
                                     {"--level", "a peak level in dBFS from -120 to 0"},
                                     {"--seconds", "the total length in seconds, from 1.2 up to what a file "
                                                   "holds"}};
    std::vector<std::string> given;
    // The output file and the options, in any order.
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' || !argv[i][1]) {
            if (!path.empty())
                return usageError("two output files: " + path + " and " + argv[i] + "; the signal goes to one");
            path = argv[i];
            continue;
        }
        const std::string opt = argv[i];
        const Option* option = nullptr;
        for (const Option& o : options)
            if (opt == o.name) option = &o;
        if (!option) return usageError("unknown option " + opt);
        if (i + 1 >= argc) return usageError(opt + " needs a value (" + option->accepted + ")");
        const char* value = argv[++i];
        if (std::find(given.begin(), given.end(), opt) != given.end()) return usageError(givenTwice(opt));
        given.push_back(opt);
        double d = 0;
        const bool number = parseDouble(value, d);
        if (opt == "--rate" && number && d >= 8000 && d <= 768000) {
            rate = d;
        } else if (opt == "--channels" && number && d >= 1 && d <= 32 && d == std::floor(d)) {
            channels = d;
        } else if (opt == "--level" && number && d <= 0 && d >= -120) {
            levelDb = d;
        } else if (opt == "--seconds" && number && d >= 1.2) {
            seconds = d;
            secondsText = value;
        } else if (opt == "--format" && (!std::strcmp(value, "pcm16") || !std::strcmp(value, "pcm24") ||
                                         !std::strcmp(value, "float32"))) {
            isFloat = !std::strcmp(value, "float32");
            bits = !std::strcmp(value, "pcm16") ? 16 : isFloat ? 32 : 24;
        } else {
            return usageError(badValue(opt, value, option->accepted));
        }
    }
    if (path.empty()) return usageError("no output file: zek-test-signal <out.wav> [options]");

    const int count = static_cast<int>(channels);
    // A file holds at most 2^63 - 1 bytes (its offsets are signed 64-bit numbers, as the sizes of an
    // RF64 file may be), the header and the name among them; what the disk takes is its own matter.
    const long long frameBytes = count * bits / 8;
    const long long mostFrames = (std::numeric_limits<long long>::max() - 4096) / frameBytes;
    const double longest = static_cast<double>(mostFrames) / rate;
    if (seconds > longest) {
        char most[32];
        std::snprintf(most, sizeof most, "%.6g", longest);
        return usageError(badValue("--seconds", secondsText,
                                   std::string("the total length in seconds, from 1.2 to ") + most +
                                       ", which at this rate, channel count and format fill the largest file "
                                       "there can be, 2^63 - 1 bytes"));
    }

    // The report goes where the signal does not, as when the output is /dev/stdout.
    std::FILE* const report = isStandardOutput(path) ? stderr : stdout;
    // An output that cannot be written is refused before the noise is worked through.
    const EndingSignalGuard guard;
    TemporaryOutput output(path);
    std::string reason;
    if (!output.mayReplace(reason) || !output.maySeek(reason) || !output.create(reason))
        return writeError("cannot write " + path + ": " + reason);
    // The total: noise, pause, sweep, pause.
    const size_t total = static_cast<size_t>(std::llround(seconds * rate));
    if (output.isFile() && !diskHolds(output.path(), static_cast<unsigned long long>(total) * frameBytes, reason))
        return writeError("cannot write " + path + ": " + reason);
    CWaveFile wave;
    wave.isFloat = isFloat;
    wave.sampleRate = rate;
    wave.channelCount = count;
    wave.physicalBitDepth = wave.realBitDepth = bits;
    wave.blockAlign = count * bits / 8;
    wave.channelMask = waveChannelMask(isFloat, count);
    wave.infoName = "Test signal: pink noise and sweep";
    if (long err = wave.saveFile(pathString(output.path()))) return writeError(output.writeError(err));

    const double amplitude = std::pow(10.0, levelDb / 20.0);
    const size_t pause = static_cast<size_t>(0.5 * rate);
    const size_t part = (total - 2 * pause) / 2;
    const size_t fade = static_cast<size_t>(0.01 * rate);
    const ExponentialSweep sweep(part, rate, 20.0, std::min(20000.0, 0.45 * rate), amplitude);
    std::vector<PinkNoise> noise;
    for (int c = 0; c < count; ++c)
        noise.emplace_back(part, rate, amplitude, 1000u + static_cast<unsigned>(c));

    // Made and written a block at a time, so that memory stays the same whatever the length.
    constexpr size_t Block = 4096;
    std::vector<std::vector<double>> block(static_cast<size_t>(count), std::vector<double>(Block));
    std::vector<const double*> pointers;
    for (const auto& b : block)
        pointers.push_back(b.data());
    long err = 0;
    for (size_t at = 0; !err && at < total; at += Block) {
        const size_t n = std::min(Block, total - at);
        for (size_t i = 0; i < n; ++i) {
            const size_t t = at + i, inSweep = t - part - pause;
            const double swept =
                t >= part + pause && inSweep < part ? sweep.at(inSweep) * fadeGain(inSweep, part, fade) : 0.0;
            for (int c = 0; c < count; ++c)
                block[static_cast<size_t>(c)][i] =
                    t < part ? noise[static_cast<size_t>(c)].next() * fadeGain(t, part, fade) : swept;
        }
        err = wave.writeData(pointers.data(), static_cast<int>(n));
    }
    if (!err) err = wave.finalize();
    if (err) return writeError(output.writeError(err));
    if (!output.commit(reason)) return writeError("cannot write " + path + ": " + reason);
    std::fprintf(report, "Wrote %s: %d channel%s, %g Hz, %s, %.1f s (%g s pink noise, %g s sweep, %g dBFS peak)\n",
                 path.c_str(), count, count == 1 ? "" : "s", rate,
                 isFloat ? "32-bit float" : bits == 16 ? "16-bit PCM" : "24-bit PCM",
                 static_cast<double>(total) / rate, static_cast<double>(part) / rate,
                 static_cast<double>(part) / rate, levelDb);
    return 0;
}
