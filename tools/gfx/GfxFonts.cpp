// Fonts: glyph coverage from FreeType, one 1-channel page a font.
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "CErrorCode.h"
#include "CFont.h"
#include "GfxAssets.h"

namespace zek::gfx {

std::vector<int> fontCodePoints() {
    std::vector<int> codes;
    auto span = [&](int first, int last) {
        for (int c = first; c <= last; ++c)
            codes.push_back(c);
    };
    span(32, 126);
    for (int c : {161, 170, 181, 183, 186})
        codes.push_back(c);
    span(191, 214);
    span(216, 246);
    span(248, 255);
    for (int c : {305, 321, 322, 338, 339, 352, 353, 376, 381, 382, 402, 731, 915, 920, 931, 934, 937, 945, 948,
                  949, 956, 960, 963, 964, 966, 8230, 8710})
        codes.push_back(c);
    return codes;
}

namespace {

void compileLayer(CImageLayer& layer, int slot, Picture const& picture, int channels, int offsetX,
                  int offsetY, double advance, int edgeFlags = 0) {
    // Layers keep their own colours blue first.
    std::vector<unsigned char> bgra(picture.rgba);
    if (channels == 4)
        for (std::size_t i = 0; i + 3 < bgra.size(); i += 4)
            std::swap(bgra[i], bgra[i + 2]);
    layer.compile(slot, bgra.data(), picture.width, picture.height, 32, offsetX, offsetY, 0, 0, advance,
                  channels, SourceScale, true, edgeFlags);
}

} // namespace

void addPicture(CImageSet& set, int index, Picture const& picture, int channels, int offsetX, int offsetY,
                double advance) {
    compileLayer(*set.createImage(index)->addLayer(), 0, picture, channels, offsetX, offsetY, advance);
}

void addLayer(CImage& image, Picture const& picture, int channels, int slot) {
    compileLayer(*image.addLayer(), slot, picture, channels, 0, 0, 0.0);
}

void storeSet(CImageSet& set, std::string const& path) {
    CString text;
    if (isError(set.storeSet(CString(path.c_str())), text, true))
        fail("cannot write " + path + ": " + text.convertToASCII().getCStr());
}

namespace {

// The glyph of a code as white pixels of the glyph's coverage, the face's outlines drawn at
// that share of their width. FreeType crops the bitmap to the ink, and a texture page pads each
// layer with copies of its edge pixels; a glyph drawn below the source scale samples up to a
// pixel beyond its ink, where those copies would draw ink again (a colon's dot grown into a
// semicolon's tail). So the bitmap goes in with a transparent rim as its edge pixels: the page
// pads with nothing, and the glyph keeps its own box.
void addGlyph(CFont& font, TextFace const& face, int code, double width) {
    FT_Face f = face.face();
    if (FT_Load_Char(f, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT))
        fail("the font has no glyph " + std::to_string(code));
    FT_GlyphSlot g = f->glyph;
    // Unhinted advance: light hinting moves outlines vertically only. The outline transform
    // leaves the linear advance as the face has it.
    const double advance = std::round(g->linearHoriAdvance / 65536.0 * width * 64.0) / 64.0;
    if (g->bitmap.width == 0 || g->bitmap.rows == 0) {
        addPicture(font, code, Picture(1, 1), 1, 0, 0, advance); // the space: 1 x 1 transparent
        return;
    }
    Picture picture(int(g->bitmap.width) + 2, int(g->bitmap.rows) + 2);
    // White throughout, rim included: the layer's tint is read from its pixels' grey.
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        picture.rgba[i] = picture.rgba[i + 1] = picture.rgba[i + 2] = 255;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
        for (unsigned col = 0; col < g->bitmap.width; ++col)
            picture.at(int(col) + 1, int(row) + 1)[3] = g->bitmap.buffer[row * g->bitmap.pitch + col];
    compileLayer(*font.createImage(code)->addLayer(), 0, picture, 1, g->bitmap_left - 1, -g->bitmap_top - 1,
                 advance,
                 CImageLayerData::EdgeLeft | CImageLayerData::EdgeRight | CImageLayerData::EdgeTop |
                     CImageLayerData::EdgeBottom);
}

} // namespace

void buildFonts(std::string const& description, std::string const& fontFolder, std::string const& outFolder) {
    std::ifstream in(description);
    if (!in) fail("cannot read " + description);
    std::string line;
    const std::vector<int> codes = fontCodePoints();
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, file;
        double pixelSize = 0, width = 1.0;
        int ascent = 0, descent = 0, capInset = 0;
        if (!(fields >> name >> file >> pixelSize >> ascent >> descent >> capInset) || !(pixelSize > 0))
            fail(description + ": bad line: " + line);
        if (!(fields >> width)) width = 1.0;
        if (!(width > 0.5 && width <= 1.0)) fail(description + ": bad width: " + line);
        TextFace face(fontFolder + "/" + file, pixelSize);
        if (width < 1.0) {
            FT_Matrix narrow = {FT_Fixed(std::lround(width * 65536.0)), 0, 0, 0x10000};
            FT_Set_Transform(face.face(), &narrow, nullptr);
        }
        CFont font;
        for (int code : codes)
            addGlyph(font, face, code, width);
        font.ascent = ascent;
        font.descent = descent;
        font.capInset = capInset;
        storeSet(font, outFolder + "/" + name + ".fnt");
    }
}

} // namespace zek::gfx
