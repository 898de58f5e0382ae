/*
 * Holds a block of pixels and draws rectangles, lines, image layers and other bitmaps into it. The
 * drawing methods mostly cut their area to the bitmap, turn floating-point opacity into the
 * fixed-point scale of a PIX_ kernel and call that per row or pixel. drawLayer works out the
 * placement and scaling of a layer, then picks one of three paths: a cached resampled copy, direct
 * resampling from a texture page, or run-length rows. CLinearBitmapDC differs in that a change of
 * size leaves it zeroed.
 */
#include "CLinearBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CColor.h"
#include "CErrorCode.h"
#include "CImage.h"
#include "CImageTexture.h"
#include "CLineDrawer.h"
#include "PixelMath.h"
#include "PixelVectorOps.h"

namespace zek {

namespace {

// The table drawing reads: a colour without one draws white, as CColor reads.
unsigned char const* drawTable(CColor const& color) {
    // Built once on first use and kept for the life of the program, so the returned pointer stays
    // valid.
    static unsigned char const* const White = [] {
        static unsigned char table[CColor::TableBytes];
        std::memset(table, 255, sizeof table);
        return table;
    }();
    unsigned char const* table = color.getTable();
    return table ? table : White;
}

// Rows from the stack up to a sector's width, from the pool beyond.
constexpr int StackColumns = 128;

// Where destination column j of a layer reads the page (shifted by fx and half a
// destination pixel, inverse texels a pixel), at the opacity p in 64ths. Texels
// outside the page are read from its edge.
PIX_Column textureColumn(CLinearBitmap::CLayerSource const& layer, double fx, double half, int j,
                         double inverse, int p) {
    // At inverse 2 the half shift is 0.5, so column 0 reads at 0.5, midway between texels 0 and 1,
    // and column 1 at 2.5. At inverse 1 it is 0 and texels are read one to one.
    const double sx = layer.textureX + fx + half + j * inverse;
    const double x0 = std::floor(sx), u = sx - x0;
    const int t0 = std::clamp(floorToInt(x0), 0, layer.pageWidth - 1);
    const int t1 = std::min(t0 + 1, layer.pageWidth - 1);
    // Two pairs of weights for the two texels: cu and its rest sum to 256, au and its rest to 514
    // * p. With u 0.5 and p 64 that is 128 and 128, then 16448 and 16448.
    const int cu = (int)(u * 256.0), au = (int)(u * 514.0) * p;
    return {t0 * layer.channels, t1 * layer.channels, cu, 256 - cu, au, p * 514 - au};
}

// v is the fraction between the two rows in 256ths: 0 lies on row0, 128 midway to row1.
struct TextureRow {
    unsigned char const* row0;
    unsigned char const* row1;
    int v;
};

// The two page rows destination row r of a layer blends.
TextureRow textureRow(CLinearBitmap::CLayerSource const& layer, double half, double fy, int r,
                      double inverse) {
    const double sy = layer.textureY + half + fy + r * inverse;
    const double y0 = std::floor(sy);
    // Above the page this gives row 0. On the last row t1 equals t0, so the row blends with itself
    // and nothing past the page is read.
    const int t0 = std::clamp(floorToInt(y0), 0, layer.pageHeight - 1);
    const int t1 = std::min(t0 + 1, layer.pageHeight - 1);
    const long rowBytes = (long)layer.pageWidth * layer.channels;
    return {layer.page + t0 * rowBytes, layer.page + t1 * rowBytes, (int)((sy - y0) * 256.0)};
}

// The whole layer resampled at opacity 1.
std::shared_ptr<CResampledLayer const> resampleLayer(CLinearBitmap::CLayerSource const& layer, int width,
                                                     int height, double fx, double fy, double inverse,
                                                     double scale) {
    auto r = std::make_shared<CResampledLayer>();
    // These copies are the key that drawResampledLayer compares before it reuses the result. An
    // input added to the resampling must be stored here and compared there, or a stale copy would
    // be drawn.
    r->page = layer.page;
    r->textureX = layer.textureX;
    r->textureY = layer.textureY;
    r->layerWidth = layer.width;
    r->layerHeight = layer.height;
    r->offsetX = layer.offsetX;
    r->offsetY = layer.offsetY;
    r->channels = layer.channels;
    r->layerScale = layer.scale;
    r->scale = scale;
    r->width = width;
    r->height = height;
    const double half = (inverse >= 1.0 ? inverse - 1.0 : inverse) * 0.5;
    // The column positions don't depend on the row, so they are computed once. They are made with
    // p 1 because the opacity is applied at drawing time, which lets one copy serve every opacity.
    std::vector<PIX_Column> columns((std::size_t)width);
    for (int j = 0; j < width; ++j)
        columns[j] = textureColumn(layer, fx, half, j, inverse, 1);
    r->alphas.resize((std::size_t)width * height);
    // The first channel goes to alphas and the others to tones, so a layer with one channel has no
    // tones.
    r->tones.resize((std::size_t)width * height * (layer.channels - 1));
    for (int y = 0; y < height; ++y) {
        const TextureRow t = textureRow(layer, half, fy, y, inverse);
        PIX_resampleRowApart(r->alphas.data() + (std::size_t)y * width,
                             r->tones.data() + (std::size_t)y * width * (layer.channels - 1), width,
                             columns.data(), t.row0, t.row1, t.v, layer.channels);
    }
    return r;
}

} // namespace

CLinearBitmap::~CLinearBitmap() {
    delete lineDrawer;
    freePixels();
}

// The size is cleared along with the pointer, so that a later resize to any non-zero size
// allocates again instead of returning early.
void CLinearBitmap::freePixels() {
    freemem(pixels);
    pixels = nullptr;
    width = height = bytesPerRow = 0;
}

// Doesn't release a block already held, so freePixels must run first. The size changes only on
// success, which after freePixels leaves a failed bitmap at 0 x 0.
bool CLinearBitmap::allocatePixels(int newWidth, int newHeight) {
    pixels = static_cast<unsigned char*>(CMemoryBlockPoolAllocator::allocmem(
        (unsigned long)newWidth * BytesPerPixel * (unsigned long)newHeight));
    if (!pixels) return false;
    width = newWidth;
    height = newHeight;
    bytesPerRow = BytesPerPixel * newWidth;
    return true;
}

long CLinearBitmap::resize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height) return 0;
    // Released before the new block is requested, so the old picture is gone even when the
    // allocation fails, and it isn't carried over when it succeeds.
    freePixels();
    // A zero or negative size is no error: it leaves an empty bitmap without pixels.
    if (newWidth <= 0 || newHeight <= 0) return 0;
    if (!allocatePixels(newWidth, newHeight))
        return ZEK_ERROR(
            0, "UI/CLinearBitmap", CString::EmptyString,
            "@zekstr_CLinearBitmap_resize_NoMemory Not enough memory for a bitmap of %1 x %2 pixels.",
            CString::itos(newWidth), CString::itos(newHeight));
    return 0;
}

