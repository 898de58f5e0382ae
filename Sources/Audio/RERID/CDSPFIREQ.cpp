/*
 * Designs FIR kernels from gains given at fixed frequency points. getObject hands out one shared
 * designer per set of parameters, and its init precomputes two coefficient rows for each straight
 * segment between points. buildKernel then only has to weight and add these rows, half of them on
 * a worker thread, mirror the result and convert it to minimum phase if asked. Finished kernels go
 * into a small cache that is searched before any build. The tables stay unchanged after init, so
 * the lock of a designer covers just its cache.
 */
#include "CDSPFIREQ.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

#include "CErrorCode.h"
#include "CalcMinPhaseKernel.h"
#include "DSPVectorOps.h"

namespace zek {

// ObjectsSync guards additions to the chain in Objects; PublishedHead repeats the chain's head for
// readers that take no lock.
CSyncObject CDSPFIREQ::ObjectsSync;
CPtrKeeper<CDSPFIREQ*> CDSPFIREQ::Objects;
std::atomic<CDSPFIREQ*> CDSPFIREQ::PublishedHead{nullptr};

namespace {

// Lowest first point of a logarithmic axis whose bound was not positive.
constexpr double LowestLogFreq = 1.0;

// Where the designer's pool locates its errors.
constexpr char const* PoolLocation = "/derize/Sources/Audio/RERID/../../Core/CWorkerThreadPool";

long memoryError() {
    return ZEK_ERROR(0, "Audio/RERID/CDSPFIREQ", CString::EmptyString,
                     "@zekstr_CDSPFIREQ_OutOfMemory No memory for the equaliser design.");
}

// Writes an error record to the log and frees it.
void logError(long err) {
    CErrorCodeInfo::fromCode(err)->echoLines();
    freeErrorCode(err);
}

inline bool aligned16(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

// sin and cos of pi m x for m = 0 ... n - 1; exact at x = 0 and x = 1.
void sinCosRow(double x, int n, double* s, double* c) {
    // At x = 1 the computed sine of pi m would be a tiny residue instead of 0, so both ends are
    // set directly.
    if (x == 0.0 || x == 1.0) {
        for (int m = 0; m < n; ++m) {
            s[m] = 0.0;
            c[m] = (x == 1.0 && (m & 1)) ? -1.0 : 1.0;
        }
        return;
    }
    for (int m = 0; m < n; ++m) {
        const double t = std::numbers::pi * m * x;
        s[m] = std::sin(t);
        c[m] = std::cos(t);
    }
}

} // namespace

CDSPFIREQ::~CDSPFIREQ() {
    // Each designer deletes its successor, so deleting the head frees the whole chain.
    delete next;
    for (CCachedKernel* list : {cachedKernels, spareKernels}) {
        while (CCachedKernel* entry = list) {
            list = entry->next;
            delete entry;
        }
    }
}

CDSPFIREQ* CDSPFIREQ::getObject(double rate, double len, int count, double lowFreq, double highFreq,
                                bool logSpacing) {
    // Arguments are normalised before the search, so requests that end up with the same values
    // share a designer. The negated comparisons also catch NaN, which would never compare equal in
    // find.
    if (!(rate > 0.0) || !std::isfinite(rate)) return nullptr;
    if (!(len >= 1.0) || !std::isfinite(len)) len = 1.0;
    if (len > MaxLength) len = MaxLength;
    if (count < 1) count = 1;
    if (logSpacing) {
        if (!(lowFreq > 0.0)) lowFreq = LowestLogFreq;
    } else if (!(lowFreq >= 0.0)) {
        lowFreq = 0.0;
    }
    if (!(highFreq >= lowFreq)) highFreq = lowFreq;

    // Known designers are found without the lock: the audio thread asks on every rebuild.
    if (CDSPFIREQ* d = find(PublishedHead.load(std::memory_order_acquire), rate, len, count, lowFreq, highFreq,
                            logSpacing))
        return d;
    CSyncKeeper keeper(ObjectsSync);
    // Another thread may have added the same designer between the search above and taking the
    // lock.
    if (CDSPFIREQ* d = find(Objects.get(), rate, len, count, lowFreq, highFreq, logSpacing)) return d;
    auto* designer = new CDSPFIREQ;
    if (!designer) return nullptr;
    designer->sampleRate = rate;
    designer->length = len;
    designer->pointCount = count;
    designer->minFreq = lowFreq;
    designer->maxFreq = highFreq;
    designer->isLogSpacing = logSpacing;
    if (long err = designer->init()) {
        logError(err);
        delete designer;
        return nullptr;
    }
    // The new designer is complete and linked to the old chain before the release store. A reader
    // that gets it through the acquire load therefore sees all fields and can follow next.
    designer->next = Objects.take();
    Objects = designer;
    PublishedHead.store(designer, std::memory_order_release);
    return designer;
}

CDSPFIREQ* CDSPFIREQ::find(CDSPFIREQ* head, double rate, double len, int count, double lowFreq, double highFreq,
                           bool logSpacing) {
    for (CDSPFIREQ* d = head; d; d = d->next) {
        if (d->sampleRate == rate && d->length == len && d->pointCount == count && d->minFreq == lowFreq &&
            d->maxFreq == highFreq && d->isLogSpacing == logSpacing)
            return d;
    }
    return nullptr;
}

long CDSPFIREQ::init() {
    // N counts the centre tap and one side, so a kernel has 2N - 1 taps: length 9 gives N = 5,
    // rows of 6, fullLength 10 and 9 taps. The even row stride keeps each row a multiple of 16
    // bytes from the table's start.
    const int N = (int)std::ceil(length * 0.5);
    halfLength = N;
    rowStride = N + (N % 2);
    fullLength = 2 * N;

    // Point positions; a single point needs no spacing.
    double* x = points.allocate(pointCount);
    if (!x) return memoryError();
    // One recurrence f * ratio + step serves both axes: a linear one keeps ratio 1, a logarithmic
    // one step 0. From 20 to 20480 with 11 points the ratio is 2.
    double ratio = 1.0, step = 0.0;
    if (pointCount > 1) {
        if (isLogSpacing)
            ratio = std::exp(std::log(maxFreq / minFreq) / (pointCount - 1));
        else
            step = (maxFreq - minFreq) / (pointCount - 1);
    }
    double f = minFreq;
    for (int k = 0; k < pointCount; ++k) {
        // Positions are relative to half the sample rate: 12000 at a rate of 48000 becomes 0.5.
        x[k] = 2.0 * f / sampleRate;
        f = f * ratio + step;
    }

    // Segments in frequency order, clipped at half the sample rate.
    hasLowSegment = minFreq > 0.0;
    if (!hasLowSegment) x[0] = 0.0;
    hasHighSegment = x[pointCount - 1] < 1.0;
    // At most pointCount - 1 segments between points, plus a flat one at either end.
    CSegment* seg = segments.allocate(pointCount + 1);
    if (!seg) return memoryError();
    segmentCount = 0;
    auto addSegment = [&](double xa, double xb, int ga, int gb) {
        double endWeight = 1.0;
        // Dropping segments without width also keeps the division by delta below away from zero.
        if (xa >= 1.0 || !(xb > xa)) return;
        if (xb > 1.0) {
            // The share of the gain change that is reached at the cut: a segment from 0.8 to 1.2
            // ends at 1.0 with weight 0.5.
            endWeight = (1.0 - xa) / (xb - xa);
            xb = 1.0;
        }
        seg[segmentCount++] = CSegment{ga, gb, xa, xb, endWeight};
    };
    if (hasLowSegment) addSegment(0.0, x[0], 0, 0);
    for (int k = 0; k + 1 < pointCount; ++k)
        addSegment(x[k], x[k + 1], k, k + 1);
    if (hasHighSegment) addSegment(x[pointCount - 1], 1.0, pointCount - 1, pointCount - 1);

    // Window and the two coefficient rows of every segment; sines and cosines of a
    // segment's start are those of the previous segment's end.
    const int rows = segmentCount > 0 ? segmentCount : 1;
    double* a = tableA.allocate(rows * rowStride);
    double* b = tableB.allocate(rows * rowStride);
    CFixedBuffer<double> scratch;
    double* w = scratch.allocate(5 * N);
    if (!a || !b || !w) return memoryError();
    std::memset(a, 0, sizeof(double) * rows * rowStride);
    std::memset(b, 0, sizeof(double) * rows * rowStride);
    double *sa = w + N, *ca = w + 2 * N, *sb = w + 3 * N, *cb = w + 4 * N;
    // m stays below length / 2, so the window is positive throughout; for length 9 it falls from 1
    // to cos(80 degrees), about 0.17.
    for (int m = 0; m < N; ++m)
        w[m] = std::cos(std::numbers::pi * m / length);

    double lastX = -1.0;
    for (int s = 0; s < segmentCount; ++s) {
        const double xa = seg[s].xa, xb = seg[s].xb, delta = xb - xa;
        if (xa == lastX) {
            std::swap(sa, sb);
            std::swap(ca, cb);
        } else {
            sinCosRow(xa, N, sa, ca);
        }
        sinCosRow(xb, N, sb, cb);
        lastX = xb;

        double* rowA = a + s * rowStride;
        double* rowB = b + s * rowStride;
        // Rows hold the centre tap last, at N - 1, and tap m at N - 1 - m. Weighted as in
        // buildKernel, these two entries give the segment's mean gain times its width.
        rowA[N - 1] = -(xa + xb) * 0.5;
        rowB[N - 1] = -1.0;
        for (int m = 1; m < N; ++m) {
            const double t = std::numbers::pi * m;
            const double k = w[m] / (t * delta);
            // Closed form of the integral of the segment's straight gain line times cos(pi m x),
            // split into the part that grows with x (rowA) and the constant part (rowB), with the
            // window applied.
            rowA[N - 1 - m] = k * (xa * sa[m] - xb * sb[m] - (cb[m] - ca[m]) / t);
            rowB[N - 1 - m] = k * (sa[m] - sb[m]);
        }
    }

    // The cache entries are made here, so that a build only fills them.
    const int taps = fullLength - 1;
    for (int e = 0; e < MaxCachedKernels; ++e) {
        auto* entry = new CCachedKernel;
        if (!entry) return memoryError();
        // Linked in before its buffers are checked, so that the destructor frees it if init fails.
        entry->next = spareKernels;
        spareKernels = entry;
        entry->gains.setItemCount(pointCount);
        entry->kernel.increaseCapacity(taps);
        if (!entry->gains.getPtr() || !entry->kernel.getPtr()) return memoryError();
    }
    return 0;
}

bool CDSPFIREQ::lookUp(double const* gains, double* out, bool isMinPhase, int zeroCount) {
    CSyncKeeper keeper(sync);
    CCachedKernel* previous = nullptr;
    for (CCachedKernel* entry = cachedKernels; entry; previous = entry, entry = entry->next) {
        if (entry->isMinPhase != isMinPhase) continue;
        int i = 0;
        // Gains must match exactly; the smallest change leads to a new build.
        while (i < pointCount && entry->gains[i] == gains[i])
            ++i;
        if (i < pointCount) continue;
        const int taps = fullLength - 1;
        // Copied under the lock, because insert may reuse this entry for another kernel as soon as
        // the lock is free.
        std::memcpy(out, entry->kernel.getPtr(), sizeof(double) * taps);
        if (zeroCount > 0) std::memset(out + taps, 0, sizeof(double) * zeroCount);
        // A hit moves to the front, which keeps the list ordered by last use for insert.
        if (previous) {
            previous->next = entry->next;
            entry->next = cachedKernels;
            cachedKernels = entry;
        }
        return true;
    }
    return false;
}

void CDSPFIREQ::insert(double const* gains, double const* kernel, bool isMinPhase) {
    CSyncKeeper keeper(sync);
    CCachedKernel* entry = nullptr;
    if (cachedKernelCount >= MaxCachedKernels) {
        // Reuse the least recently used entry, the last of the list.
        CCachedKernel** link = &cachedKernels;
        while ((*link)->next)
            link = &(*link)->next;
        entry = *link;
        *link = nullptr;
    } else {
        entry = spareKernels;
        // Without a spare entry the kernel just stays uncached; the caller already has its result.
        if (!entry) return;
        spareKernels = entry->next;
        ++cachedKernelCount;
    }
    entry->gains.setItemCount(pointCount);
    std::memcpy(entry->gains.getPtr(), gains, sizeof(double) * pointCount);
    const int taps = fullLength - 1;
    if (entry->kernel.getCapacity() < taps) entry->kernel.increaseCapacity(taps);
    std::memcpy(entry->kernel.getPtr(), kernel, sizeof(double) * taps);
    entry->isMinPhase = isMinPhase;
    entry->next = cachedKernels;
    cachedKernels = entry;
}

void CDSPFIREQ::accumulate(CBuildOp const* ops, int count, double* acc, int n) {
    for (int i = 0; i < n; ++i)
        acc[i] = 0.0;
    for (int t = 0; t < count; ++t)
        DSP_addWeightedRows(acc, ops[t].rowA, ops[t].rowB, ops[t].weightA, ops[t].weightB, n);
}

long CDSPFIREQ::CBuildThread::performWork() {
    // Writes only the job's own result array, so it needs no lock against the caller's half.
    accumulate(ops, opCount, result, length);
    return 0;
}

void CDSPFIREQ::sumTerms(CBuildOp const* ops, int count, double* acc, double* jobResult, int n) {
    // The caller takes the smaller half: of 7 segments it sums 3 and the job 4.
    const int split = count / 2;
    // The job's storage outlives the pool, which ends the job's life.
    alignas(CBuildThread) unsigned char jobStorage[sizeof(CBuildThread)];
    CWorkerThreadPool pool(PoolLocation);
    CBuildThread* job = new (jobStorage) CBuildThread(ops + split, count - split, jobResult, n);
    if (long err = pool.add(job)) {
        // No thread for the job: the caller sums its share below.
        logError(err);
        delete job;
        job = nullptr;
    } else {
        pool.start();
    }
    accumulate(ops, split, acc, n);
    if (job) {
        // jobResult may be read only after this wait.
        if (long err = pool.wait()) logError(err);
    } else {
        accumulate(ops + split, count - split, jobResult, n);
    }
    DSP_add2i(jobResult, acc, n);
}

long CDSPFIREQ::buildKernel(double const* gains, double* out, bool isMinPhase, int zeroCount,
                            CDSPBlockManager* scratch) {
    if (lookUp(gains, out, isMinPhase, zeroCount)) return 0;

    const int N = halfLength;
    const int taps = fullLength - 1;
    CDSPScratch temp, jobBuffer, opBuffer;
    static_assert(sizeof(CBuildOp) % sizeof(double) == 0);
    constexpr int OpDoubles = int(sizeof(CBuildOp) / sizeof(double));
    // The sum goes straight into out when that is 16-byte aligned, and otherwise through a
    // temporary half.
    double* half = aligned16(out) ? out : temp.allocate(scratch, N);
    auto* ops = reinterpret_cast<CBuildOp*>(opBuffer.allocate(scratch, OpDoubles * (segmentCount > 0 ? segmentCount : 1)));
    double* jobResult = jobBuffer.allocate(scratch, N);
    if (!half || !ops || !jobResult) return memoryError();

    const int T = segmentCount;
    for (int s = 0; s < T; ++s) {
        const CSegment& g = segments[s];
        const double ga = gains[g.gainA];
        // The gain at the segment's end, interpolated when the segment was cut at half the sample
        // rate.
        const double gb = ga + g.endWeight * (gains[g.gainB] - ga);
        // For gains 2 and 1 from 0.25 to 0.75 the weights are 1 and -1.25. The centre tap gets
        // -0.5 + 1.25 = 0.75, the mean gain 1.5 times the width 0.5.
        ops[s] = CBuildOp{tableA.getPtr() + s * rowStride, tableB.getPtr() + s * rowStride, ga - gb,
                          g.xa * gb - g.xb * ga};
    }
    sumTerms(ops, T, half, jobResult, N);

    if (half != out) std::memcpy(out, half, sizeof(double) * N);
    // Mirrors the half around the centre tap, which makes the kernel linear-phase: for N = 5,
    // out[5] = out[3] up to out[8] = out[0].
    for (int m = 1; m < N; ++m)
        out[N - 1 + m] = out[N - 1 - m];
    if (isMinPhase)
        if (long err = calcMinPhaseKernel(out, taps, scratch)) return ZEK_PASS_ERROR(err, "Audio/RERID/CDSPFIREQ");
    // out must have room for zeroCount values beyond the taps. They are not cached, so a later hit
    // may ask for a different number.
    if (zeroCount > 0) std::memset(out + taps, 0, sizeof(double) * zeroCount);
    // Reached only after a complete build, so a failed conversion never enters the cache.
    insert(gains, out, isMinPhase);
    return 0;
}

} // namespace zek
