// Wave files through the product bundle, as the command-line host processes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "CWaveFile.h"
#include "Vst3Design.h"
#include "Vst3Host.h"
#include "Vst3ProductFixture.h"
#include "Vst3Response.h"
#include "Vst3Signals.h"
#include "Vst3WaveProcess.h"
#include "ZekTestEnv.h"
#include "ZekTestErrors.h"
#include "ZekTestMutate.h"

using namespace zek::vst3host;
using zek::CWaveFile;

namespace vst3_wave_process_test {
namespace {

using Channels = std::vector<std::vector<double>>;

struct Format {
    int channels;
    int bits;
    bool isFloat;
    double rate;
};

::zek::CString pathString(const std::string& path) {
    return ::zek::CString(path.c_str());
}

Channels readWave(const std::string& path, CWaveFile& r) {
    EXPECT_EQ(zek::test::errorMessage(r.loadFile(pathString(path))), "");
    Channels data(static_cast<size_t>(r.channelCount), std::vector<double>(static_cast<size_t>(r.sampleCount)));
    std::vector<double*> p;
    for (auto& c : data)
        p.push_back(c.data());
    int got = 0;
    EXPECT_EQ(zek::test::errorMessage(r.readData(p.data(), static_cast<int>(r.sampleCount), got)), "");
    EXPECT_EQ(got, r.sampleCount);
    return data;
}

// Writes the file and returns what it holds (PCM is dithered, float rounded to single precision).
Channels writeWave(const std::string& path, const Format& f, const Channels& data) {
    CWaveFile w;
    w.isFloat = f.isFloat;
    w.sampleRate = f.rate;
    w.channelCount = f.channels;
    w.physicalBitDepth = w.realBitDepth = f.bits;
    w.blockAlign = f.channels * f.bits / 8;
    w.infoName = "through the bundle";
    EXPECT_EQ(zek::test::errorMessage(w.saveFile(pathString(path))), "");
    std::vector<const double*> p;
    for (const auto& c : data)
        p.push_back(c.data());
    EXPECT_EQ(zek::test::errorMessage(w.writeData(p.data(), static_cast<int>(data[0].size()))), "");
    EXPECT_EQ(zek::test::errorMessage(w.finalize()), "");
    CWaveFile r;
    return readWave(path, r);
}

// Decorrelated pink noise per channel.
Channels noise(const Format& f, double seconds) {
    Channels data;
    for (int c = 0; c < f.channels; ++c)
        data.push_back(pinkNoise(static_cast<size_t>(seconds * f.rate), f.rate, 0.25, 7u + unsigned(c)));
    return data;
}

// Files as the bytes of their chunks.
std::string le(unsigned long long value, int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

unsigned long long readLE(const std::string& bytes, size_t at, int n) {
    unsigned long long value = 0;
    for (int i = n - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

// A RIFF chunk, with the pad byte that an odd size takes.
std::string chunk(const std::string& id, const std::string& payload) {
    return id + le(payload.size(), 4) + payload + std::string(payload.size() % 2, '\0');
}

std::string guid(const CWaveFile::CGUID& g) {
    return le(g.Data1, 4) + le(g.Data2, 2) + le(g.Data3, 2) + std::string(reinterpret_cast<const char*>(g.Data4), 8);
}

// A Wave64 chunk of a GUID, aligned to 8 bytes.
std::string wave64Chunk(const CWaveFile::CGUID& g, const std::string& payload) {
    return guid(g) + le(24 + payload.size(), 8) + payload + std::string((8 - payload.size() % 8) % 8, '\0');
}

// The Wave64 GUID of a chunk that RIFF also has.
CWaveFile::CGUID wave64Id(const char* name) {
    CWaveFile::CGUID g = CWaveFile::W64CHUNKID_FMT;
    g.Data1 = static_cast<std::uint32_t>(readLE(name, 0, 4));
    return g;
}

// The payload of a plain format chunk at 8000 Hz.
std::string formatOf(int tag, int channels, int blockAlign, int bits) {
    return le(static_cast<unsigned>(tag), 2) + le(static_cast<unsigned>(channels), 2) + le(8000, 4) +
           le(8000ull * static_cast<unsigned>(blockAlign), 4) + le(static_cast<unsigned>(blockAlign), 2) +
           le(static_cast<unsigned>(bits), 2);
}

// 100 frames of 16-bit mono.
const std::string FormatPayload = formatOf(1, 1, 2, 16);
const std::string Samples(200, '\x20');

std::string riffOf(const std::string& chunks) {
    return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks;
}

std::string riff(const std::string& before, const std::string& after, const std::string& data = chunk("data", Samples)) {
    return riffOf(chunk("fmt ", FormatPayload) + before + data + after);
}

std::string ds64(unsigned long long riffSize, unsigned long long dataSize) {
    return chunk("ds64", le(riffSize, 8) + le(dataSize, 8) + le(dataSize / 2, 8) + le(0, 4));
}

// RF64 keeps its sizes in its ds64 chunk: the RIFF size (the right one when negative) and the
// data size.
std::string rf64(const std::string& before, const std::string& after, long long riffSize = -1,
                 unsigned long long dataSize = Samples.size()) {
    const std::string rest = chunk("fmt ", FormatPayload) + before + "data" + le(0xFFFFFFFF, 4) + Samples + after;
    const unsigned long long size = 12 + 36 + rest.size();
    return "RF64" + le(0xFFFFFFFF, 4) + "WAVE" +
           ds64(riffSize < 0 ? size - 8 : static_cast<unsigned long long>(riffSize), dataSize) + rest;
}

std::string wave64(const std::string& before, const std::string& after,
                   const std::string& data = wave64Chunk(wave64Id("data"), Samples)) {
    const std::string body = guid(CWaveFile::W64CHUNKID_WAVE) + wave64Chunk(wave64Id("fmt "), FormatPayload) + before + data + after;
    return guid(CWaveFile::W64CHUNKID_RIFF) + le(24 + body.size(), 8) + body;
}

// The payload of a broadcast extension: its version and the 190 bytes after the UMID, which
// version 2 begins with loudness values.
std::string broadcastExtension(int version, const std::string& reserved) {
    return std::string("A take of the test") + std::string(238, '\0') + "Tamsel" + std::string(26, '\0') +
           std::string(32, '\0') + "2024-05-01" + "12:00:00" + le(8000, 8) + le(static_cast<unsigned>(version), 2) +
           std::string(64, '\x11') + reserved + std::string(190 - reserved.size(), '\0') + "A=PCM,F=8000\r\n";
}

// The chunks of a RIFF file other than its format, its samples and the writer's reserve, whole.
std::vector<std::string> metadataChunks(const std::string& bytes) {
    std::vector<std::string> list;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const size_t size = readLE(bytes, at + 4, 4), whole = 8 + size + size % 2;
        if (id != "junk" && id != "fmt " && id != "data") list.push_back(bytes.substr(at, whole));
        at += whole;
    }
    return list;
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Chunks whose contents the wave file refuses: a sampler chunk of more loops than the host reads,
// a cue chunk that gives a point and holds none, an INFO list whose last text lacks its pad byte,
// a broadcast extension too short for its fields, a Wave64 marker chunk that gives a marker and
// holds none; and what the host says of each.
const std::string DamagedSampler = chunk("smpl", std::string(28, '\0') + le(9000, 4) + le(0, 4));
const std::string DamagedSamplerSays = "it gives 9000 sample loops, more than the 8192 the host reads";
const std::string DamagedCue = chunk("cue ", le(1, 4));
const std::string DamagedCueSays = "a part of it needs 24 bytes where its size leaves 0";
const std::string DamagedInfo = chunk("LIST", "INFO" + std::string("INAM") + le(5, 4) + "Take1");
const std::string DamagedInfoSays = "its part \"INAM\" has an odd size (5 bytes) and lacks the pad byte that must "
                                    "follow it";
const std::string DamagedBroadcast = chunk("bext", std::string(300, 'b'));
const std::string DamagedBroadcastSays = "a part of it needs 32 bytes where its size leaves 12";
const std::string DamagedMarker = wave64Chunk(CWaveFile::W64CHUNKID_MARKER, le(1, 4));

// The refusal of a file with an odd-sized chunk that lacks its pad byte.
std::string lacksPad(const std::string& in, const std::string& id, long long size, bool last) {
    return "cannot read " + in + ": its chunk \"" + id + "\" has an odd size (" + std::to_string(size) +
           " bytes) and lacks the pad byte that must follow it" +
           (last ? "" : ", so the chunks after it are out of place");
}

// An input made by the test, what the output holds of it, and what the run says of it.
struct ChunkCase {
    const char* what;
    std::string file;
    // The chunks the output holds besides its format, its samples and its reserve, in order.
    std::vector<std::string> out;
    long long frames = 100;
    std::vector<std::string> notices = {};
    long long placeholderFrames = -1;
    // Not negative: the file's bytes from there are preceded by a hole of `holeSize` zero bytes.
    long long holeAt = -1, holeSize = 0;
};

class WaveProcessTest : public zek::test::ProductBundleTest {
protected:
    std::string path(const std::string& name) { return folder / name; }

    // Processes the case's file, and checks the output's chunks and frames and the notices.
    void expectOutput(const ChunkCase& c) {
        SCOPED_TRACE(c.what);
        const std::string in = path("chunks_in"), out = path("chunks_out.wav");
        {
            std::ofstream file(in, std::ios::binary | std::ios::trunc);
            file << (c.holeAt < 0 ? c.file : c.file.substr(0, static_cast<size_t>(c.holeAt)));
        }
        if (c.holeAt >= 0) {
            std::filesystem::resize_file(in, static_cast<uintmax_t>(c.holeAt + c.holeSize));
            std::ofstream(in, std::ios::binary | std::ios::app) << c.file.substr(static_cast<size_t>(c.holeAt));
        }
        WaveProcessResult result;
        std::string error;
        ASSERT_TRUE(processWaveFile(*plugin, in, out, WaveProcessOptions{}, result, error)) << error;
        EXPECT_EQ(result.frames, c.frames);
        EXPECT_EQ(result.placeholderFrames, c.placeholderFrames);
        EXPECT_EQ(result.notices, c.notices);
        const std::string bytes = contents(out);
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 8), "RIFF" + le(bytes.size() - 8, 4));
        EXPECT_EQ(metadataChunks(bytes), c.out);
        CWaveFile r;
        ASSERT_EQ(zek::test::errorMessage(r.loadFile(pathString(out))), "");
        EXPECT_EQ(r.sampleCount, c.frames);
        std::filesystem::remove(in);
    }

    zek::test::TempFolder folder;
};

TEST_F(WaveProcessTest, FloatFileThroughTheFlatProgramComesBackBitForBit) {
    struct Case {
        int block;
        int sampleSize;
    };
    const Format f{2, 32, true, 48000};
    const std::string inPath = path("flat_in.wav");
    const Channels in = writeWave(inPath, f, noise(f, 1.5));
    for (Case c : {Case{512, kSample32}, Case{173, kSample32}, Case{1024, kSample64}}) {
        const std::string outPath = path("flat_out.wav");
        WaveProcessOptions options;
        options.blockSize = c.block;
        options.sampleSize = c.sampleSize;
        WaveProcessResult result;
        std::string error;
        ASSERT_TRUE(processWaveFile(*plugin, inPath, outPath, options, result, error)) << error;
        EXPECT_GT(result.latency, 0u);
        EXPECT_EQ(result.frames, static_cast<long long>(in[0].size()));
        EXPECT_EQ(result.format, "32-bit float");

        CWaveFile r;
        const Channels out = readWave(outPath, r);
        EXPECT_TRUE(r.isFloat);
        EXPECT_EQ(r.physicalBitDepth, 32);
        EXPECT_EQ(r.sampleRate, 48000.0);
        EXPECT_TRUE(r.infoName == "through the bundle") << "metadata goes along";
        ASSERT_EQ(out.size(), in.size());
        for (size_t ch = 0; ch < in.size(); ++ch)
            for (size_t i = 0; i < in[ch].size(); ++i)
                ASSERT_EQ(out[ch][i], in[ch][i]) << "block " << c.block << " channel " << ch << " frame " << i;
    }
}

// White noise up to full scale, with zeros (every eighth frame) and small samples from 1e-12 to
// 1e-6 (the frames after them) among it, different in each channel.
Channels fullScaleNoise(const Format& f, double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0), exponent(-12.0, -6.0);
    Channels data(static_cast<size_t>(f.channels), std::vector<double>(static_cast<size_t>(seconds * f.rate)));
    for (auto& channel : data)
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = i % 8 == 0 ? 0.0 : i % 8 == 1 ? std::copysign(std::pow(10.0, exponent(random)), uniform(random))
                                                       : uniform(random);
    return data;
}

// Program 0 is flat, but its convolution rounds: over every common rate the host takes, 1 to 8
// channels and both precisions, each sample comes out changed by no more than
// docs/command-line-host.md says. 32-bit float output rounds the change away for every sample of
// 1.5e-8 or more, and changes the others by up to a step of its format near 1e-8; 64-bit float
// output at 64-bit precision keeps it, on about four in five of the larger samples. The figures
// measured are printed.
TEST_F(WaveProcessTest, FlatProgramChangesSamplesByTheDocumentedFiguresAtMost) {
    constexpr double Unchanged32 = 1.5e-8, Largest32 = 9e-16, Largest64 = 1.4e-15;
    const double rates[] = {8000,  11025,  16000,  22050,  32000,  44100,  48000, 88200,
                            96000, 176400, 192000, 352800, 384000, 705600, 768000};
    struct Largest {
        double change = 0;
        std::string where;
    };
    Largest largest[2];
    long long kept32 = 0, large64 = 0, changedLarge64 = 0;
    for (const double rate : rates)
        for (int channels = 1; channels <= 8; ++channels)
            for (const int bits : {32, 64}) {
                const std::string run = std::to_string(int(rate)) + " Hz, " + std::to_string(channels) +
                                        " channels, " + std::to_string(bits) + "-bit";
                SCOPED_TRACE(run);
                const Format f{channels, bits, true, rate};
                const std::string inPath = path("noise_in.wav"), outPath = path("noise_out.wav");
                const Channels in = writeWave(inPath, f, fullScaleNoise(f, 0.05, unsigned(rate) + unsigned(channels)));
                WaveProcessOptions options;
                options.sampleSize = bits == 64 ? kSample64 : kSample32;
                options.warmUpSeconds = 0.02;
                WaveProcessResult result;
                std::string error;
                ASSERT_TRUE(processWaveFile(*plugin, inPath, outPath, options, result, error)) << error;
                CWaveFile r;
                const Channels out = readWave(outPath, r);
                ASSERT_EQ(out.size(), in.size());
                Largest& worst = largest[bits == 64];
                for (size_t c = 0; c < in.size(); ++c)
                    for (size_t i = 0; i < in[c].size(); ++i) {
                        const double x = in[c][i], change = std::fabs(out[c][i] - x);
                        if (change > worst.change) worst = {change, run};
                        if (bits == 32 && std::fabs(x) >= Unchanged32) {
                            ASSERT_EQ(out[c][i], x) << "channel " << c << " frame " << i;
                            ++kept32;
                        }
                        if (bits == 64 && std::fabs(x) >= 1e-3) {
                            ++large64;
                            changedLarge64 += change > 0;
                        }
                    }
            }
    std::printf("Program 0's largest change: %.3g (%s), %.3g (%s); changed: %.3f of the larger 64-bit samples\n",
                largest[0].change, largest[0].where.c_str(), largest[1].change, largest[1].where.c_str(),
                double(changedLarge64) / double(large64));
    EXPECT_LE(largest[0].change, Largest32) << largest[0].where;
    EXPECT_LE(largest[1].change, Largest64) << largest[1].where;
    EXPECT_GT(kept32, 0);
    EXPECT_NEAR(double(changedLarge64) / double(large64), 0.8, 0.1);
}

TEST_F(WaveProcessTest, PcmOutputIsDithered) {
    const Format f{1, 16, false, 44100};
    constexpr double Lsb = 1.0 / 32768;
    const std::string inPath = path("pcm_in.wav"), outPath = path("pcm_out.wav");
    const Channels in = writeWave(inPath, f, noise(f, 1.0));
    WaveProcessResult result;
    std::string error;
    ASSERT_TRUE(processWaveFile(*plugin, inPath, outPath, WaveProcessOptions{}, result, error)) << error;
    EXPECT_EQ(result.format, "16-bit PCM");
    CWaveFile r;
    const Channels out = readWave(outPath, r);
    EXPECT_FALSE(r.isFloat);
    EXPECT_EQ(r.physicalBitDepth, 16);
    EXPECT_EQ(r.channelCount, 1);
    ASSERT_EQ(out[0].size(), in[0].size());
    // Triangular dither of one step either way around an input on the grid: never further, often
    // not zero.
    size_t changed = 0;
    for (size_t i = 0; i < in[0].size(); ++i) {
        ASSERT_LE(std::fabs(out[0][i] - in[0][i]), Lsb * 1.0001) << i;
        changed += out[0][i] != in[0][i];
    }
    EXPECT_GT(changed, in[0].size() / 10);
}

TEST_F(WaveProcessTest, ProgramOneMatchesTheDesignedKernel) {
    selectProgram(1);
    const Format f{1, 32, true, 44100};
    const std::string inPath = path("program1_in.wav"), outPath = path("program1_out.wav");
    const Channels in = writeWave(inPath, f, noise(f, 1.0));
    WaveProcessResult result;
    std::string error;
    ASSERT_TRUE(processWaveFile(*plugin, inPath, outPath, WaveProcessOptions{}, result, error)) << error;
    CWaveFile r;
    const Channels out = readWave(outPath, r);

    std::vector<std::string> titles;
    std::vector<double> gains;
    ASSERT_TRUE(readBandGains(*plugin, "1EQ", titles, gains, error)) << error;
    const std::vector<double> h = designKernel(gains, f.rate);
    ASSERT_GT(h.size(), 100u);
    // The linear-phase kernel is centred on its middle tap; output n lines up with input n.
    const long centre = static_cast<long>(h.size() / 2);
    const std::vector<double>& x = in[0];
    double worst = 0;
    for (long n = 0; n < static_cast<long>(x.size()); ++n) {
        double expected = 0;
        for (long k = 0; k < static_cast<long>(h.size()); ++k) {
            const long at = n + centre - k;
            if (at >= 0 && at < static_cast<long>(x.size())) expected += h[static_cast<size_t>(k)] * x[static_cast<size_t>(at)];
        }
        worst = std::max(worst, std::fabs(out[0][static_cast<size_t>(n)] - expected));
    }
    // Float output of a signal peaking at 0.25 (about +4.6 dB of boost): rounding only.
    EXPECT_LT(worst, 1e-6);
}

// The chunks that docs/command-line-host.md names come through beside a cue chunk and without one,
// before the samples or after them, in RIFF, RF64 and Wave64: written anew (a version-2 broadcast
// extension without its loudness values) or as they stand; an "adtl" list without a cue chunk is
// left out.
TEST_F(WaveProcessTest, EveryChunkComesThroughBesideEveryOther) {
    const std::string bext = chunk("bext", broadcastExtension(1, ""));
    const std::string loudness = le(0xFF9C, 2) + le(0xFF38, 2) + le(0x0064, 2) + le(0xFFF6, 2) + le(0xFF60, 2);
    const std::string smpl = chunk("smpl", le(0, 8) + le(125000, 4) + le(60, 4) + std::string(12, '\0') + le(1, 4) + le(0, 4) +
                                               le(0, 8) + le(10, 4) + le(50, 4) + le(0, 8));
    const std::string info =
        chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)) + chunk("ICMT", std::string("ok\0", 3)));
    const std::string ixml = chunk("iXML", "<BWFXML/>");
    const std::string id3 = chunk("id3 ", std::string("ID3\3\0\0\0\0\0\0", 10));
    const std::string cue = chunk("cue ", le(1, 4) + le(1, 4) + le(10, 4) + "data" + le(0, 8) + le(10, 4));
    const std::string adtl = chunk("LIST", "adtl" + chunk("labl", le(1, 4) + std::string("Verse\0", 6)));
    // Wave64 markers and a summary list, with texts above 255 in their characters.
    const auto utf16 = [](const std::u16string& text) {
        std::string bytes;
        for (char16_t unit : text)
            bytes += le(unit, 2);
        return bytes;
    };
    const auto marker = [&](int id, int position, int length, const std::u16string& label) {
        return le(static_cast<unsigned>(id), 4) + le(0, 4) + le(static_cast<unsigned>(position), 8) +
               le(static_cast<unsigned>(length), 8) + le(2 * label.size(), 4) + le(0, 4) + utf16(label);
    };
    const std::string markers = wave64Chunk(CWaveFile::W64CHUNKID_MARKER,
                                            le(2, 4) + marker(1, 10, 0, u"Verse") + marker(2, 40, 30, u"Ωmega 日本"));
    const std::string summary = wave64Chunk(CWaveFile::W64CHUNKID_LIST2, le(2, 4) + "INAM" + le(12, 4) +
                                                                              utf16(u"Take 1") + "ICMT" + le(10, 4) +
                                                                              utf16(u"Ωmega"));
    const std::string markersOut =
        chunk("cue ", le(2, 4) + le(1, 4) + le(10, 4) + "data" + le(0, 8) + le(10, 4) + le(2, 4) + le(40, 4) + "data" +
                          le(0, 8) + le(40, 4));
    const std::string labelsOut = chunk("LIST", "adtl" + chunk("ltxt", le(2, 4) + le(30, 4) + "rgn " + le(0, 8)) +
                                                    chunk("labl", le(1, 4) + std::string("Verse\0", 6)) +
                                                    chunk("labl", le(2, 4) + std::string("?mega ??\0", 9)));
    const std::string nameOut = chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)));
    for (const ChunkCase& c :
         {ChunkCase{"RIFF, the cue chunk before the samples", riff(bext + cue + adtl + smpl + info, ixml + id3),
                    {bext, info, smpl, cue, adtl, ixml, id3}},
          ChunkCase{"RIFF without a cue chunk", riff(bext + smpl, info + adtl + ixml + id3), {bext, info, smpl, ixml, id3}},
          ChunkCase{"RF64, the cue chunk after the samples, a version-2 broadcast extension",
                    rf64(chunk("bext", broadcastExtension(2, loudness)) + info, smpl + cue + adtl + ixml + id3),
                    {chunk("bext", broadcastExtension(2, "")), info, smpl, cue, adtl, ixml, id3}},
          ChunkCase{"RF64 without a cue chunk", rf64(smpl + bext, ixml + adtl + info + id3), {bext, info, smpl, ixml, id3}},
          ChunkCase{"Wave64 with markers and a summary list",
                    wave64(wave64Chunk(wave64Id("bext"), broadcastExtension(1, "")) + markers, summary),
                    {bext, markersOut, labelsOut, nameOut},
                    100,
                    {"its marker label \"Ωmega 日本\" holds characters above 255, which a WAV file's cue labels cannot "
                     "hold (a byte a character); such characters were written as \"?\"",
                     "its summary list's text \"ICMT\" holds characters above 255, which a WAV file's INFO texts "
                     "cannot hold (a byte a character); it was left out"}}})
        expectOutput(c);
}

