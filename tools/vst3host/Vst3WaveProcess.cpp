#include "Vst3WaveProcess.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "CErrorCode.h"
#include "CWaveFile.h"

namespace zek::vst3host {

namespace {

// Line 0 of an error record; frees the record.
std::string messageOf(long code) {
    ::zek::CString text;
    if (!isError(code, text, false)) return {};
    const ::zek::CString::ByteBuffer utf8 = text.convertToUTF8();
    std::string s(reinterpret_cast<const char*>(utf8.data));
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

::zek::CString pathString(const std::string& path) {
    ::zek::CString s;
    s.assignUTF8(reinterpret_cast<const unsigned char*>(path.c_str()));
    return s;
}

std::string formatName(const CWaveFile& w) {
    return std::to_string(w.realBitDepth) + (w.isFloat ? "-bit float" : "-bit PCM");
}

// Plays the warm-up, then the file followed by enough silence for the latency; output frames go to
// the writer from the latency on, exactly as many as the input has.
template <class T>
bool render(Vst3Plugin& plugin, CWaveFile& reader, CWaveFile& writer, const std::string& inPath,
            const std::string& outPath, const WaveProcessOptions& options, WaveProcessResult& result,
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
                error = "cannot read " + inPath + ": " + messageOf(err);
                return false;
            }
            inputLeft = got == block;
            got = std::max(got, 0);
        }
        for (size_t c = 0; c < channels; ++c) {
            std::transform(wave[c].begin(), wave[c].begin() + got, in[c].begin(),
                           [](double v) { return static_cast<T>(v); });
            std::fill(in[c].begin() + got, in[c].end(), T(0));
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
            error = "cannot write " + outPath + ": " + messageOf(err);
            return false;
        }
        written += count;
        if (progress) progress(written, frames);
    }
    return true;
}

} // namespace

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
    CWaveFile reader;
    if (long err = reader.loadFile(pathString(inPath))) {
        error = "cannot read " + inPath + ": " + messageOf(err);
        return false;
    }
    result.channels = reader.channelCount;
    result.sampleRate = reader.sampleRate;
    result.frames = reader.sampleCount;
    result.format = formatName(reader);

    const int32 channels = reader.channelCount;
    if (!plugin.stop() || !plugin.setMainChannels(channels, channels) || plugin.mainInputChannels() != channels ||
        plugin.mainOutputChannels() != channels) {
        error = "the plug-in cannot take " + std::to_string(channels) + "-channel audio (" + inPath +
                "): " + plugin.error();
        return false;
    }
    if (!plugin.setupProcessing(reader.sampleRate, options.blockSize, options.sampleSize) || !plugin.start()) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", reader.sampleRate);
        error = std::string("the plug-in cannot process audio at ") + rate + " Hz (" + inPath + "): " +
                plugin.error();
        return false;
    }

    CWaveFile writer;
    writer.inheritFormat(reader);
    writer.inheritCuePoints(reader);
    writer.inheritInfo(reader);
    if (long err = writer.saveFile(pathString(outPath))) {
        error = "cannot write " + outPath + ": " + messageOf(err);
        return false;
    }
    const bool ok = options.sampleSize == kSample64
                        ? render<double>(plugin, reader, writer, inPath, outPath, options, result, error, progress)
                        : render<float>(plugin, reader, writer, inPath, outPath, options, result, error, progress);
    const long finished = writer.finalize();
    if (!ok) {
        freeErrorCode(finished);
    } else if (finished) {
        error = "cannot write " + outPath + ": " + messageOf(finished);
    }
    if (!ok || finished) {
        std::filesystem::remove(outPath, ec);
        return false;
    }
    result.clipped = writer.clipCount;
    result.clipPeak = writer.clipPeak;
    return true;
}

} // namespace zek::vst3host
