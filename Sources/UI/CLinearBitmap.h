#pragma once
#include <cstdint>

#include "CMemoryBlockPoolAllocator.h"
#include "CRectangle.h"

namespace zek {

class CBrush;
class CColor;
class CImageLayer;
class CLineDrawer;

// The editor's software surface: a 32-bit memory bitmap, rows top to bottom, 4
// bytes a pixel (red, green, blue and a byte that carries no colour), with the
// integer drawing primitives every view uses through the sector it draws into.
// Colour drawing writes bytes 0 to 2 only; copies, merges and inverted rectangles
// touch all four.
//
// Colours are a CColor (its active table, white without one, and its opacity)
// with a gradient position 0 to 255. Rectangles and clips are cut to the bitmap,
// so a primitive never writes outside it; within it, they are the caller's.
//
// Ownership: owns its pixels (pool memory, not cleared on allocation) and the line
// drawer that its first anti-aliased poly-line creates. Thread: no lock; one
// thread draws a bitmap at a time; colours, layers and pages are only read.
class CLinearBitmap : public CCheckedObject {
public:
    static constexpr int BytesPerPixel = 4;

    // One image layer as the blitter reads it: the run-length form (a u16 row
    // count, a signed 32-bit little-endian offset per row from the start of the
    // data, 0 for an empty row, then the runs), or a texture page that holds the
    // layer's pixels in raw form with its first pixel at (textureX, textureY); the
    // page, when set, wins. channels is 1 (alpha), 2 (gradient position, alpha) or
    // 4 (blue, green, red, alpha).
    struct CLayerSource {
        double scale = 1.0; // the display scale the pixels were made for
        int width = 0;
        int height = 0;
        int offsetX = 0; // where the pixels sit inside the image
        int offsetY = 0;
        int channels = 1;
        unsigned char const* runs = nullptr;
        unsigned char const* page = nullptr; // rows of pageWidth * channels bytes
        int pageWidth = 0;
        int pageHeight = 0;
        int textureX = 0;
        int textureY = 0;
        // The layer that keeps the page's pixels resampled for the last scale
        // drawn, or null to resample at every draw.
        CImageLayer const* resampledOwner = nullptr;
    };

    CLinearBitmap() = default;
    CLinearBitmap(CLinearBitmap const&) = delete;
    CLinearBitmap& operator=(CLinearBitmap const&) = delete;
    virtual ~CLinearBitmap();

    // A new size; the pixels are undefined afterwards unless the size is the same.
    // A width or height of 0 (or less) empties the bitmap. An error when memory
    // runs out; the bitmap is then empty.
    virtual long resize(int width, int height);