void CLinearBitmap::drawFilledRect(CRectangleInt const& rect, CColor const* color, int position,
                                   double opacity) const {
    if (!color) return;
    // The product of the opacities may lie a little outside 0..1; clamped rather
    // than wrapped, 1.002 stays opaque.
    const int alpha = roundToInt(255.0 * color->getOpacity() * opacity, 0, 255);
    const CRectangleInt r = rect.intersect(getBounds());
    if (alpha == 0 || r.isEmpty()) return;
    unsigned char red, green, blue;
    color->getRGB(red, green, blue, position);
    for (int y = r.y; y < r.bottom(); ++y)
        PIX_fillRow(getPixel(r.x, y), r.width, red, green, blue, alpha);
}

void CLinearBitmap::drawInvertedRect(CRectangleInt const& rect, unsigned char x3, unsigned char x0,
                                     unsigned char x1, unsigned char x2, double) const {
    const CRectangleInt r = rect.intersect(getBounds());
    // x0 fills the lowest byte and x3 the highest, although x3 comes first among the arguments.
    const std::uint32_t mask =
        x0 | (std::uint32_t)x1 << 8 | (std::uint32_t)x2 << 16 | (std::uint32_t)x3 << 24;
    for (int y = r.y; y < r.bottom(); ++y)
        PIX_xorRow(getPixel(r.x, y), r.width, mask);
}

// Both ends are included, so 2 to 5 draws four pixels. Ends in the wrong order draw nothing, as
// they aren't swapped.
void CLinearBitmap::drawLineH(int x1, int x2, int y, int red, int green, int blue, int alpha) {
    if (y < 0 || y >= height) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    for (int x = x1; x <= x2; ++x)
        PIX_blendPixel16(getPixel(x, y), red, green, blue, alpha);
}

