#include "CSpectrum.h"

#include <cmath>
#include <numbers>

#include "CFileReader.h"
#include "CFileWriter.h"
#include "CParamGroupSelector.h"
#include "CSpectrumData.h"
#include "CWaveFile.h"
#include "UI/LevelMeterTestSupport.h"
#include "ZekTestEnv.h"

namespace zek::test {
namespace {

struct Progress : CSpectrumProgress {
    bool getIsCancelPressed() const override { return isCancelPressed; }
    long setCurrentProgress(double p) override {
        positions.push_back(p);
        return 0;
    }
    bool isCancelPressed = false;
    std::vector<double> positions;
};

// A wave file of 64-bit float frames, written to path and loaded back into file.
void writeWave(std::string const& path, std::vector<std::vector<double>> const& channels, double rate,
               CWaveFile& file) {
    CWaveFile w;
    w.isFloat = true;
    w.channelCount = (int)channels.size();
    w.physicalBitDepth = w.realBitDepth = 64;
    w.blockAlign = w.channelCount * 8;
    w.sampleRate = rate;
    w.channelMask = 0;
    std::vector<double const*> pointers;
    for (auto const& c : channels)
        pointers.push_back(c.data());
    ASSERT_EQ(errorLines(w.saveFile(CString(path.c_str()))), "");
    ASSERT_EQ(errorLines(w.writeData(pointers.data(), (int)channels[0].size())), "");
    ASSERT_EQ(errorLines(w.finalize()), "");
    ASSERT_EQ(errorLines(file.loadFile(CString(path.c_str()))), "");
}

std::vector<double> sineOnBin(int k, int n, int frames) {
    std::vector<double> x(frames);
    for (int i = 0; i < frames; ++i)
        x[i] = std::sin(2 * std::numbers::pi * k * i / n);
    return x;
}

inline bool SpectrumClassesRegistered = false;

class SpectrumTest : public LevelMeterTest {
protected:
    void SetUp() override {
        LevelMeterTest::SetUp();
        if (!SpectrumClassesRegistered) {
            SpectrumClassesRegistered = true;
            static const CreatorRow rows[] = {
                {"test:spectrum", &CSpectrum::create, &CSpectrum::registerHandlers},
                {"test:spectrum-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        rootView();
        makeWith(ui, "gsel", "test:spectrum-group-selector", {{"interface-client", "^editor0.interface-client"}});
        makeWith(ui, "freq", "ui:min-max", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
        makeWith(ui, "levels", "ui:min-max", {{"min", "-120"}, {"max", "0"}});
    }
    CSpectrum* plot(AttrList extra) {
        AttrList attrs = {{"group-selector", "ui.gsel"}, {"min-max", "ui.levels"}, {"min-max-freq", "ui.freq"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        auto* p = makeWith<CSpectrum>(rootView(), "plot", "test:spectrum", attrs);
        const CRectangle area(0, 0, 200, 100);
        EXPECT_EQ(errorLines(p->handleViewAreaUpdate(area, area)), "");
        return p;
    }
    // Decodes a data set's bytes.
    static void decode(CDataSet::ByteBuffer const& bytes, CAudioVizDataSpectrum& record, std::string& name,
                       std::string& title) {
        CSpectrumData data;
        ASSERT_EQ(errorLines(data.loadSet(bytes)), "");
        CString n, t;
        data.get(record, n, t);
        name = n.getCStr();
        title = t.getCStr();
    }

    TempFolder temp;
};

TEST_F(SpectrumTest, FrequencyMapFollowsTheRangesCurve) {
    struct Case {
        double t, min, max;
        bool isLog;
        double power, expected;
    } const cases[] = {
        {0.0, 20, 20000, true, 1, 20},         {1.0, 20, 20000, true, 1, 20000},
        {0.5, 20, 20000, true, 1, 632.456},    {0.5, 20, 20000, true, 2, 2644.54},
        {0.5, 0, 20000, true, 1, 0},           {0.25, 100, 500, false, 1, 200},
        {0.25, 100, 500, false, 0.5, 125},
    };
    for (Case const& c : cases)
        EXPECT_NEAR(CSpectrum::mapFrequency(c.t, c.min, c.max, c.isLog, c.power), c.expected, 0.01)
            << c.t << " " << c.min << " " << c.power;
}

TEST_F(SpectrumTest, StereoSineOnABinReadsItsRmsInMaximumMode) {
    const int n = 1024, k = 64;
    CWaveFile file;
    writeWave(temp / "sine.wav", {sineOnBin(k, n, 8 * n), sineOnBin(k, n, 8 * n)}, 48000, file);
    Progress progress;
    CRefCountVariable<bool> cancel(false);
    CDataSet::ByteBuffer bytes;
    bool isCancelled = true;
    ASSERT_EQ(errorLines(CSpectrum::analyseWaveFile(file, progress, 3, n, 0.5, cancel, bytes, isCancelled)), "");
    EXPECT_FALSE(isCancelled);
    CAudioVizDataSpectrum record;
    std::string name, title;
    decode(bytes, record, name, title);
    EXPECT_EQ(name, "Stereo");
    EXPECT_EQ(title, "L,R");
    EXPECT_EQ(record.mode, 1u) << "mode 3 is stored as the maximum";
    EXPECT_EQ(record.fftSize, 1024u);
    EXPECT_EQ(record.sampleRate, 48000.0);
    EXPECT_NEAR(record.duration, 8.0 * n / 48000, 1e-12);
    ASSERT_EQ(record.getLevelCount(), n / 2 + 1);
    EXPECT_NEAR(20 * std::log10(record.levels.data[k]), 20 * std::log10(1 / std::numbers::sqrt2), 0.05);
    EXPECT_LT(record.levels.data[k + 8], 0.1 * record.levels.data[k]) << "the onset leaks, but little";
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 1.0);

    // The same file averaged (mode 0, stored as 2) reads less: the first and last
    // blocks are partly silence.
    CWaveFile again;
    ASSERT_EQ(errorLines(again.loadFile(CString((temp / "sine.wav").c_str()))), "");
    ASSERT_EQ(errorLines(CSpectrum::analyseWaveFile(again, progress, 0, n, 0.5, cancel, bytes, isCancelled)), "");
    decode(bytes, record, name, title);
    EXPECT_EQ(record.mode, 2u);
    EXPECT_LT(record.levels.data[k], 1 / std::numbers::sqrt2);
    EXPECT_GT(record.levels.data[k], 0.5);
}

TEST_F(SpectrumTest, AnalysisNamesTheLayoutAndStopsOnCancel) {
    struct Case {
        int channels;
        char const *name, *title;
    } const cases[] = {{1, "Mono", "L"}, {5, "Multi", "L,R,3,4,5"}};
    for (Case const& c : cases) {
        CWaveFile file;
        writeWave(temp / "layout.wav", std::vector<std::vector<double>>(c.channels, std::vector<double>(100, 0.25)),
                  44100, file);
        Progress progress;
        CDataSet::ByteBuffer bytes;
        bool isCancelled = false;
        ASSERT_EQ(errorLines(CSpectrum::analyseWaveFile(file, progress, 1, 256, 0, CRefCountVariable<bool>(false),
                                                        bytes, isCancelled)),
                  "")
            << "a file shorter than a hop still gives one block";
        CAudioVizDataSpectrum record;
        std::string name, title;
        decode(bytes, record, name, title);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(title, c.title);
    }
    CWaveFile file;
    writeWave(temp / "long.wav", {std::vector<double>(50000, 0.1)}, 44100, file);
    Progress progress;
    CDataSet::ByteBuffer bytes;
    bool isCancelled = false;
    ASSERT_EQ(CSpectrum::analyseWaveFile(file, progress, 1, 256, 0, CRefCountVariable<bool>(true), bytes, isCancelled),
              0);
    EXPECT_TRUE(isCancelled);
    EXPECT_EQ(bytes.capacity, 0);
}

TEST_F(SpectrumTest, AnalysisParametersAreChecked) {
    struct Case {
        int n;
        double overlap, rate;
        long long frames;
    } const cases[] = {
        {0, 0.5, 48000, 100},   {1, 0.5, 48000, 100},  {384, 0.5, 48000, 100}, {256, -0.1, 48000, 100},
        {256, 1.0, 48000, 100}, {2, 0.9, 48000, 100},  {256, 0.5, 0, 100},     {256, 0.5, 48000, 0},
    };
    for (Case const& c : cases) {
        CWaveFile file;
        file.sampleRate = c.rate;
        file.sampleCount = c.frames;
        Progress progress;
        CDataSet::ByteBuffer bytes;
        bool isCancelled = false;
        EXPECT_EQ(errorMessage(CSpectrum::analyseWaveFile(file, progress, 1, c.n, c.overlap,
                                                          CRefCountVariable<bool>(false), bytes, isCancelled)),
                  "Invalid spectrum analysis parameters.")
            << c.n << " " << c.overlap << " " << c.rate << " " << c.frames;
    }
}

TEST_F(SpectrumTest, SpectrumFileRoundTripsIntoAStaticPlot) {
    const int n = 512, k = 40;
    CWaveFile file;
    writeWave(temp / "sine.wav", {sineOnBin(k, n, 4 * n), sineOnBin(k, n, 4 * n)}, 44100, file);
    Progress progress;
    CDataSet::ByteBuffer bytes, back;
    bool isCancelled = false;
    ASSERT_EQ(CSpectrum::analyseWaveFile(file, progress, 1, n, 0.5, CRefCountVariable<bool>(false), bytes,
                                         isCancelled),
              0);
    const CString path((temp / "s.aspc").c_str());
    ASSERT_EQ(errorLines(CSpectrum::writeSpectrumFile(path, bytes)), "");
    ASSERT_EQ(errorLines(CSpectrum::readSpectrumFile(path, back)), "");
    ASSERT_EQ(back.capacity, bytes.capacity);
    EXPECT_EQ(std::memcmp(back.data, bytes.data, bytes.capacity), 0);

    CSpectrum* p = plot({{"is-static", "true"}});
    ASSERT_EQ(errorLines(p->showSpectrum(&back)), "");
    CAudioVizDataSpectrum const* shown = p->getStaticSpectrumData();
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(20 * std::log10(shown->levels.data[k]), -3.0103, 0.05);
    EXPECT_EQ(p->getGroupNameText(), CString("Stereo"));
    EXPECT_EQ(p->getChannelNamesText(), CString("L,R"));
    EXPECT_TRUE(p->getBuilder().channelEnabled[0]);
    EXPECT_TRUE(p->prepareDraw());
    EXPECT_EQ(p->getBuilder().points.capacity, 200);
    // Nothing stored clears the plot.
    ASSERT_EQ(p->showSpectrum(nullptr), 0);
    EXPECT_FALSE(p->getBuilder().channelEnabled[0]);

    // A file of another block tag, and a data set of another version, are errors.
    {
        CFileWriter w;
        ASSERT_EQ(w.open(path, false), 0);
        ASSERT_EQ(w.writeCompressedData(bytes, 0x78787878), 0);
    }
    EXPECT_NE(errorMessage(CSpectrum::readSpectrumFile(path, back)), "");
    CDataSet::ByteBuffer other;
    other.copy(bytes);
    int versionAt = -1;
    for (int i = 0; i + 4 <= other.capacity && versionAt < 0; ++i)
        if (other.data[i] == 1 && other.data[i + 1] == 0 && other.data[i + 2] == 0 && other.data[i + 3] == 0)
            versionAt = i;
    ASSERT_GE(versionAt, 0);
    other.data[versionAt] = 2;
    EXPECT_NE(errorMessage(p->showSpectrum(&other)), "");
}

TEST_F(SpectrumTest, ExportSlotRecordsAreBoundedAndFollowTheirSlot) {
    CSpectrum* p = plot({{"viz-name", "src"}, {"export-slot", "1"}});
    auto feed = [&](int channel, int slot, int index) {
        CAudioVizDataSpectrum r;
        r.channel = channel;
        r.slot = slot;
        r.band = index;
        r.setLevelCount(3);
        r.levels.data[0] = r.levels.data[1] = r.levels.data[2] = 0.5;
        r.sampleRate = 48000;
        r.fftSize = 4;
        p->onData(CString("src"), &r);
    };
    feed(3, 1, 0);
    EXPECT_EQ(p->getBuilder().spectra.getCount(), 4);
    EXPECT_TRUE(p->getBuilder().channelEnabled[3]);
    feed(5, 0, 0);
    feed(CSpectrum::MaxExportChannels, 1, 0);
    feed(1, 1, CSpectrum::MaxExportChannels);
    feed(1, 1, -1);
    EXPECT_EQ(p->getBuilder().spectra.getCount(), 4) << "other slots and channels past the cap are ignored";
    EXPECT_FALSE(p->getBuilder().channelEnabled[1]);
    // Frozen: records are ignored, a clear waits for the thaw.
    p->setIsFrozen(true);
    p->onClear();
    feed(2, 1, 0);
    EXPECT_FALSE(p->getBuilder().channelEnabled[2]);
    EXPECT_TRUE(p->getBuilder().channelEnabled[3]);
    p->setIsFrozen(false);
    EXPECT_FALSE(p->getBuilder().channelEnabled[3]);
}

} // namespace
} // namespace zek::test
