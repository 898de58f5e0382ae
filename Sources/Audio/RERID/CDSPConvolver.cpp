#include "CDSPConvolver.h"

#include <cstring>

#include "CErrorCode.h"
#include "CalcMinPhaseKernel.h"

namespace zek {

void DSP_copy(double const* src, double* dst, int n) {
    if (n < 1) return;
    std::memcpy(dst, src, sizeof(double) * (unsigned long)n);
}

void DSP_add2i(double const* src, double* dst, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] += src[i];
}

namespace {

long memoryError() {
    return ZEK_ERROR(0, "Audio/RERID/CDSPConvolver", CString::EmptyString,
                     "@zekstr_CDSPConvolverLevel_init_OutOfMemory No memory for the convolver's blocks.");
}

// Doubles in a level's frames and spectra: 2B samples or B + 1 complex bins.
inline int frameValues(int blockSize) {
    return 2 * blockSize + 2;
}

// a = x * h over `bins` complex values.
inline void multiply(double* __restrict a, double const* __restrict x, double const* __restrict h, int bins) {
    for (int k = 0; k < 2 * bins; k += 2) {
        const double xr = x[k], xi = x[k + 1], hr = h[k], hi = h[k + 1];
        a[k] = xr * hr - xi * hi;
        a[k + 1] = xr * hi + xi * hr;
    }
}

// a += x * h over `bins` complex values.
inline void multiplyAdd(double* __restrict a, double const* __restrict x, double const* __restrict h,
                        int bins) {
    for (int k = 0; k < 2 * bins; k += 2) {
        const double xr = x[k], xi = x[k + 1], hr = h[k], hi = h[k + 1];
        a[k] += xr * hr - xi * hi;
        a[k + 1] += xr * hi + xi * hr;
    }
}

// Relative cost of using a level (its transforms) and of each of its partitions
// (their spectral multiply-accumulate), measured per level.
const double BlockTime[CDSPConvolver::LevelCount] = {0.00024855,  0.000220029, 0.000214842, 0.000269852,
                                                     0.000291851, 0.000307456, 0.000388251, 0.000484103,
                                                     0.000509724, 0.000617706, 0.000698987};
const double PartTime[CDSPConvolver::LevelCount] = {7.8898e-05, 6.8457e-05, 6.4779e-05, 6.684e-05,
                                                    6.5163e-05, 6.3092e-05, 4.6687e-05, 5.0455e-05,
                                                    5.2838e-05, 5.5967e-05, 7.1091e-05};

} // namespace

// ---------------------------------------------------------------------------
// CDSPConvolverLevel

CDSPConvolverLevel::~CDSPConvolverLevel() {
    delete outputNode;
    freeNodes.clear();
    spectra.clear();
    accumulators.clear();
    transform.reset();
    history.reset();
    fft.release();
}

CDSPConvolverNode* CDSPConvolverLevel::takeNode() {
    if (CDSPConvolverNode* node = freeNodes.take()) return node;
    auto* node = new CDSPConvolverNode;
    if (!node) return nullptr;
    node->block.reset(manager->alloc(int(sizeof(double)) * frameValues(blockSize)));
    if (!node->block) {
        delete node;
        return nullptr;
    }
    return node;
}

long CDSPConvolverLevel::init(CDSPBlockManager* blockManager, int order, int count, bool isFirst,
                              double const*& kernel, int& remaining) {
    manager = blockManager;
    blockOrder = order;
    blockSize = 1 << order;
    partitionCount = count;
    const int B = blockSize;
    const int values = frameValues(B);

    if (long err = fft.acquire(order + 1)) return ZEK_PASS_ERROR(err, "Audio/RERID/CDSPConvolver");
    history.reset(manager->alloc(int(sizeof(double)) * B));
    transform.reset(manager->alloc(int(sizeof(double)) * values));
    if (!history || !transform) return memoryError();
    std::memset(transform.get(), 0, sizeof(double) * values);

    if (!outputNode && !(outputNode = takeNode())) return memoryError();
    outputNode->flag = 0;
    outputFunction = isFirst ? DSP_copy : DSP_add2i;
    dcSum = 0.0;

    const double scale = fft->scale;
    for (int p = 0; p < count; ++p) {
        CDSPConvolverNode* spectrum = takeNode();
        if (!spectrum) return memoryError();
        spectra.append(spectrum);
        double* h = spectrum->block.get();
        const int taps = remaining < B ? (remaining > 0 ? remaining : 0) : B;
        for (int i = 0; i < taps; ++i)
            h[i] = kernel[i] * scale;
        std::memset(h + taps, 0, sizeof(double) * (values - taps));
        kernel += taps;
        remaining -= taps;
        fft->forward(h);
        dcSum += h[0];

        CDSPConvolverNode* accumulator = takeNode();
        if (!accumulator) return memoryError();
        accumulator->flag = 0;
        accumulators.append(accumulator);
    }
    primed = 1;
    return 0;
}

void CDSPConvolverLevel::primeFrom(double x0) {
    const int B = blockSize;
    primeSpectrum = x0 * 2.0 * B;
    primeOutput = primeSpectrum * dcSum;
    pendingPrime = 1;
    samplesToBoundary = B;
    double* h = history.get();
    double* o = outputNode->block.get();
    for (int i = 0; i < B; ++i) {
        h[i] = x0;
        o[i] = primeOutput;
    }
    for (CDSPConvolverNode* a = accumulators.head; a; a = a->next)
        a->flag = 0;
    primed = 0;
}

