/*
 * Delays a stream of doubles through a ring of sample blocks and fades between two read positions
 * when the delay changes mid-stream. process() hands each call to one of four instantiations of
 * run(), which cuts it into short steps, stores the input plus any feedback at the write position,
 * and only then reads the output tap. The taps, the ring size and the write counter depend on each
 * other: a changed delay or an ended fade is followed by updateBlockCount(), and a changed
 * crossfading flag by chooseVariant(). setup() discards all history and tap state, so delays are
 * set after it.
 */
#include "CDSPModDelay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zek {

namespace {

// The two ranges must not overlap, since memcpy is used; a count of zero or less copies nothing.
void copySamples(double* dst, double const* src, int n) {
    if (n > 0) std::memcpy(dst, src, sizeof(double) * (unsigned long)n);
}

void fillSamples(double* dst, double value, int n) {
    for (int i = 0; i < n; ++i)
        dst[i] = value;
}

} // namespace

// ---------------------------------------------------------------- taps

namespace {

// Raised-cosine oscillator: c runs as 0.5 * cos(pi * j / L).
void startOscillator(CDSPModDelay::CTap& tap, int length) {
    const int len = length > 0 ? length : 1; // a zero length still ends after one sample
    const double w = std::numbers::pi / len;
    tap.remaining = len;
    tap.c = 0.5;
    // This is the term for j = -1, 0.5 * cos(w), which the recurrence next = k * c - c1 needs to
    // start. With L = 4, c runs 0.5, 0.354, 0, -0.354, so the new tap's weight 0.5 - c runs 0,
    // 0.146, 0.5, 0.854 before the fade ends.
    tap.c1 = 0.5 * std::sin(std::numbers::pi / 2 - w);
    tap.k = 2.0 * std::cos(w);
    tap.crossfading = true;
}

} // namespace

// The caller sets prevDelay and delay beforehand; only the gain pair is shifted here. Without a
// pending gain both gains become equal, and the fade changes the delay alone.
void CDSPModDelay::CTap::startCrossfade() {
    prevGain = gain;
    if (pendingGain >= 0.0) {
        gain = pendingGain;
        pendingGain = -1.0;
    }
    startOscillator(*this, owner ? owner->crossfadeLength : 1);
}

void CDSPModDelay::CTap::finishCrossfade() {
    // A pending delay takes any pending gain along, because startCrossfade() consumes it. The
    // crossfading flag stays set through the chain, so the current variant remains right and is
    // chosen anew only when the fade really ends.
    if (pendingDelay != -1) {
        prevDelay = delay;
        delay = pendingDelay;
        pendingDelay = -1;
        startCrossfade();
    } else if (pendingGain < 0.0) {
        crossfading = false;
        if (owner) owner->chooseVariant();
    } else {
        // For a change of gain alone, both ends of the fade read at the same delay.
        prevDelay = delay;
        startCrossfade();
    }
    // The old prevDelay no longer counts here, so the ring may shrink, or grow for a delay that
    // was pending until now.
    if (owner) owner->updateBlockCount();
}

// Neither resizes the ring nor picks a variant; the caller must do both afterwards, as clear()
// does.
void CDSPModDelay::CTap::endCrossfadeNow() {
    if (!crossfading) return;
    crossfading = false;
    if (pendingDelay != -1) {
        delay = pendingDelay;
        pendingDelay = -1;
    }
    if (pendingGain >= 0.0) {
        gain = pendingGain;
        pendingGain = -1.0;
    }
}

// ---------------------------------------------------------------- line

CDSPModDelay::CDSPModDelay() {
    outTap.owner = this;
    fbTap.owner = this;
}

CDSPModDelay::~CDSPModDelay() {
    freeBlocks();
}

void CDSPModDelay::processFeedback(double gain, double const* in, double const* fed, double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = fed[i] * gain + in[i];
}

void CDSPModDelay::processFeedbackInline(double const* in, double* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = out[i] + in[i];
}

void CDSPModDelay::processInner(double const* in, double* out, int n) {
    run<false, false>(in, out, n);
}

void CDSPModDelay::processInnerX(double const* in, double* out, int n) {
    run<false, true>(in, out, n);
}

void CDSPModDelay::processInnerFB(double const* in, double* out, int n) {
    run<true, false>(in, out, n);
}

