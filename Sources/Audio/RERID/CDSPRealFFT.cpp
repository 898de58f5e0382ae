#include "CDSPRealFFT.h"

#include <fftw3.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "CErrorCode.h"
#include "CFileReader.h"
#include "CFileWriter.h"
#include "CSystem.h"
#include "CThread.h"

namespace zek {

CDSPRealFFT* CDSPRealFFTKeeper::FFTObjects[CDSPRealFFT::MaxOrder + 1];
CSyncObject CDSPRealFFTKeeper::StateSync;

namespace {

// The shared plans by order; written once under StateSync, then read without it.
std::atomic<CDSPRealFFTPlans*> SharedPlans[CDSPRealFFT::MaxOrder + 1];
// The saved wisdom was read (or found missing) in this process; under StateSync.
bool WisdomLoaded = false;
// Orders (bit n for order n) with estimated plans still to be measured; changed only
// under StateSync.
std::atomic<unsigned long> OrdersToMeasure{0};
// A planner thread is measuring them (or about to); changed only under StateSync.
std::atomic<bool> PlannerActive{false};

// The planner's pause, and a cap on the planning time per plan when measuring for
// preparePlans, for a machine far slower than expected. The library keeps no wisdom of a
// plan the cap cut short, so a later session would measure it again: the cap leaves room
// for the largest prepared order (about 0.3 s on a current desktop). The wisdom makes
// later sessions skip the measurement. Under StateSync.
CDSPRealFFT::PlannerTimes Times;
// First line of a wisdom file of ours; the library version and the processor
// follow it, so that a file made elsewhere is not taken.
constexpr char WisdomTag[] = "zek-fftw-wisdom 1";
// A wisdom file larger than this is not ours.
constexpr long long MaxWisdomBytes = 4 << 20;

void destroyPlans(CDSPRealFFTPlans* plans) {
    while (plans) {
        if (plans->forwardPlan) fftw_destroy_plan(static_cast<fftw_plan>(plans->forwardPlan));
        if (plans->inversePlan) fftw_destroy_plan(static_cast<fftw_plan>(plans->inversePlan));
        delete std::exchange(plans, plans->replaced);
    }
}

CDSPRealFFTPlans* makePlans(int order, unsigned flags);

// Measures the plans of OrdersToMeasure, lowest order first, and publishes each set in
// place of the estimated one; then saves the wisdom. It begins after a pause, so that it
// takes no processor from the start of the instance that asked, and an instance a host
// makes only to scan it and deletes at once costs no measurement. The lock is held for
// one order at a time, so that instances being made meanwhile wait for one measurement
// at most.
class CPlanMeasurer : public CThread {
public:
    // Under StateSync.
    CPlanMeasurer()
        : CThread(CString("fft-planner")),
          pause_(Times.pauseSeconds > 0.0 ? (unsigned long long)(Times.pauseSeconds * 1e9) : 0) {}
    ~CPlanMeasurer() override {
        stopping_ = true;
        begin_.set();
        finishThread();
    }

    // Ends the pause now.
    void hurry() { begin_.set(); }

    long execute() override {
        if (pause_)
            begin_.waitFor(pause_);
        else
            begin_.wait();
        const CString fileName = CDSPRealFFT::getWisdomFileName();
        bool measured = false;
        for (;;) {
            CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
            if (const unsigned long orders = OrdersToMeasure.load(); orders && !stopping_) {
                const int order = __builtin_ctzl(orders);
                OrdersToMeasure.fetch_and(~(1ul << order));
                fftw_set_timelimit(Times.measureSeconds < 0.0 ? FFTW_NO_TIMELIMIT : Times.measureSeconds);
                CDSPRealFFTPlans* made = makePlans(order, FFTW_MEASURE);
                fftw_set_timelimit(FFTW_NO_TIMELIMIT);
                if (made) {
                    made->replaced = SharedPlans[order].exchange(made, std::memory_order_acq_rel);
                    measured = true;
                }
                continue;
            }
            // Done only with the lock held while nothing is left: an order asked for
            // after this finds the thread done and starts a new one.
            if (!measured || fileName.isEmpty()) {
                done = true;
                PlannerActive = false;
                return 0;
            }
            keeper.unlock();
            CDSPRealFFT::saveWisdom(fileName);
            measured = false;
        }
    }

