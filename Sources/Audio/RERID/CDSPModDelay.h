#pragma once
// Block-list delay line: one stream of doubles delayed by a tap whose delay may
// change while audio runs (the change is crossfaded with a raised cosine), with an
// optional feedback tap. Memory is a ring of equal sample blocks taken lazily from
// the instance's block manager.
#include "CBuffer.h"
#include "CDSPBlockManager.h"

namespace zek {

// Owned by the graph's delay stage (or any other user); holds one reference on
// every block in its ring. Audio thread only, no locks; blocks come from the block
// manager's free lists, never from the system on the block path.
class CDSPModDelay : public CCheckedObject {
public:
    // Largest step of a process variant and the margin kept beyond the longest delay.
    static constexpr int MarginSampleCount = 256;

    using ProcessVariant = void (CDSPModDelay::*)(double const* in, double* out, int n);

    // One read tap with its crossfade state.
    struct CTap {
        CDSPModDelay* owner = nullptr;
        int delay = 0;
        int prevDelay = 0;
        int pendingDelay = -1; // taken when the running crossfade ends; -1 none
        double gain = 0.5;     // the output tap's gain is never applied
        double prevGain = 0.5;
        double pendingGain = -1.0; // negative: none
        bool crossfading = false;
        double c = 0.0;  // current weight term
        double c1 = 0.0; // its previous value
        double k = 0.0;  // oscillator multiplier
        int remaining = 0;

        // Starts a fade from prevDelay/prevGain to delay/gain over the line's length.
        void startCrossfade();
        // Called when the remaining count reaches 0: chains into a pending change or ends.
        void finishCrossfade();
        // Ends a running fade at once, jumping to any pending delay or gain.
        void endCrossfadeNow();
    };

    CDSPModDelay();
    CDSPModDelay(CDSPModDelay const&) = delete;
    CDSPModDelay& operator=(CDSPModDelay const&) = delete;
    virtual ~CDSPModDelay();

    // out[i] = fed[i] * gain + in[i].
    virtual void processFeedback(double gain, double const* in, double const* fed, double* out, int n);
    // out[i] += in[i].
    virtual void processFeedbackInline(double const* in, double* out, int n);

    // The four variants; in and out may be the same array.
    void processInner(double const* in, double* out, int n);
    void processInnerX(double const* in, double* out, int n);
    void processInnerFB(double const* in, double* out, int n);
    void processInnerFBX(double const* in, double* out, int n);

    // Releases every block, restarts writing at slot 0 and raises the fresh flag;
    // running crossfades end at their pending values.
    void clear();
    // Resizes the ring when the taps need another block count.
    void updateBlockCount();
    // Rebuilds the ring with `count` slots; every sample the old ring held keeps its
    // age relative to the write position (as far as the new ring reaches).
    void setBlockCount(int count);
    // Releases every block reference without emptying the slots.
    void freeBlocks();
    // Picks the process variant from the feedback flag and the taps' crossfades.
    void chooseVariant();
    // Block count the taps need now.
    int requiredBlockCount() const;

    // How the graph drives a line for delay compensation:
    // a new line with its manager, block and crossfade lengths (crossfade length and
    // minimum capacity alike), fill 0.0, feedback off, delay 0; cleared and sized.
    void setup(CDSPBlockManager* manager, int blockLen, int xfadeLen, bool fillFromInput);
    // Sets the output delay: at once on a fresh line, as the pending delay during a
    // crossfade, else by a crossfade from the current delay.
    void setDelay(int d);
    // One block through the current variant. The first non-empty block after clear()
    // lowers the fresh flag (and first sets the fill value from it when asked).
    void process(double const* in, double* out, int n);

    int getDelay() const { return outTap.delay; }
    bool isCrossfading() const { return outTap.crossfading; }
    int getBlockCount() const { return blockCount; }
    dspblk getSlot(int i) const { return ring[i]; }

    CDSPBlockManager* blockManager = nullptr;
    int blockLength = 1024;
    int crossfadeLength = 0;
    double fillValue = 0.0;
    bool isFillFromInput = false;
    int minCapacity = 0;
    bool isFeedback = false;
    bool isFresh = true;
    CBuffer<dspblk, 48> ring; // six slots inline
    int blockCount = 0;
    int totalLength = 0;
    int writeBlock = 0;
    int writePos = 0;
    int writeCounter = 0;
    ProcessVariant variant = &CDSPModDelay::processInner;
    CTap outTap;
    CTap fbTap;

private:
    template <bool Feedback, bool Crossfade> void run(double const* in, double* out, int n);
    // Read position of a tap delay at the current write counter.
    int readPos(int delay) const;
    // Samples left in the block from read position r.
    int leftInBlock(int r) const { return blockLength - r % blockLength; }
    // Address of read position r; an empty slot gets a block of fill values first.
    double* readPtr(int r);
    // Address of the write position; an empty slot gets a block (not filled).
    double* writePtr();
    dspblk newBlock(bool fill);
    // Output step of the output tap (plain or crossfaded).
    void outputStep(double* out, int step);
    void advance(int step);
};

} // namespace zek