void CDSPModDelay::processInnerFBX(double const* in, double* out, int n) {
    run<true, true>(in, out, n);
}

// Must run after each change of the feedback flag or of a tap's crossfading flag. Without
// feedback, a fade on the feedback tap is ignored.
void CDSPModDelay::chooseVariant() {
    if (!isFeedback)
        variant = outTap.crossfading ? &CDSPModDelay::processInnerX : &CDSPModDelay::processInner;
    else
        variant = outTap.crossfading || fbTap.crossfading ? &CDSPModDelay::processInnerFBX
                                                          : &CDSPModDelay::processInnerFB;
}

int CDSPModDelay::requiredBlockCount() const {
    if (blockLength < 1) return blockCount;
    long long m = std::max(outTap.delay, minCapacity);
    if (outTap.crossfading) m = std::max<long long>(m, outTap.prevDelay);
    if (isFeedback) {
        m = std::max<long long>(m, fbTap.delay);
        if (fbTap.crossfading) m = std::max<long long>(m, fbTap.prevDelay);
    }
    // Rounds (m + margin) / blockLength up. With blocks of 1024, a longest delay of 768 needs 1
    // block and one of 769 needs 2. The margin keeps a step, which writes before it reads the
    // output tap, from overwriting the oldest samples it is about to read.
    return int((blockLength + m + MarginSampleCount - 1) / blockLength);
}

void CDSPModDelay::updateBlockCount() {
    const int count = requiredBlockCount();
    if (count != blockCount) setBlockCount(count);
}

dspblk CDSPModDelay::newBlock(bool fill) {
    dspblk b = blockManager ? blockManager->alloc(blockLength * (int)sizeof(double)) : nullptr;
    if (b && fill) fillSamples(b, fillValue, blockLength);
    return b;
}

void CDSPModDelay::setBlockCount(int count) {
    if (count < 1) count = 1;
    CBuffer<dspblk, 48> fresh;
    // On failure the old ring and its count stay in use.
    if (!fresh.allocinit(count)) return;
    for (int i = 0; i < count; ++i)
        fresh[i] = nullptr;

    const int old = blockCount;
    if (old > 0) {
        // Keep the newest blocks where they were relative to the write block: the k-th
        // block behind it stays k blocks behind, so every delay still reads the samples
        // of its age.
        auto oldSlot = [&](int k) { return ((writeBlock - k) % old + old) % old; };
        const int keep = std::min(count, old);
        dspblk w = ring[writeBlock];
        // The write block moves to slot 0 and older blocks count down from the top. Growing from 3
        // to 5 slots with writeBlock 1, old slots 1, 0 and 2 go to new slots 0, 4 and 3.
        fresh[0] = w;
        for (int k = 1; k < keep; ++k)
            fresh[count - k] = ring[oldSlot(k)];

        // The write block's tail (from the write position on) holds samples one whole
        // ring back; their age changes with the ring's length.
        const int tail = blockLength - writePos;
        // When shrinking, the tail must hold what lies `count` blocks back, so it is copied from
        // that block before the loop below releases it.
        if (w && tail > 0 && count < old) {
            dspblk src = ring[oldSlot(count)];
            if (src)
                copySamples(w + writePos, src + writePos, tail);
            else
                fillSamples(w + writePos, fillValue, tail);
        } else if (w && tail > 0 && count > old) {
            // When growing, the old tail is `old` blocks back and needs a slot of its own: from 3
            // to 5 slots that is slot 2. The write block's tail now stands for an age the old ring
            // never reached, hence the fill value.
            if (dspblk dst = newBlock(true)) {
                copySamples(dst + writePos, w + writePos, tail);
                fresh[count - old] = dst;
            }
            fillSamples(w + writePos, fillValue, tail);
        }
        for (int k = keep; k < old; ++k)
            if (dspblk b = ring[oldSlot(k)]) CDSPBlockManager::release(b);
    }
    ring = std::move(fresh);
    blockCount = count;
    totalLength = count * blockLength;
    writeBlock = 0;
    // Keeps the rule that writeCounter equals totalLength + writeBlock * blockLength + writePos,
    // on which readPos() relies.
    writeCounter = totalLength + writePos;
}

// The slots still hold the released pointers, so the ring must not be used afterwards; the
// destructor is the caller here.
void CDSPModDelay::freeBlocks() {
    for (int i = 0; i < blockCount; ++i)
        if (ring[i]) CDSPBlockManager::release(ring[i]);
}

