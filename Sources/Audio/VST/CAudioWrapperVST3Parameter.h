#pragma once
// The VST3 controller's parameters: a small parameter base, the mirror of one externalised
// parameter and the program-change list parameter. Owned by the component's parameter list from
// initialize to terminate. The host reads and writes them on the UI thread; automation inside a
// processing call reaches setNormalized on the audio thread.
#include <atomic>
#include <limits>
#include <optional>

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

// The host face of one externalised parameter (not owned).
class CAudioWrapperVST3Parameter : public CAudioWrapperVST3ParamBase {
public:
    CAudioWrapperVST3Parameter(vst3::ParameterInfo const& info, CAudioExtParam* ext)
        : CAudioWrapperVST3ParamBase(info), ext_(ext) {}

    void changed(double value) override;
    bool toString(double normalized, vst3::String128 text) override;
    bool fromString(vst3::char16 const* text, double& normalized) override;
    CAudioExtParam* getExtParam() const { return ext_; }

    // The two ways an edit of the host reaches the plug-in.
    enum class Way { Controller, Process };
    // First copies kept each way: as many as a block's process data brings of one parameter.
    static constexpr int FirstCopiesKept = 32;
    // Hosts send each edit both ways, to the controller (UI thread) and in the process data of a
    // later block (audio thread), in either order; a program or a state the host chooses may come
    // between the two copies. choice counts the programs and states chosen so far. Whether value
    // is the second copy (the same value, the other way) of an edit made before the latest choice:
    // it then changes nothing, and the choice stays. Its first copy is forgotten, with the older
    // ones, whose second copies the host left out. Otherwise the caller applies the copy (a second
    // copy with no choice between repeats its first), and one that moves the value is kept as a
    // first copy until its second comes; of more than are kept the oldest go.
    bool takeSecondCopy(Way way, double value, unsigned choice);

    // Hosts that keep a copy of every value send one they hear of, read or told in an edit, into
    // their next block as if it were an edit of their own (Ardour does). When a program or a state
    // the host chose comes before that block, the value comes back after it, older than the choice.
    // The host hears value now (UI thread).
    void noteHeard(double value) { heard_.store(value, std::memory_order_relaxed); }
    // Whether value is the host's copy of what it last heard, which the parameter no longer has
    // (compared also in single precision, in which a host may keep its copies).
    bool isOutdatedCopy(double value) const;

private:
    // First copies that came one way, oldest first, each with the choice it came after.
    struct CFirstCopies {
        struct CCopy {
            double value;
            unsigned choice;
        };
        CCopy copies[FirstCopiesKept] = {};
        int count = 0;
        void add(double value, unsigned choice);
        // The copy of value, taken out with the older ones; nullopt: none.
        std::optional<CCopy> take(double value);
    };

    CAudioExtParam* ext_;
    // What the host last heard of the value; NaN: nothing yet.
    std::atomic<double> heard_{std::numeric_limits<double>::quiet_NaN()};
    // By Way, under copiesLock_, which either thread holds for a search of them.
    CFirstCopies firstCopies_[2];
    platform::SpinLock copiesLock_;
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
