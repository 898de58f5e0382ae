#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zek::platform {

// Carries calls from any thread to one thread: post() never waits, and the call
// runs later on that thread, once, in posting order, and never inside post().
class Poster {
public:
    using Proc = void (*)(void* data);

    virtual ~Poster() = default;
    virtual void post(Proc proc, void* data) = 0;
};

// A run loop of our own: per thread, a queue of posted calls and a set of
// repeating timers. Whoever owns the thread drains it with pump(): the editor
// from the host's run loop, tests by hand. Posting may come from any thread and
// never waits for the loop's thread; pump() and the timer calls run on the
// thread that pumps. Loops are shared: a poster keeps the loop alive even after
// its thread has ended (the calls are then never run, only discarded).
class RunLoop : public Poster {
public:
    // Nanoseconds on a monotonic scale; the loop's timers are measured with it.
    using Clock = std::uint64_t (*)();

    RunLoop();
    // Calls never run are discarded.
    ~RunLoop() override;
    RunLoop(RunLoop const&) = delete;
    RunLoop& operator=(RunLoop const&) = delete;

    // The calling thread's loop, made on first use.
    static std::shared_ptr<RunLoop> current();
    // The main event loop: the one set with setMain, else the loop of the first
    // thread that asks for it.
    static std::shared_ptr<RunLoop> main();
    static void setMain(std::shared_ptr<RunLoop> loop);

    // Replaces the clock (null: the monotonic system clock). Tests give a fake one.
    void setClock(Clock clock);
    std::uint64_t now() const;

    // Any thread: queues proc(data) to run at a later pump, in posting order.
    void post(Proc proc, void* data) override;
    // The same; should the loop end before it runs, discard(data) frees what data owns.
    void post(Proc proc, void* data, Proc discard);

    // A repeating timer, first due firstDelay after now, then every interval;
    // returns its id (never 0). Delays are in nanoseconds; an interval of 0 is
    // raised to 1.
    int addTimer(std::uint64_t firstDelay, std::uint64_t interval, Proc proc, void* data);
    // Removes a timer; an unknown id changes nothing. Safe inside a timer call.
    void removeTimer(int id);
    bool hasTimer(int id) const;
    // The shortest interval among the timers, in nanoseconds; 0 without timers.
    std::uint64_t shortestInterval() const;

    // Runs the calls queued before it began, then each timer that is due at the
    // clock's time, or within `early` nanoseconds of it, once; a timer that fell
    // several periods behind fires once and resumes on its own grid. Returns the
    // number of calls and timer fires.
    int pump(std::uint64_t early = 0);
    // Runs the calls queued before it began, and no timer; their number. Those posted meanwhile
    // wait. Safe inside pump() and inside a call of it.
    int runCalls();
    // Calls queued and not yet run.
    int pendingCount() const;

private:
    struct Call {
        Proc proc;
        void* data;
        Proc discard;
    };
    struct Timer {
        int id;
        std::uint64_t due;
        std::uint64_t interval;
        Proc proc;
        void* data;
    };

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    // Storage handed back by the last pump, so that pumping allocates nothing once
    // the queue has grown to its usual size.
    std::vector<Call> spareCalls_;
    std::vector<int> spareDue_;
    std::vector<Timer> timers_;
    int nextTimerId_ = 1;
    Clock clock_ = nullptr;
};

} // namespace zek::platform
