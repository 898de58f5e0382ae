/*
 * Produces small images in three ways: copying and blending straight-alpha RGBA pixels, drawing
 * vector shapes and SVGs through cairo, and rendering text with FreeType. Cairo holds
 * premultiplied pixels, so colours are converted on the way out of a canvas and again when a
 * picture is written as PNG. Shapes are built in two steps, first a path and then its painting,
 * while text goes directly onto a finished picture. Unrecoverable errors end the process.
 */
#include "GfxPicture.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zek::gfx {

// Does not return, and callers rely on that: svg would otherwise go on with a null handle.
// Destructors of local objects do not run.
void fail(std::string const& message) {
    std::fprintf(stderr, "zekgfx: %s\n", message.c_str());
    std::exit(1);
}

// Copies row by row without clipping, so the rectangle must lie inside this picture.
Picture Picture::crop(int x, int y, int w, int h) const {
    Picture out(w, h);
    for (int row = 0; row < h; ++row)
        std::memcpy(out.at(0, row), at(x, y + row), size_t(w) * 4);
    return out;
}

void Picture::blend(int x, int y, int red, int green, int blue, int alpha) {
    // Besides clipping, rejecting zero alpha keeps out above zero, so mix never divides by zero.
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0) return;
    unsigned char* p = at(x, y);
    const double a = alpha / 255.0, b = p[3] / 255.0;
    const double out = a + b * (1.0 - a);
    // Weights each colour by its share of the resulting coverage. Source 200 at alpha 128 over an
    // opaque 100 gives about 100.4 + 49.8, stored as 150.
    auto mix = [&](int source, int dest) { return (int)std::lround((source * a + dest * b * (1.0 - a)) / out); };
    p[0] = (unsigned char)mix(red, p[0]);
    p[1] = (unsigned char)mix(green, p[1]);
    p[2] = (unsigned char)mix(blue, p[2]);
    p[3] = (unsigned char)std::lround(out * 255.0);
}

void Picture::writePng(std::string const& path) const {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char const* p = at(x, y);
            const unsigned a = p[3];
            // Premultiplies with truncation: 200 at alpha 128 becomes 100. The word is copied in
            // native byte order, as ARGB32 expects.
            const unsigned argb = a << 24 | (p[0] * a / 255) << 16 | (p[1] * a / 255) << 8 | p[2] * a / 255;
            std::memcpy(data + y * stride + x * 4, &argb, 4);
        }
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) fail("cannot write " + path);
}

// Members initialise in declaration order, so surface_ must be declared before cr_.
Canvas::Canvas(int width, int height)
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

Picture Canvas::picture() const {
    // Pending drawing must reach the pixel memory before it is read directly.
    cairo_surface_flush(surface_);
    const int width = cairo_image_surface_get_width(surface_);
    const int height = cairo_image_surface_get_height(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    unsigned char const* data = cairo_image_surface_get_data(surface_);
    Picture out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned argb;
            std::memcpy(&argb, data + y * stride + x * 4, 4);
            const unsigned a = argb >> 24;
            // Undoes premultiplication with rounding, so 100 at alpha 128 becomes 199. Fully
            // transparent pixels turn black instead of dividing by zero.
            auto straight = [a](unsigned c) { return a ? (unsigned char)std::min(255u, (c * 255 + a / 2) / a) : 0; };
            unsigned char* p = out.at(x, y);
            p[0] = straight(argb >> 16 & 255);
            p[1] = straight(argb >> 8 & 255);
            p[2] = straight(argb & 255);
            p[3] = (unsigned char)a;
        }
    return out;
}

void Canvas::roundedRect(double x, double y, double w, double h, double radius) const {
    // Keeps opposite corners from overlapping: a 40 by 20 box with radius 15 gets 10.
    const double r = std::min({radius, w / 2, h / 2});
    // Without a new subpath, cairo would join any earlier current point to the first arc. The
    // straight sides come from the lines cairo adds between arcs.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr_, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void Canvas::grey(int level, double opacity) const {
    cairo_set_source_rgba(cr_, level / 255.0, level / 255.0, level / 255.0, opacity);
}

// Consumes the current path. A negative body skips the fill and a non-positive lineWidth skips the
// outline; the outline goes last so that it lies over the fill.
void Canvas::paintPath(int body, double bodyOpacity, int edge, double lineWidth) const {
    if (body >= 0) {
        grey(body, bodyOpacity);
        cairo_fill_preserve(cr_);
    }
    if (lineWidth > 0) {
        grey(edge);
        cairo_set_line_width(cr_, lineWidth);
        cairo_stroke_preserve(cr_);
    }
    cairo_new_path(cr_);
}

void Canvas::svg(std::string const& path, double x, double y, double size, int quarterTurns) const {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) fail("cannot read " + path + ": " + (error ? error->message : "?"));
    cairo_save(cr_);
    // Moves the origin to the square's centre, turns, then moves back by half the size, so the
    // image rotates in place.
    cairo_translate(cr_, x + size / 2, y + size / 2);
    cairo_rotate(cr_, quarterTurns * M_PI / 2);
    cairo_translate(cr_, -size / 2, -size / 2);
    const RsvgRectangle viewport{0, 0, size, size};
    const bool drawn = rsvg_handle_render_document(handle, cr_, &viewport, &error);
    cairo_restore(cr_);
    g_object_unref(handle);
    if (!drawn) fail("cannot draw " + path + ": " + (error ? error->message : "?"));
}

TextFace::TextFace(std::string const& path, double pixelSize) {
    if (FT_Init_FreeType(&library_) || FT_New_Face(library_, path.c_str(), 0, &face_))
        fail("cannot open the font " + path);
    // At 72 dpi one point equals one pixel, and sizes are in 64ths: 13.5 pixels is passed as 864.
    FT_Set_Char_Size(face_, 0, FT_F26Dot6(std::lround(pixelSize * 64)), 72, 72);
}

// The face belongs to the library, so it is released first.
TextFace::~TextFace() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
}

// Sums advances in 64ths of a pixel and rounds up, so 130 gives 3. Each byte is taken as one
// character code, as in draw.
int TextFace::measure(std::string const& text) const {
    long width = 0;
    for (unsigned char c : text)
        if (!FT_Load_Char(face_, c, FT_LOAD_TARGET_LIGHT)) width += face_->glyph->advance.x;
    return int((width + 63) / 64);
}

// Here y is the baseline, and the return value is the final pen position rounded down to a whole
// pixel. Characters that fail to load are skipped without advancing, which matches measure.
int TextFace::draw(Picture& picture, int x, int y, std::string const& text, int red, int green, int blue) const {
    // The pen keeps fractions of a pixel between glyphs, so rounding errors do not add up along
    // the text.
    long pen = long(x) * 64;
    for (unsigned char c : text) {
        if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
        FT_GlyphSlot g = face_->glyph;
        const int left = int(pen / 64) + g->bitmap_left, top = y - g->bitmap_top;
        // Glyph coverage serves as alpha, and blend drops pixels outside the picture, so text may
        // overhang the edges.
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col)
                picture.blend(left + int(col), top + int(row), red, green, blue,
                              g->bitmap.buffer[row * g->bitmap.pitch + col]);
        pen += g->advance.x;
    }
    return int(pen / 64);
}

} // namespace zek::gfx
