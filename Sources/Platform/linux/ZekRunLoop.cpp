#include "ZekRunLoop.h"

#include "ZekClock.h"

namespace zek::platform {

namespace {

std::mutex MainSync;
std::shared_ptr<RunLoop> MainLoop;

// Times saturate: a very long period means a timer that never comes due.
std::uint64_t addSat(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t mulSat(std::uint64_t a, std::uint64_t b) {
    return b && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

} // namespace

RunLoop::RunLoop() = default;

RunLoop::~RunLoop() {
    for (Call const& c : calls_)
        if (c.discard) c.discard(c.data);
}

std::shared_ptr<RunLoop> RunLoop::current() {
    thread_local std::shared_ptr<RunLoop> loop = std::make_shared<RunLoop>();
    return loop;
}

std::shared_ptr<RunLoop> RunLoop::main() {
    std::lock_guard<std::mutex> lock(MainSync);
    if (!MainLoop) MainLoop = current();
    return MainLoop;
}

void RunLoop::setMain(std::shared_ptr<RunLoop> loop) {
    std::lock_guard<std::mutex> lock(MainSync);
    MainLoop = std::move(loop);
}

void RunLoop::setClock(Clock clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = clock;
}

std::uint64_t RunLoop::now() const {
    Clock clock;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        clock = clock_;
    }
    return clock ? clock() : clockTicks();
}

void RunLoop::post(Proc proc, void* data) {
    post(proc, data, nullptr);
}

void RunLoop::post(Proc proc, void* data, Proc discard) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({proc, data, discard});
}

int RunLoop::addTimer(std::uint64_t firstDelay, std::uint64_t interval, Proc proc, void* data) {
    const std::uint64_t start = now();
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextTimerId_++;
    timers_.push_back({id, addSat(start, firstDelay), interval ? interval : 1, proc, data});
    return id;
}

void RunLoop::removeTimer(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->id == id) {
            timers_.erase(it);
            return;
        }
}

bool RunLoop::hasTimer(int id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto const& t : timers_)
        if (t.id == id) return true;
    return false;
}

int RunLoop::pendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(calls_.size());
}

std::uint64_t RunLoop::shortestInterval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t shortest = 0;
    for (auto const& timer : timers_)
        if (!shortest || timer.interval < shortest) shortest = timer.interval;
    return shortest;
}

int RunLoop::runCalls() {
    // Calls posted while these run wait for the next run, so a call that posts
    // again cannot keep the loop here. The batch takes the spare storage, if a
    // run further out has not taken it.
    std::vector<Call> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch.swap(spareCalls_);
        batch.swap(calls_);
    }
    for (Call const& c : batch)
        c.proc(c.data);
    const int ran = int(batch.size());
    batch.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (batch.capacity() > spareCalls_.capacity()) spareCalls_.swap(batch);
    return ran;
}

int RunLoop::pump(std::uint64_t early) {
    int ran = runCalls();
    const std::uint64_t t = now();
    const std::uint64_t horizon = addSat(t, early);
    std::vector<int> due;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        due.swap(spareDue_);
        for (auto const& timer : timers_)
            if (timer.due <= horizon) due.push_back(timer.id);
    }
    // Each timer is looked up again before it fires: an earlier call may have
    // removed or replaced it.
    for (int id : due) {
        Proc proc = nullptr;
        void* data = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto& timer : timers_)
                if (timer.id == id) {
                    const std::uint64_t behind = t > timer.due ? (t - timer.due) / timer.interval : 0;
                    timer.due = addSat(timer.due, mulSat(behind + 1, timer.interval));
                    proc = timer.proc;
                    data = timer.data;
                    break;
                }
        }
        if (!proc) continue;
        proc(data);
        ++ran;
    }

    due.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (due.capacity() > spareDue_.capacity()) spareDue_.swap(due);
    return ran;
}

} // namespace zek::platform
