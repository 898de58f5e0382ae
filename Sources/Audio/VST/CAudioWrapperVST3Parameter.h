#pragma once
// The VST3 controller's parameters: a small parameter base, the mirror of one externalised
// parameter and the program-change list parameter. Owned by the component's parameter list from
// initialize to terminate. The host reads and writes them on the UI thread; automation inside a
// processing call reaches setNormalized on the audio thread.
#include <atomic>
#include <cstdint>

#include "CHostCopies.h"
#include "CMemoryBlockPoolAllocator.h"
#include "CString.h"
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

// The host face of one externalised parameter (not owned).
class CAudioWrapperVST3Parameter : public CAudioWrapperVST3ParamBase {
public:
    CAudioWrapperVST3Parameter(vst3::ParameterInfo const& info, CAudioExtParam* ext)
        : CAudioWrapperVST3ParamBase(info), ext_(ext) {}

    void changed(double value) override;
    bool toString(double normalized, vst3::String128 text) override;
    bool fromString(vst3::char16 const* text, double& normalized) override;
    CAudioExtParam* getExtParam() const { return ext_; }

    // The host's copies of its edits (what a copy does: see CHostCopies).
    using Copy = CHostCopies::Copy;
    Copy takeControllerCopy(double value, unsigned choice, std::uint64_t blocksBegun) {
        return copies_.toController(value, choice, blocksBegun, hasValue(value));
    }
    Copy takeProcessCopy(double value, unsigned choice, std::uint64_t block, bool lastOfBlock) {
        return copies_.inProcess(value, choice, block, lastOfBlock);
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