    unsigned char* getPixels() const { return pixels; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBytesPerRow() const { return bytesPerRow; }
    CRectangleInt getBounds() const { return CRectangleInt(0, 0, width, height); }
    unsigned char* getPixel(int x, int y) const { return pixels + ((long)y * width + x) * BytesPerPixel; }

    // --- Rectangles and lines ---
    // Fills with the colour at position, at colour opacity x opacity (8-bit alpha,
    // clamped to 0..255).
    void drawFilledRect(CRectangleInt const& rect, CColor const* color, int position, double opacity) const;
    // Exclusive-or of byte 3, 0, 1, 2 of every pixel with x3, x0, x1, x2; the
    // opacity has no effect.
    void drawInvertedRect(CRectangleInt const& rect, unsigned char x3, unsigned char x0, unsigned char x1,
                          unsigned char x2, double opacity) const;
    // Pixels x1..x2 of row y (none when x2 < x1), or y1..y2 of column x; alpha is
    // 16.16 (65536 or more sets the colour).
    void drawLineH(int x1, int x2, int y, int red, int green, int blue, int alpha);
    void drawLineV(int x, int y1, int y2, int red, int green, int blue, int alpha);

    // --- Image layers ---
    // Draws a layer whose image origin is at (x, y), within clip. scale is the
    // display scale the editor draws at. A run-length layer is drawn pixel for
    // pixel (at another scale it is cut to its own size); a texture layer is
    // resampled, reading the texels right of and below each sample (clamped to the
    // page). isFullOpacity draws as if colour and opacity were opaque.
    void drawLayer(CLayerSource const& layer, int x, int y, CRectangleInt const& clip, CColor const* color,
                   double opacity, bool isFullOpacity, double scale) const;
    // drawLayer of an image layer's current pixel record: from its texture page
    // when it has one, else from its run-length data. Nothing for a null layer.
    void drawImageLayer(CImageLayer const* layer, int x, int y, CRectangleInt const& clip,
                        CColor const* color, double opacity, bool isFullOpacity, double scale) const;

    // --- Copies and merges (all four bytes) ---
    // Takes the source's size first; a failed resize copies nothing.
    void copyFrom(CLinearBitmap const& source);
    void copyFromArea(CLinearBitmap const& source, CRectangleInt const& rect);
    // Moves every byte toward the source's by opacity; a source of another size is
    // refused. Opacity 1 copies.
    void mergeFrom(CLinearBitmap const& source, double opacity);
    void mergeFromArea(CLinearBitmap const& source, double opacity, CRectangleInt const& rect);

    // --- Poly-lines (CLinearBitmapPolyLines.cpp) ---
    // Points are moved by (offsetX, offsetY) into the bitmap and drawn within clip.
    // Per-column forms take one point per pixel column from the first point's
    // column on (only its x is read) and the row round(y + offsetY).

    // Anti-aliased: the brush's footprint stamped along the line (CLineDrawer).
    void drawPolyLine(CPoint const* points, int count, int offsetX, int offsetY, CBrush const* brush,
                      CRectangleInt const& clip, CColor const* color, int position, double opacity);
    // One-pixel line, Bresenham between the clipped ends.
    void drawPolyLineFast(CPoint const* points, int count, int offsetX, int offsetY,
                          CRectangleInt const& clip, CColor const* color, int position, double opacity);
    // Per-column curve as vertical runs, each column meeting the next halfway.
    void drawPolyLineFastPerPixel(CPoint const* points, int count, int offsetX, int offsetY,
                                  CRectangleInt const& clip, CColor const* color, int position,
                                  double opacity);
    // Fills between a per-column curve and the bottom of the band (bandTop,
    // bandHeight; or the band's top with isFillAbove), the colour (or, with
    // isAlphaGradient, the alpha) scaled from factorTop to factorBottom down the band.
    void drawPolyLineFilled(CPoint const* points, int count, int offsetX, int offsetY,
                            CRectangleInt const& clip, CColor const* color, int position, double opacity,
                            double bandHeight, double bandTop, double factorTop, double factorBottom,
                            bool isAlphaGradient, bool isFillAbove);
    // Fills between two per-column curves, alpha from factorFirst at the first
    // curve's row to factorSecond at the second's. Only the alpha gradient exists:
    // without isAlphaGradient nothing is drawn.
    void drawPolyLineFilled2(CPoint const* upper, CPoint const* lower, int count, int offsetX, int offsetY,
                             CRectangleInt const& clip, CColor const* color, int position, double opacity,
                             double bandHeight, double bandTop, double factorSecond, double factorFirst,
                             bool isAlphaGradient);

    // --- Framework primitives that the product does not call ---
    // Column x from y1 to y2: colours from rgb (3 bytes a pixel) at one 16.16 alpha;
    // one colour with a 16.16 alpha a pixel; one colour with an alpha stepping
    // from alpha1 to alpha2 in integer steps.
    void drawLineVGrad(int x, int y1, int y2, unsigned char const* rgb, int alpha);
    void drawLineVOpacityGrad(int x, int y1, int y2, unsigned char const* rgb, int const* alphas);
    void drawLineVOpacityGrad2(int x, int y1, int y2, unsigned char const* rgb, int alpha1, int alpha2);
    // Every byte above 150 loses 4, from 81 to 150 loses 70.
    void fadeOut();
    // Bresenham line between two pixels inside the bitmap, set or blended at a
    // 2^23 alpha; the end pixel only on the bitmap's edge (see drawPolyLineFast).
    void drawLineFast(int x1, int y1, int x2, int y2, int red, int green, int blue);
    void drawLineFast(int x1, int y1, int x2, int y2, int red, int green, int blue, int alpha);

    CLineDrawer* getLineDrawer() const { return lineDrawer; }

protected:
    // Frees the pixels and makes the bitmap empty.
    void freePixels();
    // Allocates width x height pixels (both above 0); false when memory runs out.
    bool allocatePixels(int newWidth, int newHeight);

    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    CLineDrawer* lineDrawer = nullptr;

private:
    // Resizes to the source's size when it differs; false when that fails or the
    // bitmap is empty.
    bool takeSize(CLinearBitmap const& source);
    void drawRunLengthLayer(CLayerSource const& layer, unsigned char const* table, double opacity,
                            bool isFullOpacity, int left, int top, int leftSkip, int topSkip, int w,
                            int h) const;
    void drawTextureLayer(CLayerSource const& layer, unsigned char const* table, double opacity,
                          bool isFullOpacity, int left, int top, int leftSkip, int topSkip, int w, int h,
                          double fx, double fy, double inverse) const;
    // The same from the owner's resampling at scale, made first when it is missing or
    // made from other pixels or for another scale.
    void drawResampledLayer(CLayerSource const& layer, unsigned char const* table, double opacity,
                            bool isFullOpacity, int left, int top, int leftSkip, int topSkip, int w, int h,
                            int fullWidth, int fullHeight, double fx, double fy, double inverse,
                            double scale) const;
    // One pixel of a one-pixel line: bytes 0 to 2 set (alpha 2^23 or more) or
    // moved by ((d << 23) + (s - d) * alpha) >> 23.
    void plot23(int x, int y, unsigned char const* rgb, int alpha) const;
    // Bresenham from (x0, y0) to (x1, y1): the end pixel only where the line ends
    // on the bitmap's first or last column (mostly horizontal) or row (otherwise).
    void drawBresenham(int x0, int y0, int x1, int y1, unsigned char const* rgb, int alpha) const;
};

// The bitmap of one sector as the window shows it: its pixels are handed to the
// windowing backend in 128 x 128 squares. The pixels start black, so a square
// shown before its first drawing shows no stale memory.
class CLinearBitmapDC : public CLinearBitmap {
public:
    ~CLinearBitmapDC() override;
    long resize(int width, int height) override;
    // Releases the pixels; the bitmap is empty afterwards.
    void deinitBitmapDC();
};

} // namespace zek
