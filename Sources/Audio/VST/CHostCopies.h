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
// two. Each copy is marked by the choices made before it. What the measured hosts send:
// - the controller first, the process copy in the next blocks, however long their engine stops
//   (the SDK's validator, JUCE's message thread);
// - the process copy first, and one late copy to the controller per parameter, of the value the
//   host then holds: Ardour at its next read, JUCE by a 60 Hz timer for edits of other threads.
//   Ardour also sends a value it read into its next block as if it were an edit of its own.
// - both ways for one value: JUCE's message thread and another thread set it before a block,
//   which brings it once, and the timer then writes the other thread's late copy.
//
// So a copy to the controller waits for its process copy TwinBlocks blocks. A process copy that
// finds none waits for its late copy, however long: a late copy pairs with the newest of its
// value, and it and the older ones wait no more (the host sends one late copy for all). The newest
// process copy that found its twin waits for a late copy too, until the next new edit either way
// (the timer then sends a newer value, or its copy would undo the newer edit). A copy that pairs
// changes nothing when a choice
// came between the two (Kept), or a newer edit followed its twin (Superseded). A copy to the
// controller that pairs with such a paired process copy, a choice between, changes nothing at
// once (KeptLate) and waits for a process copy as a new edit does: it is the timer's late copy, or
// the host's edit of that value again, whose process copy then plays. A copy to the controller
// that pairs with nothing is a new edit; one of the value the parameter holds is the host's late
// copy of what it holds, which no older process copy waits for any more, unless it sets that
// value again, no choice since its first copy (JUCE's message thread setting a band twice): the
// newest process copy since the choice then waits on for the timer's copy of another thread's
// latest edit (answered), until a choice or a new edit of another value to the controller; a
// copy that pairs with it is KeptLate.
//
// A value the host reads waits for its copy in the first block that begins after the read: that
// copy, after a choice made since the read, changes nothing (KeptOverHeard).
//
// Each way keeps its newest Capacity copies; copies to the controller older than those are kept
// as at most MaxRuns runs of one mark each (their range and newest copy), so that a block with
// every point of a long drag pairs each with a copy of its own. An older process copy is dropped:
// no host sends a late copy for one that many edits back.
class CHostCopies {
public:
    enum class Way : std::uint8_t { Controller, Process };
    // What a copy does: it is the first of its edit and plays (First); it repeats its twin's edit,
    // with no choice between, and that edit is the host's latest (Repeat: it plays where something
    // else may have played since, as at a block's last point), or a newer edit followed its twin
    // (Superseded: it changes nothing); or it changes nothing, a choice having come between (Kept),
    // also when its twin was a value the host heard (KeptOverHeard) or, to the controller, a
    // process copy that had found its twin already (KeptLate). A host that sends a KeptLate copy
    // reads the choice's values at the choice's restart (JUCE's timer writes what another thread
    // set before the choice), or sends the process copy of a new edit of that value next: it is
    // asked to read nothing again, which would have it send what it read in place of that edit.
    enum class Copy { First, Repeat, Superseded, Kept, KeptOverHeard, KeptLate };
    static constexpr int Capacity = 32;
    static constexpr int MaxRuns = 4;
    static constexpr int HeardCapacity = 16;
    // Blocks begun after it in which a copy to the controller may meet its process copy.
    static constexpr std::uint64_t TwinBlocks = 16;

    // A copy to the controller, after `choice` choices with `blocksBegun` blocks begun; holds: its
    // value is the parameter's already. A value that is no number is First.
    Copy toController(double value, unsigned choice, std::uint64_t blocksBegun, bool holds);
    // A point of process data in `block`; lastOfBlock: the block's last point of the parameter.
    Copy inProcess(double value, unsigned choice, std::uint64_t block, bool lastOfBlock);
    // The host hears value now, after `choice` choices, `blocksBegun` blocks begun.
    void hear(double value, unsigned choice, std::uint64_t blocksBegun);
    // Copies that wait one way, runs included; for tests.
    int waiting(Way way) const;

private:
    // A copy: its value, the last block it may pair in (a copy to the controller), the number of
    // the newest edit that played as it came (its own, where it played), and the choices made
    // before it; a process copy that found its twin is marked as that twin; answered: a process
    // copy whose late copy may have come, which waits until a choice.
    struct CEntry {
        double value; // NaN: gone
        std::uint64_t lastBlock, seq;
        std::uint32_t mark;
        bool paired = false, answered = false;
    };
    // Copies to the controller of one mark, older than those kept one by one.
    struct CRun {
        double low, high;
        std::uint64_t lastBlock, seq;
        std::uint32_t mark, count;
    };
    // One way: the newest copies in the order they came; the older ones in runs (controller only).
    struct CWay {
        CEntry entries[Capacity];
        CRun runs[MaxRuns];
        int first = 0, count = 0, runCount = 0;

        CEntry& at(int i) { return entries[(first + i) & (Capacity - 1)]; }
        CEntry const& at(int i) const { return entries[(first + i) & (Capacity - 1)]; }
        // keepRuns: a full way keeps its oldest copy in a run; else it is dropped.
        void push(CEntry const& e, bool keepRuns);
        // Drops the oldest copies and runs while gone(last block, number) says so.
        template <class Gone> void dropOldest(Gone const& gone);
        void addRun(CEntry const& e);
        void takeFromRun(int i);
        void trim();
        int live() const;
    };
    // The oldest or newest copy of value: its mark and number, and its entry or run (-1: none).
    struct Found {
        std::uint32_t mark = 0;
        std::uint64_t seq = 0;
        int entry = -1, run = -1;
        bool found() const { return entry >= 0 || run >= 0; }
    };
    // Among the copies kept one by one, those before entry `before` alone.
    static Found find(CWay const& way, double value, bool newest, int before = Capacity);
    // Values heard that waited for a block before `block` go.
    void forgetHeardBefore(std::uint64_t block);
    // Whether a value heard before a choice made since waits for this block; it is taken.
    bool takeHeard(double value, unsigned choice, std::uint64_t block);
    // The process copy that found its twin waits no more.
    void dropPaired();

    CWay controller_, process_;
    CEntry heard_[HeardCapacity];
    int heardCount_ = 0;
    // The slot of the process copy that found its twin, where it waits (-1: none).
    int pairedSlot_ = -1;
    // Edits that played, numbered from 1: the newest, and the newest new edit to the controller;
    // the newest copy to the controller a point of the block in progress paired with, + 1 (0: none).
    std::uint64_t edits_ = 0, newestController_ = 0, pairedInBlock_ = 0;
    mutable platform::SpinLock lock_;
};

} // namespace zek
