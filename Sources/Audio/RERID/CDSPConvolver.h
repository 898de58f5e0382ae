#pragma once
#include "CDSPBlockManager.h"
#include "CDSPRealFFT.h"
#include "CMemoryBlockPoolAllocator.h"
#include "DSPVectorOps.h"

namespace zek {

// A node of a level's block lists, made at the start of a block of the level's
// manager: the link and padding, then 2B + 2 values (a frame of 2B samples or the
// B + 1 complex bins of its spectrum) from the next cache line. Its memory
// comes from and returns to the manager's free lists.
struct CDSPConvolverNode {
    CDSPConvolverNode* next = nullptr;

    double* data() { return reinterpret_cast<double*>(this) + HeaderDoubles; }
    // A node with room for `values` doubles; null when memory is exhausted.
    static CDSPConvolverNode* make(CDSPBlockManager* manager, int values);
    // Returns the node's block to its manager.
    static void destroy(CDSPConvolverNode* node);

    static constexpr int HeaderDoubles = 8;
};

// Singly linked list of nodes; owns them and releases their blocks when destroyed.
class CDSPConvolverBlockList {
public:
    CDSPConvolverBlockList() = default;
    CDSPConvolverBlockList(const CDSPConvolverBlockList&) = delete;
    CDSPConvolverBlockList& operator=(const CDSPConvolverBlockList&) = delete;
    ~CDSPConvolverBlockList() { clear(); }

    void prepend(CDSPConvolverNode* node) {
        node->next = head;
        head = node;
        if (!tail) tail = node;
    }
    void append(CDSPConvolverNode* node) {
        node->next = nullptr;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
    // Pops the head; null when empty.
    CDSPConvolverNode* take() {
        CDSPConvolverNode* node = head;
        if (node) {
            head = node->next;
            if (!head) tail = nullptr;
            node->next = nullptr;
        }
        return node;
    }
    void clear() {
        while (CDSPConvolverNode* node = take())
            CDSPConvolverNode::destroy(node);
    }

    CDSPConvolverNode* head = nullptr;
    CDSPConvolverNode* tail = nullptr;
};

// One partition level of a CDSPConvolver: `count` partitions of B = 2^order taps,
// convolved by overlap-save in the frequency domain with a latency of one block B:
// a delay line of input spectra summed against the partition spectra into one
// spectrum per block, so that a block writes two spectra whatever the count.
// Processed on one thread at a time; process() neither allocates nor locks. Its
// blocks come from its manager; init() on a level used before releases them first.
class CDSPConvolverLevel : public CCheckedObject {
public:
    using OutputFunction = void (*)(double const*, double*, int);

    CDSPConvolverLevel() = default;
    CDSPConvolverLevel(const CDSPConvolverLevel&) = delete;
    CDSPConvolverLevel& operator=(const CDSPConvolverLevel&) = delete;
    ~CDSPConvolverLevel() { release(); }

    // Gives every block back to the manager; the level is then as freshly made.
    void release();

    // Sets the level up for `count` partitions of 2^order taps taken from `kernel`
    // (advanced past them; `remaining` decreases). The first level writes the output,
    // the others add to it. Returns an error code.
    long init(CDSPBlockManager* manager, int order, int count, bool isFirst, double const*& kernel,
              int& remaining);

    // Convolves n >= 1 samples; the output is delayed by B. in and out must not overlap.
    void process(double const* in, double* out, int n);

    int primed = 0; // the next process() first primes the state from its first input sample
    CDSPBlockManager* manager = nullptr;
    int blockOrder = 0;
    int blockSize = 0;
    int partitionCount = 0;
    CDSPRealFFTPlans const* fft = nullptr;   // order blockOrder + 1, shared
    double dcSum = 0.0;                      // sum of bin 0 of the partition spectra
    // The current and the previous block, 2B samples; the current one fills the half
    // at `current` (0 or B), so the halves swap roles instead of being copied.
    CDSPBlockRef transform;
    int current = 0;
    CDSPBlockRef sum;                        // the spectrum of the next output frame, B + 1 complex bins
    CDSPConvolverNode* outputNode = nullptr; // its half B - current is being emitted; owned
    int samplesToBoundary = 0;
    CDSPConvolverBlockList inputs;  // one transformed frame per partition, oldest first
    CDSPConvolverBlockList spectra; // one per partition, last partition first, scaled by 1 / 2B
    OutputFunction outputFunction = DSP_copy;

private:
    CDSPConvolverNode* takeNode();
    void primeFrom(double x0);
    void processBoundary();
};

// Convolves one channel with a FIR kernel at a latency of one first block, with
// partitions that grow in powers of two along the kernel (non-uniform partitioned
// overlap-save). Built for one kernel on the thread that updates its owner, then
// processed on the audio thread; the owner runs every level in order on the same
// input and output arrays (process() does exactly that). All its memory except the
// object itself comes from the block manager, so that a rebuild with warm free
// lists allocates nothing.
class CDSPConvolver : public CCheckedObject {
public:
    static constexpr int LevelCount = 11; // block sizes 16 to 16384
    static constexpr int MinBlock = 16;
    static constexpr int MaxBlock = 16384;

    // Search for the cheapest partition sequence; lives during construction only.
    class CBestSeqFinder {
    public:
        int levelCount = LevelCount;
        double bestCost = 1e10;
        int bestSequence[2 * LevelCount] = {}; // flat pairs (level, count)
        int bestCount = 0;
        int currentSequence[2 * LevelCount] = {}; // the path under examination
        int currentCount = 0;

        void findBestSequence(double cost, int remaining, int level);

    private:
        void retain(double total);
    };

    // Copies the kernel. The first block is raised to a power of two and clamped to
    // 16 ... 16384; a length of 0 gives no levels. A failure leaves the convolver
    // without levels and is kept for takeError().
    CDSPConvolver(CDSPBlockManager* manager, int firstBlock, double const* kernel, int length);
    CDSPConvolver(const CDSPConvolver&) = delete;
    CDSPConvolver& operator=(const CDSPConvolver&) = delete;
    // Destroys the levels last first.
    ~CDSPConvolver();

    // The error of the construction, handed to the caller (0 when it succeeded).
    long takeError() {
        long e = error_;
        error_ = 0;
        return e;
    }

    // Runs every level on in/out (which must not overlap): out receives the
    // convolution delayed by latency().
    void process(double const* in, double* out, int n);
    // Makes every level prime itself from the next input sample.
    void restart();

    int latency() const { return latency_; }
    int getLevelCount() const { return levelCount_; }
    CDSPConvolverLevel& getLevel(int i) { return levels_[i]; }

    // The first block actually used for a requested one.
    static int clampFirstBlock(int firstBlock);

    // Makes the shared FFT plans ready that the equaliser's convolvers and its
    // minimum-phase conversion use (first blocks up to 2048, kernels up to 4096
    // taps), so that no rebuild plans on the audio thread. For a thread that may
    // wait.
    static void prepareTransforms();
    static constexpr int LowestPreparedOrder = 5;
    static constexpr int HighestPreparedOrder = 13;

private:
    void releaseLevels();

    CDSPConvolverLevel levels_[LevelCount]; // the first levelCount_ are in use
    int levelCount_ = 0;
    int latency_ = 0;
    long error_ = 0;
};

} // namespace zek
