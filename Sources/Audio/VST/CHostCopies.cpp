#include "CHostCopies.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "CSyncObject.h"
#include "ZekClock.h"

namespace zek {

namespace {

std::atomic<CHostCopies::Clock> Now{nullptr};

constexpr double GoneValue = std::numeric_limits<double>::quiet_NaN();

// The oldest stamp whose age at now is below `wait` (ages of 64 bits do not wrap).
std::uint64_t oldestWithin(std::uint64_t now, std::uint64_t wait) {
    return now >= wait ? now - wait + 1 : 0;
}

} // namespace

void CHostCopies::setClock(Clock clock) {
    Now.store(clock);
}

std::uint64_t CHostCopies::now() {
    const Clock clock = Now.load();
    return clock ? clock() : std::uint64_t(platform::clockTicks() / 1000000u);
}

// --- One way ---

void CHostCopies::CWay::trim() {
    while (count > 0 && std::isnan(at(0).value)) {
        first = (first + 1) & (Capacity - 1);
        --count;
    }
}

void CHostCopies::CWay::push(CEntry const& e) {
    if (count == Capacity) {
        if (!std::isnan(at(0).value)) addRun(at(0));
        at(0).value = GoneValue;
        trim();
    }
    at(count++) = e;
}

void CHostCopies::CWay::addRun(CEntry const& e) {
    if (runCount > 0 && runs[runCount - 1].mark == e.mark) {
        CRun& r = runs[runCount - 1];
        r.low = std::min(r.low, e.value);
        r.high = std::max(r.high, e.value);
        r.stamp = std::max(r.stamp, e.stamp);
        r.seq = e.seq;
        ++r.count;
        return;
    }
    if (runCount == MaxRuns) {
        // The two oldest runs become one, marked as the older: a twin of either that comes after a
        // choice changes nothing, as it would have.
        CRun& a = runs[0];
        CRun const& b = runs[1];
        a.low = std::min(a.low, b.low);
        a.high = std::max(a.high, b.high);
        a.stamp = std::max(a.stamp, b.stamp);
        a.seq = b.seq;
        a.count += b.count;
        std::copy(runs + 2, runs + runCount, runs + 1);
        --runCount;
    }
    runs[runCount++] = {e.value, e.value, e.stamp, e.seq, e.mark, 1};
}

template <class Gone> void CHostCopies::CWay::dropOldest(Gone const& gone) {
    while (count > 0 && (std::isnan(at(0).value) || gone(at(0).stamp, at(0).seq))) {
        at(0).value = GoneValue;
        trim();
    }
    int n = 0;
    while (n < runCount && gone(runs[n].stamp, runs[n].seq))
        ++n;
    dropRuns(n);
}

void CHostCopies::CWay::expire(std::uint64_t oldest) {
    dropOldest([oldest](std::uint64_t stamp, std::uint64_t) { return stamp < oldest; });
}

void CHostCopies::CWay::settle(std::uint64_t seq) {
    dropOldest([seq](std::uint64_t, std::uint64_t s) { return s < seq; });
}

void CHostCopies::CWay::dropRuns(int n) {
    if (n == 0) return;
    std::copy(runs + n, runs + runCount, runs);
    runCount -= n;
}

void CHostCopies::CWay::takeFromRun(int i) {
    if (--runs[i].count > 0) return;
    std::copy(runs + i + 1, runs + runCount, runs + i);
    --runCount;
}

int CHostCopies::CWay::live() const {
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += !std::isnan(at(i).value);
    for (int i = 0; i < runCount; ++i)
        n += int(runs[i].count);
    return n;
}

template <class Keep>
CHostCopies::Found CHostCopies::find(CWay const& way, double value, bool newest, Keep const& keep) {
    // Runs are older than the copies kept one by one.
    auto inRun = [&](int i) -> Found {
        CRun const& r = way.runs[i];
        if (value < r.low || value > r.high) return {};
        return {r.mark, r.seq, -1, i};
    };
    auto atEntry = [&](int i) -> Found {
        CEntry const& e = way.at(i);
        if (!(e.value == value) || !keep(e)) return {};
        return {e.mark, e.seq, i};
    };
    Found f;
    if (newest) {
        for (int i = way.count - 1; i >= 0 && f.seq == None; --i)
            f = atEntry(i);
        for (int i = way.runCount - 1; i >= 0 && f.seq == None; --i)
            f = inRun(i);
    } else {
        for (int i = 0; i < way.runCount && f.seq == None; ++i)
            f = inRun(i);
        for (int i = 0; i < way.count && f.seq == None; ++i)
            f = atEntry(i);
    }
    return f;
}

// --- The record ---

CHostCopies::Copy CHostCopies::take(Way way, double value, unsigned choice, std::uint64_t block,
                                    std::uint64_t time, bool lastOfBlock) {
    if (!std::isfinite(value)) return Copy::First;
    const double v = std::clamp(value, 0.0, 1.0) + 0.0; // no negative zero
    const auto mark = std::uint32_t(choice);
    CWay& controller = ways_[int(Way::Controller)];
    CWay& process = ways_[int(Way::Process)];
    auto any = [](CEntry const&) { return true; };
    CSyncKeeperSpin keep(&lock_);
    process.expire(oldestWithin(time, TwinMilliseconds));
    if (way == Way::Controller) {
        // A copy to the controller waits for the blocks that begin after it: stamped with the last
        // one it may pair in.
        controller.expire(block + 1);
        const Found twin = find(process, v, false, any);
        if (twin.seq == None) {
            newestFirst_ = nextSeq_;
            controller.push({v, block + TwinBlocks - 1, nextSeq_++, mark});
            return Copy::First;
        }
        // A late twin, or a new edit whose process copy comes in the host's next blocks.
        controller.push({v, block + LateTwinBlocks - 1, nextSeq_++, twin.mark});
        // The twin of the newest process copy, with no new edit to the controller since, is the
        // host's latest value; a newer edit followed any other.
        const bool latest = twin.entry == process.count - 1 && newestFirst_ <= twin.seq;
        return twin.mark != mark ? Copy::Kept : latest ? Copy::Repeat : Copy::Superseded;
    }

    Copy copy = Copy::First;
    Found twin;
    // Automation alone leaves no copy to the controller to search.
    if (controller.count > 0 || controller.runCount > 0) {
        controller.expire(block);
        twin = find(controller, v, lastOfBlock, [block](CEntry const& e) { return e.stamp >= block; });
    }
    if (twin.seq != None) {
        copy = twin.mark != mark ? Copy::Kept : twin.seq + 1 < nextSeq_ ? Copy::Superseded : Copy::Repeat;
        if (twin.entry >= 0) {
            controller.at(twin.entry).value = GoneValue;
            controller.trim();
        } else {
            // One copy of the run pairs, so that every process copy takes a copy of its own.
            controller.takeFromRun(twin.run);
        }
        pairedInBlock_ = std::max(pairedInBlock_, twin.seq + 1);
    } else {
        // The host's copy of a value it heard before a choice made since changes nothing; one heard
        // with no choice since may be an edit, and plays. Hosts may keep what they hear in single
        // precision.
        forgetHeardBefore(block);
        for (int i = 0; i < heardCount_; ++i) {
            CEntry const& h = heard_[i];
            if (h.stamp == block && h.mark != mark && (h.value == v || float(h.value) == float(v))) {
                copy = Copy::KeptOverHeard;
                removeHeard(i);
                break;
            }
        }
    }
    // Every process copy waits for a late copy to the controller, numbered as the last copy to
    // the controller before it; a value held, as a flat lane sends it, waits once, from its latest
    // point.
    CEntry* newest = process.count > 0 ? &process.at(process.count - 1) : nullptr;
    if (newest && newest->value == v && newest->mark == mark) {
        newest->stamp = time;
        newest->seq = nextSeq_ - 1;
    } else {
        process.push({v, time, nextSeq_ - 1, mark});
    }
    if (lastOfBlock && pairedInBlock_ != 0) {
        controller.settle(pairedInBlock_ - 1);
        pairedInBlock_ = 0;
    }
    return copy;
}

void CHostCopies::hear(double value, unsigned choice, std::uint64_t blocksBegun) {
    if (!std::isfinite(value)) return;
    const double v = std::clamp(value, 0.0, 1.0) + 0.0;
    const auto mark = std::uint32_t(choice);
    const std::uint64_t b = blocksBegun + 1;
    CSyncKeeperSpin keep(&lock_);
    forgetHeardBefore(blocksBegun);
    // A value heard again before its block is heard once; the oldest goes first, as a host sends
    // what it heard last.
    for (int i = 0; i < heardCount_; ++i)
        if (heard_[i].stamp == b && heard_[i].mark == mark && heard_[i].value == v) return;
    if (heardCount_ == HeardCapacity) removeHeard(0);
    heard_[heardCount_++] = {v, b, 0, mark};
}

void CHostCopies::forgetHeardBefore(std::uint64_t block) {
    int n = 0;
    while (n < heardCount_ && heard_[n].stamp < block)
        ++n;
    std::copy(heard_ + n, heard_ + heardCount_, heard_);
    heardCount_ -= n;
}

void CHostCopies::removeHeard(int i) {
    std::copy(heard_ + i + 1, heard_ + heardCount_, heard_ + i);
    --heardCount_;
}

int CHostCopies::waiting(Way way) const {
    CSyncKeeperSpin keep(&lock_);
    return ways_[int(way)].live() + (way == Way::Controller ? heardCount_ : 0);
}

} // namespace zek