// A header whose sizes a writer left as placeholders, or got wrong, in any container, and chunks
// of metadata whose contents are damaged: the frames the file holds are processed, the chunks
// there read, a damaged one left out, and each said in a notice. A valid file's empty data chunk
// stays empty, with zero bytes padding the file after its chunks too, or any bytes past its size.
TEST_F(WaveProcessTest, ReadsTheFramesBehindPlaceholderAndDamagedHeaders) {
    const std::string info =
        chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)) + chunk("ICMT", std::string("ok\0", 3)));
    const std::string ixml = chunk("iXML", "<BWFXML/>");
    const std::string format = chunk("fmt ", FormatPayload);
    // A data chunk of size 0 with the samples behind it, as a recorder leaves it that stopped.
    const std::string stopped = "data" + le(0, 4) + Samples;
    const auto sampler = [](unsigned loops, const std::string& table) {
        return chunk("smpl", std::string(28, '\0') + le(loops, 4) + le(0, 4) + table);
    };
    // An INFO list whose first text lacks its pad byte.
    const std::string unpadded = chunk("LIST", "INFO" + std::string("INAM") + le(5, 4) + "Take1" +
                                                   chunk("ICMT", std::string("ok\0", 3)));
    const std::string unpaddedSays = "its chunk \"LIST\" of type \"INFO\" is damaged: its part \"INAM\" has an odd "
                                     "size (5 bytes) and lacks the pad byte that must follow it; the chunk was left "
                                     "out, and the rest read";
    const std::string rf64NoRiffSize = rf64("", info, 0);
    std::string wave64Sized = wave64(wave64Chunk(wave64Id("iXML"), "<BWFXML/>"), "");
    wave64Sized.replace(16, 8, le(1000000, 8));
    // Past 4 GiB: a reserve chunk before the INFO list that ends past the RIFF size's 4 GiB.
    const long long reserved = 0xFFFFFFF0ll - 252;
    const std::string big = "RIFF" + le(0xFFFFFFFF, 4) + "WAVE" + format + chunk("data", Samples) + "JUNK" +
                            le(static_cast<unsigned long long>(reserved), 4) + info;
    const auto wrongSize = [](const char* size, const std::string& declared, unsigned long long taken) {
        return std::string(size) + " (" + declared + " bytes) is wrong: its chunks take " + std::to_string(taken) +
               " bytes; the chunks there were read";
    };
    const std::string halfFrame = "its data chunk ends in 1 byte of an incomplete frame (a frame takes 2 bytes); it "
                                  "was left out";
    const auto leftOut = [](const std::string& named, const std::string& says) {
        return "its " + named + " is damaged: " + says + "; the chunk was left out, and the rest read";
    };
    const auto allLeftOut = [](long long count, const std::string& named, const std::string& says) {
        return "its " + std::to_string(count) + " " + named + " are damaged, the first: " + says +
               "; they were left out, and the rest read";
    };
    std::string manyDamaged;
    for (int i = 0; i < 5000; ++i)
        manyDamaged += DamagedCue + DamagedSampler + DamagedInfo + DamagedBroadcast;
    // A cue chunk read in part gives no cue point: a label of a point that only it gives is no
    // label of the file's, and may be longer than the host reads.
    const std::string cue = chunk("cue ", le(1, 4) + le(1, 4) + le(10, 4) + "data" + le(0, 8) + le(10, 4));
    const std::string partCue = chunk("cue ", le(2, 4) + le(7, 4) + le(20, 4) + "data" + le(0, 8) + le(20, 4));
    const std::string longLabel =
        chunk("LIST", "adtl" + chunk("labl", le(7, 4) + std::string(CWaveFile::MaxTextLength + 1, 'x')));
    const std::string bext = wave64Chunk(wave64Id("bext"), broadcastExtension(1, ""));
    // Bytes past the end that the size of the whole gives, which are neither chunks nor zeros; and
    // a RIFF file of whole chunks after its empty data chunk, its RIFF size changed by `change`.
    const std::string past(4000, '\x20');
    const auto emptyThen = [&](const std::string& after, long long change) {
        std::string bytes = riff("", after, chunk("data", ""));
        bytes.replace(4, 4, le(static_cast<unsigned long long>(static_cast<long long>(bytes.size()) - 8 + change), 4));
        return bytes;
    };
    const long long cueAndPast = static_cast<long long>(cue.size() + past.size()) / 2;
    // A file of its own with a damaged LIST chunk (shorter than its type, of an odd size, empty),
    // and behind the end its size gives, another file's data chunk of 2000 frames, or its format
    // and data chunks: they are not the file's, as the file ends where its size says.
    const std::string shortList = "LIST" + le(2, 4) + "ab", oddList = chunk("LIST", "abc"),
                      emptyList = chunk("LIST", "");
    const std::string shortList64 = wave64Chunk(wave64Id("LIST"), "ab");
    const std::string otherData = chunk("data", std::string(4000, '\x60'));
    const std::string otherFile = chunk("fmt ", formatOf(1, 2, 4, 16)) + otherData;
    const auto listSays = [&](int size) {
        return leftOut("chunk \"LIST\"", "a part of it needs 4 bytes where its size leaves " + std::to_string(size));
    };
    // A size of the whole that ends at a whole chunk before the samples, one that holds no data
    // chunk (a cue chunk's points name "data"): the chunks past it are the file's.
    const auto declaring = [](std::string bytes, size_t at, int n, unsigned long long size) {
        return bytes.replace(at, static_cast<size_t>(n), le(size, n));
    };
    const std::string toFormat = declaring(riff("", ""), 4, 4, 4 + format.size()),
                      toInfo = declaring(riff(info, ""), 4, 4, 4 + format.size() + info.size()),
                      toCue = declaring(riff(cue, ""), 4, 4, 4 + format.size() + cue.size()),
                      rf64ToFormat = rf64("", "", 4 + 36 + static_cast<long long>(format.size())),
                      wave64ToJunk = declaring(wave64(wave64Chunk(wave64Id("junk"), std::string(28, '\0')), ""), 16, 8,
                                               40 + 40 + 56);
    const std::vector<std::string> oddChunks(100, chunk("abcd", "x"));
    std::string manyOdd;
    for (const std::string& odd : oddChunks)
        manyOdd += odd;
    for (const ChunkCase& c : {
             ChunkCase{"a recorder stopped: RIFF size 36, data size 0", "RIFF" + le(36, 4) + "WAVE" + format + stopped,
                       {}, 100, {}, 0},
             ChunkCase{"the RIFF size right, data size 0", riff("", "", stopped), {}, 100, {}, 0},
             ChunkCase{"RIFF size 36, data size 0xFFFFFFFF",
                       "RIFF" + le(36, 4) + "WAVE" + format + "data" + le(0xFFFFFFFF, 4) + Samples, {}, 100, {},
                       0xFFFFFFFF / 2},
             ChunkCase{"a valid file's empty data chunk before other chunks", riff("", info, chunk("data", "")), {info}, 0},
             ChunkCase{"an empty data chunk, other chunks and zero bytes padding the file",
                       riff("", info + std::string(16, '\0'), chunk("data", "")), {info}, 0},
             ChunkCase{"the same, the zero bytes past the RIFF size",
                       riff("", info, chunk("data", "")) + std::string(16, '\0'), {info}, 0},
             ChunkCase{"Wave64, an empty data chunk, another chunk and zero bytes past its size",
                       wave64("", wave64Chunk(wave64Id("iXML"), "<BWFXML/>"), wave64Chunk(wave64Id("data"), "")) +
                           std::string(32, '\0'),
                       {}, 0},
             ChunkCase{"a whole RIFF: an empty data chunk, a cue chunk, and bytes past its RIFF size",
                       emptyThen(cue, 0) + past, {cue}, 0},
             ChunkCase{"the same without the bytes past it", emptyThen(cue, 0), {cue}, 0},
             ChunkCase{"the same, its RIFF size one short: the cue chunk and the bytes are samples",
                       emptyThen(cue, -1) + past, {}, cueAndPast, {}, 0},
             ChunkCase{"the same, its RIFF size one long", emptyThen(cue, 1) + past, {}, cueAndPast, {}, 0},
             ChunkCase{"the same, its RIFF size covering the bytes", emptyThen(cue + past, 0), {}, cueAndPast, {}, 0},
             ChunkCase{"a data chunk that is not empty, a cue chunk, and bytes past the RIFF size",
                       riff("", cue) + past, {cue}},
             ChunkCase{"an empty data chunk, an odd-sized chunk, and bytes past a RIFF size without its pad byte",
                       emptyThen(ixml, -1) + past, {ixml}, 0},
             ChunkCase{"an empty data chunk, 100 odd-sized chunks, and bytes past the RIFF size",
                       emptyThen(manyOdd, 0) + past, oddChunks, 0},
             ChunkCase{"RF64, an empty data chunk, a cue chunk, and bytes past its ds64 RIFF size",
                       "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64(4 + 36 + format.size() + 8 + cue.size(), 0) + format +
                           "data" + le(0xFFFFFFFF, 4) + cue + past,
                       {cue}, 0},
             ChunkCase{"Wave64, an empty data chunk, another chunk, and bytes past its size",
                       wave64("", wave64Chunk(wave64Id("iXML"), "<BWFXML/>"), wave64Chunk(wave64Id("data"), "")) + past,
                       {}, 0},
             ChunkCase{"a recorder stopped in silence: data size 0, zero samples",
                       riff("", "", "data" + le(0, 4) + std::string(Samples.size(), '\0')), {}, 100, {}, 0},
             ChunkCase{"data size 0, other chunks and bytes that are neither chunks nor zeros: samples",
                       riff("", info + Samples.substr(0, 16), "data" + le(0, 4)), {},
                       static_cast<long long>(info.size() + 16) / 2, {}, 0},
             ChunkCase{"RF64, its ds64 sizes 0 and data size 0",
                       "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64(0, 0) + format + stopped, {}, 100, {}, 0},
             ChunkCase{"RF64, its ds64 RIFF size 0", rf64NoRiffSize, {info}, 100,
                       {wrongSize("its ds64 chunk's RIFF size", "0", rf64NoRiffSize.size() - 8)}},
             ChunkCase{"RF64, its ds64 data size 0", rf64("", "", -1, 0), {}, 100, {}, 0},
             ChunkCase{"RF64, its ds64 RIFF size past the end", rf64("", ixml, 100000), {ixml}, 100,
                       {wrongSize("its ds64 chunk's RIFF size", "100000", rf64("", ixml).size() - 8)}},
             ChunkCase{"Wave64 written to a pipe",
                       guid(CWaveFile::W64CHUNKID_RIFF) + le(~0ull, 8) + guid(CWaveFile::W64CHUNKID_WAVE) +
                           wave64Chunk(wave64Id("fmt "), FormatPayload) + guid(wave64Id("data")) +
                           le(0x7FFFFFFFFFFFFFFFull, 8) + Samples + "\x01",
                       {}, 100, {halfFrame}, (0x7FFFFFFFFFFFFFFFll - 24) / 2},
             ChunkCase{"Wave64, its size wrong", wave64Sized, {}, 100,
                       {wrongSize("its Wave64 size", "1000000", wave64Sized.size())}},
             ChunkCase{"an INFO text without its pad byte", riff("", unpadded + ixml), {ixml}, 100, {unpaddedSays}},
             ChunkCase{"a sampler chunk whose loops its size cannot hold, and the INFO text",
                       riff(sampler(5, std::string(24, '\0')), unpadded), {}, 100,
                       {"its chunk \"smpl\" is damaged: a part of it needs 120 bytes where its size leaves 24; the chunk "
                        "was left out, and the rest read",
                        unpaddedSays}},
             ChunkCase{"a sampler chunk of 9000 loops", riff(sampler(9000, ""), ixml), {ixml}, 100,
                       {"its chunk \"smpl\" is damaged: it gives 9000 sample loops, more than the 8192 the host reads; "
                        "the chunk was left out, and the rest read"}},
             ChunkCase{"RIFF past 4 GiB, its RIFF size 0xFFFFFFFF", big, {info}, 100,
                       {wrongSize("its RIFF size", "4294967295", 0xFFFFFFF0ull + info.size() - 8)}, -1,
                       static_cast<long long>(big.size() - info.size()), reserved},
             ChunkCase{"a data chunk ending in half a frame", riff("", ixml, chunk("data", Samples + "\x05")), {ixml}, 100,
                       {halfFrame}},
             ChunkCase{"damaged chunks of two names, a line a name",
                       riff(DamagedCue + DamagedSampler + DamagedCue + ixml, DamagedCue), {ixml}, 100,
                       {allLeftOut(3, "chunks \"cue \"", DamagedCueSays),
                        leftOut("chunk \"smpl\"", DamagedSamplerSays)}},
             ChunkCase{"20000 damaged chunks of four names", riff(manyDamaged, ixml), {ixml}, 100,
                       {allLeftOut(5000, "chunks \"cue \"", DamagedCueSays),
                        allLeftOut(5000, "chunks \"smpl\"", DamagedSamplerSays),
                        allLeftOut(5000, "chunks \"LIST\" of type \"INFO\"", DamagedInfoSays),
                        allLeftOut(5000, "chunks \"bext\"", DamagedBroadcastSays)}},
             ChunkCase{"Wave64, damaged marker chunks", wave64(DamagedMarker + DamagedMarker, bext),
                       {chunk("bext", broadcastExtension(1, ""))}, 100,
                       {allLeftOut(2, "marker chunks", "a part of it needs 32 bytes where its size leaves 0")}},
             ChunkCase{"a cue chunk read in part, and a long label of its point", riff(cue + partCue + longLabel, ""),
                       {cue, longLabel}, 100, {leftOut("chunk \"cue \"", DamagedCueSays)}},
             ChunkCase{"a LIST shorter than its type, another file's data past the RIFF size",
                       riff(shortList, "") + otherData, {}, 100, {listSays(2)}},
             ChunkCase{"the same without the other file's data", riff(shortList, ""), {}, 100, {listSays(2)}},
             ChunkCase{"the same, another file's format and data past the RIFF size", riff(shortList, "") + otherFile,
                       {}, 100, {listSays(2)}},
             ChunkCase{"the same, the LIST after the samples", riff("", shortList) + otherFile, {}, 100, {listSays(2)}},
             ChunkCase{"the same, the LIST and a chunk kept after the samples", riff("", shortList + ixml) + otherFile,
                       {ixml}, 100, {listSays(2)}},
             ChunkCase{"an odd-sized LIST with its pad byte, another file's data past the RIFF size",
                       riff(oddList, "") + otherData, {}, 100, {listSays(3)}},
             ChunkCase{"an empty LIST, another file's data past the RIFF size", riff(emptyList, "") + otherData, {},
                       100, {listSays(0)}},
             ChunkCase{"a whole LIST, another file's data past the RIFF size", riff(info, "") + otherData, {info}},
             ChunkCase{"another file's chunk kept past the RIFF size, beside a damaged LIST",
                       riff(shortList, "") + ixml + otherData, {}, 100, {listSays(2)}},
             ChunkCase{"RF64, a LIST shorter than its type, another file's data past its ds64 RIFF size",
                       rf64(shortList, "") + otherData, {}, 100, {listSays(2)}},
             ChunkCase{"RF64, the same without the other file's data", rf64(shortList, ""), {}, 100, {listSays(2)}},
             ChunkCase{"RF64, the same, another file's format and data", rf64(shortList, "") + otherFile, {}, 100,
                       {listSays(2)}},
             ChunkCase{"Wave64, a LIST of 2 bytes, another file's data past its size",
                       wave64(shortList64, "") + wave64Chunk(wave64Id("data"), std::string(4000, '\x60')), {}},
             ChunkCase{"Wave64, the same without the other file's data", wave64(shortList64, ""), {}},
             ChunkCase{"the RIFF size ending at the format chunk", toFormat, {}, 100,
                       {wrongSize("its RIFF size", "28", toFormat.size() - 8)}},
             ChunkCase{"the RIFF size ending at a whole LIST before the samples", toInfo, {info}, 100,
                       {wrongSize("its RIFF size", std::to_string(4 + format.size() + info.size()), toInfo.size() - 8)}},
             ChunkCase{"the RIFF size ending at a cue chunk before the samples", toCue, {cue}, 100,
                       {wrongSize("its RIFF size", std::to_string(4 + format.size() + cue.size()), toCue.size() - 8)}},
             ChunkCase{"RF64, its ds64 RIFF size ending at the format chunk", rf64ToFormat, {}, 100,
                       {wrongSize("its ds64 chunk's RIFF size", "64", rf64ToFormat.size() - 8)}},
             ChunkCase{"Wave64, its size ending at a whole junk chunk before the samples", wave64ToJunk, {}, 100,
                       {wrongSize("its Wave64 size", "136", wave64ToJunk.size())}},
         })
        expectOutput(c);
}

