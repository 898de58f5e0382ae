/*
 * Builds, stores and samples a 768-byte colour table laid out as three planes of 256 bytes: red,
 * green, blue. The builders get their block from beginBuild, which counts the change and drops any
 * borrowed table, and then fill all of it. Loading and assignFrom set the two table pointers
 * directly, so they free an own table before a borrowed one can show through getTable. The getRGB
 * overloads all end in the byte version, which holds the range check and the white fallback.
 */
#include "CColor.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CErrorCode.h"

namespace zek {

namespace {

// Channel fraction to byte, rounded half away from zero (fractions are >= 0 here).
unsigned char toByte(double fraction) {
    return (unsigned char)std::round(fraction * 255.0);
}

double srgbToLinear(double c) {
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double linearToSrgb(double c) {
    c = c > 0.0031308 ? 1.055 * std::pow(c, 1.0 / 2.4) - 0.055 : 12.92 * c;
    // Shades outside the sRGB gamut give components below 0 or above 1; the clamp keeps them
    // convertible, since casting an out-of-range double to a byte is undefined.
    return c < 0.0 ? 0.0 : std::min(1.0, c);
}

double labF(double t) {
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

double labFInverse(double t) {
    const double cube = t * t * t;
    // Testing the cube against labF's own threshold picks the matching branch. For black, labF(0)
    // is 16/116, whose cube is about 0.0026, so the linear branch returns exactly 0.
    return cube > 0.008856 ? cube : (t - 16.0 / 116.0) / 7.787;
}

// D65 white of the sRGB matrix scaled by 100.
constexpr double WhiteX = 95.047, WhiteY = 100.0, WhiteZ = 108.883;

} // namespace

CColor::~CColor() {
    freeOwnTable();
}

void CColor::freeOwnTable() {
    CZekMemAllocator::release(ownTable_);
    ownTable_ = nullptr;
}

unsigned char* CColor::beginBuild() {
    ++changeCounter_;
    // An existing block is reused, so its old bytes stay until the caller has overwritten all 768.
    if (!ownTable_) ownTable_ = static_cast<unsigned char*>(CZekMemAllocator::allocate(TableBytes));
    borrowedTable_ = nullptr;
    return ownTable_;
}

void CColor::assign(int red, int green, int blue, double contrast, double opacity, double brightness) {
    unsigned char* table = beginBuild();
    opacity_ = opacity;

    // Contrast 0.5 gives exponent 1, contrast 1 gives 0 and contrast 0 gives 4. At position 128
    // these scale the lightness by about 0.50, 1 and 0.06.
    const double e = (2.0 - 2.0 * contrast) * (2.0 - 2.0 * contrast);
    const double r = srgbToLinear(red / 255.0), g = srgbToLinear(green / 255.0),
                 b = srgbToLinear(blue / 255.0);
    const double x = (41.24 * r + 35.76 * g + 18.05 * b) / WhiteX;
    const double y = (21.26 * r + 71.52 * g + 7.22 * b) / WhiteY;
    const double z = (1.93 * r + 11.92 * g + 95.05 * b) / WhiteZ;
    const double fx = labF(x), fy = labF(y), fz = labF(z);
    // a* is 500 times da and b* is 200 times db, so adding the same two differences back at every
    // position keeps hue and chroma while the lightness moves.
    const double da = fx - fy, db = fy - fz;
    const double lightness = 116.0 * fy - 16.0 + brightness;

    for (int i = 0; i < Positions; ++i) {
        const double li = std::pow(std::max(i, 8) / 255.0, e) * lightness;
        const double fyi = (li + 16.0) / 116.0;
        const double xi = labFInverse(fyi + da) * WhiteX;
        const double yi = labFInverse(fyi) * WhiteY;
        const double zi = labFInverse(fyi - db) * WhiteZ;
        // The inverse matrix is divided by 100 here because xi, yi and zi are on the scale where
        // white has Y = 100. White's red comes to 3.080 - 1.537 - 0.543 = 1.
        table[i] = toByte(linearToSrgb(0.032406 * xi - 0.015372 * yi - 0.004986 * zi));
        table[Positions + i] = toByte(linearToSrgb(-0.009689 * xi + 0.018758 * yi + 0.000415 * zi));
        table[2 * Positions + i] = toByte(linearToSrgb(0.000557 * xi - 0.00204 * yi + 0.01057 * zi));
    }
}

void CColor::assignLinear(int red, int green, int blue) {
    unsigned char* table = beginBuild();
    const int channels[3] = {std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)};
    // Position 255 returns the channel exactly; channel 200 at position 128 gives 25600 / 255 =
    // 100.4, stored as 100.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < Positions; ++i)
            table[c * Positions + i] = (unsigned char)std::round((channels[c] * i) / 255.0);
}

void CColor::assignUniform(unsigned char level) {
    std::memset(beginBuild(), level, TableBytes);
}

int CColor::convertHexToColor(CString const& text) {
    bool ok = false;
    const int value = (CString("$") + text).getInt(-1, &ok);
    return ok ? value : -1;
}

CString CColor::convertColorToHex(int color) {
    // Only -1 itself means no colour. The masks below drop the top byte of anything else, so
    // 0xFF0A80FF and 0x0A80FF both give 0a80ff.
    if (color == -1) return CString();
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", (color >> 16) & 255, (color >> 8) & 255, color & 255);
    return CString(text);
}

void CColor::assignARGBIntLinear(int argb) {
    assignLinear((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

void CColor::getRGB(unsigned char& red, unsigned char& green, unsigned char& blue, int position) const {
    unsigned char const* table = getTable();
    if (!table || position < 0 || position >= Positions) {
        red = green = blue = 255;
        return;
    }
    red = table[position];
    green = table[Positions + position];
    blue = table[2 * Positions + position];
}

void CColor::getRGB(int& red, int& green, int& blue, int position) const {
    unsigned char r, g, b;
    getRGB(r, g, b, position);
    red = r;
    green = g;
    blue = b;
}

void CColor::getRGB(CColorRGB& rgb, int position) const {
    unsigned char r, g, b;
    getRGB(r, g, b, position);
    rgb.red = r / 255.0;
    rgb.green = g / 255.0;
    rgb.blue = b / 255.0;
}

void CColor::getRGB(CColorRGBInt& rgb, int position) const {
    getRGB(rgb.red, rgb.green, rgb.blue, position);
}

void CColor::CColorRGB::convertToHSV(CColorHSV& out) const {
    out.value = std::max({red, green, blue});
    const double delta = out.value - std::min({red, green, blue});
    if (std::fabs(delta) <= DBL_EPSILON) {
        out.hue = 0.0;
        out.saturation = 0.0;
        return;
    }
    out.saturation = delta / out.value;
    // Each d runs from 1/2 for the largest channel to 2/3 for the smallest, so a difference shifts
    // the hue by at most 1/6 from its primary. For (1, 0.5, 0), d(blue) is 0.667 and d(green)
    // 0.583, giving hue 0.083, an orange.
    auto d = [&](double x) { return ((out.value - x) / 6.0 + delta / 2.0) / delta; };
    if (std::fabs(red - out.value) <= DBL_EPSILON)
        out.hue = d(blue) - d(green);
    else if (std::fabs(green - out.value) <= DBL_EPSILON)
        out.hue = 1.0 / 3.0 + d(red) - d(blue);
    else
        out.hue = 2.0 / 3.0 + d(green) - d(red);
    // A red maximum with more blue than green lands below 0: (1, 0, 1) gives -1/6, which wraps to
    // 5/6.
    if (out.hue < 0.0) out.hue += 1.0;
    if (out.hue > 1.0) out.hue -= 1.0;
}

void CColor::getSpectrumColor(double position, CColorRGB& rgb) {
    const double scaled = std::floor(position * 6.0);
    // Not a number, or beyond any segment an int can count: nothing to show.
    if (!(scaled >= INT_MIN && scaled <= INT_MAX)) return;
    // Position 0.25 scales to 1.5, so segment 1 with f = 0.5 gives (0.5, 1, 0). Position 1 is
    // segment 6, which the remainder brings back to pure red.
    const int s = (int)scaled;
    const double f = position * 6.0 - s;
    switch (s % 6) {
    case 0:
        rgb = {1.0, f, 0.0};
        break;
    case 1:
        rgb = {1.0 - f, 1.0, 0.0};
        break;
    case 2:
        rgb = {0.0, 1.0, f};
        break;
    case 3:
        rgb = {0.0, 1.0 - f, 1.0};
        break;
    case 4:
        rgb = {f, 0.0, 1.0};
        break;
    case 5:
        rgb = {1.0, 0.0, 1.0 - f};
        break;
    default:
        break; // a negative segment
    }
}

long CColor::readFromStream(CInputStream& stream) {
    if (long err = stream.readDouble(opacity_)) return ZEK_PASS_ERROR(err, "Other/CColor");
    unsigned char const* lent = nullptr;
    if (long err = stream.borrowData(TableBytes, lent)) return ZEK_PASS_ERROR(err, "Other/CColor");
    if (lent) {
        // getTable prefers the own table, so leaving it would hide the lent one. The lent bytes
        // are not copied and must outlive their use here.
        freeOwnTable();
        borrowedTable_ = lent;
        return 0;
    }
    // Read into a fresh table first, so a short stream leaves the colour's table as it was.
    auto* table = static_cast<unsigned char*>(CZekMemAllocator::allocate(TableBytes));
    if (long err = stream.read(table, TableBytes)) {
        CZekMemAllocator::release(table);
        return ZEK_PASS_ERROR(err, "Other/CColor");
    }
    freeOwnTable();
    ownTable_ = table;
    borrowedTable_ = nullptr;
    return 0;
}

long CColor::writeToStream(COutputStream& stream) const {
    if (long err = stream.write(&opacity_, 8)) return ZEK_PASS_ERROR(err, "Other/CColor");
    unsigned char const* table = getTable();
    if (table) {
        if (long err = stream.write(table, TableBytes)) return ZEK_PASS_ERROR(err, "Other/CColor");
        return 0;
    }
    // A colour never built or read still writes a whole record.
    static const unsigned char NoTable[TableBytes] = {};
    if (long err = stream.write(NoTable, TableBytes)) return ZEK_PASS_ERROR(err, "Other/CColor");
    return 0;
}

void CColor::assignFrom(CColor const& other) {
    ++changeCounter_;
    // Self-assignment still counts as a change, but must not reach the memcpy, which may not
    // overlap.
    if (&other == this) return;
    opacity_ = other.opacity_;
    borrowedTable_ = other.borrowedTable_;
    if (other.ownTable_) {
        if (!ownTable_) ownTable_ = static_cast<unsigned char*>(CZekMemAllocator::allocate(TableBytes));
        std::memcpy(ownTable_, other.ownTable_, TableBytes);
    } else {
        // A leftover own table would hide the borrowed one just taken over.
        freeOwnTable();
    }
}

} // namespace zek
