#include "CHostCopies.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "CSyncObject.h"

namespace zek {

namespace {

constexpr double GoneValue = std::numeric_limits<double>::quiet_NaN();

// Values as the record compares them: clamped as the parameter clamps, no negative zero.
double asKept(double value) {
    return std::clamp(value, 0.0, 1.0) + 0.0;
}

} // namespace

// --- One way ---

void CHostCopies::CWay::trim() {
    while (count > 0 && std::isnan(at(0).value)) {
        first = (first + 1) & (Capacity - 1);
        --count;
    }
}

void CHostCopies::CWay::push(CEntry const& e, bool keepRuns) {
    if (count == Capacity) {
        if (keepRuns && !std::isnan(at(0).value)) addRun(at(0));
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
        r.lastBlock = std::max(r.lastBlock, e.lastBlock);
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
        a.lastBlock = std::max(a.lastBlock, b.lastBlock);
        a.seq = b.seq;
        a.count += b.count;
        std::copy(runs + 2, runs + runCount, runs + 1);
        --runCount;
    }
    runs[runCount++] = {e.value, e.value, e.lastBlock, e.seq, e.mark, 1};
}

template <class Gone> void CHostCopies::CWay::dropOldest(Gone const& gone) {
    while (count > 0 && (std::isnan(at(0).value) || gone(at(0).lastBlock, at(0).seq))) {
        at(0).value = GoneValue;
        trim();
    }
    int n = 0;
    while (n < runCount && gone(runs[n].lastBlock, runs[n].seq))
        ++n;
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

CHostCopies::Found CHostCopies::find(CWay const& way, double value, bool newest, int before) {
    auto atEntry = [&](int i) -> Found {
        CEntry const& e = way.at(i);
        return e.value == value ? Found{e.mark, e.seq, i, -1} : Found{};
    };
    // Runs are older than the copies kept one by one.
    auto inRun = [&](int i) -> Found {
        CRun const& r = way.runs[i];
        return r.low <= value && value <= r.high ? Found{r.mark, r.seq, -1, i} : Found{};
    };
    Found f;
    if (newest) {
        for (int i = std::min(way.count, before) - 1; i >= 0 && !f.found(); --i)
            f = atEntry(i);
        for (int i = way.runCount - 1; i >= 0 && !f.found(); --i)
            f = inRun(i);
    } else {
        for (int i = 0; i < way.runCount && !f.found(); ++i)
            f = inRun(i);
        for (int i = 0; i < std::min(way.count, before) && !f.found(); ++i)
            f = atEntry(i);
    }
    return f;
}

// --- The record ---

CHostCopies::Copy CHostCopies::toController(double value, unsigned choice, std::uint64_t blocksBegun,
                                            bool holds) {
    if (!std::isfinite(value)) return Copy::First;
    const double v = asKept(value);
    const auto mark = std::uint32_t(choice);
    CSyncKeeperSpin keep(&lock_);
    // Copies to the controller wait for the blocks that begin after them.
    controller_.dropOldest([&](std::uint64_t last, std::uint64_t) { return last <= blocksBegun; });
    // Process copies whose late copy may have come wait no more after a choice.
    for (int i = 0; i < process_.count; ++i)
        if (process_.at(i).answered && process_.at(i).mark != mark) process_.at(i).value = GoneValue;
    process_.trim();
    Found twin = find(process_, v, true);
    // A process copy that found its twin waits only for a late copy after a choice: with none
    // between, a copy of its value is a new edit, whose own process copy comes.
    const bool again = twin.found() && process_.at(twin.entry).paired && twin.mark == mark;
    if (again) twin = find(process_, v, true, twin.entry);
    if (twin.found()) {
        // Its late copy came: it and every older process copy wait no more.
        const bool paired = process_.at(twin.entry).paired;
        const bool answered = process_.at(twin.entry).answered;
        for (int i = 0; i <= twin.entry; ++i)
            process_.at(i).value = GoneValue;
        process_.trim();
        if (paired) pairedSlot_ = -1;
        if ((twin.mark != mark && paired) || answered) {
            // Or the host's new edit of the value, whose process copy then plays.
            newestController_ = ++edits_;
            controller_.push({v, blocksBegun + TwinBlocks - 1, edits_, mark}, true);
            return Copy::KeptLate;
        }
        if (twin.mark != mark) return Copy::Kept;
        return edits_ > twin.seq ? Copy::Superseded : Copy::Repeat;
    }
    // The host's copy of what it holds: it owes no older process copy a late one. Its edit of that
    // value again, to the controller first, the first one's process copy come or still to come
    // (JUCE's message thread), leaves the newest one since the last choice waiting for the
    // timer's copy of another thread's latest edit, until a choice or an edit of another value
    // to the controller (a drag over one value twice goes on).
    const Found sent = find(controller_, v, true);
    if (holds && (again || (sent.found() && sent.mark == mark))) {
        bool newest = true;
        for (int i = process_.count - 1; i >= 0; --i) {
            CEntry& e = process_.at(i);
            if (e.paired) continue;
            if (newest && e.mark == mark)
                e.answered = true;
            else
                e.value = GoneValue;
            newest = false;
        }
    } else if (holds) {
        process_.count = 0;
        pairedSlot_ = -1;
    } else {
        for (int i = 0; i < process_.count; ++i)
            if (process_.at(i).answered) process_.at(i).value = GoneValue;
    }
    process_.trim();
    // A new edit: a late copy of the paired one's value would undo it.
    dropPaired();
    newestController_ = ++edits_;
    controller_.push({v, blocksBegun + TwinBlocks - 1, edits_, mark}, true);
    return Copy::First;
}

CHostCopies::Copy CHostCopies::inProcess(double value, unsigned choice, std::uint64_t block,
                                         bool lastOfBlock) {
    if (!std::isfinite(value)) return Copy::First;
    const double v = asKept(value);
    const auto mark = std::uint32_t(choice);
    CSyncKeeperSpin keep(&lock_);
    controller_.dropOldest([&](std::uint64_t last, std::uint64_t) { return last < block; });
    // A host that sends one value a block sends its latest: the block's last point pairs with the
    // newest copy of its value, any other point with the oldest.
    const Found twin = find(controller_, v, lastOfBlock);
    Copy copy = Copy::First;
    if (twin.found()) {
        copy = twin.mark != mark              ? Copy::Kept
               : newestController_ > twin.seq ? Copy::Superseded
                                              : Copy::Repeat;
        // A repeat plays, after the process copies that wait.
        if (copy == Copy::Repeat) ++edits_;
        if (twin.entry >= 0) {
            controller_.at(twin.entry).value = GoneValue;
            controller_.trim();
        } else {
            // One copy of the run pairs, so that every process copy takes a copy of its own.
            controller_.takeFromRun(twin.run);
        }
        pairedInBlock_ = std::max(pairedInBlock_, twin.seq + 1);
        // Another thread's edit of the value may have come in it, whose late copy the host's timer
        // writes: it waits for that, the newest such copy alone.
        dropPaired();
        process_.push({v, 0, copy == Copy::Repeat ? edits_ : twin.seq, twin.mark, true}, false);
        pairedSlot_ = (process_.first + process_.count - 1) & (Capacity - 1);
    } else {
        if (takeHeard(v, mark, block)) {
            copy = Copy::KeptOverHeard;
        } else {
            ++edits_;
            // A new edit: the timer writes its value, not the paired one's.
            dropPaired();
        }
        // It waits for its late copy to the controller; a value held, as a flat lane sends it,
        // waits once.
        CEntry* newest = process_.count > 0 ? &process_.at(process_.count - 1) : nullptr;
        if (newest && newest->value == v && newest->mark == mark && !newest->paired) {
            newest->seq = edits_;
            newest->answered = false;
        }
        else
            process_.push({v, 0, edits_, mark}, false);
    }
    // The copies to the controller older than the newest one paired in the block wait no more: the
    // host left their process copies out.
    if (lastOfBlock && pairedInBlock_ != 0) {
        const std::uint64_t seq = pairedInBlock_ - 1;
        controller_.dropOldest([seq](std::uint64_t, std::uint64_t s) { return s < seq; });
        pairedInBlock_ = 0;
    }
    return copy;
}

void CHostCopies::dropPaired() {
    if (pairedSlot_ < 0) return;
    // Pushed out of the record, its slot may hold a newer copy; the copies after it close up.
    const int i = (pairedSlot_ - process_.first) & (Capacity - 1);
    if (i < process_.count && process_.at(i).paired) {
        for (int j = i + 1; j < process_.count; ++j)
            process_.at(j - 1) = process_.at(j);
        --process_.count;
        process_.trim();
    }
    pairedSlot_ = -1;
}

void CHostCopies::forgetHeardBefore(std::uint64_t block) {
    int n = 0;
    while (n < heardCount_ && heard_[n].lastBlock < block)
        ++n;
    std::copy(heard_ + n, heard_ + heardCount_, heard_);
    heardCount_ -= n;
}

bool CHostCopies::takeHeard(double value, unsigned choice, std::uint64_t block) {
    // Hosts may keep what they hear in single precision.
    forgetHeardBefore(block);
    for (int i = 0; i < heardCount_; ++i) {
        CEntry const& h = heard_[i];
        if (h.lastBlock == block && h.mark != choice &&
            (h.value == value || float(h.value) == float(value))) {
            std::copy(heard_ + i + 1, heard_ + heardCount_, heard_ + i);
            --heardCount_;
            return true;
        }
    }
    return false;
}

void CHostCopies::hear(double value, unsigned choice, std::uint64_t blocksBegun) {
    if (!std::isfinite(value)) return;
    const double v = asKept(value);
    const auto mark = std::uint32_t(choice);
    const std::uint64_t b = blocksBegun + 1;
    CSyncKeeperSpin keep(&lock_);
    forgetHeardBefore(blocksBegun);
    // A value heard again before its block is heard once; the oldest goes first, as a host sends
    // what it heard last.
    for (int i = 0; i < heardCount_; ++i)
        if (heard_[i].lastBlock == b && heard_[i].mark == mark && heard_[i].value == v) return;
    if (heardCount_ == HeardCapacity) {
        std::copy(heard_ + 1, heard_ + heardCount_, heard_);
        --heardCount_;
    }
    heard_[heardCount_++] = {v, b, 0, mark};
}

int CHostCopies::waiting(Way way) const {
    CSyncKeeperSpin keep(&lock_);
    return way == Way::Controller ? controller_.live() + heardCount_ : process_.live();
}

} // namespace zek