// A data size that a writer left as a placeholder (0 with the samples behind it, 0xFFFFFFFF, a
// RIFF size from 2 GiB up past the file's end, an RF64 data size of 0xFFFFFFFF whose ds64 chunk
// gives 0 or is too short to give one, a Wave64 size past the file's end or of no bytes), and
// whole chunks behind the samples that run to the file's end: the samples end where those chunks
// begin, less the pad or alignment bytes before them, and the chunks are the file's (a damaged
// one left out), or another file's where they hold a format and a data chunk, and not read.
TEST_F(WaveProcessTest, SamplesBehindAPlaceholderSizeEndWhereWholeChunksRunToTheEnd) {
    const std::string format = chunk("fmt ", FormatPayload);
    const std::string info = chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)));
    const std::string ixml = chunk("iXML", "<BWFXML/>");
    const std::string bext = chunk("bext", broadcastExtension(1, ""));
    const std::string junk = chunk("JUNK", std::string(28, '\0'));
    const std::string otherFile =
        chunk("fmt ", formatOf(1, 2, 4, 16)) + chunk("data", std::string(4000, '\x60'));
    struct Behind {
        const char* what;
        std::string bytes;
        std::vector<std::string> out;
        std::vector<std::string> notices = {};
    };
    const std::vector<Behind> behind = {
        {"an INFO list, iXML, a broadcast extension and a JUNK chunk",
         info + ixml + bext + junk,
         {bext, info, ixml}},
        {"an INFO list alone", info, {info}},
        {"iXML alone", ixml, {ixml}},
        {"a broadcast extension alone", bext, {bext}},
        {"a JUNK chunk alone", junk, {}},
        {"two chunks of names the host does not know",
         chunk("abcd", "xyz") + chunk("efgh", ""),
         {chunk("abcd", "xyz"), chunk("efgh", "")}},
        {"a small chunk of a name the host does not know, alone",
         chunk("abcd", "xyz"),
         {chunk("abcd", "xyz")}},
        {"a damaged INFO list and iXML",
         DamagedInfo + ixml,
         {ixml},
         {"its chunk \"LIST\" of type \"INFO\" is damaged: " + DamagedInfoSays +
          "; the chunk was left out, and the "
          "rest read"}},
        {"another file's format and data chunks", otherFile, {}},
        {"a whole file of 70,000 bytes of samples appended",
         riffOf(chunk("fmt ", formatOf(1, 2, 4, 16)) + chunk("data", std::string(70000, '\x60'))),
         {}},
    };
    const std::string summary = wave64Chunk(
        CWaveFile::W64CHUNKID_LIST2, le(1, 4) + "INAM" + le(12, 4) + std::string("T\0a\0k\0e\0 \0001\0", 12));
    const std::string bext64 = wave64Chunk(wave64Id("bext"), broadcastExtension(1, ""));
    const std::string junk64 = wave64Chunk(wave64Id("junk"), std::string(28, '\0'));
    const std::string otherFile64 = wave64Chunk(wave64Id("fmt "), formatOf(1, 2, 4, 16)) +
                                    wave64Chunk(wave64Id("data"), std::string(4000, '\x60'));
    const auto wave64Of = [](unsigned long long fileSize, const std::string& chunks) {
        return guid(CWaveFile::W64CHUNKID_RIFF) + le(fileSize, 8) + guid(CWaveFile::W64CHUNKID_WAVE) + chunks;
    };
    const std::vector<Behind> behind64 = {
        {"a summary list, a broadcast extension and a junk chunk", summary + bext64 + junk64, {bext, info}},
        {"a junk chunk alone", junk64, {}},
        {"another file's format and data chunks", otherFile64, {}},
        {"a whole file appended", wave64Of(40 + otherFile64.size(), otherFile64), {}},
    };
    const std::string sizes0 = "data" + le(0, 4), sizesAll = "data" + le(0xFFFFFFFF, 4);
    const std::string format64 = wave64Chunk(wave64Id("fmt "), FormatPayload);
    struct Placeholder {
        const char* what;
        // The file of these samples and chunks behind them.
        std::function<std::string(const std::string&, const std::string&)> file;
        long long placeholderFrames;
        bool wave64;
    };
    const std::vector<Placeholder> placeholders = {
        {"a recorder stopped: RIFF size 36, data size 0",
         [&](const std::string& samples, const std::string& b) {
             return "RIFF" + le(36, 4) + "WAVE" + format + sizes0 + samples + b;
         },
         0, false},
        {"RIFF written to a pipe: its sizes 0xFFFFFFFF",
         [&](const std::string& samples, const std::string& b) {
             return "RIFF" + le(0xFFFFFFFF, 4) + "WAVE" + format + sizesAll + samples + b;
         },
         0xFFFFFFFF / 2, false},
        {"a RIFF data size of 2 GiB past the file's end",
         [&](const std::string& samples, const std::string& b) {
             return riffOf(format + "data" + le(0x7FFFF000, 4) + samples + b);
         },
         0x7FFFF000 / 2, false},
        {"RF64 written to a pipe: its ds64 sizes 0",
         [&](const std::string& samples, const std::string& b) {
             return "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64(0, 0) + format + sizesAll + samples + b;
         },
         0, false},
        {"RF64, its ds64 chunk too short to give the sizes",
         [&](const std::string& samples, const std::string& b) {
             return "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + chunk("ds64", le(0, 8)) + format + sizesAll +
                    samples + b;
         },
         0, false},
        {"Wave64 written to a pipe",
         [&](const std::string& samples, const std::string& b) {
             return wave64Of(~0ull,
                             format64 + guid(wave64Id("data")) + le(0x7FFFFFFFFFFFFFFFull, 8) + samples + b);
         },
         (0x7FFFFFFFFFFFFFFFll - 24) / 2, true},
        {"Wave64, its data size that of no bytes",
         [&](const std::string& samples, const std::string& b) {
             const std::string chunks = format64 + guid(wave64Id("data")) + le(24, 8) + samples + b;
             return wave64Of(40 + chunks.size(), chunks);
         },
         0, true},
    };
    std::vector<ChunkCase> cases;
    std::vector<std::string> names;
    names.reserve(100);
    for (const Placeholder& p : placeholders)
        for (const Behind& b : p.wave64 ? behind64 : behind) {
            names.push_back(std::string(p.what) + ", behind the samples " + b.what);
            cases.push_back(
                {names.back().c_str(), p.file(Samples, b.bytes), b.out, 100, b.notices, p.placeholderFrames});
        }
    // 201 frames of 8-bit mono, their pad byte, and an INFO list; 101 frames of 16-bit mono, 6
    // alignment bytes and a junk chunk.
    cases.push_back({"8-bit samples of an odd size, their pad byte and a chunk behind them",
                     "RIFF" + le(0xFFFFFFFF, 4) + "WAVE" + chunk("fmt ", formatOf(1, 1, 1, 8)) + sizesAll +
                         std::string(201, '\x90') + std::string(1, '\0') + info,
                     {info},
                     201,
                     {},
                     0xFFFFFFFF});
    cases.push_back({"Wave64 samples, their alignment bytes and a chunk behind them",
                     wave64Of(~0ull, format64 + guid(wave64Id("data")) + le(0x7FFFFFFFFFFFFFFFull, 8) +
                                         std::string(202, '\x20') + std::string(6, '\0') + junk64),
                     {},
                     101,
                     {},
                     (0x7FFFFFFFFFFFFFFFll - 24) / 2});
    // Zeros that end the file as the samples' pad or alignment bytes: 8-bit zeros would play as
    // full-scale clicks. Where the count leaves no room for them, zeros are samples.
    const std::string format8 = chunk("fmt ", formatOf(1, 1, 1, 8));
    const std::string format8of64 = wave64Chunk(wave64Id("fmt "), formatOf(1, 1, 1, 8));
    const auto pipe8 = [&](const std::string& samples) {
        return "RIFF" + le(0xFFFFFFFF, 4) + "WAVE" + format8 + sizesAll + samples;
    };
    const auto pipe8of64 = [&](const std::string& samples) {
        return wave64Of(~0ull, format8of64 + guid(wave64Id("data")) + le(0x7FFFFFFFFFFFFFFFull, 8) + samples);
    };
    const std::string odd8(201, '\x90'), z1(1, '\0'), z5(5, '\0');
    const long long pipeFrames = 0xFFFFFFFF, pipeFrames64 = 0x7FFFFFFFFFFFFFFFll - 24;
    struct Ending {
        const char* what;
        std::string file;
        long long frames, placeholderFrames;
    };
    const Ending endings[] = {
        {"RIFF, 201 frames of 8 bits and their pad byte", pipe8(odd8 + z1), 201, pipeFrames},
        {"RIFF, 203 frames of 8 bits, the last two zeros: an odd count has no pad byte", pipe8(odd8 + z1 + z1), 203,
         pipeFrames},
        {"RF64, 201 frames of 8 bits and their pad byte",
         "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64(0, 0) + format8 + sizesAll + odd8 + z1, 201, 0},
        {"a recorder stopped, 201 frames of 8 bits and their pad byte",
         "RIFF" + le(36, 4) + "WAVE" + format8 + sizes0 + odd8 + z1, 201, 0},
        {"Wave64, 203 frames of 8 bits and 5 alignment bytes", pipe8of64(odd8 + "\x90\x90" + z5), 203, pipeFrames64},
        {"Wave64, 201 frames of 8 bits and 5 zeros, no alignment", pipe8of64(odd8 + z5), 206, pipeFrames64},
        {"Wave64, 101 frames of 16 bits and 6 alignment bytes",
         wave64Of(~0ull, format64 + guid(wave64Id("data")) + le(0x7FFFFFFFFFFFFFFFull, 8) + std::string(202, '\x20') +
                             std::string(6, '\0')),
         101, pipeFrames64 / 2},
    };
    std::vector<ChunkCase> ends;
    for (const Ending& e : endings)
        ends.push_back({e.what, e.file, {}, e.frames, {}, e.placeholderFrames});
    for (const ChunkCase& c : cases)
        expectOutput(c);
    for (const ChunkCase& c : ends)
        expectOutput(c);
}

