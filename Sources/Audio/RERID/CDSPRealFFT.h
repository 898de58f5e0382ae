#pragma once
#include "CBuffer.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CString.h"
#include "CSyncObject.h"

namespace zek {

// The FFT library's forward and inverse plans of one order, shared by the whole
// process: first estimated (or read from the saved wisdom), later replaced by measured
// ones; a set is never changed once published, so any number of threads may transform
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
    // The set these replaced, kept (and owned) until unload: a transform may still use it.
    CDSPRealFFTPlans* replaced = nullptr;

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
    // The newest plans of the order of `plans` (which is one of them): a holder calls it
    // between two transforms to move on to measured plans. No lock; never null.
    static CDSPRealFFTPlans const* latestPlans(CDSPRealFFTPlans const* plans);
    // Makes the plans of the orders from lowest to highest ready at once, on a thread
    // that may wait (never the audio thread): the first call reads the wisdom saved in
    // the user's cache folder; orders it does not cover get estimated plans now, and a
    // planner thread, after a pause of two seconds, measures better ones, publishes each
    // as it is done and saves the grown wisdom. Later calls for ready orders cost nothing.
    static void preparePlans(int lowestOrder, int highestOrder);
    // Ends the planner's pause and waits until it has measured every order asked for and
    // saved the wisdom (tests).
    static void waitForMeasuredPlans();
    // Ends the planner thread after the order it is measuring, saving what it measured;
    // estimated plans stay for the orders left. A later preparePlans starts it again.
    static void finishPlanner();
    // The pause of a planner before it measures (0: until waitForMeasuredPlans or
    // finishPlanner) and its cap on the time per measured plan (negative: none). Tests set
    // neither, so that a loaded machine measures what an idle one does, at the time the
    // test asks.
    struct PlannerTimes {
        double pauseSeconds = 2.0;
        double measureSeconds = 4.0;
    };
    // Sets the times of planners started later; returns the times before.
    static PlannerTimes setPlannerTimes(PlannerTimes times);
    // Ends the planner, deletes the cached set-ups and every order's plans and forgets the
    // wisdom, as at the start of the process: the next request plans anew, and the next
    // preparePlans reads the wisdom file again. Nothing may hold a set-up or plans: the
    // module's exit and unload call it, and tests between cases.
    static void releasePlans();
    // The wisdom file: fftw-wisdom in the "zek" folder of the user's cache folder
    // ($XDG_CACHE_HOME, else ~/.cache); empty when there is no home folder.
    static CString getWisdomFileName();
    // Reads a wisdom file into the library; false (and nothing read) when it is
    // missing, damaged or made for another library version or processor.
    static bool loadWisdom(CString const& fileName);
    // Writes the library's wisdom to the file, replacing it whole; false on failure.
    static bool saveWisdom(CString const& fileName);

private:
    friend class CDSPRealFFTKeeper;
    // Takes the shared plans and the work buffer; false when either fails.
    bool create(int order);
    double* spectrumWork() const;
};

// Lends one set-up from the process-wide cache (one free list per order, last
// released first reused) and gives it back when destroyed. Any thread; the cache is
// guarded by StateSync, under which the FFT library's planner and wisdom also run.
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
