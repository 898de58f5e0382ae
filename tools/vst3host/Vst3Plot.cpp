/*
 * Draws a frequency-response chart as one SVG document held in a string. A first pass over the
 * series finds the gain range, which fixes the axis; two mappings then turn frequency and gain
 * into coordinates for everything drawn inside the plot area. Elements are appended back to front,
 * since SVG paints later ones over earlier ones: background, titles, grid, frame, series, legend.
 * The frequency limits must be positive and different, because the horizontal axis is logarithmic
 * and divides by their distance.
 */
#include "Vst3Plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zek::vst3host {

namespace {

// The plot area is 800 by 350 units; the margins hold the titles above, the gain labels on the
// left, and the frequency labels and legend below.
constexpr double Width = 900, Height = 530;
constexpr double Left = 70, Right = 870, Top = 70, Bottom = 420;

// Numbers in SVG always take a decimal point, whatever the locale.
std::string num(double v, int decimals = 2) {
    // to_chars writes no terminating null, so the string ends at the returned pointer.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
    return std::string(text, r.ptr);
}

// Each source character is looked at once, so the ampersand of a replacement is not escaped again.
// Needed for caller text, which could otherwise break the XML.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// One decimal is kept only for uneven thousands below 10 kHz: 500 gives 500, 2000 gives 2k, 2500
// gives 2.5k and 20000 gives 20k.
std::string frequencyLabel(double f) {
    return f >= 1000 ? num(f / 1000, f >= 10000 || std::fmod(f, 1000) == 0 ? 0 : 1) + "k" : num(f, 0);
}

std::string circle(double cx, double cy, const std::string& colour) {
    return "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"4.5\" fill=\"" + colour +
           "\" stroke=\"white\" stroke-width=\"1\"/>\n";
}

// Both branches supply the closing quote of the stroke width. Curves and their legend samples
// share this, so they match.
std::string strokeStyle(const PlotSeries& s) {
    return "stroke=\"" + s.colour + "\" stroke-linejoin=\"round\" stroke-width=\"" +
           (s.style == PlotSeries::Dashed ? "1.8\" stroke-dasharray=\"7 4\"" : "3.5\"");
}

// Rounding to whole decibels loses nothing on the axis, whose ticks are multiples of 3.
std::string dbLabel(double db) {
    std::string text = db > 0 ? "+" : "";
    return text += num(db, 0);
}

} // namespace

