/*
 * Turns a spectrum colour and an optional theme colour into a band's stored colour. The input is
 * normalised if asked; with a base, its hue is added to the base's and RGB is rebuilt from the
 * base's saturation and value. The channels are then rounded to 0..255. The inputs are stored
 * last, so a call that repeats them returns early.
 */
#include "CColorizedBandColor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zek {
namespace {

constexpr double Gamma = 2.2;
constexpr double InverseGamma = 1.0 / 2.2;

bool sameChannel(double a, double b) { return std::fabs(a - b) <= DBL_EPSILON; }

// RGB of a hue at the given saturation and value.
CColor::CColorRGB fromHSV(double h, double s, double v) {
    const double scaled = std::floor(6.0 * h);
    const double f = 6.0 * h - scaled;
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    // The second modulo brings a negative sector into 0..5. Hue 1.0 gives sector 6, which wraps to
    // 0 and yields the same red as hue 0.
    switch (((int)scaled % 6 + 6) % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

} // namespace

void CColorizedBandColor::optimizeColor(CColorRGB& c) {
    const double l = std::pow(0.299 * std::pow(c.red, Gamma) + 0.587 * std::pow(c.green, Gamma) +
                                  0.114 * std::pow(c.blue, Gamma),
                              InverseGamma);
    // Callers pass saturated spectrum colours; black has nothing to scale.
    if (l <= 0.0) return;
    // The division can push a channel past 1: pure blue has l of about 0.37, so its 1 becomes
    // about 2.7 and is cut back to 1.
    for (double* ch : {&c.red, &c.green, &c.blue})
        *ch = std::clamp(*ch / l, 0.0, 1.0);
}

void CColorizedBandColor::assign(CColorRGB const& input, CColor const* base, bool optimise) {
    const int n = base ? base->getChangeCounter() : 0;
    if (base == baseColor && n == baseChangeCount && optimise == isOptimized && sameChannel(input.red, rgb.red) &&
        sameChannel(input.green, rgb.green) && sameChannel(input.blue, rgb.blue))
        return;
    CColorRGB c = input;
    double opacity = 1.0;
    if (optimise) optimizeColor(c);
    if (base) {
        CColorRGB b;
        base->getRGB(b, 255);
        CColor::CColorHSV hb, hc;
        b.convertToHSV(hb);
        c.convertToHSV(hc);
        double h = hb.hue + hc.hue;
        // Hues are fractions of a turn: 0.7 plus 0.6 gives 1.3, which wraps to 0.3.
        if (h > 1.0) h -= 1.0;
        c = fromHSV(h, hb.saturation, hb.value);
        opacity = base->getOpacity();
    }
    color.assignLinear((int)std::lround(c.red * 255.0), (int)std::lround(c.green * 255.0),
                       (int)std::lround(c.blue * 255.0));
    color.setOpacity(opacity);
    baseColor = base;
    baseChangeCount = n;
    isOptimized = optimise;
    // Stores the input, not the normalised c, because the next call compares its own raw input
    // with this.
    rgb = input;
}

} // namespace zek