void CLinearBitmap::drawLineV(int x, int y1, int y2, int red, int green, int blue, int alpha) {
    if (x < 0 || x >= width) return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, height - 1);
    for (int y = y1; y <= y2; ++y)
        PIX_blendPixel16(getPixel(x, y), red, green, blue, alpha);
}

void CLinearBitmap::drawLayer(CLayerSource const& layer, int x, int y, CRectangleInt const& clipArea,
                              CColor const* color, double opacity, bool isFullOpacity, double scale) const {
    const CRectangleInt clip = clipArea.intersect(getBounds());
    // Written as negated comparisons so that a NaN scale is refused as well as zero and negative
    // ones.
    if (!color || clip.isEmpty() || !(scale > 0.0) || !(layer.scale > 0.0)) return;
    if (layer.page ? layer.pageWidth < 1 || layer.pageHeight < 1 : !layer.runs) return;

    const double ratio = scale / layer.scale, inverse = layer.scale / scale;
    // The corner is rounded down to a whole pixel, and fx and fy keep the difference in layer
    // pixels. With offset 3 and ratio 0.5, ix is 1 and fx is 1 / 0.5 - 3 = -1, so reading starts
    // one layer pixel before the layer's edge; a width of 10 then needs ceil(11 * 0.5) = 6
    // columns.
    const int ix = floorToInt(layer.offsetX * ratio), iy = floorToInt(layer.offsetY * ratio);
    const double fx = ix / ratio - layer.offsetX, fy = iy / ratio - layer.offsetY;
    const int fullWidth = ceilToInt((layer.width - fx) * ratio),
              fullHeight = ceilToInt((layer.height - fy) * ratio);
    int w = fullWidth, h = fullHeight;
    if (w <= 0 || h <= 0) return;

    // w and h count from the destination's corner, skipped pixels included.
    const int left = x + ix, top = y + iy;
    // Pixels hidden before the clip are skipped instead of moving the corner, so column numbers
    // still match the layer. With left -3 and clip.x 0, drawing starts at column 3.
    const int leftSkip = left < clip.x ? clip.x - left : 0;
    const int topSkip = top < clip.y ? clip.y - top : 0;
    if (w <= leftSkip || h <= topSkip) return;
    // Cuts the end at the clip's far edge, counted from left: for left -3 and a right edge of 10
    // it is at most 13. The result is below 1 when the layer starts beyond the clip.
    w = std::min(w, clip.right() - left);
    h = std::min(h, clip.bottom() - top);
    if (w < 1 || h < 1) return;

    unsigned char const* table = drawTable(*color);
    const double strength = color->getOpacity() * opacity;
    // A page with an owner uses the owner's cached copy, a page without one is resampled on each
    // call. Run-length data is drawn one to one whatever the scale, so its extent is capped at the
    // layer's own size, beyond which there are no rows.
    if (layer.page && layer.resampledOwner)
        drawResampledLayer(layer, table, strength, isFullOpacity, left, top, leftSkip, topSkip, w, h,
                           fullWidth, fullHeight, fx, fy, inverse, scale);
    else if (layer.page)
        drawTextureLayer(layer, table, strength, isFullOpacity, left, top, leftSkip, topSkip, w, h, fx, fy,
                         inverse);
    else
        drawRunLengthLayer(layer, table, strength, isFullOpacity, left, top, leftSkip, topSkip,
                           std::min(w, layer.width), std::min(h, layer.height));
}

void CLinearBitmap::drawImageLayer(CImageLayer const* layer, int x, int y, CRectangleInt const& clip,
                                   CColor const* color, double opacity, bool isFullOpacity,
                                   double scale) const {
    if (!layer) return;
    CImageLayerData const& data = layer->data;
    CLayerSource source;
    source.scale = data.scale;
    source.width = data.width;
    source.height = data.height;
    source.offsetX = data.offsetX;
    source.offsetY = data.offsetY;
    source.channels = data.channels;
    source.runs = data.getRunLengthData();
    // The page decides the path: drawLayer looks at it before the runs, so a layer with both is
    // drawn from its texture.
    if (CImageTexture const* page = layer->getTexture()) {
        source.page = page->getPixels().getPtr();
        source.pageWidth = page->width;
        source.pageHeight = page->height;
        source.textureX = data.textureX;
        source.textureY = data.textureY;
        // Naming the layer as owner is what selects the cached path in drawLayer.
        source.resampledOwner = layer;
    }
    drawLayer(source, x, y, clip, color, opacity, isFullOpacity, scale);
}