// One chunk alone behind the samples of a placeholder data size, ending the file, by one rule in
// RIFF, RF64 and Wave64: it counts where it holds at most 64 KiB (its header not counted), by a name
// that writers put there whatever it holds, and only where its name is one (a Wave64 GUID that
// names no chunk is samples, however small). What does not count is samples to the file's end.
TEST_F(WaveProcessTest, OneChunkAloneBehindPlaceholderSamplesCountsByOneRuleInEveryContainer) {
    const std::string format = chunk("fmt ", FormatPayload), format64 = wave64Chunk(wave64Id("fmt "), FormatPayload);
    struct Container {
        const char* what;
        bool wave64;
        std::function<std::string(const std::string&)> file; // of the samples and the bytes behind them
        long long placeholderFrames;
    };
    const std::vector<Container> containers = {
        {"RIFF written to a pipe", false,
         [&](const std::string& b) {
             return "RIFF" + le(0xFFFFFFFF, 4) + "WAVE" + format + "data" + le(0xFFFFFFFF, 4) + Samples + b;
         },
         0xFFFFFFFF / 2},
        {"RF64 written to a pipe", false,
         [&](const std::string& b) {
             return "RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64(0, 0) + format + "data" + le(0xFFFFFFFF, 4) +
                    Samples + b;
         },
         0},
        {"Wave64 written to a pipe", true,
         [&](const std::string& b) {
             return guid(CWaveFile::W64CHUNKID_RIFF) + le(~0ull, 8) + guid(CWaveFile::W64CHUNKID_WAVE) + format64 +
                    guid(wave64Id("data")) + le(0x7FFFFFFFFFFFFFFFull, 8) + Samples + b;
         },
         (0x7FFFFFFFFFFFFFFFll - 24) / 2},
    };
    struct Alone {
        const char* what;
        const char* name; // nullptr: a Wave64 GUID that names no chunk
        size_t holds;
        bool counts;
    };
    const Alone alones[] = {
        {"a chunk of a name the host does not know holding 65,529 bytes", "abcd", 65529, true},
        {"... holding 64 KiB", "abcd", 65536, true},
        {"... holding a byte more", "abcd", 65537, false},
        {"iXML holding 70,000 bytes", "iXML", 70000, true},
        {"a Wave64 chunk of a GUID that names no chunk, holding 40 bytes", nullptr, 40, false},
    };
    CWaveFile::CGUID unnamed = CWaveFile::W64CHUNKID_FMT;
    unnamed.Data4[7] ^= 0x55;
    std::vector<ChunkCase> cases;
    std::vector<std::string> names;
    names.reserve(20);
    for (const Container& c : containers)
        for (const Alone& a : alones) {
            if (!a.name && !c.wave64) continue;
            const std::string payload(a.holds, 'x');
            const std::string behind = c.wave64 ? wave64Chunk(a.name ? wave64Id(a.name) : unnamed, payload)
                                                : chunk(a.name, payload);
            names.push_back(std::string(c.what) + ", behind the samples " + a.what);
            // A Wave64 input's chunks other than its markers, summary list and broadcast extension
            // are left out of the output.
            std::vector<std::string> out;
            if (a.counts && !c.wave64) out.push_back(behind);
            // A Wave64 chunk that is samples ends the file in its alignment zeros, which are none
            // of them: as many as leave whole frames of 2 bytes.
            const size_t alignment = c.wave64 && !a.counts ? (8 - a.holds % 8) % 8 / 2 * 2 : 0;
            const auto frames =
                static_cast<long long>(Samples.size() + (a.counts ? 0 : behind.size() - alignment)) / 2;
            cases.push_back({names.back().c_str(), c.file(behind), out, frames, {}, c.placeholderFrames});
        }
    for (const ChunkCase& c : cases)
        expectOutput(c);
}

