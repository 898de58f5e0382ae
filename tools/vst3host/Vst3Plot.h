#pragma once
// A frequency-response chart as a self-contained SVG document: gain in dB over a logarithmic
// frequency axis, with grid, axis labels, title and legend. Any browser opens it.
#include <string>
#include <utility>
#include <vector>

namespace zek::vst3host {

struct PlotSeries {
    enum Style { Line, Dashed, Points };
    std::string label;
    std::string colour; // an SVG colour, e.g. "#1f77b4"
    Style style = Line;
    std::vector<std::pair<double, double>> points; // (frequency in Hz, gain in dB), rising frequency
};

struct ResponsePlot {
    std::string title;
    std::string subtitle;
    double lowHz = 20.0;
    double highHz = 20000.0;
    std::vector<PlotSeries> series; // drawn in order, so later ones lie on top
};

// The SVG text. The gain axis spans the data (non-finite values are left out) in steps of 3 dB,
// at least -3 to +3 dB.
std::string responsePlotSvg(const ResponsePlot& plot);

} // namespace zek::vst3host
