#pragma once
// Pictures of the graphic-asset compiler: straight-alpha RGBA pixels, drawn with
// cairo, librsvg (SVG sources) and FreeType (text), and turned into image layers.
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace zek::gfx {

// Every layer the compiler writes is drawn at the largest interface scale.
inline constexpr double SourceScale = 1.5;

// Prints the message and ends the tool with status 1.
[[noreturn]] void fail(std::string const& message);

// width x height pixels of 4 bytes: red (or grey level), green, blue, coverage;
// not premultiplied, rows back to back (the source form of CImageLayer::compile).
struct Picture {
    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    unsigned char* at(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
    unsigned char const* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    // The rectangle x, y, w, h of this picture.
    Picture crop(int x, int y, int w, int h) const;
    // Source-over blend of one straight-alpha colour of coverage alpha (0 to 255).
    void blend(int x, int y, int red, int green, int blue, int alpha);
    // Writes the picture as a PNG file.
    void writePng(std::string const& path) const;

    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// A cairo drawing surface whose result is taken as a Picture.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(Canvas const&) = delete;
    Canvas& operator=(Canvas const&) = delete;

    cairo_t* cr() const { return cr_; }
    Picture picture() const;

    // Path of a rounded rectangle.
    void roundedRect(double x, double y, double w, double h, double radius) const;
    // Sets a grey source (0 to 255) of an opacity (0 to 1).
    void grey(int level, double opacity = 1.0) const;
    // Fills the current path in grey body (none when negative) of an opacity, strokes
    // it in grey edge of a line width (none when 0), and clears it.
    void paintPath(int body, double bodyOpacity, int edge, double lineWidth) const;
    // Draws an SVG file into the square x, y, size (pixels), turned by quarter turns
    // clockwise about its centre.
    void svg(std::string const& path, double x, double y, double size, int quarterTurns = 0) const;

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// One face of a TrueType file at a pixel size, for text drawn into pictures.
class TextFace {
public:
    TextFace(std::string const& path, double pixelSize);
    ~TextFace();
    TextFace(TextFace const&) = delete;
    TextFace& operator=(TextFace const&) = delete;

    FT_Face face() const { return face_; }
    // Width of an ASCII text in pixels.
    int measure(std::string const& text) const;
    // Draws an ASCII text with its baseline at y; returns the pen's end x.
    int draw(Picture& picture, int x, int y, std::string const& text, int red, int green, int blue) const;

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

} // namespace zek::gfx