TEST_F(WaveProcessTest, ErrorsAreClearAndLeaveNoOutput) {
    const std::string good = path("good.wav");
    writeWave(good, Format{2, 24, false, 48000}, noise(Format{2, 24, false, 48000}, 0.1));
    const std::string tenChannels = path("ten.wav");
    writeWave(tenChannels, Format{10, 16, false, 48000}, noise(Format{10, 16, false, 48000}, 0.1));
    const std::string missing = path("missing.wav");
    const std::string noFolder = path("no_such_folder/out.wav");
    const auto made = [&](const char* name, const std::string& bytes) {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    };
    const auto formatted = [&](const char* name, const std::string& format) {
        return made(name, riffOf(chunk("fmt ", format) + chunk("data", Samples)));
    };
    const std::string noChannels = formatted("none.wav", formatOf(1, 0, 2, 16)),
                      twelveBits = formatted("twelve.wav", formatOf(1, 2, 3, 16)),
                      float16 = formatted("float16.wav", formatOf(3, 1, 2, 16)),
                      noBlock = formatted("noblock.wav", formatOf(1, 1, 0, 16));
    // Odd-sized chunks without their pad byte: after an 18-byte format chunk, and last.
    const std::string junk = made("junk.wav", riffOf(chunk("fmt ", formatOf(3, 1, 4, 32) + le(0, 2)) + "junk" +
                                                    le(3, 4) + "abc" + chunk("data", Samples)));
    const std::string list = made("list.wav", riff("", "LIST" + le(17, 4) + "INFO" + "INAM" + le(5, 4) + "Take1"));
    const std::string other = made("other.wav", riff("", "abcd" + le(3, 4) + "xyz"));
    // A sampler chunk that the file ends, whose loop count is past what the host reads; a damaged
    // one behind a chunk whose name is no text, where the host finds no more chunks.
    const std::string cutSampler =
        made("cut.wav", riff("", DamagedSampler.substr(0, DamagedSampler.size() - 4)));
    const std::string noName = made("noname.wav", riff("", "\x80IST" + le(4, 4) + "abcd" + DamagedSampler));
    // A LIST whose size runs 8 bytes past the RIFF size, into another file's data chunk behind it
    // or past the file's end: the other file's samples are not this file's.
    const std::string overrun = riff("", "LIST" + le(12, 4) + "INFO");
    const std::string intoOther = made("into_other.wav", overrun + chunk("data", std::string(4000, '\x60')));
    const std::string overrunAlone = made("overrun.wav", overrun);
    // 3001 frames of 16-bit stereo whose own data chunk lies in a chunk whose size, damaged, runs to
    // the end the size of the whole gives: a LIST in RIFF, a format chunk of 12,252 bytes in RF64 (its
    // data size in the ds64 chunk), a junk chunk in Wave64. Behind that end another file's data
    // chunk of 500 frames, or nothing; and the LIST running 8 bytes past that end, to the other
    // file's data chunk.
    const std::string stereo = formatOf(1, 2, 4, 16), own(3001 * 4, '\x20'), others(500 * 4, '\x60');
    const std::string info = chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)));
    const auto sizeAt = [](std::string bytes, size_t at, int n, long long past) {
        bytes.replace(at, static_cast<size_t>(n),
                      le(static_cast<unsigned long long>(static_cast<long long>(bytes.size() - at) - n + past), n));
        return bytes;
    };
    const std::string riffList = sizeAt(riffOf(chunk("fmt ", stereo) + info + chunk("data", own)), 40, 4, 0);
    const std::string rf64Rest = chunk("fmt ", stereo) + "data" + le(0xFFFFFFFF, 4) + own + chunk("iXML", std::string(216, 'x'));
    const std::string rf64Format = sizeAt("RF64" + le(0xFFFFFFFF, 4) + "WAVE" + ds64(4 + 36 + rf64Rest.size(), own.size()) +
                                              rf64Rest,
                                          52, 4, 0);
    // The Wave64 chunk before the samples: a junk chunk, or one of a GUID that names no chunk.
    const auto wave64Over = [&](const CWaveFile::CGUID& id) {
        const std::string body = guid(CWaveFile::W64CHUNKID_WAVE) + wave64Chunk(wave64Id("fmt "), stereo) +
                                 wave64Chunk(id, std::string(28, '\0')) + wave64Chunk(wave64Id("data"), own);
        return sizeAt(guid(CWaveFile::W64CHUNKID_RIFF) + le(24 + body.size(), 8) + body, 96, 8, 24);
    };
    const std::string wave64Junk = wave64Over(wave64Id("junk"));
    CWaveFile::CGUID unnamed{};
    unnamed.Data1 = 0x11111111;
    EXPECT_EQ(readLE(rf64Format, 52, 4), 12252u);
    const std::string riffListPlus = made("list_plus.wav", riffList + chunk("data", others)),
                      riffListAlone = made("list_alone.wav", riffList),
                      riffListPast = made("list_past.wav", sizeAt(riffList, 40, 4, 8) + std::string(8, '\0') +
                                                               chunk("data", others)),
                      rf64Plus = made("rf64_plus.wav", rf64Format + chunk("data", others)),
                      rf64Alone = made("rf64_alone.wav", rf64Format),
                      wave64Plus = made("w64_plus.wav", wave64Junk + wave64Chunk(wave64Id("data"), others)),
                      wave64Alone = made("w64_alone.wav", wave64Junk),
                      wave64Unnamed = made("w64_unnamed.wav", wave64Over(unnamed) + wave64Chunk(wave64Id("data"), others));
    const auto swallowed = [](const std::string& in, const std::string& chunkNamed, const char* runs,
                              const std::string& size, size_t end, long long dataAt, bool dataPast) {
        return "cannot read " + in + ": its " + chunkNamed + " runs " + runs + " the end its " + size + " gives (byte " +
               std::to_string(end) + ") and so holds the file's data chunk (at byte " + std::to_string(dataAt) +
               "): the chunk's size is damaged" + (dataPast ? "; the data chunk past that end is not the file's" : "");
    };
    const std::string listNamed = "chunk \"LIST\" of type \"INFO\"";
    // A Wave64 file of another form, its sizes ordinary or a pipe's placeholders.
    CWaveFile::CGUID otherForm = CWaveFile::W64CHUNKID_WAVE;
    otherForm.Data1 ^= 0x01010101;
    const std::string otherFormBody = guid(otherForm) + wave64Chunk(wave64Id("fmt "), FormatPayload) +
                                      wave64Chunk(wave64Id("data"), Samples);
    const std::string otherForm64 =
        made("form.w64", guid(CWaveFile::W64CHUNKID_RIFF) + le(24 + otherFormBody.size(), 8) + otherFormBody);
    const std::string otherFormPipe = made("form_pipe.w64", guid(CWaveFile::W64CHUNKID_RIFF) + le(~0ull, 8) + otherFormBody);
    struct Case {
        std::string in, out, error;
    };
    for (const Case& c :
         {Case{missing, path("a.wav"), "cannot read " + missing + ": No such file or directory"},
          Case{tenChannels, path("b.wav"), "the plug-in cannot take 10-channel audio"},
          Case{good, good, "the output file is the input file"},
          Case{good, noFolder, "cannot write " + noFolder},
          Case{noChannels, path("c.wav"),
               "cannot read " + noChannels + ": its format chunk gives 0 channels; the host reads 1 to 256"},
          Case{twelveBits, path("c.wav"),
               "cannot read " + twelveBits + ": its format chunk gives a block align of 3 bytes for 2 channels, 12 "
                                             "bits a sample; integer PCM samples take 8, 16, 24 or 32 bits"},
          Case{float16, path("c.wav"),
               "cannot read " + float16 + ": its format chunk gives float samples of 16 bits; the host reads float "
                                          "samples of 32 or 64 bits"},
          Case{noBlock, path("c.wav"),
               "cannot read " + noBlock + ": its format chunk gives a block align of 0 bytes for 1 channel, 0 bits a "
                                          "sample; integer PCM samples take 8, 16, 24 or 32 bits"},
          Case{junk, path("c.wav"), lacksPad(junk, "junk", 3, false)},
          Case{list, path("c.wav"), lacksPad(list, "LIST", 17, true)},
          Case{other, path("c.wav"), lacksPad(other, "abcd", 3, true)},
          Case{cutSampler, path("c.wav"),
               "cannot read " + cutSampler + ": the file is cut short: it ends at byte " +
                   std::to_string(std::filesystem::file_size(cutSampler)) + ", inside the chunks its header declares"},
          Case{noName, path("c.wav"),
               "cannot read " + noName + ": a chunk of metadata past byte 244, where the bytes read as no chunk, is "
                                         "damaged: " + DamagedSamplerSays},
          Case{otherForm64, path("c.wav"), "cannot read " + otherForm64 + ": not a WAV file: a Wave64 file of another type"},
          Case{otherFormPipe, path("c.wav"),
               "cannot read " + otherFormPipe + ": not a WAV file: a Wave64 file of another type"},
          Case{intoOther, path("c.wav"),
               "cannot read " + intoOther + ": its chunks do not fit the size its header declares (a chunk needs 12 "
                                            "bytes where 4 are left)"},
          Case{overrunAlone, path("c.wav"),
               "cannot read " + overrunAlone + ": the file is cut short: it ends at byte " +
                   std::to_string(overrun.size()) + ", inside the chunks its header declares"},
          Case{riffListPlus, path("c.wav"),
               swallowed(riffListPlus, listNamed, "to", "RIFF size", riffList.size(), 64, true)},
          Case{riffListAlone, path("c.wav"),
               swallowed(riffListAlone, listNamed, "to", "RIFF size", riffList.size(), 64, false)},
          Case{riffListPast, path("c.wav"),
               swallowed(riffListPast, listNamed, "past", "RIFF size", riffList.size(), 64, true)},
          Case{rf64Plus, path("c.wav"),
               swallowed(rf64Plus, "chunk \"fmt \"", "to", "ds64 chunk's RIFF size", rf64Format.size(), 72, true)},
          Case{rf64Alone, path("c.wav"),
               swallowed(rf64Alone, "chunk \"fmt \"", "to", "ds64 chunk's RIFF size", rf64Format.size(), 72, false)},
          Case{wave64Plus, path("c.wav"),
               swallowed(wave64Plus, "chunk \"junk\"", "to", "Wave64 size", wave64Junk.size(), 136, true)},
          Case{wave64Alone, path("c.wav"),
               swallowed(wave64Alone, "chunk \"junk\"", "to", "Wave64 size", wave64Junk.size(), 136, false)},
          Case{wave64Unnamed, path("c.wav"),
               swallowed(wave64Unnamed, "chunk at byte 80", "to", "Wave64 size", wave64Junk.size(), 136, true)}}) {
        WaveProcessResult result;
        std::string error;
        EXPECT_FALSE(processWaveFile(*plugin, c.in, c.out, WaveProcessOptions{}, result, error)) << c.error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error << "\n" << c.error;
        if (c.out != c.in) {
            EXPECT_FALSE(std::filesystem::exists(c.out)) << c.out;
        }
    }
    CWaveFile r;
    EXPECT_EQ(readWave(good, r).size(), 2u) << "a refused output leaves the input alone";
}