void CDSPConvolverLevel::processBoundary() {
    const int bins = blockSize + 1;
    double* x = transform.get();
    fft->forward(x);

    for (CDSPConvolverNode *h = spectra.head, *a = accumulators.head; h && a; h = h->next, a = a->next) {
        if (a->flag) {
            multiplyAdd(a->block.get(), x, h->block.get(), bins);
        } else {
            a->flag = 1;
            multiply(a->block.get(), x, h->block.get(), bins);
        }
    }
    if (pendingPrime) {
        // The frames before the start were all the DC frame of the first sample: each
        // accumulator receives them through the partitions that lie beyond its own.
        pendingPrime = 0;
        double later = dcSum;
        for (CDSPConvolverNode *h = spectra.head, *a = accumulators.head; h && a; h = h->next, a = a->next) {
            later -= h->block.get()[0];
            a->block.get()[0] += primeSpectrum * later;
        }
    }

    freeNodes.pushFront(outputNode);
    outputNode = accumulators.take();
    fft->inverse(outputNode->block.get());
    CDSPConvolverNode* fresh = freeNodes.take();
    fresh->flag = 0;
    accumulators.append(fresh);
    samplesToBoundary = blockSize;
}

void CDSPConvolverLevel::process(double const* in, double* out, int n) {
    if (n < 1) return;
    if (primed) primeFrom(in[0]);
    const int B = blockSize;
    double* __restrict t = transform.get();
    double* __restrict h = history.get();
    while (n > 0) {
        const int p = B - samplesToBoundary;
        const int chunk = samplesToBoundary < n ? samplesToBoundary : n;
        // The frame is [current block | previous block]; the history keeps the latter.
        std::memcpy(t + p + B, h + p, sizeof(double) * chunk);
        std::memcpy(h + p, in, sizeof(double) * chunk);
        std::memcpy(t + p, in, sizeof(double) * chunk);
        outputFunction(outputNode->block.get() + p, out, chunk);
        if (chunk == samplesToBoundary)
            processBoundary();
        else
            samplesToBoundary -= chunk;
        in += chunk;
        out += chunk;
        n -= chunk;
    }
}

// ---------------------------------------------------------------------------
// CDSPConvolver::CBestSeqFinder

void CDSPConvolver::CBestSeqFinder::retain(double total) {
    if (total < bestCost) {
        bestCost = total;
        bestSequence = currentSequence;
    }
}

void CDSPConvolver::CBestSeqFinder::findBestSequence(double cost, int remaining, int level) {
    currentSequence.add(level);
    cost += BlockTime[level];
    const int B = 16 << level;
    const int needed = (remaining + B - 1) / B;
    if (level == levelCount - 1) {
        currentSequence.add(needed);
        retain(cost + needed * PartTime[level]);
        currentSequence.setItemCount(currentSequence.getCount() - 2);
        return;
    }
    for (int next = level + 1; next < levelCount; ++next) {
        // Partitions before switching, so that the next level starts where its own
        // block delay lines up with the first level.
        const int count = (1 << (next - level)) - 1;
        if ((long long)count * B >= remaining) {
            currentSequence.add(needed);
            retain(cost + needed * PartTime[level]);
        } else {
            currentSequence.add(count);
            findBestSequence(cost + count * PartTime[level], remaining - count * B, next);
        }
        currentSequence.setItemCount(currentSequence.getCount() - 1);
    }
    currentSequence.setItemCount(currentSequence.getCount() - 1);
}

// ---------------------------------------------------------------------------
// CDSPConvolver

int CDSPConvolver::clampFirstBlock(int firstBlock) {
    if (firstBlock <= MinBlock) return MinBlock;
    if (firstBlock >= MaxBlock) return MaxBlock;
    return 1 << getBitOccupancy(firstBlock - 1);
}

CDSPConvolver::CDSPConvolver(CDSPBlockManager* manager, int firstBlock, double const* kernel, int length) {
    firstBlock = clampFirstBlock(firstBlock);
    latency_ = firstBlock;
    if (length <= 0) return;

    CBestSeqFinder finder;
    finder.findBestSequence(0.0, length, getBitOccupancy(firstBlock - 1) - 4);

    double const* taps = kernel;
    int remaining = length;
    for (int i = 0; i + 1 < finder.bestSequence.getCount(); i += 2) {
        CDSPConvolverLevel& level = levels.add();
        if (long err = level.init(manager, finder.bestSequence[i] + 4, finder.bestSequence[i + 1], i == 0,
                                  taps, remaining)) {
            error_ = ZEK_PASS_ERROR(err, "Audio/RERID/CDSPConvolver");
            levels.clear();
            return;
        }
    }
}

CDSPConvolver::~CDSPConvolver() {
    levels.clear();
    freeErrorCode(error_);
}

void CDSPConvolver::process(double const* in, double* out, int n) {
    if (levels.isEmpty()) {
        for (int i = 0; i < n; ++i)
            out[i] = 0.0;
        return;
    }
    for (CDSPConvolverLevel& level : levels)
        level.process(in, out, n);
}

void CDSPConvolver::restart() {
    for (CDSPConvolverLevel& level : levels)
        level.primed = 1;
}

} // namespace zek
