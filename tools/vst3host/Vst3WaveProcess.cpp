#include "Vst3WaveProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "CErrorCode.h"
#include "CWaveFile.h"
#include "Vst3EndingSignals.h"
#include "Vst3FileErrors.h"
#include "Vst3TemporaryOutput.h"
#include "Vst3WaveInput.h"

namespace zek::vst3host {

namespace {

// "cannot read <path>: <what happened>"; frees the record.
std::string readError(const std::string& path, long code) {
    return "cannot read " + path + ": " + readFailureInWords(messageOf(code));
}

// Appends the chunks to the complete RIFF or RF64 file at `outPath` that `writer` wrote, as they
// stand in the input, and makes its sizes count them: a RIFF file that outgrows 32-bit sizes
// becomes RF64, as the writer makes it. A regular file only: a device has no end to append at.
// False with `error` set in words, from the call that failed.
bool appendChunks(const RiffHeaders& input, const std::vector<RiffHeaders::Chunk>& chunks, const std::string& outPath,
                  const CWaveFile& writer, std::string& error) {
    if (chunks.empty()) return true;
    const int fd = open(outPath.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    int failure = fd >= 0 && fstat(fd, &info) == 0 ? 0 : errno;
    long long end = info.st_size;
    auto putAt = [&](const void* bytes, size_t n, long long at) {
        if (!failure && !writeAll(fd, bytes, n, at)) failure = errno;
    };
    auto put = [&](const void* bytes, size_t n) {
        putAt(bytes, n, end);
        end += static_cast<long long>(n);
    };
    std::vector<unsigned char> buffer(1 << 20);
    for (const RiffHeaders::Chunk& c : chunks) {
        const std::string head = c.id + leBytes(static_cast<unsigned long long>(c.size), 4);
        put(head.data(), head.size());
        for (long long done = 0; !failure && done < c.size;) {
            const size_t n = static_cast<size_t>(std::min<long long>(c.size - done, static_cast<long long>(buffer.size())));
            errno = 0;
            if (!input.bytes(c.payload + done, buffer.data(), n)) {
                error = "the input's chunk \"" + c.id + "\" could not be read again (" +
                        systemErrorInWords(errno ? errno : EIO) + ")";
                close(fd);
                return false;
            }
            put(buffer.data(), n);
            done += static_cast<long long>(n);
        }
        if (c.size & 1) put("", 1);
    }
    // The sizes: the RIFF size, or the ds64 chunk's (after "RF64", its size, "WAVE" and the ds64
    // header), or the RF64 form of them all.
    char form[4] = {};
    if (!failure && !readAll(fd, form, 4, 0)) failure = errno;
    const auto riffSize = static_cast<unsigned long long>(end - 8);
    if (std::memcmp(form, "RIFF", 4) == 0 && riffSize < 0xFFFFFFFFull) {
        const std::string size = leBytes(riffSize, 4);
        putAt(size.data(), 4, 4);
    } else {
        const std::string head = "RF64" + leBytes(0xFFFFFFFFu, 4);
        putAt(head.data(), 8, 0);
        putAt(head.data() + 4, 4, writer.dataOffset + 4);
        const std::string ds64 = ds64Chunk(riffSize, static_cast<unsigned long long>(writer.fileFramePos * writer.blockAlign),
                                           static_cast<unsigned long long>(writer.fileFramePos));
        putAt(ds64.data(), ds64.size(), 12);
    }
    if (fd >= 0) close(fd);
    if (failure) error = systemErrorInWords(failure);
    return !failure;
}

// What of the writer's texts a WAV file cannot hold as they are, in words, a line each: a WAV file
// has a byte for each character of its cue labels and INFO texts, so a character above 255 (read
// from a Wave64 file's markers or summary list) becomes "?" in a label, and a text that holds one
// is left out.
std::vector<std::string> textsBeyondOneByte(const CWaveFile& writer) {
    const auto utf8 = [](const ::zek::CString& text) {
        const ::zek::CString::ByteBuffer bytes = text.convertToUTF8();
        // Appended, not prepended: a literal + a string makes GCC warn (-Wrestrict) of the insert.
        std::string quoted(1, '"');
        quoted += reinterpret_cast<const char*>(bytes.data);
        quoted += '"';
        return quoted;
    };
    std::vector<std::string> said;
    int labels = 0;
    std::string first;
    for (const CWaveFile::CCuePoint& point : writer.cuePoints) {
        bool wide = false;
        for (int i = 0; i < point.label.getLength() && !wide; ++i)
            wide = point.label[i] > 255;
        if (wide && labels++ == 0) first = utf8(point.label);
    }
    if (labels > 0)
        said.push_back((labels == 1 ? "its marker label " + first + " holds"
                                    : std::to_string(labels) + " of its marker labels, the first " + first + ", hold") +
                       " characters above 255, which a WAV file's cue labels cannot hold (a byte a character); such "
                       "characters were written as \"?\"");
    const auto text = [&](const ::zek::CString& id, const ::zek::CString& value) {
        if (value.isWide())
            said.push_back("its summary list's text " + utf8(id) + " holds characters above 255, which a WAV file's "
                           "INFO texts cannot hold (a byte a character); it was left out");
    };
    text("INAM", writer.infoName);
    text("ICOP", writer.infoCopyright);
    text("ICMT", writer.infoComment);
    for (auto it = writer.infoItems.begin(); it != writer.infoItems.end(); ++it)
        text(it->key, it->value);
    return said;
}

std::string formatName(const CWaveFile& w) {
    return std::to_string(w.realBitDepth) + (w.isFloat ? "-bit float" : "-bit PCM");
}

// Plays the warm-up, then the file followed by enough silence for the latency; output frames go to
// the writer from the latency on, exactly as many as the input has.
template <class T>
bool render(Vst3Plugin& plugin, CWaveFile& reader, CWaveFile& writer, const std::string& inPath,
            const TemporaryOutput& output, const WaveProcessOptions& options, WaveProcessResult& result,
            std::string& error, const WaveProgress& progress) {
    const size_t channels = static_cast<size_t>(reader.channelCount);
    const int block = options.blockSize;
    std::vector<std::vector<double>> wave(channels, std::vector<double>(static_cast<size_t>(block)));
    std::vector<std::vector<T>> in(channels, std::vector<T>(static_cast<size_t>(block)));
    std::vector<std::vector<T>> out(channels, std::vector<T>(static_cast<size_t>(block)));
    std::vector<double*> wavePtr;
    std::vector<const T*> inPtr;
    std::vector<T*> outPtr;
    for (size_t c = 0; c < channels; ++c) {
        wavePtr.push_back(wave[c].data());
        inPtr.push_back(in[c].data());
        outPtr.push_back(out[c].data());
    }
    auto play = [&]() {
        if (plugin.process(block, inPtr.data(), outPtr.data())) return true;
        error = plugin.error();
        return false;
    };

    for (auto left = static_cast<long long>(options.warmUpSeconds * reader.sampleRate); left > 0; left -= block)
        if (!play()) return false;
    result.latency = plugin.latencySamples();

    const long long frames = reader.sampleCount;
    long long skip = result.latency;
    long long written = 0;
    bool inputLeft = true;
    while (written < frames) {
        int got = 0;
        if (inputLeft) {
            if (long err = reader.readData(wavePtr.data(), block, got)) {
                error = readError(inPath, err);
                return false;
            }
            inputLeft = got == block;
            got = std::max(got, 0);
        }
        for (size_t c = 0; c < channels; ++c) {
            std::transform(wave[c].begin(), wave[c].begin() + got, in[c].begin(),
                           [](double v) { return static_cast<T>(v); });
            std::fill(in[c].begin() + got, in[c].end(), T(0));
            result.nonFinite += std::count_if(wave[c].begin(), wave[c].begin() + got,
                                              [](double v) { return !std::isfinite(v); });
        }
        if (!play()) return false;
        const int from = static_cast<int>(std::min<long long>(skip, block));
        skip -= from;
        const int count = static_cast<int>(std::min<long long>(block - from, frames - written));
        if (count <= 0) continue;
        for (size_t c = 0; c < channels; ++c)
            std::transform(out[c].begin() + from, out[c].begin() + from + count, wave[c].begin(),
                           [](T v) { return static_cast<double>(v); });
        if (long err = writer.writeData(wavePtr.data(), count)) {
            error = output.writeError(err);
            return false;
        }
        written += count;
        if (progress) progress(written, frames);
    }
    return true;
}

} // namespace

long long waveChannelMask(bool isFloat, int channels) {
    if (!isFloat && channels <= 2) return 0;
    // Front centre; front left and right; then centre, surround pairs and LFE as 5.1 and 7.1 have them.
    static const long long usual[] = {0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    if (channels >= 1 && channels <= 8) return usual[channels - 1];
    return channels >= 18 ? 0x3FFFF : (1ll << channels) - 1;
}

bool processWaveFile(Vst3Plugin& plugin, const std::string& inPath, const std::string& outPath,
                     const WaveProcessOptions& options, WaveProcessResult& result, std::string& error,
                     const WaveProgress& progress) {
    result = WaveProcessResult{};
    if (options.blockSize < 1 || !(options.warmUpSeconds >= 0) || options.warmUpSeconds > 600) {
        error = "bad block size or warm-up";
        return false;
    }
    std::error_code ec;
    if (std::filesystem::equivalent(inPath, outPath, ec)) {
        error = "the output file is the input file: " + outPath;
        return false;
    }
    const long long size = regularFileSize(inPath);
    if (size < 0) {
        if (const std::string kind = unseekableKind(inPath, O_RDONLY); !kind.empty()) {
            error = "cannot read " + inPath + ": it is " + kind +
                    ", and a WAV file is read with seeks (its chunks first, then its samples), so it must be a file "
                    "that can be read twice; give a file name";
            return false;
        }
    }
    WaveInput input;
    if (!input.open(inPath, error)) return false;
    CWaveFile* const reader = &input.reader();
    result.placeholderFrames = input.placeholderFrames();
    result.notices = input.notices();
    result.channels = reader->channelCount;
    result.sampleRate = reader->sampleRate;
    result.frames = reader->sampleCount;
    result.format = formatName(*reader);
    // A float32 sample holds 24 significant bits.
    result.precisionLost = options.sampleSize == kSample32 &&
                           (reader->isFloat ? reader->realBitDepth > 32 : reader->realBitDepth > 24);

    TemporaryOutput temporary(outPath);
    std::string reason;
    if (!temporary.mayReplace(reason) || !temporary.maySeek(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    const int32 channels = reader->channelCount;
    if (!plugin.stop() || !plugin.setMainChannels(channels, channels) || plugin.mainInputChannels() != channels ||
        plugin.mainOutputChannels() != channels) {
        error = "the plug-in cannot take " + std::to_string(channels) + "-channel audio (" + inPath +
                "): " + plugin.error();
        return false;
    }
    if (!plugin.setupProcessing(reader->sampleRate, options.blockSize, options.sampleSize)) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.10g", reader->sampleRate);
        error = std::string("the plug-in cannot process audio at ") + rate + " Hz (" + inPath + "): it takes " +
                acceptedSampleRates(plugin, options.blockSize, options.sampleSize);
        return false;
    }
    if (!plugin.start()) {
        error = "the plug-in cannot start processing (" + inPath + "): " + plugin.error();
        return false;
    }

    const EndingSignalGuard guard;
    if (!temporary.create(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    CWaveFile writer;
    writer.inheritFormat(*reader);
    if (writer.channelMask == 0) writer.channelMask = waveChannelMask(writer.isFloat, writer.channelCount);
    // Cue positions count frames, and the output has the input's frames one for one: the input's
    // cue chunks go over as they stand, and the writer writes none of its own, which would add
    // labels the input did not have. A Wave64 input's markers, or cue points whose chunk is not
    // found here, are written by the writer. The sampler loops and the broadcast extension come
    // with the cue points either way.
    std::vector<RiffHeaders::Chunk> kept = input.otherChunks(true);
    const bool cuesAsTheyStand =
        std::any_of(kept.begin(), kept.end(), [](const RiffHeaders::Chunk& c) { return c.id == "cue "; });
    if (!cuesAsTheyStand) kept = input.otherChunks(false);
    writer.inheritCuePoints(*reader);
    if (cuesAsTheyStand) writer.cuePoints.clear();
    writer.inheritInfo(*reader);
    for (std::string& text : textsBeyondOneByte(writer))
        result.notices.push_back(std::move(text));
    if (long err = writer.saveFile(pathString(temporary.path()))) {
        error = temporary.writeError(err);
        return false;
    }
    const bool ok = options.sampleSize == kSample64
                        ? render<double>(plugin, *reader, writer, inPath, temporary, options, result, error, progress)
                        : render<float>(plugin, *reader, writer, inPath, temporary, options, result, error, progress);
    const long finished = writer.finalize();
    if (!ok) {
        freeErrorCode(finished);
        return false;
    }
    if (finished) {
        error = temporary.writeError(finished);
        return false;
    }
    if (input.headers() && temporary.isFile() &&
        !appendChunks(*input.headers(), kept, temporary.path(), writer, reason)) {
        error = temporary.writeError(reason);
        return false;
    }
    if (!temporary.commit(reason)) {
        error = "cannot write " + outPath + ": " + reason;
        return false;
    }
    result.clipped = writer.clipCount;
    result.clipPeak = writer.clipPeak;
    return true;
}

} // namespace zek::vst3host