// A chunk before the samples whose damaged size runs over the file's own data chunk, wherever it
// ends: where a chunk behind the samples begins, where the file's last chunk begins, at the end
// the size of the whole gives, or past it; another file's data chunk appended behind, or none. So
// too where an empty data chunk ends the file, the chunk ending before it or where it stands, with
// bytes of no chunk behind it inside the size of the whole or none: an empty data chunk serves no
// file, and those bytes are no samples. The file is refused, naming the chunk, where it ends and
// where the data chunk stands: nothing of the other file is played, nor are the chunk's bytes.
TEST_F(WaveProcessTest, AChunkHoldingTheFilesDataChunkRefusesTheFileWhereverItEnds) {
    const std::string info = chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)));
    const std::string last = chunk("id3 ", std::string("ID3\3\0\0\0\0\0\0", 10));
    const std::string behind = chunk("iXML", "<BWFXML/>") + last;
    const std::string last64 = wave64Chunk(wave64Id("id3 "), "ID3");
    const std::string behind64 = wave64Chunk(wave64Id("iXML"), "<BWFXML/>") + last64;
    const std::string others(4000, '\x60');
    struct Form {
        const char* name;
        std::string file;
        // Where the damaged chunk's header and the file's data chunk stand; where its size field
        // stands in its header, its bytes, and the bytes of the header that the size leaves out.
        long long chunkAt, dataAt;
        int sizeAt, sizeBytes, uncounted;
        std::string chunkNamed, sizeNamed, appended;
        size_t behindSize, lastSize;
    };
    const long long riffData = 36 + static_cast<long long>(info.size());
    // An empty data chunk last or not, and how many bytes of no chunk stand behind it.
    const std::pair<bool, size_t> lasts[] = {{false, 0}, {true, 0}, {true, 8}, {true, 16}, {true, 100}};
    for (const auto& [emptyLast, trailing] : lasts) {
        const std::string trail(trailing, '\x33');
        const std::string empty = emptyLast ? chunk("data", "") + trail : "";
        const std::string empty64 = emptyLast ? wave64Chunk(wave64Id("data"), "") + trail : "";
        for (const Form& f : {
                 Form{"RIFF", riff(info, behind + empty), 36, riffData, 4, 4, 8, "chunk \"LIST\" of type \"INFO\"",
                      "RIFF size", chunk("data", others), behind.size(), last.size()},
                 Form{"RF64", rf64(info, behind + empty), 72, 36 + riffData, 4, 4, 8,
                      "chunk \"LIST\" of type \"INFO\"", "ds64 chunk's RIFF size", chunk("data", others),
                      behind.size(), last.size()},
                 Form{"Wave64", wave64(wave64Chunk(wave64Id("junk"), std::string(28, '\0')), behind64 + empty64),
                      80, 136, 16, 8, 0, "chunk \"junk\"", "Wave64 size", wave64Chunk(wave64Id("data"), others),
                      behind64.size(), last64.size()},
             }) {
            const auto size = static_cast<long long>(f.file.size());
            const auto emptyAt = size - static_cast<long long>(f.name[0] == 'W' ? empty64.size() : empty.size());
            struct End {
                const char* what;
                long long at;
                const char* runs; // empty: it ends before the end the size gives
            };
            std::vector<End> ends = {
                {"where the first chunk behind the samples begins", emptyAt - static_cast<long long>(f.behindSize),
                 ""},
                {"where the file's last chunk begins", emptyAt - static_cast<long long>(f.lastSize), ""}};
            if (emptyLast)
                ends.push_back({"where the empty data chunk stands", emptyAt, ""});
            else
                ends.insert(ends.end(),
                            {End{"at the end the size of the whole gives", size, "to"},
                             End{"8 bytes past that end", size + 8, "past"}});
            for (const End& e : ends)
                for (const bool appended : {true, false}) {
                    // A chunk past the file's end is cut short, not damaged in its size.
                    if (!appended && e.at > size) continue;
                    SCOPED_TRACE(std::string(f.name) + (emptyLast ? ", an empty data chunk last" : "") +
                                 (trailing ? ", " + std::to_string(trailing) + " bytes behind it" : "") +
                                 ", the chunk ending " + e.what + (appended ? ", another file's data appended" : ""));
                    std::string bytes = f.file;
                    bytes.replace(
                        static_cast<size_t>(f.chunkAt + f.sizeAt), static_cast<size_t>(f.sizeBytes),
                        le(static_cast<unsigned long long>(e.at - f.chunkAt - f.uncounted), f.sizeBytes));
                    if (appended)
                        bytes += std::string(static_cast<size_t>(std::max(0ll, e.at - size)), '\0') + f.appended;
                    const std::string in = path("holding.wav"), out = path("holding_out.wav");
                    std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes;
                    std::filesystem::remove(out);
                    const std::string given =
                        "the end its " + f.sizeNamed + " gives (byte " + std::to_string(size) + ")";
                    const std::string says =
                        "cannot read " + in + ": its " + f.chunkNamed +
                        (*e.runs
                             ? std::string(" runs ") + e.runs + " " + given + " and so holds"
                             : " ends at byte " + std::to_string(e.at) + ", before " + given + ", and holds") +
                        " the file's data chunk (at byte " + std::to_string(f.dataAt) +
                        "): the chunk's size is damaged" +
                        (emptyLast ? "; the empty data chunk at byte " + std::to_string(emptyAt) +
                                         " holds none of its frames"
                         : appended ? "; the data chunk past that end is not the file's"
                                    : "");
                    WaveProcessResult result;
                    std::string error;
                    EXPECT_FALSE(processWaveFile(*plugin, in, out, WaveProcessOptions{}, result, error));
                    EXPECT_EQ(error, says);
                    EXPECT_FALSE(std::filesystem::exists(out));
                }
        }
    }
}

