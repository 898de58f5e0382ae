#pragma once
// Test helpers of the software rasteriser: colours with chosen tables, bitmaps
// filled with a known background, pixel reads and pictures of failing cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "CBrush.h"
#include "CColor.h"
#include "CLinearBitmap.h"
#include "CMemoryReader.h"
#include "ZekTestPng.h"

namespace zek::test {

using Rgb = std::array<int, 3>;
using Rgbx = std::array<int, 4>;

// Gives the colour the table of fn at every position, and the opacity.
inline void setColorTable(CColor& color, double opacity, std::function<Rgb(int)> const& fn) {
    std::vector<unsigned char> record(CColor::RecordBytes);
    std::memcpy(record.data(), &opacity, 8);
    for (int p = 0; p < CColor::Positions; ++p) {
        const Rgb rgb = fn(p);
        for (int c = 0; c < 3; ++c)
            record[8 + c * CColor::Positions + p] = (unsigned char)rgb[c];
    }
    CMemoryReader reader(record.data(), (int)record.size());
    ASSERT_EQ(0, color.readFromStream(reader));
}

// The same colour at every position.
inline void setSolidColor(CColor& color, Rgb rgb, double opacity = 1.0) {
    setColorTable(color, opacity, [rgb](int) { return rgb; });
}

// Red p, green p / 2, blue 255 - p at position p: every position tells itself apart.
inline Rgb rampAt(int p) {
    return {p, p / 2, 255 - p};
}
inline void setRampColor(CColor& color, double opacity = 1.0) {
    setColorTable(color, opacity, rampAt);
}

// A 2 x 2 brush without sub-pixel phases: coverage 255, 128 over 64, 32, the line
// centre at its top-left corner, stamps every quarter of size.
inline void makeTestBrush(CBrush& brush, double size) {
    brush.reset();
    brush.radius = 0.0;
    brush.size = size;
    brush.footprint = 2;
    brush.subPixelBits = 0;
    brush.ownData.allocinit(4);
    const unsigned char coverage[] = {255, 128, 64, 32};
    std::copy(coverage, coverage + 4, brush.ownData.data);
}

inline void fillBitmap(CLinearBitmap& bitmap, Rgbx value) {
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                bitmap.getPixel(x, y)[c] = (unsigned char)value[c];
}

// A bitmap of the size filled with the background.
inline void makeBitmap(CLinearBitmap& bitmap, int width, int height, Rgbx background) {
    ASSERT_EQ(0, bitmap.resize(width, height));
    fillBitmap(bitmap, background);
}

inline Rgbx pixelAt(CLinearBitmap const& bitmap, int x, int y) {
    unsigned char const* p = bitmap.getPixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

inline Rgb colorAt(CLinearBitmap const& bitmap, int x, int y) {
    unsigned char const* p = bitmap.getPixel(x, y);
    return {p[0], p[1], p[2]};
}

// "(x, y)"; formatted rather than concatenated, which GCC 12 at -O3 warns about.
inline std::string pixelName(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d)", x, y);
    return text;
}

// Pixels that differ from the background, as "(x, y)" texts in row order.
inline std::vector<std::string> changedPixels(CLinearBitmap const& bitmap, Rgbx background) {
    std::vector<std::string> out;
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < bitmap.getWidth(); ++x)
            if (pixelAt(bitmap, x, y) != background) out.push_back(pixelName(x, y));
    return out;
}

// A fixture whose bitmap is left as a picture in the build folder when the test
// fails, named after the test.
class BitmapTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!HasFailure() || bitmap.getWidth() < 1) return;
        auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        const std::string path = writeTestPicture(bitmap, name);
        if (!path.empty()) std::cerr << "Picture of the failing case: " << path << "\n";
    }

    CLinearBitmap bitmap;
};

} // namespace zek::test
