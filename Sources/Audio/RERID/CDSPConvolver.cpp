/*
 * Splits a long FIR kernel into levels of growing block size and adds up their outputs. The
 * constructor lets CBestSeqFinder choose the cheapest sequence of levels, then initialises them in
 * order, each taking its taps from where the one before stopped. During processing a level gathers
 * B samples, transforms them together with the block before, multiplies the stored frames by its
 * partition spectra and emits the result during the next block. The first level overwrites the
 * output and the others add to it, so they must run in order.
 */
#include "CDSPConvolver.h"

#include <cstring>
#include <new>

#include "CErrorCode.h"
#include "CalcMinPhaseKernel.h"

namespace zek {

namespace {

long memoryError() {
    return ZEK_ERROR(0, "Audio/RERID/CDSPConvolver", CString::EmptyString,
                     "@zekstr_CDSPConvolverLevel_init_OutOfMemory No memory for the convolver's blocks.");
}

// Doubles in a level's frames and spectra: 2B samples or B + 1 complex bins.
inline int frameValues(int blockSize) {
    return 2 * blockSize + 2;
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

CDSPConvolverNode* CDSPConvolverNode::make(CDSPBlockManager* manager, int values) {
    dspblk block = manager->alloc(int(sizeof(double)) * (HeaderDoubles + values));
    if (!block) return nullptr;
    return ::new (block) CDSPConvolverNode;
}

void CDSPConvolverNode::destroy(CDSPConvolverNode* node) {
    CDSPBlockManager::release(reinterpret_cast<dspblk>(node));
}

// Also cleans up after an init that failed halfway, since every block obtained so far is already
// held by a member. The FFT plans are shared, so only the pointer is dropped.
void CDSPConvolverLevel::release() {
    if (outputNode) CDSPConvolverNode::destroy(outputNode);
    outputNode = nullptr;
    spectra.clear();
    inputs.clear();
    sum.reset();
    transform.reset();
    fft = nullptr;
}

CDSPConvolverNode* CDSPConvolverLevel::takeNode() {
    return CDSPConvolverNode::make(manager, frameValues(blockSize));
}

long CDSPConvolverLevel::init(CDSPBlockManager* blockManager, int order, int count, bool isFirst,
                              double const*& kernel, int& remaining) {
    release();
    manager = blockManager;
    blockOrder = order;
    blockSize = 1 << order;
    partitionCount = count;
    const int B = blockSize;
    const int values = frameValues(B);

    // A frame holds two blocks, 2B samples, hence one order above the block's.
    fft = CDSPRealFFT::getPlans(order + 1);
    if (!fft)
        return ZEK_ERROR(0, "Audio/RERID/CDSPConvolver", CString::EmptyString,
                         "@zekstr_CDSPRealFFTKeeper_acquire_CreateError Error creating the FFT set-up of order %1.",
                         CString::itos(order + 1));
    transform.reset(manager->alloc(int(sizeof(double)) * 2 * B));
    sum.reset(manager->alloc(int(sizeof(double)) * values));
    if (!transform || !sum) return memoryError();

    if (!outputNode && !(outputNode = takeNode())) return memoryError();
    outputFunction = isFirst ? DSP_copy : DSP_add2i;
    dcSum = 0.0;

    const double scale = fft->scale;
    double* frame = transform.get();
    for (int p = 0; p < count; ++p) {
        CDSPConvolverNode* partition = takeNode();
        if (!partition) return memoryError();
        // Prepending puts the last partition first. The inputs run from the oldest frame to the
        // newest, so walking both lists in step pairs each partition with the frame of its own
        // delay.
        spectra.prepend(partition);
        const int taps = remaining < B ? (remaining > 0 ? remaining : 0) : B;
        // Scaling the taps once here spares a scaling after every inverse transform.
        for (int i = 0; i < taps; ++i)
            frame[i] = kernel[i] * scale;
        // The taps fill at most half of the frame. The zeros keep circular wrap-around out of the
        // B samples that are emitted, and also pad a last partition that is short of taps.
        std::memset(frame + taps, 0, sizeof(double) * (2 * B - taps));
        kernel += taps;
        remaining -= taps;
        fft->forward(frame, partition->data());
        // A frame transformed an odd number of blocks earlier has its halves the other
        // way round, its spectrum times (-1)^k: odd partitions carry that sign.
        if (p % 2)
            for (double* bin = partition->data() + 2; bin < partition->data() + values; bin += 4) {
                // Bin 1 starts at double 2 and a stride of 4 doubles is two bins, so just the odd
                // k change sign. Bin 0 keeps its sign, and dcSum needs no correction.
                bin[0] = -bin[0];
                bin[1] = -bin[1];
            }
        dcSum += partition->data()[0];

        CDSPConvolverNode* input = takeNode();
        if (!input) return memoryError();
        inputs.append(input);
    }
    // The frame served as workspace for the partitions and now becomes the input buffer.
    std::memset(frame, 0, sizeof(double) * 2 * B);
    primed = 1;
    return 0;
}

// Sets the state a constant input x0 would have led to. With B = 16, x0 = 0.5 and taps that sum to
// 2, bin 0 is 16, dcSum is 2 / 32 = 0.0625 and the primed output is 1.0.
void CDSPConvolverLevel::primeFrom(double x0) {
    const int B = blockSize;
    // Every frame before the start holds the first sample only: its spectrum is bin 0.
    const double primeSpectrum = x0 * 2.0 * B;
    const double primeOutput = primeSpectrum * dcSum; // the first sample times the level's taps
    samplesToBoundary = B;
    current = 0;
    double* previous = transform.get() + B;
    // Just the previous half needs filling; the current one is overwritten by input before it is
    // transformed.
    for (int i = 0; i < B; ++i)
        previous[i] = x0;
    double* o = outputNode->data();
    for (int i = 0; i < 2 * B; ++i)
        o[i] = primeOutput;
    for (CDSPConvolverNode* x = inputs.head; x; x = x->next) {
        std::memset(x->data(), 0, sizeof(double) * (unsigned long)frameValues(B));
        x->data()[0] = primeSpectrum;
    }
    primed = 0;
}

// Runs once per B samples. It needs at least one partition, because the node for the new frame is
// taken from the inputs list.
void CDSPConvolverLevel::processBoundary() {
    const int bins = blockSize + 1;
    // The oldest frame's node receives the newest.
    CDSPConvolverNode* newest = inputs.take();
    fft->forward(transform.get(), newest->data());
    inputs.append(newest);

    // The products are summed a group of partitions at a time.
    constexpr int Group = 16;
    double const* xs[Group];
    double const* hs[Group];
    bool add = false;
    for (CDSPConvolverNode *h = spectra.head, *x = inputs.head; h;) {
        int count = 0;
        for (; h && count < Group; h = h->next, x = x->next, ++count) {
            xs[count] = x->data();
            hs[count] = h->data();
        }
        // The first group overwrites sum and later groups add to it, so the spectrum of the last
        // block needs no clearing.
        DSP_sumSpectrumProducts(sum.get(), xs, hs, count, bins, add);
        add = true;
    }
    fft->inverse(sum.get(), outputNode->data());
    // The half just filled becomes the previous block, and new input overwrites the older half.
    current = blockSize - current;
    samplesToBoundary = blockSize;
}

// Cuts the input at block boundaries, so n need not match B: from a fresh boundary with B = 64,
// 100 samples run as 64 and 36 and leave 28 to the next one. Output is read before the boundary
// replaces the frame, which makes the delay B.
void CDSPConvolverLevel::process(double const* in, double* out, int n) {
    if (n < 1) return;
    if (primed) primeFrom(in[0]);
    const int B = blockSize;
    double* t = transform.get();
    while (n > 0) {
        const int p = B - samplesToBoundary;
        const int chunk = samplesToBoundary < n ? samplesToBoundary : n;
        std::memcpy(t + current + p, in, sizeof(double) * chunk);
        // The frame's output lies in the half of the block transformed last.
        outputFunction(outputNode->data() + (B - current) + p, out, chunk);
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
    // On equal cost the sequence found first stays.
    if (total < bestCost) {
        bestCost = total;
        std::memcpy(bestSequence, currentSequence, sizeof(int) * (unsigned long)currentCount);
        bestCount = currentCount;
    }
}

// Tries every way to go on from this level and leaves currentCount as it found it, so that the
// caller can try its next branch. Levels strictly increase along a path, which bounds it to
// LevelCount pairs.
void CDSPConvolver::CBestSeqFinder::findBestSequence(double cost, int remaining, int level) {
    currentSequence[currentCount++] = level;
    cost += BlockTime[level];
    const int B = 16 << level;
    const int needed = (remaining + B - 1) / B;
    // The largest block has no successor and takes all remaining taps.
    if (level == levelCount - 1) {
        currentSequence[currentCount++] = needed;
        retain(cost + needed * PartTime[level]);
        currentCount -= 2;
        return;
    }
    for (int next = level + 1; next < levelCount; ++next) {
        // Partitions before switching, so that the next level starts where its own
        // block delay lines up with the first level.
        const int count = (1 << (next - level)) - 1;
        // With first block 16 and next block 64 the count is 3: the next level starts at tap 48,
        // and 48 + 16 equals its delay of 64. When those partitions would already cover the rest,
        // the sequence ends here with just the number needed.
        if ((long long)count * B >= remaining) {
            currentSequence[currentCount++] = needed;
            retain(cost + needed * PartTime[level]);
        } else {
            currentSequence[currentCount++] = count;
            findBestSequence(cost + count * PartTime[level], remaining - count * B, next);
        }
        --currentCount;
    }
    --currentCount;
}

// ---------------------------------------------------------------------------
// CDSPConvolver

int CDSPConvolver::clampFirstBlock(int firstBlock) {
    if (firstBlock <= MinBlock) return MinBlock;
    if (firstBlock >= MaxBlock) return MaxBlock;
    // Subtracting 1 keeps exact powers as they are: 64 stays 64, while 100 becomes 128.
    return 1 << getBitOccupancy(firstBlock - 1);
}

void CDSPConvolver::prepareTransforms() {
    CDSPRealFFT::preparePlans(LowestPreparedOrder, HighestPreparedOrder);
}

CDSPConvolver::CDSPConvolver(CDSPBlockManager* manager, int firstBlock, double const* kernel, int length) {
    firstBlock = clampFirstBlock(firstBlock);
    latency_ = firstBlock;
    if (length <= 0) return;

    CBestSeqFinder finder;
    // Level 0 stands for blocks of 16 = 2^4, hence the 4 between block order and level index here
    // and in the loop below.
    finder.findBestSequence(0.0, length, getBitOccupancy(firstBlock - 1) - 4);

    double const* taps = kernel;
    int remaining = length;
    for (int i = 0; i + 1 < finder.bestCount; i += 2) {
        // The level is counted before its init, so releaseLevels also frees what a failed one had
        // obtained.
        CDSPConvolverLevel& level = levels_[levelCount_++];
        if (long err = level.init(manager, finder.bestSequence[i] + 4, finder.bestSequence[i + 1], i == 0, taps,
                                  remaining)) {
            error_ = ZEK_PASS_ERROR(err, "Audio/RERID/CDSPConvolver");
            releaseLevels();
            return;
        }
    }
}

void CDSPConvolver::releaseLevels() {
    while (levelCount_ > 0)
        levels_[--levelCount_].release();
}

CDSPConvolver::~CDSPConvolver() {
    releaseLevels();
    freeErrorCode(error_);
}

void CDSPConvolver::process(double const* in, double* out, int n) {
    if (levelCount_ == 0) {
        for (int i = 0; i < n; ++i)
            out[i] = 0.0;
        return;
    }
    for (int i = 0; i < levelCount_; ++i)
        levels_[i].process(in, out, n);
}

void CDSPConvolver::restart() {
    // Only sets flags; each level rebuilds its state in its next process call.
    for (int i = 0; i < levelCount_; ++i)
        levels_[i].primed = 1;
}

} // namespace zek
