#pragma once
// The accumulator that combines the inputs of one input position into one buffer.
#include "CDSPBlockManager.h"

namespace zek {

struct CModUtilSumOp {
    static double apply(double a, double b) { return a + b; }
};

// The larger value; a NaN in a gives b.
struct CModUtilMaxOp {
    static double apply(double a, double b) { return a > b ? a : b; }
};

// Keeps up to three input buffers pending and merges them into a fresh buffer when a
// fourth arrives, so at most two fresh buffers exist at a time. Buffers come from the
// block manager (free lists, no system allocation). Audio thread only.
template <class Op> class CModUtilBuf {
public:
    CModUtilBuf(CDSPBlockManager* manager, int sampleCount) : manager_(manager), n_(sampleCount) {}
    CModUtilBuf(CModUtilBuf const&) = delete;
    CModUtilBuf& operator=(CModUtilBuf const&) = delete;

    void add(dspblk b) {
        if (count_ < 3) {
            pending_[count_++] = b;
            return;
        }
        dspblk fresh = manager_->alloc(n_ * 8);
        for (int i = 0; i < n_; ++i)
            fresh[i] = Op::apply(Op::apply(Op::apply(pending_[0][i], pending_[1][i]), pending_[2][i]), b[i]);
        dropOwned();
        pending_[0] = fresh;
        count_ = 1;
        owned_ = true;
    }

    // Sum of the pending buffers times factor, in a fresh buffer (one reference).
    dspblk finalizeMul(double factor) {
        dspblk fresh = manager_->alloc(n_ * 8);
        for (int i = 0; i < n_; ++i) {
            double s = 0.0;
            for (int k = 0; k < count_; ++k)
                s += pending_[k][i];
            fresh[i] = s * factor;
        }
        dropOwned();
        count_ = 0;
        return fresh;
    }

    // Op over the pending buffers; a single pending buffer is returned itself with a
    // reference of its own.
    dspblk finalize() {
        if (count_ == 0) return nullptr;
        if (count_ == 1) {
            dspblk only = pending_[0];
            if (!owned_) CDSPBlockManager::addRef(only);
            owned_ = false;
            count_ = 0;
            return only;
        }
        dspblk fresh = manager_->alloc(n_ * 8);
        for (int i = 0; i < n_; ++i) {
            double v = Op::apply(pending_[0][i], pending_[1][i]);
            if (count_ == 3) v = Op::apply(v, pending_[2][i]);
            fresh[i] = v;
        }
        dropOwned();
        count_ = 0;
        return fresh;
    }

private:
    void dropOwned() {
        if (owned_) CDSPBlockManager::release(pending_[0]);
        owned_ = false;
    }

    CDSPBlockManager* manager_;
    int n_;
    dspblk pending_[3] = {};
    int count_ = 0;
    bool owned_ = false;
};

} // namespace zek
