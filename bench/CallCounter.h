#pragma once

// Counts, for the threads that ask for it, the calls through which a thread can be made
// to wait for another: mutex locks, condition-variable signals (each takes the
// condition's own lock and may wake a sleeper) and processor yields. The program that
// links CallCounter.cpp must export its symbols (ENABLE_EXPORTS), so that a plug-in it
// loads calls these definitions rather than the C library's.
namespace callcount {

struct Counts {
    long mutexLocks = 0;
    long condSignals = 0;
    long yields = 0;
};

// Starts or stops counting on the calling thread.
void enable(bool on);
// What the calling thread counted so far.
Counts read();

} // namespace callcount
