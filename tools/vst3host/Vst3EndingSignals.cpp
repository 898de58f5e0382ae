#include "Vst3EndingSignals.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>

namespace zek::vst3host {

namespace {

// Read by the handler: plain storage set before the flags that tell it to look.
char pendingPath[PATH_MAX];
volatile std::sig_atomic_t hasPending = 0;
volatile std::sig_atomic_t isLineOpen = 0;
// Whether a signal from outside takes effect now, waits (in `heldSignal`) while a step that must
// not be cut runs, or is taking effect: atomic, as the handler may run on any of the process's
// threads (the plug-in's among them) while the step runs on another.
enum : int { Free, Holding, Ending };
std::atomic<int> state{Free};
std::atomic<int> heldSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "used by the signal handler");

struct sigaction previous[NSIG];
bool replaced[NSIG];

bool endsTheProcess(int number) {
    static const int classic[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM,   SIGTERM, SIGSTKFLT,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,     SIGPWR,  SIGSYS};
    for (int n : classic)
        if (n == number) return true;
    return number >= SIGRTMIN && number <= SIGRTMAX;
}

void tidyAndEnd(int number, siginfo_t* info, void*) {
    // A fault the processor raised comes again when the instruction runs again, now with the
    // default action and its core dump of the faulting place.
    const bool isFault = (number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE) &&
                         info && info->si_code > 0;
    for (int expected = Free; !isFault && !state.compare_exchange_strong(expected, Ending); expected = Free) {
        // Another thread's handler ends the process already.
        if (expected == Ending) return;
        heldSignal = number;
        // Still held, the hold's end raises it; ended meanwhile, it takes effect here.
        if (state == Holding) return;
    }
    if (hasPending) unlink(pendingPath);
    if (isLineOpen) {
        isLineOpen = 0;
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "\n", 1);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    if (isFault) return;
    // Blocked until the handler returns, then ends the process.
    raise(number);
}

} // namespace

EndingSignalGuard::EndingSignalGuard() {
    for (int number = 1; number < NSIG; ++number) {
        if (!endsTheProcess(number) || sigaction(number, nullptr, &previous[number]) != 0) continue;
        if (previous[number].sa_handler != SIG_DFL || (previous[number].sa_flags & SA_SIGINFO)) continue;
        struct sigaction action {};
        action.sa_sigaction = tidyAndEnd;
        // Calls that a held signal interrupts go on.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        replaced[number] = sigaction(number, &action, nullptr) == 0;
    }
}

EndingSignalGuard::~EndingSignalGuard() {
    for (int number = 1; number < NSIG; ++number)
        if (replaced[number]) {
            sigaction(number, &previous[number], nullptr);
            replaced[number] = false;
        }
}

EndingSignalsHeld::EndingSignalsHeld() {
    // A signal taking effect on another thread ends the process before the step begins.
    for (int expected = Free; !state.compare_exchange_strong(expected, Holding); expected = Free)
        pause();
}

EndingSignalsHeld::~EndingSignalsHeld() {
    state = Free;
    if (const int number = heldSignal.exchange(0)) raise(number);
}

bool setFileToRemoveOnSignal(const char* path) {
    hasPending = 0;
    if (!path) return true;
    const size_t length = std::strlen(path);
    if (length >= sizeof pendingPath) return false;
    std::memcpy(pendingPath, path, length + 1);
    hasPending = 1;
    return true;
}

void setLineOpenOnSignal(bool open) {
    isLineOpen = open ? 1 : 0;
}

} // namespace zek::vst3host