void CLinearBitmap::drawRunLengthLayer(CLayerSource const& layer, unsigned char const* table, double strength,
                                       bool isFullOpacity, int left, int top, int leftSkip, int topSkip,
                                       int w, int h) const {
    // 2^15 opacity; from 32640 on it draws as full, and -1 tells the kernel so.
    int opacity = roundToInt(strength * 32768.0, -1, 32769);
    // Full opacity is tested first because -1 has two meanings here: from the rounding it is a
    // negative strength and returns below, but assigned here it means full.
    if (isFullOpacity || opacity >= 32640)
        opacity = -1;
    else if (opacity <= 0)
        return;
    for (int r = topSkip; r < h; ++r) {
        std::int32_t offset;
        // A table of 4-byte offsets, counted from the start of the runs, begins at byte 2: row 3
        // has its entry at byte 14. It is copied bytewise as the entry may be unaligned. A row
        // whose offset is zero or less draws nothing.
        std::memcpy(&offset, layer.runs + 2 + 4 * r, 4);
        if (offset <= 0) continue;
        PIX_drawRunRow(getPixel(left + leftSkip, top + r), layer.runs + offset, leftSkip, w - leftSkip,
                       layer.channels, table, opacity);
    }
}

void CLinearBitmap::drawTextureLayer(CLayerSource const& layer, unsigned char const* table, double strength,
                                     bool isFullOpacity, int left, int top, int leftSkip, int topSkip, int w,
                                     int h, double fx, double fy, double inverse) const {
    // Opacity in 64ths: the alpha weights of a column sum to 514 times it.
    const int p = isFullOpacity ? 64 : roundToInt(strength * 64.0, 0, 64);
    if (p <= 0) return;
    const double half = (inverse >= 1.0 ? inverse - 1.0 : inverse) * 0.5;
    const int channels = layer.channels;

    // Only visible columns are prepared, so a wide layer with a narrow clip still fits the stack
    // array.
    const int count = w - leftSkip;
    PIX_Column stackColumns[StackColumns];
    PIX_Column* columns = stackColumns;
    if (count > StackColumns) {
        columns = static_cast<PIX_Column*>(CMemoryBlockPoolAllocator::allocmem(sizeof(PIX_Column) * count));
        // Without memory for the columns the layer is left out; the caller gets no error.
        if (!columns) return;
    }
    // The opacity goes into the weights here, once for all rows, and the visible columns keep
    // their numbers within the whole layer.
    for (int j = 0; j < count; ++j)
        columns[j] = textureColumn(layer, fx, half, leftSkip + j, inverse, p);
    for (int r = topSkip; r < h; ++r) {
        const TextureRow t = textureRow(layer, half, fy, r, inverse);
        PIX_resampleRow(getPixel(left + leftSkip, top + r), count, columns, t.row0, t.row1, t.v, channels,
                        table);
    }
    if (columns != stackColumns) freemem(columns);
}

void CLinearBitmap::drawResampledLayer(CLayerSource const& layer, unsigned char const* table, double strength,
                                       bool isFullOpacity, int left, int top, int leftSkip, int topSkip,
                                       int w, int h, int fullWidth, int fullHeight, double fx, double fy,
                                       double inverse, double scale) const {
    const int p = isFullOpacity ? 64 : roundToInt(strength * 64.0, 0, 64);
    if (p <= 0) return;
    CImageLayer const& owner = *layer.resampledOwner;
    std::shared_ptr<CResampledLayer const> resampled;
    {
        // Held over both the comparison and the rebuild, so threads drawing the same layer don't
        // replace the copy while another checks it.
        std::lock_guard lock(owner.resampledMutex);
        CResampledLayer const* r = owner.resampled.get();
        // The layer holds one copy, so drawing it by turns at two scales rebuilds it each time.
        // Clip, colour and opacity aren't compared: the copy covers the whole layer, and the
        // others are applied below.
        if (!r || r->page != layer.page || r->textureX != layer.textureX || r->textureY != layer.textureY ||
            r->layerWidth != layer.width || r->layerHeight != layer.height || r->offsetX != layer.offsetX ||
            r->offsetY != layer.offsetY || r->channels != layer.channels || r->layerScale != layer.scale ||
            r->scale != scale || r->width != fullWidth || r->height != fullHeight)
            owner.resampled = resampleLayer(layer, fullWidth, fullHeight, fx, fy, inverse, scale);
        // This shared reference keeps the copy alive after the lock is released, even if another
        // thread puts a new one in its place.
        resampled = owner.resampled;
    }
    const int tones = layer.channels - 1;
    for (int r = topSkip; r < h; ++r) {
        // Rows in the copy are fullWidth long, not w. With fullWidth 100, row 2 and leftSkip 5 the
        // start is 205; with 4 channels the tones start at 615.
        const std::size_t first = (std::size_t)r * fullWidth + leftSkip;
        PIX_drawResampledRow(getPixel(left + leftSkip, top + r), w - leftSkip,
                             resampled->alphas.data() + first, resampled->tones.data() + first * tones,
                             layer.channels, table, p);
    }
}