void CDSPModDelay::clear() {
    for (int i = 0; i < blockCount; ++i) {
        if (ring[i]) CDSPBlockManager::release(ring[i]);
        ring[i] = nullptr;
    }
    writeBlock = 0;
    writePos = 0;
    writeCounter = totalLength;
    isFresh = true;
    // Ending a fade drops prevDelay from the size calculation and changes the flag behind the
    // variant, so both are worked out again.
    if (outTap.crossfading) {
        outTap.endCrossfadeNow();
        updateBlockCount();
        chooseVariant();
    }
    if (isFeedback && fbTap.crossfading) {
        fbTap.endCrossfadeNow();
        updateBlockCount();
        chooseVariant();
    }
}

void CDSPModDelay::setup(CDSPBlockManager* manager, int blockLen, int xfadeLen, bool fillFromInput) {
    // Releases the blocks while the ring and block count still describe them; replacing the ring
    // first would lose the references.
    clear();
    blockManager = manager;
    blockLength = blockLen;
    crossfadeLength = xfadeLen;
    minCapacity = xfadeLen;
    fillValue = 0.0;
    isFillFromInput = fillFromInput;
    isFeedback = false;
    outTap = CTap{};
    // Assigning a default CTap also wipes the owner pointer, which the fade code needs to reach
    // the line.
    outTap.owner = this;
    fbTap = CTap{};
    fbTap.owner = this;
    ring = CBuffer<dspblk, 48>{};
    blockCount = 0;
    totalLength = 0;
    chooseVariant();
    clear();
    updateBlockCount();
}

void CDSPModDelay::setDelay(int d) {
    if (d < 0) d = 0;
    CTap& t = outTap;
    if (t.crossfading) {
        // The latest request wins. During a fade from 100 to 200, asking for 300 and then for 200
        // again clears the pending delay, and the line settles at 200.
        t.pendingDelay = d != t.delay ? d : -1;
        t.pendingGain = t.gain != 0.5 ? 0.5 : -1.0;
        return;
    }
    if (d == t.delay && t.gain == 0.5) return;
    // A fresh line has no history to fade from, so the delay can jump without a click.
    if (isFresh) {
        t.delay = d;
        t.gain = 0.5;
    } else {
        t.prevDelay = t.delay;
        t.delay = d;
        t.pendingDelay = -1;
        t.prevGain = t.gain;
        t.gain = 0.5;
        t.pendingGain = -1.0;
        startOscillator(t, crossfadeLength);
        chooseVariant();
    }
    // Runs after the tap is updated, so that during a fade the ring covers both the old and the
    // new delay.
    updateBlockCount();
}

void CDSPModDelay::process(double const* in, double* out, int n) {
    if (n <= 0) return;
    if (isFresh) {
        // Must precede the first run, because blocks are filled with this value as they are first
        // read; the delayed start then holds the first input sample.
        if (isFillFromInput) fillValue = in[0];
        isFresh = false;
    }
    (this->*variant)(in, out, n);
}

int CDSPModDelay::readPos(int delay) const {
    // With 2 blocks of 1024 and the counter at 2048, a delay of 1000 gives 1048, which is offset
    // 24 in slot 1. The correction below covers a delay longer than the counter.
    int r = (writeCounter - delay) % totalLength;
    return r < 0 ? r + totalLength : r;
}

double* CDSPModDelay::readPtr(int r) {
    dspblk& slot = ring[(r / blockLength) % blockCount];
    // History not yet written reads as the fill value, and the block stays in the slot for later
    // reads and writes.
    if (!slot) slot = newBlock(true);
    return slot ? slot + r % blockLength : nullptr;
}

double* CDSPModDelay::writePtr() {
    dspblk& slot = ring[writeBlock];
    if (!slot) slot = newBlock(false);
    return slot ? slot + writePos : nullptr;
}

void CDSPModDelay::advance(int step) {
    writePos += step;
    writeCounter += step;
    // A step never crosses a block end, so writePos lands exactly on blockLength at most.
    // Restarting the counter at totalLength on each wrap keeps it from overflowing.
    if (writePos >= blockLength) {
        writePos = 0;
        if (++writeBlock >= blockCount) {
            writeBlock = 0;
            writeCounter = totalLength;
        }
    }
}

