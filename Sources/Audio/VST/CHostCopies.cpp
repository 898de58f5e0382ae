#include "CHostCopies.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "CSyncObject.h"
#include "ZekClock.h"

namespace zek {

namespace {

std::atomic<CHostCopies::Clock> Now{nullptr};

constexpr std::uint64_t None = ~std::uint64_t(0);

// Ages and clocks wrap; a copy taken by the other thread just before this one is of age 0.
std::uint32_t age(std::uint32_t now, std::uint32_t then) {
    const auto d = std::int32_t(now - then);
    return d > 0 ? std::uint32_t(d) : 0;
}

} // namespace

void CHostCopies::setClock(Clock clock) {
    Now.store(clock);
}

std::uint32_t CHostCopies::now() {
    const Clock clock = Now.load();
    return clock ? clock() : std::uint32_t(platform::clockTicks() / 1000000u);
}

// --- CQueue ---

CHostCopies::CQueue::CQueue(int capacity)
    : mask_(std::uint32_t(capacity - 1)), entries_(new CEntry[std::size_t(capacity)]),
      oldest_(new std::int16_t[std::size_t(capacity)]), newest_(new std::int16_t[std::size_t(capacity)]) {
    std::fill_n(oldest_.get(), capacity, std::int16_t(-1));
    std::fill_n(newest_.get(), capacity, std::int16_t(-1));
}

std::uint32_t CHostCopies::CQueue::bucketOf(double value) {
    // Single precision, so that a heard value finds its copies; hashed, as values cluster.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(float(value));
    return (bits * 0x9E3779B1u) >> 16;
}

template <class Match>
std::uint64_t CHostCopies::CQueue::find(double value, bool newest, Match const& match) const {
    const std::uint32_t bucket = bucketOf(value) & mask_;
    for (int i = newest ? newest_[bucket] : oldest_[bucket]; i >= 0;) {
        CEntry const& e = entries_[std::size_t(i)];
        if (match(e)) return first_ + ((std::uint64_t(i) - first_) & mask_);
        i = newest ? e.older : e.newer;
    }
    return None;
}

void CHostCopies::CQueue::push(CEntry const& e) {
    CEntry& s = slot(next_);
    const auto index = std::int16_t(next_ & mask_);
    const std::uint32_t bucket = bucketOf(e.value) & mask_;
    s = e;
    s.older = newest_[bucket];
    s.newer = -1;
    if (s.older >= 0)
        entries_[std::size_t(s.older)].newer = index;
    else
        oldest_[bucket] = index;
    newest_[bucket] = index;
    ++next_;
    ++live_;
}

void CHostCopies::CQueue::remove(std::uint64_t n) {
    CEntry& e = slot(n);
    if (std::isnan(e.value)) return;
    const std::uint32_t bucket = bucketOf(e.value) & mask_;
    (e.older >= 0 ? entries_[std::size_t(e.older)].newer : oldest_[bucket]) = e.newer;
    (e.newer >= 0 ? entries_[std::size_t(e.newer)].older : newest_[bucket]) = e.older;
    e.value = std::numeric_limits<double>::quiet_NaN();
    --live_;
    trim();
}

void CHostCopies::CQueue::trim() {
    while (first_ < next_ && std::isnan(slot(first_).value))
        ++first_;
}

void CHostCopies::CQueue::popFront() {
    if (first_ < next_) remove(first_);
}

void CHostCopies::CQueue::removeBefore(std::uint64_t n) {
    while (first_ < next_ && first_ < n)
        remove(first_);
}

// --- Dropped runs ---

void CHostCopies::CDroppedRuns::add(CEntry const& e) {
    if (count > 0 && runs[count - 1].mark == e.mark) {
        CDropped& r = runs[count - 1];
        r.low = std::min(r.low, e.value);
        r.high = std::max(r.high, e.value);
        ++r.count;
        r.block = e.block;
        r.time = e.time;
        return;
    }
    if (count == MaxDropped) {
        // The two oldest runs become one: both came before the newest run's choice, so that a
        // twin of either changes nothing, as it would have.
        CDropped& a = runs[0];
        CDropped const& b = runs[1];
        a.low = std::min(a.low, b.low);
        a.high = std::max(a.high, b.high);
        a.count += b.count;
        a.block = b.block;
        a.time = b.time;
        std::copy(runs + 2, runs + count, runs + 1);
        --count;
    }
    runs[count++] = {e.value, e.value, 1, e.mark, e.block, e.time};
}

int CHostCopies::CDroppedRuns::find(double value) const {
    for (int i = 0; i < count; ++i)
        if (value >= runs[i].low && value <= runs[i].high) return i;
    return -1;
}

int CHostCopies::CDroppedRuns::find(double value, std::uint32_t block) const {
    for (int i = 0; i < count; ++i)
        if (runs[i].block == block && value >= runs[i].low && value <= runs[i].high) return i;
    return -1;
}

void CHostCopies::CDroppedRuns::removeFirst(int n) {
    n = std::min(n, count);
    std::copy(runs + n, runs + count, runs);
    count -= n;
}

int CHostCopies::CDroppedRuns::copies() const {
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += int(runs[i].count);
    return n;
}

// --- The record ---

CHostCopies::CHostCopies() : ways_{CQueue(Capacity), CQueue(Capacity)}, heard_(HeardCapacity) {}

bool CHostCopies::overdue(std::uint32_t block, std::uint32_t time, std::uint32_t nowBlock,
                          std::uint32_t nowTime) {
    return age(nowBlock, block) >= TwinBlocks && age(nowTime, time) >= TwinMilliseconds;
}

void CHostCopies::expire(int way, std::uint32_t block, std::uint32_t time) {
    CQueue& q = ways_[way];
    while (q.hasFront() && overdue(q.front().block, q.front().time, block, time))
        q.popFront();
    CDroppedRuns& d = dropped_[way];
    while (d.count > 0 && overdue(d.runs[0].block, d.runs[0].time, block, time))
        d.removeFirst(1);
}

void CHostCopies::push(int way, CEntry const& e) {
    CQueue& q = ways_[way];
    if (q.full()) {
        dropped_[way].add(q.front());
        q.popFront();
    }
    q.push(e);
}

void CHostCopies::forgetHeardBefore(std::uint32_t block) {
    while (heard_.hasFront() && std::int32_t(heard_.front().block - block) < 0)
        heard_.popFront();
    while (lateDropped_.count > 0 && std::int32_t(lateDropped_.runs[0].block - block) < 0)
        lateDropped_.removeFirst(1);
}

void CHostCopies::pushHeard(CEntry const& e) {
    // The oldest heard value goes first: a host sends what it heard last. Late twins are many after
    // a drag; those that do not fit are kept by range.
    if (heard_.full()) {
        if (heard_.front().late) lateDropped_.add(heard_.front());
        heard_.popFront();
    }
    heard_.push(e);
}

CHostCopies::Copy CHostCopies::take(Way way, double value, unsigned choice, std::uint64_t block,
                                    std::uint32_t time, bool lastOfBlock) {
    if (!std::isfinite(value)) return Copy::First;
    const double v = std::clamp(value, 0.0, 1.0) + 0.0; // no negative zero
    const auto mark = std::uint32_t(choice);
    const auto b = std::uint32_t(block);
    const int own = int(way), other = 1 - own;
    CQueue& twins = ways_[other];
    CDroppedRuns& dropped = dropped_[other];
    CSyncKeeperSpin keep(&lock_);
    expire(own, b, time);
    expire(other, b, time);
    // The last point of a block is the host's latest value: of several copies of it, the newest.
    const bool newest = way == Way::Process && lastOfBlock;
    auto same = [v](CEntry const& e) { return e.value == v; };
    const std::uint64_t twin = twins.find(v, newest, same);
    // Dropped copies are older than those kept: their twins come first.
    const int run = twin != None && newest ? -1 : dropped.find(v);
    Copy copy = Copy::First;
    std::uint32_t pairedMark = mark;
    if (run >= 0) {
        CDropped& r = dropped.runs[run];
        pairedMark = r.mark;
        copy = pairedMark == mark ? Copy::Repeat : Copy::Kept;
        // The older runs' twins were left out; a run whose twins all came is done.
        dropped.removeFirst(--r.count == 0 ? run + 1 : run);
    } else if (twin != None) {
        pairedMark = twins.at(twin).mark;
        copy = pairedMark == mark ? Copy::Repeat : Copy::Kept;
        twins.remove(twin);
        if (way == Way::Controller) {
            twins.removeBefore(twin);
            dropped.removeFirst(dropped.count);
        } else {
            pairedInBlock_ = std::max(pairedInBlock_, twin + 1);
        }
    } else if (way == Way::Process) {
        forgetHeardBefore(b);
        // The host's copy of a value it heard before a choice made since changes nothing; so does
        // the process copy of a copy to the controller that paired, which may have been a new
        // edit. A value heard with no choice since may be an edit, and plays. Hosts may keep what
        // they hear in single precision.
        const std::uint64_t heard = heard_.find(v, newest, [v, mark, b](CEntry const& e) {
            return e.block == b && e.mark != mark && (e.value == v || float(e.value) == float(v));
        });
        if (heard != None) {
            copy = Copy::KeptOverHeard;
            heard_.remove(heard);
        } else if (const int late = lateDropped_.find(v, b);
                   late >= 0 && lateDropped_.runs[late].mark != mark) {
            copy = Copy::KeptOverHeard;
        }
        // A first copy waits for its twin; so does the host's copy of a value it heard, which may
        // be its edit of that value.
        push(own, {v, mark, b, time, -1, -1, false});
    } else if (const std::uint64_t again = heard_.find(
                   v, true, [v, b](CEntry const& e) { return e.late && e.block == b + 1 && e.value == v; });
               again != None) {
        // The same copy to the controller again, as hosts may write theirs twice.
        pairedMark = heard_.at(again).mark;
        copy = pairedMark == mark ? Copy::Repeat : Copy::Kept;
    } else if (const int late = lateDropped_.find(v, b + 1); late >= 0) {
        pairedMark = lateDropped_.runs[late].mark;
        copy = pairedMark == mark ? Copy::Repeat : Copy::Kept;
    } else {
        push(own, {v, mark, b, time, -1, -1, false});
    }
    // A copy to the controller that paired may be a new edit whose process copy comes in the next
    // block.
    if (way == Way::Controller && copy != Copy::First) pushHeard({v, pairedMark, b + 1, time, -1, -1, true});
    if (newest && pairedInBlock_ != 0) {
        ways_[int(Way::Controller)].removeBefore(pairedInBlock_);
        dropped_[int(Way::Controller)].removeFirst(MaxDropped);
        pairedInBlock_ = 0;
    }
    return copy;
}

void CHostCopies::hear(double value, unsigned choice, std::uint64_t blocksBegun) {
    if (!std::isfinite(value)) return;
    const double v = std::clamp(value, 0.0, 1.0) + 0.0;
    const auto mark = std::uint32_t(choice);
    const auto b = std::uint32_t(blocksBegun + 1);
    CSyncKeeperSpin keep(&lock_);
    forgetHeardBefore(b - 1);
    // A value heard again before its block is heard once.
    auto again = [&](CEntry const& e) { return e.block == b && e.mark == mark && e.value == v; };
    if (heard_.find(v, true, again) == None) pushHeard({v, mark, b, 0, -1, -1, false});
}

int CHostCopies::waiting(Way way) const {
    CSyncKeeperSpin keep(&lock_);
    const int w = int(way);
    return ways_[w].live() + dropped_[w].copies() + (way == Way::Controller ? heard_.live() : 0);
}

} // namespace zek