// Frees the error here, since the copying methods return nothing: on failure they simply leave
// without copying. An empty source also gives false, as there are no pixels to copy.
bool CLinearBitmap::takeSize(CLinearBitmap const& source) {
    if (source.width != width || source.height != height) {
        if (long err = resize(source.width, source.height)) {
            freeErrorCode(err);
            return false;
        }
    }
    return pixels != nullptr;
}

void CLinearBitmap::copyFrom(CLinearBitmap const& source) {
    // Copying onto itself is skipped, because memcpy must not be given overlapping blocks.
    if (&source != this && takeSize(source))
        std::memcpy(pixels, source.pixels, (unsigned long)bytesPerRow * height);
}

void CLinearBitmap::copyFromArea(CLinearBitmap const& source, CRectangleInt const& rect) {
    if (&source == this || !takeSize(source)) return;
    // Rows follow each other without padding, so the whole area can go in one copy.
    if (rect == getBounds()) {
        std::memcpy(pixels, source.pixels, (unsigned long)bytesPerRow * height);
        return;
    }
    // After a change of size only this area is filled from the source; the rest isn't written
    // here.
    const CRectangleInt r = rect.intersect(getBounds());
    for (int y = r.y; y < r.bottom(); ++y)
        std::memcpy(getPixel(r.x, y), source.getPixel(r.x, y), (unsigned long)r.width * BytesPerPixel);
}

void CLinearBitmap::mergeFrom(CLinearBitmap const& source, double opacity) {
    mergeFromArea(source, opacity, getBounds());
}

void CLinearBitmap::mergeFromArea(CLinearBitmap const& source, double opacity, CRectangleInt const& rect) {
    // Unlike the copying methods, merging never adapts the size, since it needs the pixels already
    // present.
    if (source.width != width || source.height != height || !pixels) return;
    const int alpha = roundToInt(opacity * 65536.0, 0, 65536);
    // 65536 is full weight, where blending would give the source itself, so a plain copy does; an
    // opacity of 0.5 gives 32768.
    if (alpha >= 65536) {
        copyFromArea(source, rect);
        return;
    }
    const CRectangleInt r = rect.intersect(getBounds());
    for (int y = r.y; y < r.bottom(); ++y)
        PIX_mergeBytes(getPixel(r.x, y), source.getPixel(r.x, y), r.width * BytesPerPixel, alpha);
}

void CLinearBitmap::drawLineVGrad(int x, int y1, int y2, unsigned char const* rgb, int alpha) {
    if (x < 0 || x >= width) return;
    for (int y = std::max(y1, 0); y <= std::min(y2, height - 1); ++y) {
        // Counted from the uncut y1, so cutting the line at the top doesn't shift the gradient:
        // with y1 -4, row 0 reads entry 4 at byte 12.
        unsigned char const* s = rgb + 3 * (y - y1);
        PIX_blendPixel16(getPixel(x, y), s[0], s[1], s[2], alpha);
    }
}

void CLinearBitmap::drawLineVOpacityGrad(int x, int y1, int y2, unsigned char const* rgb, int const* alphas) {
    if (x < 0 || x >= width) return;
    // One colour for the line and one alpha per row, indexed from the uncut y1 as in
    // drawLineVGrad.
    for (int y = std::max(y1, 0); y <= std::min(y2, height - 1); ++y)
        PIX_blendPixel16(getPixel(x, y), rgb[0], rgb[1], rgb[2], alphas[y - y1]);
}

