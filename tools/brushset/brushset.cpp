// Builds a brush set from its description:
//   zekbrushset <description.txt> <out.bs>
// Each brush's coverage is a disc of half its width, sampled 16 x 16 times per
// pixel, for every sub-pixel offset of its stamp (see CBrush).

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "CBrush.h"
#include "CErrorCode.h"

namespace {

constexpr int SamplesPerPixel = 16;

// Counts the samples whose centre lies in the disc, the boundary included, then scales the count
// to 0 to 255 with rounding. Half covered, 128 of 256 samples, gives (128 * 255 + 128) / 256 =
// 128; fully covered gives 255.
unsigned char coverage(double cx, double cy, double radius, int row, int column) {
    int inside = 0;
    for (int sy = 0; sy < SamplesPerPixel; ++sy) {
        const double dy = row + (sy + 0.5) / SamplesPerPixel - cy;
        for (int sx = 0; sx < SamplesPerPixel; ++sx) {
            const double dx = column + (sx + 0.5) / SamplesPerPixel - cx;
            inside += dx * dx + dy * dy <= radius * radius;
        }
    }
    return (unsigned char)((inside * 255 + SamplesPerPixel * SamplesPerPixel / 2) /
                           (SamplesPerPixel * SamplesPerPixel));
}

void fillBrush(zek::CBrush& brush, double width, unsigned footprint, unsigned subPixelBits) {
    brush.size = width;
    brush.radius = width / 2;
    brush.footprint = footprint;
    brush.subPixelBits = subPixelBits;
    const int offsets = 1 << subPixelBits;
    const int n = (int)footprint;
    // One n x n tile for each pair of offsets: 2 sub-pixel bits and a footprint of 5 need 4 * 4 *
    // 25 = 400 bytes. The loops below write exactly that many through out, so a change to either
    // must be matched in the other. The byte for (py, px, r, c) is at ((py * offsets + px) * n +
    // r) * n + c.
    brush.ownData.allocinit(offsets * offsets * n * n);
    unsigned char* out = brush.ownData.data;
    for (int py = 0; py < offsets; ++py)
        for (int px = 0; px < offsets; ++px)
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    *out++ = coverage(brush.radius + (double)px / offsets,
                                      brush.radius + (double)py / offsets, brush.radius, r, c);
}

bool fail(int line, char const* what) {
    std::fprintf(stderr, "zekbrushset: line %d: %s\n", line, what);
    return false;
}

bool readDescription(char const* path, zek::CBrushSet& set) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "zekbrushset: cannot read %s\n", path);
        return false;
    }
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        double width = 0.0;
        unsigned footprint = 0, subPixelBits = 0;
        if (!(fields >> width >> footprint >> subPixelBits))
            return fail(line, "expected width, footprint, bits");
        // The disc starts at the tile's edge and is shifted by less than a pixel, so width + 1
        // pixels hold it at every offset: width 3 shifted by 0.75 ends at 3.75, inside a footprint
        // of 4. The negated test also turns away a NaN width. These checks must come before
        // fillBrush, which shifts and allocates by the values.
        if (!(width > 0.0) || footprint < width + 1.0 || footprint > zek::CBrush::MaxFootprint ||
            subPixelBits > zek::CBrush::MaxSubPixelBits)
            return fail(line, "brush out of range");
        fillBrush(set.addBrush(), width, footprint, subPixelBits);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zekbrushset <description.txt> <out.bs>\n");
        return 2;
    }
    zek::CBrushSet set;
    // The set is stored only after the whole description has parsed, so a bad line leaves the
    // output untouched.
    if (!readDescription(argv[1], set)) return 1;
    zek::CString text;
    if (zek::isError(set.storeSet(zek::CString(argv[2])), text, true)) {
        std::fprintf(stderr, "zekbrushset: %s", text.convertToASCII().getCStr());
        return 1;
    }
    return 0;
}
