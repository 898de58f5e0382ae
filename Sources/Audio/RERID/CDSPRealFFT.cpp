#include "CDSPRealFFT.h"

#include <fftw3.h>

#include <cstring>

#include "CErrorCode.h"

namespace zek {

CDSPRealFFT* CDSPRealFFTKeeper::FFTObjects[CDSPRealFFT::MaxOrder + 1];
CSyncObject CDSPRealFFTKeeper::StateSync;

namespace {

// Deletes the cached set-ups at unload, highest order first, then the FFT library's own memory
// (wisdom, twiddle tables): the plug-in links a private copy of the library, whose statics vanish
// with the module, so nothing else would free it.
struct FFTObjectsLifetime {
    ~FFTObjectsLifetime() {
        CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
        for (int order = CDSPRealFFT::MaxOrder; order >= 0; --order) {
            delete CDSPRealFFTKeeper::FFTObjects[order];
            CDSPRealFFTKeeper::FFTObjects[order] = nullptr;
        }
        fftw_cleanup();
    }
} TheFFTObjectsLifetime;

long setupError(int order) {
    return ZEK_ERROR(
        0, "Audio/RERID/CDSPRealFFT", CString::EmptyString,
        "@zekstr_CDSPRealFFTKeeper_acquire_CreateError Error creating the FFT set-up of order %1.",
        CString::itos(order));
}

inline fftw_plan plan(void* p) {
    return static_cast<fftw_plan>(p);
}

// The library may only execute a plan on arrays aligned like the planning array.
inline bool alignedLike(const double* data, const double* planned) {
    return fftw_alignment_of(const_cast<double*>(data)) == fftw_alignment_of(const_cast<double*>(planned));
}

} // namespace

CDSPRealFFT::~CDSPRealFFT() {
    delete next;
    if (forwardPlan) fftw_destroy_plan(plan(forwardPlan));
    if (inversePlan) fftw_destroy_plan(plan(inversePlan));
}

bool CDSPRealFFT::create(int o) {
    order = o;
    size = 1 << o;
    scale = 1.0 / size;
    double* work = workBuffer.allocate(size + 2);
    if (!work) return false;
    // Planning may overwrite the array; the estimate planner keeps creation cheap
    // enough for the thread that builds a convolver.
    auto* bins = reinterpret_cast<fftw_complex*>(work);
    forwardPlan = fftw_plan_dft_r2c_1d(size, work, bins, FFTW_ESTIMATE);
    inversePlan = fftw_plan_dft_c2r_1d(size, bins, work, FFTW_ESTIMATE);
    return forwardPlan && inversePlan;
}

void CDSPRealFFT::forward(double* data) {
    double* work = workBuffer.getPtr();
    if (alignedLike(data, work)) {
        fftw_execute_dft_r2c(plan(forwardPlan), data, reinterpret_cast<fftw_complex*>(data));
        return;
    }
    std::memcpy(work, data, sizeof(double) * size);
    fftw_execute(plan(forwardPlan));
    std::memcpy(data, work, sizeof(double) * (size + 2));
}

void CDSPRealFFT::inverse(double* data) {
    double* work = workBuffer.getPtr();
    if (alignedLike(data, work)) {
        fftw_execute_dft_c2r(plan(inversePlan), reinterpret_cast<fftw_complex*>(data), data);
        return;
    }
    std::memcpy(work, data, sizeof(double) * (size + 2));
    fftw_execute(plan(inversePlan));
    std::memcpy(data, work, sizeof(double) * size);
}

void CDSPRealFFT::forwardPerm(double* data) {
    if (size == 1) return;
    double* work = workBuffer.getPtr();
    std::memcpy(work, data, sizeof(double) * size);
    fftw_execute(plan(forwardPlan));
    data[0] = work[0];
    data[1] = work[size];
    std::memcpy(data + 2, work + 2, sizeof(double) * (size - 2));
}

void CDSPRealFFT::inversePerm(double* data) {
    if (size == 1) return;
    double* work = workBuffer.getPtr();
    work[0] = data[0];
    work[1] = 0.0;
    std::memcpy(work + 2, data + 2, sizeof(double) * (size - 2));
    work[size] = data[1];
    work[size + 1] = 0.0;
    fftw_execute(plan(inversePlan));
    std::memcpy(data, work, sizeof(double) * size);
}

long CDSPRealFFTKeeper::acquire(int order) {
    release();
    if (order < 0 || order > CDSPRealFFT::MaxOrder)
        return ZEK_ERROR(0, "Audio/RERID/CDSPRealFFT", CString::EmptyString,
                         "@zekstr_CDSPRealFFTKeeper_acquire_BadOrder FFT order %1 is out of range.",
                         CString::itos(order));
    CSyncKeeper keeper(StateSync);
    if (CDSPRealFFT* head = FFTObjects[order]) {
        FFTObjects[order] = head->next;
        head->next = nullptr;
        fft_ = head;
        return 0;
    }
    auto* fft = new CDSPRealFFT;
    if (!fft) return setupError(order);
    if (!fft->create(order)) {
        delete fft;
        return setupError(order);
    }
    fft_ = fft;
    return 0;
}

void CDSPRealFFTKeeper::release() {
    if (!fft_) return;
    CSyncKeeper keeper(StateSync);
    fft_->next = FFTObjects[fft_->order];
    FFTObjects[fft_->order] = fft_;
    fft_ = nullptr;
}

} // namespace zek