    bool done = false; // under StateSync

private:
    const unsigned long long pause_;
    COSEvent begin_;
    std::atomic<bool> stopping_{false};
};

// The planner thread, when one was started; only under StateSync.
CPlanMeasurer* Measurer = nullptr;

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

// Plans one order on scratch arrays; only under StateSync. Null when the library
// refuses or, with FFTW_WISDOM_ONLY, when no wisdom covers the order.
CDSPRealFFTPlans* makePlans(int order, unsigned flags) {
    const int size = 1 << order;
    double* time = fftw_alloc_real((std::size_t)size + 2);
    auto* bins = fftw_alloc_complex((std::size_t)size / 2 + 1);
    fftw_plan forward = nullptr, inverse = nullptr;
    if (time && bins) {
        forward = fftw_plan_dft_r2c_1d(size, time, bins, flags | FFTW_PRESERVE_INPUT);
        inverse = forward ? fftw_plan_dft_c2r_1d(size, bins, time, flags | FFTW_DESTROY_INPUT) : nullptr;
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

// The first line a wisdom file of this library and processor starts with.
CString wisdomHeader() {
    char brand[49] = "unknown";
#if defined(__x86_64__) || defined(__i386__)
    unsigned regs[12];
    if (__get_cpuid(0x80000002, &regs[0], &regs[1], &regs[2], &regs[3]) &&
        __get_cpuid(0x80000003, &regs[4], &regs[5], &regs[6], &regs[7]) &&
        __get_cpuid(0x80000004, &regs[8], &regs[9], &regs[10], &regs[11])) {
        std::memcpy(brand, regs, 48);
        brand[48] = 0;
        for (int i = 47; i >= 0 && (brand[i] == ' ' || brand[i] == 0); --i)
            brand[i] = 0;
    }
#endif
    CString header(WisdomTag);
    header += " ";
    header += fftw_version;
    header += " ";
    header += brand;
    header += "\n";
    return header;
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
    // Not made ready: what the wisdom knows, else the cheap planner.
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    if (CDSPRealFFTPlans* ready = SharedPlans[order].load(std::memory_order_acquire)) return ready;
    CDSPRealFFTPlans* made = makePlans(order, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
    if (!made) made = makePlans(order, FFTW_ESTIMATE);
    if (made) SharedPlans[order].store(made, std::memory_order_release);
    return made;
}

CDSPRealFFTPlans const* CDSPRealFFT::latestPlans(CDSPRealFFTPlans const* plans) {
    return SharedPlans[plans->order].load(std::memory_order_acquire);
}

void CDSPRealFFT::preparePlans(int lowestOrder, int highestOrder) {
    if (lowestOrder < 0) lowestOrder = 0;
    if (highestOrder > MaxOrder) highestOrder = MaxOrder;
    bool missing = false;
    for (int order = lowestOrder; order <= highestOrder; ++order)
        missing = missing || !SharedPlans[order].load(std::memory_order_acquire);
    // Orders left unmeasured by a planner that was ended restart it; a running one is
    // not waited for.
    if (!missing && (!OrdersToMeasure.load() || PlannerActive.load())) return;

    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    if (!WisdomLoaded) {
        WisdomLoaded = true;
        const CString fileName = getWisdomFileName();
        if (!fileName.isEmpty()) loadWisdom(fileName);
    }
    // Measuring takes seconds without wisdom: estimated plans serve until the planner
    // thread has measured better ones. Both compute the same transform, within rounding.
    for (int order = lowestOrder; order <= highestOrder; ++order) {
        if (SharedPlans[order].load(std::memory_order_acquire)) continue;
        CDSPRealFFTPlans* made = makePlans(order, FFTW_MEASURE | FFTW_WISDOM_ONLY);
        if (!made && (made = makePlans(order, FFTW_ESTIMATE))) OrdersToMeasure.fetch_or(1ul << order);
        if (made) SharedPlans[order].store(made, std::memory_order_release);
    }
    if (!OrdersToMeasure.load()) return;
    if (Measurer && !Measurer->done) return; // it takes the new orders too
    CPlanMeasurer* finished = std::exchange(Measurer, new CPlanMeasurer);
    PlannerActive = true;
    if (long err = Measurer->runThread(false)) {
        // Without the thread the estimated plans stay; they are only slower.
        freeErrorCode(err);
        delete std::exchange(Measurer, nullptr);
        OrdersToMeasure = 0;
        PlannerActive = false;
    }
    keeper.unlock();
    delete finished;
}

void CDSPRealFFT::finishPlanner() {
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    CPlanMeasurer* measurer = std::exchange(Measurer, nullptr);
    PlannerActive = false;
    keeper.unlock();
    delete measurer;
}

void CDSPRealFFT::waitForMeasuredPlans() {
    for (;;) {
        CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
        if (!Measurer || Measurer->done) return;
        Measurer->hurry();
        keeper.unlock();
        sched_yield();
    }
}

CDSPRealFFT::PlannerTimes CDSPRealFFT::setPlannerTimes(PlannerTimes times) {
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    return std::exchange(Times, times);
}

void CDSPRealFFT::releasePlans() {
    finishPlanner();
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    // Highest order first, then the FFT library's own memory (wisdom, twiddle tables).
    for (int order = MaxOrder; order >= 0; --order) {
        delete CDSPRealFFTKeeper::FFTObjects[order];
        CDSPRealFFTKeeper::FFTObjects[order] = nullptr;
        destroyPlans(SharedPlans[order].exchange(nullptr));
    }
    OrdersToMeasure = 0;
    WisdomLoaded = false;
    fftw_cleanup();
}

CString CDSPRealFFT::getWisdomFileName() {
    CString folder;
    if (!CSystem::getUserCacheFolder(folder)) return CString();
    return folder + "/zek/fftw-wisdom";
}

namespace {

// The whole wisdom file, zero-terminated; false when it is missing, empty, too large or
// unreadable.
bool readWisdomFile(CString const& fileName, CFixedBuffer<char>& text, long long& size) {
    CFileReader file;
    if (long err = file.open(fileName, false)) {
        freeErrorCode(err);
        return false;
    }
    if (long err = file.getSize(size)) {
        freeErrorCode(err);
        return false;
    }
    if (size <= 0 || size > MaxWisdomBytes) return false;
    if (!text.allocate(int(size) + 1)) return false;
    if (long err = file.read(text.data, int(size))) {
        freeErrorCode(err);
        return false;
    }
    text.data[size] = 0;
    return true;
}

} // namespace

bool CDSPRealFFT::loadWisdom(CString const& fileName) {
    CFixedBuffer<char> text;
    long long size = 0;
    if (!readWisdomFile(fileName, text, size)) return false;
    const CString header = wisdomHeader();
    const CString expected = header.convertToASCII();
    const int headerLength = expected.getLength();
    if (size < headerLength || std::memcmp(text.data, expected.getCStr(), (std::size_t)headerLength) != 0)
        return false;
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    // The library takes all of it or, when any of it is damaged, none.
    return fftw_import_wisdom_from_string(text.data + headerLength) != 0;
}

bool CDSPRealFFT::saveWisdom(CString const& fileName) {
    const int slash = fileName.rfindChar('/');
    if (slash > 0 && !CSystem::createFolder(fileName.substr(0, slash))) return false;
    CSyncKeeper keeper(CDSPRealFFTKeeper::StateSync);
    char* wisdom = fftw_export_wisdom_to_string();
    if (!wisdom) return false;
    const CString header = wisdomHeader().convertToASCII();
    const std::size_t headerLength = std::size_t(header.getLength()), wisdomLength = std::strlen(wisdom);
    // Every session that measured saves; the file is left alone when it already holds
    // the same wisdom.
    CFixedBuffer<char> old;
    long long oldSize = 0;
    if (readWisdomFile(fileName, old, oldSize) && std::size_t(oldSize) == headerLength + wisdomLength &&
        std::memcmp(old.data, header.getCStr(), headerLength) == 0 &&
        std::memcmp(old.data + headerLength, wisdom, wisdomLength) == 0) {
        fftw_free(wisdom);
        return true;
    }
    // Written beside the file and renamed over it, so that a reader never sees half
    // of it and instances saving at once leave one whole file.
    const CString temporary = fileName + ".tmp" + CString::itos(int(getpid()));
    bool written = false;
    {
        CFileWriter file;
        long err = file.open(temporary, false);
        if (!err) err = file.write(header.getCStr(), header.getLength());
        if (!err) err = file.write(wisdom, int(wisdomLength));
        if (!err) err = file.close();
        written = err == 0;
        freeErrorCode(err);
    }
    fftw_free(wisdom);
    if (written && CSystem::renameFile(temporary, fileName)) return true;
    CSystem::deleteFile(temporary);
    return false;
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
