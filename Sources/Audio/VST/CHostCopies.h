#pragma once
// The record of a host's copies of its edits of one parameter (the VST3 adapter's, one per host
// parameter). The UI thread takes the copies to the controller and the values the host hears, the
// audio thread the points of process data; each holds a spin lock for a search of at most a few
// dozen copies, whatever their values. Nothing is allocated: safe on the audio thread.
#include <cstdint>

#include "ZekSpinLock.h"

namespace zek {

// Hosts send each edit twice, to the controller (UI thread) and in the process data of a block
// (audio thread), in either order, and a program or a state the host chooses may come between the
// two. Copying hosts (Ardour) also send a value they read into their next block as if it were an
// edit of their own. Each copy is recorded, marked by the choices made before it.
//
// A copy that finds a copy of its value the other way is its twin: it changes nothing (its edit
// plays already, or a choice came between the two and stays). Each way waits for its twin as long
// as the hosts take to send it:
// - a copy to the controller, for its process copy in the host's next blocks: TwinBlocks blocks,
//   however long the engine stops. A process copy pairs with the oldest such copy of its value (the
//   last point a block brings of the parameter with the newest, since a host that sends one value
//   a block sends its latest), and the older copies to the controller wait no more: the host left
//   their process copies out;
// - a process copy, for the host's late copy to the controller: TwinMilliseconds. A late copy may
//   come for any process copy of that time, also one whose value came again or that another
//   pairing passed over, so none leaves before its time: a late copy never undoes a newer edit.
// A copy to the controller that pairs with a process copy may also be a new edit whose own process
// copy follows in the host's next block: it waits LateTwinBlocks blocks, marked as the copy it
// paired with, so that its process copy does the same as it did.
//
// A value the host reads waits for its copy in the first block that begins after the read: that
// copy, after a choice made since the read, changes nothing (KeptOverHeard).
//
// Each way keeps its newest Capacity copies one by one and the older ones as at most MaxRuns runs
// of one mark each (their range and newest copy): a copy in a run's range is taken for the twin of
// one of them, and a process copy so paired takes one of the run's copies.
class CHostCopies {
public:
    enum class Way : std::uint8_t { Controller, Process };
    // What a copy does: it is the first of its edit and plays (First); it repeats its twin's edit,
    // with no choice between, and that edit is the host's latest (Repeat: it plays where something
    // else may have played since, as at a block's last point), or a newer copy the other way
    // followed its twin (Superseded: it changes nothing); or it changes nothing, a choice having
    // come between (Kept), also when its twin was a value the host heard (KeptOverHeard).
    enum class Copy { First, Repeat, Superseded, Kept, KeptOverHeard };
    // Copies kept one by one each way, runs of older ones, and values heard that wait for a block.
    static constexpr int Capacity = 32;
    static constexpr int MaxRuns = 4;
    static constexpr int HeardCapacity = 16;
    // How long each way waits for its twin, while its age is below: a copy to the controller,
    // blocks begun since; a process copy, milliseconds.
    static constexpr std::uint64_t TwinBlocks = 16;
    // A copy to the controller taken for a late twin waits this many blocks, for the process copy
    // it has if it was a new edit.
    static constexpr std::uint64_t LateTwinBlocks = 2;
    static constexpr std::uint64_t TwinMilliseconds = 150;

    // Milliseconds on a monotonic scale (null: the system's clock; tests give their own).
    using Clock = std::uint64_t (*)();
    static void setClock(Clock clock);
    static std::uint64_t now();

    // A copy that comes now (time, of now()), after `choice` choices. block: the block it comes in
    // (the blocks begun, for a copy to the controller). lastOfBlock: the last point the block brings
    // of the parameter (always so for a copy to the controller). A value that is no number is First.
    Copy take(Way way, double value, unsigned choice, std::uint64_t block, std::uint64_t time,
              bool lastOfBlock);
    // The host hears value now, after `choice` choices, `blocksBegun` blocks begun.
    void hear(double value, unsigned choice, std::uint64_t blocksBegun);
    // Copies that wait one way, runs included; for tests.
    int waiting(Way way) const;

private:
    static constexpr std::uint64_t None = ~std::uint64_t(0);
    // A copy: its value, its stamp (the last block a copy to the controller may pair in, the time
    // a process copy came), its number among the copies to the controller (a process copy: that of
    // the last one before it), and the choices made before it (or before its twin).
    struct CEntry {
        double value; // NaN: gone
        std::uint64_t stamp, seq;
        std::uint32_t mark;
    };
    // Copies of one mark dropped from a full way: their range, count and newest copy.
    struct CRun {
        double low, high;
        std::uint64_t stamp, seq;
        std::uint32_t mark, count;
    };
    // One way: the newest copies one by one in the order they came, the older ones in runs.
    struct CWay {
        CEntry entries[Capacity];
        CRun runs[MaxRuns];
        int first = 0, count = 0, runCount = 0;

        CEntry& at(int i) { return entries[(first + i) & (Capacity - 1)]; }
        CEntry const& at(int i) const { return entries[(first + i) & (Capacity - 1)]; }
        void push(CEntry const& e);
        // Drops the copies (and runs) stamped before `oldest`, from the oldest on.
        void expire(std::uint64_t oldest);
        // Drops the copies (and runs) numbered below seq.
        void settle(std::uint64_t seq);
        // Drops the oldest copies and runs while gone(stamp, number) says so.
        template <class Gone> void dropOldest(Gone const& gone);
        void addRun(CEntry const& e);
        // Drops the oldest n runs.
        void dropRuns(int n);
        // One copy of run i pairs: the run goes with its last.
        void takeFromRun(int i);
        void trim();
        int live() const;
    };
    // The copy of value that `keep` accepts, the oldest or newest: its mark and number (None: none),
    // and the copy or the run it is in.
    struct Found {
        std::uint32_t mark = 0;
        std::uint64_t seq = None;
        int entry = -1, run = -1;
    };
    template <class Keep> static Found find(CWay const& way, double value, bool newest, Keep const& keep);
    // Values heard that waited for a block before `block` go.
    void forgetHeardBefore(std::uint64_t block);
    void removeHeard(int i);

    CWay ways_[2];
    CEntry heard_[HeardCapacity];
    int heardCount_ = 0;
    // The number the next copy to the controller gets; the newest one a point of the block in
    // progress paired with, + 1 (0: none).
    std::uint64_t nextSeq_ = 1, pairedInBlock_ = 0;
    // The number of the newest copy to the controller that was the first of its edit (0: none).
    std::uint64_t newestFirst_ = 0;
    mutable platform::SpinLock lock_;
};

} // namespace zek
