// The three-way response of the product bundle: target, designed kernel and measured output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "Vst3Design.h"
#include "Vst3Host.h"
#include "Vst3ProductFixture.h"
#include "Vst3Response.h"
#include "Vst3SvgReader.h"

using namespace zek::vst3host;

namespace vst3_response_test {
namespace {

constexpr ParamID BypassId = 0;

class ResponseTest : public zek::test::ProductBundleTest {
protected:
    BandResponse measure(double rate) {
        GainMeasureOptions options;
        options.sampleRate = rate;
        BandResponse r;
        std::string error;
        EXPECT_TRUE(measureBandResponse(*plugin, "1EQ", options, r, error)) << error;
        return r;
    }
};

TEST_F(ResponseTest, ProgramOneMeasuresAsDesignedAtEveryRate) {
    selectProgram(1);
    uint32 lastLatency = 0;
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const BandResponse r = measure(rate);
        ASSERT_EQ(r.bands.size(), 16u) << rate;
        EXPECT_EQ(r.program, "Brighter and Bassy");
        EXPECT_TRUE(r.passed()) << rate << ": " << r.measuredError();
        EXPECT_LT(r.measuredError(), 0.001) << rate;
        // The targets are what the kernel approximates: the low bands, closer than the kernel
        // resolves, differ most; the upper half follows closely.
        const BandRow& worst = r.bands[r.targetWorstBand()];
        EXPECT_LT(worst.frequency, 200.0) << rate;
        EXPECT_GT(std::fabs(worst.targetDb - worst.designedDb), 0.5) << rate;
        for (size_t i = 8; i < r.bands.size(); ++i)
            EXPECT_NEAR(r.bands[i].designedDb, r.bands[i].targetDb, 0.05) << rate << " band " << i;
        // Latency and tail are those in effect at the rate: a 0.4 s tail, a 12 ms kernel.
        EXPECT_EQ(r.tail, static_cast<uint32>(std::lround(0.4 * rate))) << rate;
        EXPECT_GT(r.latency, lastLatency) << rate;
        lastLatency = r.latency;
    }
}

TEST_F(ResponseTest, ASingleLowBandReachesOnlyPartOfItsTarget) {
    const ParamDesc* band = nullptr;
    for (const ParamDesc& p : plugin->parameters())
        if (p.title == "1EQ2") band = &p;
    ASSERT_NE(band, nullptr);
    ASSERT_TRUE(plugin->setParameter(band->id, 1.0));
    const BandResponse r = measure(48000);
    ASSERT_EQ(r.bands.size(), 16u);
    EXPECT_DOUBLE_EQ(r.bands[2].targetDb, 12.0);
    EXPECT_GT(r.bands[2].designedDb, 3.0);
    EXPECT_LT(r.bands[2].designedDb, 7.0);
    // It spills onto its flat neighbours almost as much.
    for (size_t neighbour : {1u, 3u}) {
        EXPECT_DOUBLE_EQ(r.bands[neighbour].targetDb, 0.0);
        EXPECT_GT(r.bands[neighbour].designedDb, 2.5) << neighbour;
    }
    EXPECT_TRUE(r.passed()) << r.measuredError();
}

TEST_F(ResponseTest, OutputGainCountsInTargetAndDesigned) {
    constexpr ParamID OutputGainId = 17; // "1OGain", -12 to +12 dB
    selectProgram(1);
    ASSERT_TRUE(plugin->setParameter(OutputGainId, 0.75));
    const BandResponse r = measure(48000);
    EXPECT_DOUBLE_EQ(r.outputGainDb, 6.0);
    ASSERT_EQ(r.bands.size(), 16u);
    EXPECT_NEAR(r.bands[15].targetDb, 7.6 + 6.0, 1e-9);
    EXPECT_NEAR(r.bands[15].designedDb, 7.5578 + 6.0, 1e-3);
    EXPECT_TRUE(r.passed()) << r.measuredError();
}

TEST_F(ResponseTest, BypassFailsTheCheck) {
    selectProgram(1);
    ASSERT_TRUE(plugin->setParameter(BypassId, 1.0));
    const BandResponse r = measure(48000);
    EXPECT_FALSE(r.passed());
    EXPECT_GT(r.measuredError(), 4.0); // the 20 kHz band is designed at +7.6 dB, measured flat

    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    printBandResponse(r, out);
    std::fclose(out);
    const std::string table(text, size);
    std::free(text);
    EXPECT_NE(table.find("\nThe plug-in is bypassed: its output is its input, not the designed response.\nFAIL: "
                         "measured against designed differs by at most "),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("at 48000 Hz: one sine per band centre at -12 dBFS peak"), std::string::npos) << table;
}

// Each group through its own paths: group 1 takes both inputs everywhere; the mid/side preset's
// side group takes a side signal; the other presets feed group 2 from no input at all.
TEST_F(ResponseTest, EveryGroupOfEveryFactoryPresetMeasuresAsDesigned) {
    int programs = 0;
    for (const ParamDesc& p : plugin->parameters())
        if (p.flags & ParameterInfo::kIsProgramChange) programs = p.stepCount + 1;
    ASSERT_EQ(programs, 7);
    GainMeasureOptions options;
    options.seconds = 0.05; // the spectra's ratio is exact for any length that plays out in full
    for (int program = 0; program < programs; ++program) {
        selectProgram(program);
        for (const std::string prefix : {"1EQ", "2EQ"}) {
            SCOPED_TRACE("program " + std::to_string(program) + " " + prefix);
            BandResponse r;
            std::string error;
            const bool sideGroup = program == 3 && prefix == "2EQ";
            if (prefix == "2EQ" && !sideGroup) {
                EXPECT_FALSE(measureBandResponse(*plugin, prefix, options, r, error));
                EXPECT_EQ(error, "no input reaches the group of 2EQ0, 2EQ1, ...: its output gain \"2OGain\" moves no "
                                 "output");
                continue;
            }
            ASSERT_TRUE(measureBandResponse(*plugin, prefix, options, r, error)) << error;
            EXPECT_TRUE(r.passed()) << r.measuredError();
            EXPECT_EQ(r.channels, (std::vector<int>{0, 1}));
            EXPECT_EQ(r.inputWeights, (sideGroup ? std::vector<double>{1.0, -1.0} : std::vector<double>{}));
        }
    }
    // The side group is not flat, so measuring the mid for it would fail.
    selectProgram(3);
    BandResponse side;
    std::string error;
    ASSERT_TRUE(measureBandResponse(*plugin, "2EQ", options, side, error)) << error;
    EXPECT_LT(side.bands[0].designedDb, -3.0);
}

TEST_F(ResponseTest, MissingBandsAreAnError) {
    BandResponse r;
    std::string error;
    EXPECT_FALSE(measureBandResponse(*plugin, "9EQ", GainMeasureOptions{}, r, error));
    EXPECT_EQ(error, "found 0 band parameters titled 9EQ0, 9EQ1, ..., need at least 3");
}

TEST_F(ResponseTest, PlotShowsTargetsDesignedAndMeasured) {
    selectProgram(1);
    GainMeasureOptions options;
    const BandResponse r = measure(options.sampleRate);
    const std::string path = (std::filesystem::temp_directory_path() / "zek_response_plot.svg").string();
    std::string error;
    ASSERT_TRUE(plotBandResponse(*plugin, r, options, "Tamsel ZIZ", path, error)) << error;
    std::ifstream file(path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    const zek::test::SvgDocument svg = zek::test::readSvg(text);
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    EXPECT_EQ(svg.count("polyline"), 2u) << "the designed and the measured curve, unbroken";
    EXPECT_EQ(svg.count("circle"), 17u) << "16 targets and the legend's marker";
    const auto texts = svg.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tamsel ZIZ: \"Brighter and Bassy\""), texts.end());
}

} // namespace

} // namespace vst3_response_test
