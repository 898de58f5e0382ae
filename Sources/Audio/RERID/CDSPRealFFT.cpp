#include "CDSPRealFFT.h"

#include <fftw3.h>

#include <atomic>
#include <cstring>

#include "CErrorCode.h"

namespace zek {

CDSPRealFFT* CDSPRealFFTKeeper::FFTObjects[CDSPRealFFT::MaxOrder + 1];
CSyncObject CDSPRealFFTKeeper::StateSync;

namespace {

// The shared plans by order; written once under StateSync, then read without it.
std::atomic<CDSPRealFFTPlans*> SharedPlans[CDSPRealFFT::MaxOrder + 1];

void destroyPlans(CDSPRealFFTPlans* plans) {
    if (!plans) return;
    if (plans->forwardPlan) fftw_destroy_plan(static_cast<fftw_plan>(plans->forwardPlan));
    if (plans->inversePlan) fftw_destroy_plan(static_cast<fftw_plan>(plans->inversePlan));
    delete plans;
}

// Everything goes at unload too: the plug-in links a private copy of the FFT library, whose
// statics vanish with the module, so nothing else would free its memory.
struct FFTObjectsLifetime {
    ~FFTObjectsLifetime() { CDSPRealFFT::releasePlans(); }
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

// Estimates the plans of one order on scratch arrays; only under StateSync. Null when
// the library refuses.
CDSPRealFFTPlans* makePlans(int order) {
    const int size = 1 << order;
    double* time = fftw_alloc_real((std::size_t)size + 2);
    auto* bins = fftw_alloc_complex((std::size_t)size / 2 + 1);
    fftw_plan forward = nullptr, inverse = nullptr;
    if (time && bins) {
        // An estimate takes whatever wisdom the library holds, measured by another user of
        // the library in this process: forgotten, the choice is the library's own.
        fftw_forget_wisdom();
        forward = fftw_plan_dft_r2c_1d(size, time, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        inverse = forward ? fftw_plan_dft_c2r_1d(size, bins, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT) : nullptr;
    }
    fftw_free(time);
    fftw_free(bins);
    auto* plans = forward && inverse ? new CDSPRealFFTPlans : nullptr;
    if (!plans) {
        if (forward) fftw_destroy_plan(forward);
        if (inverse) fftw_destroy_plan(inverse);
        return nullptr;
    }
    plans->order = order;
    plans->size = size;
    plans->scale = 1.0 / size;
    plans->forwardPlan = forward;
    plans->inversePlan = inverse;
    return plans;
}

} // namespace

void CDSPRealFFTPlans::forward(double* time, double* spectrum) const {
    fftw_execute_dft_r2c(plan(forwardPlan), time, reinterpret_cast<fftw_complex*>(spectrum));
}

void CDSPRealFFTPlans::inverse(double* spectrum, double* time) const {
    fftw_execute_dft_c2r(plan(inversePlan), reinterpret_cast<fftw_complex*>(spectrum), time);
}

CDSPRealFFTPlans const* CDSPRealFFT::getPlans(int order) {
    if (order < 0 || order > MaxOrder) return nullptr;
    if (CDSPRealFFTPlans* ready = SharedPlans[order].load(std::memory_order_acquire)) return ready;
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    if (CDSPRealFFTPlans* ready = SharedPlans[order].load(std::memory_order_acquire)) return ready;
    CDSPRealFFTPlans* made = makePlans(order);
    if (made) SharedPlans[order].store(made, std::memory_order_release);
    return made;
}

void CDSPRealFFT::preparePlans(int lowestOrder, int highestOrder) {
    if (lowestOrder < 0) lowestOrder = 0;
    if (highestOrder > MaxOrder) highestOrder = MaxOrder;
    for (int order = lowestOrder; order <= highestOrder; ++order)
        getPlans(order);
}

void CDSPRealFFT::releasePlans() {
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    // Highest order first, then the FFT library's own memory (twiddle tables, what its
    // planner keeps).
    for (int order = MaxOrder; order >= 0; --order) {
        delete CDSPRealFFTKeeper::FFTObjects[order];
        CDSPRealFFTKeeper::FFTObjects[order] = nullptr;
        destroyPlans(SharedPlans[order].exchange(nullptr));
    }
    fftw_cleanup();
}

CDSPRealFFT::~CDSPRealFFT() {
    delete next;
}

bool CDSPRealFFT::create(int o) {
    order = o;
    size = 1 << o;
    scale = 1.0 / size;
    plans = getPlans(o);
    return plans && workBuffer.allocate(((size + 3) & ~1) + size + 2);
}

// The set-up's own transforms copy through its work buffer, a time array and a
// spectrum on the plans' 16-byte boundary, so that the caller's array may have any
// alignment and be transformed in place.
double* CDSPRealFFT::spectrumWork() const {
    return workBuffer.getPtr() + ((size + 3) & ~1);
}

void CDSPRealFFT::forward(double* data) {
    double* work = workBuffer.getPtr();
    double* spectrum = spectrumWork();
    std::memcpy(work, data, sizeof(double) * size);
    plans->forward(work, spectrum);
    std::memcpy(data, spectrum, sizeof(double) * (size + 2));
}

void CDSPRealFFT::inverse(double* data) {
    double* work = workBuffer.getPtr();
    double* spectrum = spectrumWork();
    std::memcpy(spectrum, data, sizeof(double) * (size + 2));
    plans->inverse(spectrum, work);
    std::memcpy(data, work, sizeof(double) * size);
}

void CDSPRealFFT::forwardPerm(double* data) {
    if (size == 1) return;
    double* work = workBuffer.getPtr();
    double* spectrum = spectrumWork();
    std::memcpy(work, data, sizeof(double) * size);
    plans->forward(work, spectrum);
    data[0] = spectrum[0];
    data[1] = spectrum[size];
    std::memcpy(data + 2, spectrum + 2, sizeof(double) * (size - 2));
}

void CDSPRealFFT::inversePerm(double* data) {
    if (size == 1) return;
    double* work = workBuffer.getPtr();
    double* spectrum = spectrumWork();
    spectrum[0] = data[0];
    spectrum[1] = 0.0;
    std::memcpy(spectrum + 2, data + 2, sizeof(double) * (size - 2));
    spectrum[size] = data[1];
    spectrum[size + 1] = 0.0;
    plans->inverse(spectrum, work);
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