std::string responsePlotSvg(const ResponsePlot& plot) {
    // Gain axis: the data's range in whole steps, at least -3 to +3 dB.
    double lowDb = -3, highDb = 3;
    // Values that are not finite are passed over, as minus infinity for a silent output would
    // leave the axis without a usable range. Points outside the frequency limits do not stretch it
    // either.
    for (const PlotSeries& s : plot.series)
        for (const auto& [f, db] : s.points)
            if (std::isfinite(db) && f >= plot.lowHz && f <= plot.highHz) {
                lowDb = std::min(lowDb, db);
                highDb = std::max(highDb, db);
            }
    double step = 3;
    // Doubling the step limits the number of grid lines. Data from -50 to 3 dB spans 53 dB, more
    // than 12 steps of 3, so the step becomes 6 and the axis runs from -54 to 6.
    while ((highDb - lowDb) / step > 12)
        step *= 2;
    lowDb = std::floor(lowDb / step) * step;
    highDb = std::ceil(highDb / step) * step;
    if (highDb - lowDb < step) highDb = lowDb + step;

    const double logLow = std::log10(plot.lowHz), logHigh = std::log10(plot.highHz);
    // Equal ratios take equal widths: from 20 Hz to 20 kHz, 200 Hz is a third of the way, at 70 +
    // 800 / 3 = 336.67.
    auto x = [&](double f) { return Left + (std::log10(f) - logLow) / (logHigh - logLow) * (Right - Left); };
    // SVG's y grows downwards, so gain is subtracted from the bottom edge: on an axis of -3 to 3
    // dB, 0 dB lies at 420 - 175 = 245.
    auto y = [&](double db) { return Bottom - (db - lowDb) / (highDb - lowDb) * (Bottom - Top); };

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(Width, 0) + "\" height=\"" + num(Height, 0) +
           "\" viewBox=\"0 0 " + num(Width, 0) + " " + num(Height, 0) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + num(Width / 2, 0) + "\" y=\"30\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\">" +
           escape(plot.title) + "</text>\n";
    if (!plot.subtitle.empty())
        svg += "<text x=\"" + num(Width / 2, 0) + "\" y=\"52\" text-anchor=\"middle\" fill=\"#444\">" +
               escape(plot.subtitle) + "</text>\n";
    svg += "<defs><clipPath id=\"area\"><rect x=\"" + num(Left) + "\" y=\"" + num(Top) + "\" width=\"" +
           num(Right - Left) + "\" height=\"" + num(Bottom - Top) + "\"/></clipPath></defs>\n";

    // Grid: every 1..9 of each decade, labelled at 1, 2 and 5; every step in dB, 0 dB darker.
    svg += "<g stroke-width=\"1\">\n";
    // Whole decades are walked, 10 Hz upwards for a 20 Hz limit, and lines outside the limits are
    // skipped. The 0.1 % tolerance keeps a line that sits on a limit when rounding puts it just
    // outside.
    for (int decade = static_cast<int>(std::floor(logLow)); decade <= static_cast<int>(std::ceil(logHigh)); ++decade)
        for (int m = 1; m <= 9; ++m) {
            const double f = m * std::pow(10.0, decade);
            if (f < plot.lowHz * 0.999 || f > plot.highHz * 1.001) continue;
            const bool major = m == 1 || m == 2 || m == 5;
            svg += "<line x1=\"" + num(x(f)) + "\" y1=\"" + num(Top) + "\" x2=\"" + num(x(f)) + "\" y2=\"" +
                   num(Bottom) + "\" stroke=\"" + (major ? "#c8c8c8" : "#ececec") + "\"/>\n";
            if (major)
                svg += "<text x=\"" + num(x(f)) + "\" y=\"" + num(Bottom + 18) + "\" text-anchor=\"middle\" stroke=\"none\">" +
                       frequencyLabel(f) + "</text>\n";
        }
    for (double db = lowDb; db <= highDb + 1e-9; db += step) {
        svg += "<line x1=\"" + num(Left) + "\" y1=\"" + num(y(db)) + "\" x2=\"" + num(Right) + "\" y2=\"" + num(y(db)) +
               "\" stroke=\"" + (std::fabs(db) < 1e-9 ? "#808080" : "#c8c8c8") + "\"/>\n";
        svg += "<text x=\"" + num(Left - 8) + "\" y=\"" + num(y(db) + 4) + "\" text-anchor=\"end\" stroke=\"none\">" +
               dbLabel(db) + "</text>\n";
    }
    svg += "</g>\n";
    svg += "<rect x=\"" + num(Left) + "\" y=\"" + num(Top) + "\" width=\"" + num(Right - Left) + "\" height=\"" +
           num(Bottom - Top) + "\" fill=\"none\" stroke=\"#404040\"/>\n";
    svg += "<text x=\"" + num((Left + Right) / 2) + "\" y=\"" + num(Bottom + 42) +
           "\" text-anchor=\"middle\">Frequency (Hz)</text>\n";
    svg += "<text transform=\"translate(20 " + num((Top + Bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">Gain (dB)</text>\n";

    // Series in order; lines are clipped to the plot area and break where a value is not finite,
    // points inside the frequency range are drawn whole.
    for (const PlotSeries& s : plot.series) {
        // Markers are drawn without the clip, which would cut those on the edge in half, so the
        // frequency test has to keep out the ones beyond the limits.
        if (s.style == PlotSeries::Points) {
            svg += "<g>\n";
            for (const auto& [f, db] : s.points)
                if (std::isfinite(db) && f >= plot.lowHz * 0.999 && f <= plot.highHz * 1.001)
                    svg += circle(x(f), y(db), s.colour);
            svg += "</g>\n";
            continue;
        }
        svg += "<g clip-path=\"url(#area)\" fill=\"none\">\n";
        std::string points;
        int count = 0;
        // Ends the current run of points and starts an empty one. A run needs two points to make a
        // line, so a lone finite value between two gaps draws nothing.
        auto flush = [&]() {
            if (count > 1) svg += "<polyline " + strokeStyle(s) + " points=\"" + points + "\"/>\n";
            points.clear();
            count = 0;
        };
        // Points beyond the frequency limits stay in the run, so the curve continues to the edge
        // of the plot, where the clip cuts it. Zero or negative frequencies have no logarithm and
        // break the line.
        for (const auto& [f, db] : s.points) {
            if (!std::isfinite(db) || !(f > 0)) {
                flush();
                continue;
            }
            if (count++) points += ' ';
            points += num(x(f)) + "," + num(y(db));
        }
        // The last run has no gap after it to end it, so it is written here.
        flush();
        svg += "</g>\n";
    }

    // Legend below the axis, one entry after the other.
    double lx = Left;
    // The text baseline, at 500 of 530 units; samples sit 4 units higher, level with the middle of
    // the letters.
    const double ly = Bottom + 80;
    for (const PlotSeries& s : plot.series) {
        if (s.style == PlotSeries::Points) {
            svg += circle(lx + 14, ly - 4, s.colour);
        } else {
            svg += "<line x1=\"" + num(lx) + "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(lx + 28) + "\" y2=\"" +
                   num(ly - 4) + "\" " + strokeStyle(s) + "/>\n";
        }
        svg += "<text x=\"" + num(lx + 36) + "\" y=\"" + num(ly) + "\">" + escape(s.label) + "</text>\n";
        // Text width is estimated at 7.5 units per byte, as no font metrics are at hand: a label
        // of 10 bytes moves the next entry on by 36 + 75 + 30 = 141.
        lx += 36 + 7.5 * static_cast<double>(s.label.size()) + 30;
    }
    svg += "</svg>\n";
    return svg;
}

} // namespace zek::vst3host
