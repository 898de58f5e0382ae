// Wave files through the product bundle, as the command-line host processes them.
#include <gtest/gtest.h>

#include <cmath>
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

using namespace zek::vst3host;
using zek::CWaveFile;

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

class WaveProcessTest : public zek::test::ProductBundleTest {
protected:
    std::string path(const std::string& name) { return folder / name; }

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

TEST_F(WaveProcessTest, ErrorsAreClearAndLeaveNoOutput) {
    const std::string good = path("good.wav");
    writeWave(good, Format{2, 24, false, 48000}, noise(Format{2, 24, false, 48000}, 0.1));
    const std::string tenChannels = path("ten.wav");
    writeWave(tenChannels, Format{10, 16, false, 48000}, noise(Format{10, 16, false, 48000}, 0.1));
    const std::string missing = path("missing.wav");
    const std::string noFolder = path("no_such_folder/out.wav");
    struct Case {
        std::string in, out, error;
    };
    for (const Case& c : {Case{missing, path("a.wav"), "cannot read " + missing + ": No such file or directory"},
                          Case{tenChannels, path("b.wav"), "the plug-in cannot take 10-channel audio"},
                          Case{good, good, "the output file is the input file"},
                          Case{good, noFolder, "cannot write " + noFolder}}) {
        WaveProcessResult result;
        std::string error;
        EXPECT_FALSE(processWaveFile(*plugin, c.in, c.out, WaveProcessOptions{}, result, error)) << c.error;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        if (c.out != c.in) {
            EXPECT_FALSE(std::filesystem::exists(c.out)) << c.out;
        }
    }
    CWaveFile r;
    EXPECT_EQ(readWave(good, r).size(), 2u) << "a refused output leaves the input alone";
}

} // namespace