template <bool Feedback, bool Crossfade> void CDSPModDelay::run(double const* in, double* out, int n) {
    if (n <= 0 || blockLength < 1) return;
    // A ring without slots is sized here, since readPos() and readPtr() divide by its length and
    // slot count.
    if (blockCount < 1) updateBlockCount();
    if (blockCount < 1) {
        fillSamples(out, fillValue, n);
        return;
    }

    int done = 0;
    while (done < n) {
        // Step limits: margin, write block, and every block a tap reads from.
        int step = std::min({n - done, MarginSampleCount, blockLength - writePos});
        const int rOut = readPos(outTap.delay);
        step = std::min(step, leftInBlock(rOut));
        const bool outX = Crossfade && outTap.crossfading;
        int rOutPrev = 0;
        if (outX) {
            rOutPrev = readPos(outTap.prevDelay);
            // Stopping at the remaining count puts the end of a fade on a step boundary, so one
            // step never mixes faded and plain samples.
            step = std::min({step, outTap.remaining, leftInBlock(rOutPrev)});
        }
        int rFb = 0;
        int rFbPrev = 0;
        const bool fbX = Feedback && Crossfade && fbTap.crossfading;
        if (Feedback) {
            rFb = readPos(fbTap.delay);
            step = std::min(step, leftInBlock(rFb));
            if (fbX) {
                rFbPrev = readPos(fbTap.prevDelay);
                step = std::min({step, fbTap.remaining, leftInBlock(rFbPrev)});
            }
        }

        // Read slots first: a read slot that is also the empty write slot is filled.
        double const* fed = Feedback ? readPtr(rFb) : nullptr;
        double const* fedPrev = fbX ? readPtr(rFbPrev) : nullptr;
        double const* a = readPtr(rOut);
        double const* b = outX ? readPtr(rOutPrev) : nullptr;
        double* w = writePtr();
        double const* src = in + done;
        double* dst = out + done;
        if (!w || !a || (outX && !b) || (Feedback && !fed) || (fbX && !fedPrev)) {
            // No block from the manager: the step passes silence.
            fillSamples(dst, fillValue, step);
            // The write position moves on even so, which keeps time running for the samples
            // already stored.
            advance(step);
            done += step;
            continue;
        }

        if (!Feedback) {
            // The input is stored before any output is written. This lets in and out be the same
            // array, and a delay shorter than the step reads samples stored just now; at delay 0
            // the input passes straight through.
            copySamples(w, src, step);
        } else if (!fbX) {
            processFeedback(fbTap.gain, src, fed, w, step);
        } else {
            double mix[MarginSampleCount];
            double c = fbTap.c;
            double c1 = fbTap.c1;
            const double k = fbTap.k;
            for (int j = 0; j < step; ++j) {
                // Gain and delay fade together: each side is scaled by its own gain before
                // weighting, and the two weights add up to 1.
                mix[j] = (0.5 - c) * fbTap.gain * fed[j] + (0.5 + c) * fbTap.prevGain * fedPrev[j];
                const double next = k * c - c1;
                c1 = c;
                c = next;
            }
            // The oscillator state goes back to the tap so that a fade continues across steps and
            // calls.
            fbTap.c = c;
            fbTap.c1 = c1;
            fbTap.remaining -= step;
            processFeedbackInline(src, mix, step);
            copySamples(w, mix, step);
        }

        if (!outX) {
            copySamples(dst, a, step);
        } else {
            double c = outTap.c;
            double c1 = outTap.c1;
            const double k = outTap.k;
            for (int j = 0; j < step; ++j) {
                // Starts wholly on the old delay, where c = 0.5, and is an even mix at the
                // midpoint, where c = 0.
                dst[j] = (0.5 - c) * a[j] + (0.5 + c) * b[j];
                const double next = k * c - c1;
                c1 = c;
                c = next;
            }
            outTap.c = c;
            outTap.c1 = c1;
            outTap.remaining -= step;
        }

        advance(step);
        done += step;
        // Fade ends may resize the ring, so they come after the step's reads and writes.
        if (fbX && fbTap.remaining <= 0) fbTap.finishCrossfade();
        if (outX && outTap.remaining <= 0) outTap.finishCrossfade();
    }
}

} // namespace zek
