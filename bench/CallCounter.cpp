#include "CallCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>

namespace callcount {
namespace {

thread_local bool Counting = false;
thread_local Counts Counted;

// The C library's own function, looked up on first use (before that no plug-in code
// has run, so the look-up itself cannot come back here through a counted call).
template <class F> F real(std::atomic<void*>& slot, char const* name) {
    void* f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = dlsym(RTLD_NEXT, name);
        slot.store(f, std::memory_order_release);
    }
    return reinterpret_cast<F>(f);
}

std::atomic<void*> RealLock, RealSignal, RealBroadcast, RealYield;

} // namespace

void enable(bool on) {
    Counting = on;
}

Counts read() {
    return Counted;
}

} // namespace callcount

using namespace callcount;

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (Counting) ++Counted.mutexLocks;
    return real<int (*)(pthread_mutex_t*)>(RealLock, "pthread_mutex_lock")(mutex);
}

extern "C" int pthread_cond_signal(pthread_cond_t* cond) {
    if (Counting) ++Counted.condSignals;
    return real<int (*)(pthread_cond_t*)>(RealSignal, "pthread_cond_signal")(cond);
}

extern "C" int pthread_cond_broadcast(pthread_cond_t* cond) {
    if (Counting) ++Counted.condSignals;
    return real<int (*)(pthread_cond_t*)>(RealBroadcast, "pthread_cond_broadcast")(cond);
}

extern "C" int sched_yield() {
    if (Counting) ++Counted.yields;
    return real<int (*)()>(RealYield, "sched_yield")();
}
