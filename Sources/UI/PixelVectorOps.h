#pragma once
// The inner pixel loops of the software rasteriser, run for every sector of every
// frame. Each exists in several vector forms in one binary (AVX-512, AVX2 and the
// baseline x86-64 form); the first call picks the best one the processor offers.
//
// Pixels are 4 bytes: red, green, blue and a byte that carries no colour. Colour
// kernels write bytes 0 to 2 and leave byte 3 as it is. Counts below 1 do nothing.
// Ranges must not overlap unless said otherwise. No allocation, no locks; any
// thread, one thread per destination.
#include <cstdint>

namespace zek {

// One pixel by the 16.16 rule, rounded: ((d << 16) + s * alpha - d * alpha + 32768) >> 16;
// alpha 65536 or more sets the colour, 0 or less changes nothing.
inline void PIX_blendPixel16(unsigned char* p, int red, int green, int blue, int alpha) {
    if (alpha >= 65536) {
        p[0] = (unsigned char)red;
        p[1] = (unsigned char)green;
        p[2] = (unsigned char)blue;
        return;
    }
    if (alpha <= 0) return;
    const unsigned a = (unsigned)alpha, ia = 65536 - a;
    p[0] = (unsigned char)((p[0] * ia + (unsigned)red * a + 32768) >> 16);
    p[1] = (unsigned char)((p[1] * ia + (unsigned)green * a + 32768) >> 16);
    p[2] = (unsigned char)((p[2] * ia + (unsigned)blue * a + 32768) >> 16);
}

// The 8-bit rule on count pixels: alpha 255 sets the colour; 1 to 254 give
// ((d << 8) + a * s - a * d) >> 8 per channel; 0 changes nothing.
void PIX_fillRow(unsigned char* row, int count, unsigned char red, unsigned char green, unsigned char blue,
                 int alpha);

// Every byte of n (all four of each pixel): (d * 65536 + 32768 + (s - d) * alpha) >> 16,
// alpha 0 to 65535. dst may equal src.
void PIX_mergeBytes(unsigned char* dst, unsigned char const* src, int n, int alpha);

// Exclusive-or of every pixel with the four bytes of mask (byte 0 in the low byte).
void PIX_xorRow(unsigned char* row, int count, std::uint32_t mask);

// Coverage c of each pixel (one byte per pixel) moves it toward the colour:
// opacity 32768 or more gives d + floor((s - d) * c / 256), less
// d + floor((s - d) * c * opacity / 2^23).
void PIX_compositeCoverage(unsigned char* row, unsigned char const* coverage, int count, unsigned char red,
                           unsigned char green, unsigned char blue, int opacity);

// Each pixel moved toward the colour by its own weight w (2^-15 of the colour, -2^23
// to 2^23): d + floor((s - d) * w / 2^15), clamped to 0..255.
void PIX_weighRow(unsigned char* row, std::int32_t const* weights, int count, int red, int green, int blue);

// One row of a run-length image layer (the run headers and pixel kinds of the
// bitmap's layer form): skips `skip` pixels of the row that starts at runs, then
// draws `count` pixels into row. channels is 1, 2 or 4; table the colour's 768-byte
// table. opacity below 0 draws at full strength, otherwise with the 2^15 opacity
// 0 to 32767. The runs must cover skip + count pixels.
void PIX_drawRunRow(unsigned char* row, unsigned char const* runs, int skip, int count, int channels,
                    unsigned char const* table, int opacity);

// Where one destination column of a resampled layer reads its texels: byte offsets
// of the left and right texel in a texture row, the colour weights of the right
// texel (0 to 255) and of the left one (256 - that), and the alpha weights of the
// right texel and of the left one (summing to 514 times the 0 to 64 opacity).
struct PIX_Column {
    int offset0, offset1;
    int colorWeight1, colorWeight0;
    int alphaWeight1, alphaWeight0;
};

// One row of a resampled layer: count pixels, column i from columns[i], blended
// between texture rows row0 (weight 256 - v) and row1 (weight v).
void PIX_resampleRow(unsigned char* row, int count, PIX_Column const* columns, unsigned char const* row0,
                     unsigned char const* row1, int v, int channels, unsigned char const* table);

// The same row taken apart for later draws, from columns made at opacity 1 (alpha
// weights summing to 514): per pixel the alpha sum before the opacity and shift
// (alphas) and channels - 1 tone bytes (the gradient position, or red, green, blue).
void PIX_resampleRowApart(std::uint32_t* alphas, unsigned char* tones, int count, PIX_Column const* columns,
                          unsigned char const* row0, unsigned char const* row1, int v, int channels);

// Draws a row taken apart by PIX_resampleRowApart at the opacity p (0 to 64 in 64ths);
// the pixels come out as PIX_resampleRow would draw them.
void PIX_drawResampledRow(unsigned char* row, int count, std::uint32_t const* alphas,
                          unsigned char const* tones, int channels, unsigned char const* table, int p);

} // namespace zek