// Odd-sized chunks that lack their pad bytes, however many, before the samples or after them, after
// odd-sized chunks that have theirs, and a data chunk that is not the last: the file is refused,
// naming the first of them.
TEST_F(WaveProcessTest, OddSizedChunksWithoutPadBytesAreRefusedWhateverTheirCount) {
    // Chunks "od1 ", "od2 " ... of 3, 5 ... bytes, without pad bytes.
    const auto unpadded = [](int count) {
        std::string bytes;
        for (int k = 1; k <= count; ++k) {
            const int n = 2 * (k % 10) + 1;
            bytes += "od" + std::to_string(k % 10) + " " + le(static_cast<unsigned>(n), 4) +
                     std::string(static_cast<size_t>(n), static_cast<char>('a' + k % 26));
        }
        return bytes;
    };
    struct Case {
        std::string what;
        std::string file;
        const char* id;
        long long size;
        bool last;
    };
    std::vector<Case> cases;
    for (int n = 1; n <= 9; ++n) {
        const std::string count = std::to_string(n);
        cases.push_back({count + " before the samples", riff(unpadded(n), ""), "od1 ", 3, false});
        cases.push_back({count + " after the samples", riff("", unpadded(n)), "od1 ", 3, n == 1});
        cases.push_back({count + " after padded ones", riff(chunk("pad1", "abc") + chunk("pad2", "x"), unpadded(n)),
                         "od1 ", 3, n == 1});
    }
    cases.push_back({"20000 before the samples", riff(unpadded(20000), ""), "od1 ", 3, false});
    cases.push_back({"a data chunk of 201 bytes before another chunk",
                     riffOf(chunk("fmt ", FormatPayload) + "data" + le(201, 4) + Samples + "\x05" + chunk("iXML", "<BWFXML/>")),
                     "data", 201, false});
    const std::string in = path("unpadded.wav"), out = path("unpadded_out.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(in, std::ios::binary | std::ios::trunc) << c.file;
        WaveProcessResult result;
        std::string error;
        EXPECT_FALSE(processWaveFile(*plugin, in, out, WaveProcessOptions{}, result, error));
        EXPECT_EQ(error, lacksPad(in, c.id, c.size, c.last));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// A chunk of metadata whose contents are damaged, which alone is left out with a notice, met
// before a fault that refuses the file: the refusal names that fault, as it does without the
// damaged chunk.
TEST_F(WaveProcessTest, ADamagedChunkBesideAFaultLeavesTheFaultNamed) {
    const std::string in = path("fault.wav"), out = path("fault_out.wav");
    const std::string info = chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)));
    const std::string noChannels = chunk("fmt ", formatOf(1, 0, 2, 16));
    const auto formatted = [](const std::string& damaged, int tag, int channels, int blockAlign, int bits) {
        return riffOf(damaged + chunk("fmt ", formatOf(tag, channels, blockAlign, bits)) + chunk("data", Samples));
    };
    const auto cut = [](std::string bytes, size_t by) {
        bytes.resize(bytes.size() - by);
        return bytes;
    };
    const std::string readFails = "cannot read " + in + ": ";
    const std::string noFormatOrData = readFails + "it holds no format chunk or no data chunk that the host reads";
    const std::string gives0Channels = readFails + "its format chunk gives 0 channels; the host reads 1 to 256";
    struct Case {
        const char* what;
        std::string damaged;
        // The file with the damaged chunk given.
        std::function<std::string(const std::string&)> file;
        // The refusal, or how it begins; SIZE stands for the file's size.
        std::string says;
    };
    for (const Case& c : {
             Case{"no data chunk", DamagedSampler,
                  [&](const std::string& d) { return riffOf(d + chunk("fmt ", FormatPayload)); }, noFormatOrData},
             Case{"no format chunk", DamagedCue, [&](const std::string& d) { return riffOf(d + chunk("data", Samples)); },
                  noFormatOrData},
             Case{"a format chunk of 0 channels", DamagedSampler,
                  [&](const std::string& d) { return formatted(d, 1, 0, 2, 16); }, gives0Channels},
             Case{"compressed samples", DamagedInfo, [&](const std::string& d) { return formatted(d, 2, 1, 2, 16); },
                  readFails + "its samples are compressed (format tag 2, ADPCM); the host reads integer PCM and float "
                              "samples"},
             Case{"float samples of 16 bits", DamagedBroadcast,
                  [&](const std::string& d) { return formatted(d, 3, 1, 2, 16); },
                  readFails + "its format chunk gives float samples of 16 bits; the host reads float samples of 32 "
                              "or 64 bits"},
             Case{"cut short in its samples", DamagedSampler, [&](const std::string& d) { return cut(riff(d, ""), 100); },
                  readFails + "the file is cut short: its header gives 100 frames, the file holds 50"},
             Case{"cut short in the INFO list after its samples", DamagedCue,
                  [&](const std::string& d) { return cut(riff(d, info), 4); },
                  readFails + "the file is cut short: it ends at byte SIZE, inside the chunks its header declares"},
             Case{"an odd-sized chunk without its pad byte", DamagedSampler,
                  [&](const std::string& d) { return riff(d + "odd " + le(3, 4) + "abc", ""); },
                  lacksPad(in, "odd ", 3, false)},
             Case{"a recorder stopped, a format chunk of 0 channels", DamagedSampler,
                  [&](const std::string& d) {
                      return "RIFF" + le(36, 4) + "WAVE" + d + noChannels + "data" + le(0, 4) + Samples;
                  },
                  gives0Channels},
             Case{"its RIFF size past the end, no format chunk", DamagedCue,
                  [&](const std::string& d) { return "RIFF" + le(100000, 4) + "WAVE" + d + chunk("data", Samples); },
                  noFormatOrData},
             Case{"Wave64, a format chunk of 0 channels", DamagedMarker,
                  [&](const std::string& d) {
                      const std::string body = guid(CWaveFile::W64CHUNKID_WAVE) + d +
                                               wave64Chunk(wave64Id("fmt "), formatOf(1, 0, 2, 16)) +
                                               wave64Chunk(wave64Id("data"), Samples);
                      return guid(CWaveFile::W64CHUNKID_RIFF) + le(24 + body.size(), 8) + body;
                  },
                  gives0Channels},
             Case{"10 channels, which the plug-in does not take", DamagedSampler,
                  [&](const std::string& d) { return formatted(d, 1, 10, 20, 16); },
                  "the plug-in cannot take 10-channel audio"},
         })
        for (const std::string& damaged : {c.damaged, std::string()}) {
            SCOPED_TRACE(std::string(c.what) + (damaged.empty() ? ", alone" : ", beside a damaged chunk"));
            const std::string bytes = c.file(damaged);
            std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes;
            std::string says = c.says;
            if (const size_t at = says.find("SIZE"); at != std::string::npos)
                says.replace(at, 4, std::to_string(bytes.size()));
            WaveProcessResult result;
            std::string error;
            EXPECT_FALSE(processWaveFile(*plugin, in, out, WaveProcessOptions{}, result, error));
            EXPECT_EQ(error.rfind(says, 0), 0u) << error << "\n" << says;
            EXPECT_FALSE(std::filesystem::exists(out));
        }
}

