#pragma once
#include "CColor.h"

namespace zek {

// A band's own colour: a hue picked from the spectrum by the band's position,
// turned by a theme colour's hue and given that colour's saturation, value and
// opacity. Keeps the inputs it was made from, so that an unchanged band and
// theme cost nothing on the next frame (a theme change shows in the base
// colour's change counter). Held per draw-list entry by the control surface.
// UI thread.
class CColorizedBandColor {
public:
    using CColorRGB = CColor::CColorRGB;

    CColorizedBandColor() = default;
    CColorizedBandColor(CColorizedBandColor const&) = delete;
    CColorizedBandColor& operator=(CColorizedBandColor const&) = delete;

    // base may be null: the (optionally normalised) input at full opacity.
    void assign(CColorRGB const& input, CColor const* base, bool optimise);
    // Scales the colour so that its perceived luminance becomes 1, channels
    // clamped to 0..1.
    static void optimizeColor(CColorRGB& color);

    CColor const& getColor() const { return color; }

private:
    CColor color;
    CColor const* baseColor = nullptr;
    int baseChangeCount = -1;
    bool isOptimized = false;
    CColorRGB rgb{-1.0, -1.0, -1.0};
};

} // namespace zek
