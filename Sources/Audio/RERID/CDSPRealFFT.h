#pragma once
#include "CBuffer.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CSyncObject.h"

namespace zek {

// The FFT library's forward and inverse plans of one order, shared by the whole
// process. They are estimated, never measured: the library's choice of algorithm then
// depends on the processor alone, not on timings or on what another process saved, so
// that a transform gives the same result, bit for bit, in every run on one machine. A
// set is never changed once published, so any number of threads may transform
// with it at the same time. They transform from one array to another (the faster
// form); both start on a 16-byte boundary (the
// sample blocks of CDSPBlockManager do) and do not overlap. A time array holds the
// size real values, a spectrum the size / 2 + 1 complex bins (re, im) of the
// library's own layout (size + 2 doubles). The forward transform keeps its input,
// the inverse overwrites it.
struct CDSPRealFFTPlans {
    int order = 0;
    int size = 1;
    double scale = 1.0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;

    void forward(double* time, double* spectrum) const;
    void inverse(double* spectrum, double* time) const;
};

// One real-FFT set-up of 2^order doubles, lent out by CDSPRealFFTKeeper. Transforms
// are unscaled: forward then inverse multiplies by `size`; callers apply `scale`.
// Used by one holder at a time (every transform writes the work buffer).
class CDSPRealFFT : public CCheckedObject {
public:
    static constexpr int MaxOrder = 30;

    int order = 0;
    int size = 1;
    double scale = 1.0;
    CDSPRealFFT* next = nullptr;              // next set-up of the same free list; owned
    CDSPRealFFTPlans const* plans = nullptr; // the process-wide plans of the order
    CFixedBuffer<double> workBuffer;          // a time array, then a spectrum (see spectrumWork)

    CDSPRealFFT() = default;
    CDSPRealFFT(const CDSPRealFFT&) = delete;
    CDSPRealFFT& operator=(const CDSPRealFFT&) = delete;
    // Deletes `next` first, so deleting a list head deletes the whole list.
    ~CDSPRealFFT();

    // Packed "Perm" spectrum of S = size values: element 0 is bin 0, element 1 bin S/2,
    // elements 2k and 2k + 1 the real and imaginary parts of bin k (0 < k < S/2).
    // Forward: S real values to Perm, in place. Inverse: Perm to S real values.
    void forwardPerm(double* data);
    void inversePerm(double* data);

    // The library's own layout, used by the convolver: `data` holds S + 2 doubles,
    // the S real values at its start or the S/2 + 1 complex bins (re, im) after the
    // forward transform. In place; allocate nothing and lock nothing.
    void forward(double* data);
    void inverse(double* data);

    // The shared plans of an order (0 to 30), made on first request; null when the
    // order is out of range or the library refuses. Once made, the answer is read
    // without a lock; making them plans on the calling thread, so the audio thread
    // should only ask for orders made ready with preparePlans.
    static CDSPRealFFTPlans const* getPlans(int order);
    // Makes the plans of the orders from lowest to highest ready, on a thread that may
    // wait (never the audio thread). Later calls for ready orders cost nothing.
    static void preparePlans(int lowestOrder, int highestOrder);
    // Deletes the cached set-ups and every order's plans, and frees the library's own
    // memory, as at the start of the process: the next request plans anew. Nothing may
    // hold a set-up or plans: the module's exit and unload call it, and tests between
    // cases.
    static void releasePlans();

private:
    friend class CDSPRealFFTKeeper;
    // Takes the shared plans and the work buffer; false when either fails.
    bool create(int order);
    double* spectrumWork() const;
};

// Lends one set-up from the process-wide cache (one free list per order, last
// released first reused) and gives it back when destroyed. Any thread; the cache is
// guarded by StateSync, under which the FFT library's planner also runs.
class CDSPRealFFTKeeper {
public:
    CDSPRealFFTKeeper() = default;
    CDSPRealFFTKeeper(const CDSPRealFFTKeeper&) = delete;
    CDSPRealFFTKeeper& operator=(const CDSPRealFFTKeeper&) = delete;
    ~CDSPRealFFTKeeper() { release(); }

    // Takes a set-up of the order (0 to 30) from the cache or creates one, giving
    // back one held before. Returns an error code; the keeper is then empty.
    long acquire(int order);
    // Gives the held set-up back to the cache now.
    void release();

    CDSPRealFFT* get() const { return fft_; }
    CDSPRealFFT* operator->() const { return fft_; }

    // Heads of the free lists, indexed by order; only under StateSync.
    static CDSPRealFFT* FFTObjects[CDSPRealFFT::MaxOrder + 1];
    static CSyncObject StateSync;

private:
    CDSPRealFFT* fft_ = nullptr;
};

} // namespace zek
