#pragma once
#include <atomic>

#include "CArray.h"
#include "CBuffer.h"
#include "CDSPBlockManager.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CPtr.h"
#include "CSyncObject.h"
#include "CWorkerThreadPool.h"

namespace zek {

// Designs the equaliser's FIR kernels: a symmetric kernel whose magnitude runs along
// straight lines (in linear frequency) between gains at fixed frequency points, flat
// below the first and above the last point, under a cosine window; optionally made
// minimum phase. One designer per combination of its six key values lives in a
// process-wide list until unload. After getObject, its tables are read-only and any
// number of threads may build kernels; each build sums half of the terms on the
// calling thread and half on one worker thread. The last 16 kernels are cached.
class CDSPFIREQ : public CCheckedObject {
public:
    static constexpr int MaxCachedKernels = 16;

    // One cached kernel, owned by its designer.
    struct CCachedKernel : public CCheckedObject {
        CArray<double, 32> gains;   // the pointCount gains it was built from
        CBuffer<double, 48> kernel; // 2N - 1 taps
        bool isMinPhase = false;
        CCachedKernel* next = nullptr; // next less recently used
    };

    // One term of a build: weightA x rowA + weightB x rowB.
    struct CBuildOp {
        const double* rowA;
        const double* rowB;
        double weightA;
        double weightB;
    };

    // The share of a build summed on a worker thread. Owns nothing. It lives in the
    // build's own storage: the pool that deletes it only ends its life and frees
    // nothing, so that a build allocates no job.
    class CBuildThread : public CWorkerThread {
    public:
        CBuildThread(CBuildOp const* ops, int opCount, double* result, int length)
            : ops(ops), opCount(opCount), result(result), length(length) {}
        // Sums its terms into result; never fails.
        long performWork() override;

        static void* operator new(std::size_t, void* where) noexcept { return where; }
        static void operator delete(void*) noexcept {}

        CBuildOp const* ops;
        int opCount;
        double* result; // `length` doubles
        int length;
    };

    // One segment of the response in frequency order: gains of its end points and
    // its extent in x = 2 f / sampleRate, clipped at x = 1. The gain at a clipped end
    // lies `endWeight` of the way from gain a to gain b.
    struct CSegment {
        int gainA;
        int gainB;
        double xa;
        double xb;
        double endWeight;
    };

    double sampleRate = 0.0;
    double length = 0.0; // kernel length in samples, may be fractional
    int halfLength = 0;  // N = ceil(length / 2); a linear-phase kernel delays by N - 1
    int rowStride = 0;   // N rounded up to even
    int fullLength = 0;  // 2N; a kernel has 2N - 1 taps
    int pointCount = 0;
    double minFreq = 0.0;
    double maxFreq = 0.0;
    bool isLogSpacing = false;
    CDSPFIREQ* next = nullptr;   // next designer of the list; owned
    CFixedBuffer<double> points; // x of each point
    CFixedBuffer<double> tableA; // one row of rowStride per segment; index N - 1 - m is tap m
    CFixedBuffer<double> tableB;
    CFixedBuffer<CSegment> segments;
    int segmentCount = 0;
    bool hasLowSegment = false;             // minFreq > 0: flat from 0 to the first point
    bool hasHighSegment = false;            // the last point lies below 1: flat from it to 1
    CSyncObject sync;                       // guards the kernel cache
    CCachedKernel* cachedKernels = nullptr; // most recently used first; owned
    int cachedKernelCount = 0;
    CCachedKernel* spareKernels = nullptr; // entries made ready by init, not yet used; owned

    // Longest kernel designed, in samples: tables grow with length times points.
    static constexpr double MaxLength = 65536.0;

    // The designer for these key values, created on first request; null when the
    // sample rate is not positive or memory is exhausted. Point counts below 1, lengths
    // outside 1 to MaxLength samples and non-positive or inverted frequency bounds are
    // clamped first.
    static CDSPFIREQ* getObject(double sampleRate, double length, int pointCount, double minFreq,
                                double maxFreq, bool isLogSpacing);

    // Writes the 2N - 1 taps for the pointCount linear gains to out, then zeroCount
    // zeros. Returns an error code; out is then unspecified. With a block manager, the
    // working memory comes from it (see CDSPScratch) and the build allocates nothing.
    long buildKernel(double const* gains, double* out, bool isMinPhase, int zeroCount,
                     CDSPBlockManager* scratch = nullptr);

    CDSPFIREQ() = default;
    CDSPFIREQ(const CDSPFIREQ&) = delete;
    CDSPFIREQ& operator=(const CDSPFIREQ&) = delete;
    // Deletes the next designer first, then the cache and the tables.
    ~CDSPFIREQ();

    static CPtrKeeper<CDSPFIREQ*> Objects; // head of the designer list
    static CSyncObject ObjectsSync;

private:
    // The head of the list as last published, for look-ups without ObjectsSync: a
    // designer is published whole, and the list only grows at its head until unload.
    static std::atomic<CDSPFIREQ*> PublishedHead;
    // The designer with these (clamped) key values in the list from `head`, or null.
    static CDSPFIREQ* find(CDSPFIREQ* head, double rate, double len, int count, double lowFreq, double highFreq,
                           bool logSpacing);

    // Computes the derived fields and the tables from the key fields.
    long init();
    // Sums the terms [0, count) into acc (n values): the first half on the calling
    // thread, the second into jobResult on a worker thread (or here, without one).
    static void sumTerms(CBuildOp const* ops, int count, double* acc, double* jobResult, int n);
    bool lookUp(double const* gains, double* out, bool isMinPhase, int zeroCount);
    void insert(double const* gains, double const* kernel, bool isMinPhase);
    static void accumulate(CBuildOp const* ops, int count, double* acc, int n);
};

} // namespace zek
