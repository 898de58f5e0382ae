// The set of product screenshots from pictures of the editor's windows: each fitted into the
// thumbnail box, keeping its proportions, as a one-image range of its own.
#include <cairo.h>

#include <algorithm>

#include "GfxAssets.h"

namespace zek::gfx {

namespace {

// The thumbnail box in layout units.
constexpr double BoxWidth = 160.0, BoxHeight = 100.0;

Picture thumbnail(std::string const& pngPath) {
    cairo_surface_t* source = cairo_image_surface_create_from_png(pngPath.c_str());
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        fail("cannot read the picture " + pngPath);
    }
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    const double fit = std::min(BoxWidth * SourceScale / w, BoxHeight * SourceScale / h);
    Canvas canvas(std::max(1, int(w * fit + 0.5)), std::max(1, int(h * fit + 0.5)));
    cairo_scale(canvas.cr(), fit, fit);
    cairo_set_source_surface(canvas.cr(), source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(canvas.cr()), CAIRO_FILTER_BEST);
    cairo_paint(canvas.cr());
    cairo_surface_destroy(source);
    return canvas.picture();
}

} // namespace

void buildScreenshots(std::string const& outPath, std::vector<std::pair<std::string, std::string>> const& shots) {
    CImageSet set;
    int index = 0;
    for (auto const& [range, pngPath] : shots) {
        addPicture(set, index, thumbnail(pngPath), 4);
        set.setRange(CString(range.c_str()), index, index);
        ++index;
    }
    storeSet(set, outPath);
}

} // namespace zek::gfx