void CLinearBitmap::drawLineVOpacityGrad2(int x, int y1, int y2, unsigned char const* rgb, int alpha1,
                                          int alpha2) {
    if (x < 0 || x >= width) return;
    // Equal ends would divide by zero, so they get step 0 and alpha1. The division drops
    // fractions: 0 to 1000 over 300 rows steps by 3 and reaches 900.
    const int step = y2 > y1 ? (alpha2 - alpha1) / (y2 - y1) : 0;
    for (int y = std::max(y1, 0); y <= std::min(y2, height - 1); ++y)
        PIX_blendPixel16(getPixel(x, y), rgb[0], rgb[1], rgb[2], alpha1 + step * (y - y1));
}

void CLinearBitmap::fadeOut() {
    const long n = (long)bytesPerRow * height;
    for (long i = 0; i < n; ++i) {
        const unsigned char b = pixels[i];
        // Bright bytes sink by 4 per call until they reach 150 or less, then fall by 70 once and
        // stay: 154 becomes 150, then 80. The alpha byte isn't exempt, as the loop runs over all
        // bytes.
        pixels[i] = b > 150 ? (unsigned char)(b - 4) : b > 80 ? (unsigned char)(b - 70) : b;
    }
}

// Makes no range test, so callers must pass a position inside the bitmap. Only the first three
// bytes of the pixel change.
void CLinearBitmap::plot23(int x, int y, unsigned char const* rgb, int alpha) const {
    unsigned char* p = getPixel(x, y);
    if (alpha >= (1 << 23)) {
        p[0] = rgb[0];
        p[1] = rgb[1];
        p[2] = rgb[2];
        return;
    }
    // Fixed-point blend where 2^23 is full: 100 towards 200 at 2^22 gives 150. The 64-bit products
    // are needed because a byte shifted by 23 can overflow 32 bits.
    for (int c = 0; c < 3; ++c)
        p[c] = (unsigned char)((((long long)p[c] << 23) + (long long)(rgb[c] - p[c]) * alpha) >> 23);
}

// Walks from the first point to the second with an integer error term. From (0,0) to (3,1) it
// starts with err 2 and visits (0,0), (1,0), (2,1) and (3,1); the last is plotted only if
// isEndDrawn.
void CLinearBitmap::drawBresenham(int x0, int y0, int x1, int y1, unsigned char const* rgb, int alpha) const {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The next segment's start draws a shared end; an end on the bitmap's edge is
    // drawn here, as no segment continues beyond it.
    const bool isEndDrawn = -dy < dx ? x1 == 0 || x1 == width - 1 : y1 == 0 || y1 == height - 1;
    int err = dx + dy;
    for (;;) {
        const bool isEnd = x0 == x1 && y0 == y1;
        if (!isEnd || isEndDrawn) plot23(x0, y0, rgb, alpha);
        if (isEnd) break;
        // Doubled to compare without fractions. Both tests use this one value, taken before err
        // changes, so a single pass may step in x and y and move diagonally.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void CLinearBitmap::drawLineFast(int x1, int y1, int x2, int y2, int red, int green, int blue) {
    // 2^23 is full opacity for plot23, which then stores the colour without blending.
    drawLineFast(x1, y1, x2, y2, red, green, blue, 1 << 23);
}

void CLinearBitmap::drawLineFast(int x1, int y1, int x2, int y2, int red, int green, int blue, int alpha) {
    const CRectangleInt bounds = getBounds();
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < bounds.width && y < bounds.height; };
    // A line with either end outside is dropped, not cut. With both ends inside, every point
    // between them is inside too, which is what lets plot23 go without a test.
    if (!inside(x1, y1) || !inside(x2, y2)) return;
    const unsigned char rgb[3] = {(unsigned char)red, (unsigned char)green, (unsigned char)blue};
    drawBresenham(x1, y1, x2, y2, rgb, alpha);
}

// --- CLinearBitmapDC ---

CLinearBitmapDC::~CLinearBitmapDC() {
    // This resets the pointer, so the base destructor, which frees the pixels again, can't release
    // the same block twice.
    deinitBitmapDC();
}

long CLinearBitmapDC::resize(int newWidth, int newHeight) {
    // Repeats the base class's test because that also returns 0 for an unchanged size; without it,
    // the picture would be zeroed below on every such call.
    if (newWidth == width && newHeight == height) return 0;
    if (long err = CLinearBitmap::resize(newWidth, newHeight)) return ZEK_PASS_ERROR(err, "UI/CLinearBitmap");
    // A resize to an empty size succeeds without a block, hence the test.
    if (pixels) std::memset(pixels, 0, (unsigned long)bytesPerRow * height);
    return 0;
}

void CLinearBitmapDC::deinitBitmapDC() {
    freePixels();
}

} // namespace zek