// Mutants of files of every container and every chunk the host reads, keeps or leaves out
// damaged, as a user may give them: each is processed, and its output reads back with the frames the run gave, or is
// refused in words (none of the wave file's own messages) and leaves no output. The sanitizers
// watch the rest. The budget is ReaderFuzzTest's (ZEK_FUZZ_MUTANTS, ZEK_FUZZ_SECONDS, ZEK_FUZZ_SEED).
TEST_F(WaveProcessTest, MutatedFilesAreProcessedOrRefusedInWords) {
    const std::string info =
        chunk("LIST", "INFO" + chunk("INAM", std::string("Take 1\0", 7)) + chunk("ICMT", std::string("ok\0", 3)));
    const std::string smpl = chunk("smpl", std::string(28, '\0') + le(1, 4) + le(0, 4) + le(0, 8) + le(10, 4) +
                                               le(50, 4) + le(0, 8));
    const std::string cue = chunk("cue ", le(1, 4) + le(1, 4) + le(10, 4) + "data" + le(0, 8) + le(10, 4));
    const std::string adtl = chunk("LIST", "adtl" + chunk("labl", le(1, 4) + std::string("Verse\0", 6)) +
                                               chunk("ltxt", le(1, 4) + le(30, 4) + "rgn " + le(0, 8)));
    const std::string bext = chunk("bext", broadcastExtension(1, ""));
    const std::string kept = chunk("iXML", "<BWFXML/>") + chunk("odd ", "abc");
    const std::string markers =
        wave64Chunk(CWaveFile::W64CHUNKID_MARKER, le(1, 4) + le(1, 4) + le(0, 4) + le(10, 8) + le(5, 8) + le(4, 4) +
                                                      le(0, 4) + "V\0a\0");
    const std::string summary = wave64Chunk(CWaveFile::W64CHUNKID_LIST2, le(1, 4) + "INAM" + le(4, 4) + "T\0k\0");
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const std::string& file :
         {riff(bext + cue + adtl + smpl, info + kept), rf64(info + smpl, cue + adtl + kept),
          riff(DamagedCue + cue + DamagedSampler + kept, DamagedInfo + adtl + DamagedBroadcast),
          wave64(wave64Chunk(wave64Id("bext"), broadcastExtension(1, "")) + markers, summary),
          "RIFF" + le(0xFFFFFFFF, 4) + "WAVE" + chunk("fmt ", formatOf(3, 2, 8, 32)) + "data" + le(0xFFFFFFFF, 4) +
              Samples})
        seeds.emplace_back(file.begin(), file.end());
    const std::string in = path("mutant.wav"), out = path("mutant_out.wav");
    WaveProcessOptions options;
    options.warmUpSeconds = 0;
    // The wave file's messages, which the host puts in words.
    static const char* const raw[] = {"Data composition error", "Invalid or unsupported", "Unable to read",
                                      "File lacks", "Unrecognized file type", "(error ", "zekstr"};
    const auto inWords = [](const std::string& text) {
        return !text.empty() &&
               std::none_of(std::begin(raw), std::end(raw), [&](const char* r) { return text.find(r) != std::string::npos; });
    };
    std::vector<std::string> faults;
    const zek::test::FuzzCount count = zek::test::fuzz(seeds, [&](const std::vector<std::uint8_t>& mutant) {
        std::ofstream(in, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(mutant.data()), static_cast<std::streamsize>(mutant.size()));
        WaveProcessResult result;
        std::string error;
        const bool processed = processWaveFile(*plugin, in, out, options, result, error);
        if (!processed) {
            if (!inWords(error)) faults.push_back("refused: " + error);
            if (std::filesystem::exists(out)) faults.push_back("output left by a refusal: " + error);
            return false;
        }
        for (const std::string& notice : result.notices)
            if (!inWords(notice)) faults.push_back("notice: " + notice);
        CWaveFile r;
        const std::string read = zek::test::errorMessage(r.loadFile(pathString(out)));
        if (!read.empty() || r.sampleCount != result.frames)
            faults.push_back("output of " + std::to_string(result.frames) + " frames reads back with " +
                             std::to_string(r.sampleCount) + ": " + read);
        r.closeInFile();
        std::filesystem::remove(out);
        return true;
    });
    EXPECT_GT(count.mutants, 0);
    EXPECT_EQ(faults, std::vector<std::string>{});
}

} // namespace

} // namespace vst3_wave_process_test
