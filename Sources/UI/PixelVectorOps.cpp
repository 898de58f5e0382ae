/*
 * Blends solid colours, coverage, run-length layers and resampled textures into rows of 4-byte
 * pixels, using integer arithmetic alone. Where the channel count varies, the public functions at
 * the end turn it into a template argument, so the pixel loops never test the format; a count
 * other than 1, 2 or 4 does nothing. Layer and coverage blends go through stepToward, while fills,
 * weighed rows and exclusive-or work on whole pixel words. A resampled row is either drawn at once
 * by PIX_resampleRow, or prepared by PIX_resampleRowApart and then drawn by PIX_drawResampledRow,
 * which must get the same channel count.
 */
#include "PixelVectorOps.h"

#include <cstring>

#include "ZekVectorClones.h"

namespace zek {

namespace {

// Pixels as little-endian words: red in the low byte, the colourless byte on top.
constexpr std::uint32_t ColorBytes = 0x00FFFFFFu;

// Copies the bytes because a row need not be aligned for 32-bit access, and reading it through a
// cast pointer would break the aliasing rules.
inline std::uint32_t loadPixel(unsigned char const* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Writes all four bytes, so a caller that has to keep byte 3 must put the old top byte into v.
inline void storePixel(unsigned char* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

// d + floor((s - d) * w / 2^shift), the weighted step toward s that every blend of
// a layer or a coverage takes; (s - d) * w stays within 32 bits for the weights used.
template <int Shift> inline unsigned char stepToward(int d, int s, int w) {
    // The shift rounds down for negative products too, so rising and falling differ: with w 255
    // and shift 8, 0 toward 255 ends at 65025 >> 8 = 254, while 255 toward 0 ends at 0. For w in
    // 0..2^Shift the result lies between d and s, so the cast loses nothing.
    return (unsigned char)(d + (((s - d) * w) >> Shift));
}

// The colour of a pixel of a run or a texel: from the table at a position, or
// straight from the blue, green, red bytes of a 4-byte pixel.
struct Rgb {
    int r, g, b;
};

// The table is three planes of 256 bytes, red, green, then blue; position must be 0 to 255.
inline Rgb tableColor(unsigned char const* table, int position) {
    return {table[position], table[256 + position], table[512 + position]};
}

// Source pixels store blue first and destination rows red first, so the order is turned here.
inline Rgb ownColor(unsigned char const* bgr) {
    return {bgr[2], bgr[1], bgr[0]};
}

// Pixel colour of a run of `Channels`-byte pixels (translucent ones carry their
// alpha last): 1 byte is alpha only and takes the colour at 255.
template <int Channels>
inline Rgb runColor(unsigned char const* pixel, Rgb const& full, unsigned char const* table) {
    // The one-channel case must not read pixel: opaque one-channel runs have no pixel bytes at
    // all.
    if constexpr (Channels == 1)
        return full;
    else if constexpr (Channels == 2)
        return tableColor(table, pixel[0]);
    else
        return ownColor(pixel);
}

template <int Channels, bool IsFull>
void drawTranslucentRun(unsigned char* __restrict d, unsigned char const* __restrict p, int n,
                        Rgb const& full, unsigned char const* __restrict table, int opacity) {
    for (int i = 0; i < n; ++i, d += 4, p += Channels) {
        const Rgb s = runColor<Channels>(p, full, table);
        const int t = p[Channels - 1];
        if constexpr (IsFull) {
            d[0] = stepToward<8>(d[0], s.r, t);
            d[1] = stepToward<8>(d[1], s.g, t);
            d[2] = stepToward<8>(d[2], s.b, t);
        } else {
            // At most 255 * 32767 = 8355585; times a colour difference of 255 that is 2130674175,
            // just inside an int.
            const int w = t * opacity;
            d[0] = stepToward<23>(d[0], s.r, w);
            d[1] = stepToward<23>(d[1], s.g, w);
            d[2] = stepToward<23>(d[2], s.b, w);
        }
    }
}

template <int Channels, bool IsFull>
void drawOpaqueRun(unsigned char* __restrict d, unsigned char const* __restrict p, int n, Rgb const& full,
                   unsigned char const* __restrict table, int opacity) {
    // Opaque pixels are stored without their alpha byte, so they take 0, 1 or 3 bytes. At 0 the
    // source pointer stands still and n alone ends the loop.
    constexpr int Step = Channels - 1;
    for (int i = 0; i < n; ++i, d += 4, p += Step) {
        const Rgb s = runColor<Channels>(p, full, table);
        if constexpr (IsFull) {
            d[0] = (unsigned char)s.r;
            d[1] = (unsigned char)s.g;
            d[2] = (unsigned char)s.b;
        } else {
            d[0] = stepToward<15>(d[0], s.r, opacity);
            d[1] = stepToward<15>(d[1], s.g, opacity);
            d[2] = stepToward<15>(d[2], s.b, opacity);
        }
    }
}

template <int Channels, bool IsFull>
void drawRunRow(unsigned char* row, unsigned char const* runs, int skip, int count,
                unsigned char const* table, int opacity) {
    const Rgb full = tableColor(table, 255);
    unsigned char const* p = runs;
    while (count > 0) {
        // Bits 0 and 1 are the kind, bit 2 announces a second header byte, and the rest is the
        // length. 0x29 is kind 1 with 5 pixels; 0x26 followed by 0x01 makes 0x126, kind 2 with 36
        // pixels. One byte can count to 31, two bytes to 8191.
        int header = *p++;
        if (header & 4) header |= *p++ << 8;
        const int kind = header & 3;
        int n = header >> 3;
        // Kinds 0 and 3 have no pixel data and draw nothing, yet the destination still moves on by
        // their length.
        const int bytes = kind == 1 ? Channels : (kind == 2 ? Channels - 1 : 0);
        // Whole runs are passed over until one reaches beyond the skipped part. With skip 10 and
        // runs of 4 and 9 pixels, the first leaves skip 6, and the second starts 6 pixels in with
        // 3 left to draw.
        if (skip > 0) {
            if (n <= skip) {
                skip -= n;
                p += n * bytes;
                continue;
            }
            p += skip * bytes;
            n -= skip;
            skip = 0;
        }
        // The last run may reach past the wanted pixels. Clipping it brings count to 0 further
        // down, so the loop ends and p, now inside the run, is never read as a header.
        if (n > count) n = count;
        if (kind == 1)
            drawTranslucentRun<Channels, IsFull>(row, p, n, full, table, opacity);
        else if (kind == 2)
            drawOpaqueRun<Channels, IsFull>(row, p, n, full, table, opacity);
        p += n * bytes;
        row += 4 * n;
        count -= n;
    }
}

// Bilinear blend of one channel byte of the four texels, 16.16 weights.
inline int lerpTexel(unsigned char const* r0, unsigned char const* r1, PIX_Column const& c, int k, int v) {
    // Column weights and row weights each sum to 256, hence the shift by 16. Texels 100 and 200
    // with right weight 64 and v 0 give (100 * 192 + 200 * 64) * 256 >> 16 = 125.
    return ((r0[c.offset0 + k] * c.colorWeight0 + r0[c.offset1 + k] * c.colorWeight1) * (256 - v) +
            (r1[c.offset0 + k] * c.colorWeight0 + r1[c.offset1 + k] * c.colorWeight1) * v) >>
           16;
}

template <int Channels>
void resampleRow(unsigned char* __restrict row, int count, PIX_Column const* __restrict columns,
                 unsigned char const* __restrict r0, unsigned char const* __restrict r1, int v,
                 unsigned char const* __restrict table) {
    constexpr int A = Channels - 1; // the alpha byte
    const Rgb full = tableColor(table, 255);
    for (int i = 0; i < count; ++i, row += 4) {
        PIX_Column const& c = columns[i];
        // Below 2^23: the alpha weights sum to at most 514 * 64.
        const unsigned w =
            ((unsigned)(r0[c.offset0 + A] * c.alphaWeight0 + r0[c.offset1 + A] * c.alphaWeight1) *
                 (unsigned)(256 - v) +
             (unsigned)(r1[c.offset0 + A] * c.alphaWeight0 + r1[c.offset1 + A] * c.alphaWeight1) *
                 (unsigned)v) >>
            8;
        // For two channels the table position is blended first and looked up once; blending two
        // looked-up colours would give a different result.
        Rgb s;
        if constexpr (Channels == 1)
            s = full;
        else if constexpr (Channels == 2)
            s = tableColor(table, lerpTexel(r0, r1, c, 0, v));
        else
            s = {lerpTexel(r0, r1, c, 2, v), lerpTexel(r0, r1, c, 1, v), lerpTexel(r0, r1, c, 0, v)};
        // The weight peaks at 514 * 64 * 255 = 8388480, 128 short of 2^23. So the product with a
        // difference of 255 still fits an int, and full alpha takes 0 toward 255 only to 254.
        row[0] = stepToward<23>(row[0], s.r, (int)w);
        row[1] = stepToward<23>(row[1], s.g, (int)w);
        row[2] = stepToward<23>(row[2], s.b, (int)w);
    }
}

template <int Channels>
void resampleRowApart(std::uint32_t* __restrict alphas, unsigned char* __restrict tones, int count,
                      PIX_Column const* __restrict columns, unsigned char const* __restrict r0,
                      unsigned char const* __restrict r1, int v) {
    constexpr int A = Channels - 1;
    for (int i = 0; i < count; ++i, tones += A) {
        PIX_Column const& c = columns[i];
        // The opacity factors out of the alpha weights: resampleRow's sum is p times this.
        alphas[i] =
            (unsigned)(r0[c.offset0 + A] * c.alphaWeight0 + r0[c.offset1 + A] * c.alphaWeight1) *
                (unsigned)(256 - v) +
            (unsigned)(r1[c.offset0 + A] * c.alphaWeight0 + r1[c.offset1 + A] * c.alphaWeight1) * (unsigned)v;
        // Turns the stored blue, green, red into red, green, blue. With two channels the single
        // tone is byte 0; with one channel the loop does not run and tones stays untouched.
        for (int k = 0; k < A; ++k)
            tones[k] = (unsigned char)lerpTexel(r0, r1, c, A - 1 - k, v);
    }
}

template <int Channels>
void drawResampledRow(unsigned char* __restrict row, int count, std::uint32_t const* __restrict alphas,
                      unsigned char const* __restrict tones, unsigned char const* __restrict table, int p) {
    constexpr int A = Channels - 1;
    const Rgb full = tableColor(table, 255);
    for (int i = 0; i < count; ++i, row += 4, tones += A) {
        // Multiplying before the shift is what keeps this equal to resampleRow: a sum of 200 at p
        // 2 gives 400 >> 8 = 1, while shifting first would give 0.
        const int w = (int)(((unsigned)p * alphas[i]) >> 8);
        Rgb s;
        if constexpr (Channels == 1)
            s = full;
        else if constexpr (Channels == 2)
            s = tableColor(table, tones[0]);
        else
            s = {tones[0], tones[1], tones[2]};
        row[0] = stepToward<23>(row[0], s.r, w);
        row[1] = stepToward<23>(row[1], s.g, w);
        row[2] = stepToward<23>(row[2], s.b, w);
    }
}

} // namespace

// Needs room for count words in alphas and count * (channels - 1) bytes in tones. It takes no
// colour table, because tones are looked up only when drawn, so one prepared row can be drawn with
// different tables.
void PIX_resampleRowApart(std::uint32_t* alphas, unsigned char* tones, int count, PIX_Column const* columns,
                          unsigned char const* row0, unsigned char const* row1, int v, int channels) {
    switch (channels) {
    case 1:
        resampleRowApart<1>(alphas, tones, count, columns, row0, row1, v);
        break;
    case 2:
        resampleRowApart<2>(alphas, tones, count, columns, row0, row1, v);
        break;
    case 4:
        resampleRowApart<4>(alphas, tones, count, columns, row0, row1, v);
        break;
    default:
        break;
    }
}

ZEK_VECTOR_CLONES void PIX_drawResampledRow(unsigned char* row, int count, std::uint32_t const* alphas,
                                            unsigned char const* tones, int channels,
                                            unsigned char const* table, int p) {
    switch (channels) {
    case 1:
        drawResampledRow<1>(row, count, alphas, tones, table, p);
        break;
    case 2:
        drawResampledRow<2>(row, count, alphas, tones, table, p);
        break;
    case 4:
        drawResampledRow<4>(row, count, alphas, tones, table, p);
        break;
    default:
        break;
    }
}

ZEK_VECTOR_CLONES void PIX_fillRow(unsigned char* row, int count, unsigned char red, unsigned char green,
                                   unsigned char blue, int alpha) {
    if (alpha <= 0) return;
    const std::uint32_t color = red | (std::uint32_t)green << 8 | (std::uint32_t)blue << 16;
    // Full alpha is stored directly, since the blend below would stop short: 255 over 0 gives 255
    // * 255 >> 8 = 254.
    if (alpha >= 255) {
        for (int i = 0; i < count; ++i)
            storePixel(row + 4 * i, (loadPixel(row + 4 * i) & ~ColorBytes) | color);
        return;
    }
    // Red and blue share one word, green has its own; no lane exceeds 255 * 256.
    const std::uint32_t a = (std::uint32_t)alpha, ia = 256 - a;
    const std::uint32_t redBlue = (color & 0x00FF00FFu) * a, greenPart = (std::uint32_t)green * a;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = loadPixel(row + 4 * i);
        // At alpha 128, red 100 toward 200 gives (12800 + 25600) >> 8 = 150. The shift drops
        // blue's fraction into bits 8 to 15, and the mask clears them to make room for green.
        const std::uint32_t rb = (((p & 0x00FF00FFu) * ia + redBlue) >> 8) & 0x00FF00FFu;
        const std::uint32_t g = ((((p >> 8) & 0xFFu) * ia + greenPart) >> 8) << 8;
        storePixel(row + 4 * i, (p & ~ColorBytes) | rb | g);
    }
}

ZEK_VECTOR_CLONES void PIX_weighRow(unsigned char* __restrict row, std::int32_t const* __restrict weights,
                                    int count, int red, int green, int blue) {
    // Whole pixel words, so that the loop runs in vector lanes.
    auto step = [](int d, int s, int w) {
        // Negative weights move away from the colour and weights above 32768 go past it: 100
        // toward 200 at weight 65536 gives 300, stored as 255.
        const int v = d + (((s - d) * w) >> 15);
        // Without the clamp, a value outside a byte would spill into the neighbouring channels
        // when the word is put together.
        return (std::uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = loadPixel(row + 4 * i);
        const int w = weights[i];
        storePixel(row + 4 * i, (p & ~ColorBytes) | step(int(p & 0xFF), red, w) |
                                    step(int((p >> 8) & 0xFF), green, w) << 8 |
                                    step(int((p >> 16) & 0xFF), blue, w) << 16);
    }
}

// Neither pointer is marked __restrict, because both may name the same range. The added 32768
// rounds to nearest: 10 and 21 at alpha 32768 give 16, not 15.
ZEK_VECTOR_CLONES void PIX_mergeBytes(unsigned char* dst, unsigned char const* src, int n, int alpha) {
    const std::uint32_t a = (std::uint32_t)alpha, ia = 65536 - a;
    for (int i = 0; i < n; ++i)
        dst[i] = (unsigned char)((dst[i] * ia + src[i] * a + 32768) >> 16);
}

// Applying the same mask twice restores the row. Byte 3 changes too unless the mask's top byte is
// 0.
ZEK_VECTOR_CLONES void PIX_xorRow(unsigned char* row, int count, std::uint32_t mask) {
    for (int i = 0; i < count; ++i)
        storePixel(row + 4 * i, loadPixel(row + 4 * i) ^ mask);
}

ZEK_VECTOR_CLONES void PIX_compositeCoverage(unsigned char* __restrict row,
                                             unsigned char const* __restrict coverage, int count,
                                             unsigned char red, unsigned char green, unsigned char blue,
                                             int opacity) {
    // Coverage 0 moves nothing, so every pixel takes the same arithmetic.
    if (opacity >= 32768) {
        for (int i = 0; i < count; ++i, row += 4) {
            const int c = coverage[i];
            row[0] = stepToward<8>(row[0], red, c);
            row[1] = stepToward<8>(row[1], green, c);
            row[2] = stepToward<8>(row[2], blue, c);
        }
        return;
    }
    for (int i = 0; i < count; ++i, row += 4) {
        // Shift 23 is the 8 bits of coverage plus the 15 of opacity: coverage 128 at opacity 16384
        // is 2^21, a quarter, so 0 toward 200 gives 50.
        const int w = coverage[i] * opacity;
        row[0] = stepToward<23>(row[0], red, w);
        row[1] = stepToward<23>(row[1], green, w);
        row[2] = stepToward<23>(row[2], blue, w);
    }
}

ZEK_VECTOR_CLONES void PIX_drawRunRow(unsigned char* row, unsigned char const* runs, int skip, int count,
                                      int channels, unsigned char const* table, int opacity) {
    // Full strength needs its own path, because even opacity 32767 takes an opaque 255 over 0 only
    // to 254. The opacity of 0 passed with it is not used.
    const bool isFull = opacity < 0;
    switch (channels) {
    case 1:
        isFull ? drawRunRow<1, true>(row, runs, skip, count, table, 0)
               : drawRunRow<1, false>(row, runs, skip, count, table, opacity);
        break;
    case 2:
        isFull ? drawRunRow<2, true>(row, runs, skip, count, table, 0)
               : drawRunRow<2, false>(row, runs, skip, count, table, opacity);
        break;
    case 4:
        isFull ? drawRunRow<4, true>(row, runs, skip, count, table, 0)
               : drawRunRow<4, false>(row, runs, skip, count, table, opacity);
        break;
    default:
        break;
    }
}

// Both texture rows and both texels of a column are read even where their weight is 0, so row1 and
// offset1 must stay valid at v 0 as well.
ZEK_VECTOR_CLONES void PIX_resampleRow(unsigned char* row, int count, PIX_Column const* columns,
                                       unsigned char const* row0, unsigned char const* row1, int v,
                                       int channels, unsigned char const* table) {
    switch (channels) {
    case 1:
        resampleRow<1>(row, count, columns, row0, row1, v, table);
        break;
    case 2:
        resampleRow<2>(row, count, columns, row0, row1, v, table);
        break;
    case 4:
        resampleRow<4>(row, count, columns, row0, row1, v, table);
        break;
    default:
        break;
    }
}

} // namespace zek
