#pragma once
#include "CBuffer.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CSyncObject.h"

namespace zek {

// One real-FFT set-up of 2^order doubles, lent out by CDSPRealFFTKeeper. Transforms
// are unscaled: forward then inverse multiplies by `size`; callers apply `scale`.
// Used by one holder at a time (every transform writes the work buffer).
class CDSPRealFFT : public CCheckedObject {
public:
    static constexpr int MaxOrder = 30;

    int order = 0;
    int size = 1;
    double scale = 1.0;
    CDSPRealFFT* next = nullptr; // next set-up of the same free list; owned
    void* forwardPlan = nullptr; // the FFT library's plans, made in place on workBuffer
    void* inversePlan = nullptr;
    CFixedBuffer<double> workBuffer; // size + 2 doubles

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

private:
    friend class CDSPRealFFTKeeper;
    // Builds the plans; false when the library or the memory refuses.
    bool create(int order);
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
