/*
 * Tests the spectrum plot and its static helpers: mapping frequencies, analysing wave files,
 * reading and writing spectrum files, and showing stored or live records. Analysis tests write a
 * synthetic wave file, analyse it into a byte buffer and decode that buffer to check the levels.
 * Plot tests build a plot of 200 by 100 under the root view and hand it records through onData or
 * stored bytes. Time is set by hand and timer ticks are sent by hand, so expiry is tested without
 * waiting.
 */
#include "CSpectrum.h"

#include <cmath>
#include <numbers>

#include "CFileReader.h"
#include "CFileWriter.h"
#include "CParamBridge.h"
#include "CParamGroupSelector.h"
#include "CSpectrumData.h"
#include "CUIParam.h"
#include "CWaveFile.h"
#include "CWindowSharedData.h"
#include "UI/Controls/ControlsTestSupport.h"
#include "UI/LevelMeterTestSupport.h"
#include "ZekTestEnv.h"

namespace zek::test::spectrum_test {
namespace {

// Keeps each reported position for later checks. The tests cancel through the flag argument of the
// analysis, so isCancelPressed stays false.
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
    // There must be at least one channel, and all must be as long as the first, whose size is the
    // frame count for every pointer. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    CWaveFile w;
    w.isFloat = true;
    w.channelCount = (int)channels.size();
    w.physicalBitDepth = w.realBitDepth = 64;
    // Bytes per frame: 8 for each 64-bit sample, so 16 for stereo.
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

// Makes exactly k periods in n samples, so the tone falls on the centre of bin k of an n-point
// FFT. With k = 64 and n = 1024 a period is 16 samples, or 3000 Hz at 48 kHz. The peak is 1, so
// the RMS is 0.7071.
std::vector<double> sineOnBin(int k, int n, int frames) {
    std::vector<double> x(frames);
    for (int i = 0; i < frames; ++i)
        x[i] = std::sin(2 * std::numbers::pi * k * i / n);
    return x;
}

// Keeps the registration from being repeated, as SetUp runs anew for each test.
inline RegistryMark SpectrumClassesRegistered;

constexpr char RawParam[] = "plugin.modMain.io-params.spectra";

class SpectrumTest : public LevelMeterTest {
protected:
    void SetUp() override {
        LevelMeterTest::SetUp();
        if (!SpectrumClassesRegistered) {
            SpectrumClassesRegistered = true;
            static const CreatorRow rows[] = {
                {"test:spectrum", &CSpectrum::create, &CSpectrum::registerHandlers},
                {"test:spectrum-group-selector", &CParamGroupSelector::create, &CParamGroupSelector::registerHandlers},
                {"test:spectrum-color-swatch", &CColorSwatch::create, &CObject::registerHandlers},
            };
            static CObjectHandlers tables[std::size(rows)];
            registerCreators(rows, tables);
        }
        rootView();
        // plot() refers to the objects made here as ui.gsel, ui.freq, ui.levels and ui.swatch, so
        // the names must match.
        makeWith(ui, "gsel", "test:spectrum-group-selector", {{"interface-client", "^editor0.interface-client"}});
        makeWith(ui, "freq", "ui:min-max", {{"min", "20"}, {"max", "20000"}, {"is-log", "true"}});
        makeWith(ui, "levels", "ui:min-max", {{"min", "-120"}, {"max", "0"}});
        // No entries: every colour index names the palette's default colour.
        makeWith(ui, "swatch", "test:spectrum-color-swatch", {});
    }
    CSpectrum* plot(AttrList extra) {
        AttrList attrs = {{"group-selector", "ui.gsel"},
                          {"min-max", "ui.levels"},
                          {"min-max-freq", "ui.freq"},
                          {"color-swatch", "ui.swatch"}};
        attrs.insert(attrs.end(), extra.begin(), extra.end());
        auto* p = makeWith<CSpectrum>(rootView(), "plot", "test:spectrum", attrs);
        // Gives the plot its size directly. The width matters to the tests: they expect 200
        // points, one for each pixel column.
        const CRectangle area(0, 0, 200, 100);
        EXPECT_EQ(errorLines(p->handleViewAreaUpdate(area, area)), "");
        return p;
    }
    // A record of another instance: channel, export slot and index, flat at -6 dB.
    static void feed(CSpectrum* p, int channel, int slot, int index) {
        // Three levels fit an FFT of 4 points, 4 / 2 + 1, and a level of 0.5 is -6.02 dB. The
        // export index travels in the field band.
        CAudioVizDataSpectrum r;
        r.channel = channel;
        r.slot = slot;
        r.band = index;
        r.setLevelCount(3);
        r.levels.data[0] = r.levels.data[1] = r.levels.data[2] = 0.5;
        r.sampleRate = 48000;
        r.fftSize = 4;
        p->onData(CString("src"), &r);
    }
    // Moves the clock that decides how long a channel has been silent.
    void setTime(double t) { rootView()->getWindowSharedData()->setTime(t); }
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

// Checks that the analysis scales a sine to its RMS: a peak of 1 must read 0.7071, or -3.01 dB, in
// its bin. The averaged mode is then run on the same file for comparison.
TEST_F(SpectrumTest, StereoSineOnABinReadsItsRmsInMaximumMode) {
    const int n = 1024, k = 64;
    CWaveFile file;
    writeWave(temp / "sine.wav", {sineOnBin(k, n, 8 * n), sineOnBin(k, n, 8 * n)}, 48000, file);
    Progress progress;
    CRefCountVariable<bool> cancel(false);
    CDataSet::ByteBuffer bytes;
    // Starts as true so that the check below proves the analysis sets it.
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
    // 1024 / 2 + 1 gives 513 levels, and index k is the tone's own bin.
    ASSERT_EQ(record.getLevelCount(), n / 2 + 1);
    EXPECT_NEAR(20 * std::log10(record.levels.data[k]), 20 * std::log10(1 / std::numbers::sqrt2), 0.05);
    EXPECT_LT(record.levels.data[k + 8], 0.1 * record.levels.data[k]) << "the onset leaks, but little";
    ASSERT_FALSE(progress.positions.empty());
    EXPECT_EQ(progress.positions.back(), 1.0);

    // The same file averaged (mode 0, stored as 2) reads less: the first and last
    // blocks are partly silence.
    CWaveFile again;
    // Loaded anew, so the second analysis does not depend on the state in which the first one left
    // its file object.
    ASSERT_EQ(errorLines(again.loadFile(CString((temp / "sine.wav").c_str()))), "");
    ASSERT_EQ(errorLines(CSpectrum::analyseWaveFile(again, progress, 0, n, 0.5, cancel, bytes, isCancelled)), "");
    decode(bytes, record, name, title);
    EXPECT_EQ(record.mode, 2u);
    EXPECT_LT(record.levels.data[k], 1 / std::numbers::sqrt2);
    EXPECT_GT(record.levels.data[k], 0.5);
}

// Checks the group and channel names for each layout, then a cancelled run. The first two channels
// are called L and R, and further ones carry their number, counted from 1.
TEST_F(SpectrumTest, AnalysisNamesTheLayoutAndStopsOnCancel) {
    struct Case {
        int channels;
        char const *name, *title;
    } const cases[] = {{1, "Mono", "L"}, {5, "Multi", "L,R,3,4,5"}};
    for (Case const& c : cases) {
        CWaveFile file;
        // With 100 frames, a block of 256 and no overlap, the file ends before the first hop is
        // complete.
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
    // The flag is already set when the analysis starts. Cancelling is not an error: the call
    // returns 0, reports it through isCancelled and leaves the buffer empty.
    ASSERT_EQ(CSpectrum::analyseWaveFile(file, progress, 1, 256, 0, CRefCountVariable<bool>(true), bytes, isCancelled),
              0);
    EXPECT_TRUE(isCancelled);
    EXPECT_EQ(bytes.capacity, 0);
}

// Each row breaks one rule: a block size must be a power of two of at least 2, the overlap at
// least 0 and below 1, and rate and frame count above 0. The row {2, 0.9} has valid values, but
// its hop would be 0.2 samples, less than one.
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
        // No wave is loaded; just the two fields under test are set, since the parameters are
        // refused before samples are needed.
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

// Sends an analysis result through a file and into a static plot, then checks that a foreign block
// tag and a different data version are refused.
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
    // The sizes must agree first, or memcmp could read past the shorter buffer.
    ASSERT_EQ(back.capacity, bytes.capacity);
    EXPECT_EQ(std::memcmp(back.data, bytes.data, bytes.capacity), 0);

    CSpectrum* p = plot({{"is-static", "true"}});
    ASSERT_EQ(errorLines(p->showSpectrum(&back)), "");
    CAudioVizDataSpectrum const* shown = p->getStaticSpectrumData();
    ASSERT_NE(shown, nullptr);
    // A sine of peak 1 has an RMS of 1 / sqrt(2), which is -3.0103 dB.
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
        // The inner block destroys the writer before the file is read back.
        CFileWriter w;
        ASSERT_EQ(w.open(path, false), 0);
        ASSERT_EQ(w.writeCompressedData(bytes, 0x78787878), 0);
    }
    EXPECT_NE(errorMessage(CSpectrum::readSpectrumFile(path, back)), "");
    CDataSet::ByteBuffer other;
    other.copy(bytes);
    int versionAt = -1;
    // Looks for the first four bytes that hold the number 1 in little-endian order and takes them
    // as the version; changing the lowest byte turns it into 2. The limit i + 4 keeps the search
    // inside the buffer, and the copy leaves the original bytes intact.
    for (int i = 0; i + 4 <= other.capacity && versionAt < 0; ++i)
        if (other.data[i] == 1 && other.data[i + 1] == 0 && other.data[i + 2] == 0 && other.data[i + 3] == 0)
            versionAt = i;
    ASSERT_GE(versionAt, 0);
    other.data[versionAt] = 2;
    EXPECT_NE(errorMessage(p->showSpectrum(&other)), "");
}

// Checks which live records a plot with export slot 1 accepts, and what freezing does to records
// and clears.
TEST_F(SpectrumTest, ExportSlotRecordsAreBoundedAndFollowTheirSlot) {
    CSpectrum* p = plot({{"viz-name", "src"}, {"export-slot", "1"}});
    // Hides the fixture's feed, so that each call needs only channel, slot and index.
    auto feed = [&](int channel, int slot, int index) { SpectrumTest::feed(p, channel, slot, index); };
    // The array grows up to the channel fed: channel 3 makes four entries, of which only the last
    // is enabled.
    feed(3, 1, 0);
    EXPECT_EQ(p->getBuilder().spectra.getCount(), 4);
    EXPECT_TRUE(p->getBuilder().channelEnabled[3]);
    feed(5, 0, 0);
    // The cap itself is already one too many, as the highest valid channel is MaxExportChannels -
    // 1. The two calls after it test the same limits for the index, using a channel that would
    // otherwise be accepted.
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
    // The clear requested while frozen is carried out now, so channel 3 goes out.
    EXPECT_FALSE(p->getBuilder().channelEnabled[3]);
}

// Two channels are fed at different times, and ticks are sent at chosen clock values to see which
// one expires. The timeout is 0.5 s, and the timer's interval has the same length.
TEST_F(SpectrumTest, SilentChannelsExpireOnTheTimersTicks) {
    CSpectrum* p = plot({{"viz-name", "src"},
                         {"export-slot", "0"},
                         {"inactive-timeout", "0.5"},
                         {"interval-timer-tag", TagMeterTimer}});
    CObject* timer = p->findObject(CString(".update-timer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->getDoubleAttribute(CString("interval")), 0.5);
    // Fires the timer's event directly, so expiry depends only on the time that was set.
    auto tick = [&] { ASSERT_EQ(errorLines(timer->sendEvent(CString("tick"), false)), ""); };
    auto active = [&] {
        std::string flags;
        for (bool enabled : p->getBuilder().channelEnabled)
            flags += enabled ? '1' : '0';
        return flags;
    };
    exchange->startViz();
    setTime(1.0);
    feed(p, 0, 0, 0);
    feed(p, 1, 0, 0);
    setTime(1.4);
    feed(p, 1, 0, 0);
    tick();
    EXPECT_EQ(active(), "11") << "0.4 s of silence is within the timeout";
    // Channel 0 was last fed at 1.0 and has been silent for 0.6 s, so it expires. Channel 1 was
    // fed at 1.4, only 0.2 s ago, and stays.
    setTime(1.6);
    tick();
    EXPECT_EQ(active(), "01");
    // While visualisation is stopped nothing expires.
    exchange->stopViz();
    setTime(5.0);
    tick();
    EXPECT_EQ(active(), "01");
    exchange->startViz();
    // Once visualisation runs again, the next tick counts the whole gap: 5.0 - 1.4 is 3.6 s, far
    // past the timeout.
    tick();
    EXPECT_EQ(active(), "00");
    p->release();

    // A timeout of 0.01 s or less makes no timer: channels never expire.
    p = plot({{"viz-name", "src"}, {"inactive-timeout", "0.01"}, {"interval-timer-tag", TagMeterTimer}});
    EXPECT_EQ(p->findObject(CString(".update-timer")), nullptr);
}

// Takes a spectrum from a file into a raw parameter, from there into a static plot, onto a bitmap
// and back into a file. The names contain braces at each stage and must come through letter for
// letter.
TEST_F(SpectrumTest, SpectrumFileTravelsThroughAUIParameterIntoAStaticPlotAndOutAgain) {
    // Names that look like references, as another user's file may carry them.
    CAudioVizDataSpectrum record;
    // 512 / 2 + 1 levels for the FFT size set below. Bin 40 stands at -3.01 dB above a floor of
    // 0.1, or -20 dB.
    record.setLevelCount(257);
    for (int k = 0; k < 257; ++k)
        record.levels.data[k] = k == 40 ? 1 / std::numbers::sqrt2 : 0.1;
    record.sampleRate = 44100;
    record.fftSize = 512;
    record.mode = 1;
    record.duration = 2.5;
    CSpectrumData data;
    data.set(record, CString("{group}"), CString("L,{@title}"), true);
    CDataSet::ByteBuffer bytes;
    ASSERT_EQ(errorLines(data.storeSet(bytes)), "");
    const CString in((temp / "in.aspc").c_str()), out((temp / "out.aspc").c_str());
    ASSERT_EQ(errorLines(CSpectrum::writeSpectrumFile(in, bytes)), "");

    // A raw parameter of one element, defined in the instance, as the store.
    CObject* io = audio->findObject(CString(".modMain.io-params"));
    ASSERT_NE(io, nullptr);
    CAudioParamDef* def = nullptr;
    ASSERT_EQ(errorLines(tryMake(io, names::TagAudioParam, "spectra",
                                 {{"element-size", "1"},
                                  {"data-type", "raw"},
                                  {"converter", "shared::audio.paramcvt.real"},
                                  {"min-values", "0"},
                                  {"max-values", "1"},
                                  {"def-values", "0"}},
                                 def)),
              "");
    live(RawParam, def);
    makeWith<CParamBridge>(node, "spectra-bridge", "ui:param-bridge",
                           {{"interface-client", editor.client->getFullName().getCStr()}, {"param", RawParam}});
    bridgeName = "^^spectra-bridge";
    CUIParam* param = handle("spectra");
    tick();
    CSpectrum* p = plot({{"is-static", "true"}});
    // The file is read into element 0 of the parameter, and the plot then takes its data from that
    // element, so the order of the two calls matters.
    ASSERT_EQ(errorLines(p->readFromFile(in, param, 0)), "");
    ASSERT_EQ(errorLines(p->readFromUIParam(param, 0)), "");
    CAudioVizDataSpectrum const* shown = p->getStaticSpectrumData();
    ASSERT_NE(shown, nullptr);
    EXPECT_NEAR(20 * std::log10(shown->levels.data[40]), -3.0103, 0.05);
    EXPECT_EQ(shown->fftSize, 512u);
    EXPECT_EQ(p->getGroupNameText(), CString("{group}"));
    EXPECT_EQ(p->getChannelNamesText(), CString("L,{@title}"));
    ASSERT_TRUE(p->prepareDraw());
    EXPECT_EQ(p->getBuilder().points.capacity, 200);

    // Drawn unfilled: a line near the top (the levels lie high in -120 ... 0 dB),
    // nothing near the bottom.
    constexpr Rgbx Background = {200, 180, 160, 0};
    // A pixel counts as drawn when it differs from Background, so this must not be the line's
    // colour.
    CSector* sector = firstSector(rootView(), 200, 100, Background);
    p->draw(*sector);
    int top = 0, bottom = 0;
    // The range of 120 dB covers 100 rows, so the floor at -20 dB lies about 17 rows from the top
    // and the peak about 3. The line therefore stays in the upper half, and an unfilled plot
    // leaves the lower half untouched.
    for (int x = 0; x < 128; ++x)
        for (int y = 0; y < 100; ++y)
            if (pixelAt(sector->bitmap, x, y) != Background) ++(y < 50 ? top : bottom);
    EXPECT_GT(top, 100);
    EXPECT_EQ(bottom, 0);

    // The plot writes what it shows, names included.
    ASSERT_EQ(errorLines(p->storeToFile(out)), "");
    CDataSet::ByteBuffer back;
    ASSERT_EQ(errorLines(CSpectrum::readSpectrumFile(out, back)), "");
    CAudioVizDataSpectrum again;
    std::string name, title;
    decode(back, again, name, title);
    EXPECT_EQ(name, "{group}");
    EXPECT_EQ(title, "L,{@title}");
    ASSERT_EQ(again.getLevelCount(), 257);
    // Compared with a small tolerance, as the level has passed through storing and loading twice.
    EXPECT_NEAR(again.levels.data[40], record.levels.data[40], 1e-3);
    EXPECT_EQ(again.duration, 2.5);

    // An element holding no spectrum clears the plot.
    CDataSet::ByteBuffer none;
    // Replaces the stored element with an empty buffer, which the plot must treat as nothing to
    // show and not as an error.
    param->moveRawDataValue(0, 0, none);
    ASSERT_EQ(errorLines(p->readFromUIParam(param, 0)), "");
    EXPECT_FALSE(p->getBuilder().channelEnabled[0]);
}

} // namespace
} // namespace zek::test::spectrum_test
