#pragma once
// The record of a host's copies of its edits of one parameter (the VST3 adapter's, one per host
// parameter). The UI thread takes the copies to the controller and the values the host hears, the
// audio thread the points of process data; each holds a spin lock for a time that does not grow
// with the copies waiting (the copies that leave are paid for as they came). Nothing is allocated
// after construction: safe on the audio thread.
#include <cstdint>
#include <memory>

#include "ZekSpinLock.h"

namespace zek {

// Hosts send each edit twice, to the controller (UI thread) and in the process data of a block
// (audio thread), in either order, and a program or a state the host chooses may come between the
// two. Copying hosts (Ardour) also send a value they hear of, read or told in an edit, into their
// next block as if it were an edit of their own. Each copy is recorded, also one that moves
// nothing, marked by the choices made before it; a value the host hears waits for its copy in the
// first block that begins after it. A copy pairs with the oldest waiting copy of the same value
// the other way, an edit's before a heard one (the last point a block brings of the parameter with
// the newest, since a host that sends one value a block sends its latest), and changes nothing:
// its edit plays already, or a choice came between the two and stays. A pairing settles the
// older waiting copies of its twin's way, which the host left out: at once for a copy to the
// controller, at the end of the block's points for process data, whose order may differ from the
// controller's.
//
// A twin comes within the host's lag: a copy that has waited longer than both TwinBlocks blocks
// and TwinMilliseconds is no twin any more, and a later copy of its value is a new edit.
//
// Two copies no rule tells apart are paired all the same: a process copy of a heard value may be
// the host's edit of that value, so it also waits for a copy to the controller; a copy to the
// controller taken for a late twin may be a new edit, so it also waits, as a heard value, for its
// process copy in the next block, which then changes nothing either when a choice came between,
// and so does the same copy to the controller again before that block (hosts may write their late
// copies twice). Such copies past the room for heard values are kept by range, as dropped ones.
//
// Each way holds Capacity copies. A way that fills drops its oldest copies and keeps, for each run
// of them with one mark, their count, range and age: a late copy in a run's range is the twin of
// one of them, the oldest first, so that late twins of dropped copies made before a choice change
// nothing too.
class CHostCopies {
public:
    enum class Way : std::uint8_t { Controller, Process };
    // What a copy does: it is the first of its edit, repeats its twin's edit (no choice between),
    // or changes nothing (a choice came between: the choice stays), also when its twin was a value
    // the host heard (KeptOverHeard).
    enum class Copy { First, Repeat, Kept, KeptOverHeard };
    // Copies that wait at once each way, and values heard that wait for their block.
    static constexpr int Capacity = 1024;
    static constexpr int HeardCapacity = 256;
    // How long a copy waits for its twin: until both have passed.
    static constexpr std::uint32_t TwinBlocks = 64;
    static constexpr std::uint32_t TwinMilliseconds = 2000;

    // Milliseconds on a monotonic scale, which wraps (null: the system's clock; tests give their own).
    using Clock = std::uint32_t (*)();
    static void setClock(Clock clock);
    static std::uint32_t now();

    CHostCopies();
    CHostCopies(CHostCopies const&) = delete;
    CHostCopies& operator=(CHostCopies const&) = delete;

    // A copy that comes now (time, of now()), after `choice` choices. block: the block it comes in
    // (the blocks begun, for a copy to the controller). lastOfBlock: the last point the block brings
    // of the parameter (always so for a copy to the controller). A value that is no number is First.
    Copy take(Way way, double value, unsigned choice, std::uint64_t block, std::uint32_t time,
              bool lastOfBlock);
    // The host hears value now, after `choice` choices, `blocksBegun` blocks begun.
    void hear(double value, unsigned choice, std::uint64_t blocksBegun);
    // Copies that wait one way (heard values among those to the controller), dropped ones included;
    // for tests.
    int waiting(Way way) const;

private:
    struct CEntry {
        double value;        // NaN: gone
        std::uint32_t mark;  // choices made before it
        std::uint32_t block; // the block it came in; heard: the block it waits for
        std::uint32_t time;
        std::int16_t older, newer; // in its bucket; -1: none
        bool late;                 // heard: a copy to the controller taken for a late twin brought it
    };
    // Copies in the order they came, found by value: first..next-1, each at its number modulo the
    // capacity, gone ones among them.
    class CQueue {
    public:
        explicit CQueue(int capacity);
        bool full() const { return next_ - first_ == std::uint64_t(mask_) + 1; }
        int live() const { return live_; }
        bool hasFront() const { return first_ < next_; }
        CEntry const& front() const { return at(first_); }
        CEntry const& at(std::uint64_t n) const { return entries_[n & mask_]; }
        // The number of the oldest (or newest) live copy of value that `match` accepts; ~0: none.
        template <class Match> std::uint64_t find(double value, bool newest, Match const& match) const;
        // Appends; the queue must not be full.
        void push(CEntry const& e);
        void remove(std::uint64_t n);
        // Removes the front and the gone copies after it.
        void popFront();
        // Removes every copy numbered below n.
        void removeBefore(std::uint64_t n);

    private:
        CEntry& slot(std::uint64_t n) { return entries_[n & mask_]; }
        static std::uint32_t bucketOf(double value);
        // Drops the gone copies at the front.
        void trim();

        std::uint32_t mask_;
        std::unique_ptr<CEntry[]> entries_;
        std::unique_ptr<std::int16_t[]> oldest_, newest_; // by bucket
        std::uint64_t first_ = 0, next_ = 0;
        int live_ = 0;
    };
    // A run of dropped copies with one mark: its range, count and newest block and time.
    struct CDropped {
        double low, high;
        std::uint32_t count, mark, block, time;
    };
    static constexpr int MaxDropped = 4;
    struct CDroppedRuns {
        CDropped runs[MaxDropped];
        int count = 0;
        void add(CEntry const& e);
        // The oldest run whose range holds value; -1: none.
        int find(double value) const;
        // The same among the runs whose newest copy waits for `block` (late twins kept by range).
        int find(double value, std::uint32_t block) const;
        // Removes the oldest n runs.
        void removeFirst(int n);
        int copies() const;
    };
    // Whether a copy of that block and time has waited for its twin as long as a host's lag allows.
    static bool overdue(std::uint32_t block, std::uint32_t time, std::uint32_t nowBlock,
                        std::uint32_t nowTime);
    // Removes the copies that wait no more, one way.
    void expire(int way, std::uint32_t block, std::uint32_t time);
    // Appends a copy one way, dropping the oldest when full.
    void push(int way, CEntry const& e);
    // Heard values: those that waited for a block before `block` go; one is appended.
    void forgetHeardBefore(std::uint32_t block);
    void pushHeard(CEntry const& e);

    CQueue ways_[2];
    CDroppedRuns dropped_[2];
    CQueue heard_;
    CDroppedRuns lateDropped_;
    // The newest copy to the controller that a point of the block in progress paired with, + 1;
    // 0: none.
    std::uint64_t pairedInBlock_ = 0;
    mutable platform::SpinLock lock_;
};

} // namespace zek
