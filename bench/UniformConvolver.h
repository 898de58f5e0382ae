#pragma once
#include <fftw3.h>

#include <vector>

// Plain uniformly partitioned overlap-save with FFTW, the reference of the convolver
// benchmark: partitions of the block, FFT size twice the partition, a
// frequency-domain delay line of input spectra and one multiply-accumulate per
// partition and block; measured plans. Its latency is one block, like the
// partitioned convolver's with that first block. Its multiply-accumulate is plain
// C++ compiled for this machine's processor (-march=native), as the product's own
// loops are through their run-time clones: a reference built for the baseline
// processor would flatter ours.
class UniformConvolver {
public:
    UniformConvolver(const double* kernel, int taps, int block);
    ~UniformConvolver();
    UniformConvolver(const UniformConvolver&) = delete;
    UniformConvolver& operator=(const UniformConvolver&) = delete;

    void process(const double* in, double* out, int n);

private:
    void block();

    int B_, bins_, parts_ = 0, fill_ = 0, head_ = 0;
    double* frame_;
    fftw_complex* spectrum_;
    fftw_plan forward_, inverse_;
    std::vector<double> kernelSpectra_, inputSpectra_; // interleaved complex bins
    std::vector<double> history_, output_;
};
