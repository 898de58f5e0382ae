/*
 * Convolves a stream with a fixed kernel. The constructor transforms the kernel's pieces once;
 * process() collects input while handing out the previous result, and calls block() whenever B_
 * samples are in, to compute the next one. All transforms share frame_ and spectrum_, so calls on
 * one instance must not overlap.
 */
#include "UniformConvolver.h"

#include <algorithm>
#include <cstring>

UniformConvolver::UniformConvolver(const double* kernel, int taps, int block) : B_(block), bins_(block + 1) {
    parts_ = (taps + B_ - 1) / B_;
    frame_ = fftw_alloc_real(2 * B_);
    spectrum_ = fftw_alloc_complex(bins_);
    // Measuring overwrites both buffers, so the plans are made before any data goes in.
    forward_ = fftw_plan_dft_r2c_1d(2 * B_, frame_, spectrum_, FFTW_MEASURE);
    inverse_ = fftw_plan_dft_c2r_1d(2 * B_, spectrum_, frame_, FFTW_MEASURE);
    kernelSpectra_.resize((size_t)parts_ * 2 * bins_);
    inputSpectra_.assign((size_t)parts_ * 2 * bins_, 0.0);
    for (int p = 0; p < parts_; ++p) {
        std::memset(frame_, 0, sizeof(double) * 2 * B_);
        // FFTW's inverse is unscaled; dividing the kernel by 2 * B_ here makes up for it.
        for (int i = 0; i < B_ && p * B_ + i < taps; ++i)
            frame_[i] = kernel[p * B_ + i] / (2 * B_);
        fftw_execute(forward_);
        std::memcpy(&kernelSpectra_[(size_t)p * 2 * bins_], spectrum_, sizeof(fftw_complex) * bins_);
    }
    history_.assign(2 * B_, 0.0);
    output_.assign(B_, 0.0);
}

UniformConvolver::~UniformConvolver() {
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(inverse_);
    fftw_free(frame_);
    fftw_free(spectrum_);
}

void UniformConvolver::process(const double* in, double* out, int n) {
    while (n > 0) {
        const int chunk = std::min(n, B_ - fill_);
        std::memcpy(&history_[B_ + fill_], in, sizeof(double) * chunk);
        std::memcpy(out, &output_[fill_], sizeof(double) * chunk);
        fill_ += chunk;
        in += chunk;
        out += chunk;
        n -= chunk;
        if (fill_ == B_) block();
    }
}

void UniformConvolver::block() {
    fill_ = 0;
    std::memcpy(frame_, history_.data(), sizeof(double) * 2 * B_);
    std::memcpy(history_.data(), history_.data() + B_, sizeof(double) * B_);
    fftw_execute(forward_);
    // Steps backwards, so head_ + p is the input p blocks ago; with 4 parts, 0 goes to 3 and
    // replaces the oldest.
    head_ = (head_ + parts_ - 1) % parts_;
    std::memcpy(&inputSpectra_[(size_t)head_ * 2 * bins_], spectrum_, sizeof(fftw_complex) * bins_);
    double* __restrict acc = reinterpret_cast<double*>(spectrum_);
    std::memset(acc, 0, sizeof(fftw_complex) * bins_);
    for (int p = 0; p < parts_; ++p) {
        const double* __restrict x = &inputSpectra_[(size_t)((head_ + p) % parts_) * 2 * bins_];
        const double* __restrict h = &kernelSpectra_[(size_t)p * 2 * bins_];
        for (int k = 0; k < 2 * bins_; k += 2) {
            acc[k] += x[k] * h[k] - x[k + 1] * h[k + 1];
            acc[k + 1] += x[k] * h[k + 1] + x[k + 1] * h[k];
        }
    }
    fftw_execute(inverse_);
    // The first half holds circular wrap-around; only the second is valid output.
    std::memcpy(output_.data(), frame_ + B_, sizeof(double) * B_);
}
