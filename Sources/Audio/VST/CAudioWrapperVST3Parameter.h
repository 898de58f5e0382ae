#pragma once
// The VST3 controller's parameters: a small parameter base, the mirror of one externalised
// parameter and the program-change list parameter. Owned by the component's parameter list from
// initialize to terminate. The host reads and writes them on the UI thread; automation inside a
// processing call reaches setNormalized on the audio thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "CMemoryBlockPoolAllocator.h"
#include "CString.h"
#include "ZekSpinLock.h"
#include "vst3/VstInterfaces.h"

namespace zek {

class CAudioExtParam;
class CAudioParamRegistry;

namespace vst3text {
// A framework string as UTF-16 in a host String128, cut at 127 units without splitting a pair.
void toString128(CString const& text, vst3::String128 out);
// A framework string as zero-terminated UTF-8 in a fixed field, cut without splitting a character.
void toUtf8Field(CString const& text, char* out, int outBytes);
// Host UTF-16 text (at most 128 units) as a framework string, code point by code point.
CString fromString128(vst3::char16 const* text);
} // namespace vst3text

// Description, normalised value and conversions of one host parameter.
class CAudioWrapperVST3ParamBase : public CCheckedObject {
public:
    explicit CAudioWrapperVST3ParamBase(vst3::ParameterInfo const& info) : info_(info) {}
    virtual ~CAudioWrapperVST3ParamBase() = default;

    vst3::ParameterInfo const& getInfo() const { return info_; }
    double getNormalized() const { return normalized_.load(std::memory_order_relaxed); }
    // Whether value, clamped as setNormalized clamps it, is the parameter's already.
    bool hasValue(double value) const { return getNormalized() == clamp01(value); }
    // Clamps to 0..1; a changed value is stored and announced through changed(value).
    bool setNormalized(double value);
    // Stores without announcing (the value came from the framework side).
    void setNormalizedSilently(double value) { normalized_.store(clamp01(value), std::memory_order_relaxed); }

    virtual void changed(double) {}
    virtual bool toString(double normalized, vst3::String128 text) = 0;
    // False (value untouched) when the text does not parse.
    virtual bool fromString(vst3::char16 const* text, double& normalized) = 0;
    virtual double toPlain(double normalized) const { return normalized; }
    virtual double toNormalized(double plain) const { return plain; }

protected:
    static double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

    vst3::ParameterInfo info_;
    // Written by the audio thread (automation inside process) and by the UI thread (the host's
    // controller calls, restored states): each access is whole, never torn.
    std::atomic<double> normalized_{0.0};
};

// The copies of the host's edits of one parameter that still wait for their twin.
//
// Hosts send each edit twice, to the controller (UI thread) and in the process data of a block
// (audio thread), in either order, and a program or a state the host chooses may come between the
// two. Copying hosts (Ardour) also send a value they hear of, read or told in an edit, into their
// next block as if it were an edit of their own. Each copy is recorded, also one that moves
// nothing, marked by the choices made before it; a value the host hears is recorded as a copy to
// the controller that waits for its twin in the first block that begins after it. A copy pairs with
// the oldest waiting copy of the same value the other way, an edit's before a heard one (the last
// point a block brings of the parameter with the newest, since a host that sends one value a block
// sends its latest), and then changes nothing when a choice came between the two. A pairing settles
// the older waiting copies of its twin's way, which the host left out: at once for a copy to the
// controller, at the end of the block's points for process data, whose order may differ from the
// controller's.
//
// Two copies no rule tells apart are paired all the same: a process copy of a heard value may be
// the host's edit of that value, so it also waits for a copy to the controller; a copy to the
// controller taken for a late twin may be a new edit, so it also waits, as a heard value, for its
// process copy in the next block, which then changes nothing either.
//
// The record is bounded by memory alone: a way that fills drops its oldest copies and keeps their
// range and latest mark, so that a late twin of a dropped copy made before a choice changes nothing
// too. Either thread holds a spin lock for a search of at most Capacity copies; nothing is
// allocated after construction.
class CHostCopies {
public:
    enum class Way : std::uint8_t { Controller, Process };
    // What a copy does: it is the first of its edit, repeats its twin's edit (no choice between),
    // or changes nothing (a choice came between: the choice stays), also when its twin was a value
    // the host heard (KeptOverHeard).
    enum class Copy { First, Repeat, Kept, KeptOverHeard };
    // Copies that wait at once, each way (heard values among those to the controller).
    static constexpr int Capacity = 1024;

