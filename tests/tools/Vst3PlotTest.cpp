// The response chart as a browser reads it: well-formed SVG with grid, labels, series and legend.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "Vst3Plot.h"
#include "Vst3SvgReader.h"

using namespace zek::vst3host;

namespace vst3_plot_test {
namespace {

ResponsePlot samplePlot() {
    ResponsePlot plot;
    plot.title = "Bass & <Treble>";
    plot.subtitle = "48000 Hz";
    PlotSeries line{"designed", "#123456", PlotSeries::Line, {}};
    for (double f = 20; f <= 20000; f *= 2)
        line.points.emplace_back(f, f < 1000 ? 7.6 : -1.0);
    PlotSeries broken{"measured", "#654321", PlotSeries::Dashed,
                      {{20, 1}, {40, 2}, {80, -INFINITY}, {160, 2}, {320, 1}, {640, NAN}, {1280, 0}}};
    PlotSeries points{"target", "#abcdef", PlotSeries::Points, {{20, 4.6}, {1000, -0.5}, {30000, 1}, {5000, NAN}}};
    plot.series = {line, broken, points};
    return plot;
}

TEST(Vst3Plot, ChartIsWellFormedSvgWithGridLabelsAndLegend) {
    const zek::test::SvgDocument svg = zek::test::readSvg(responsePlotSvg(samplePlot()));
    ASSERT_TRUE(svg.wellFormed) << svg.error;
    ASSERT_FALSE(svg.elements.empty());
    EXPECT_EQ(svg.elements[0].name, "svg");
    EXPECT_EQ(svg.elements[0].attributes.at("xmlns"), "http://www.w3.org/2000/svg");

    const std::vector<std::string> texts = svg.texts();
    auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has("Bass & <Treble>")) << "the title is escaped and reads back unchanged";
    for (const char* label : {"20", "50", "100", "1k", "2k", "10k", "20k", "Frequency (Hz)", "Gain (dB)"})
        EXPECT_TRUE(has(label)) << label;
    // The gain axis covers -1 to +7.6 dB in 3 dB steps: -3 to +9.
    for (const char* label : {"-3", "0", "+3", "+6", "+9"})
        EXPECT_TRUE(has(label)) << label;
    EXPECT_FALSE(has("+12"));
    EXPECT_FALSE(has("-6"));
    for (const char* label : {"designed", "measured", "target"})
        EXPECT_TRUE(has(label)) << label;

    // The line is one polyline; the dashed one breaks at each non-finite value, and its last piece,
    // a single point, is no line.
    std::vector<size_t> pointCounts;
    for (const auto& e : svg.elements)
        if (e.name == "polyline") {
            const std::string& p = e.attributes.at("points");
            pointCounts.push_back(static_cast<size_t>(std::count(p.begin(), p.end(), ',')));
        }
    EXPECT_EQ(pointCounts, (std::vector<size_t>{10, 2, 2}));
    // Target points inside the range, plus the legend's marker.
    EXPECT_EQ(svg.count("circle"), 3u);
}

TEST(Vst3Plot, NumbersKeepADecimalPointUnderAnyLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    const std::string svg = responsePlotSvg(samplePlot());
    std::setlocale(LC_NUMERIC, saved.c_str());
    const zek::test::SvgDocument doc = zek::test::readSvg(svg);
    ASSERT_TRUE(doc.wellFormed) << doc.error;
    for (const auto& e : doc.elements) {
        if (e.name != "polyline") continue;
        // One comma per "x,y" point; comma decimals would make three.
        const std::string& p = e.attributes.at("points");
        EXPECT_EQ(std::count(p.begin(), p.end(), ','), std::count(p.begin(), p.end(), ' ') + 1) << p;
    }
    EXPECT_NE(svg.find("x1=\"70.00\""), std::string::npos);
}

} // namespace

} // namespace vst3_plot_test
