#pragma once
#include "CDSPBlockManager.h"
#include "CMemoryBlockPoolAllocator.h"

namespace zek {

// Convolves one channel with a short kernel sample by sample, without latency. The
// history keeps every sample twice, n positions apart, so the last n samples always
// form one contiguous window. Owned by the FIR module; built on the thread that
// updates it and processed on the audio thread, where it neither allocates nor locks.
class CDSPBruteConvolver : public CCheckedObject {
public:
    // Longest head of a kernel that the zero-latency split gives to this convolver;
    // a partitioned convolver with this first block takes the taps from here on.
    static constexpr int ZeroLatencyTaps = 64;

    // Copies the n >= 1 taps. A failure leaves the convolver without taps (it then
    // outputs silence) and is kept for takeError().
    CDSPBruteConvolver(CDSPBlockManager* manager, double const* taps, int n);
    CDSPBruteConvolver(const CDSPBruteConvolver&) = delete;
    CDSPBruteConvolver& operator=(const CDSPBruteConvolver&) = delete;
    ~CDSPBruteConvolver();

    long takeError() {
        long e = error_;
        error_ = 0;
        return e;
    }

    // Writes the convolution of m samples to out.
    void process(double const* in, double* out, int m) { run<false>(in, out, m); }
    // Adds the convolution of m samples to out.
    void processAdd(double const* in, double* out, int m) { run<true>(in, out, m); }
    // The next block first fills the history from its first input sample.
    void restart() { primed = 1; }

    unsigned char primed = 1;
    CDSPBlockRef taps; // n doubles
    int tapCount = 0;
    int lastPosition = 0; // n - 1
    CDSPBlockRef history; // 2n doubles
    int position = 0;     // where the next input sample is stored

private:
    template <bool Add> void run(double const* in, double* out, int m);

    long error_ = 0;
};

} // namespace zek
