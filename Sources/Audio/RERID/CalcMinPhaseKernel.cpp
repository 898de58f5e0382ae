#include "CalcMinPhaseKernel.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "CDSPBlockManager.h"
#include "CDSPRealFFT.h"
#include "CErrorCode.h"

namespace zek {

namespace {

// Bits of each byte value; 0 counts as one bit.
struct BitTable {
    unsigned char bits[256];
    constexpr BitTable() : bits() {
        bits[0] = 1;
        for (int i = 1; i < 256; ++i) {
            int b = 0;
            for (int v = i; v; v >>= 1)
                ++b;
            bits[i] = (unsigned char)b;
        }
    }
};
constexpr BitTable BitOccupancy;

// Magnitudes below this fraction of the largest are raised to it before the
// logarithm, so a spectral zero gives a deep but finite notch.
constexpr double MagnitudeFloor = 1e-12;

long conversionError(int n) {
    return ZEK_ERROR(0, "Audio/RERID/CalcMinPhaseKernel", CString::EmptyString,
                     "@zekstr_calcMinPhaseKernel_Failed Cannot convert a kernel of %1 taps to minimum phase.",
                     CString::itos(n));
}

} // namespace

int getBitOccupancy(int value) {
    auto v = (unsigned)value;
    int extra = 0;
    while (v > 255) {
        v >>= 8;
        extra += 8;
    }
    return BitOccupancy.bits[v] + extra;
}

long calcMinPhaseKernel(double* kernel, int n, CDSPBlockManager* scratch) {
    if (n < 1) return 0;
    const int order = getBitOccupancy(2 * n - 1);
    if (order > CDSPRealFFT::MaxOrder) return conversionError(n);
    const int S = 1 << order;
    const int H = S / 2;

    // Spectra in the library's layout: bin k at 2k (re) and 2k + 1 (im), k = 0 ... H.
    CDSPRealFFTPlans const* fft = CDSPRealFFT::getPlans(order);
    CDSPScratch timeStore, spectrumStore, magStore;
    double* time = timeStore.allocate(scratch, S);
    double* bins = spectrumStore.allocate(scratch, S + 2);
    double* mag = magStore.allocate(scratch, H + 1);
    if (!fft || !time || !bins || !mag) return conversionError(n);
    std::memcpy(time, kernel, sizeof(double) * n);
    std::memset(time + n, 0, sizeof(double) * (S - n));
    const double scale = fft->scale;

    fft->forward(time, bins);

    // Magnitudes (bins 0 and H keep their signs), then the log magnitude spectrum.
    mag[0] = bins[0];
    mag[H] = bins[2 * H];
    double largest = std::fmax(std::fabs(mag[0]), std::fabs(mag[H]));
    for (int k = 1; k < H; ++k) {
        mag[k] = std::sqrt(bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1]);
        largest = std::fmax(largest, mag[k]);
    }
    const double floor = largest > 0.0 ? largest * MagnitudeFloor : DBL_MIN;
    for (int k = 0; k <= H; ++k) {
        bins[2 * k] = std::log(std::fmax(std::fabs(mag[k]), floor));
        bins[2 * k + 1] = 0.0;
    }

    // Real cepstrum, folded into a causal sequence: its transform's imaginary part
    // is the minimum-phase phase.
    fft->inverse(bins, time);
    for (int i = 0; i < H; ++i)
        time[i] *= scale;
    for (int i = H; i < S; ++i)
        time[i] *= -scale;
    fft->forward(time, bins);

    // The minimum-phase response is real and positive at 0 and at half the rate; the
    // sign of bin 0 (the kernel's polarity) carries over to the whole response. Bin
    // S/2 does not keep a sign of its own: a linear-phase kernel with an odd delay
    // has it negative, which would leave an alternating error on every tap.
    const double polarity = mag[0] < 0.0 ? -1.0 : 1.0;
    bins[0] = polarity * std::fabs(mag[0]);
    bins[1] = 0.0;
    bins[2 * H] = polarity * std::fabs(mag[H]);
    bins[2 * H + 1] = 0.0;
    for (int k = 1; k < H; ++k) {
        const double phase = bins[2 * k + 1];
        const double m = polarity * mag[k];
        bins[2 * k] = m * std::cos(phase);
        bins[2 * k + 1] = m * std::sin(phase);
    }
    fft->inverse(bins, time);
    for (int i = 0; i < n; ++i)
        kernel[i] = time[i] * scale;
    return 0;
}

} // namespace zek