    CHostCopies() { ways_[int(Way::Controller)].mayExpire = true; }
    CHostCopies(CHostCopies const&) = delete;
    CHostCopies& operator=(CHostCopies const&) = delete;

    // A copy that comes now, after `choice` choices. block: the block it comes in (the blocks
    // begun, for a copy to the controller). lastOfBlock: the last point the block brings of the
    // parameter (always so for a copy to the controller). A value that is no number is First.
    Copy take(Way way, double value, unsigned choice, std::uint64_t block, bool lastOfBlock);
    // The host hears value now, after `choice` choices, `blocksBegun` blocks begun.
    void hear(double value, unsigned choice, std::uint64_t blocksBegun);
    // Copies that wait one way (heard values included); for tests.
    int waiting(Way way) const;

private:
    struct CEntry {
        double value;           // NaN: settled
        std::uint32_t mark;     // choices made before it
        std::uint32_t heardFor; // 0: an edit's copy; else 1 + the block it waits for, mod 2^31
    };
    // One way's copies, oldest first: first..next-1, by index modulo Capacity.
    struct CRing {
        std::unique_ptr<CEntry[]> entries{new CEntry[Capacity]};
        std::uint64_t first = 0, next = 0;
        int settled = 0; // settled entries between first and next
        // Copies dropped for room: their values' range and the latest mark.
        bool mayExpire = false; // holds heard values
        bool dropped = false;
        double droppedLow = 0, droppedHigh = 0;
        std::uint32_t droppedMark = 0;

        CEntry& at(std::uint64_t index) const { return entries[index % Capacity]; }
        void settle(std::uint64_t index);
        // Drops the settled and expired entries at the front; when full, makes room.
        void trim(std::uint64_t block);
        // Whether entries moved to make room.
        bool append(CEntry const& e, std::uint64_t block);
    };
    static std::uint32_t heardFor(std::uint64_t block) { return 1 + std::uint32_t(block & 0x7FFFFFFF); }
    // A heard value waits for the one block that begins after it is heard.
    static bool expired(CEntry const& e, std::uint64_t block);
    static bool sameValue(CEntry const& e, double value);

    CRing ways_[2];
    // The newest copy to the controller that a point of the block in progress paired with, + 1;
    // 0: none.
    std::uint64_t pairedInBlock_ = 0;
    mutable platform::SpinLock lock_;
};

// The host face of one externalised parameter (not owned).
class CAudioWrapperVST3Parameter : public CAudioWrapperVST3ParamBase {
public:
    CAudioWrapperVST3Parameter(vst3::ParameterInfo const& info, CAudioExtParam* ext)
        : CAudioWrapperVST3ParamBase(info), ext_(ext) {}

    void changed(double value) override;
    bool toString(double normalized, vst3::String128 text) override;
    bool fromString(vst3::char16 const* text, double& normalized) override;
    CAudioExtParam* getExtParam() const { return ext_; }

    // The host's copies of its edits (the record's ways and what a copy does: see CHostCopies).
    using Way = CHostCopies::Way;
    using Copy = CHostCopies::Copy;
    Copy takeCopy(Way way, double value, unsigned choice, std::uint64_t block, bool lastOfBlock = true) {
        return copies_.take(way, value, choice, block, lastOfBlock);
    }
    void noteHeard(double value, unsigned choice, std::uint64_t blocksBegun) {
        copies_.hear(value, choice, blocksBegun);
    }

private:
    CAudioExtParam* ext_;
    CHostCopies copies_;
};

// The program list as one discrete parameter: plain value = program index.
class CAudioWrapperVST3ProgramParameter : public CAudioWrapperVST3ParamBase {
public:
    // The host's program changes are the wrapper's to make: setting the value changes nothing else.
    CAudioWrapperVST3ProgramParameter(vst3::ParameterInfo const& info, int programCount,
                                      CAudioParamRegistry* registry)
        : CAudioWrapperVST3ParamBase(info), programCount_(programCount), registry_(registry) {}

    bool toString(double normalized, vst3::String128 text) override;
    bool fromString(vst3::char16 const*, double&) override { return false; }
    // With a single program every normalised value is 0 (no division by zero).
    double toPlain(double normalized) const override;
    double toNormalized(double plain) const override;
    int getProgramCount() const { return programCount_; }
    int programOf(double normalized) const;

private:
    int programCount_;
    CAudioParamRegistry* registry_;
};

} // namespace zek
